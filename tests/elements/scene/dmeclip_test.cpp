// Clips, time frames, tracks and track groups: time mapping, baking of time
// scales, the clip-stack fold and the searches by time.
#include "elements/scene/dmeclip.h"

#include <cmath>
#include <limits>

#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmebookmark.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmetrack.h"
#include "elements/scene/dmetrackgroup.h"
#include "scenetestutil.h"

namespace {

using ClipTest = SceneElementTest;

// Makes a bare time frame, with no clip around it. The integers are counts of tenths of a
// millisecond, as in the tests below, so 10000 is one second. Offset comes before scale here,
// while NewClip takes them the other way round; int and float convert into each other silently, so
// swapped arguments would still compile.
CDmeTimeFrame* Frame(int start, int duration, int offset, float scale) {
    CDmeTimeFrame* frame = CreateTypedElement<CDmeTimeFrame>("frame");
    frame->SetStartTime(DmeTime_t(start));
    frame->SetDuration(DmeTime_t(duration));
    frame->SetTimeOffset(DmeTime_t(offset));
    frame->SetTimeScale(scale);
    return frame;
}

// Makes a clip, of the class given as template argument, and sets its times through the clip's own
// setters. With the default scale 1 and offset 0, child time inside the clip is simply parent time
// minus start.
template <class C = CDmeClip>
C* NewClip(int start, int duration, float scale = 1.0f, int offset = 0) {
    C* clip = CreateTypedElement<C>("clip");
    clip->SetStartTime(DmeTime_t(start));
    clip->SetDuration(DmeTime_t(duration));
    clip->SetTimeOffset(DmeTime_t(offset));
    clip->SetTimeScale(scale);
    return clip;
}

// A track group with one track of the clip type holding the clips.
CDmeTrackGroup* GroupOf(int clipType, std::initializer_list<CDmeClip*> clips) {
    CDmeTrackGroup* group = CreateTypedElement<CDmeTrackGroup>("group");
    CDmeTrack* track = CreateTypedElement<CDmeTrack>("track");
    track->SetClipType(clipType);
    // With the track open, the group's minimized flag alone decides the outcome when a test
    // searches with the hidden bit.
    track->SetCollapsed(false);
    for (CDmeClip* clip : clips) track->AddClip(clip);
    group->AddTrack(track);
    return group;
}

TEST_F(ClipTest, ChildTimeClampsToTheFrame) {
    // The parent time is first clamped to 100..150, then mapped as (time - start + offset) *
    // scale. 90 is raised to 100 and gives (0 + 10) * 2 = 20; 120 gives (20 + 10) * 2 = 60; 200 is
    // cut to 150 and gives (50 + 10) * 2 = 120. Adding the offset after scaling would give 10 in
    // the first case.
    CDmeTimeFrame* frame = Frame(100, 50, 10, 2.0f);
    for (const auto& [parent, child] : {std::pair{90, 20}, {120, 60}, {200, 120}})
        EXPECT_EQ(ToChildTime(frame, DmeTime_t(parent)).GetTenthsOfMS(), child) << parent;
    // A scale from a file far outside the time range saturates.
    frame->SetTimeScale(1e30f);
    // 60 * 1e30 does not fit a 32-bit count, so the largest int is expected.
    EXPECT_EQ(ToChildTime(frame, DmeTime_t(200)).GetTenthsOfMS(), 2147483647);

    CDmeChannelsClip* clip = NewClip<CDmeChannelsClip>(100, 50, 2.0f, 10);
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
    clip->AddChannel(channel);
    // Channels receive the clip's child time, not the parent time: (120 - 100 + 10) * 2 = 60.
    clip->SetChannelTimes(DmeTime_t(120));
    EXPECT_EQ(channel->GetCurrentTime().GetTenthsOfMS(), 60);
}

TEST_F(ClipTest, BakeTimeScaleDividesTimesAndBakesSubClipsWithTheCombinedScale) {
    CDmeClip* clip = NewClip(101, 51);
    CDmeClip* sub = NewClip(1000, 400, 1.5f);
    clip->AddTrackGroup(GroupOf(DMECLIP_UNKNOWN, {sub}));
    clip->BakeTimeScale(2.0f);
    // 101 / 2 = 50.5 rounds up to 51; truncation would give 50.
    EXPECT_EQ(clip->GetStartTime().GetTenthsOfMS(), 51);
    EXPECT_EQ(clip->GetDuration().GetTenthsOfMS(), 26);  // floor(25.5 + 0.5)
    EXPECT_EQ(clip->GetTimeFrame()->GetTimeScale(), 1.0f);
    // The sub-clip was baked with 2: its own scale 1.5 gives 3 for its children.
    EXPECT_EQ(sub->GetStartTime().GetTenthsOfMS(), 500);
    // The sub-clip's own 1.5 plays no part in its own times: 1000 / 2 = 500 and 400 / 2 = 200. It
    // counts only for the level below, after which the frame's scale is back at 1.
    EXPECT_EQ(sub->GetDuration().GetTenthsOfMS(), 200);
    EXPECT_EQ(sub->GetTimeFrame()->GetTimeScale(), 1.0f);

    // A scale of 0 (or not finite) would divide the times away: nothing changes.
    for (float bad : {0.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        clip->BakeTimeScale(bad);
        EXPECT_EQ(clip->GetStartTime().GetTenthsOfMS(), 51);
    }
    // A good factor does not help a clip whose own scale is 0: the combined scale is 0 * 2 = 0, so
    // the start stays at 51.
    clip->SetTimeScale(0.0f);
    clip->BakeTimeScale(2.0f);
    EXPECT_EQ(clip->GetStartTime().GetTenthsOfMS(), 51);

    // A clip listing itself among its sub-clips is baked once.
    CDmeClip* loop = NewClip(400, 400);
    loop->AddTrackGroup(GroupOf(DMECLIP_UNKNOWN, {loop}));
    // 400 / 2 = 200. A second visit would leave 100, and following the cycle without a check would
    // never end.
    loop->BakeTimeScale(2.0f);
    EXPECT_EQ(loop->GetStartTime().GetTenthsOfMS(), 200);
}

TEST_F(ClipTest, ChannelsClipScalesItsLogsUnlessAParticleSystemIsDriven) {
    // Builds a clip whose channel drives the target's "value" from a log with keys at 0 and 1000.
    // Only the target differs between the cases below, so it alone decides how the clip is
    // classed.
    auto clipWithChannel = [](CDmElement* target) {
        CDmeChannelsClip* clip = NewClip<CDmeChannelsClip>(100, 1000);
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
        channel->SetOutput(target, "value");
        // The static_cast holds because the log is requested for AT_FLOAT; another attribute type
        // would need another cast.
        CDmeTypedLog<float>* log = static_cast<CDmeTypedLog<float>*>(CreateLogForAttributeType(AT_FLOAT, DMFILEID_INVALID));
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(0), 0.0f);
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(1000), 1.0f);
        channel->SetLog(log);
        clip->AddChannel(channel);
        clip->AddChannel(channel);  // listed twice: its log is still scaled once
        return std::pair{clip, log};
    };
    CDmElement* plain = CreateElementByTypeName<CDmElement>("DmElement", "plain");
    plain->SetValueFloat("value", 0.0f);
    auto [clip, log] = clipWithChannel(plain);
    EXPECT_FALSE(clip->HasParticleSystemChannel());
    clip->BakeTimeScale(2.0f);
    // 1000 / 2 = 500; scaling once per listing of the channel would leave 250.
    EXPECT_EQ(log->GetKeyTime(1).GetTenthsOfMS(), 500);
    EXPECT_EQ(clip->GetStartTime().GetTenthsOfMS(), 50);

    CDmElement* particles = CreateElementByTypeName<CDmElement>("DmeGameParticleSystem", "particles");
    particles->SetValueFloat("value", 0.0f);
    auto [particleClip, particleLog] = clipWithChannel(particles);
    EXPECT_TRUE(particleClip->HasParticleSystemChannel());
    // Here the log keeps its keys and the factor moves into the time frame instead, while the
    // start is still divided. Playback speed comes out the same: a time 500 past the new start
    // maps to 500 * 2 = 1000, the untouched last key.
    particleClip->BakeTimeScale(2.0f);
    EXPECT_EQ(particleLog->GetKeyTime(1).GetTenthsOfMS(), 1000);
    EXPECT_EQ(particleClip->GetStartTime().GetTenthsOfMS(), 50);
    EXPECT_EQ(particleClip->GetTimeFrame()->GetTimeScale(), 2.0f);

    // A transform of a plain dag is no particle system.
    CDmeDag* dag = CreateElementByTypeName<CDmeDag>("DmeDag", "dag");
    ASSERT_NE(dag, nullptr);
    CDmElement* transform = dag->GetValueElement<CDmElement>("transform");
    ASSERT_NE(transform, nullptr);
    auto [dagClip, dagLog] = clipWithChannel(transform);
    EXPECT_FALSE(dagClip->HasParticleSystemChannel());
}

TEST_F(ClipTest, ClipStackFoldsIntoOneMapping) {
    CDmeClip* a = NewClip(0, 100000);
    CDmeClip* b = NewClip(1000, 10000, 2.0f);
    CDmeClip* c = NewClip(100, 50);
    // The stack runs from the outermost clip to the innermost. Time 1050 is 50 into b, which is 50
    // * 2 = 100 in b's child time, exactly where c starts. c's duration of 50 takes 50 / 2 = 25
    // outside, and Map(1060) is (1060 - 1050) * 2 = 20.
    CUtlVector<CDmeClip*> stack;
    for (CDmeClip* clip : {a, b, c}) stack.AddToTail(clip);
    DmeClipStackMapping mapping;
    mapping.Compute(stack);
    EXPECT_TRUE(mapping.m_bComputed);
    EXPECT_EQ(mapping.m_Start.GetTenthsOfMS(), 1050);
    EXPECT_EQ(mapping.m_Duration.GetTenthsOfMS(), 25);
    EXPECT_EQ(mapping.m_flScale, 2.0f);
    EXPECT_EQ(mapping.Map(DmeTime_t(1060)).GetTenthsOfMS(), 20);

    // A frame scale of 0 (as a file may hold) counts as a missing frame.
    b->SetTimeScale(0.0f);
    DmeClipStackMapping zero;
    zero.Compute(stack);
    // Bringing c's duration out through b would divide by 0; scale and duration are both expected
    // to be 0 instead.
    EXPECT_EQ(zero.m_flScale, 0.0f);
    EXPECT_EQ(zero.m_Duration.GetTenthsOfMS(), 0);

    DmeClipStackMapping empty;
    empty.Compute(CUtlVector<CDmeClip*>());
    // With no clips the mapping is the identity over a span around 0. The start is about half the
    // negative range, so start + duration = 1073741824 still fits an int.
    EXPECT_EQ(empty.m_Start.GetTenthsOfMS(), -1073741823);
    EXPECT_EQ(empty.m_Duration.GetTenthsOfMS(), 2147483647);
    EXPECT_EQ(empty.Map(DmeTime_t(5)).GetTenthsOfMS(), 5);
}

TEST_F(ClipTest, SearchesByTimeAndFlags) {
    CDmeClip* first = NewClip(0, 10);
    CDmeClip* second = NewClip(10, 10);
    CDmeClip* holder = NewClip(0, 100);
    CDmeTrackGroup* group = GroupOf(DMECLIP_UNKNOWN, {first, second});
    holder->AddTrackGroup(group);

    CUtlVector<CDmeClip*> found;
    // A clip covers its start but not its end: time 10 belongs to the clip 10..20 and no longer to
    // 0..10. The type -1 matches any clip type.
    holder->FindClipsAtTime(-1, DmeTime_t(10), 0, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0], second);
    found.RemoveAll();
    // Touching is enough here: the first clip ends at 10, where the span 10..15 begins, and is
    // found too.
    holder->FindClipsIntersectingTime(-1, DmeTime_t(10), DmeTime_t(15), 0, found);
    EXPECT_EQ(found.Count(), 2);
    found.RemoveAll();
    // The clip must lie wholly inside the span, and here sharing both ends with it still counts as
    // inside.
    holder->FindClipsWithinTime(-1, DmeTime_t(0), DmeTime_t(10), 0, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0], first);

    // Minimized (the default) hides the group from a search with the hidden bit only.
    found.RemoveAll();
    holder->FindClipsAtTime(-1, DmeTime_t(5), DMESEARCH_SKIP_HIDDEN, found);
    EXPECT_EQ(found.Count(), 0);
    group->SetMinimized(false);
    holder->FindClipsAtTime(-1, DmeTime_t(5), DMESEARCH_SKIP_HIDDEN, found);
    EXPECT_EQ(found.Count(), 1);
    first->SetMute(true);
    found.RemoveAll();
    holder->FindClipsAtTime(-1, DmeTime_t(5), DMESEARCH_SKIP_MUTED, found);
    EXPECT_EQ(found.Count(), 0);

    // Type 3 finds nothing on a plain clip.
    found.RemoveAll();
    holder->FindClipsAtTime(DMECLIP_FILM, DmeTime_t(5), 0, found);
    EXPECT_EQ(found.Count(), 0);

    // Start + duration past the time range does not wrap.
    CDmeClip* late = NewClip(2147483000, 2147483000);
    CDmeTrackGroup* lateGroup = GroupOf(DMECLIP_UNKNOWN, {late});
    found.RemoveAll();
    // The end would be 4294966000, which wrapped to 32 bits is -1296. Compared with that,
    // 2147483600 would seem past the end and the clip would be missed.
    lateGroup->FindClipsAtTime(-1, DmeTime_t(2147483600), 0, found);
    EXPECT_EQ(found.Count(), 1);

    CDmeTrackGroup* owner = nullptr;
    // The search returns the track and hands back the group that holds it through the out
    // parameter.
    EXPECT_EQ(holder->FindTrackForClip(second, &owner), group->GetTrack(0));
    EXPECT_EQ(owner, group);
    EXPECT_EQ(group->GetOwnerClip(), holder);
}

TEST_F(ClipTest, FilmClipSubClipGroupAndBake) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/opstest/film.dmx");
    CDmeFilmClip* film = CreateTypedElement<CDmeFilmClip>("film", file);
    film->SetDuration(DmeTime_t(100000));
    CDmeTrackGroup* group = CreateTypedElement<CDmeTrackGroup>("subclips", file);
    // The sub-clip group has its own slot on the film clip and is limited to a single track; it is
    // not added with AddTrackGroup, yet the search and the bake below must reach it.
    film->SetSubClipTrackGroup(group);
    EXPECT_EQ(group->GetMaxTrackCount(), 1);
    CDmeTrack* track = group->CreateFilmTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->GetName(), "Film");
    EXPECT_EQ(track->GetClipType(), DMECLIP_FILM);
    EXPECT_FALSE(track->IsCollapsed());
    EXPECT_EQ(film->GetFilmTrack(), track);
    EXPECT_EQ(group->GetOwnerClip(), film);

    CDmeFilmClip* shot = CreateTypedElement<CDmeFilmClip>("shot", file);
    shot->SetStartTime(DmeTime_t(2000));
    shot->SetDuration(DmeTime_t(4000));
    track->AddClip(shot);
    CUtlVector<CDmeClip*> found;
    film->FindClipsAtTime(DMECLIP_FILM, DmeTime_t(3000), 0, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0], shot);

    CDmeBookmarkSet* set = CreateTypedElement<CDmeBookmarkSet>("marks", file);
    CDmeBookmark* mark = CreateTypedElement<CDmeBookmark>("mark", file);
    mark->SetTime(DmeTime_t(10001));
    set->AddBookmark(mark);
    CDmArrayAttributeOp<DmElementHandle_t>(film->FindAttribute("bookmarkSets")).AddToTail(set->GetHandle());
    film->SetValueTime("fadeIn", DmeTime_t(1001));
    film->BakeTimeScale(2.0f);
    // Bookmarks and fades are baked along with the clip and round the same way: 10001 / 2 = 5000.5
    // gives 5001, and 1001 / 2 = 500.5 gives 501.
    EXPECT_EQ(mark->GetTime().GetTenthsOfMS(), 5001);
    EXPECT_EQ(film->GetValueTime("fadeIn").GetTenthsOfMS(), 501);
    EXPECT_EQ(shot->GetStartTime().GetTenthsOfMS(), 1000);  // film track clips baked with 2
}

TEST_F(ClipTest, FrameRateIsAPlainAttributeKeptThroughAFile) {
    CDmeChannelsClip* clip = NewClip<CDmeChannelsClip>(0, 100);
    // The class does not declare this attribute; it exists only once a value is set, so the file
    // has to carry it as extra data.
    EXPECT_EQ(clip->FindAttribute("frameRate"), nullptr);
    clip->SetValueInt("frameRate", 24);
    const std::string text = Write("keyvalues2", clip);
    // Only the text is carried over the reset, so the values checked below must come from reading
    // it.
    ResetDataModel();
    CDmeChannelsClip* read = CastElement<CDmeChannelsClip>(Read(text, "keyvalues2", "/tmp/opstest/rate.dmx"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValueIntOr("frameRate", 0), 24);
    EXPECT_EQ(read->GetDuration().GetTenthsOfMS(), 100);
}

}  // namespace
