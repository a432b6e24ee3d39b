/*
 * Implements timeline clips, whose time frames place them in a parent's time and whose tracks hold
 * further clips. A clip converts parent time to child time with (parent - start + offset) * scale,
 * and DmeClipStackMapping folds a whole stack of such frames into one start, offset and scale.
 * Searches run from a clip through its track groups, with film clips adding their separate
 * sub-clip group. Baking pushes time scales down the tree: it divides the times stored in frames,
 * fades, bookmarks and logs, and hands the combined scale to the sub-clips. One process-wide set
 * of lists, cleared when an outermost bake begins, keeps shared clips and logs from being scaled
 * twice.
 */
#include "elements/scene/dmeclip.h"

#include <cmath>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/logs/log.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmebookmark.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmetrack.h"
#include "elements/scene/dmetrackgroup.h"
#include "elements/scene/transform.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeClip, CDmeClip)
IMPLEMENT_ELEMENT_FACTORY(DmeSoundClip, CDmeSoundClip)
IMPLEMENT_ELEMENT_FACTORY(DmeChannelsClip, CDmeChannelsClip)
IMPLEMENT_ELEMENT_FACTORY(DmeFXClip, CDmeFXClip)
IMPLEMENT_ELEMENT_FACTORY(DmeFilmClip, CDmeFilmClip)

namespace {
// Sub-clip trees come from files: a clip reached again within one bake (a
// track group shared or listing an ancestor) is not baked twice, and past
// this depth the walk stops.
constexpr int kMaxBakeDepth = 256;
// Scope object that a BakeTimeScale override creates first and keeps until it returns. Active() is
// the stack of clips being baked now, while Baked() also remembers those already finished. The
// caller must return at once when m_bEntered is false.
struct BakeGuard {
    static CUtlVector<const CDmElement*>& Active() {
        static CUtlVector<const CDmElement*> s_active;
        return s_active;
    }
    static CUtlVector<const CDmElement*>& Baked() {
        static CUtlVector<const CDmElement*> s_baked;
        return s_baked;
    }
    // Logs scaled in this bake: a log shared by channels is scaled once.
    static CUtlVector<const CDmElement*>& BakedLogs() {
        static CUtlVector<const CDmElement*> s_logs;
        return s_logs;
    }
    explicit BakeGuard(const CDmElement* clip) {
        CUtlVector<const CDmElement*>& active = Active();
        // An empty stack means this is the outermost bake, so the records of the previous one are
        // dropped here. Nested bakes find the stack filled and keep adding to the same records.
        if (active.Count() == 0) {
            Baked().RemoveAll();
            BakedLogs().RemoveAll();
        }
        // Looking in Baked() rather than Active() refuses both a cycle back to an ancestor and a
        // second visit to a finished sibling.
        m_bEntered = active.Count() < kMaxBakeDepth && Baked().Find(clip) < 0;
        if (!m_bEntered) return;
        active.AddToTail(clip);
        Baked().AddToTail(clip);
    }
    ~BakeGuard() {
        // Only a guard that pushed may pop. Guards are scoped objects destroyed in reverse order,
        // so the tail entry is this guard's own clip.
        if (m_bEntered) Active().Remove(Active().Count() - 1);
    }
    bool m_bEntered = false;
};

// Negative scales pass this test; zero, infinities and NaN do not.
bool IsUsableScale(float s) { return std::isfinite(s) && s != 0.0f; }

// A scale of 0 (or not finite), given or combined with the frame's, would
// divide the times away: such a bake does nothing.
bool CanBake(const CDmeTimeFrame* frame, float s) {
    // The product is tested as well, because two usable floats can still overflow to infinity or
    // underflow to 0 when multiplied.
    return frame && IsUsableScale(s) && IsUsableScale(frame->GetTimeScale() * s);
}

// The division is done in double, so large tick counts keep their precision. The caller must have
// ruled out s == 0; 10000 ticks at scale 4 give 2500.
int32_t DivideRounded(int32_t ticks, float s) { return RoundTicks(double(ticks) / double(s)); }
}  // namespace

// CDmeClip -------------------------------------------------------------------------------

void CDmeClip::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_TimeFrame.InitOwned(this, "timeFrame");
    m_Color.Init(this, "color", Color(0, 0, 0, 0));
    m_Text.Init(this, "text", "");
    m_Mute.Init(this, "mute", false);
    m_TrackGroups.Init(this, "trackGroups", "DmeTrackGroup", FATTRIB_MUSTCOPY);
    m_DisplayScale.Init(this, "displayScale", 1.0f);
}

void CDmeClip::ReleaseAttributes() {
    // The owned frame is dealt with before the base class call, while this clip's attributes are
    // still in place.
    m_TimeFrame.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

// A clip without a time frame reports start and duration 0, and the setters below then do nothing.
DmeTime_t CDmeClip::GetStartTime() const {
    const CDmeTimeFrame* frame = GetTimeFrame();
    return frame ? frame->GetStartTime() : DmeTime_t(0);
}
DmeTime_t CDmeClip::GetDuration() const {
    const CDmeTimeFrame* frame = GetTimeFrame();
    return frame ? frame->GetDuration() : DmeTime_t(0);
}
void CDmeClip::SetStartTime(DmeTime_t t) {
    if (CDmeTimeFrame* frame = GetTimeFrame()) frame->SetStartTime(t);
}
void CDmeClip::SetDuration(DmeTime_t t) {
    if (CDmeTimeFrame* frame = GetTimeFrame()) frame->SetDuration(t);
}
void CDmeClip::SetTimeOffset(DmeTime_t t) {
    if (CDmeTimeFrame* frame = GetTimeFrame()) frame->SetTimeOffset(t);
}
void CDmeClip::SetTimeScale(float s) {
    if (CDmeTimeFrame* frame = GetTimeFrame()) frame->SetTimeScale(s);
}

CDmeTrackGroup* CDmeClip::GetTrackGroup(int i) const {
    // Null stands for an index out of range or a handle that yields no track group, so callers
    // test each result before using it.
    return i >= 0 && i < m_TrackGroups.Count() ? GetElement<CDmeTrackGroup>(m_TrackGroups.GetHandle(i)) : nullptr;
}
int CDmeClip::AddTrackGroup(CDmeTrackGroup* group) { return m_TrackGroups.AddToTail(group); }

// Divides the frame's own times by s, resets its scale to 1 and returns the factor for whatever
// lies inside the clip. Start, duration and offset are in parent time, so the frame's own scale
// does not apply to them. With own scale 2, start 3000, duration 10000 and s = 4, the start
// becomes 750, the duration 2500, and 8 is returned. The caller must have checked the scales with
// CanBake.
float CDmeClip::ScaleTimeFrame(CDmeTimeFrame* frame, float s) {
    float k = frame->GetTimeScale();
    frame->SetTimeScale(1.0f);
    // A scale of 0 or one that is not finite would divide the times away.
    if (s != 1.0f) {
        frame->SetStartTime(DmeTime_t(DivideRounded(frame->GetStartTime().GetTenthsOfMS(), s)));
        const int32_t duration = DivideRounded(frame->GetDuration().GetTenthsOfMS(), s);
        // A negative s turns a positive duration negative; it is held at 0 here.
        frame->SetDuration(DmeTime_t(duration < 0 ? 0 : duration));
        frame->SetTimeOffset(DmeTime_t(DivideRounded(frame->GetTimeOffset().GetTenthsOfMS(), s)));
        k *= s;
    }
    return k;
}

// Shared last step of the bakes; it opens no guard itself and relies on the one its caller holds.
// Each sub-clip is baked through the virtual BakeTimeScale, so its own type decides what else to
// scale.
void CDmeClip::BakeTimeFrameAndSubClips(float s) {
    CDmeTimeFrame* frame = GetTimeFrame();
    if (!CanBake(frame, s)) return;
    // k must be taken from this call, since the frame's scale reads 1 afterwards. If this clip has
    // scale 2 and s = 1, a sub-clip with scale 3 gets s = 2 and passes 6 to its own sub-clips.
    const float k = ScaleTimeFrame(frame, s);
    for (int g = 0; g < m_TrackGroups.Count(); ++g) {
        CDmeTrackGroup* group = GetTrackGroup(g);
        if (!group) continue;
        for (int t = 0; t < group->GetTrackCount(); ++t) {
            CDmeTrack* track = group->GetTrack(t);
            if (!track) continue;
            for (int c = 0; c < track->GetClipCount(); ++c)
                if (CDmeClip* clip = track->GetClip(c)) clip->BakeTimeScale(k);
        }
    }
}

void CDmeClip::BakeTimeScale(float s) {
    BakeGuard guard(this);
    if (!guard.m_bEntered) return;
    BakeTimeFrameAndSubClips(s);
}

// Searches the groups in order and returns the first track found. On failure groupOut is left
// unwritten, so a caller must look at the returned track first.
CDmeTrack* CDmeClip::FindTrackForClip(const CDmeClip* clip, CDmeTrackGroup** groupOut) const {
    for (int g = 0; g < m_TrackGroups.Count(); ++g) {
        CDmeTrackGroup* group = GetTrackGroup(g);
        if (!group) continue;
        if (CDmeTrack* track = group->FindTrackForClip(clip)) {
            if (groupOut) *groupOut = group;
            return track;
        }
    }
    return nullptr;
}

void CDmeClip::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const {
    // Film clips are not looked for in the ordinary track groups; the CDmeFilmClip overrides find
    // them in the sub-clip group.
    if (clipType == DMECLIP_FILM) return;
    for (int g = 0; g < m_TrackGroups.Count(); ++g)
        if (CDmeTrackGroup* group = GetTrackGroup(g)) group->FindClipsAtTime(clipType, time, flags, clips);
}

void CDmeClip::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                         CUtlVector<CDmeClip*>& clips) const {
    if (clipType == DMECLIP_FILM) return;
    for (int g = 0; g < m_TrackGroups.Count(); ++g)
        if (CDmeTrackGroup* group = GetTrackGroup(g))
            group->FindClipsIntersectingTime(clipType, start, end, flags, clips);
}

void CDmeClip::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                   CUtlVector<CDmeClip*>& clips) const {
    if (clipType == DMECLIP_FILM) return;
    for (int g = 0; g < m_TrackGroups.Count(); ++g)
        if (CDmeTrackGroup* group = GetTrackGroup(g)) group->FindClipsWithinTime(clipType, start, end, flags, clips);
}

// CDmeSoundClip --------------------------------------------------------------------------

void CDmeSoundClip::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Sound.Init(this, "sound", "DmeSound");
    m_ShowWave.Init(this, "showwave", false);
    m_FadeIn.Init(this, "fadeIn", DmeTime_t(0));
    m_FadeOut.Init(this, "fadeOut", DmeTime_t(0));
}

void CDmeSoundClip::BakeTimeScale(float s) {
    BakeGuard guard(this);
    if (!guard.m_bEntered) return;
    CDmeTimeFrame* frame = GetTimeFrame();
    // Tested before the fades are touched, so a refused scale leaves fades and frame alike
    // unchanged.
    if (!CanBake(frame, s)) return;
    // The fades are divided by the combined factor, not by s alone as the frame's times are. k has
    // to be read before BakeTimeFrameAndSubClips resets the frame's scale to 1. With scale 2 and s
    // = 1, a fade of 5000 becomes 2500.
    const float k = frame->GetTimeScale() * s;
    m_FadeIn.Set(DmeTime_t(DivideRounded(m_FadeIn.Get().GetTenthsOfMS(), k)));
    m_FadeOut.Set(DmeTime_t(DivideRounded(m_FadeOut.Get().GetTenthsOfMS(), k)));
    BakeTimeFrameAndSubClips(s);
}

// CDmeChannelsClip -----------------------------------------------------------------------

void CDmeChannelsClip::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Channels.Init(this, "channels", "DmeChannel");
}

CDmeChannel* CDmeChannelsClip::GetChannel(int i) const {
    return i >= 0 && i < m_Channels.Count() ? GetElement<CDmeChannel>(m_Channels.GetHandle(i)) : nullptr;
}
int CDmeChannelsClip::AddChannel(CDmeChannel* channel) { return m_Channels.AddToTail(channel); }

// The parent time is converted once and the same child time goes to every channel found. Because
// ToChildTime clamps, a time outside the clip gives the channels the clip's first or last moment;
// without a frame they get 0.
void CDmeChannelsClip::SetChannelTimes(DmeTime_t parentTime) {
    const CDmeTimeFrame* frame = GetTimeFrame();
    const DmeTime_t child = frame ? ToChildTime(frame, parentTime) : DmeTime_t(0);
    for (int i = 0; i < m_Channels.Count(); ++i)
        if (CDmeChannel* channel = GetChannel(i)) channel->SetCurrentTime(child);
}

// A channel counts if its target element has the particle type, or if the target is a transform
// that a dag of that type refers to. The type is compared by name, ignoring case.
bool CDmeChannelsClip::HasParticleSystemChannel() const {
    static const char* const kParticleType = "DmeGameParticleSystem";
    for (int i = 0; i < m_Channels.Count(); ++i) {
        CDmeChannel* channel = GetChannel(i);
        CDmElement* target = channel ? channel->GetToElement() : nullptr;
        if (!target) continue;
        if (K_StrCompareNoCase(target->GetTypeString(), kParticleType) == 0) return true;
        // Only transforms need the search for referring dags; other targets were already decided
        // by their own type name.
        if (!CastElement<CDmeTransform>(target)) continue;
        std::vector<CDmeDag*> dags;
        FindReferringDags(dags, target);
        for (CDmeDag* dag : dags)
            if (K_StrCompareNoCase(dag->GetTypeString(), kParticleType) == 0) return true;
    }
    return false;
}

void CDmeChannelsClip::BakeTimeScale(float s) {
    BakeGuard guard(this);
    if (!guard.m_bEntered) return;
    CDmeTimeFrame* frame = GetTimeFrame();
    if (!CanBake(frame, s)) return;
    // Key times are scaled by 1/k, so the frame's own scale counts as well as s. With scale 2 and
    // s = 1, a key at 6000 moves to 3000.
    const float k = frame->GetTimeScale() * s;
    if (!HasParticleSystemChannel()) {
        CUtlVector<const CDmElement*>& scaled = BakeGuard::BakedLogs();
        for (int i = 0; i < m_Channels.Count(); ++i) {
            CDmeChannel* channel = GetChannel(i);
            // GetLogElement reads the log as it stands; GetLog could resolve the source attribute
            // as a side effect.
            CDmeLog* log = channel ? channel->GetLogElement() : nullptr;
            // The list lasts for the whole outermost bake, so a log shared with a channel in
            // another clip is skipped too.
            if (!log || scaled.Find(log) >= 0) continue;
            scaled.AddToTail(log);
            log->ScaleKeyTimes(1.0 / double(k));
        }
        BakeTimeFrameAndSubClips(s);
        return;
    }
    // The particle system plays in its own time: the logs stay, the frame
    // takes the scale.
    ScaleTimeFrame(frame, s);
    frame->SetTimeScale(s);
}

// CDmeFilmClip ---------------------------------------------------------------------------

void CDmeFilmClip::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_MaterialOverlay.Init(this, "materialOverlay", "DmeMaterialOverlayFXClip");
    m_MapName.Init(this, "mapname", "");
    m_Camera.Init(this, "camera", "DmeCamera");
    m_MonitorCameras.Init(this, "monitorCameras", "DmeCamera");
    m_ActiveMonitor.Init(this, "activeMonitor", -1);
    m_Scene.Init(this, "scene", "DmeDag");
    m_AviFile.Init(this, "aviFile", "", FATTRIB_HAS_CALLBACK);
    m_FadeIn.Init(this, "fadeIn", DmeTime_t(0));
    m_FadeOut.Init(this, "fadeOut", DmeTime_t(0));
    m_Inputs.Init(this, "inputs", "DmeInput");
    m_Operators.Init(this, "operators", "DmeOperator");
    m_UseAviFile.Init(this, "useAviFile", false, FATTRIB_HAS_CALLBACK);
    m_AnimationSets.Init(this, "animationSets", "DmeAnimationSet");
    m_BookmarkSets.Init(this, "bookmarkSets", "DmeBookmarkSet");
    m_ActiveBookmarkSet.Init(this, "activeBookmarkSet", 0);
    // A change of this attribute is handled in NotifyAttributeChanged, which limits the new group
    // to one track.
    m_SubClipTrackGroup.Init(this, "subClipTrackGroup", "DmeTrackGroup", FATTRIB_HAS_CALLBACK);
    m_Volume.Init(this, "volume", 1.0f);
    m_ConCommands.Init(this, "concommands");
    m_ConVars.Init(this, "convars");
    m_CameraStack.Init(this, "camerastack", "DmeCamera");
    m_bAviFileChanged = false;
    m_nCameraStackIndex = -1;
}

void CDmeFilmClip::NotifyAttributeChanged(CDmAttribute* attribute) {
    if (attribute == m_SubClipTrackGroup.GetAttribute()) {
        if (CDmeTrackGroup* group = GetSubClipTrackGroup()) group->SetMaxTrackCount(1);
        return;
    }
    // The owner is tested for null first, so an ownerless attribute does not match a clip that has
    // no time frame. A change inside the frame is passed on to the elements that refer to this
    // clip, as if the clip itself had changed.
    if (attribute && attribute->GetOwner() && attribute->GetOwner() == GetTimeFrame()) {
        NotifyElementReferrers(GetHandle(), attribute);
        return;
    }
    // "aviFile" and "useAviFile" would reopen the movie player; none is
    // provided, so there is nothing to update.
}

void CDmeFilmClip::ResolveElement() {
    CDmAttribute* avi = m_AviFile.GetAttribute();
    if (avi && avi->IsFlagSet(FATTRIB_MODIFIED)) {
        m_bAviFileChanged = true;
        // Clearing the flag makes each modification count once; m_bAviFileChanged keeps the fact
        // after the flag is gone.
        avi->RemoveFlag(FATTRIB_MODIFIED);
    }
}

// A loaded sub-clip group gets the one-track limit again, and a film track if it has no tracks. A
// clip without such a group stays without one.
void CDmeFilmClip::Unserialized() {
    CDmeTrackGroup* group = GetSubClipTrackGroup();
    if (!group) return;
    group->SetMaxTrackCount(1);
    if (group->GetTrackCount() == 0) group->CreateFilmTrack();
}

void CDmeFilmClip::ReleaseAttributes() {
    m_pMoviePlayer = nullptr;
    m_nSoundHandle = 0xFFFF;
    // The stack index is reset together with the stack, so it does not point into the emptied
    // list. The list is an attribute, hence it is emptied before the base class releases the
    // attributes.
    m_nCameraStackIndex = -1;
    while (m_CameraStack.Count() > 0) m_CameraStack.Remove(0);
    BaseClass::ReleaseAttributes();
}

void CDmeFilmClip::SetSubClipTrackGroup(CDmeTrackGroup* group) { m_SubClipTrackGroup.Set(group); }

CDmeTrackGroup* CDmeFilmClip::GetSubClipTrackGroup() const {
    return GetElement<CDmeTrackGroup>(m_SubClipTrackGroup.GetHandle());
}

CDmeTrack* CDmeFilmClip::GetFilmTrack() const {
    CDmeTrackGroup* group = GetSubClipTrackGroup();
    return group ? group->GetFilmTrack() : nullptr;
}

// Bookmarks, fades and film-track clips all take the combined factor k, and the frame comes last
// because its scale is reset there. With scale 2 and s = 1.5, k is 3: a fade of 6000 becomes 2000
// and each film sub-clip is baked with 3.
void CDmeFilmClip::BakeTimeScale(float s) {
    BakeGuard guard(this);
    if (!guard.m_bEntered) return;
    CDmeTimeFrame* frame = GetTimeFrame();
    if (!CanBake(frame, s)) return;
    const float k = frame->GetTimeScale() * s;
    for (int i = 0; i < m_BookmarkSets.Count(); ++i)
        if (CDmeBookmarkSet* set = GetElement<CDmeBookmarkSet>(m_BookmarkSets.GetHandle(i)))
            set->ScaleBookmarkTimes(1.0f / k);
    m_FadeIn.Set(DmeTime_t(DivideRounded(m_FadeIn.Get().GetTenthsOfMS(), k)));
    m_FadeOut.Set(DmeTime_t(DivideRounded(m_FadeOut.Get().GetTenthsOfMS(), k)));
    // The film track hangs off the sub-clip group, not the track groups, so
    // BakeTimeFrameAndSubClips does not walk it. A clip reachable both ways is still baked once,
    // thanks to the guard.
    if (CDmeTrack* film = GetFilmTrack())
        for (int c = 0; c < film->GetClipCount(); ++c)
            if (CDmeClip* clip = film->GetClip(c)) clip->BakeTimeScale(k);
    BakeTimeFrameAndSubClips(s);
}

// The sub-clip group is searched before the ordinary track groups, so it wins if the clip is in
// both.
CDmeTrack* CDmeFilmClip::FindTrackForClip(const CDmeClip* clip, CDmeTrackGroup** groupOut) const {
    if (CDmeTrackGroup* group = GetSubClipTrackGroup()) {
        if (CDmeTrack* track = group->FindTrackForClip(clip)) {
            if (groupOut) *groupOut = group;
            return track;
        }
    }
    return CDmeClip::FindTrackForClip(clip, groupOut);
}

void CDmeFilmClip::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const {
    // An unknown type asks for both kinds: matches from the sub-clip group are gathered first,
    // then those from the track groups. For the film type the base call below returns at once.
    if (clipType == DMECLIP_FILM || clipType == DMECLIP_UNKNOWN)
        if (CDmeTrackGroup* group = GetSubClipTrackGroup()) group->FindClipsAtTime(clipType, time, flags, clips);
    CDmeClip::FindClipsAtTime(clipType, time, flags, clips);
}

void CDmeFilmClip::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                             CUtlVector<CDmeClip*>& clips) const {
    if (clipType == DMECLIP_FILM || clipType == DMECLIP_UNKNOWN)
        if (CDmeTrackGroup* group = GetSubClipTrackGroup())
            group->FindClipsIntersectingTime(clipType, start, end, flags, clips);
    CDmeClip::FindClipsIntersectingTime(clipType, start, end, flags, clips);
}

void CDmeFilmClip::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                       CUtlVector<CDmeClip*>& clips) const {
    if (clipType == DMECLIP_FILM || clipType == DMECLIP_UNKNOWN)
        if (CDmeTrackGroup* group = GetSubClipTrackGroup())
            group->FindClipsWithinTime(clipType, start, end, flags, clips);
    CDmeClip::FindClipsWithinTime(clipType, start, end, flags, clips);
}

// Time mapping ---------------------------------------------------------------------------

DmeTime_t ToChildTime(const CDmeTimeFrame* frame, DmeTime_t parentTime) {
    if (!frame) return DmeTime_t(0);
    // Widened to 64 bits, since the difference of two 32-bit tick counts can overflow.
    int64_t d = int64_t(parentTime.GetTenthsOfMS()) - frame->GetStartTime().GetTenthsOfMS();
    const int64_t duration = frame->GetDuration().GetTenthsOfMS();
    if (d < 0) d = 0;
    else if (d > duration) d = duration;
    // Adding 0.5 here and taking the floor below rounds halves upward, for negative results too:
    // -2.5 becomes -2.
    const float child = float(int64_t(frame->GetTimeOffset().GetTenthsOfMS()) + d) * frame->GetTimeScale() + 0.5f;
    return DmeTime_t(SaturateTicks(std::floor(double(child))));
}

// Folds the stack, outermost clip first, from the innermost frame outward. In a stack of two or
// more, clip 0's frame is left out, so the mapping starts from time inside the outermost clip. A
// lone clip uses its own frame.
void DmeClipStackMapping::Compute(const CUtlVector<CDmeClip*>& clips) {
    m_bComputed = true;
    if (clips.Count() == 0) {
        // Start and offset are equal and cancel in Map, which with scale 1 leaves a time unchanged
        // apart from float rounding.
        m_Start = m_Offset = DmeTime_t(-1073741823);
        m_Duration = DmeTime_t(2147483647);
        m_flScale = 1.0f;
        return;
    }
    const CDmeTimeFrame* inner = clips[clips.Count() - 1] ? clips[clips.Count() - 1]->GetTimeFrame() : nullptr;
    int64_t start = inner ? inner->GetStartTime().GetTenthsOfMS() : 0;
    int64_t offset = inner ? inner->GetTimeOffset().GetTenthsOfMS() : 0;
    int64_t duration = inner ? inner->GetDuration().GetTenthsOfMS() : 0;
    float scale = inner ? inner->GetTimeScale() : 0.0f;
    for (int i = clips.Count() - 2; i >= 1; --i) {
        const CDmeTimeFrame* frame = clips[i] ? clips[i]->GetTimeFrame() : nullptr;
        // An unusable scale is treated like a missing frame, which avoids dividing by it below.
        // Start, offset and duration then become 0, and so does the scale, which stays 0 through
        // the remaining frames.
        if (frame && !IsUsableScale(frame->GetTimeScale())) frame = nullptr;
        int64_t f = 0, o = 0, l = 0, frameStart = 0, frameDuration = 0;
        if (frame) {
            const double fs = frame->GetTimeScale();
            frameStart = frame->GetStartTime().GetTenthsOfMS();
            frameDuration = frame->GetDuration().GetTenthsOfMS();
            // Inverts the frame's mapping to bring the inner start into this frame's parent time.
            // With frame start 1000, offset 500 and scale 2, an inner start of 4000 becomes 2000 +
            // 1000 - 500 = 2500. An inner offset of 100 becomes 50 and a duration of 6000 becomes
            // 3000.
            f = int64_t(RoundTicks(double(start) / fs)) + frameStart - frame->GetTimeOffset().GetTenthsOfMS();
            o = RoundTicks(double(offset) / fs);
            l = RoundTicks(double(duration) / fs);
            scale *= frame->GetTimeScale();
        } else {
            scale = 0.0f;
        }
        // The part of the inner clip before this frame's start is cut off, and the offset grows by
        // the same amount so that times still map alike. With f = -500 and frameStart = 1000, the
        // start is 1000 and the offset gains 1500.
        start = f > frameStart ? f : frameStart;
        offset = o + start - f;
        int64_t end = f + l;
        if (end > frameStart + frameDuration) end = frameStart + frameDuration;
        // The end is cut to the frame's end; spans that do not overlap give duration 0, not a
        // negative one.
        duration = end - start > 0 ? end - start : 0;
    }
    m_Start = DmeTime_t(SaturateTicks(double(start)));
    m_Offset = DmeTime_t(SaturateTicks(double(offset)));
    m_Duration = DmeTime_t(SaturateTicks(double(duration)));
    m_flScale = scale;
}

// Unlike ToChildTime, this does not clamp: times outside the span are extrapolated. With start
// 2500, offset 50 and scale 2, time 3000 maps to (3000 - 2500 + 50) * 2 = 1100. Compute must have
// run first.
DmeTime_t DmeClipStackMapping::Map(DmeTime_t t) const {
    const double local = double(int64_t(t.GetTenthsOfMS()) - m_Start.GetTenthsOfMS() + m_Offset.GetTenthsOfMS());
    return DmeTime_t(RoundTicks(double(float(local) * m_flScale)));
}
