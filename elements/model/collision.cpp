/*
 * Registers the settings of collision models, joints, joint limits and animated friction, mostly
 * as attributes with their starting values. The one rule enforced is the range of a constraint's
 * type, which ClampType restores both after a change notification and when the element is
 * resolved. Other values are stored as given.
 */
#include "elements/model/collision.h"

#include <algorithm>

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeCollisionModel, CDmeCollisionModel)
IMPLEMENT_ELEMENT_FACTORY(DmeJointConstrain, CDmeJointConstrain)
IMPLEMENT_ELEMENT_FACTORY(DmeJointAnimatedFriction, CDmeJointAnimatedFriction)
IMPLEMENT_ELEMENT_FACTORY(DmeCollisionJoint, CDmeCollisionJoint)
IMPLEMENT_ELEMENT_FACTORY(DmeCollisionJoints, CDmeCollisionJoints)

void CDmeCollisionModel::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flMass.Init(this, "mass", 0.0f);
    m_bAutomaticMassComputation.Init(this, "automaticMassComputation", true);
    m_flInertia.Init(this, "inertia", 1.0f);
    m_flDamping.Init(this, "damping", 0.0f);
    m_flRotationalDamping.Init(this, "rotationalDamping", 0.0f);
    m_flDrag.Init(this, "drag", -1.0f);
    m_nMaxConvexPieces.Init(this, "maxConvexPieces", 40);
    m_bRemove2d.Init(this, "remove2d", false);
    m_flWeldPositionTolerance.Init(this, "weldPositionTolerance", 0.0f);
    m_flWeldNormalTolerance.Init(this, "weldNormalTolerance", 0.999f);
    m_bConcave.Init(this, "concave", false);
    m_bForceMassCenter.Init(this, "forceMassCenter", false);
    m_vMassCenter.Init(this, "massCenter", Vector(0, 0, 0));
    m_bAssumeWorldSpace.Init(this, "assumeWorldSpace", false);
    m_sSurfaceProperty.Init(this, "surfaceProperty", "default");
}

void CDmeJointConstrain::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // This attribute carries the callback flag because NotifyAttributeChanged has to clamp it. The
    // angles and the friction have no such check.
    m_nType.Init(this, "type", 1, FATTRIB_HAS_CALLBACK);
    m_flMinAngle.Init(this, "minAngle");
    m_flMaxAngle.Init(this, "maxAngle");
    m_flFriction.Init(this, "friction");
}

void CDmeJointConstrain::ClampType() {
    const int type = m_nType.Get();
    // A type of 7 becomes 2 and -3 becomes 0, while 0, 1 and 2 pass without a write.
    const int clamped = std::clamp(type, 0, 2);
    // Setting an equal value changes nothing, so this cannot loop.
    if (clamped != type) m_nType.Set(clamped);
}

void CDmeJointConstrain::NotifyAttributeChanged(CDmAttribute* attribute) {
    BaseClass::NotifyAttributeChanged(attribute);
    // Changes to the other attributes arrive here too, so the attribute is compared before
    // clamping.
    if (attribute == m_nType.GetAttribute()) ClampType();
}

void CDmeJointConstrain::ResolveElement() {
    BaseClass::ResolveElement();
    ClampType();
}

void CDmeJointAnimatedFriction::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Both friction bounds are integers, unlike the constraint's friction, so a fractional value
    // cannot be kept here.
    m_nMinFriction.Init(this, "minFriction", 1);
    m_nMaxFriction.Init(this, "maxFriction", 1);
    m_TimeIn.Init(this, "timeIn");
    m_TimeHold.Init(this, "timeHold");
    m_TimeOut.Init(this, "timeOut");
}

void CDmeCollisionJoint::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flMassBias.Init(this, "massBias", 1.0f);
    // Damping, rotational damping and inertia are registered again because a joint derives from
    // the plain element and not from the collision model. Their defaults match the model's, but a
    // change to one set does not reach the other.
    m_flDamping.Init(this, "damping", 0.0f);
    m_flRotationalDamping.Init(this, "rotationalDamping", 0.0f);
    m_flInertia.Init(this, "inertia", 1.0f);
    m_ConstrainX.Init(this, "constrainX");
    m_ConstrainY.Init(this, "constrainY");
    m_ConstrainZ.Init(this, "constrainZ");
    // Both lists store strings, not element references, so nothing in them follows a rename.
    m_JointMergeList.Init(this, "jointMergeList");
    m_JointCollideList.Init(this, "jointCollideList");
}

void CDmeCollisionJoints::RegisterAttributes() {
    // The base call adds all the settings of the single-solid model, so a jointed model carries
    // "concave" as well as its own "concavePerJoint".
    BaseClass::RegisterAttributes();
    m_bConcavePerJoint.Init(this, "concavePerJoint", false);
    m_bSelfCollisions.Init(this, "selfCollisions", true);
    m_bBoneFollower.Init(this, "boneFollower", false);
    m_sRootBone.Init(this, "rootBone");
    m_AnimatedFriction.Init(this, "animatedFriction");
    m_JointSkipList.Init(this, "jointSkipList");
    m_JointList.Init(this, "jointList");
}
