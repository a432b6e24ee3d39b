/*
 * Turns an authored cloth description (nodes, elements, springs, rods, controls, groups) into the
 * ordered tables and four-wide records a cloth solver can walk. Finish drives the stages, which
 * hand data on through the builder's shared lists and the counters in model. References are
 * checked and degenerate elements dropped first, then OrderNodes puts static nodes in front and
 * renumbers the lists. The later stages rely on that numbering: elements are sorted into ranges by
 * static corner count, shaped, and packed in fours. Followers, virtual node bindings, controls,
 * node tables and a cluster tree over the dynamic nodes come from the same ordered list.
 */
#include "physics/cloth/femodelbuilder.h"

#include "foundation/murmurhash.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <string>

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

Vec3 PositionOf(const FeBuilderNode& node) { return {node.position[0], node.position[1], node.position[2]}; }

// Compared with the length of an edge cross product, which is twice the triangle's area, so a
// triangle of area 5e-7 or less counts as degenerate. BuildFiniteElements also uses it as the
// shortest length it will divide by.
constexpr float kDegenerateArea = 1e-6f;
// Marks the root of the cluster tree in treeParents, since the root has no parent index to store.
constexpr uint16_t kNoTreeParent = 0xFFFF;

// Names are printed with %s, and passing a null pointer there is undefined, so a nameless node
// prints as an empty string.
const char* NameOrEmpty(const char* name) { return name != nullptr ? name : ""; }

// Shares of a correction by inverse mass; all zero when nothing can move.
void InverseMassShares(const FeBuilderNode* const* corners, int count, float* shares) {
    // Inverse masses 0, 1 and 3 give shares 0, 0.25 and 0.75: the lighter a corner, the more of
    // the correction it takes, and a static one takes none. The sum test avoids 0 / 0 when all
    // corners are static.
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += corners[i]->invMass;
    for (int i = 0; i < count; ++i) shares[i] = sum > 0 ? corners[i]->invMass / sum : 0.0f;
}

}  // namespace

// Walks from the last element to the first so that moving the last element
// into a removed slot never skips one that is still to be tested.
void FeModelBuilder::RemoveDegenerateElements() {
    int removedTriangles = 0;
    for (size_t i = elements.size(); i-- > 0;) {
        FeBuilderElement& element = elements[i];
        const Vec3 p0 = PositionOf(nodes[element.nNode[0]]);
        const Vec3 p1 = PositionOf(nodes[element.nNode[1]]);
        const Vec3 p2 = PositionOf(nodes[element.nNode[2]]);
        const bool quad = !element.IsTriangle();
        // The first half (corners 0, 1, 2) decides for the whole element: if it is flat, a quad
        // goes too and counts as two triangles, even when its second half has area.
        if (Length(Cross(Sub(p1, p0), Sub(p2, p0))) <= kDegenerateArea) {
            removedTriangles += quad ? 2 : 1;
            element = elements.back();
            elements.pop_back();
            continue;
        }
        if (quad) {
            const Vec3 p3 = PositionOf(nodes[element.nNode[3]]);
            if (Length(Cross(Sub(p2, p0), Sub(p3, p0))) <= kDegenerateArea) {
                // Only the second half is flat, so the quad lives on as a triangle. Repeating
                // corner 2 in slot 3 is the stored form of a triangle, the same one OrderElements
                // restores after its sort.
                element.nNode[3] = element.nNode[2];
                removedTriangles += 1;
            }
        }
    }
    if (removedTriangles != 0) {
        Warning("Cloth removed %d degenerate triangles, %d elements remaining. Please clean up the mesh.\n",
                removedTriangles, static_cast<int>(elements.size()));
    }
}

// Static nodes first, each group in its input order; every node index held
// by an input list is renumbered to match.
void FeModelBuilder::OrderNodes() {
    const size_t count = nodes.size();
    // order maps new index to old and nodeRemap is its inverse, old to new. For input dynamic,
    // dynamic, static, order is 2, 0, 1 and nodeRemap is 1, 2, 0. The lists below hold old
    // indices, so they need nodeRemap.
    std::vector<uint32_t> order;
    order.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[i].IsStatic()) order.push_back(i);
    for (uint32_t i = 0; i < count; ++i)
        if (!nodes[i].IsStatic()) order.push_back(i);
    nodeRemap.assign(count, 0);
    std::vector<FeBuilderNode> sorted;
    sorted.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        nodeRemap[order[i]] = i;
        sorted.push_back(nodes[order[i]]);
        // From here on a node's order equals its index in nodes; OrientAndSortSprings compares
        // these values to choose a spring's first node.
        sorted.back().order = i;
    }
    nodes.swap(sorted);

    // Negative and out-of-range indices pass through unchanged, so a parent of -1 still means no
    // parent afterwards. Parents are not pruned by DropInvalidReferences, which is why the upper
    // bound is tested here.
    auto remapped = [&](int64_t index) -> int64_t {
        return index >= 0 && static_cast<size_t>(index) < count ? nodeRemap[static_cast<size_t>(index)] : index;
    };
    for (FeBuilderNode& node : nodes) {
        node.parent = static_cast<int32_t>(remapped(node.parent));
        node.follow = static_cast<int32_t>(remapped(node.follow));
    }
    // The follow node's default (0, weight 0) names no node; leave it be.
    if (settings.followWeight > 0) settings.followNode = static_cast<int32_t>(remapped(settings.followNode));
    // No range test is needed for elements, springs and rod inputs, because DropInvalidReferences
    // has already removed those with a bad index. The filter records and groups below are not
    // pruned, so they test each index. Running this before the pruning would read past nodeRemap.
    for (FeBuilderElement& element : elements)
        for (uint32_t& index : element.nNode) index = nodeRemap[index];
    for (FeSpring& spring : springs)
        for (uint16_t& index : spring.nNode) index = static_cast<uint16_t>(nodeRemap[index]);
    for (FeRecord16& rod : rodInputs)
        for (uint16_t& index : rod.nNode) index = static_cast<uint16_t>(nodeRemap[index]);
    // Just the first node of a filter record is renumbered, as it is the one index FilterRods
    // looks at.
    for (FeRecord16& record : rodFilterRecords)
        if (record.nNode[0] < count) record.nNode[0] = static_cast<uint16_t>(nodeRemap[record.nNode[0]]);
    for (int32_t& control : controls) {
        // The low 16 bits of a control hold a signed node index, negative for no node; the high 16
        // bits are carried over untouched. With nodeRemap[2] = 0, control 0x00050002 becomes
        // 0x00050000.
        const int16_t node = static_cast<int16_t>(control & 0xFFFF);
        if (node >= 0 && static_cast<size_t>(node) < count)
            control = (control & ~0xFFFF) | static_cast<int32_t>(nodeRemap[static_cast<size_t>(node)]);
    }
    for (std::vector<uint16_t>& group : nodeGroups)
        for (uint16_t& index : group)
            if (index < count) index = static_cast<uint16_t>(nodeRemap[index]);
}

// Corners sorted static first (stable); elements then ordered by their
// static corner count, most first: range 1 has two or more static corners,
// range 2 one, range 3 none. Quads and triangles are kept apart.
void FeModelBuilder::OrderElements() {
    for (FeBuilderElement& element : elements) {
        const int corners = element.IsTriangle() ? 3 : 4;
        // Ascending inverse mass brings the static corners to the front, so the loop below can
        // count them as a leading run. The sort gives up the order around the polygon, which
        // BuildFiniteElements has to allow for.
        std::stable_sort(element.nNode, element.nNode + corners,
                         [&](uint32_t a, uint32_t b) { return nodes[a].invMass < nodes[b].invMass; });
        // The sort covered three slots, so slot 3 may still hold a corner that has moved. Copying
        // slot 2 again keeps the element recognisable as a triangle.
        if (corners == 3) element.nNode[3] = element.nNode[2];
        element.nStaticNodes = 0;
        while (element.nStaticNodes < static_cast<uint32_t>(corners) &&
               nodes[element.nNode[element.nStaticNodes]].IsStatic())
            ++element.nStaticNodes;
    }
    auto range = [](const FeBuilderElement& e) { return e.nStaticNodes >= 2 ? 0 : (e.nStaticNodes == 1 ? 1 : 2); };
    // Quads come before triangles, and within each kind the ranges run in order.
    // BuildFiniteElements splits the two kinds into separate lists without reordering, so the
    // counts below index straight into quads and triShapes.
    std::stable_sort(elements.begin(), elements.end(), [&](const FeBuilderElement& a, const FeBuilderElement& b) {
        if (a.IsTriangle() != b.IsTriangle()) return !a.IsTriangle();
        return range(a) < range(b);
    });
    // The range counters are cumulative ends, not sizes. Five quads with 3, 2, 1, 0 and 0 static
    // corners give quads1 = 2, quads2 = 3 and quadCount = 5, so range 2 is the single quad at
    // index 2 and range 3 starts at index 3.
    model.quadCount = model.quads1 = model.quads2 = 0;
    model.triCount = model.tris1 = model.tris2 = 0;
    for (const FeBuilderElement& element : elements) {
        const int r = range(element);
        uint16_t& total = element.IsTriangle() ? model.triCount : model.quadCount;
        uint16_t& first = element.IsTriangle() ? model.tris1 : model.quads1;
        uint16_t& firstTwo = element.IsTriangle() ? model.tris2 : model.quads2;
        ++total;
        if (r == 0) ++first;
        if (r <= 1) ++firstTwo;
    }
}

// Rest shapes. Corners are in static-first order, not around the polygon, so
// the frame is taken from corner 0: x along P1 - P0, z along the longer of
// (P1 - P0) x (P2 - P0) and (P1 - P0) x (P3 - P0). A quad keeps its corners'
// rest positions about their centroid in that frame; a triangle is laid flat
// with node 0 at the origin and node 1 on the x axis, the usual planar rest
// frame of triangle finite elements. A corner's weight is its share of the
// inverse mass.
void FeModelBuilder::BuildFiniteElements() {
    quads.clear();
    triShapes.clear();
    for (const FeBuilderElement& element : elements) {
        const FeBuilderNode* corners[4] = {&nodes[element.nNode[0]], &nodes[element.nNode[1]],
                                           &nodes[element.nNode[2]], &nodes[element.nNode[3]]};
        const Vec3 p[4] = {PositionOf(*corners[0]), PositionOf(*corners[1]), PositionOf(*corners[2]),
                           PositionOf(*corners[3])};
        const bool triangle = element.IsTriangle();
        const Vec3 axisX = Sub(p[1], p[0]);
        Vec3 normal = Cross(axisX, Sub(p[2], p[0]));
        if (!triangle) {
            const Vec3 other = Cross(axisX, Sub(p[3], p[0]));
            // Squared lengths are enough to choose the larger normal. Taking the longer one keeps
            // the frame usable when three of the corners lie almost on one line.
            if (Dot(other, other) > Dot(normal, normal)) normal = other;
        }
        const float lengthX = Length(axisX);
        const float lengthZ = Length(normal);
        Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        // A quad can still arrive here degenerate, because RemoveDegenerateElements tested the
        // corners in polygon order and they have since been sorted. The element is kept, with the
        // world axes as its frame, so that the division by a tiny length is avoided and the range
        // counts stay true.
        if (lengthX <= kDegenerateArea || lengthZ <= kDegenerateArea) {
            // Names the first corner that is not static, the one that will move. The cap at 3
            // keeps the index inside nNode when all four corners are static.
            const uint32_t node = element.nNode[std::min<uint32_t>(element.nStaticNodes, 3)];
            Warning("Degenerate finite element (%s), won't be able to compute good normals for node %d bone %s\n",
                    triangle ? "triangle" : "quad", static_cast<int>(node), NameOrEmpty(nodes[node].name));
        } else {
            x = Scale(axisX, 1.0f / lengthX);
            z = Scale(normal, 1.0f / lengthZ);
            // z and x are unit vectors at right angles, so their cross product needs no
            // normalising.
            y = Cross(z, x);
        }
        if (triangle) {
            float shares[3];
            InverseMassShares(corners, 3, shares);
            TriShape shape;
            for (int i = 0; i < 3; ++i) shape.nNode[i] = element.nNode[i];
            // Corner 0 gets no stored weight: it is 1 - w1 - w2 unless all three corners are
            // static, in which case every share is zero.
            shape.w1 = shares[1];
            shape.w2 = shares[2];
            // For corners (0,0,0), (2,0,0) and (1,0,3) the normal is (0,-6,0), so y becomes
            // (0,0,1), v1x is 2 and v2 is (1, 3). Since the normal is built from the same two
            // edges, v2[1] is not negative in a frame built this way.
            shape.v1x = lengthX;
            const Vec3 e2 = Sub(p[2], p[0]);
            shape.v2[0] = Dot(e2, x);
            shape.v2[1] = Dot(e2, y);
            triShapes.push_back(shape);
            continue;
        }
        float shares[4];
        InverseMassShares(corners, 4, shares);
        // All four corners count equally here whatever their mass, so the stored shape is centred
        // on the geometric middle and its four local positions sum to zero, apart from rounding.
        const Vec3 centroid = Scale({p[0].x + p[1].x + p[2].x + p[3].x, p[0].y + p[1].y + p[2].y + p[3].y,
                                     p[0].z + p[1].z + p[2].z + p[3].z},
                                    0.25f);
        FeQuad quad;
        for (int i = 0; i < 4; ++i) {
            const Vec3 local = Sub(p[i], centroid);
            quad.nNode[i] = static_cast<uint16_t>(element.nNode[i]);
            quad.vShape[i][0] = Dot(local, x);
            quad.vShape[i][1] = Dot(local, y);
            quad.vShape[i][2] = Dot(local, z);
            // The fourth component carries the corner's weight, not a coordinate; PackConstraints
            // moves it into f4Weights.
            quad.vShape[i][3] = shares[i];
        }
        quads.push_back(quad);
    }
}

// Rod inputs carry min distance, max distance and relaxation as floats.
void FeModelBuilder::BuildRods() {
    rods.clear();
    rods.reserve(rodInputs.size());
    for (const FeRecord16& input : rodInputs) {
        FeRod rod;
        rod.nNode[0] = input.nNode[0];
        rod.nNode[1] = input.nNode[1];
        // The words hold the bit patterns of floats, so the bytes are copied; a plain conversion
        // would change the value.
        std::memcpy(&rod.flMinDist, &input.nWord[0], 4);
        std::memcpy(&rod.flMaxDist, &input.nWord[1], 4);
        std::memcpy(&rod.flRelaxationFactor, &input.nWord[2], 4);
        const FeBuilderNode& a = nodes[rod.nNode[0]];
        const FeBuilderNode& b = nodes[rod.nNode[1]];
        const float sum = a.invMass + b.invMass;
        // This is the first node's share, leaving 1 - flWeight0 for the second. Inverse masses 1
        // and 3 give 0.25; two static ends give 0.
        rod.flWeight0 = sum > 0 ? a.invMass / sum : 0.0f;
        // The rest length is measured between the node positions and is independent of the min and
        // max distances in the input.
        rod.flRestLength = Length(Sub(PositionOf(a), PositionOf(b)));
        rods.push_back(rod);
    }
}

// First node = the one earlier in the node order, then sorted by node pair
// so that a solver walks the nodes in memory order.
void FeModelBuilder::OrientAndSortSprings() {
    for (FeSpring& spring : springs) {
        if (nodes[spring.nNode[1]].order < nodes[spring.nNode[0]].order) {
            std::swap(spring.nNode[0], spring.nNode[1]);
            // The weight belongs to the first node, so it must flip with the swap: 0.25 for the
            // old first node becomes 0.75 for the new one.
            spring.flWeight0 = 1.0f - spring.flWeight0;
        }
    }
    std::stable_sort(springs.begin(), springs.end(), [](const FeSpring& a, const FeSpring& b) {
        if (a.nNode[0] != b.nNode[0]) return a.nNode[0] < b.nNode[0];
        return a.nNode[1] < b.nNode[1];
    });
}

namespace {

// Four scalar records per packed record; a padding lane repeats lane 0's
// nodes with every weight zero, so it moves nothing.
template <class Packed, class Scalar, class Fill>
uint16_t PackFour(const std::vector<Scalar>& scalars, size_t begin, size_t end, std::vector<Packed>& out,
                  Fill fill) {
    uint16_t groups = 0;
    // Six records from begin = 0 give two groups: the second has records 4 and 5 in lanes 0 and 1,
    // and lanes 2 and 3 repeat record 4 with real set to false. An empty range appends nothing and
    // returns 0.
    for (size_t start = begin; start < end; start += 4) {
        Packed packed;
        for (int lane = 0; lane < 4; ++lane) {
            const size_t index = start + static_cast<size_t>(lane);
            // The fill callbacks write the node indices for padding lanes too, so those lanes
            // still name existing nodes. The other fields are left as Packed's construction set
            // them, so a callback must return before touching them when real is false.
            fill(packed, lane, scalars[index < end ? index : start], index < end);
        }
        out.push_back(packed);
        ++groups;
    }
    return groups;
}

}  // namespace

void FeModelBuilder::PackConstraints() {
    simdSprings.clear();
    PackFour(springs, 0, springs.size(), simdSprings, [](FeSimdSpring& p, int lane, const FeSpring& s, bool real) {
        p.nNode[0][lane] = s.nNode[0];
        p.nNode[1][lane] = s.nNode[1];
        if (!real) return;
        p.f4RestLength[lane] = s.flRestLength;
        p.f4ScaledRestLength[lane] = s.flScaledRestLength;
        p.f4Weight0[lane] = s.flWeight0;
        p.f4Stiffness[lane] = s.flStiffness;
    });

    auto fillQuad = [](FeSimdQuad& p, int lane, const FeQuad& q, bool real) {
        for (int corner = 0; corner < 4; ++corner) {
            p.nNode[corner][lane] = q.nNode[corner];
            if (!real) continue;
            for (int axis = 0; axis < 3; ++axis) p.vShape[corner][axis][lane] = q.vShape[corner][axis];
            p.f4Weights[corner][lane] = q.vShape[corner][3];
        }
        if (real) p.f4Slack[lane] = q.flSlack;
    };
    auto fillTri = [](FeSimdTri& p, int lane, const TriShape& t, bool real) {
        for (int corner = 0; corner < 3; ++corner) p.nNode[corner][lane] = t.nNode[corner];
        if (!real) return;
        p.w1[lane] = t.w1;
        p.w2[lane] = t.w2;
        p.v1x[lane] = t.v1x;
        p.v2[0][lane] = t.v2[0];
        p.v2[1][lane] = t.v2[1];
    };

    // Groups never straddle two ranges, so each range is its own run of
    // packed records, stored in range order.
    simdQuads.clear();
    // The limits are the cumulative counts from OrderElements, and the group counts are made
    // cumulative in the same way. With quads1 = 5, quads2 = 6 and nine quads, the ranges take 2, 1
    // and 1 groups, giving 2, 3 and 4. Packed as one run, nine quads would need three groups, but
    // some would mix ranges.
    const uint16_t q1 = PackFour(quads, 0, model.quads1, simdQuads, fillQuad);
    const uint16_t q2 = PackFour(quads, model.quads1, model.quads2, simdQuads, fillQuad);
    const uint16_t q3 = PackFour(quads, model.quads2, quads.size(), simdQuads, fillQuad);
    model.quadGroups1 = q1;
    model.quadGroups2 = static_cast<uint16_t>(q1 + q2);
    model.quadGroups = static_cast<uint16_t>(q1 + q2 + q3);

    simdTris.clear();
    const uint16_t t1 = PackFour(triShapes, 0, model.tris1, simdTris, fillTri);
    const uint16_t t2 = PackFour(triShapes, model.tris1, model.tris2, simdTris, fillTri);
    const uint16_t t3 = PackFour(triShapes, model.tris2, triShapes.size(), simdTris, fillTri);
    model.triGroups1 = t1;
    model.triGroups2 = static_cast<uint16_t>(t1 + t2);
    model.triGroups = static_cast<uint16_t>(t1 + t2 + t3);
}

void FeModelBuilder::PackRods() {
    simdRods.clear();
    PackFour(rods, 0, rods.size(), simdRods, [](FeSimdRod& p, int lane, const FeRod& r, bool real) {
        p.nNode[0][lane] = r.nNode[0];
        p.nNode[1][lane] = r.nNode[1];
        if (!real) return;
        p.f4MaxDist[lane] = r.flMaxDist;
        p.f4MinDist[lane] = r.flMinDist;
        p.f4Weight0[lane] = r.flWeight0;
        p.f4RelaxationFactor[lane] = r.flRelaxationFactor;
        p.f4RestLength[lane] = r.flRestLength;
    });
}

// A virtual node moves with the first real node up its parent chain. The
// walk is bounded by the node count so that a cycle cannot hang it.
void FeModelBuilder::BindVirtualNodes() {
    virtualParents.clear();
    virtualRanges.clear();
    const size_t count = nodes.size();
    for (size_t i = 0; i < count; ++i) {
        if ((nodes[i].flags & FE_NODE_VIRTUAL) == 0) continue;
        int32_t parent = nodes[i].parent;
        // If node 5 is virtual with virtual parent 4, whose parent 2 is real, the walk stops at 2
        // and binds 5 to 2. The bounds test on parent must come before the flag lookup.
        for (size_t steps = 0; steps < count && parent >= 0 && static_cast<size_t>(parent) < count &&
                               (nodes[static_cast<size_t>(parent)].flags & FE_NODE_VIRTUAL) != 0;
             ++steps)
            parent = nodes[static_cast<size_t>(parent)].parent;
        // The walk can end on a missing parent or, after a cycle has used up the steps, on a node
        // that is still virtual. Both get a warning and no binding.
        if (parent < 0 || static_cast<size_t>(parent) >= count ||
            (nodes[static_cast<size_t>(parent)].flags & FE_NODE_VIRTUAL) != 0) {
            Warning("Cannot find real parent of virtual node %d:%s\n", static_cast<int>(i), NameOrEmpty(nodes[i].name));
            continue;
        }
        // Each bound node has one parent, so range k covers just entry k of virtualParents and the
        // two lists stay the same length.
        FeNodeVirtualRange range;
        range.nFirst = static_cast<uint16_t>(virtualParents.size());
        range.nCount = 1;
        virtualRanges.push_back(range);
        FeNodeVirtualParent binding;
        binding.nNode = static_cast<uint16_t>(i);
        binding.nParent = static_cast<uint16_t>(parent);
        virtualParents.push_back(binding);
    }
}

// Depends on FE_NODE_DYNAMIC, which Finish sets from the inverse mass, and on parents already
// renumbered by OrderNodes. Weights of 0.001 or less count as not following.
bool FeModelBuilder::IsFollower(const FeBuilderNode& node) const {
    return node.followWeight > 0.001f && node.parent >= 0 && static_cast<size_t>(node.parent) < nodes.size() &&
           (node.flags & FE_NODE_DYNAMIC) != 0;
}

void FeModelBuilder::BuildFollowers() {
    followers.clear();
    followers.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!IsFollower(nodes[i])) continue;
        FeFollowNode follower;
        follower.nParentNode = static_cast<uint16_t>(nodes[i].parent);
        follower.nChildNode = static_cast<uint16_t>(i);
        follower.flWeight = nodes[i].followWeight;
        followers.push_back(follower);
    }
    // A parent that is itself moved by a record processed earlier in a
    // reverse walk is set up down the chain.
    std::vector<bool> marked(nodes.size(), false);
    // A chain is in order when the parent's record comes before the child's. If 7 follows 9 and 9
    // follows 4, the reverse walk marks 9 first and then warns at 7. If 9 follows 7 and 7 follows
    // 4, no warning appears. The records are reported, not reordered.
    for (size_t r = followers.size(); r-- > 0;) {
        const FeFollowNode& follower = followers[r];
        if (marked[follower.nParentNode]) {
            Warning("FeModelBuilder: Follower #%d %s is following parent #%d %s, which is also a follower but is "
                    "setup down the chain. The order should be parent-to-child. The follower chain may produce "
                    "overly-soft or 1-tick-lagging results\n",
                    follower.nChildNode, NameOrEmpty(nodes[follower.nChildNode].name), follower.nParentNode,
                    NameOrEmpty(nodes[follower.nParentNode].name));
        }
        marked[follower.nChildNode] = true;
    }
}

// Keeps only the rods whose first node some filter record names.
void FeModelBuilder::FilterRods() {
    std::vector<bool> named(nodes.size(), false);
    for (const FeRecord16& record : rodFilterRecords)
        if (record.nNode[0] < nodes.size()) named[record.nNode[0]] = true;
    // Compacts in place: kept cannot pass the rod being read, so no unread rod is overwritten and
    // the survivors keep their order. With no filter records nothing is named and the list ends up
    // empty.
    size_t kept = 0;
    for (const FeRod& rod : rods)
        if (rod.nNode[0] < nodes.size() && named[rod.nNode[0]]) rods[kept++] = rod;
    rods.resize(kept);
}

// With no controls given, every named node carries one, in node order.
void FeModelBuilder::BuildControls() {
    if (controls.empty()) {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].name != nullptr && nodes[i].name[0] != 0) controls.push_back(static_cast<int32_t>(i));
    }
    ctrlTransforms.clear();
    ctrlHashes.clear();
    ctrlNames.clear();
    model.controlNodes = 0;
    // Each control adds one entry to all three lists, so they share an index. A control without a
    // valid node keeps the default transform, a null name and hash 0, and is left out of
    // controlNodes.
    for (int32_t control : controls) {
        const int16_t node = static_cast<int16_t>(control & 0xFFFF);
        FeCtrlTransform transform;
        const char* name = nullptr;
        if (node >= 0 && static_cast<size_t>(node) < nodes.size()) {
            std::memcpy(transform.vPosition, nodes[static_cast<size_t>(node)].position, 16);
            std::memcpy(transform.qOrientation, nodes[static_cast<size_t>(node)].orientation, 16);
            name = nodes[static_cast<size_t>(node)].name;
            ++model.controlNodes;
        }
        if (name != nullptr && name[0] == 0) name = nullptr;
        ctrlTransforms.push_back(transform);
        ctrlNames.push_back(name);
        ctrlHashes.push_back(name != nullptr ? MurmurHashNoCase(name, static_cast<int>(std::strlen(name))) : 0u);
    }
}

void FeModelBuilder::BuildNodeTables() {
    const size_t staticCount = model.staticNodes;
    nodeInvMasses.clear();
    for (const FeBuilderNode& node : nodes) nodeInvMasses.push_back(node.invMass);

    nodeWords.clear();
    // nodeWords ends up either empty or with one entry per node, static ones as 0; it is filled
    // only if some dynamic node has a nonzero word.
    bool anyWord = false;
    for (const FeBuilderNode& node : nodes)
        if ((node.flags & FE_NODE_DYNAMIC) != 0 && node.word104 != 0) anyWord = true;
    if (anyWord)
        for (const FeBuilderNode& node : nodes)
            nodeWords.push_back((node.flags & FE_NODE_DYNAMIC) != 0 ? node.word104 : 0u);

    dynNodeScalars.clear();
    dynNodeScalarsA.clear();
    dynNodeScalarsB.clear();
    nodeVectors.clear();
    model.localForce = 0;
    model.localRotation = 0;
    if (!perNodeScalars) return;

    for (size_t i = 0; i < nodes.size(); ++i) {
        FeNodeVector4 vector;
        std::memcpy(vector.v, nodes[i].nodeVector, 16);
        // The first component of a dynamic node's vector is scaled by its inverse mass unless
        // authoringFlag[2] is set. Static nodes keep theirs as given.
        if (i >= staticCount && !authoringFlag[2]) vector.v[0] *= nodes[i].invMass;
        nodeVectors.push_back(vector);
    }
    if (staticCount >= nodes.size()) return;

    float maxA = nodes[staticCount].scalarA, maxB = nodes[staticCount].scalarB;
    bool variesA = false, variesB = false, anyScalar = false;
    for (size_t i = staticCount; i < nodes.size(); ++i) {
        maxA = std::max(maxA, nodes[i].scalarA);
        maxB = std::max(maxB, nodes[i].scalarB);
        variesA |= nodes[i].scalarA != nodes[staticCount].scalarA;
        variesB |= nodes[i].scalarB != nodes[staticCount].scalarB;
        anyScalar |= nodes[i].nodeScalar != 0.0f;
    }
    // Written as a negation so that a NaN maximum also ends up as 0. Clearing the varies flag
    // leaves the per-node list empty as well.
    if (!(maxA > 0)) {
        maxA = 0;
        variesA = false;
    }
    if (!(maxB > 0)) {
        maxB = 0;
        variesB = false;
    }
    // The model holds the largest value, and a per-node list is added only when the values differ.
    // Scalars 2, 5, 5 give localForce 5 and the list 2, 5, 5; three fives give localForce 5 and an
    // empty list. Entry k of a list belongs to node staticCount + k.
    model.localForce = maxA;
    model.localRotation = maxB;
    for (size_t i = staticCount; i < nodes.size(); ++i) {
        if (anyScalar) dynNodeScalars.push_back(nodes[i].nodeScalar);
        if (variesA) dynNodeScalarsA.push_back(nodes[i].scalarA);
        if (variesB) dynNodeScalarsB.push_back(nodes[i].scalarB);
    }
}

// One end index per group (into the member run that follows), then the
// members of every group in order.
void FeModelBuilder::BuildNodeGroups() {
    // Groups {3, 4} and {7} give 2, 3, 3, 4, 7: two ends, then three members. The ends count from
    // the start of the member run, so a reader must add the number of groups to find a member.
    nodeGroupList.clear();
    uint32_t end = 0;
    for (const std::vector<uint16_t>& group : nodeGroups) {
        end += static_cast<uint32_t>(group.size());
        nodeGroupList.push_back(static_cast<uint16_t>(end));
    }
    for (const std::vector<uint16_t>& group : nodeGroups)
        nodeGroupList.insert(nodeGroupList.end(), group.begin(), group.end());
}

// Agglomerative clustering of the dynamic nodes: repeatedly merge the pair
// of clusters whose centroids are closest (squared distance, ties broken by
// the lower cluster indices), taken from a binary min-heap with lazy
// deletion. Candidate pairs are the nodes joined by an element, spring or
// rod, and a merged cluster inherits its parts' neighbours; clusters left
// apart (separate pieces of cloth) are joined through their neighbours in
// position order. Leaves are 0 .. n - 1, inner nodes n .. 2n - 2 in merge
// order, so the root is 2n - 2.
void FeModelBuilder::BuildClusterTree() {
    treeParents.clear();
    treeFlags.clear();
    treeChildren.clear();
    model.treeDepth = 0;
    const size_t staticCount = model.staticNodes;
    const size_t n = nodes.size() - staticCount;
    if (n == 0) return;

    // Each merge removes two clusters and adds one, so n leaves need n - 1 inner nodes. With a
    // single dynamic node the merge loop does not run and leaf 0 is the root.
    const size_t total = 2 * n - 1;
    std::vector<Vec3> centroid(total);
    std::vector<uint32_t> weight(total, 1);
    std::vector<bool> alive(total, false);
    std::vector<std::vector<uint32_t>> neighbours(total);
    for (size_t i = 0; i < n; ++i) {
        centroid[i] = PositionOf(nodes[staticCount + i]);
        alive[i] = true;
    }
    // Takes node indices and stores leaf indices, which are lower by staticCount. Static ends are
    // dropped, as is the pair a == b that a triangle's repeated last corner produces.
    auto link = [&](uint32_t a, uint32_t b) {
        if (a < staticCount || b < staticCount || a == b) return;
        neighbours[a - staticCount].push_back(b - staticCount);
        neighbours[b - staticCount].push_back(a - staticCount);
    };
    for (const FeBuilderElement& e : elements)
        for (int i = 0; i < 4; ++i) link(e.nNode[i], e.nNode[(i + 1) % 4]);
    for (const FeSpring& s : springs) link(s.nNode[0], s.nNode[1]);
    // FilterRods has run by now if it was asked for, so rods it removed do not link their nodes
    // here.
    for (const FeRod& r : rods) link(r.nNode[0], r.nNode[1]);

    struct Candidate {
        float cost;
        uint32_t a, b;
        // Ordering equal costs by index makes the merge order, and so the tree, repeatable for the
        // same input.
        bool operator>(const Candidate& o) const {
            if (cost != o.cost) return cost > o.cost;
            if (a != o.a) return a > o.a;
            return b > o.b;
        }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    auto push = [&](uint32_t a, uint32_t b) {
        if (a > b) std::swap(a, b);
        const Vec3 d = Sub(centroid[a], centroid[b]);
        heap.push({Dot(d, d), a, b});
    };
    for (uint32_t i = 0; i < n; ++i) {
        std::sort(neighbours[i].begin(), neighbours[i].end());
        neighbours[i].erase(std::unique(neighbours[i].begin(), neighbours[i].end()), neighbours[i].end());
        for (uint32_t j : neighbours[i])
            if (i < j) push(i, j);
    }

    treeParents.assign(total, kNoTreeParent);
    treeChildren.reserve(2 * (n - 1));
    uint32_t next = static_cast<uint32_t>(n);
    while (next < total) {
        // Living neighbours have a pair in the heap, so an empty heap means the remaining clusters
        // are unconnected. As next < total, at least two are alive, and chaining them by position
        // pushes at least one pair before top() is called.
        if (heap.empty()) {
            std::vector<uint32_t> roots;
            for (uint32_t i = 0; i < next; ++i)
                if (alive[i]) roots.push_back(i);
            std::sort(roots.begin(), roots.end(), [&](uint32_t a, uint32_t b) {
                const Vec3 &pa = centroid[a], &pb = centroid[b];
                if (pa.x != pb.x) return pa.x < pb.x;
                if (pa.y != pb.y) return pa.y < pb.y;
                if (pa.z != pb.z) return pa.z < pb.z;
                return a < b;
            });
            for (size_t i = 0; i + 1 < roots.size(); ++i) {
                neighbours[roots[i]].push_back(roots[i + 1]);
                neighbours[roots[i + 1]].push_back(roots[i]);
                push(roots[i], roots[i + 1]);
            }
        }
        const Candidate best = heap.top();
        heap.pop();
        // Pairs that name a merged cluster are left in the heap and skipped when they surface. A
        // cluster's centroid does not change once set, so the cost of a pair with both ends alive
        // is still right.
        if (!alive[best.a] || !alive[best.b]) continue;
        const uint32_t merged = next++;
        alive[best.a] = alive[best.b] = false;
        alive[merged] = true;
        treeParents[best.a] = treeParents[best.b] = static_cast<uint16_t>(merged);
        treeChildren.push_back(static_cast<uint16_t>(best.a));
        treeChildren.push_back(static_cast<uint16_t>(best.b));
        weight[merged] = weight[best.a] + weight[best.b];
        // The centroid is weighted by leaf count: one leaf at x = 0 merged with a three-leaf
        // cluster at x = 4 gives wa = 0.25 and x = 3.
        const float wa = static_cast<float>(weight[best.a]) / static_cast<float>(weight[merged]);
        centroid[merged] = {centroid[best.a].x * wa + centroid[best.b].x * (1 - wa),
                            centroid[best.a].y * wa + centroid[best.b].y * (1 - wa),
                            centroid[best.a].z * wa + centroid[best.b].z * (1 - wa)};
        std::vector<uint32_t> joined;
        // Both parts are already marked dead, so they drop out of each other's lists here. A
        // neighbour shared by both would appear twice, which the sort and unique below undo.
        for (uint32_t other : neighbours[best.a])
            if (alive[other]) joined.push_back(other);
        for (uint32_t other : neighbours[best.b])
            if (alive[other]) joined.push_back(other);
        std::sort(joined.begin(), joined.end());
        joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
        for (uint32_t other : joined) {
            // The neighbour's list still holds the index of the dead part; the alive test filters
            // it out when that neighbour is merged in turn.
            neighbours[other].push_back(merged);
            push(other, merged);
        }
        neighbours[merged].swap(joined);
        std::vector<uint32_t>().swap(neighbours[best.a]);
        std::vector<uint32_t>().swap(neighbours[best.b]);
    }

    treeFlags.assign(total, 0);
    // Entries 2k and 2k + 1 of treeChildren are the children of inner node n + k. Children have
    // lower indices than their parent, so going upwards both masks are ready when they are
    // combined.
    for (size_t i = 0; i < n; ++i) treeFlags[i] = nodes[staticCount + i].flagMask;
    for (size_t k = 0; k + 1 < n; ++k)
        treeFlags[n + k] = static_cast<uint16_t>(treeFlags[treeChildren[2 * k]] | treeFlags[treeChildren[2 * k + 1]]);

    std::vector<uint16_t> depth(total, 0);
    // Walks from the root down, as a parent's depth must be known before its children's. If leaves
    // 0 and 1 merge into 3, then 2 and 3 into 4, the root 4 has depth 0, nodes 2 and 3 have 1,
    // leaves 0 and 1 have 2, and treeDepth is 2.
    for (size_t k = n - 1; k-- > 0;) {
        const uint16_t childDepth = static_cast<uint16_t>(depth[n + k] + 1);
        depth[treeChildren[2 * k]] = depth[treeChildren[2 * k + 1]] = childDepth;
        model.treeDepth = std::max(model.treeDepth, childDepth);
    }
}

// Filled by code, but a list that names a node that does not exist would
// read past the node table in every later step.
void FeModelBuilder::DropInvalidReferences() {
    const size_t count = nodes.size();
    auto inRange = [count](uint32_t index) { return index < count; };
    // All four slots must be valid, including the repeated one of a triangle, because later steps
    // read slot 3 without asking what kind of element it is.
    std::erase_if(elements, [&](const FeBuilderElement& e) {
        return !std::all_of(std::begin(e.nNode), std::end(e.nNode), inRange);
    });
    std::erase_if(springs, [&](const FeSpring& s) { return !inRange(s.nNode[0]) || !inRange(s.nNode[1]); });
    std::erase_if(rodInputs, [&](const FeRecord16& r) { return !inRange(r.nNode[0]) || !inRange(r.nNode[1]); });
}

// The order of the calls matters: each stage reads lists or counters that an earlier one left in
// their final form.
void FeModelBuilder::Finish(float value) {
    // Must come first, since RemoveDegenerateElements already looks up node positions through the
    // element indices.
    DropInvalidReferences();
    for (FeBuilderNode& node : nodes) {
        // The dynamic flag is derived from the inverse mass, overriding whatever the input had, so
        // that the flag tests in IsFollower and BuildNodeTables agree with the masses.
        if (node.invMass > 0)
            node.flags |= FE_NODE_DYNAMIC;
        else
            node.flags &= static_cast<uint8_t>(~FE_NODE_DYNAMIC);
    }
    RemoveDegenerateElements();

    OrderNodes();
    model.nodeCount = static_cast<uint16_t>(nodes.size());
    // Counting the leading run is enough because OrderNodes has put the static nodes first. The
    // dynamic nodes are then those from staticNodes to the end, which the later loops depend on.
    model.staticNodes = 0;
    while (model.staticNodes < nodes.size() && nodes[model.staticNodes].IsStatic()) ++model.staticNodes;
    // Comes before ctrlCount is set because it may fill an empty controls list from the named
    // nodes.
    BuildControls();
    model.ctrlCount = static_cast<uint16_t>(controls.size());
    OrderElements();
    BuildFiniteElements();
    BuildRods();

    // Maps 0 to 1 onto 0 to pi radians: 0.5 gives about 1.571, and 3 is clamped to pi. A NaN
    // becomes 0, as std::max keeps its first argument when the comparison fails.
    const float clamped = std::min(1.0f, std::max(0.0f, value));
    angleLimit = static_cast<float>(clamped * 3.141592653589793);
    OrientAndSortSprings();
    PackConstraints();
    PackRods();

    BindVirtualNodes();
    // Counts dynamic nodes that have no name and do not follow a parent. The total in the message
    // covers the static nodes as well.
    int uninfluenced = 0;
    for (size_t i = model.staticNodes; i < nodes.size(); ++i) {
        const bool control = nodes[i].name != nullptr && nodes[i].name[0] != 0;
        if (!control && !IsFollower(nodes[i])) ++uninfluenced;
    }
    if (uninfluenced > 0) {
        Msg("%d/%d cloth nodes(verts) will simulate without any animation influence.\n", uninfluenced,
            static_cast<int>(nodes.size()));
    }
    BuildFollowers();
    // The filter runs after the rods were packed: it shortens the plain rod
    // list only, the packed groups keep every rod.
    if (rodFilter) FilterRods();

    // ORs the flag words together per side, so a bit is set if at least one node on that side has
    // it. The dynamic side starts from compileFlags, which therefore apply even without dynamic
    // nodes.
    model.staticNodeFlags = 0;
    model.dynamicNodeFlags = compileFlags;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i < model.staticNodes)
            model.staticNodeFlags |= nodes[i].FlagWord();
        else
            model.dynamicNodeFlags |= nodes[i].FlagWord();
    }
    BuildNodeTables();
    BuildNodeGroups();
    BuildClusterTree();
}
