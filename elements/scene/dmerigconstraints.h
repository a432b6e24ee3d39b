// Rig constraints: operators that drive the transform of one dag (the
// slave) from the world transforms of other dags (the targets), each target
// with a weight and an offset. The point, orient, parent and rotation kinds
// blend weighted averages; the aim kind turns the slave toward the weighted
// target position; the IK kind bends a two-bone chain so that its end
// reaches the target; the twist kind only holds its joints.
//
// Every operation tolerates a file's worst: a missing slave dag, transform
// or target dag ends the operation (or skips the target) without effect,
// and the ancestor walks stop on a "children" cycle.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeoperator.h"
#include "elements/scene/elementholders.h"
#include "elements/scene/transform.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

// One target of a constraint: a dag, its weight and its offsets.
class CDmeConstraintTarget : public CDmElement {
    DECLARE_ELEMENT(CDmeConstraintTarget, CDmElement)
public:
    void RegisterAttributes() override;

    CDmeDag* GetDag() const { return m_Target.GetElement(); }
    void SetDag(CDmeDag* dag) { m_Target.Set(dag); }
    float GetWeight() const { return m_Weight.Get(); }
    void SetWeight(float weight) { m_Weight.Set(weight); }
    const Vector& GetPositionOffset() const { return m_VecOffset.Get(); }
    void SetPositionOffset(const Vector& offset) { m_VecOffset.Set(offset); }
    const Quaternion& GetOrientationOffset() const { return m_OOffset.Get(); }
    void SetOrientationOffset(const Quaternion& offset) { m_OOffset.Set(offset); }
    CDmAttribute* GetWeightAttribute() const { return m_Weight.GetAttribute(); }

private:
    CDmMemberElement<CDmeDag> m_Target;
    CDmMemberVar<float> m_Weight;
    CDmMemberVar<Vector> m_VecOffset;
    CDmMemberVar<Quaternion> m_OOffset;
};

// The driven dag and its base (unconstrained) local transform.
class CDmeConstraintSlave : public CDmElement {
    DECLARE_ELEMENT(CDmeConstraintSlave, CDmElement)
public:
    void RegisterAttributes() override;

    CDmeDag* GetDag() const { return m_Target.GetElement(); }
    void SetDag(CDmeDag* dag) { m_Target.Set(dag); }
    const Vector& GetPosition() const { return m_Position.Get(); }
    void SetPosition(const Vector& position) { m_Position.Set(position); }
    const Quaternion& GetOrientation() const { return m_Orientation.Get(); }
    void SetOrientation(const Quaternion& orientation) { m_Orientation.Set(orientation); }
    CDmAttribute* GetPositionAttribute() const { return m_Position.GetAttribute(); }
    CDmAttribute* GetOrientationAttribute() const { return m_Orientation.GetAttribute(); }

    // The dag's parent world matrix times the base transform; identity
    // without a dag.
    void GetBaseWorldMatrix(matrix3x4_t& out) const;

private:
    CDmMemberElement<CDmeDag> m_Target;
    CDmMemberVar<Vector> m_Position;
    CDmMemberVar<Quaternion> m_Orientation;
};

// A twist joint with its weight.
class CDmeRigTwistSlave : public CDmeConstraintSlave {
    DECLARE_ELEMENT(CDmeRigTwistSlave, CDmeConstraintSlave)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<float> m_Weight;
};

// Bits of GetInputTransformFlags / GetOutputTransformFlags.
enum ConstraintTransformFlags_t {
    CONSTRAINT_TRANSFORM_POSITION = 1,
    CONSTRAINT_TRANSFORM_ORIENTATION = 2,
};

// The shared base. It can be created (files may hold one), but it is no
// constraint of its own: its Operate and its three code answers warn and
// do nothing.
class CDmeRigBaseConstraintOperator : public CDmeOperator {
    DECLARE_ELEMENT(CDmeRigBaseConstraintOperator, CDmeOperator)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GatherInputOperators(CUtlVector<CDmeOperator*>& operators) override;

    // Type code of the kind (1 point ... 7 twist); 0 for the bare base.
    virtual int GetConstraintType() const;
    // ConstraintTransformFlags_t bits of the targets' transforms that are read.
    virtual int GetInputTransformFlags() const;
    // ConstraintTransformFlags_t bits of the slave's transform that are written.
    virtual int GetOutputTransformFlags() const;
    // True for every kind; nothing in this system asks.
    virtual bool IsConstraintActive() const { return true; }
    // Zeroes the targets' offsets (aim only); the argument is not used.
    virtual void ResetTargetOffsets(int unused);
    virtual bool IsSlaveNamed(const char* name) const;
    // Moves the channels that animate the slave's transform onto the slave's
    // base values, and back.
    virtual void ConnectSlaveChannels();
    virtual void DisconnectSlaveChannels();
    virtual CDmeDag* GetSlaveDag() const;
    // The offsets that keep the slave where it is for this target: (0, 0, 0)
    // and identity unless `compute` is set and both dags exist.
    virtual void ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset,
                                     const CDmeConstraintTarget* target, bool compute) const;

    CDmeConstraintSlave* GetSlave() const { return m_Slave.GetElement(); }
    const CDmMemberElementArray<CDmeConstraintTarget>& Targets() const { return m_Targets; }
    CDmMemberElementArray<CDmeConstraintTarget>& Targets() { return m_Targets; }

protected:
    // The slave dag's transform, or null.
    CDmeTransform* GetSlaveTransform() const;

    CDmMemberElementArray<CDmeConstraintTarget> m_Targets;
    CDmMemberElement<CDmeConstraintSlave> m_Slave;
    CDmMemberVar<int> m_Mode;  // stored, not evaluated
};

class CDmeRigPointConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigPointConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void Operate() override;
    int GetConstraintType() const override { return 1; }
    int GetInputTransformFlags() const override { return 3; }
    int GetOutputTransformFlags() const override { return 1; }
};

class CDmeRigOrientConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigOrientConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void Operate() override;
    int GetConstraintType() const override { return 2; }
    int GetInputTransformFlags() const override { return 2; }
    int GetOutputTransformFlags() const override { return 2; }
};

class CDmeRigParentConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigParentConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void Operate() override;
    int GetConstraintType() const override { return 5; }
    int GetInputTransformFlags() const override { return 3; }
    int GetOutputTransformFlags() const override { return 3; }
    void ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset, const CDmeConstraintTarget* target,
                             bool compute) const override;
};

// Applies "rotations" (degrees) about "axies" in turn; targets are unused.
class CDmeRigRotationConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigRotationConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void RegisterAttributes() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    int GetConstraintType() const override { return 6; }
    int GetInputTransformFlags() const override { return 0; }
    int GetOutputTransformFlags() const override { return 2; }

    CDmMemberArray<float>& Rotations() { return m_Rotations; }
    CDmMemberArray<Vector>& Axes() { return m_Axes; }

private:
    CDmMemberArray<float> m_Rotations;
    CDmMemberArray<Vector> m_Axes;
};

// Turns the slave's Y axis toward the weighted target position, its Z axis
// toward an up vector chosen by "upType".
class CDmeRigAimConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigAimConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void RegisterAttributes() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    int GetConstraintType() const override { return 3; }
    int GetInputTransformFlags() const override { return 1; }
    int GetOutputTransformFlags() const override { return 2; }
    void ResetTargetOffsets(int unused) override;

    // The local orientation that aims the slave; the weight, 0 (and out
    // untouched) without a slave dag and transform.
    float ComputeAim(Quaternion& out) const;

private:
    CDmMemberVar<Quaternion> m_AimOffset;
    CDmMemberVar<Vector> m_UpVector;
    CDmMemberElement<CDmeDag> m_UpSpaceTarget;
    CDmMemberVar<int> m_UpType;
};

// Bends the chain start -> mid -> end in the plane of the pole so that the
// end reaches the weighted target (law of cosines); writes the start and
// mid joints' orientations. Local X axes point along the bones, Z axes
// toward the pole.
class CDmeRigIKConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigIKConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GatherInputOperators(CUtlVector<CDmeOperator*>& operators) override;
    int GetConstraintType() const override { return 4; }
    int GetInputTransformFlags() const override { return 1; }
    int GetOutputTransformFlags() const override { return 0; }
    bool IsSlaveNamed(const char*) const override { return false; }
    void ConnectSlaveChannels() override;
    void DisconnectSlaveChannels() override;
    CDmeDag* GetSlaveDag() const override;
    void ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset, const CDmeConstraintTarget* target,
                             bool compute) const override;

    // The local rotations of the start and mid joints and the weight.
    // `solved` is false (and the rotations untouched) when a joint dag or
    // transform is missing or the target sits on the start joint, where
    // the chain has no direction.
    float SolveTwoBone(Quaternion& startRotation, Quaternion& midRotation, const Quaternion& startOffset,
                       const Quaternion& midOffset, bool& solved) const;

    CDmeConstraintSlave* GetStartJoint() const { return m_StartJoint.GetElement(); }
    CDmeConstraintSlave* GetMidJoint() const { return m_MidJoint.GetElement(); }
    CDmeConstraintSlave* GetEndJoint() const { return m_EndJoint.GetElement(); }

private:
    CDmMemberVar<Quaternion> m_StartOffset;
    CDmMemberVar<Quaternion> m_MidOffset;
    CDmMemberVar<Vector> m_PoleVector;
    CDmMemberElement<CDmeDag> m_PvTarget;
    CDmMemberElement<CDmeConstraintSlave> m_StartJoint;
    CDmMemberElement<CDmeConstraintSlave> m_MidJoint;
    CDmMemberElement<CDmeConstraintSlave> m_EndJoint;
};

// Holds twist joints and their weights; evaluating it changes nothing.
class CDmeRigTwistConstraintOperator : public CDmeRigBaseConstraintOperator {
    DECLARE_ELEMENT(CDmeRigTwistConstraintOperator, CDmeRigBaseConstraintOperator)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;
    void Operate() override {}
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    int GetConstraintType() const override { return 7; }
    int GetInputTransformFlags() const override { return 3; }
    int GetOutputTransformFlags() const override { return 2; }
    bool IsSlaveNamed(const char* name) const override;
    void ConnectSlaveChannels() override;
    void DisconnectSlaveChannels() override;
    CDmeDag* GetSlaveDag() const override;
    void ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset, const CDmeConstraintTarget* target,
                             bool compute) const override;

    CDmMemberElementArray<CDmeRigTwistSlave>& TwistJoints() { return m_TwistJoints; }

private:
    CDmMemberVar<bool> m_Inverse;
    CDmMemberVar<Vector> m_UpVector;
    CDmMemberArray<float> m_Weights;
    CDmMemberElementArray<CDmeRigTwistSlave> m_TwistJoints;
    CDmMemberVar<Quaternion> m_ParentBindRotation;
    CDmMemberVar<Quaternion> m_ChildBindRotation;
};

// --- shared computations ---

// Weighted mean of the targets' world positions plus their "vecOffset"s
// (world axes); the weight sum clamped to 1.
float ComputeWeightedTargetPosition(const CDmeRigBaseConstraintOperator* op, Vector& position);
// Weighted mean of the targets' world rotations times their "oOffset"s.
float ComputeWeightedTargetOrientation(const CDmeRigBaseConstraintOperator* op, Quaternion& orientation);
// Both, through each target's world matrix times its offset matrix.
float ComputeWeightedTargetTransform(const CDmeRigBaseConstraintOperator* op, Vector& position,
                                     Quaternion& orientation);

// Rotation whose Y axis is `direction` and Z axis `up` made orthogonal to it.
void OrientationFromAimAndUp(const Vector& direction, const Vector& up, Quaternion& out);
// Rotation whose X axis is `direction` and Z axis `up` made orthogonal to it.
void OrientationFromDirectionAndUp(const Vector& direction, const Vector& up, Quaternion& out);

// Appends the transform "position" and "orientation" of every ancestor of
// the dag (through "children"), nearest first; a cycle ends the walk.
void AppendAncestorTransformAttributes(CUtlVector<CDmAttribute*>& attrs, const CDmeDag* dag);

// Redirects the channels that write the slave dag's transform (position for
// flag 1, orientation for flag 2) to the slave's base values, copying the
// transform's values in first; and back.
void ConnectChannelsToSlave(CDmeConstraintSlave* slave, int flags);
void DisconnectChannelsFromSlave(CDmeConstraintSlave* slave, int flags);

// The first channel that writes the element (the attribute of that name,
// case-insensitive, when given).
CDmeChannel* FindChannelWritingAttribute(const CDmElement* element, const char* attributeName);

// For a dag's driving operators: the constraint operator of every
// constraint slave that names the dag, each after its feeders and once.
void AppendSlaveConstraintOperators(const CDmeDag* dag, CUtlVector<CDmeOperator*>& out);

// The first constraint operator that refers to the element (through an
// attribute of that name when the symbol is valid).
CDmeRigBaseConstraintOperator* FindReferencingConstraintOperator(const CDmElement* element,
                                                                 CUtlSymbolLarge attributeName = CUtlSymbolLarge());
