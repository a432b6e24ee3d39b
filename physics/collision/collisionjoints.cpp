// Joints of a ragdoll: which source bones become joints, per-joint
// settings, the order of the solid list (parents first), the tie from final
// bones to solids, and the limits of each joint against its parent.
#include "physics/collision/collisionmodel.h"

#include "foundation/strtools.h"
#include "platform/base/logging.h"

#include <algorithm>

namespace {

const s_loadedsource_t* Primary() { return g_JointedModel.pSrc; }

// Out-of-range indices and a missing source both give -1, so the upward walks can feed each result
// straight back in and stop at a negative value.
int SourceParent(int bone) {
    const s_loadedsource_t* source = Primary();
    if (!source || bone < 0 || bone >= source->nodeCount) return -1;
    return source->nodes[static_cast<size_t>(bone)].parent;
}

// Goes from a source node through nodeToBone into the final bone table. Both steps are range
// checked, because nodeToBone has its own length apart from nodeCount and an entry may name no
// final bone; either case gives -1.
int FinalBoneOfNode(int bone) {
    const s_loadedsource_t* source = Primary();
    if (!source || bone < 0 || bone >= static_cast<int>(source->nodeToBone.size())) return -1;
    const int final = source->nodeToBone[static_cast<size_t>(bone)];
    return g_bonetable.IsValidIndex(final) ? final : -1;
}

// The nearest solid at or above the named bone, walking the primary
// source's hierarchy; -1 when none.
int NearestSolidAncestor(const std::string& name) {
    // The name itself is tried first, so a name that is already a solid needs no entry in the
    // source hierarchy.
    int solid = FindCollisionSolid(name.c_str());
    if (solid >= 0) return solid;
    const s_loadedsource_t* source = Primary();
    int bone = FindCollisionSourceBone(name.c_str());
    // The step limit of nodeCount ends the walk even if the parent indices loop.
    for (int steps = 0; source && bone >= 0 && steps < source->nodeCount; ++steps) {
        const int parent = SourceParent(bone);
        if (parent < 0 || parent == bone) break;
        bone = parent;
        solid = FindCollisionSolid(source->nodes[static_cast<size_t>(bone)].name);
        if (solid >= 0) return solid;
        // FinishCollisionSolidList renames solids to their final bones before it calls this, so a
        // source name alone can miss. Each ancestor is therefore tried under its source name and
        // then under its final name.
        const int final = FinalBoneOfNode(bone);
        if (final >= 0 && (solid = FindCollisionSolid(g_bonetable[final].name)) >= 0) return solid;
    }
    return -1;
}

}  // namespace

// A node matches on its raw name or when both names agree after renaming, so callers may pass
// either form. The first match in node order wins.
int FindCollisionSourceBone(const char* name) {
    const s_loadedsource_t* source = Primary();
    if (!source || !name) return -1;
    const std::string wanted = CollisionRenamedBone(name);
    for (int i = 0; i < source->nodeCount; ++i) {
        const char* node = source->nodes[static_cast<size_t>(i)].name;
        if (K_StrCompareNoCase(node, name) == 0 || K_StrCompareNoCase(CollisionRenamedBone(node).c_str(), wanted.c_str()) == 0)
            return i;
    }
    return -1;
}

// A direct match anywhere in the list beats a match through renaming, hence two full passes. With
// "a" renamed to "b" and solids {"b", "a"}, looking up "a" gives 1, not 0.
int FindCollisionSolid(const char* name) {
    if (!name) return -1;
    const std::vector<s_collisionsolid_t>& solids = g_JointedModel.solids;
    for (size_t i = 0; i < solids.size(); ++i)
        if (K_StrCompareNoCase(solids[i].name.c_str(), name) == 0) return static_cast<int>(i);
    const std::string renamed = CollisionRenamedBone(name);
    for (size_t i = 0; i < solids.size(); ++i)
        if (K_StrCompareNoCase(solids[i].name.c_str(), renamed.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// The result points into the solid vector and holds only until the list next changes. Adding a
// solid moves the others up by one, so indices and pointers taken earlier no longer fit.
s_collisionsolid_t* FindOrAddCollisionSolid(const char* boneName) {
    s_collisionmodel_t& model = g_JointedModel;
    const int existing = FindCollisionSolid(boneName);
    if (existing >= 0) return &model.solids[static_cast<size_t>(existing)];
    const int bone = FindCollisionSourceBone(boneName);
    if (bone < 0) return nullptr;
    s_collisionsolid_t solid;
    // An index of 0 or more implies that pSrc is set, since the lookup gives -1 without a source.
    // The source's spelling of the name is stored, not the caller's.
    solid.name = model.pSrc->nodes[static_cast<size_t>(bone)].name;
    const int parent = SourceParent(bone);
    if (parent >= 0) {
        solid.parent = model.pSrc->nodes[static_cast<size_t>(parent)].name;
        solid.hasParent = true;
    }
    // The model-wide values are copied once, here, as the starting point that per-joint settings
    // then override.
    solid.damping = model.damping;
    solid.rotDamping = model.rotDamping;
    solid.inertia = model.inertia;
    solid.drag = model.drag;
    solid.massBias = 1.0f;
    model.solids.insert(model.solids.begin(), solid);
    return &model.solids.front();
}

// Follows the remap chain from parent to the entry that maps to itself and stores that end for
// child. With remap {0, 0, 2}, merging 2 into 1 goes 1 -> 0 and sets remap[2] = 0. If the chain
// ends in -1, child loses its joint too. Out-of-range indices change nothing, and only child's own
// entry is written.
void MergeCollisionJoints(int parent, int child) {
    std::vector<int32_t>& remap = g_JointedModel.jointRemap;
    const int count = static_cast<int>(remap.size());
    if (parent < 0 || child < 0 || parent >= count || child >= count) return;
    int end = parent;
    // A chain visits at most count entries, so this limit is reached only when the entries form a
    // loop.
    for (int steps = 0; steps < count; ++steps) {
        const int next = remap[static_cast<size_t>(end)];
        if (next < 0) {
            end = -1;
            break;
        }
        if (next == end) break;
        end = next;
    }
    remap[static_cast<size_t>(child)] = end;
}

void PrepareCollisionJoints() {
    s_collisionmodel_t& model = g_JointedModel;
    const s_loadedsource_t* source = model.pSrc;
    if (!source) return;
    // resize keeps the entries already present and gives -1 only to the ones it adds, so earlier
    // joint assignments and merges survive.
    model.jointRemap.resize(static_cast<size_t>(source->nodeCount), -1);
    for (int i = 0; i < source->nodeCount; ++i)
        if (FinalBoneOfNode(i) < 0) model.jointRemap[static_cast<size_t>(i)] = -1;
    // Bones that collapsed into their parent's final bone share its joint.
    // Parents precede children in a source, so the parent's joint is final.
    for (int i = 0; i < source->nodeCount; ++i) {
        // An entry of -1 is left alone; merging it would give a joint to a bone that has none.
        if (model.jointRemap[static_cast<size_t>(i)] < 0) continue;
        const int parent = SourceParent(i);
        if (parent < 0 || parent == i) continue;
        // If nodes 3 and 4 both map to final bone 2 and 3 is the parent of 4, then 4 takes over
        // whatever joint 3 resolved to.
        if (FinalBoneOfNode(parent) == FinalBoneOfNode(i)) MergeCollisionJoints(parent, i);
    }
    if (!model.rootName.empty()) {
        // The named root is the child of this merge: its joint is folded into the source node
        // behind the compile's root bone. Either index may be -1 here, which MergeCollisionJoints
        // ignores.
        const int root = FindCollisionSourceBone(model.rootName.c_str());
        int rootJoint = -1;
        const int rootFinal = g_compileState.rootBoneIndex;
        if (rootFinal >= 0 && rootFinal < static_cast<int>(source->boneToNode.size()))
            rootJoint = source->boneToNode[static_cast<size_t>(rootFinal)];
        MergeCollisionJoints(rootJoint, root);
    }
}

// The steps depend on their order: names move to final bones, parents resolve to solids that
// exist, the list is sorted, and then constraints and bones are tied to it. Solid indices are
// stored only after the sort, because the sort moves the solids.
void FinishCollisionSolidList() {
    s_collisionmodel_t& model = g_JointedModel;
    std::vector<s_collisionsolid_t>& solids = model.solids;
    const s_loadedsource_t* source = model.pSrc;

    if (model.jointed && source) {
        for (s_collisionsolid_t& solid : solids) {
            const int bone = FindCollisionSourceBone(solid.name.c_str());
            if (bone < 0) {
                MdlWarning("Physics for unknown bone %s\n", solid.name.c_str());
                continue;
            }
            // A bone without a final bone takes the name of its nearest ancestor that has one. If
            // none has, the solid keeps its source name.
            int walk = bone;
            for (int steps = 0; walk >= 0 && steps < MAXSTUDIOSRCBONES; ++steps) {
                const int final = FinalBoneOfNode(walk);
                if (final >= 0) {
                    solid.name = g_bonetable[final].name;
                    break;
                }
                walk = SourceParent(walk);
            }
            // The parent comes from the original bone, not from where the walk above ended, so the
            // joint remap still applies to the true source parent.
            const int parent = SourceParent(bone);
            if (parent < 0 || parent == bone) {
                solid.hasParent = false;
                solid.parent.clear();
                continue;
            }
            // A merged parent is replaced by its target: remap[5] = 2 gives 2, while remap[5] = -1
            // keeps 5.
            const int remapped = model.jointRemap[static_cast<size_t>(parent)] >= 0
                                     ? model.jointRemap[static_cast<size_t>(parent)]
                                     : parent;
            const int final = FinalBoneOfNode(remapped);
            solid.parent = final >= 0 ? g_bonetable[final].name : source->nodes[static_cast<size_t>(remapped)].name;
            solid.hasParent = true;
        }
    }

    for (size_t i = 0; i < solids.size(); ++i) {
        s_collisionsolid_t& solid = solids[i];
        if (!solid.hasParent) continue;
        // The parent named so far may be a bone without a solid, so this climbs to the nearest one
        // that has one. A solid that finds nothing, or only itself, becomes a root.
        const int ancestor = NearestSolidAncestor(solid.parent);
        if (ancestor < 0 || static_cast<size_t>(ancestor) == i) {
            solid.hasParent = false;
            solid.parent.clear();
        } else {
            // From here on the parent is exactly the name of a listed solid, which the name
            // comparison in the sort relies on.
            solid.parent = solids[static_cast<size_t>(ancestor)].name;
        }
    }

    // Bubble parents ahead of their children. A pass limit keeps a cycle of
    // parent names (which no hierarchy gives) from looping for ever.
    const size_t count = solids.size();
    for (size_t pass = 0; pass <= count * count; ++pass) {
        bool swapped = false;
        // With C (parent B), B (parent A), A, the swaps give B C A, then A C B, then A B C. A
        // second pass finds nothing to swap and ends the loop.
        for (size_t i = 0; i < count; ++i)
            for (size_t j = i + 1; j < count; ++j)
                if (solids[i].hasParent && K_StrCompareNoCase(solids[i].parent.c_str(), solids[j].name.c_str()) == 0) {
                    std::swap(solids[i], solids[j]);
                    swapped = true;
                }
        if (!swapped) break;
    }

    for (s_jointconstraint_t& constraint : model.constraints) {
        // Constraints on a joint that has no solid of its own move to the nearest solid above it.
        // One that finds none keeps its name, and ComputeRagdollLimits later treats that as fatal.
        const int ancestor = NearestSolidAncestor(constraint.jointName);
        if (ancestor >= 0) constraint.jointName = solids[static_cast<size_t>(ancestor)].name;
    }

    // Each final bone gets the index of the nearest solid at or above it. Bones with no such solid
    // get 0, the first solid.
    for (int bone = 0; bone < g_bonetable.Count(); ++bone) {
        int physicsBone = 0;
        for (int walk = bone, steps = 0; walk >= 0 && steps < g_bonetable.Count(); ++steps) {
            const int solid = FindCollisionSolid(g_bonetable[walk].name);
            if (solid >= 0) {
                physicsBone = solid;
                break;
            }
            walk = g_bonetable[walk].parent;
        }
        g_bonetable[bone].physicsBone = physicsBone;
    }
}

// solidIndex must be a valid position, as it is not checked. Axes without a constraint keep {0, 0,
// 0}, the same as JOINT_FIXED.
RagdollLimits ComputeRagdollLimits(int solidIndex, int* parentIndex) {
    const std::vector<s_collisionsolid_t>& solids = g_JointedModel.solids;
    const s_collisionsolid_t& solid = solids[static_cast<size_t>(solidIndex)];
    const int parent = FindCollisionSolid(solid.parent.c_str());
    const int self = FindCollisionSolid(solid.name.c_str());
    if (parent < 0 || self < 0) {
        Msg("Constraint between bone %s and %s\n", solid.parent.c_str(), solid.name.c_str());
        if (parent < 0) Msg("\"%s\" does not appear in collision model!!!\n", solid.parent.c_str());
        if (self < 0) Msg("\"%s\" does not appear in collision model!!!\n", solid.name.c_str());
        MdlError("Bad constraint in ragdoll\n");
    }
    *parentIndex = parent;
    RagdollLimits limits;
    // All constraints are validated on each call, not only those of this solid, so a bad one
    // anywhere stops the compile at the first call.
    for (const s_jointconstraint_t& constraint : g_JointedModel.constraints) {
        const int bone = FindCollisionSolid(constraint.jointName.c_str());
        if (bone < 0)
            MdlError("Rotation constraint on bone \"%s\" which does not appear in collision model!!!\n",
                     constraint.jointName.c_str());
        const s_collisionsolid_t& constrained = solids[static_cast<size_t>(bone)];
        const bool parentIsSolid = constrained.hasParent && FindCollisionSolid(constrained.parent.c_str()) >= 0;
        // Only the root of the ragdoll (the first solid) may be constrained
        // without a parent.
        if (!parentIsSolid && bone != 0)
            MdlError("Rotation constraint on bone \"%s\" which has no parent!!!\n", constraint.jointName.c_str());
        if (bone != self) continue;
        // constraint.axis must be 0 to 2. Each match overwrites the whole axis, so when several
        // constraints share an axis the last one in list order stands.
        float* axis = limits.axis[constraint.axis];
        switch (constraint.type) {
        case JOINT_FREE:
            axis[0] = -360.0f, axis[1] = 360.0f, axis[2] = constraint.friction;
            break;
        case JOINT_FIXED:
            axis[0] = 0.0f, axis[1] = 0.0f, axis[2] = 0.0f;
            break;
        default:
            axis[0] = constraint.limitMin, axis[1] = constraint.limitMax, axis[2] = constraint.friction;
            break;
        }
    }
    return limits;
}
