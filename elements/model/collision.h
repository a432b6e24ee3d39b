// The collision description of a model: the settings of a single-solid
// collision model, its jointed (ragdoll) form with one joint per bone, the
// per-axis rotation limits of a joint and friction that ramps in and out.
// The only behaviour is that a constraint's "type" stays in 0..2.
#pragma once

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeCollisionModel : public CDmElement {
    DECLARE_ELEMENT(CDmeCollisionModel, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flMass;
    CDmMemberVar<bool> m_bAutomaticMassComputation;
    CDmMemberVar<float> m_flInertia;
    CDmMemberVar<float> m_flDamping;
    CDmMemberVar<float> m_flRotationalDamping;
    CDmMemberVar<float> m_flDrag;
    CDmMemberVar<int> m_nMaxConvexPieces;
    CDmMemberVar<bool> m_bRemove2d;
    CDmMemberVar<float> m_flWeldPositionTolerance;
    CDmMemberVar<float> m_flWeldNormalTolerance;
    CDmMemberVar<bool> m_bConcave;
    CDmMemberVar<bool> m_bForceMassCenter;
    CDmMemberVar<Vector> m_vMassCenter;
    CDmMemberVar<bool> m_bAssumeWorldSpace;
    CDmMemberVar<CUtlSymbolLarge> m_sSurfaceProperty;
};

class CDmeJointConstrain : public CDmElement {
    DECLARE_ELEMENT(CDmeJointConstrain, CDmElement)
public:
    void RegisterAttributes() override;
    // A changed "type" is clamped to 0..2.
    void NotifyAttributeChanged(CDmAttribute* attribute) override;
    // A file's "type" is clamped too: reading sets it before notifications.
    void ResolveElement() override;

    CDmMemberVar<int> m_nType;
    CDmMemberVar<float> m_flMinAngle;
    CDmMemberVar<float> m_flMaxAngle;
    CDmMemberVar<float> m_flFriction;

private:
    void ClampType();
};

class CDmeJointAnimatedFriction : public CDmElement {
    DECLARE_ELEMENT(CDmeJointAnimatedFriction, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nMinFriction;
    CDmMemberVar<int> m_nMaxFriction;
    CDmMemberVar<DmeTime_t> m_TimeIn;
    CDmMemberVar<DmeTime_t> m_TimeHold;
    CDmMemberVar<DmeTime_t> m_TimeOut;
};

// Null constraints leave their axis unconstrained by this description.
class CDmeCollisionJoint : public CDmElement {
    DECLARE_ELEMENT(CDmeCollisionJoint, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flMassBias;
    CDmMemberVar<float> m_flDamping;
    CDmMemberVar<float> m_flRotationalDamping;
    CDmMemberVar<float> m_flInertia;
    CDmMemberElement<CDmeJointConstrain> m_ConstrainX;
    CDmMemberElement<CDmeJointConstrain> m_ConstrainY;
    CDmMemberElement<CDmeJointConstrain> m_ConstrainZ;
    CDmMemberArray<CUtlSymbolLarge> m_JointMergeList;
    CDmMemberArray<CUtlSymbolLarge> m_JointCollideList;
};

class CDmeCollisionJoints : public CDmeCollisionModel {
    DECLARE_ELEMENT(CDmeCollisionJoints, CDmeCollisionModel)
public:
    void RegisterAttributes() override;

    CDmMemberVar<bool> m_bConcavePerJoint;
    CDmMemberVar<bool> m_bSelfCollisions;
    CDmMemberVar<bool> m_bBoneFollower;
    CDmMemberVar<CUtlSymbolLarge> m_sRootBone;
    CDmMemberElement<CDmeJointAnimatedFriction> m_AnimatedFriction;
    CDmMemberArray<CUtlSymbolLarge> m_JointSkipList;
    CDmMemberElementArray<CDmeCollisionJoint> m_JointList;
};
