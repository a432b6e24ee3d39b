/*
 * Registers the attachment element with both flags off and assigns it the shared attachment draw
 * material when its attributes are set up.
 */
#include "elements/scene/attachment.h"

#include "datamodel/factory.h"
#include "elements/scene/draw/drawstate.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAttachment, CDmeAttachment)

void CDmeAttachment::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_IsRigid.Init(this, "isRigid", false);
    m_IsWorldAligned.Init(this, "isWorldAligned", false);
    m_DrawMaterial.Assign(EnsureSharedDrawMaterial(SharedDrawMaterial::Attachment));
}
