/*
 * Registers the skinner element types and gives their attributes names and starting values.
 * Matrices begin as identity, and both power values begin at 1.
 */
#include "elements/model/skinner.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeSkinnerVolume, CDmeSkinnerVolume)
IMPLEMENT_ELEMENT_FACTORY(DmeSkinnerJoint, CDmeSkinnerJoint)
IMPLEMENT_ELEMENT_FACTORY(DmeSkinner, CDmeSkinner)

namespace {
// Returns by value because KMatrix_SetIdentity fills a matrix in place, while Init takes the
// default as an expression.
KMatrix Identity() {
    KMatrix m;
    KMatrix_SetIdentity(m);
    return m;
}
}  // namespace

void CDmeSkinnerVolume::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Matrix.Init(this, "matrix", Identity());
    m_flStrength.Init(this, "strength");
    m_flFalloff.Init(this, "falloff");
    m_nFalloffType.Init(this, "falloffType");
    m_flPowerY.Init(this, "powerY", 1.0f);
    m_flPowerXZ.Init(this, "powerXZ", 1.0f);
}

void CDmeSkinnerJoint::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BindWorldMatrix.Init(this, "bindWorldMatrix", Identity());
    m_VolumeList.Init(this, "volumeList");
}
