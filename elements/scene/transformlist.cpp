/*
 * Ties the list element to its factory and its "transforms" array attribute.
 */
#include "elements/scene/transformlist.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTransformList, CDmeTransformList)

void CDmeTransformList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Transforms.Init(this, "transforms");
}
