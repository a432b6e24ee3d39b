/*
 * Checks which parts of an IK rule belong to it and which are shared, first by copying a rule and
 * then by reading one from text.
 */
#include "elements/model/ikdescription.h"

#include "modeltestutil.h"

namespace {

using IkDescriptionTest = ModelElementTest;

TEST_F(IkDescriptionTest, ACopiedRuleGetsItsOwnRangeAndSharesTheChain) {
    CDmeIkRule* rule = Make<CDmeIkRule>("rule");
    CDmeIkChain* chain = Make<CDmeIkChain>("leftleg");
    rule->m_IkChain.Set(chain);
    ASSERT_NE(rule->m_Range.GetElement(), nullptr);
    rule->m_Range->m_nEndFrame.Set(12);

    CDmeIkRule* copy = Make<CDmeIkRule>("copy");
    // Even a shallow copy must not share the range, or editing one rule's frames would change the
    // other's. The chain stays a plain reference to the same element.
    rule->CopyAttributesTo(copy, TD_SHALLOW);
    EXPECT_EQ(copy->m_IkChain.GetElement(), chain);
    ASSERT_NE(copy->m_Range.GetElement(), nullptr);
    EXPECT_NE(copy->m_Range.GetElement(), rule->m_Range.GetElement());
    EXPECT_EQ(copy->m_Range->m_nEndFrame.Get(), 12);
}

TEST_F(IkDescriptionTest, ARuleReadWithoutARangeHasNone) {
    // The text gives only a bone name, so the use type of 1 is a default, whereas the range stays
    // null instead of being created as it is for a rule made in code.
    const char* text =
        "<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n\"DmeIkTouchRule\"\n{\n\"boneName\" \"string\" "
        "\"hand\"\n}\n";
    CDmeIkTouchRule* rule = CastElement<CDmeIkTouchRule>(Read(text, "keyvalues2", "/tmp/iktest/r.dmx"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->m_Range.GetElement(), nullptr);
    EXPECT_EQ(rule->m_nUseType.Get(), 1);
    EXPECT_STREQ(rule->m_sBoneName.GetString(), "hand");
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 1);
}

}  // namespace
