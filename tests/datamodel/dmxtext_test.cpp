/*
 * Feeds hand-written DMX and KeyValues text to the readers and checks either the elements that
 * come out or the way the read fails. Text goes in through Read as a byte string; a failed read is
 * judged by the ok flag, the message collected in log.text and, in some tests, the number of
 * elements left allocated. DMX bodies are put after kHeader, while the keyvalues texts have no
 * header. The keyvalues tests also check what Write produces.
 */
#include <string>

#include "datamodel/dmarray.h"
#include "dmxtestutil.h"
#include "foundation/uuid.h"

namespace {
const char kHeader[] = "<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n";
const char kId1[] = "01234567-89ab-cdef-0123-456789abcdef";
const char kId2[] = "11234567-89ab-cdef-0123-456789abcdef";
}  // namespace

using KeyValues2Test = DmxTest;

TEST_F(KeyValues2Test, CommentsAndLineNumbersInMessages) {
    // The body has one comment on a line of its own and one behind a value; neither may upset the
    // line count. The value abc is no int, so the read fails there.
    const std::string text = std::string(kHeader) +
                             "// a comment line\n"
                             "\"DmElement\"\n"
                             "{\n"
                             "\t\"id\" \"elementid\" \"" + kId1 + "\" // trailing comment\n"
                             "\t\"count\" \"int\" \"abc\"\n"
                             "}\n";
    bool ok = true;
    EXPECT_EQ(Read(text, "keyvalues2", "/tmp/dmxtest/t.dmx", CR_DELETE_OLD, &ok), nullptr);
    EXPECT_FALSE(ok);
    // The header is line 1, the comment line 2: the bad value is on line 6.
    EXPECT_NE(log.text.find("/tmp/dmxtest/t.dmx(6) : Error reading attribute \"count\"\nDmElement, \n"),
              std::string::npos)
        << log.text;
}

TEST_F(KeyValues2Test, MalformedTextGivesItsMessageAndLeavesNothing) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Some bodies just stop early, others hold a wrong token. A trailing comma in an array is
    // refused because a value must follow it. Array positions in messages count from 0, so the x
    // in second place is reported as element 1. Where two attributes are named a, the second is
    // refused because the name already holds an int.
    const Case cases[] = {
        {"{", "Expecting element type name, didn't find it!"},
        {"\"DmElement\" \"x\"", "Expecting '{', didn't find it!"},
        {"\"DmElement\" { \"a\" }", "Expecting attribute type for attribute a, didn't find it!"},
        {"\"DmElement\" { \"a\" \"int\" \"1\"", "Expecting '}', didn't find it!"},
        {"\"DmElement\" { [ }", "Expecting attribute name, didn't find it!"},
        {"\"DmElement\" { \"a\" \"int\" \"1", "Unexpected EOF in quoted string"},
        {"\"DmElement\" { \"id\" \"elementid\" \"nope\" }", "Encountered invalid element ID data!"},
        {"\"DmElement\" { \"a\" \"element\" \"nope\" }", "Invalid format for element ID encountered for attribute \"a\""},
        {"\"DmElement\" { \"a\" \"int_array\" [ \"1\" \"2\" ] }", "Expecting ',', didn't find it!"},
        {"\"DmElement\" { \"a\" \"int_array\" [ \"1\", ] }", "Expecting array attribute value, didn't find it!"},
        {"\"DmElement\" { \"a\" \"int_array\" [ \"1\", \"x\" ] }", "Error reading in array attribute \"a\" element 1"},
        {"\"DmElement\" { \"a\" \"int_array\" [ \"1\"", "Expecting ']', didn't find it!"},
        {"\"DmElement\" { \"a\" \"int\" \"1\" \"a\" \"float\" \"2\" }",
         "Attempted to read an attribute (\"a\") of an inappropriate type float!"},
        {"\"TestAbstractThing\" { }", "Element uses abstract element type TestAbstractThing"},
        {"\"DmElement\" { \"a\" \"element_array\" [ \"element\" ] }", "Expecting element reference, didn't find it!"},
    };
    // Taken once before the loop, so an element left behind by one body would also show up in the
    // later ones.
    const int before = g_pDataModel->GetAllocatedElementCount();
    for (const Case& c : cases) {
        log.text.clear();
        bool ok = true;
        Read(std::string(kHeader) + c.body, "keyvalues2", "/tmp/dmxtest/bad.dmx", CR_DELETE_OLD, &ok);
        EXPECT_FALSE(ok) << c.body;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << c.body << "\n" << log.text;
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), before) << c.body;
    }
}

// The braces are left open, so this text could fail at its end anyway; the search for the nesting
// message is what proves that the depth limit stopped it.
TEST_F(KeyValues2Test, DeepNestingIsRefused) {
    std::string text = kHeader;
    text += "\"DmElement\" {\n";
    for (int i = 0; i < 5000; ++i) text += "\"c\" \"DmElement\" {\n";
    bool ok = true;
    Read(text, "keyvalues2", "/tmp/dmxtest/deep.dmx", CR_DELETE_OLD, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.text.find("nested more than"), std::string::npos);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

TEST_F(KeyValues2Test, ForwardReferencesEmptyValuesAndLongTokens) {
    const std::string longText(100000, 'y');
    // The root names kId2 before the element with that id appears in the text, so the link can be
    // made only once the second element has been read.
    const std::string text = std::string(kHeader) +
                             "\"DmElement\" {\n"
                             " \"id\" \"elementid\" \"" + kId1 + "\"\n"
                             " \"later\" \"element\" \"" + kId2 + "\"\n"
                             " \"nothing\" \"element\" \"\"\n"
                             " \"long\" \"string\" \"" + longText + "\"\n"
                             "}\n"
                             "\"DmElement\" { \"id\" \"elementid\" \"" + kId2 + "\" \"name\" \"string\" \"second\" }\n";
    CDmElement* root = Read(text, "keyvalues2");
    ASSERT_NE(root, nullptr) << log.text;
    ASSERT_NE(root->GetValueElement<CDmElement>("later"), nullptr);
    EXPECT_STREQ(root->GetValueElement<CDmElement>("later")->GetName(), "second");
    // An empty id still makes the attribute. Looking for it first tells a null reference apart
    // from an attribute that was dropped.
    ASSERT_TRUE(root->HasAttribute("nothing", AT_ELEMENT));
    EXPECT_EQ(root->GetValueElementHandle("nothing"), DMELEMENT_HANDLE_INVALID);
    EXPECT_EQ(std::string(root->GetValueString("long")), longText);
}

// Quoted text keeps its escapes' characters and its line ends, which count
// toward the line numbers of later messages.
TEST_F(KeyValues2Test, QuotedTextWithEscapesAndLineEnds) {
    // Left without its closing brace so that the two reads can end it differently. In the text the
    // quote and the backslash inside the value each have a backslash before them, which is gone
    // after reading.
    const std::string body = "\"DmElement\" {\n"
                             " \"id\" \"elementid\" \"" + std::string(kId1) + "\"\n"
                             " \"text\" \"string\" \"a\\\"b\\\\c\nd\"\n";
    CDmElement* root = Read(std::string(kHeader) + body + "}\n", "keyvalues2");
    ASSERT_NE(root, nullptr) << log.text;
    EXPECT_STREQ(root->GetValueString("text"), "a\"b\\c\nd");

    bool ok = true;
    // The added attribute comes after the value that spans two lines, so its error shows whether
    // the break inside the quotes was counted.
    EXPECT_EQ(Read(std::string(kHeader) + body + " \"count\" \"int\" \"abc\"\n}\n", "keyvalues2",
                   "/tmp/dmxtest/q.dmx", CR_DELETE_OLD, &ok),
              nullptr);
    EXPECT_FALSE(ok);
    // Header 1, element 2, id 3, text 4 and 5: the bad value is on line 6.
    EXPECT_NE(log.text.find("/tmp/dmxtest/q.dmx(6) : Error reading attribute \"count\""), std::string::npos)
        << log.text;
}

TEST_F(KeyValues2Test, ConflictModes) {
    DmObjectId_t id;
    ASSERT_TRUE(ParseObjectId(kId1, id.m_Value));
    const std::string text = std::string(kHeader) + "\"DmElement\" { \"id\" \"elementid\" \"" + kId1 +
                             "\" \"name\" \"string\" \"read\" }\n";
    struct Case {
        DmConflictResolution_t mode;
        const char* rootName;  // name of the root read
        const char* existingHandleName;  // what the old element's handle resolves to
        bool rootHasId;
    };
    // With CR_DELETE_NEW the existing element itself comes back as the root. The two copy modes
    // keep both elements, so the old handle still finds the old one and the element read has a
    // different id.
    const Case cases[] = {
        {CR_DELETE_NEW, "existing", "existing", true},
        // The element read takes over the replaced element's handle.
        {CR_DELETE_OLD, "read", "read", true},
        {CR_COPY_NEW, "read", "existing", false},
        {CR_FORCE_COPY, "read", "existing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The previous round leaves an element with this id behind, which would clash with the one
        // created next.
        ResetDataModel();
        const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/other.dmx");
        const DmElementHandle_t existing = g_pDataModel->CreateElement("DmElement", "existing", file, &id);
        ASSERT_NE(existing, DMELEMENT_HANDLE_INVALID);
        CDmElement* root = Read(text, "keyvalues2", "/tmp/dmxtest/conflict.dmx", c.mode);
        ASSERT_NE(root, nullptr) << log.text;
        EXPECT_STREQ(root->GetName(), c.rootName);
        ASSERT_NE(g_pDataModel->GetElement(existing), nullptr);
        EXPECT_STREQ(g_pDataModel->GetElement(existing)->GetName(), c.existingHandleName);
        EXPECT_EQ(root->GetId() == id, c.rootHasId);
    }
}

using KeyValuesTest = DmxTest;

TEST_F(KeyValuesTest, ValuesInferTheirTypes) {
    // A plain 7 becomes an int, while 7.0 and 1e5 become floats. Two, three or four numbers make a
    // vector of that size, and text that is not wholly numeric, such as 12abc, stays a string.
    const char* text =
        "\"model\"\n{\n"
        "  \"Origin\" \"1 2 3\"\n"
        "  \"count\" \"7\"\n"
        "  \"scale\" \"7.0\"\n"
        "  \"big\" \"1e5\"\n"
        "  \"mixed\" \"12abc\"\n"
        "  \"label\" \"abc\"\n"
        "  \"uv\" \"0.5 1\"\n"
        "  \"plane\" \"1 2 3 4\"\n"
        "  \"name\" \"box\"\n"
        "  \"inner\" { \"depth\" \"1\" }\n"
        "}\n"
        "\"lonely\" \"value\"\n";
    CDmElement* root = Read(text, "keyvalues");
    ASSERT_NE(root, nullptr) << log.text;
    EXPECT_STREQ(root->GetName(), "root");
    const CUtlVector<DmElementHandle_t>& top = root->GetValue<CUtlVector<DmElementHandle_t>>("subkeys");
    ASSERT_EQ(top.Count(), 2);
    CDmElement* model = g_pDataModel->GetElement(top[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetName(), "model");
    struct Case {
        const char* name;
        DmAttributeType_t type;
    };
    // The type is checked along with the name, because a key could exist with a wrongly inferred
    // type. The key "name" is stored as "_name", as the element's own name already holds the key
    // of the block, here "model".
    for (const Case& c : {Case{"origin", AT_VECTOR3}, Case{"count", AT_INT}, Case{"scale", AT_FLOAT},
                          Case{"big", AT_FLOAT}, Case{"mixed", AT_STRING}, Case{"label", AT_STRING},
                          Case{"uv", AT_VECTOR2}, Case{"plane", AT_VECTOR4}, Case{"_name", AT_STRING}})
        EXPECT_TRUE(model->HasAttribute(c.name, c.type)) << c.name;
    EXPECT_EQ(model->GetValueInt("count"), 7);
    EXPECT_FLOAT_EQ(model->GetValueFloat("big"), 100000.0f);
    EXPECT_STREQ(model->GetValueString("_name"), "box");
    EXPECT_EQ(model->GetValueVector("origin"), Vector(1, 2, 3));
    // A block inside a block lands in the subkeys of its own parent, not among the attributes.
    const CUtlVector<DmElementHandle_t>& inner = model->GetValue<CUtlVector<DmElementHandle_t>>("subkeys");
    ASSERT_EQ(inner.Count(), 1);
    EXPECT_EQ(g_pDataModel->GetElement(inner[0])->GetValueInt("depth"), 1);
    CDmElement* lonely = g_pDataModel->GetElement(top[1]);
    ASSERT_NE(lonely, nullptr);
    EXPECT_STREQ(lonely->GetName(), "lonely");

    // Written back: "_name" as "name", numbers bare, vectors quoted.
    const std::string out = Write("keyvalues", root);
    // The key read as Origin comes out in lower case, and the float read from 7.0 is written as 7.
    EXPECT_NE(out.find("\"model\"\n{\n\t\"origin\" \"1 2 3\"\n\t\"count\" 7\n\t\"scale\" 7\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\t\"name\" \"box\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t\"inner\"\n\t{\n\t\t\"depth\" 1\n\t}\n"), std::string::npos) << out;
}

TEST_F(KeyValuesTest, RootWithoutSubkeysWritesNothingAndBadTextFails) {
    CDmElement* root = Create("root", g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/kv.dmx"));
    // Write itself expects the serializer to succeed, so the empty string is a valid result here
    // and not a sign of failure.
    EXPECT_EQ(Write("keyvalues", root), "");
    bool ok = true;
    EXPECT_EQ(Read("\"a\" { \"b\" \"c\"", "keyvalues", "/tmp/dmxtest/kvbad.dmx", CR_DELETE_OLD, &ok), nullptr);
    EXPECT_FALSE(ok);
}
