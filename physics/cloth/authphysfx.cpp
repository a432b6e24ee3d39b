/*
 * Turns one authored cloth into the compiled form placed in a resource stream. WriteClothToStream
 * is the way in: the build context first rebuilds the quads from the source polygons, then Compile
 * copies nodes, constraints and settings into a FeModelBuilder, finishes it and writes the result.
 * Nodes are converted first and keep their order, so an index into the cloth's nodes also indexes
 * the builder's nodes in every later step. Constraints with bad node indices are dropped with a
 * warning, and a cloth that is too large or has no dynamic node writes nothing; neither case stops
 * the compile.
 */
#include "physics/cloth/authphysfx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// At the limit the tree has 2 * 32767 - 1 = 65533 nodes, which still fits a 16-bit count.
constexpr size_t kMaxClothNodes = 32767;     // 16-bit indices, tree of 2n - 1 nodes
constexpr size_t kMaxClothPolygons = 65535;  // 16-bit range counts

struct Vec3 {
    float x, y, z;
};
Vec3 PositionOf(const CAuthPhysFx::CNode& node) { return {node.position[0], node.position[1], node.position[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The sign is tested before the cast, so -1 is refused and never compared as a huge unsigned
// value. With a count of 0 no index is in range.
bool NodeInRange(int64_t index, size_t count) { return index >= 0 && static_cast<uint64_t>(index) < count; }

bool QuadInRange(const CAuthPhysFx::CQuad& quad, size_t count) {
    for (int32_t index : quad.nNodes)
        if (!NodeInRange(index, count)) return false;
    return true;
}

// Values wrap instead of clamping: 65537 gives 1, and -5 gives 0.
uint16_t LowHalfOrZero(int32_t value) { return value < 0 ? 0 : static_cast<uint16_t>(value & 0xFFFF); }

FeBuilderNode ConvertNode(const CAuthPhysFx::CNode& in) {
    FeBuilderNode out;
    std::memcpy(out.position, in.position, sizeof(out.position));
    std::memcpy(out.orientation, in.orientation, sizeof(out.orientation));
    // Only a mass above zero makes a node dynamic: mass 2 gives inverse mass 0.5. A missing, zero,
    // negative or NaN mass gives inverse mass 0, which Compile reads as static when it sorts
    // corners and weighs springs. flag1 is carried over for dynamic nodes only.
    if (in.hasMass && in.mass > 0) {
        out.mass = in.mass;
        out.invMass = 1.0f / in.mass;
        out.flags |= FE_NODE_DYNAMIC;
        if (in.flag1) out.flags |= FE_NODE_FLAG1;
    } else {
        out.mass = 0;
        out.invMass = 0;
    }
    out.afterMass = in.afterMass;
    out.zero44 = 0;
    if (in.flag2) out.flags |= FE_NODE_FLAG2;
    if (in.flag3) out.flags |= FE_NODE_FLAG3;
    if (in.flag8) out.flags |= FE_NODE_FLAG8;
    if (in.isVirtual) out.flags |= FE_NODE_VIRTUAL;
    if (in.simulate) out.flags |= FE_NODE_SIMULATE;
    // A node with this flag keeps its own words 96 and 100 when Compile applies the cloth-wide
    // override.
    if (in.flag6) out.flags |= FE_NODE_OVERRIDE;
    if (in.flag7) out.flags2 |= 0x01;
    out.word96 = in.words[0];
    out.word100 = in.words[1];
    out.word104 = in.words[2];
    out.parent = in.parent;
    out.followWeight = in.followWeight;
    out.nodeScalar = in.nodeScalar;
    std::memcpy(out.nodeVector, in.nodeVector, sizeof(out.nodeVector));
    out.flagMask = in.flagMask;
    out.follow = in.follow;
    out.name = in.name.c_str();
    out.scalarA = in.scalarA;
    out.scalarB = in.scalarB;
    return out;
}

// Characteristic edge length: the mean over springs (their length) and
// polygons (square root of the length of the diagonals' cross product,
// i.e. of twice the area of a planar quad), 0 when there are none.
float CharacteristicEdgeLength(const CAuthPhysFx& cloth) {
    const size_t count = cloth.nodes.size();
    double sum = 0;
    size_t terms = 0;
    for (const CAuthPhysFx::CSpring& spring : cloth.springs) {
        const uint32_t a = spring.nNode[0] & 0xFFFF, b = spring.nNode[1] & 0xFFFF;
        // Skipped without a message, since Compile counts the same spring in its warning. Springs
        // that Compile leaves out for low weight or stiffness still count towards this mean.
        if (a >= count || b >= count) continue;
        sum += Length(Sub(PositionOf(cloth.nodes[a]), PositionOf(cloth.nodes[b])));
        ++terms;
    }
    for (const CAuthPhysFx::CQuad& quad : cloth.quads) {
        if (!QuadInRange(quad, count)) continue;
        Vec3 p[4];
        for (int i = 0; i < 4; ++i) p[i] = PositionOf(cloth.nodes[static_cast<size_t>(quad.nNodes[i])]);
        // A flat unit square has perpendicular diagonals of length 1.414, so the cross product has
        // length 2 and the term is 1.414. For a triangle p[3] equals p[2], and a right triangle
        // with legs of 1 gives 1.
        sum += std::sqrt(Length(Cross(Sub(p[0], p[2]), Sub(p[1], p[3]))));
        ++terms;
    }
    return terms == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(terms));
}

}  // namespace

LoggingChannelID_t Cloth_RegisterLoggingChannel() { return LoggingSystem_RegisterLoggingChannel("AuthPhys"); }

int CAuthPhysFx::FindNodeIndex(const char* name) const {
    // A std::string must not be compared with a null pointer, so null becomes the empty name and
    // finds the first unnamed node.
    const char* wanted = name != nullptr ? name : "";
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == wanted) return static_cast<int>(i);
    return -1;
}

// A null or empty name matches an existing unnamed node, so asking twice returns the same node and
// does not add a second one.
CAuthPhysFx::CNode& CAuthPhysFx::GetOrAddNode(const char* name) {
    const int index = FindNodeIndex(name);
    if (index >= 0) return nodes[static_cast<size_t>(index)];
    nodes.emplace_back();
    nodes.back().name = name != nullptr ? name : "";
    return nodes.back();
}

FeCompileResult CAuthPhysFx::Compile(CResourceStreamFixed& stream, const ClothBuildContext* context) {
    const LoggingChannelID_t channel = Cloth_RegisterLoggingChannel();
    const size_t nodeCount = nodes.size();
    // Counts past the record's 16-bit fields would wrap; write nothing rather
    // than a cloth whose counts disagree with its arrays.
    if (nodeCount > kMaxClothNodes || quads.size() > kMaxClothPolygons) {
        Warning("Cloth has %d nodes and %d polygons, more than a compiled cloth can hold (%d, %d) - ignoring\n",
                static_cast<int>(nodeCount), static_cast<int>(quads.size()), static_cast<int>(kMaxClothNodes),
                static_cast<int>(kMaxClothPolygons));
        return {};
    }

    FeModelBuilder builder;
    // FullBuild looks at the high byte of `half`: the default 256 is 0x0100, so it is true.
    // Without a context the builder keeps its own default.
    if (context != nullptr) builder.rodFilter = context->settings.FullBuild();

    builder.nodes.reserve(nodeCount);
    builder.rodInputs.reserve(rods.size());
    builder.springs.reserve(springs.size());
    builder.elements.reserve(quads.size());

    // Constraint lists that pass through.
    builder.pairRecords = pairRecords;
    builder.inputRecords20 = records20;
    builder.inputRecords40 = records40;
    builder.inputRecords24 = records24;
    for (const CPairRecord& in : rodFilterRecords) {
        FeRecord16 out;
        // Narrowing keeps the low 16 bits: 0x10002 becomes 2.
        out.nNode[0] = static_cast<uint16_t>(in.nNode[0]);
        out.nNode[1] = static_cast<uint16_t>(in.nNode[1]);
        std::memcpy(out.nWord, in.nWord, sizeof(out.nWord));
        builder.rodFilterRecords.push_back(out);
    }
    builder.records12 = records12;

    // Must run before the element and spring loops, which read inverse masses and positions from
    // builder.nodes.
    for (const CNode& node : nodes) builder.nodes.push_back(ConvertNode(node));

    // Elements: corners sorted by inverse mass, static first, with a
    // swapping selection sort. It is not stable: corners of equal inverse
    // mass can change places, turning a triangle's winding round. The words
    // describing this step promise that equal values keep their order; the
    // swapping algorithm they give does not, and the algorithm is built.
    int dropped = 0;
    for (const CQuad& quad : quads) {
        if (!QuadInRange(quad, nodeCount)) {
            ++dropped;
            continue;
        }
        FeBuilderElement element;
        // Only the distinct corners are sorted; a triangle's repeated fourth index stays out of
        // it.
        const int corners = quad.nNodes[3] == quad.nNodes[2] ? 3 : 4;
        for (int i = 0; i < 4; ++i) element.nNode[i] = static_cast<uint32_t>(quad.nNodes[i]);
        // With corners A, B, C of inverse mass 1, 1, 0, the first pass swaps A and C and the
        // second changes nothing. The result is C, B, A, where a stable sort would give C, A, B.
        for (int i = 0; i < corners; ++i)
            for (int j = i + 1; j < corners; ++j)
                if (builder.nodes[element.nNode[j]].invMass < builder.nodes[element.nNode[i]].invMass)
                    std::swap(element.nNode[i], element.nNode[j]);
        // The sort may have moved another node into the third place, so the copy is renewed: A, B,
        // C, C from the example above ends as C, B, A, A.
        if (corners == 3) element.nNode[3] = element.nNode[2];
        // Static corners now come first, so counting the leading zeros finds them all. The bound
        // ends the loop when every corner is static; such an element is still kept.
        while (element.nStaticNodes < static_cast<uint32_t>(corners) &&
               builder.nodes[element.nNode[element.nStaticNodes]].invMass == 0.0f)
            ++element.nStaticNodes;
        builder.elements.push_back(element);
    }

    for (const CSpring& spring : springs) {
        const uint32_t a = spring.nNode[0] & 0xFFFF, b = spring.nNode[1] & 0xFFFF;
        if (a >= nodeCount || b >= nodeCount) {
            ++dropped;
            continue;
        }
        const FeBuilderNode& na = builder.nodes[a];
        const FeBuilderNode& nb = builder.nodes[b];
        // An authored rest length is taken as it is, even 0; otherwise the distance between the
        // nodes' initial positions is used.
        const float restLength =
            spring.useRestLength
                ? spring.flRestLength
                : Length(Sub({na.position[0], na.position[1], na.position[2]},
                             {nb.position[0], nb.position[1], nb.position[2]}));
        const float wa = na.invMass * spring.flWeight[0];
        const float d = nb.invMass * spring.flWeight[1] + wa;
        // Two static nodes give d = 0, so this also guards the division below. The negated
        // comparisons reject NaN as well. These springs are left out without being counted as
        // dropped.
        if (!(d > 1e-6f) || !(spring.flStiffness >= 0.0033f)) continue;
        FeSpring out;
        out.nNode[0] = static_cast<uint16_t>(a);
        out.nNode[1] = static_cast<uint16_t>(b);
        out.flRestLength = restLength;
        out.flScaledRestLength = restLength * spring.flRestLengthFactor;
        // Inverse masses 1 and 0.5 with weights of 1 give wa = 1 and d = 1.5, so the first node
        // takes 0.667 of a correction. A static first node takes 0.
        out.flWeight0 = wa / d;
        out.flStiffness = spring.flStiffness;
        builder.springs.push_back(out);
    }

    for (const CRod& rod : rods) {
        const uint32_t a = rod.nNode[0] & 0xFFFF, b = rod.nNode[1] & 0xFFFF;
        if (a >= nodeCount || b >= nodeCount) {
            ++dropped;
            continue;
        }
        FeRecord16 out;
        out.nNode[0] = static_cast<uint16_t>(a);
        out.nNode[1] = static_cast<uint16_t>(b);
        // The record holds integer words, so the float bits are copied; an assignment would turn
        // 1.5 into 1. The minimum comes first here, unlike in FeRod.
        std::memcpy(&out.nWord[0], &rod.flMinDist, 4);
        std::memcpy(&out.nWord[1], &rod.flMaxDist, 4);
        std::memcpy(&out.nWord[2], &rod.flRelaxationFactor, 4);
        builder.rodInputs.push_back(out);
    }
    // One total for polygons, springs and rods together.
    if (dropped != 0) Warning("Cloth: %d constraints refer to nodes that do not exist - ignored\n", dropped);

    // The flag byte moves behind the next four words; the last word stays last.
    for (const CFlaggedRecord& in : flaggedRecords) {
        FeBuilderRecord32 out;
        out.nWord[0] = in.nWord[0];
        out.nWord[1] = in.nWord[1];
        for (int i = 0; i < 4; ++i) out.nWord[2 + i] = in.nTail[i];
        // The byte is widened to a whole word. Tail words t0 to t4 end up as t0, t1, t2, t3, flag,
        // t4 after the two leading words.
        out.nWord[6] = in.nFlag;
        out.nWord[7] = in.nTail[4];
        builder.flaggedRecords.push_back(out);
    }
    builder.indexedRecords = indexedRecords;

    // Gives the cloth-wide words to each node that has no override of its own. It has to follow
    // the node conversion, which sets the flag tested here.
    if (settings.overrideNodes) {
        for (FeBuilderNode& node : builder.nodes) {
            if ((node.flags & FE_NODE_OVERRIDE) != 0) continue;
            node.flags |= FE_NODE_OVERRIDE;
            // The pair is crossed: B goes to word 96 and A to word 100.
            node.word96 = settings.nodeOverrideB;
            node.word100 = settings.nodeOverrideA;
        }
    }

    FeSolverSettings& solver = builder.settings;
    solver.settingA0 = settings.settingA[0];
    solver.settingA1 = settings.settingA[1];
    std::copy(std::begin(settings.block), std::end(settings.block), solver.block);
    solver.settingAfterBlock = settings.settingAfterBlock;
    solver.settingB0 = settings.settingB[0];
    solver.settingB1 = settings.settingB[1];
    // A mean edge of 2 with scale 1.5 gives 3, stored squared as 9. The scale defaults to 0, which
    // makes the stored value 0 whatever the mesh.
    const float edge = CharacteristicEdgeLength(*this) * settings.edgeLengthScale;
    solver.edgeLengthSqr = edge * edge;
    solver.half90 = LowHalfOrZero(settings.halfSettings[0]);
    solver.half92 = LowHalfOrZero(settings.halfSettings[1]);
    std::copy(std::begin(settings.extraWords), std::end(settings.extraWords), solver.extraWords);
    solver.extraWord = settings.extraWord;
    solver.extraHalf = settings.extraHalf;

    // No bone name means weight 0. A name with a weight of zero or less leaves the builder's
    // defaults, as does a name that no node has, which also warns. A found bone gets its weight
    // capped at 1, so 2.5 becomes 1.
    if (followBone.empty()) {
        solver.followWeight = 0;
    } else if (settings.followWeight > 0) {
        const int follow = FindNodeIndex(followBone.c_str());
        if (follow >= 0) {
            solver.followNode = follow;
            solver.followWeight = std::min(settings.followWeight, 1.0f);
        } else {
            Warning("Cannot compile Follow ctrl: bone %s not found\n", followBone.c_str());
        }
    }

    // The bits of these five flags do not overlap, so they combine in any order; flagExtraA sets
    // two bits, the others one each.
    if (settings.flagSoft) builder.compileFlags |= 0x20;
    if (settings.flagExtraA) builder.compileFlags |= 0x30000;
    if (settings.flagExtraB) builder.compileFlags |= 0x80000;
    if (settings.flagExtraC) builder.compileFlags |= 0x40000;
    if (settings.flagRigid) builder.compileFlags |= 0x10;
    builder.authoringFlag[0] = settings.builderFlags[0];
    builder.authoringFlag[1] = settings.builderFlags[1];
    builder.authoringFlag[2] = settings.builderFlags2[0];
    builder.conditionalStep7 = settings.builderFlags2[1];
    builder.perNodeScalars = settings.perNodeScalars;

    // Every list and setting must be in place by now; the model counts tested below are read only
    // after this call.
    builder.Finish(settings.finishValue);

    // Writing needs at least one node that is not static. With 5 static nodes out of 5 the cloth
    // is skipped with a warning, and a cloth without nodes is skipped silently.
    if (builder.model.staticNodes < builder.model.nodeCount) return WriteFeModel(stream, builder);
    if (builder.model.nodeCount != 0 && LoggingSystem_IsChannelEnabled(channel, LS_WARNING)) {
        LoggingSystem_Log(channel, LS_WARNING,
                          "CAuthPhysFx::Compile(1627): Degenerate softbody with %u static nodes - ignoring, because "
                          "there are no dynamic nodes to simulate\n",
                          static_cast<unsigned>(builder.model.staticNodes));
    }
    return {};
}

// The root index is -1 for a null cloth or one that has no such node yet.
ClothBuildContext::ClothBuildContext(CAuthPhysFx* cloth_) : cloth(cloth_) {
    clothRootIndex = cloth != nullptr ? cloth->FindNodeIndex("$cloth_root") : -1;
}

// Replaces all settings at once. Repeated calls add the root node at most once, and a later call
// with createRoot 0 does not remove it.
void ClothBuildContext::SetClothBuildSettings(const ClothBuildSettings& newSettings) {
    settings = newSettings;
    if (settings.createRoot != 0 && cloth != nullptr) {
        // A fresh node has the identity transform and is not simulated.
        cloth->GetOrAddNode("$cloth_root");
        clothRootIndex = cloth->FindNodeIndex("$cloth_root");
    }
    collectedItems.clear();
    // clear() alone keeps the capacity; this asks for the memory to be released too.
    collectedItems.shrink_to_fit();
}

// Has to run before Compile, which reads `quads` and not `polygons`.
void ClothBuildContext::BuildSimulatedElements() {
    if (cloth == nullptr) return;
    const size_t count = cloth->nodes.size();
    simulatedNodes.assign(count, false);
    for (size_t i = 0; i < count; ++i) simulatedNodes[i] = cloth->nodes[i].simulate;
    // The per-node flags are already refreshed at this point, even for a cloth that has no
    // polygons.
    if (cloth->polygons.empty()) return;
    // Starting from empty keeps repeated calls from adding the same polygons twice.
    cloth->quads.clear();
    for (const CAuthPhysFx::CQuad& polygon : cloth->polygons) {
        bool touches = false;
        // One simulated corner is enough to keep the polygon. A corner out of range merely does
        // not count here, so a polygon with one bad and one simulated corner is copied and then
        // dropped by Compile with its warning.
        for (int32_t index : polygon.nNodes)
            if (NodeInRange(index, count) && simulatedNodes[static_cast<size_t>(index)]) touches = true;
        if (touches) cloth->quads.push_back(polygon);
    }
}

ClothWriteResult WriteClothToStream(CResourceStreamFixed& stream, CAuthPhysFx* cloth, ClothBuildContext* context) {
    ClothWriteResult result;
    if (cloth == nullptr) return result;
    // The rebuild works on the context's own cloth while Compile works on the argument, so both
    // must be the same object for the new quads to be compiled.
    if (context != nullptr) context->BuildSimulatedElements();
    const FeCompileResult compiled = cloth->Compile(stream, context);
    // A null root means nothing was written, so the caller gets written = false and offset 0.
    if (compiled.root == nullptr) return result;
    result.written = true;
    result.rootOffset = stream.OffsetOf(compiled.root);
    return result;
}
