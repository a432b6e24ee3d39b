#include "elements/model/elementdescription.h"

#include "elements/model/animcommands.h"
#include "elements/scene/dag.h"
#include "elements/scene/referencelookups.h"
#include "foundation/uuid.h"
#include "modeltestutil.h"

namespace {

using ElementDescriptionTest = ModelElementTest;

TEST_F(ElementDescriptionTest, MessagesNameTypeNameAndId) {
    EXPECT_EQ(FormatElementDescription(nullptr), "NULL(Unknown):\"Unknown\"");
    CDmeAnimCmdSubtract* named = Make<CDmeAnimCmdSubtract>("walk_sub");
    char id[64];
    FormatObjectId(named->GetId().m_Value, id, sizeof(id));
    EXPECT_EQ(FormatElementDescription(named), std::string("DmeAnimCmdSubtract(walk_sub):\"") + id + "\"");
    CDmElement* unnamed = Create("DmeAnimCmdSubtract", "");
    FormatObjectId(unnamed->GetId().m_Value, id, sizeof(id));
    EXPECT_EQ(FormatElementDescription(unnamed), std::string("DmeAnimCmdSubtract():\"") + id + "\"");
    EXPECT_EQ(std::string(id).size(), 36u);
}

TEST_F(ElementDescriptionTest, AChildsReferringDagThroughChildrenIsItsParent) {
    CDmeDag* parent = Make<CDmeDag>("parent");
    CDmeDag* child = Make<CDmeDag>("child");
    parent->AddChild(child);
    EXPECT_EQ(FindReferringDag(child, g_pDataModel->GetSymbol("children")), parent);
    EXPECT_EQ(FindReferringDag(parent, g_pDataModel->GetSymbol("children")), nullptr);
    EXPECT_EQ(FindReferringDag(nullptr), nullptr);
}

}  // namespace
