/*
 * Checks the "kmf" map encoding in both directions. Reading sorts top-level blocks into two arrays
 * of the root, "entities" for entity blocks and "other" for the rest, and keeps the highest id met
 * in maxBrovekId. Writing puts the blocks in a fixed order with names in lower case, so several
 * tests load the written text again after a reset and compare values instead of the whole text.
 * Other tests cover entities that make the whole read fail, deep nesting, and a cycle that the
 * writer has to refuse.
 */
#include "datamodel/dmarray.h"
#include "importer_testutil.h"

namespace {

// The ids are spread so that the highest, 9, sits in the editor block inside entity 7. "Solid" and
// "Origin" have capitals to show how block and key names are treated, and "rgba" and "pair" hold
// four and two numbers to show which counts become vectors.
const char kMap[] =
    "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\n"
    "cameras\n{\n\t\"activecamera\" \"-1\"\n}\n"
    "world\n{\n"
    "\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n"
    "\tSolid\n\t{\n\t\t\"id\" \"2\"\n\t\t\"name\" \"box\"\n\t}\n"
    "}\n"
    "entity\n{\n"
    "\t\"id\" \"7\"\n\t\"classname\" \"info_player_start\"\n"
    "\t\"Origin\" \"0 0 64\"\n\t\"rgba\" \"1 2 3 4\"\n\t\"pair\" \"1 2\"\n"
    "\teditor\n\t{\n\t\t\"color\" \"0 255 0\"\n\t\t\"id\" \"9\"\n\t\t\"visgroupshown\" \"1\"\n"
    "\t\t\"logicalpos\" \"[0 500]\"\n\t}\n"
    "\tconnections\n\t{\n\t\t\"OnTrigger\" \"a,b\"\n\t}\n"
    "}\n";

class KmfTest : public ImporterTest {};

TEST_F(KmfTest, EntitiesBlocksAndTheHighestId) {
    CDmElement* root = Load("a.kmf", kMap, "kmf");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "KMF");
    // The entity's own id is 7, so 9 shows that nested blocks are counted too.
    EXPECT_EQ(root->GetValueInt("maxBrovekId"), 9);

    const std::vector<CDmElement*> other = Elements(root, "other");
    // versioninfo, cameras and world, in the order of the text; the entity block is not among
    // them.
    ASSERT_EQ(other.size(), 3u);
    EXPECT_STREQ(other[2]->GetName(), "world");
    EXPECT_EQ(Text(other[2], "classname"), "worldspawn");
    const std::vector<CDmElement*> solids = Elements(other[2], "subkeys");
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_STREQ(solids[0]->GetName(), "Solid");
    // The element's name already holds the block's name, so a key called "name" is kept as
    // "__name". The writer turns it back into "name".
    EXPECT_EQ(Text(solids[0], "__name"), "box");

    const std::vector<CDmElement*> entities = Elements(root, "entities");
    ASSERT_EQ(entities.size(), 1u);
    CDmElement* entity = entities[0];
    EXPECT_STREQ(entity->GetTypeString(), "DmeKMFEntity");
    // The id becomes the element's name and is no longer an attribute.
    EXPECT_STREQ(entity->GetName(), "7");
    EXPECT_EQ(entity->FindAttribute("id"), nullptr);
    // Keys of an entity are stored in lower case. Three numbers become a Vector and four a
    // four-part vector, while two remain a string.
    EXPECT_EQ(TypeOf(entity, "origin"), AT_VECTOR3);
    EXPECT_EQ(entity->FindAttribute("origin")->GetValue<Vector>().z, 64.0f);
    EXPECT_TRUE(entity->FindAttribute("origin")->IsFlagSet(FATTRIB_USERDEFINED));
    EXPECT_EQ(TypeOf(entity, "rgba"), AT_VECTOR4);
    EXPECT_EQ(TypeOf(entity, "pair"), AT_STRING);
    // The editor block hangs on an attribute of its own, and its keys get fixed types. The color
    // in the text has three parts, and alpha is filled in as 255. The logicalpos stays text,
    // brackets included.
    CDmElement* editor = entity->GetValueElement<CDmElement>("editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetValueInt("id"), 9);
    EXPECT_EQ(editor->FindAttribute("color")->GetValue<Color>(), Color(0, 255, 0, 255));
    EXPECT_TRUE(editor->GetValueBool("visgroupshown"));
    EXPECT_EQ(Text(editor, "logicalpos"), "[0 500]");
    // This is the connections block. The editor block is not listed here a second time.
    ASSERT_EQ(Elements(entity, "other").size(), 1u);
}

// In the source the cameras come before the world; the writer puts them after the entities.
TEST_F(KmfTest, WrittenMapOrderAndReadBack) {
    CDmElement* root = Load("a.kmf", kMap, "kmf");
    ASSERT_NE(root, nullptr);
    const std::string written = Save("kmf", root);
    const size_t versioninfo = written.find("versioninfo\n{");
    const size_t world = written.find("world\n{");
    const size_t entity = written.find("entity\n{");
    const size_t cameras = written.find("cameras\n{");
    // One check is enough for all four positions: npos is the largest value, so when the chain of
    // comparisons below holds and cameras was found, the other three were found as well.
    ASSERT_NE(cameras, std::string::npos) << written;
    EXPECT_LT(versioninfo, world);
    EXPECT_LT(world, entity);
    EXPECT_LT(entity, cameras);
    // The solid keeps its spelling in the element but is written lowercased.
    EXPECT_NE(written.find("\tsolid\n\t{\n\t\t\"name\" \"box\"\n"), std::string::npos) << written;
    // rfind with position 0 tests whether the text starts with this string. The id must come first
    // in the block, although it was taken from the element's name and not from an attribute.
    EXPECT_EQ(written.substr(entity).rfind("entity\n{\n\t\"id\" \"7\"\n", 0), 0u) << written.substr(entity);
    const std::string editorBlock =
        "\teditor\n\t{\n\t\t\"color\" \"0 255 0\"\n\t\t\"id\" \"9\"\n\t\t\"visgroupshown\" \"1\"\n"
        "\t\t\"logicalpos\" \"[0 500]\"\n\t}\n}\n";
    // The editor block must be the last thing in the entity, right before the cameras. The
    // connections, which followed it in the source, are therefore written earlier.
    EXPECT_EQ(written.compare(cameras - editorBlock.size(), editorBlock.size(), editorBlock), 0) << written;
    // These attributes serve the loaded tree and have no place in the map text.
    EXPECT_EQ(written.find("maxBrovekId"), std::string::npos);
    EXPECT_EQ(written.find("editorType"), std::string::npos);

    ResetDataModel();
    CDmElement* again = Load("b.kmf", written, "kmf");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetValueInt("maxBrovekId"), 9);
    const std::vector<CDmElement*> entities = Elements(again, "entities");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0]->FindAttribute("origin")->GetValue<Vector>().z, 64.0f);
    EXPECT_EQ(Text(entities[0], "pair"), "1 2");
}

// One bad entity fails the whole read: no file id is handed back and no element stays behind, not
// even the root.
TEST_F(KmfTest, BrokenEntitiesFailTheRead) {
    const char* const maps[] = {
        "entity\n{\n\t\"id\" \"3\"\n\t\"origin\" \"0 0 0\"\n}\n",        // no classname
        "entity\n{\n\t\"classname\" \"light\"\n\t\"target\" \"\"\n}\n",  // empty text
    };
    for (const char* map : maps) {
        SCOPED_TRACE(map);
        // Without this the second map could pass on the message logged for the first.
        log.text.clear();
        DmFileId_t file = DMFILEID_INVALID;
        EXPECT_EQ(Load("bad.kmf", map, "kmf", &file), nullptr);
        EXPECT_EQ(file, DMFILEID_INVALID);
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
        EXPECT_NE(log.text.find("Error importing KMF element entity\n"), std::string::npos);
    }
}

// When a plain "editor" key comes before an editor block, the key keeps the attribute and the
// block is dropped. Its id of 4 is not counted, so the maximum stays 0. The entity has no id of
// its own and is named "-1". The writer then leaves out the string too.
TEST_F(KmfTest, AValuedEditorKeyStaysAString) {
    CDmElement* root = Load("e.kmf",
                            "entity\n{\n\t\"classname\" \"light\"\n\t\"editor\" \"x\"\n"
                            "\teditor\n\t{\n\t\t\"id\" \"4\"\n\t}\n}\n",
                            "kmf");
    ASSERT_NE(root, nullptr);
    CDmElement* entity = Elements(root, "entities").at(0);
    EXPECT_STREQ(entity->GetName(), "-1");
    EXPECT_EQ(Text(entity, "editor"), "x");
    EXPECT_EQ(root->GetValueInt("maxBrovekId"), 0);
    EXPECT_EQ(Save("kmf", root).find("editor"), std::string::npos);
}

// The text holds \" twice, one single backslash before "maps" and a doubled one at the end. The
// reader keeps the single one and turns the doubled one into one. The last backslash has to be
// escaped when written, or it would swallow the closing quote.
TEST_F(KmfTest, StringValuesAreEscapedForTheReader) {
    CDmElement* root = Load("q.kmf", "world\n{\n\t\"message\" \"say \\\"hi\\\" to c:\\maps\\\\\"\n}\n", "kmf");
    ASSERT_NE(root, nullptr);
    const std::string message = Text(Elements(root, "other").at(0), "message");
    EXPECT_EQ(message, "say \"hi\" to c:\\maps\\");
    const std::string written = Save("kmf", root);
    // message is a std::string of its own, so it outlives the elements that the reset removes.
    ResetDataModel();
    CDmElement* again = Load("q2.kmf", written, "kmf");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(Elements(again, "other").at(0), "message"), message) << written;
}

// A name with a space would be read as two tokens without the quotes. It is also written in lower
// case, so it reads back as "my group" and not as "My Group".
TEST_F(KmfTest, ABlockNameThatIsNotOneTokenIsQuoted) {
    CDmElement* root = Load("n.kmf", "world\n{\n\t\"My Group\"\n\t{\n\t\t\"a\" \"b\"\n\t}\n}\n", "kmf");
    ASSERT_NE(root, nullptr);
    const std::string written = Save("kmf", root);
    EXPECT_NE(written.find("\t\"my group\"\n\t{\n"), std::string::npos) << written;
    ResetDataModel();
    CDmElement* again = Load("n2.kmf", written, "kmf");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(Elements(Elements(again, "other").at(0), "subkeys").at(0)->GetName(), "my group");
}

// Ninety blocks, each inside the one before, with ids 0 to 89. A maximum of 89 shows that the
// innermost block was reached.
TEST_F(KmfTest, DeepAndCyclicBlocks) {
    std::string deep;
    for (int i = 0; i < 90; ++i) deep += "b\n{\n\"id\" \"" + std::to_string(i) + "\"\n";
    for (int i = 0; i < 90; ++i) deep += "}\n";
    CDmElement* root = Load("deep.kmf", deep, "kmf");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetValueInt("maxBrovekId"), 89);
    ResetDataModel();
    // A cycle through "subkeys" has no text form: the writer fails rather
    // than write without end.
    CDmElement* map = Load("w.kmf", "world\n{\n\t\"id\" \"1\"\n\tsolid\n\t{\n\t}\n}\n", "kmf");
    ASSERT_NE(map, nullptr);
    CDmElement* world = Elements(map, "other").at(0);
    CDmElement* solid = Elements(world, "subkeys").at(0);
    // Puts the world into its own solid, so that following "subkeys" leads from world to solid and
    // back to world. The solid is empty in the text but must still have the attribute, since its
    // pointer is used directly.
    CDmArrayAttributeOp<DmElementHandle_t>(solid->FindAttribute("subkeys")).AddToTail(world->GetHandle());
    // Starts as true, so the false below must have been set by Save.
    bool ok = true;
    Save("kmf", map, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
