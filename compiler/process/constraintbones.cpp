/*
 * Turns the bone names in g_compileState's constraints and twist bones into indices, written back
 * into the same records. The bone table must already be final, because the indices are positions
 * in it. Each lookup is checked before its result indexes g_bonetable, where the procedural flag
 * is set.
 */
#include "compiler/process/constraintbones.h"

#include "compiler/process/bonetable.h"
#include "compiler/state/compilestate.h"

void ResolveConstraintBones() {
    for (auto& constraint : g_compileState.constraintBones) {
        if (!constraint) continue;
        for (s_constraintbonetarget_t& target : constraint->targets) {
            target.bone = FindFinalBoneIndex(target.boneName);
            if (target.bone < 0) MdlError("<constraintbone> Can't find target bone \"%s\"\n", target.boneName);
        }
        s_constraintboneslave_t& slave = constraint->slave;
        slave.bone = FindFinalBoneIndex(slave.boneName);
        if (slave.bone < 0) MdlError("<constraintbone> Can't find slave bone \"%s\"\n", slave.boneName);
        // Only aim constraints carry an up-space bone, and it is optional: with an empty name the
        // lookup is skipped and upSpaceTargetBone keeps its value.
        if (auto* aim = dynamic_cast<CAimConstraint*>(constraint.get()); aim && aim->upSpaceTargetName[0]) {
            aim->upSpaceTargetBone = FindFinalBoneIndex(aim->upSpaceTargetName);
            if (aim->upSpaceTargetBone < 0)
                MdlError("<aimconstraint> bone \"%s\", can't find parent bone \"%s\"\n\n", slave.boneName, aim->upSpaceTargetName);
        }
        g_bonetable[slave.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
    }
    for (s_twistbone_t& twist : g_compileState.twistBones) {
        // Parent and child are only checked to exist and their indices dropped; the targets alone
        // store an index and get flagged.
        if (FindFinalBoneIndex(twist.parentBoneName) < 0)
            MdlError("<twistbone> Can't find parent bone \"%s\"\n", twist.parentBoneName);
        if (FindFinalBoneIndex(twist.childBoneName) < 0)
            MdlError("<twistbone> Can't find child bone \"%s\"\n", twist.childBoneName);
        for (s_twistbonetarget_t& target : twist.targets) {
            target.bone = FindFinalBoneIndex(target.boneName);
            if (target.bone < 0) MdlError("<twistbone> Can't find target bone \"%s\"\n", target.boneName);
            g_bonetable[target.bone].usageFlags |= BONE_USED_BY_PROCEDURAL;
        }
    }
}
