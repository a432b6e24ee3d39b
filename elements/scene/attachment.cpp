#include "elements/scene/attachment.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAttachment, CDmeAttachment)

// The draw material exists only with a renderer, which the material system
// here does not have.
void CDmeAttachment::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_IsRigid.Init(this, "isRigid", false);
    m_IsWorldAligned.Init(this, "isWorldAligned", false);
}
