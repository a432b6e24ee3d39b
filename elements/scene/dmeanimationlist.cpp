/*
 * Keeps an ordered array of clips that is appended to at the tail and read back by index.
 */
#include "elements/scene/dmeanimationlist.h"

#include "datamodel/factory.h"
#include "elements/scene/dmeclip.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAnimationList, CDmeAnimationList)

void CDmeAnimationList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // The array is declared over CDmElement, so the clip type is given by name here and applied
    // again in GetAnimation.
    m_Animations.Init(this, "animations", "DmeChannelsClip");
}

int CDmeAnimationList::AddAnimation(CDmeChannelsClip* clip) { return m_Animations.AddToTail(clip); }

CDmeChannelsClip* CDmeAnimationList::GetAnimation(int i) const {
    return i >= 0 && i < m_Animations.Count() ? GetElement<CDmeChannelsClip>(m_Animations.GetHandle(i)) : nullptr;
}
