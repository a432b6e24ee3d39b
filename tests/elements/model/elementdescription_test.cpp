/*
 * Checks the text that names an element in messages, and the lookups that follow references
 * backwards to the dag or channels pointing at an element. Elements are linked through AddChild or
 * SetOutput and then searched for from the far end of the link. Both lookups can be narrowed to
 * one attribute name.
 */
#include "elements/model/elementdescription.h"

#include "elements/model/animcommands.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmechannel.h"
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
    // An empty name still leaves its parentheses, so the text keeps its shape of type, name and
    // quoted id.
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
    // Holding a children attribute does not make the parent referred to; only a dag that lists it
    // there would count.
    EXPECT_EQ(FindReferringDag(parent, g_pDataModel->GetSymbol("children")), nullptr);
    EXPECT_EQ(FindReferringDag(nullptr), nullptr);
}

TEST_F(ElementDescriptionTest, ReferringChannelsByNameAndFile) {
    const DmFileId_t fileA = g_pDataModel->FindOrCreateFileId("/tmp/lookups/a.dmx");
    const DmFileId_t fileB = g_pDataModel->FindOrCreateFileId("/tmp/lookups/b.dmx");
    CDmElement* driven = Create("DmElement", "driven", fileA);
    driven->SetValueFloat("x", 0.0f);
    CDmeChannel* near = CreateTypedElement<CDmeChannel>("near", fileA);
    CDmeChannel* far = CreateTypedElement<CDmeChannel>("far", fileB);
    near->SetOutput(driven, "x");
    far->SetOutput(driven, "x");
    std::vector<CDmElement*> found;
    EXPECT_TRUE(FindReferringChannels(found, driven));
    EXPECT_EQ(found, (std::vector<CDmElement*>{near, far}));
    found.clear();
    // The true flag keeps only channels in the driven element's own file: near shares a.dmx with
    // it, while far sits in b.dmx and drops out.
    EXPECT_TRUE(FindReferringChannels(found, driven, CUtlSymbolLarge(), true));
    EXPECT_EQ(found, (std::vector<CDmElement*>{near}));
    found.clear();
    // Both channels refer to driven through another attribute, so this filter leaves nothing.
    EXPECT_FALSE(FindReferringChannels(found, driven, g_pDataModel->GetSymbol("fromElement")));
    // Entries from before the call count.
    found = {near};
    EXPECT_TRUE(FindReferringChannels(found, Create("DmElement", "alone")));
}

}  // namespace
