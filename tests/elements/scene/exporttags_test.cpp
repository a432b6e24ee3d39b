// Export tags: the date and time formats and the filled-in record.
#include "elements/scene/exporttags.h"

#include "platform/base/platnames.h"
#include "scenetestutil.h"

using ExportTagsTest = SceneElementTest;

// Both formatters take the broken-down time alone, so no element or clock is needed. The hour goes
// to a twelve-hour clock: 0 becomes 12 am, 12 stays 12 but turns to pm, and 13 becomes 01 pm.
TEST_F(ExportTagsTest, DateAndTimeFormats) {
    struct Case {
        Plat_LocalTime when;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {{2020, 7, 3, 0, 5, 9}, "2020/07/03", "12:05:09 am"},
        {{2020, 7, 3, 12, 0, 0}, "2020/07/03", "12:00:00 pm"},
        {{1999, 12, 31, 13, 0, 0}, "1999/12/31", "01:00:00 pm"},
        {{2001, 1, 1, 11, 59, 59}, "2001/01/01", "11:59:59 am"},
        {{2001, 1, 1, 23, 1, 2}, "2001/01/01", "11:01:02 pm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDmeExportTags::FormatDate(c.when), c.date);
        EXPECT_EQ(CDmeExportTags::FormatTime(c.when), c.time);
    }
}

TEST_F(ExportTagsTest, FillInNamesTheToolTheUserAndTheMachine) {
    CDmeExportTags* tags = CreateTypedElement<CDmeExportTags>("tags");
    for (const char* name : {"date", "time", "user", "machine", "app", "appVersion"})
        EXPECT_STREQ(tags->GetValueString(name), "") << name;
    tags->FillIn("1.2");
    EXPECT_STREQ(tags->GetValueString("app"), "dad2uvu");
    EXPECT_STREQ(tags->GetValueString("appVersion"), "1.2");
    // The current time decides the text, so only its length can be fixed: "2020/07/03" has 10
    // characters and "12:05:09 am" has 11.
    EXPECT_EQ(std::string(tags->GetValueString("date")).size(), 10u);
    EXPECT_EQ(std::string(tags->GetValueString("time")).size(), 11u);
    char user[256], machine[256];
    // The platform call is made again here, and its result picks the expected text: the name on
    // success, an empty string on failure. The test thus also holds on a machine that reports no
    // name.
    EXPECT_EQ(std::string(tags->GetValueString("user")), Plat_GetUserName(user, sizeof(user)) ? user : "");
    const bool hasMachine = Plat_GetComputerName(machine, sizeof(machine));
    EXPECT_EQ(std::string(tags->GetValueString("machine")), hasMachine ? machine : "");
    tags->SetDate("yesterday");
    EXPECT_STREQ(tags->GetValueString("date"), "yesterday");
}
