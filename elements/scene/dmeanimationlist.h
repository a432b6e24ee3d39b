// CDmeAnimationList collects the animation clips (channels clips) of a
// model source.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeChannelsClip;

class CDmeAnimationList : public CDmElement {
    DECLARE_ELEMENT(CDmeAnimationList, CDmElement)
public:
    void RegisterAttributes() override;
    // The new index (the invalid handle is appended for null).
    int AddAnimation(CDmeChannelsClip* clip);
    int GetAnimationCount() const { return m_Animations.Count(); }
    CDmeChannelsClip* GetAnimation(int i) const;

private:
    CDmMemberElementArray<CDmElement> m_Animations;
};
