/*
 * Checks the "commentary" encoding, which builds the same kind of tree as "keyvalues" but gives
 * certain entity blocks a type of their own. Blocks nest through the "subkeys" array, so the tests
 * walk down from the root with Elements and look at the type of each block. They also check that
 * this typing ends with the read, whether it failed or succeeded, and that it is made anew when a
 * saved file is restored.
 */
#include "importer_testutil.h"

namespace {

class CommentaryTest : public ImporterTest {};

// The case of the name counts and more may follow it: "entity" and "entity_2" become commentary
// nodes, "Entity" does not. Depth counts as well, so the "entity" block within "inner" stays a
// plain DmElement.
TEST_F(CommentaryTest, FirstLevelEntityBlocksBecomeCommentaryNodes) {
    CDmElement* root = Load("c.txt",
                            "\"Entities\" {\n"
                            "  \"entity\" { \"origin\" \"1 2 3\" \"inner\" { \"entity\" { \"a\" \"b\" } } }\n"
                            "  \"entity_2\" { \"a\" \"b\" }\n"
                            "  \"Entity\" { \"a\" \"b\" }\n"
                            "  \"other\" { \"a\" \"b\" }\n"
                            "}\n",
                            "commentary");
    ASSERT_NE(root, nullptr);
    const std::vector<CDmElement*> top = Elements(root, "subkeys");
    ASSERT_EQ(top.size(), 1u);
    const std::vector<CDmElement*> nodes = Elements(top[0], "subkeys");
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_STREQ(nodes[0]->GetTypeString(), "DmeCommentaryNodeEntity");
    EXPECT_STREQ(nodes[1]->GetTypeString(), "DmeCommentaryNodeEntity");
    EXPECT_STREQ(nodes[2]->GetTypeString(), "DmElement");
    EXPECT_STREQ(nodes[3]->GetTypeString(), "DmElement");
    const CDmElement* inner = Elements(nodes[0], "subkeys").at(0);
    EXPECT_STREQ(Elements(inner, "subkeys").at(0)->GetTypeString(), "DmElement");
    // The node type must be known to the data model; creating it may not log a warning.
    EXPECT_EQ(log.text.find("unknown element type"), std::string::npos) << log.text;

    // Written as the keyvalues encoding writes the tree.
    EXPECT_EQ(Save("commentary", root), Save("keyvalues", root));
}

// The first text lacks its last closing brace, so the read fails after the entity block was met.
// The plain keyvalues read that follows must not give out the commentary type, so the lookup has
// to be dropped on the failure path too.
TEST_F(CommentaryTest, NoTypeLookupOutlivesARead) {
    EXPECT_EQ(Load("bad.txt", "\"Entities\" { \"entity\" { \"a\" \"b\" }", "commentary"), nullptr);
    CDmElement* root = Load("plain.txt", "\"Entities\" { \"entity\" { \"a\" \"b\" } }", "keyvalues");
    ASSERT_NE(root, nullptr);
    const CDmElement* entity = Elements(Elements(root, "subkeys").at(0), "subkeys").at(0);
    EXPECT_STREQ(entity->GetTypeString(), "DmElement");

    // The same check after a read that succeeds.
    ASSERT_NE(Load("good.txt", "\"Entities\" { \"entity\" { \"a\" \"b\" } }", "commentary"), nullptr);
    root = Load("plain2.txt", "\"Entities\" { \"entity\" { \"a\" \"b\" } }", "keyvalues");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(Elements(Elements(root, "subkeys").at(0), "subkeys").at(0)->GetTypeString(), "DmElement");
}

// Goes through a real file with SaveToFile and RestoreFromFile. The file does not hold the node
// type, so the reader has to derive it again from the block's name and depth.
TEST_F(CommentaryTest, ASavedCommentaryReadsBackWithItsNodes) {
    CDmElement* root = Load("c.txt", "\"Entities\" { \"entity\" { \"origin\" \"1 2 3\" } }", "commentary");
    ASSERT_NE(root, nullptr);
    const std::string path = dir + "/saved.txt";
    ASSERT_TRUE(g_pDmSerializers->SaveToFile(path.c_str(), nullptr, "commentary", nullptr, root));
    ResetDataModel();
    CDmElement* again = nullptr;
    ASSERT_NE(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, "commentary", &again), DMFILEID_INVALID);
    const CDmElement* node = Elements(Elements(again, "subkeys").at(0), "subkeys").at(0);
    EXPECT_STREQ(node->GetTypeString(), "DmeCommentaryNodeEntity");
    // The text "1 2 3" is read as a vector, so y is 2.
    EXPECT_EQ(node->FindAttribute("origin")->GetValue<Vector>().y, 2.0f);
}

}  // namespace
