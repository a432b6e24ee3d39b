/*
 * Registers bookmarks and bookmark sets, and rescales the time and duration of a set's bookmarks
 * in place.
 */
#include "elements/scene/dmebookmark.h"

#include <cmath>

#include "datamodel/factory.h"
#include "elements/scene/dmetimeframe.h"

IMPLEMENT_ELEMENT_FACTORY(DmeBookmark, CDmeBookmark)
IMPLEMENT_ELEMENT_FACTORY(DmeBookmarkSet, CDmeBookmarkSet)

void CDmeBookmark::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Time.Init(this, "time", DmeTime_t(0));
    m_Duration.Init(this, "duration", DmeTime_t(0));
    m_Note.Init(this, "note", "");
}

void CDmeBookmarkSet::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Bookmarks.Init(this, "bookmarks", "DmeBookmark");
}

// Time and duration are scaled separately, each with its own rounding. With factor 0.5, a time of
// 101 ticks gives 50.5 + 0.5 = 51, and -101 gives -50.5 + 0.5 = -50.
void CDmeBookmarkSet::ScaleBookmarkTimes(float factor) {
    for (int i = 0; i < m_Bookmarks.Count(); ++i) {
        CDmeBookmark* bookmark = GetElement<CDmeBookmark>(m_Bookmarks.GetHandle(i));
        if (!bookmark) continue;
        // Rounded down after adding a half, so negative times round the same way as positive ones.
        const float time = float(bookmark->GetTime().GetTenthsOfMS()) * factor + 0.5f;
        const float duration = float(bookmark->GetDuration().GetTenthsOfMS()) * factor + 0.5f;
        // The floored value is a double that may exceed the tick range, so it goes through
        // SaturateTicks before it becomes a time.
        bookmark->SetTime(DmeTime_t(SaturateTicks(std::floor(double(time)))));
        bookmark->SetDuration(DmeTime_t(SaturateTicks(std::floor(double(duration)))));
    }
}
