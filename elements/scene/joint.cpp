/*
 * Adds no attributes to the dag's, only readies the draw material.
 */
#include "elements/scene/joint.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeJoint, CDmeJoint)

void CDmeJoint::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    EnsureDrawMaterial();
}
