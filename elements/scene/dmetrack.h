// CDmeTrack holds clips of one kind ("clipType": 0 channels, 1 sound,
// 2 effect, 3 film, -1 none) and answers the searches by time that clips
// and track groups delegate to it.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeClip;

// Search flags of the clip, track and track group searches.
enum DmeClipSearchFlags_t : int {
    DMESEARCH_SKIP_MUTED = 0x2,   // muted clips, tracks and groups
    DMESEARCH_SKIP_HIDDEN = 0x4,  // collapsed tracks, hidden or minimized groups
};

class CDmeTrack : public CDmElement {
    DECLARE_ELEMENT(CDmeTrack, CDmElement)
public:
    void RegisterAttributes() override;

    // Append, in "children" order, clips with start <= t < end.
    void FindClipsAtTime(DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
    // Clips with end >= start and clip start < end.
    void FindClipsIntersectingTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const;
    // Clips with clip start >= start and clip end <= end.
    void FindClipsWithinTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const;

    int GetClipType() const { return m_ClipType.Get(); }
    void SetClipType(int type) { m_ClipType.Set(type); }
    bool IsCollapsed() const { return m_Collapsed.Get(); }
    void SetCollapsed(bool collapsed) { m_Collapsed.Set(collapsed); }
    bool IsMute() const { return m_Mute.Get(); }
    void SetMute(bool mute) { m_Mute.Set(mute); }
    int GetClipCount() const { return m_Clips.Count(); }
    CDmeClip* GetClip(int i) const;
    bool HasClip(const CDmeClip* clip) const;
    int AddClip(CDmeClip* clip);

private:
    template <class Match>
    void Search(int flags, CUtlVector<CDmeClip*>& clips, Match&& match) const;

    CDmMemberElementArray<CDmElement> m_Clips;
    CDmMemberVar<bool> m_Collapsed;
    CDmMemberVar<bool> m_Mute;
    CDmMemberVar<bool> m_Synched;
    CDmMemberVar<int> m_ClipType;
    CDmMemberVar<float> m_Volume;
    CDmMemberVar<float> m_DisplayScale;
};
