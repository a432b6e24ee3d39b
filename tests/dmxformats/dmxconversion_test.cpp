// The program's road for older files: in-place loading off, the converter
// program started on the file, the converted file read back typed.
#include "dmxformats/dmxconversion.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dmxformats/formattestutil.h"

namespace {

std::string ConverterPath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return std::string();
    std::string path(buffer, size_t(length));
    path.resize(path.find_last_of('/'));   // .../tests
    path.resize(path.find_last_of('/'));   // the build folder
    return path + "/elmrecast";
}

class DmxConversionTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        char pattern[] = "/tmp/tq_dmxconversion_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Directory = pattern;
    }
    void TearDown() override {
        for (const std::string& name : DirectoryEntries()) ::unlink((m_Directory + "/" + name).c_str());
        ::rmdir(m_Directory.c_str());
        g_pDmSerializers->SetConversionTool("elmrecast");
        FormatTest::TearDown();
    }
    std::string WriteFile(const char* name, const std::string& bytes) {
        const std::string path = m_Directory + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        m_Files.push_back(path);
        return path;
    }
    // The program's settings: typed elements, in-place off, our converter.
    void UseProgramRoad() {
        ResetDataModel();
        g_pDataModel->SetAllowUnknownElementTypes(false);
        g_pDmSerializers->SetAllowInPlaceOlderLoad(false);
        g_pDmSerializers->SetConversionTool(ConverterPath().c_str());
    }
    CDmElement* Restore(const std::string& path) {
        CDmElement* root = nullptr;
        g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &root);
        return root;
    }
    // The names in the test's folder.
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_Directory.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

    std::string m_Directory;
    std::vector<std::string> m_Files;
};

TEST_F(DmxConversionTest, OlderModelFileIsConvertedAndReadTyped) {
    ASSERT_EQ(::access(ConverterPath().c_str(), X_OK), 0) << ConverterPath();
    CDmElement* root = Create("DmElement", "root");
    CDmElement* frame = Create("DmeTimeFrame", "frame");
    frame->SetValueFloat("startTime", 1.5f);
    frame->SetValueFloat("durationTime", 2.0f);
    root->SetValueElement("timeFrame", frame);
    const std::string path = WriteFile("old.dmx", WriteKeyValues2(root, "model", 1));

    UseProgramRoad();
    DmxHeader_t header;
    CDmElement* loaded = nullptr;
    const DmFileId_t fileId = g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &loaded, CR_DELETE_OLD,
                                                                &header);
    ASSERT_NE(fileId, DMFILEID_INVALID) << log.text;
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(g_pDataModel->GetFileFormat(fileId), "model");
    const CDmElement* f = loaded->GetValueElement("timeFrame");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetValueTime("start").GetTenthsOfMS(), 15000);
    EXPECT_EQ(f->GetValueTime("duration").GetTenthsOfMS(), 20000);
    EXPECT_FALSE(f->HasAttribute("startTime"));
    // The temporary files are gone again.
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"old.dmx"});
}

TEST_F(DmxConversionTest, LegacyFileIsConverted) {
    LegacyBinaryWriter w;
    const int root = w.Add("DmElement", "root");
    const int frame = w.Add("DmeTimeFrame", "frame");
    w.Ref(root, "timeFrame", frame);
    w.Float(frame, "start", 1.5f);
    w.Float(frame, "duration", 0.5f);
    w.Float(frame, "offset", 0.0f);
    const std::string path = WriteFile("legacy.dmx", w.Write("qmv_v1"));

    UseProgramRoad();
    CDmElement* loaded = Restore(path);
    ASSERT_NE(loaded, nullptr) << log.text;
    const CDmElement* f = loaded->GetValueElement("timeFrame");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetValueTime("start").GetTenthsOfMS(), 15000);
    EXPECT_EQ(f->GetValueTime("duration").GetTenthsOfMS(), 5000);
}

TEST_F(DmxConversionTest, CurrentAndUnknownFormatsLoadDirectlyAndNewerAreRefused) {
    CDmElement* root = Create("DmElement", "root");
    root->SetValueInt("value", 7);
    const std::string current = WriteFile("current.dmx", WriteKeyValues2(root, "model", 18));
    const std::string unknown = WriteFile("unknown.dmx", WriteKeyValues2(root, "not_a_format", 3));
    const std::string newer = WriteFile("newer.pcf", WriteKeyValues2(root, "pcf", 3));

    UseProgramRoad();
    // No converter is needed for these two.
    g_pDmSerializers->SetConversionTool("");
    for (const std::string& path : {current, unknown}) {
        CDmElement* loaded = Restore(path);
        ASSERT_NE(loaded, nullptr) << path << log.text;
        EXPECT_EQ(loaded->GetValueInt("value"), 7);
    }
    log.text.clear();
    EXPECT_EQ(Restore(newer), nullptr);
    EXPECT_NE(log.text.find("Unserialize: file format newer than executable's!\n"), std::string::npos);
}

TEST_F(DmxConversionTest, BufferConversionWritesTheCurrentVersion) {
    CDmElement* frame = Create("DmeTimeFrame", "frame");
    frame->SetValueFloat("startTime", 1.5f);
    const std::string old = WriteKeyValues2(frame, "dmx", -1);
    ResetDataModel();
    CUtlBuffer in(old.data(), int(old.size()), CUtlBuffer::READ_ONLY);
    CUtlBuffer out;
    ASSERT_TRUE(ConvertDmxBuffer(in, "binary", nullptr, out));
    CUtlBuffer converted(out.Base(), out.TellPut(), CUtlBuffer::READ_ONLY);
    DmxHeader_t header;
    ASSERT_TRUE(ReadDMXHeader(converted, &header));
    EXPECT_STREQ(header.encodingName, "binary");
    EXPECT_STREQ(header.formatName, "dmx");
    EXPECT_EQ(header.nFormatVersion, 18);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
}

TEST(DmxConversionArguments, CommandLineOfTheConverter) {
    const char* const argv[] = {"elmrecast", "-allowdebug", "-i", "in.dmx", "-ie", "keyvalues2",
                                "-o", "out.dmx", "-oe", "binary", "-of", "model"};
    DmxConversionRequest r;
    ASSERT_TRUE(ParseDmxConversionArguments(int(std::size(argv)), argv, r));
    EXPECT_EQ(r.inputFile, "in.dmx");
    EXPECT_EQ(r.inputEncoding, "keyvalues2");
    EXPECT_EQ(r.outputFile, "out.dmx");
    EXPECT_EQ(r.outputEncoding, "binary");
    EXPECT_EQ(r.outputFormat, "model");
    const char* const missing[] = {"elmrecast", "-i", "in.dmx", "-o"};
    EXPECT_FALSE(ParseDmxConversionArguments(int(std::size(missing)), missing, r));
}

}  // namespace
