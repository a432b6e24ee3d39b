/*
 * Checks the find-or-create calls of the bone flex driver list and of its drivers. Both levels
 * behave alike: a search by name that ignores case, then an append if nothing matched. The tests
 * compare returned pointers and array counts, so an unwanted second element shows up at once.
 */
#include "elements/model/boneflexdrivers.h"

#include "datamodel/datamodel.h"
#include "modeltestutil.h"

namespace {

using BoneFlexDriversTest = ModelElementTest;

TEST_F(BoneFlexDriversTest, NamesDifferingInCaseFindTheSameDriverAndControl) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/flexdrivers.dmx");
    CDmeBoneFlexDriverList* list = Make<CDmeBoneFlexDriverList>("drivers", file);
    CDmeBoneFlexDriver* driver = list->FindOrCreateDriver("Bip01");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(list->FindOrCreateDriver("BIP01"), driver);
    EXPECT_EQ(list->m_eBoneFlexDriverList.Count(), 1);
    // The stored bone name keeps the spelling of the first request, and the element's own name
    // stays empty; the bone is identified by the attribute alone.
    EXPECT_STREQ(driver->m_sBoneName.GetString(), "Bip01");
    EXPECT_STREQ(driver->GetName(), "");
    // A created element joins the file of the element that made it, here and for the control
    // below.
    EXPECT_EQ(driver->GetFileId(), file);

    CDmeBoneFlexDriverControl* control = driver->FindOrCreateControl("jaw_open");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(driver->FindOrCreateControl("JAW_Open"), control);
    EXPECT_EQ(driver->m_eControlList.Count(), 1);
    EXPECT_EQ(control->GetFileId(), file);
    EXPECT_EQ(control->m_nBoneComponent.Get(), 0);
    EXPECT_EQ(control->m_flMin.Get(), 0.0f);
    EXPECT_EQ(control->m_flMax.Get(), 1.0f);
}

TEST_F(BoneFlexDriversTest, NewDriversAppendInRequestOrderAndTheLowerIndexWins) {
    CDmeBoneFlexDriverList* list = Make<CDmeBoneFlexDriverList>("drivers");
    CDmeBoneFlexDriver* a = list->FindOrCreateDriver("a");
    CDmeBoneFlexDriver* b = list->FindOrCreateDriver("b");
    CDmeBoneFlexDriver* c = list->FindOrCreateDriver("c");
    ASSERT_EQ(list->m_eBoneFlexDriverList.Count(), 3);
    EXPECT_EQ(list->m_eBoneFlexDriverList[0], a);
    EXPECT_EQ(list->m_eBoneFlexDriverList[1], b);
    EXPECT_EQ(list->m_eBoneFlexDriverList[2], c);
    // A file may hold two drivers of one bone: the first is found.
    CDmeBoneFlexDriver* upper = Make<CDmeBoneFlexDriver>("B");
    upper->m_sBoneName.Set("B");
    list->m_eBoneFlexDriverList.AddToTail(upper);
    // "B" equals the entry at index 3 exactly and the one at index 1 only when case is ignored,
    // yet index 1 is returned: position decides, not the closer spelling.
    EXPECT_EQ(list->FindOrCreateDriver("B"), b);
}

TEST_F(BoneFlexDriversTest, AStaleEntryIsSkippedAndKept) {
    CDmeBoneFlexDriver* driver = Make<CDmeBoneFlexDriver>("d");
    CDmeBoneFlexDriverControl* gone = driver->FindOrCreateControl("blink");
    ASSERT_NE(gone, nullptr);
    const DmElementHandle_t stale = gone->GetHandle();
    g_pDataModel->DestroyElement(stale);
    // The dead handle still occupies index 0. The next request cannot match it, so a new control
    // is appended at index 1 and the stale slot is neither reused nor removed.
    ASSERT_EQ(driver->m_eControlList.Count(), 1);
    CDmeBoneFlexDriverControl* fresh = driver->FindOrCreateControl("blink");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->GetHandle(), stale);
    ASSERT_EQ(driver->m_eControlList.Count(), 2);
    EXPECT_EQ(driver->m_eControlList.GetHandle(0), stale);
    EXPECT_EQ(driver->m_eControlList[1], fresh);
}

TEST_F(BoneFlexDriversTest, ListsNameTheirListAttribute) {
    CDmeBoneFlexDriverList* list = Make<CDmeBoneFlexDriverList>("l");
    CDmeBoneFlexDriver* driver = Make<CDmeBoneFlexDriver>("d");
    ASSERT_NE(list->GetListAttribute(), nullptr);
    ASSERT_NE(driver->GetListAttribute(), nullptr);
    EXPECT_STREQ(list->GetListAttribute()->GetName(), "boneFlexDriverList");
    EXPECT_STREQ(driver->GetListAttribute()->GetName(), "controlList");
}

}  // namespace
