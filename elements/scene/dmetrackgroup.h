// CDmeTrackGroup holds tracks. A film clip's sub-clip track group is a film
// group: its track limit is 1 and its first track is the film track.
#pragma once

#include <climits>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeClip;
class CDmeTrack;

class CDmeTrackGroup : public CDmElement {
    DECLARE_ELEMENT(CDmeTrackGroup, CDmElement)
public:
    void RegisterAttributes() override;

    // Each track of the clip type (any for -1) runs its own search; nothing
    // when hidden/minimized with DMESEARCH_SKIP_HIDDEN or muted with
    // DMESEARCH_SKIP_MUTED.
    void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
    void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                   CUtlVector<CDmeClip*>& clips) const;
    void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                             CUtlVector<CDmeClip*>& clips) const;

    bool FindTrackIndexForClip(const CDmeClip* clip, int* index) const;
    CDmeTrack* FindTrackForClip(const CDmeClip* clip) const;
    // The clip of the group's own file that holds it as "subClipTrackGroup",
    // else one that lists it in "trackGroups"; null when none.
    CDmeClip* GetOwnerClip() const;
    // A new track "Film" (clip type 3, not collapsed) appended to "tracks".
    CDmeTrack* CreateFilmTrack();
    CDmeTrack* GetFilmTrack() const;

    int GetTrackCount() const { return m_Tracks.Count(); }
    CDmeTrack* GetTrack(int i) const;
    int AddTrack(CDmeTrack* track);
    int GetMaxTrackCount() const { return m_nMaxTrackCount; }
    void SetMaxTrackCount(int count) { m_nMaxTrackCount = count; }
    bool IsVisible() const { return m_Visible.Get(); }
    bool IsMinimized() const { return m_Minimized.Get(); }
    void SetMinimized(bool minimized) { m_Minimized.Set(minimized); }
    bool IsMute() const { return m_Mute.Get(); }

private:
    bool IsSearchSkipped(int flags) const;

    CDmMemberElementArray<CDmElement> m_Tracks;
    CDmMemberVar<bool> m_Visible;
    CDmMemberVar<bool> m_Mute;
    CDmMemberVar<float> m_DisplayScale;
    CDmMemberVar<bool> m_Minimized;
    CDmMemberVar<float> m_Volume;
    CDmMemberVar<bool> m_ForceMultiTrack;
    int m_nMaxTrackCount = INT_MAX;
};
