// A procedural skin-weight description: a skinner node whose joints each
// carry a bind pose and influence volumes (a transformed shape with a
// strength and a falloff). Nothing evaluates the volumes.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/dag.h"
#include "elements/scene/elementholders.h"
#include "elements/scene/joint.h"

class CDmeSkinnerVolume : public CDmElement {
    DECLARE_ELEMENT(CDmeSkinnerVolume, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<KMatrix> m_Matrix;
    CDmMemberVar<float> m_flStrength;
    CDmMemberVar<float> m_flFalloff;
    CDmMemberVar<int> m_nFalloffType;
    CDmMemberVar<float> m_flPowerY;
    CDmMemberVar<float> m_flPowerXZ;
};

class CDmeSkinnerJoint : public CDmeJoint {
    DECLARE_ELEMENT(CDmeSkinnerJoint, CDmeJoint)
public:
    void RegisterAttributes() override;

    CDmMemberVar<KMatrix> m_BindWorldMatrix;
    CDmMemberElementArray<CDmeSkinnerVolume> m_VolumeList;
};

class CDmeSkinner : public CDmeDag {
    DECLARE_ELEMENT(CDmeSkinner, CDmeDag)
};
