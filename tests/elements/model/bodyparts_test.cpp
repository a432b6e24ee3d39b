/*
 * Checks how a LOD list picks its root and shadow LODs, and what body parts without LODs answer to
 * the same questions. The lists are built from plain switch metrics, and the picks are compared by
 * element pointer.
 */
#include "elements/model/bodyparts.h"

#include <cfloat>
#include <cmath>

#include "datamodel/datamodel.h"
#include "modeltestutil.h"

namespace {

using BodyPartsTest = ModelElementTest;

CDmeLODList* MakeLODs(const std::vector<float>& metrics) {
    CDmeLODList* list = CreateTypedElement<CDmeLODList>("lods");
    for (float metric : metrics) {
        CDmeLOD* lod = CreateTypedElement<CDmeLOD>("lod");
        lod->m_flSwitchMetric.Set(metric);
        list->m_LODs.AddToTail(lod);
    }
    return list;
}

TEST_F(BodyPartsTest, RootLODIsTheFirstSmallestMetricAndZeroEndsTheSearch) {
    struct Case {
        std::vector<float> metrics;
        int root;  // -1: none
    };
    // In 12, 4, 4, 30 the first 4 wins. In 5, 0, -3 the zero stops the search, so -3 is not
    // reached. FLT_MAX, infinity and NaN are never picked, which leaves index 2 for the 7 and
    // nothing for the list of two FLT_MAX.
    const Case cases[] = {
        {{12, 4, 4, 30}, 1}, {{5, 0, -3}, 1}, {{FLT_MAX, FLT_MAX}, -1}, {{INFINITY, NAN, 7}, 2}, {{}, -1},
    };
    for (const Case& c : cases) {
        CDmeLODList* list = MakeLODs(c.metrics);
        CDmeLOD* root = list->GetRootLOD();
        if (c.root < 0) {
            EXPECT_EQ(root, nullptr) << c.metrics.size();
        } else {
            EXPECT_EQ(root, list->m_LODs[c.root]) << c.root;
        }
    }
}

TEST_F(BodyPartsTest, StaleEntriesCountButAreNeverReturned) {
    CDmeLODList* list = MakeLODs({1, 2});
    list->m_LODs[0]->m_bIsShadowLOD.Set(true);
    list->m_LODs[1]->m_bIsShadowLOD.Set(true);
    CDmeLOD* second = list->m_LODs[1];
    EXPECT_EQ(list->GetShadowLOD(), list->m_LODs[0]);
    // Destroying the element leaves its handle in the array: the count stays 2, while both
    // searches pass over the dead entry and reach the second LOD.
    g_pDataModel->DestroyElement(list->m_LODs.GetHandle(0));
    EXPECT_EQ(list->GetLODCount(), 2);
    EXPECT_EQ(list->GetRootLOD(), second);
    EXPECT_EQ(list->GetShadowLOD(), second);
    second->m_bIsShadowLOD.Set(false);
    EXPECT_EQ(list->GetShadowLOD(), nullptr);
}

TEST_F(BodyPartsTest, PlainAndBlankPartsHaveNoLODs) {
    for (const char* type : {"DmeBodyPart", "DmeBlankBodyPart"}) {
        CDmeBodyPart* part = CastElement<CDmeBodyPart>(Create(type));
        ASSERT_NE(part, nullptr) << type;
        EXPECT_EQ(part->GetLODCount(), 0);
        EXPECT_EQ(part->GetRootLOD(), nullptr);
        EXPECT_EQ(part->GetShadowLOD(), nullptr);
    }
    CDmeBodyGroup* group = Make<CDmeBodyGroup>("g");
    EXPECT_EQ(group->m_BodyParts.AddToTail(CreateTypedElement<CDmeBlankBodyPart>("none")), 0);
    EXPECT_EQ(group->m_BodyParts.AddToTail(MakeLODs({1})), 1);
    // A negative index means the array refused the element: a LOD list is accepted as a body part,
    // a single LOD is not.
    EXPECT_LT(group->m_BodyParts.AddToTail(CreateTypedElement<CDmeLOD>("lod")), 0);
}

}  // namespace
