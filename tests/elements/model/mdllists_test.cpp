/*
 * Checks the element lists of a model description: how a bone mask looks up a weight, which
 * attribute a list type names as its list, which element types the arrays accept, and how
 * sequences are ordered. Arrays hold handles, so a destroyed element leaves its entry behind; the
 * lookup and the sorting both have to step over such stale entries.
 */
#include "elements/model/mdllists.h"

#include "datamodel/datamodel.h"
#include "elements/model/boxes.h"
#include "elements/model/sequences.h"
#include "modeltestutil.h"

namespace {

using MdlListsTest = ModelElementTest;

// Appends without looking for an entry of the same name, so a mask can hold duplicates. The entry
// is returned so that a test can destroy it later.
CDmeBoneWeight* AddWeight(CDmeBoneMask* mask, const char* bone, float weight) {
    CDmeBoneWeight* entry = CreateTypedElement<CDmeBoneWeight>(bone);
    entry->m_flWeight.Set(weight);
    mask->m_BoneWeightList.AddToTail(entry);
    return entry;
}

TEST_F(MdlListsTest, BoneWeightsMatchWithoutRegardToCaseFirstEntryFirst) {
    CDmeBoneMask* mask = Make<CDmeBoneMask>("upper");
    EXPECT_EQ(mask->GetBoneWeight("anything"), 1.0f);  // an empty mask keeps every bone
    AddWeight(mask, "Spine", 0.25f);
    AddWeight(mask, "SPINE", 0.75f);
    // Both entries match; the earlier one gives 0.25 and the later 0.75 is not reached. Bones
    // without an entry, and a null name, get 1.
    EXPECT_EQ(mask->GetBoneWeight("sPiNe"), 0.25f);
    EXPECT_EQ(mask->GetBoneWeight("pelvis"), 1.0f);
    EXPECT_EQ(mask->GetBoneWeight(nullptr), 1.0f);
    // A stale first entry is passed over.
    CDmeBoneMask* withStale = Make<CDmeBoneMask>("stale");
    CDmeBoneWeight* gone = AddWeight(withStale, "Spine", 0.5f);
    AddWeight(withStale, "spine", 0.125f);
    g_pDataModel->DestroyElement(gone->GetHandle());
    // The destroyed entry still counts, so the lookup meets it first and must go on to the second,
    // 0.125.
    EXPECT_EQ(withStale->m_BoneWeightList.Count(), 2);
    EXPECT_EQ(withStale->GetBoneWeight("Spine"), 0.125f);
    // An entry added without a weight masks its bone out.
    AddWeight(mask, "Head", 0.0f);
    // The weight is left at its default of 0, in contrast to a bone with no entry at all, which
    // keeps 1.
    CDmeBoneWeight* unset = CreateTypedElement<CDmeBoneWeight>("Neck");
    mask->m_BoneWeightList.AddToTail(unset);
    EXPECT_EQ(mask->GetBoneWeight("neck"), 0.0f);
}

TEST_F(MdlListsTest, ListAttributesAndElementTypeChecks) {
    struct Case {
        const char* type;
        const char* listAttribute;  // null: none
    };
    const Case cases[] = {
        {"DmeMdlList", nullptr},
        {"DmeMaterialGroup", "materialList"},
        {"DmeHitboxSet", "hitboxList"},
        {"DmeDefineBoneList", "defineBones"},
        {"DmeBoneMask", "boneWeightList"},
        {"DmeSequenceList", "sequences"},
        {"DmeMaterialGroupList", "materialGroups"},
        {"DmeHitboxSetList", "hitboxSetList"},
        {"DmeBoneMaskList", "boneMaskList"},
    };
    for (const Case& c : cases) {
        // Created by type name and then cast, so a row also proves that the type is registered and
        // derives from CDmeMdlList.
        CDmeMdlList* list = CastElement<CDmeMdlList>(Create(c.type));
        ASSERT_NE(list, nullptr) << c.type;
        CDmAttribute* a = list->GetListAttribute();
        if (!c.listAttribute) {
            EXPECT_EQ(a, nullptr) << c.type;
        } else {
            ASSERT_NE(a, nullptr) << c.type;
            EXPECT_STREQ(a->GetName(), c.listAttribute) << c.type;
        }
    }
    // Offers GetListAttribute without deriving from DmeMdlList, so it cannot be a row of the table
    // above.
    CDmePoseParameterList* poses = Make<CDmePoseParameterList>("poses");
    EXPECT_FALSE(poses->IsA("DmeMdlList"));
    ASSERT_NE(poses->GetListAttribute(), nullptr);
    EXPECT_STREQ(poses->GetListAttribute()->GetName(), "poseParameterList");

    CDmeHitboxSet* set = Make<CDmeHitboxSet>("set");
    // An element of the wrong type is refused with a negative index and takes no place: the hitbox
    // added next gets index 0.
    EXPECT_LT(set->m_HitboxList.AddToTail(CreateTypedElement<CDmeBoneWeight>("w")), 0);
    EXPECT_EQ(set->m_HitboxList.AddToTail(CreateTypedElement<CDmeHitbox>("h")), 0);
    // A group takes other groups but not a plain DmElement.
    CDmeElementGroup* group = Make<CDmeElementGroup>("g");
    EXPECT_LT(group->m_ElementList.AddToTail(Create("DmElement", "plain")), 0);
    EXPECT_EQ(group->m_ElementList.AddToTail(CreateTypedElement<CDmeElementGroup>("inner")), 0);
}

TEST_F(MdlListsTest, SortedSequencesLeaveOutStaleEntries) {
    CDmeSequenceList* list = Make<CDmeSequenceList>("list");
    CDmeSequence* a = Make<CDmeSequence>("a");
    CDmeSequence* gone = Make<CDmeSequence>("gone");
    CDmeMultiSequence* multi = Make<CDmeMultiSequence>("multi");
    list->m_Sequences.AddToTail(multi);
    list->m_Sequences.AddToTail(gone);
    list->m_Sequences.AddToTail(a);
    g_pDataModel->DestroyElement(gone->GetHandle());
    // Three entries beforehand, two expected afterwards: the vector must be replaced. The plain
    // sequence comes out before the multi-sequence although it was added last.
    std::vector<CDmeSequenceBase*> sorted = {a, a, a};
    list->GetSortedSequences(sorted);
    EXPECT_EQ(sorted, (std::vector<CDmeSequenceBase*>{a, multi}));
}

}  // namespace
