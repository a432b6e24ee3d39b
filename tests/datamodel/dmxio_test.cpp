/*
 * Tests loading and saving through real files and the checks made on a DMX header: format version,
 * legacy form, missing header and conversion of older formats. A test updater registered for
 * "testformat" records what version it was asked to update from. Each test gets its own scratch
 * directory, so counting the files in it shows whether a save or a conversion left temporary
 * files. Serializer settings are global, and the fixture puts them back after every test.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dmxtestutil.h"

namespace {

// Claims current version 2, so a "testformat" file is older at version 1 and newer at version 3.
class CTestFormatUpdater : public IDmFormatUpdater {
public:
    const char* FormatName() const override { return "testformat"; }
    const char* Description() const override { return "test format"; }
    const char* Extension() const override { return "tst"; }
    int CurrentVersion() const override { return 2; }
    const char* DefaultEncoding() const override { return "binary"; }
    // Leaves the tree as it is and reports success; the recorded version is what the tests look
    // at. The start value -100 means that no call has come in.
    bool Update(CDmElement** root, int sourceVersion) override {
        lastVersion = sourceVersion;
        return true;
    }
    int lastVersion = -100;
};
// A static object, because the serializer registry gets its address and the registration outlasts
// a single test.
CTestFormatUpdater s_TestUpdater;

std::string ScratchDir() {
    char pattern[] = "/tmp/dmxio_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a pointer to a literal.
    const char* dir = ::mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

int CountFiles(const std::string& dir) {
    int n = 0;
    // A directory that cannot be opened counts as 0 files. Names starting with a dot are skipped,
    // among them "." and "..".
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so it can be read as soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

void PutInt(std::string& s, int v) {
    for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xff);
}

}  // namespace

class DmxFileTest : public DmxTest {
protected:
    void SetUp() override {
        DmxTest::SetUp();
        // Fixtures come and go while the registry stays, so the updater is added only when it is
        // not found there.
        if (!g_pDmSerializers->FindFormatUpdater("testformat")) g_pDmSerializers->AddFormatUpdater(&s_TestUpdater);
        dir = ScratchDir();
    }
    void TearDown() override {
        // Undoes the settings that the conversion test changes, even when that test fails halfway.
        g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
        g_pDmSerializers->SetConversionTool("elmrecast");
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        DmxTest::TearDown();
    }
    std::string dir;
};

TEST_F(DmxFileTest, FormatVersionsAgainstTheUpdater) {
    const std::string body = std::string("\"DmElement\" { \"name\" \"string\" \"r\" }\n");
    struct Case {
        const char* header;
        bool loads;
        int updaterSaw;
    };
    // Against current version 2, version 3 is refused before the updater runs, and version 1 loads
    // with the updater seeing 1.
    const Case cases[] = {
        {"<!-- dmx encoding keyvalues2 1 format testformat 3 -->\n", false, -100},
        {"<!-- dmx encoding keyvalues2 1 format testformat 1 -->\n", true, 1},
        // No updater for the format: no version to be newer than.
        {"<!-- dmx encoding keyvalues2 1 format other 99 -->\n", true, -100},
    };
    for (const Case& c : cases) {
        // The updater and the log are shared between cases, so both are cleared or a later case
        // would see the result of an earlier one.
        s_TestUpdater.lastVersion = -100;
        log.text.clear();
        bool ok = false;
        Read(c.header + body, "keyvalues2", (dir + "/v.dmx").c_str(), CR_DELETE_OLD, &ok);
        EXPECT_EQ(ok, c.loads) << c.header << log.text;
        EXPECT_EQ(s_TestUpdater.lastVersion, c.updaterSaw) << c.header;
        if (!c.loads) {
            EXPECT_NE(log.text.find("file format newer than executable's!"), std::string::npos);
        }
    }
}

// The old body has no string table: after the element count come type and name as zero-terminated
// strings, then the 16 id bytes. The attribute count follows, then the attribute with its name
// spelled out, a type byte and the value.
TEST_F(DmxFileTest, LegacyBinaryHeaderReadsVersionZeroBody) {
    std::string file = "<!-- DMXVersion binary_v2 -->\n";
    file += '\0';
    PutInt(file, 1);
    file += std::string("DmElement") + '\0' + "old" + '\0';
    for (int i = 0; i < 16; ++i) file += char(i + 1);
    PutInt(file, 1);
    file += std::string("x") + '\0';
    file += char(AT_INT);
    PutInt(file, 5);
    const std::string path = dir + "/legacy.dmx";
    WriteFile(path, file);
    CDmElement* root = nullptr;
    DmxHeader_t header;
    const DmFileId_t id = g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &root, CR_DELETE_OLD, &header);
    ASSERT_NE(id, DMFILEID_INVALID) << log.text;
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "old");
    EXPECT_EQ(root->GetValueInt("x"), 5);
    // The legacy name "binary_v2" is reported as plain "binary", with the flag below telling the
    // two apart.
    EXPECT_STREQ(header.encodingName, "binary");
    EXPECT_TRUE(header.bLegacy);
    EXPECT_STREQ(g_pDataModel->GetFileFormat(id), "dmx");
}

TEST_F(DmxFileTest, HeaderlessFilesNeedAnUnversionedHint) {
    const std::string path = dir + "/plain.txt";
    WriteFile(path, "\"thing\" { \"size\" \"3\" }\n");
    CDmElement* root = nullptr;
    // The third argument is the encoding hint. Without a header it is all the loader has to go on,
    // and "keyvalues" is accepted where "binary" is refused below.
    EXPECT_NE(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, "keyvalues", &root), DMFILEID_INVALID);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "root");

    // Drops the file loaded from this path, so the failing reads start from an empty data model.
    ResetDataModel();
    EXPECT_EQ(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, "binary", &root), DMFILEID_INVALID);
    EXPECT_NE(log.text.find("CDataModel: Invalid DMX encoding hint 'binary' for file"), std::string::npos);
    EXPECT_EQ(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &root), DMFILEID_INVALID);
    EXPECT_NE(log.text.find("CDataModel: Unable to determine DMX encoding for file"), std::string::npos);
    EXPECT_EQ(g_pDmSerializers->RestoreFromFile((dir + "/missing.dmx").c_str(), nullptr, nullptr, &root),
              DMFILEID_INVALID);
    EXPECT_NE(log.text.find("CDataModel: Unable to open file"), std::string::npos);
}

TEST_F(DmxFileTest, SaveReplacesTheFileWholeAndReportsFailure) {
    for (const char* encoding : {"binary", "keyvalues2", "keyvalues2_flat"}) {
        SCOPED_TRACE(encoding);
        ResetDataModel();
        const std::string path = dir + "/saved.dmx";
        CDmElement* root = Create("saved", g_pDataModel->FindOrCreateFileId(path.c_str()));
        // The quote inside the value has to be escaped in the two text encodings.
        root->SetValueString("text", "a\"b");
        // The file already exists with other contents, so the save has to replace it; leftovers
        // would spoil the read below.
        WriteFile(path, "old contents that are longer than nothing");
        ASSERT_TRUE(g_pDmSerializers->SaveToFile(path.c_str(), nullptr, encoding, "dmx", root)) << log.text;
        EXPECT_EQ(CountFiles(dir), 1) << "no temporary file stays behind";
        // Empties the data model, so what is checked next can come only from the file.
        ResetDataModel();
        CDmElement* back = nullptr;
        ASSERT_NE(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &back), DMFILEID_INVALID)
            << log.text;
        EXPECT_STREQ(back->GetName(), "saved");
        EXPECT_STREQ(back->GetValueString("text"), "a\"b");
    }
    CDmElement* root = Create("x", g_pDataModel->FindOrCreateFileId((dir + "/x.dmx").c_str()));
    // Fails for want of the directory; the next line fails because no serializer has that name.
    EXPECT_FALSE(g_pDmSerializers->SaveToFile((dir + "/no/such/dir/x.dmx").c_str(), nullptr, "binary", "dmx", root));
    EXPECT_FALSE(g_pDmSerializers->SaveToFile((dir + "/x.dmx").c_str(), nullptr, "nosuchencoding", "dmx", root));
}

TEST_F(DmxFileTest, ConversionToolAbsenceIsAClearFailure) {
    // With in-place loading off, a version 1 file has to go through the external tool, and the
    // path set next names a program that does not exist.
    g_pDmSerializers->SetAllowInPlaceOlderLoad(false);
    g_pDmSerializers->SetConversionTool((dir + "/no-such-tool").c_str());
    const std::string text = "<!-- dmx encoding keyvalues2 1 format testformat 1 -->\n\"DmElement\" { }\n";
    bool ok = true;
    Read(text, "keyvalues2", (dir + "/old.dmx").c_str(), CR_DELETE_OLD, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.text.find("Unable to start elmrecast process"), std::string::npos) << log.text;
    EXPECT_EQ(CountFiles(dir), 0) << "temporary files are removed";
    // Names that are not plain identifiers never reach a command line.
    log.text.clear();
    Read("<!-- dmx encoding a;rm 1 format testformat 1 -->\n\"DmElement\" { }\n", "keyvalues2",
         (dir + "/old.dmx").c_str(), CR_DELETE_OLD, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.text.find("refusing to convert"), std::string::npos) << log.text;
}
