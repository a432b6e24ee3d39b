/*
 * Stores clips and answers three kinds of time search over them. Each public search widens its
 * times to 64 bits and hands a small interval test to one shared loop, which applies the skip
 * flags and appends the matches. Results are added to the caller's list, which is never cleared
 * here, so a track group can gather several tracks into one list.
 */
#include "elements/scene/dmetrack.h"

#include "datamodel/factory.h"
#include "elements/scene/dmeclip.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTrack, CDmeTrack)

void CDmeTrack::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Clips.Init(this, "children", "DmeClip", FATTRIB_HAS_CALLBACK);
    // Collapsed is the starting state, so a new track yields nothing to a DMESEARCH_SKIP_HIDDEN
    // search until it is expanded.
    m_Collapsed.Init(this, "collapsed", true);
    m_Mute.Init(this, "mute", false);
    m_Synched.Init(this, "synched", true);
    m_ClipType.Init(this, "clipType", -1, FATTRIB_HAS_CALLBACK);
    m_Volume.Init(this, "volume", 1.0f);
    m_DisplayScale.Init(this, "displayScale", 1.0f);
}

CDmeClip* CDmeTrack::GetClip(int i) const {
    return i >= 0 && i < m_Clips.Count() ? GetElement<CDmeClip>(m_Clips.GetHandle(i)) : nullptr;
}

bool CDmeTrack::HasClip(const CDmeClip* clip) const { return clip && m_Clips.Find(clip) >= 0; }

int CDmeTrack::AddClip(CDmeClip* clip) { return m_Clips.AddToTail(clip); }

template <class Match>
void CDmeTrack::Search(int flags, CUtlVector<CDmeClip*>& clips, Match&& match) const {
    if ((flags & DMESEARCH_SKIP_HIDDEN) && IsCollapsed()) return;
    if ((flags & DMESEARCH_SKIP_MUTED) && IsMute()) return;
    for (int i = 0; i < m_Clips.Count(); ++i) {
        CDmeClip* clip = GetClip(i);
        // A slot whose handle resolves to no clip is passed over, so callers never receive null.
        if (!clip) continue;
        if ((flags & DMESEARCH_SKIP_MUTED) && clip->IsMute()) continue;
        // Start and end in 64 bits: a file's start + duration may pass the time range.
        const int64_t s = clip->GetStartTime().GetTenthsOfMS();
        const int64_t e = s + clip->GetDuration().GetTenthsOfMS();
        if (match(s, e)) clips.AddToTail(clip);
    }
}

void CDmeTrack::FindClipsAtTime(DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const {
    const int64_t t = time.GetTenthsOfMS();
    Search(flags, clips, [t](int64_t s, int64_t e) { return s <= t && t < e; });
}

void CDmeTrack::FindClipsIntersectingTime(DmeTime_t start, DmeTime_t end, int flags,
                                          CUtlVector<CDmeClip*>& clips) const {
    const int64_t a = start.GetTenthsOfMS(), b = end.GetTenthsOfMS();
    // The end test is inclusive: a clip spanning 0 to 100 matches a search starting at 100, though
    // FindClipsAtTime at 100 leaves it out.
    Search(flags, clips, [a, b](int64_t s, int64_t e) { return e >= a && s < b; });
}

void CDmeTrack::FindClipsWithinTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const {
    const int64_t a = start.GetTenthsOfMS(), b = end.GetTenthsOfMS();
    Search(flags, clips, [a, b](int64_t s, int64_t e) { return s >= a && e <= b; });
}
