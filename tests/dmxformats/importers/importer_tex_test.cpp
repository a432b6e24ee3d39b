/*
 * Checks the "tex_kiln1" reader, which turns lines of texture options into a root element and an
 * ordered list of processors. Simple options become attributes of the root, while others add a
 * processor or set values on the mipmap one. Tests load a short text and inspect the root, the
 * processor types or the log. The encoding reads but does not write, and a key without a value
 * makes the whole read fail.
 */
#include "importer_testutil.h"

namespace {

class TexTest : public ImporterTest {
protected:
    CDmElement* LoadSettings(const std::string& text, DmFileId_t* file = nullptr) {
        return Load("t.txt", text, "tex_kiln1", file);
    }
    // Lists the type names in array order, so a comparison checks both which processors exist and
    // in what order.
    static std::vector<std::string> ProcessorTypes(const CDmElement* root) {
        std::vector<std::string> out;
        for (const CDmElement* p : Elements(root, "processors")) out.push_back(p->GetTypeString());
        return out;
    }
};

TEST_F(TexTest, AnEmptyFileGivesTheRootAndOneMipmapProcessor) {
    CDmElement* root = LoadSettings("");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetTypeString(), "DmePrecompiledTexture");
    EXPECT_STREQ(root->GetName(), "root");
    EXPECT_EQ(Text(root, "imageFileName"), "__unspecified_texture");
    const std::vector<CDmElement*> processors = Elements(root, "processors");
    ASSERT_EQ(processors.size(), 1u);
    const CDmElement* mip = processors[0];
    EXPECT_STREQ(mip->GetTypeString(), "DmeTP_ComputeMipmaps");
    EXPECT_STREQ(mip->GetName(), "computeMipmaps");
    // The type is checked beside the value to show that the attribute exists and does not merely
    // read as false or zero.
    EXPECT_EQ(TypeOf(mip, "noNiceFiltering"), AT_BOOL);
    EXPECT_FALSE(mip->GetValueBool("noNiceFiltering"));
    EXPECT_FALSE(mip->GetValueBool("alphaTestDownsampling"));
    EXPECT_EQ(TypeOf(mip, "alphaTestDownsampleThreshhold"), AT_FLOAT);
    EXPECT_EQ(mip->GetValueFloat("alphaTestDownsampleThreshhold"), 0.0f);
    EXPECT_EQ(mip->GetValueFloat("alphaTestDownsampleHiFreqThreshhold"), 0.0f);
}

// The mipmap processor disappears when nomip and nolod are both set; nomip alone keeps it. Each
// numchannels line adds a processor of its own, even when repeated, and these come before the
// mipmap one.
TEST_F(TexTest, OptionsAndTheirProcessors) {
    struct Case {
        const char* text;
        std::vector<std::string> processors;
    };
    // The third row repeats the second with mixed case, "\r\n" line ends, a quoted value and a
    // trailing comment, and must give the same result.
    const Case cases[] = {
        {"nomip 1\n", {"DmeTP_ComputeMipmaps"}},
        {"nomip 1\nnolod 1\n", {}},
        {"NoMip 1\r\nNOLOD \"1\"   // both\n", {}},
        {"numchannels 3\nnumchannels 1\n",
         {"DmeTP_ChangeColorChannels", "DmeTP_ChangeColorChannels", "DmeTP_ComputeMipmaps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResetDataModel();
        CDmElement* root = LoadSettings(c.text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(ProcessorTypes(root), c.processors);
    }
}

TEST_F(TexTest, OptionValues) {
    CDmElement* root = LoadSettings(
        "# a comment line\n"
        "pointsample 1\ntrilinear 1\nanisotropic 0\n"
        "startframe 2\nendframe 5\ncubemap 7\nclamps 1\nclampt 0\nnodebug 1\ndxt5 1\nnocompress 0\n"
        "nonice 1\nalphatest 1\nalphatest_threshhold 0.25\nalphatest_hifreq_threshhold 0.75\n"
        "numchannels 2\nbogus 1\n");
    ASSERT_NE(root, nullptr);
    // Filter options with a zero value are skipped and the last one that is set wins: pointsample,
    // then trilinear, while "anisotropic 0" changes nothing.
    EXPECT_EQ(root->GetValueInt("filterType"), 2);
    EXPECT_EQ(root->GetValueInt("startFrame"), 2);
    EXPECT_EQ(root->GetValueInt("endFrame"), 5);
    // "cubemap 7" gives 1, so the number acts as a switch and is not stored.
    EXPECT_EQ(root->GetValueInt("textureType"), 1);
    EXPECT_TRUE(root->GetValueBool("clamps"));
    // Unlike a filter option, "clampt 0" still creates its attribute, holding false.
    EXPECT_EQ(TypeOf(root, "clampt"), AT_BOOL);
    EXPECT_TRUE(root->GetValueBool("noDebugOverride"));
    EXPECT_TRUE(root->GetValueBool("hintDxt5Compression"));
    EXPECT_FALSE(root->GetValueBool("noCompression"));
    const std::vector<CDmElement*> processors = Elements(root, "processors");
    // numchannels comes after the mipmap options in the text, yet its processor is first in the
    // list.
    ASSERT_EQ(processors.size(), 2u);
    EXPECT_EQ(processors[0]->GetValueInt("maxChannels"), 2);
    EXPECT_TRUE(processors[1]->GetValueBool("noNiceFiltering"));
    EXPECT_TRUE(processors[1]->GetValueBool("alphaTestDownsampling"));
    EXPECT_EQ(processors[1]->GetValueFloat("alphaTestDownsampleThreshhold"), 0.25f);
    EXPECT_EQ(processors[1]->GetValueFloat("alphaTestDownsampleHiFreqThreshhold"), 0.75f);
    // An unknown key is reported and skipped, and the read still succeeds.
    EXPECT_NE(log.text.find("unrecognized option in text file - bogus\n"), std::string::npos);

    ResetDataModel();
    root = LoadSettings("pointsample 0\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindAttribute("filterType"), nullptr);
}

TEST_F(TexTest, AKeyWithoutAValueFailsTheRead) {
    // The value is absent, empty or missing its closing quote, and all three give the same
    // message. The valid line before it shows that work already done is thrown away. No reset is
    // needed between rounds because a failed read leaves the model empty.
    for (const char* text : {"nomip\n", "nomip \"\"\n", "nomip \"1\n"}) {
        SCOPED_TRACE(text);
        log.text.clear();
        DmFileId_t file = DMFILEID_INVALID;
        EXPECT_EQ(LoadSettings(std::string("clamps 1\n") + text, &file), nullptr);
        EXPECT_EQ(file, DMFILEID_INVALID);
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
        EXPECT_NE(log.text.find("Error importing txt file! parameter nomip has no value\n"), std::string::npos);
    }
}

TEST_F(TexTest, QuotedValuesAreOneTokenAndThereIsNoWriter) {
    CDmElement* root = LoadSettings("startframe \"3 4\"\n");
    ASSERT_NE(root, nullptr);
    // The quotes keep "3 4" together as one value, and the conversion to a number stops at the
    // blank, giving 3. Split in two, the 4 would be taken for the next key.
    EXPECT_EQ(root->GetValueInt("startFrame"), 3);
    bool ok = true;
    Save("tex_kiln1", root, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
