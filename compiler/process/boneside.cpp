/*
 * Passes that work on a bone table already built: they resolve procedural-bone names to table
 * indices, spread usage bits to control bones, turn or move bind poses, and build the sequence
 * transition table. The two pose passes edit boneToPose, the model-space pose, and then have
 * RederiveLocals take all parent-relative transforms from it. MarkProceduralBoneControls reads the
 * indices that CheckProceduralBones stores, so it has to run later. CenterBonesOnVerts needs each
 * source's nodeToBone map. The transition graph and the attachment check touch no bones and share
 * only the compile state with the rest.
 */
#include "compiler/process/boneside.h"

#include "compiler/process/bonetable.h"
#include "compiler/process/constraintbones.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr float PI = 3.14159265358979323846f;
// Bits 8 to 19 of usageFlags; flags outside this range stay on the procedural bone and are not
// copied to its controls.
constexpr uint32_t PROCEDURAL_USAGE_BITS = 0xFFF00;

// First final bone that a (possibly "model.bone"-qualified) reference names.
int FindMatchingBone(const char* reference) {
    // BoneNameMatches applies the renames to the table name and compares the reference as written,
    // whereas FindFinalBoneIndex renames the name it is given.
    for (int i = 0; i < g_bonetable.Count(); ++i)
        if (BoneNameMatches(g_bonetable[i].name, reference)) return i;
    return -1;
}

// Case is ignored, and with duplicate names the lowest index wins.
int FindAttachment(const char* name) {
    for (int i = 0; i < g_compileState.attachments.Count(); ++i)
        if (strcasecmp(g_compileState.attachments[i].name, name) == 0) return i;
    return -1;
}

// The step count ends the walk after at most Count() + 1 visits, so a parent cycle cannot hang it.
// A control index outside the table means no visit at all, which spares callers that check.
template <typename Fn>
void ForBoneAndAncestors(int bone, Fn fn) {
    for (int steps = 0; bone >= 0 && bone < g_bonetable.Count() && steps <= g_bonetable.Count(); ++steps) {
        fn(bone);
        bone = g_bonetable[bone].parent;
    }
}

// Parent-relative transform: inverse parent pose times own pose. With unrotated poses, a parent at
// x = 10 and a bone at x = 14 give a local x of 4. The inverse holds only for rotation plus
// translation, so poses must carry no scale.
matrix3x4_t LocalFromPose(int bone) {
    const s_finalbone_t& b = g_bonetable[bone];
    if (b.parent < 0) return b.boneToPose;
    matrix3x4_t inverse, local;
    Mat34_InvertOrthonormal(g_bonetable[b.parent].boneToPose, inverse);
    Mat34_Concat(inverse, b.boneToPose, local);
    return local;
}

// After boneToPose of some bones moved: every local matrix and pos/rot again
// from the poses, so the bones that did not move stay where they are.
void RederiveLocals() {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        s_finalbone_t& bone = g_bonetable[i];
        bone.localMatrix = LocalFromPose(i);
        QAngle angles;
        Vector origin;
        Mat34_ToAngles(bone.localMatrix, angles, origin);
        bone.pos = origin;
        const float toRadians = PI / 180.0f;
        // QAngle holds pitch, yaw, roll in degrees, while RadianEuler wants the turns about x, y
        // and z in radians, hence the order z, x, y.
        bone.rot = RadianEuler(angles.z * toRadians, angles.x * toRadians, angles.y * toRadians);
    }
}

}  // namespace

void CheckProceduralBones() {
    for (s_axisinterpbone_t& def : g_compileState.axisInterpBones) {
        // Axis-interp and jiggle definitions are found by their renamed name alone; the quaternion
        // and aim kinds below also accept a "model.bone" reference.
        def.bone = FindFinalBoneIndex(def.boneName);
        if (def.bone < 0) {
            MdlWarning("axisinterpbone \"%s\" unused\n", def.boneName);
            // The definition stays in its list with bone = -1, so code that walks these lists
            // later has to test the index, as spread does.
            continue;
        }
        def.control = FindMatchingBone(def.controlName);
        if (def.control < 0) MdlError("Missing control bone \"%s\" for procedural bone \"%s\"\n", def.controlName, def.boneName);
        g_bonetable[def.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
    }
    for (s_quatinterpbone_t& def : g_compileState.quatInterpBones) {
        def.bone = FindMatchingBone(def.boneName);
        if (def.bone < 0) {
            MdlWarning("quatinterpbone \"%s\" unused\n", def.boneName);
            continue;
        }
        // The control's parent is only checked for existence; no index is kept for it.
        if (def.controlParentName[0] && FindMatchingBone(def.controlParentName) < 0)
            MdlError("Missing parent control bone \"%s\" for procedural bone \"%s\"\n", def.controlParentName, def.boneName);
        def.control = FindMatchingBone(def.controlName);
        if (def.control < 0) MdlError("Missing control bone \"%s\" for procedural bone \"%s\"\n", def.controlName, def.boneName);
        g_bonetable[def.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
    }
    for (s_aimatbone_t& def : g_compileState.aimAtBones) {
        def.bone = FindMatchingBone(def.boneName);
        if (def.bone < 0) {
            MdlWarning("<aimconstraint> \"%s\" unused\n", def.boneName);
            continue;
        }
        // An empty parent name is legal and leaves def.parent as it was.
        if (def.parentName[0]) {
            def.parent = FindMatchingBone(def.parentName);
            if (def.parent < 0) MdlError("Missing parent control bone \"%s\" for procedural bone \"%s\"\n", def.parentName, def.boneName);
        }
        // An attachment takes precedence over a bone of the same name. Past the check below,
        // exactly one of aimAttachment and aimBone is a valid index and the other is -1.
        def.aimAttachment = FindAttachment(def.aimName);
        def.aimBone = def.aimAttachment < 0 ? FindMatchingBone(def.aimName) : -1;
        if (def.aimAttachment < 0 && def.aimBone < 0)
            MdlError("Missing aim control attachment or bone \"%s\" for procedural bone \"%s\"\n", def.aimName, def.boneName);
        g_bonetable[def.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
    }
    for (s_jigglebone_t& def : g_compileState.jiggleBones) {
        def.bone = FindFinalBoneIndex(def.boneName);
        if (def.bone < 0) {
            MdlWarning("jigglebone \"%s\" unused\n", def.boneName);
            continue;
        }
        g_bonetable[def.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
    }
    ResolveConstraintBones();
}

void MarkProceduralBoneControls() {
    auto spread = [](int bone, int control) {
        // The bone is indexed directly and needs its upper bound tested here; ForBoneAndAncestors
        // tests the control's.
        if (bone < 0 || control < 0 || bone >= g_bonetable.Count()) return;
        const uint32_t bits = g_bonetable[bone].usageFlags & PROCEDURAL_USAGE_BITS;
        ForBoneAndAncestors(control, [&](int b) { g_bonetable[b].usageFlags |= bits; });
    };
    for (const s_axisinterpbone_t& def : g_compileState.axisInterpBones) spread(def.bone, def.control);
    for (const s_quatinterpbone_t& def : g_compileState.quatInterpBones) spread(def.bone, def.control);
    for (const s_aimatbone_t& def : g_compileState.aimAtBones) {
        spread(def.bone, def.parent);
        // When the aim is an attachment, aimBone is -1 and spread returns without marking
        // anything.
        spread(def.bone, def.aimBone);
    }
}

void ForceRealignBones() {
    if (g_compileState.forceRealign.empty()) return;
    // Directions are measured between model-space origins, so the poses are first rebuilt from the
    // local matrices. Names later in the list see the bones turned before them.
    ComputeFinalBoneToPose();
    bool moved = false;
    for (const std::string& name : g_compileState.forceRealign) {
        const int bone = FindFinalBoneIndex(name.c_str());
        if (bone < 0) MdlError("unknown bone %s in $forcedrealign\n", name.c_str());
        // -1 means no child yet, an index means one child, and -2 means at least two, for which
        // there is no single direction to aim at.
        int child = -1;
        for (int i = 0; i < g_bonetable.Count(); ++i) {
            if (g_bonetable[i].parent != bone) continue;
            if (child >= 0) {
                MdlWarning("Trying to realign bone \"%s\" with two children \"%s\", \"%s\"\n", g_bonetable[bone].name,
                           g_bonetable[child].name, g_bonetable[i].name);
                child = -2;
                break;
            }
            child = i;
        }
        if (child == -2) continue;
        s_finalbone_t& b = g_bonetable[bone];
        const Vector origin = Mat34_GetOrigin(b.boneToPose);
        Vector forward = child >= 0 ? Mat34_GetOrigin(g_bonetable[child].boneToPose) - origin : Vector();
        // Normalize returns the length before scaling. A child lying exactly on the bone gives 0
        // and no direction, so the bone is left as it was.
        if (forward.Normalize() <= 0.0f) {
            MdlWarning("error with realigning bone %s\n", b.name);
            continue;
        }
        // Keep the old z axis as close as the new x axis allows.
        Vector up = Mat34_GetColumn(b.boneToPose, 2);
        Vector left = up.Cross(forward);
        // The cross product vanishes when the child lies along the old z axis, and the old x axis
        // then stands in. For old axes equal to the world's and a child straight above, forward =
        // (0,0,1) and left = (1,0,0) x (0,0,1) = (0,-1,0), which makes up = (1,0,0) below.
        if (left.Normalize() <= 0.0f) {
            up = Mat34_GetColumn(b.boneToPose, 0);
            left = up.Cross(forward);
            if (left.Normalize() <= 0.0f) {
                MdlWarning("error with realigning bone %s\n", b.name);
                continue;
            }
        }
        // The old axis was in general not perpendicular to forward. Taking z as x cross y from two
        // perpendicular unit vectors gives a right-handed orthonormal frame, which
        // Mat34_InvertOrthonormal relies on later.
        up = forward.Cross(left);
        // Starting from a copy keeps the origin; only the three axis columns change.
        matrix3x4_t realigned = b.boneToPose;
        Mat34_SetColumn(realigned, 0, forward);
        Mat34_SetColumn(realigned, 1, left);
        Mat34_SetColumn(realigned, 2, up);
        matrix3x4_t inverse;
        Mat34_InvertOrthonormal(b.boneToPose, inverse);
        // Chosen so that old pose times realignMatrix equals the new pose. The inverse has to be
        // taken before boneToPose is overwritten.
        Mat34_Concat(inverse, realigned, b.realignMatrix);
        b.hasRealign = true;
        b.boneToPose = realigned;
        moved = true;
    }
    if (moved) RederiveLocals();
}

// Gathers one box per final bone over all models, then moves the origins. boneToPose must be
// current on entry: it is not rebuilt here, and RederiveLocals takes every local transform from
// it.
void CenterBonesOnVerts() {
    const int boneCount = g_bonetable.Count();
    std::vector<Vector> mins((size_t)boneCount), maxs((size_t)boneCount);
    std::vector<bool> used((size_t)boneCount, false);
    for (const s_model_t& model : g_model) {
        const s_loadedsource_t* source = model.source;
        if (!source) continue;
        for (const s_vertexinfo_t& vertex : source->vertices) {
            const int count = std::min(vertex.boneweight.numbones, MAXSTUDIOBONEWEIGHTS);
            for (int w = 0; w < count; ++w) {
                const int node = vertex.boneweight.bone[w];
                // Any positive weight counts in full: a vertex weighted 0.05 to a bone stretches
                // its box as far as one weighted 1.
                if (vertex.boneweight.weight[w] <= 0.0f || node < 0 || node >= source->nodeCount ||
                    (size_t)node >= source->nodeToBone.size())
                    continue;
                // A collapsed node maps to its nearest surviving ancestor, so its vertices widen
                // that ancestor's box.
                const int bone = source->nodeToBone[(size_t)node];
                if (bone < 0 || bone >= boneCount) continue;
                if (!used[(size_t)bone]) {
                    // The first vertex seeds both corners; starting from zero would pull the model
                    // origin into each box.
                    mins[(size_t)bone] = maxs[(size_t)bone] = vertex.position;
                    used[(size_t)bone] = true;
                } else {
                    mins[(size_t)bone] = mins[(size_t)bone].Min(vertex.position);
                    maxs[(size_t)bone] = maxs[(size_t)bone].Max(vertex.position);
                }
            }
        }
    }
    bool moved = false;
    for (int i = 0; i < boneCount; ++i) {
        if (!used[(size_t)i]) continue;
        // Vertices from x = 2 to x = 10 put the origin at x = 6.
        Mat34_SetOrigin(g_bonetable[i].boneToPose, (mins[(size_t)i] + maxs[(size_t)i]) * 0.5f);
        moved = true;
    }
    if (moved) RederiveLocals();
}

void CheckAttachmentMerge() {
    const int count = g_compileState.attachments.Count();
    for (int i = 0; i < count; ++i) {
        const s_attachment_t& a = g_compileState.attachments[i];
        // Starting at i + 1 compares each pair once; three mutually different attachments of one
        // name give three warnings.
        for (int j = i + 1; j < count; ++j) {
            const s_attachment_t& b = g_compileState.attachments[j];
            if (strcasecmp(a.name, b.name) != 0) continue;
            // The matrices are compared byte by byte, without tolerance, so even 0.0 against -0.0
            // counts as a difference.
            const bool same = strcasecmp(a.boneName, b.boneName) == 0 && a.type == b.type && a.flags == b.flags &&
                              std::memcmp(&a.local, &b.local, sizeof(a.local)) == 0;
            if (same) continue;
            QAngle ra, rb;
            Vector pa, pb;
            Mat34_ToAngles(a.local, ra, pa);
            Mat34_ToAngles(b.local, rb, pb);
            MdlWarning("Attachments with the same name but different parameters found\n"
                       "  %s: ParentBone: %s Type: %d Flags: 0x%08x P: %6.2f %6.2f %6.2f R: %6.2f %6.2f %6.2f\n"
                       "  %s: ParentBone: %s Type: %d Flags: 0x%08x P: %6.2f %6.2f %6.2f R: %6.2f %6.2f %6.2f\n",
                       a.name, a.boneName, (int)a.type, a.flags, pa.x, pa.y, pa.z, ra.x, ra.y, ra.z, b.name, b.boneName,
                       (int)b.type, b.flags, pb.x, pb.y, pb.z, rb.x, rb.y, rb.z);
        }
    }
}

void BuildTransitionGraph() {
    int count = 0;
    auto checkNode = [](int node, const char* sequence) {
        // Node 0 passes, since it stands for "no node"; such sequences are skipped when links are
        // made.
        if (node < 0 || node > MAX_TRANSITION_NODES)
            MdlError("sequence \"%s\": transition node %d outside 1..%d\n", sequence, node, MAX_TRANSITION_NODES);
    };
    for (const s_seqrecord_t& sequence : g_sequence) {
        checkNode(sequence.entryNode, sequence.name);
        checkNode(sequence.exitNode, sequence.name);
        // The table is sized by the highest node number, not by how many are used: nodes 1 and 7
        // alone give a 7 by 7 table.
        count = std::max({count, sequence.entryNode, sequence.exitNode});
    }
    // Skip pairs do not raise the count, so they may name nodes beyond the table; the clearing
    // loop below tests for that.
    for (const auto& [a, b] : g_compileState.skipTransitions) {
        checkNode(a, "$skiptransition");
        checkNode(b, "$skiptransition");
    }
    g_compileState.transitionNodeCount = count;
    std::vector<int32_t>& table = g_compileState.transitions;
    table.assign((size_t)count * (size_t)count, 0);
    g_compileState.transitionNodeNames.assign((size_t)count, std::string());
    // Row = from, column = to, both numbered from 1. With 3 nodes, at(2, 3) is element 1 * 3 + 2 =
    // 5. An entry holds the next node to head for, 0 meaning no way.
    auto at = [&](int from, int to) -> int32_t& { return table[(size_t)(from - 1) * (size_t)count + (size_t)(to - 1)]; };

    for (const s_seqrecord_t& sequence : g_sequence) {
        const int entry = sequence.entryNode, exit = sequence.exitNode;
        if (entry <= 0 || exit <= 0) continue;
        // A sequence that stays on one node names it.
        if (entry == exit && g_compileState.transitionNodeNames[(size_t)entry - 1].empty())
            g_compileState.transitionNodeNames[(size_t)entry - 1] = sequence.name;
        at(entry, exit) = exit;
        if (sequence.nodeFlags & 1) at(exit, entry) = entry;
    }

    if (g_compileState.calcTransitions) {
        // Closure: a pair with no link heads for a direct neighbour (a
        // positive entry) that reaches the target somehow. Found entries are
        // negative until the end, so positive ones stay the direct links.
        // Each sweep that changes something fills at least one pair.
        for (int sweep = 0; sweep <= count * count; ++sweep) {
            bool changed = false;
            for (int i = 1; i <= count; ++i) {
                for (int j = 1; j <= count; ++j) {
                    if (i == j || at(i, j) != 0) continue;
                    for (int k = 1; k <= count; ++k) {
                        // With links 1-2, 2-3 and 3-4, the first sweep sets at(1,3) = -2 but finds
                        // no way from 1 to 4, because at(2,4) is still 0; it then sets at(2,4) =
                        // -3, and the second sweep sets at(1,4) = -2. The first k that fits is
                        // taken, with no comparison of route lengths.
                        if (k != i && k != j && at(i, k) > 0 && at(k, j) != 0) {
                            at(i, j) = -k;
                            changed = true;
                            break;
                        }
                    }
                }
            }
            if (!changed) break;
        }
        for (int32_t& entry : table) entry = entry < 0 ? -entry : entry;
    }

    // Done after the closure, so only the exact pair in this direction is cleared; longer routes
    // already found through it keep their entries.
    for (const auto& [a, b] : g_compileState.skipTransitions) {
        if (a > 0 && b > 0 && a <= count && b <= count) at(a, b) = 0;
    }

    if (g_options.printGraph) {
        for (int i = 1; i <= count; ++i) Msg("%2d : %s\n", i, g_compileState.transitionNodeNames[(size_t)i - 1].c_str());
        for (int i = 1; i <= count; ++i) {
            std::string row;
            for (int j = 1; j <= count; ++j) row += std::to_string(at(i, j)) + (j < count ? " " : "");
            Msg("%s\n", row.c_str());
        }
    }
}
