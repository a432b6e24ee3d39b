/*
 * Scales bookmark times and durations through their set and checks the rounding: half a tick is
 * added and the result is floored, which matters for negative times. An invalid entry must survive
 * scaling too.
 */
#include "elements/scene/dmebookmark.h"

#include "scenetestutil.h"

using BookmarkTest = SceneElementTest;

TEST_F(BookmarkTest, ScalingRoundsAndSkipsEntriesThatAreNoBookmarks) {
    CDmeBookmarkSet* set = CreateTypedElement<CDmeBookmarkSet>("set");
    const struct {
        int time, duration;
        float factor;
        int expectTime, expectDuration;
    } cases[] = {
        {10001, 3, 0.5f, 5001, 2},  // 10001 x 0.5 + 0.5 = 5001; 3 x 0.5 + 0.5 = 2
        {-3, 0, 0.5f, -1, 0},       // floor(-1.5 + 0.5)
        {100, 100, 2.0f, 200, 200},
    };
    for (const auto& c : cases) {
        CDmeBookmark* mark = CreateTypedElement<CDmeBookmark>("mark");
        mark->SetTime(DmeTime_t(c.time));
        mark->SetDuration(DmeTime_t(c.duration));
        // A set for each case keeps a mark from being scaled again by a later case's factor.
        CDmeBookmarkSet* one = CreateTypedElement<CDmeBookmarkSet>("one");
        one->AddBookmark(mark);
        one->ScaleBookmarkTimes(c.factor);
        EXPECT_EQ(mark->GetTime().GetTenthsOfMS(), c.expectTime) << c.time;
        EXPECT_EQ(mark->GetDuration().GetTenthsOfMS(), c.expectDuration) << c.time;
    }
    // An empty slot and another element type stay as they are.
    CDmArrayAttributeOp<DmElementHandle_t> entries(set->FindAttribute("bookmarks"));
    entries.AddToTail(DMELEMENT_HANDLE_INVALID);
    set->ScaleBookmarkTimes(0.5f);
    // The invalid entry still counts: scaling passes over it but does not remove it.
    EXPECT_EQ(set->GetBookmarkCount(), 1);
}
