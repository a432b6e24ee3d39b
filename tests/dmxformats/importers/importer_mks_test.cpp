/*
 * Checks the reader of "mks" sheet scripts, which turns lines of commands into a texture element
 * with sequences, their frames and a pool of images shared between frames. Further tests cover the
 * diagnostics for bad or conflicting commands and the optional settings file beside the sheet,
 * which is read by a second reader during the sheet's own read. That nesting is also tested alone
 * with a small serializer that starts another read from within its own. A failed read must leave
 * no elements in the data model.
 */
#include "importer_testutil.h"

namespace {

class MksTest : public ImporterTest {
protected:
    // The fixed name sheet.mks also decides which settings file is picked up: sheet.txt in the
    // same directory. It is absent unless a test writes it first.
    CDmElement* LoadSheet(const std::string& text, DmFileId_t* file = nullptr) {
        return Load("sheet.mks", text, "mks", file);
    }
    // Gives the image names in the order in which the frame lists them, which is what the
    // comparisons below rely on.
    static std::vector<std::string> ImageNames(const CDmElement* frame) {
        std::vector<std::string> out;
        for (const CDmElement* image : Elements(frame, "sheetimages")) out.push_back(image->GetName());
        return out;
    }
};

// Covers a whole script at once: comments, blank lines, indentation, two sequences, a loop and a
// combined frame. Nothing in it may be reported, so the log has to stay empty.
TEST_F(MksTest, SequencesFramesAndSharedImages) {
    DmFileId_t file = DMFILEID_INVALID;
    CDmElement* root = LoadSheet(
        "// a sheet\n"
        "sequence 0\n"
        "frame A.tga 1\n"
        "  frame a.tga b.tga 0.5 // trailing\n"
        "\n"
        "sequence 1\n"
        "loop\n"
        "ga_frame c d 2\n",
        &file);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetTypeString(), "DmeAmalgamatedTexture");
    EXPECT_STREQ(root->GetName(), "CDmeAmalgamatedTexture");
    // The script has no packmode command, so this is the default.
    EXPECT_EQ(root->GetValueInt("packmode"), 1);
    EXPECT_EQ(root->GetFileId(), file);
    const std::vector<CDmElement*> sequences = Elements(root, "sequences");
    ASSERT_EQ(sequences.size(), 2u);
    EXPECT_EQ(sequences[0]->GetValueInt("sequencenumber"), 0);
    EXPECT_EQ(sequences[0]->GetValueInt("mode"), 0);
    // A new sequence starts clamped, and "loop" clears the flag of the current sequence, here the
    // second one.
    EXPECT_TRUE(sequences[0]->GetValueBool("clamp"));
    EXPECT_FALSE(sequences[1]->GetValueBool("clamp"));

    const std::vector<CDmElement*> frames = Elements(sequences[0], "frames");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->GetValueFloat("displaytime"), 1.0f);
    EXPECT_EQ(ImageNames(frames[0]), std::vector<std::string>{"a.tga"});
    EXPECT_EQ(ImageNames(frames[1]), (std::vector<std::string>{"a.tga", "b.tga"}));
    // Compares pointers, not names: "A.tga" and "a.tga" are lowercased to one name and must give
    // one image element used by both frames.
    EXPECT_EQ(Elements(frames[0], "sheetimages")[0], Elements(frames[1], "sheetimages")[0]);

    const std::vector<CDmElement*> gaFrames = Elements(sequences[1], "frames");
    ASSERT_EQ(gaFrames.size(), 1u);
    // ga_frame joins its two names into a single image, and the name of that image spells out the
    // channels taken from c and from d.
    EXPECT_EQ(ImageNames(gaFrames[0]), std::vector<std::string>{"c{r=0},c{g=a},c{b=0},d{a=a}"});
    EXPECT_EQ(gaFrames[0]->GetValueFloat("displaytime"), 2.0f);
    // Three images in all: a.tga, b.tga and the combined one.
    EXPECT_EQ(Elements(root, "images").size(), 3u);
    // The first image, a.tga, is used by two frames of the same sequence and has two entries, so
    // there is one entry per use and not one per distinct sequence.
    EXPECT_EQ(Elements(Elements(root, "images")[0], "mapsequences").size(), 2u);
    EXPECT_EQ(log.text, "");

    EXPECT_EQ(Save("mks", root), "{\n}\n");
}

// Each row is a script, whether it must load, and a piece of the log to look for. Some problems
// are merely reported and the read goes on, such as a wrong sequence number or a frame without a
// sequence; others fail the read.
TEST_F(MksTest, PackModesAndSequenceTypes) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"packmode rgb+a\nsequence 0\n", false, "Invalid sequence type.\n"},
        {"packmode rgb+a\nsequence-rgb 0\nsequence-a 1\n", true, ""},
        {"sequence-rgb 0\n", false,
         "*** line error: invalid sequence type 'sequence-rgb', packing 'flat' allows only 'sequence-rgba'!\n"},
        {"sequence-x 0\n", false, "*** line 1: invalid sequence type 'sequence-x'"},
        {"packmode foo\n", false, "*** line 1: invalid packmode specified, allowed values are 'rgba' or 'rgb+a'!\n"},
        {"sequence 0\npackmode rgb+a\n", true, "Warning changing packing mode when 1 sequences already defined."},
        {"packmode rgb+a\nsequence-a 0\npackmode flat\n", false,
         "*** line error: incompatible packmode change when 1 sequences already defined!\n"},
        {"sequence 5\n", true, "Sequence number mismatch.\n"},
        {"loop\nframe a 1\n", true, "Attempting to set clamp when there is no current sequence!\n"},
        {"frame a 1\n", true, "Trying to add a frame when there is no current sequence.\n"},
        {"sequence 0\n\n// c\nbogus line here\n", false, "*** line 4: Bad command \"bogus line here\"!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResetDataModel();
        log.text.clear();
        DmFileId_t file = DMFILEID_INVALID;
        CDmElement* root = LoadSheet(c.text, &file);
        EXPECT_EQ(root != nullptr, c.ok);
        EXPECT_EQ(file != DMFILEID_INVALID, c.ok);
        // An empty message is found in any log, so for that row the outcome of the read is the
        // real check.
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        if (!c.ok) {
            EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
        }
    }
}

// The same image may not serve a colour sequence and an alpha sequence. The conflict is reported,
// yet the root is returned and the second sequence keeps both frames, including the one after the
// conflict.
TEST_F(MksTest, AnImageInSequencesOfBothChannelModesIsReportedAndTheReadGoesOn) {
    CDmElement* root = LoadSheet(
        "packmode rgb+a\n"
        "sequence-rgb 0\nframe shared 1\n"
        "sequence-a 1\nframe shared 1\nframe other 1\n");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(log.text.find("*** line error: 'rgb+a' packing cannot pack image 'shared' belonging to sequences 0 and "
                            "1!\n"),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("Image packing validation failed!"), std::string::npos);
    EXPECT_EQ(Elements(Elements(root, "sequences").at(1), "frames").size(), 2u);
}

TEST_F(MksTest, TheSettingsFileBesideTheSheetIsReadIntoIt) {
    WriteFile("sheet.txt", "nomip 1\n");
    DmFileId_t file = DMFILEID_INVALID;
    CDmElement* root = LoadSheet("sequence 0\nframe a 1\n", &file);
    ASSERT_NE(root, nullptr);
    CDmElement* settings = root->GetValueElement<CDmElement>("textureCompileSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->GetTypeString(), "DmePrecompiledTexture");
    EXPECT_TRUE(settings->GetValueBool("noMip"));
    // The settings and their processors are made by a nested read but must end up under the
    // sheet's file id. Otherwise removing the sheet's file would leave them behind.
    EXPECT_EQ(settings->GetFileId(), file);
    EXPECT_EQ(Elements(settings, "processors").at(0)->GetFileId(), file);
    // The name of the settings file must not stay registered as a file of its own.
    EXPECT_EQ(g_pDataModel->FindFileId((dir + "/sheet.txt").c_str()), DMFILEID_INVALID);
    EXPECT_TRUE(g_pDataModel->IsUnserializing() == false);

    // Unloading the sheet takes the settings with it.
    g_pDataModel->RemoveFileId(file);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

// "nomip" without a value fails the settings reader, and that failure has to reach the sheet, even
// though the sheet text itself is fine and its elements may already exist.
TEST_F(MksTest, ABadSettingsFileFailsTheSheet) {
    WriteFile("sheet.txt", "nomip\n");
    DmFileId_t file = DMFILEID_INVALID;
    EXPECT_EQ(LoadSheet("sequence 0\nframe a 1\n", &file), nullptr);
    EXPECT_EQ(file, DMFILEID_INVALID);
    EXPECT_NE(log.text.find("Error reading texture compile settings file \"" + dir + "/sheet.txt\"!\n"),
              std::string::npos)
        << log.text;
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

// The header names the sheet encoding in a place where texture settings are expected. The sheet
// must fail and leave nothing behind.
TEST_F(MksTest, ASettingsFileThatClaimsToBeASheetIsRefused) {
    WriteFile("sheet.txt", "<!-- dmx encoding mks 0 format mks 1 -->\nsequence 0\n");
    EXPECT_EQ(LoadSheet("sequence 0\n"), nullptr);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

}  // namespace

namespace {

// Reads another file inside its own read, as the make-sheet reader does
// with its settings, and notes whether its read was still under way.
class CNestingReader final : public IDmSerializer {
public:
    const char* EncodingName() const override { return "nesting_test"; }
    const char* Description() const override { return "nested read test"; }
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return false; }
    int CurrentVersion() const override { return 0; }
    bool Serialize(CUtlBuffer&, CDmElement*) override { return false; }
    // The text handed in is ignored. The inner read runs first and the reading state is sampled
    // right after it returns, while this function is still inside the outer read. Moving the
    // sample before the inner read would make the test prove nothing.
    bool Unserialize(CUtlBuffer&, const char*, int, const char*, int, DmFileId_t fileId, DmConflictResolution_t,
                     CDmElement** root) override {
        CDmElement* inner = nullptr;
        innerFile = g_pDmSerializers->RestoreFromFile(innerPath.c_str(), nullptr, "tex_kiln1", &inner);
        stillReading = g_pDataModel->IsUnserializing();
        *root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "outer", fileId));
        return *root != nullptr;
    }
    const char* ImportedFormatName() const override { return "nesting_test"; }
    int ImportedFormatVersion() const override { return 1; }

    // Must be set before the read starts; the two members below it are results for the test to
    // look at afterwards.
    std::string innerPath;
    DmFileId_t innerFile = DMFILEID_INVALID;
    bool stillReading = false;
};
// Has static lifetime because the serializer registry is given its address and may use it after
// the test body has ended.
CNestingReader s_NestingReader;

TEST_F(MksTest, ANestedReadLeavesTheOuterReadUnderWay) {
    // Adds the reader just once, even if the test is repeated in one process.
    if (!g_pDmSerializers->FindSerializer("nesting_test")) g_pDmSerializers->AddSerializer(&s_NestingReader);
    s_NestingReader.innerPath = WriteFile("inner.txt", "nomip 1\n");
    CDmElement* root = Load("outer.txt", "", "nesting_test");
    ASSERT_NE(root, nullptr);
    // A valid id shows that the inner read really succeeded; without that, the flag checked next
    // would say nothing about nesting.
    EXPECT_NE(s_NestingReader.innerFile, DMFILEID_INVALID);
    EXPECT_TRUE(s_NestingReader.stillReading);
    EXPECT_FALSE(g_pDataModel->IsUnserializing());
}

}  // namespace
