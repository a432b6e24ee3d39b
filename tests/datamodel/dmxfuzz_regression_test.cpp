// Inputs the DMX fuzzers found that broke a round trip: each must load,
// save in its encoding and load back with the same names and values.
#include <string>

#include "datamodel/dmarray.h"
#include "dmxtestutil.h"

namespace {

class DmxFuzzRegressionTest : public DmxTest {};

// A keyvalues text written by us, read back into file b; the first top-level
// element of the result.
CDmElement* FirstSubkey(CDmElement* root) {
    if (!root) return nullptr;
    const CUtlVector<DmElementHandle_t>& top = root->GetValue<CUtlVector<DmElementHandle_t>>("subkeys");
    return top.Count() > 0 ? g_pDataModel->GetElement(top[0]) : nullptr;
}

}  // namespace

// A key name holding a quote or a backslash was written unescaped, so the
// saved text ended the name early and no longer parsed.
TEST_F(DmxFuzzRegressionTest, KeyValuesKeyNamesWithQuotesAndBackslashesReadBack) {
    // The fuzzer's reproducer: a key read from text whose name holds a quote.
    const std::string reproducer = std::string("\"(\"\n{\n\t\\\"\x82\"\n}\n", 13);
    CDmElement* root = Read(reproducer, "keyvalues", "/tmp/dmxtest/kvq_a.dmx");
    ASSERT_NE(root, nullptr) << log.text;
    const std::string saved = Write("keyvalues", root);
    ASSERT_NE(Read(saved, "keyvalues", "/tmp/dmxtest/kvq_b.dmx"), nullptr) << saved << log.text;

    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/kvq_c.dmx");
    CDmElement* top = Create("root", file);
    CDmElement* block = Create("block \"x\"", file);
    block->SetValueString("say \"hi\" c:\\dir\\", "value \"q\" \\");
    CDmArrayRef<DmElementHandle_t> subkeys;
    subkeys.InitFromElement(top, "subkeys", true);
    subkeys.AddToTail(block->GetHandle());
    const std::string text = Write("keyvalues", top);
    CDmElement* again = FirstSubkey(Read(text, "keyvalues", "/tmp/dmxtest/kvq_d.dmx"));
    ASSERT_NE(again, nullptr) << text << log.text;
    EXPECT_STREQ(again->GetName(), "block \"x\"");
    EXPECT_STREQ(again->GetValueString("say \"hi\" c:\\dir\\"), "value \"q\" \\") << text;
}

// A line break inside a quoted name or value took the tabs of the block it
// was written in, so every save added tabs to the text.
TEST_F(DmxFuzzRegressionTest, KeyValuesLineBreaksInQuotedTextGainNoTabs) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/kvn_a.dmx");
    CDmElement* top = Create("root", file);
    CDmElement* outer = Create("outer", file);
    CDmElement* inner = Create("two\nlines", file);
    inner->SetValueString("key\nbroken", "first\nsecond\n");
    CDmArrayRef<DmElementHandle_t> topKeys, outerKeys;
    topKeys.InitFromElement(top, "subkeys", true);
    topKeys.AddToTail(outer->GetHandle());
    outerKeys.InitFromElement(outer, "subkeys", true);
    outerKeys.AddToTail(inner->GetHandle());

    const std::string first = Write("keyvalues", top);
    CDmElement* readOuter = FirstSubkey(Read(first, "keyvalues", "/tmp/dmxtest/kvn_b.dmx"));
    ASSERT_NE(readOuter, nullptr) << first << log.text;
    CDmElement* readInner = FirstSubkey(readOuter);
    ASSERT_NE(readInner, nullptr) << first;
    EXPECT_STREQ(readInner->GetName(), "two\nlines");
    EXPECT_STREQ(readInner->GetValueString("key\nbroken"), "first\nsecond\n") << first;
    // A second save of what was read is the same text.
    CDmElement* readRoot = g_pDataModel->GetElement(
        g_pDataModel->GetFileRoot(g_pDataModel->FindFileId("/tmp/dmxtest/kvn_b.dmx")));
    ASSERT_NE(readRoot, nullptr);
    EXPECT_EQ(Write("keyvalues", readRoot), first);
}

// An element whose type is named like a value type ("elementid", "int",
// "element") was written in place under that type word, and the reader took
// the word for a value type: the saved text no longer parsed.
TEST_F(DmxFuzzRegressionTest, KeyValues2ElementsTypedLikeValueTypesReadBack) {
    for (const char* type : {"elementid", "int", "element", "element_array", "string"}) {
        SCOPED_TRACE(type);
        ResetDataModel();
        InstallDmxSerializers();
        const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/kvt_a.dmx");
        CDmElement* root = Create("root", file);
        CDmElement* single = g_pDataModel->GetElement(g_pDataModel->CreateElement(type, "single", file));
        CDmElement* listed = g_pDataModel->GetElement(g_pDataModel->CreateElement(type, "listed", file));
        ASSERT_NE(single, nullptr);
        ASSERT_NE(listed, nullptr);
        single->SetValueInt("value", 7);
        root->SetValueElement("single", single);
        CDmArrayRef<DmElementHandle_t> list;
        list.InitFromElement(root, "list", true);
        list.AddToTail(listed->GetHandle());
        const std::string text = Write("keyvalues2", root);
        CDmElement* again = Read(text, "keyvalues2", "/tmp/dmxtest/kvt_b.dmx");
        ASSERT_NE(again, nullptr) << text << log.text;
        CDmElement* readSingle = again->GetValueElement<CDmElement>("single");
        ASSERT_NE(readSingle, nullptr) << text;
        EXPECT_STREQ(readSingle->GetTypeString(), type);
        EXPECT_EQ(readSingle->GetValueInt("value"), 7);
        const CUtlVector<DmElementHandle_t>& readList = again->GetValue<CUtlVector<DmElementHandle_t>>("list");
        ASSERT_EQ(readList.Count(), 1);
        CDmElement* readListed = g_pDataModel->GetElement(readList[0]);
        ASSERT_NE(readListed, nullptr) << text;
        EXPECT_STREQ(readListed->GetTypeString(), type);
        EXPECT_STREQ(readListed->GetName(), "listed");
    }
}
