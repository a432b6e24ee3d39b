// CDmeExportTags: who made a DMX file, from which tool, and when.
#pragma once

#include <string>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "platform/base/plat.h"

class CDmeExportTags : public CDmElement {
    DECLARE_ELEMENT(CDmeExportTags, CDmElement)
public:
    void RegisterAttributes() override;

    // "app" "dad2uvu", the version text, now, the user and the machine.
    void FillIn(const char* appVersion);
    // The text, or for null the local date / time now.
    void SetDate(const char* date);
    void SetTime(const char* time);

    // "%04d/%02d/%02d".
    static std::string FormatDate(const Plat_LocalTime& when);
    // "%02d:%02d:%02d %2s" on the 12-hour clock (0 and 12 print as 12).
    static std::string FormatTime(const Plat_LocalTime& when);

private:
    CDmMemberVar<CUtlSymbolLarge> m_Date;
    CDmMemberVar<CUtlSymbolLarge> m_Time;
    CDmMemberVar<CUtlSymbolLarge> m_User;
    CDmMemberVar<CUtlSymbolLarge> m_Machine;
    CDmMemberVar<CUtlSymbolLarge> m_App;
    CDmMemberVar<CUtlSymbolLarge> m_AppVersion;
};
