// Bookmarks mark a time span with a note; a bookmark set groups them and
// rescales their times when a film clip bakes its time scale.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeBookmark : public CDmElement {
    DECLARE_ELEMENT(CDmeBookmark, CDmElement)
public:
    void RegisterAttributes() override;
    DmeTime_t GetTime() const { return m_Time.Get(); }
    DmeTime_t GetDuration() const { return m_Duration.Get(); }
    void SetTime(DmeTime_t t) { m_Time.Set(t); }
    void SetDuration(DmeTime_t t) { m_Duration.Set(t); }
    void SetNote(const char* note) { m_Note.Set(note); }

private:
    CDmMemberVar<DmeTime_t> m_Time;
    CDmMemberVar<DmeTime_t> m_Duration;
    CDmMemberVar<CUtlSymbolLarge> m_Note;
};

class CDmeBookmarkSet : public CDmElement {
    DECLARE_ELEMENT(CDmeBookmarkSet, CDmElement)
public:
    void RegisterAttributes() override;
    // Each bookmark's time and duration become floor(value x factor + 0.5);
    // entries that are missing or not bookmarks stay.
    void ScaleBookmarkTimes(float factor);
    int AddBookmark(CDmeBookmark* bookmark) { return m_Bookmarks.AddToTail(bookmark); }
    int GetBookmarkCount() const { return m_Bookmarks.Count(); }

private:
    CDmMemberElementArray<CDmElement> m_Bookmarks;
};
