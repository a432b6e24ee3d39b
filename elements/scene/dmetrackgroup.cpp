/*
 * Groups tracks, fans time searches out to them, and finds which track holds a clip and which clip
 * owns the group. A search passes two gates: the group's own visibility and mute state first, then
 * each track's, both read from the same flags. The film track lookup depends on the owner lookup,
 * and falls back on the track limit when no owner is found.
 */
#include "elements/scene/dmetrackgroup.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmetrack.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTrackGroup, CDmeTrackGroup)

void CDmeTrackGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Tracks.Init(this, "tracks", FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK);
    // The holder is declared for plain elements, so the attribute is told here that it holds
    // tracks.
    if (m_Tracks.GetAttribute()) m_Tracks.GetAttribute()->SetElementTypeSymbol(CDmeTrack::GetStaticTypeSymbol());
    m_Visible.Init(this, "visible", true);
    m_Mute.Init(this, "mute", false);
    m_DisplayScale.Init(this, "displayScale", 1.0f);
    m_Minimized.Init(this, "minimized", true);
    m_Volume.Init(this, "volume", 1.0f);
    m_ForceMultiTrack.Init(this, "forcemultitrack", false);
    // The limit is a plain member, not an attribute, so registration sets it directly.
    m_nMaxTrackCount = INT_MAX;
}

CDmeTrack* CDmeTrackGroup::GetTrack(int i) const {
    return i >= 0 && i < m_Tracks.Count() ? GetElement<CDmeTrack>(m_Tracks.GetHandle(i)) : nullptr;
}

int CDmeTrackGroup::AddTrack(CDmeTrack* track) { return m_Tracks.AddToTail(track); }

bool CDmeTrackGroup::IsSearchSkipped(int flags) const {
    if ((flags & DMESEARCH_SKIP_HIDDEN) && (!IsVisible() || IsMinimized())) return true;
    return (flags & DMESEARCH_SKIP_MUTED) && IsMute();
}

void CDmeTrackGroup::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const {
    if (IsSearchSkipped(flags)) return;
    // A requested type of -1 accepts every track; any other value needs an exact match, so a track
    // whose own type is -1 turns up only in a -1 search.
    for (int i = 0; i < m_Tracks.Count(); ++i)
        if (CDmeTrack* track = GetTrack(i); track && (clipType == -1 || track->GetClipType() == clipType))
            track->FindClipsAtTime(time, flags, clips);
}

void CDmeTrackGroup::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                               CUtlVector<CDmeClip*>& clips) const {
    if (IsSearchSkipped(flags)) return;
    for (int i = 0; i < m_Tracks.Count(); ++i)
        if (CDmeTrack* track = GetTrack(i); track && (clipType == -1 || track->GetClipType() == clipType))
            track->FindClipsIntersectingTime(start, end, flags, clips);
}

void CDmeTrackGroup::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                         CUtlVector<CDmeClip*>& clips) const {
    if (IsSearchSkipped(flags)) return;
    for (int i = 0; i < m_Tracks.Count(); ++i)
        if (CDmeTrack* track = GetTrack(i); track && (clipType == -1 || track->GetClipType() == clipType))
            track->FindClipsWithinTime(start, end, flags, clips);
}

bool CDmeTrackGroup::FindTrackIndexForClip(const CDmeClip* clip, int* index) const {
    if (!clip) return false;
    const int type = const_cast<CDmeClip*>(clip)->GetClipType();
    for (int i = 0; i < m_Tracks.Count(); ++i) {
        CDmeTrack* track = GetTrack(i);
        // The type is compared before membership, so a clip sitting in a track of another type is
        // not found. On failure the caller's index is left unwritten.
        if (!track || track->GetClipType() != type || !track->HasClip(clip)) continue;
        if (index) *index = i;
        return true;
    }
    return false;
}

CDmeTrack* CDmeTrackGroup::FindTrackForClip(const CDmeClip* clip) const {
    int index = -1;
    return FindTrackIndexForClip(clip, &index) ? GetTrack(index) : nullptr;
}

CDmeClip* CDmeTrackGroup::GetOwnerClip() const {
    // The order sets the priority: a clip holding the group as its sub-clip group wins over one
    // that merely lists it, and among several of a kind the first collected is returned.
    for (const char* name : {"subClipTrackGroup", "trackGroups"}) {
        const CUtlSymbolLarge symbol = FindDataModelSymbol(name);
        if (!symbol.IsValid()) continue;
        std::vector<CDmeClip*> owners;
        CollectReferencingElements<CDmeClip>(owners, this, symbol, true);
        if (!owners.empty()) return owners.front();
    }
    return nullptr;
}

CDmeTrack* CDmeTrackGroup::CreateFilmTrack() {
    CDmeTrack* track = CreateTypedElement<CDmeTrack>("Film", GetFileId());
    if (!track) return nullptr;
    track->SetClipType(DMECLIP_FILM);
    // Registration leaves tracks collapsed, which would hide the film track from
    // DMESEARCH_SKIP_HIDDEN searches.
    track->SetCollapsed(false);
    AddTrack(track);
    return track;
}

CDmeTrack* CDmeTrackGroup::GetFilmTrack() const {
    CDmeClip* owner = GetOwnerClip();
    // An owner's answer is final: a group with a limit of 1 that its owner only lists in
    // "trackGroups" gives null. The limit decides only for a group without an owner. The first
    // track is then returned without a look at its clip type.
    const bool film = owner ? owner->GetSubClipTrackGroup() == this : m_nMaxTrackCount == 1;
    if (!film || m_Tracks.Count() == 0) return nullptr;
    return GetTrack(0);
}
