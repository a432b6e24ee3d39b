// Rig constraints of the root's "constraints" list into the compile state's
// constraint bones and twist bones. They name bones only; the bone passes
// resolve the names once the bone table exists.
#include "compiler/elementsources/dmxsource.h"

#include "datamodel/attribute.h"
#include "datamodel/datamodel.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmerigconstraints.h"
#include "platform/base/logging.h"

#include <cstring>
#include <memory>
#include <strings.h>
#include <type_traits>

namespace {

// Translates constraint operators into records that hold bone names, weights, offsets and base
// poses, with every bone index left at -1. Each element is offered to one loader after another
// until one accepts it. A loader fills a local record first and appends it to the compile state
// only when it is complete, so a rejected element leaves nothing behind. Duplicates are checked
// against what was appended before, which makes the order of the list matter: the earlier entry
// stays.
void CopyBoneName(char* out, size_t size, const char* name) {
    std::strncpy(out, name ? name : "", size - 1);
    // strncpy writes no terminator when the name fills the buffer: with size 4, "abcd" is stored
    // as "abc". The size must be at least 1.
    out[size - 1] = 0;
}

bool LoadConstraintTargetsAndSlave(CConstraintBoneBase& bone, const CDmeRigBaseConstraintOperator* op,
                                   bool rotateOffsets) {
    // On false the bone may already hold some targets, so the caller has to discard it.
    if (op->Targets().Count() == 0) return false;
    Quaternion rotation;
    RadianEuler_ToQuat(g_compileState.sourceRotation, rotation);
    for (int i = 0; i < op->Targets().Count(); ++i) {
        const CDmeConstraintTarget* target = op->Targets()[i];
        const CDmeDag* dag = target ? target->GetDag() : nullptr;
        // A target without a dag has no bone name to record and is skipped; the others still
        // count.
        if (!dag) continue;
        s_constraintbonetarget_t entry;
        CopyBoneName(entry.boneName, sizeof(entry.boneName), dag->GetName());
        // Marks the index as unresolved; only the name identifies the bone at this stage.
        entry.bone = -1;
        entry.weight = target->GetWeight();
        entry.offsetRotation = target->GetOrientationOffset();
        entry.offset = rotateOffsets ? Quat_RotateVector(rotation, target->GetPositionOffset())
                                     : target->GetPositionOffset();
        bone.targets.push_back(entry);
    }
    const CDmeConstraintSlave* slave = op->GetSlave();
    const CDmeDag* slaveDag = slave ? slave->GetDag() : nullptr;
    // Tested after the loop, because a non-empty target list may still have yielded no usable
    // target.
    if (bone.targets.empty() || !slaveDag) return false;
    CopyBoneName(bone.slave.boneName, sizeof(bone.slave.boneName), slaveDag->GetName());
    bone.slave.bone = -1;
    bone.slave.basePosition = slave->GetPosition();
    bone.slave.baseOrientation = slave->GetOrientation();
    return true;
}

// Missing attributes fall back to +Z as the up vector and 0 as the up type. Without an up-space
// target the name is empty, and its index is -1 as for any unresolved bone.
void LoadAimConstraintSettings(CAimConstraint& aim, const CDmeRigAimConstraintOperator* op) {
    aim.aimOffset = op->GetValueQuaternionOr("aimOffset", Quaternion());
    aim.upVector = op->GetValue<Vector>("upVector", Vector(0, 0, 1));
    const CDmeDag* upSpace = op->GetValueElement<CDmeDag>("upSpaceTarget");
    CopyBoneName(aim.upSpaceTargetName, sizeof(aim.upSpaceTargetName), upSpace ? upSpace->GetName() : "");
    aim.upSpaceTargetBone = -1;
    aim.upType = op->GetValueIntOr("upType", 0);
}

// One kind of constraint bone from one kind of operator: false when the
// element is not that operator or names no usable target and slave.
template <class Operator, class Bone>
bool AddDmxConstraint(CDmElement* element, bool rotateOffsets) {
    if (g_compileState.constraintBones.IsFull())
        MdlError("Too Many Constraint Bones, Max: %d\n", MAXCONSTRAINTBONES);
    const Operator* op = CastElement<Operator>(element);
    if (!op) return false;
    auto bone = std::make_unique<Bone>();
    if (!LoadConstraintTargetsAndSlave(*bone, op, rotateOffsets)) return false;
    // Filled in before the search for an equal bone, so that the comparison sees the finished
    // constraint. The constexpr test keeps this call out of the instantiations whose operator is
    // not an aim operator.
    if constexpr (std::is_same_v<Bone, CAimConstraint>) LoadAimConstraintSettings(*bone, op);
    // A duplicate counts as handled: returning true keeps the caller from trying further kinds and
    // warning about it.
    for (const std::unique_ptr<CConstraintBoneBase>& existing : g_compileState.constraintBones)
        if (existing->IsEqual(*bone)) return true;
    // The table takes ownership of the bone.
    g_compileState.constraintBones.Append(std::move(bone));
    return true;
}

// Looks only at twist bones already appended, ignoring case.
bool TwistBoneListsSlave(const char* name) {
    for (const s_twistbone_t& twist : g_compileState.twistBones)
        for (const s_twistbonetarget_t& target : twist.targets)
            if (strcasecmp(target.boneName, name) == 0) return true;
    return false;
}

bool AddDmxTwistConstraint(CDmElement* element) {
    CDmeRigTwistConstraintOperator* op = CastElement<CDmeRigTwistConstraintOperator>(element);
    // Target 0 is the parent and target 1 the child, so two are required; any further ones are not
    // read. False here sends the element on to the other loaders, and to the warning if none takes
    // it.
    if (!op || op->Targets().Count() < 2 || g_compileState.twistBones.IsFull()) return false;
    const CDmeConstraintTarget* parent = op->Targets()[0];
    const CDmeConstraintTarget* child = op->Targets()[1];
    s_twistbone_t twist;
    twist.inverse = op->GetValueBoolOr("inverse", false);
    twist.parentRotation = op->GetValueQuaternionOr("parentBindRotation", Quaternion());
    twist.childRotation = op->GetValueQuaternionOr("childBindRotation", Quaternion());
    // The default up vector here is +Y, unlike the +Z of the aim constraint.
    twist.upVector = op->GetValue<Vector>("upVector", Vector(0, 1, 0));
    CopyBoneName(twist.parentBoneName, sizeof(twist.parentBoneName),
                 parent && parent->GetDag() ? parent->GetDag()->GetName() : "");
    CopyBoneName(twist.childBoneName, sizeof(twist.childBoneName),
                 child && child->GetDag() ? child->GetDag()->GetName() : "");
    for (int i = 0; i < op->TwistJoints().Count(); ++i) {
        const CDmeRigTwistSlave* slave = op->TwistJoints()[i];
        const CDmeDag* dag = slave ? slave->GetDag() : nullptr;
        // A joint belongs to the first twist bone that lists it; later ones leave it out.
        if (!dag || TwistBoneListsSlave(dag->GetName())) continue;
        s_twistbonetarget_t target;
        CopyBoneName(target.boneName, sizeof(target.boneName), dag->GetName());
        target.bone = -1;
        target.weight = slave->GetValueFloatOr("weight", 0.0f);
        target.basePosition = slave->GetPosition();
        target.baseOrientation = slave->GetOrientation();
        twist.targets.push_back(target);
    }
    g_compileState.twistBones.Append(std::move(twist));
    return true;
}

}  // namespace

void LoadDmxConstraints(CDmElement* root) {
    const CDmAttribute* list = root ? root->FindTypedAttribute("constraints", AT_ELEMENT_ARRAY) : nullptr;
    if (!list) return;
    const CUtlVector<DmElementHandle_t>& handles = list->GetValue<CUtlVector<DmElementHandle_t>>();
    // The || chain stops at the first loader that returns true. An element of a known kind whose
    // targets or slave can't be used fails them all and ends in the warning too.
    for (int i = 0; i < handles.Count(); ++i) {
        CDmElement* element = g_pDataModel->GetElement(handles[i]);
        if (!element) continue;
        // Point offsets live in the source's frame; the others are relative
        // to their target and stay as they are.
        if (AddDmxTwistConstraint(element) ||
            AddDmxConstraint<CDmeRigPointConstraintOperator, CPointConstraint>(element, true) ||
            AddDmxConstraint<CDmeRigOrientConstraintOperator, COrientConstraint>(element, false) ||
            AddDmxConstraint<CDmeRigAimConstraintOperator, CAimConstraint>(element, false) ||
            AddDmxConstraint<CDmeRigParentConstraintOperator, CParentConstraint>(element, false))
            continue;
        // A kind the compiler cannot write is no reason to stop the compile.
        MdlWarning("TODO: Support Constraint: %s\n", element->GetName());
    }
}
