/*
 * Stamps an export with its origin as six text attributes, each starting out empty. FillIn sets
 * all six, taking date and time through the setters' null case, which reads the local clock and
 * formats it.
 */
#include "elements/scene/exporttags.h"

#include <cstdio>

#include "datamodel/factory.h"
#include "platform/base/platnames.h"

IMPLEMENT_ELEMENT_FACTORY(DmeExportTags, CDmeExportTags)

void CDmeExportTags::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Date.Init(this, "date", "");
    m_Time.Init(this, "time", "");
    m_User.Init(this, "user", "");
    m_Machine.Init(this, "machine", "");
    m_App.Init(this, "app", "");
    m_AppVersion.Init(this, "appVersion", "");
}

std::string CDmeExportTags::FormatDate(const Plat_LocalTime& when) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04d/%02d/%02d", when.year, when.month, when.day);
    return text;
}

std::string CDmeExportTags::FormatTime(const Plat_LocalTime& when) {
    // Hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm, so 13:05:09 prints as "01:05:09
    // pm".
    int hour = when.hour % 12;
    if (hour == 0) hour = 12;
    char text[64];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d %2s", hour, when.minute, when.second,
                  when.hour < 12 ? "am" : "pm");
    return text;
}

// Only null reads the clock; an empty string is passed on as the text.
void CDmeExportTags::SetDate(const char* date) {
    if (date) {
        m_Date.Set(date);
        return;
    }
    Plat_LocalTime now{};
    Plat_GetLocalTime(&now);
    m_Date.Set(FormatDate(now).c_str());
}

void CDmeExportTags::SetTime(const char* time) {
    if (time) {
        m_Time.Set(time);
        return;
    }
    Plat_LocalTime now{};
    Plat_GetLocalTime(&now);
    m_Time.Set(FormatTime(now).c_str());
}

void CDmeExportTags::FillIn(const char* appVersion) {
    m_App.Set("dad2uvu");
    m_AppVersion.Set(appVersion ? appVersion : "");
    SetDate(nullptr);
    SetTime(nullptr);
    char name[256];
    // Both lookups share one buffer, so the user name must be stored before the second call
    // overwrites it. A failed lookup stores empty text.
    m_User.Set(Plat_GetUserName(name, sizeof(name)) ? name : "");
    m_Machine.Set(Plat_GetComputerName(name, sizeof(name)) ? name : "");
}
