/*
 * Runs the stdio file system against real folders, so that name matching, search order, folder
 * creation and line reading are checked on disk. The fixture makes a new root for each test,
 * resets the shared file system and mounts the root's game folder as GAME. Tests put files in
 * place with ordinary streams and look at them through the file system. The last test needs no
 * folders and reaches the same object through the module table.
 */
#include "platform/base/modules.h"
#include "platform/filesystem/filesystem_stdio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw stops at the first non-zero result, so a failed removal ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array, and the root is
        // taken from it only afterwards.
        char pattern[] = "/tmp/tq_fs_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = std::string(pattern) + "/";
        // The file system object is shared by the whole process; resetting it first drops search
        // paths added earlier.
        FileSystemStdio_Reset();
        fs = FileSystemStdio();
        fs->AddSearchPath((root + "game").c_str(), "GAME");
    }
    // FTW_DEPTH visits a folder after its contents, as remove needs it empty by then. FTW_PHYS
    // does not follow symbolic links, which keeps the deletion inside the root.
    void TearDown() override {
        FileSystemStdio_Reset();
        ::nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    // Tries to make each parent folder in turn, from /tmp down. Those that exist simply fail with
    // EEXIST, which is ignored. The search starts at 1 to skip the leading slash.
    void Write(const std::string& rel, const std::string& text) {
        std::string path = root + rel;
        for (size_t s = path.find('/', 1); s != std::string::npos; s = path.find('/', s + 1))
            ::mkdir(path.substr(0, s).c_str(), 0777);
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(FileHandle_t file) {
        std::string text(fs->Size(file), '\0');
        // Trims the text to the bytes actually read, which may be fewer than the size.
        text.resize((size_t)fs->Read(text.data(), (int)text.size(), file));
        return text;
    }
    std::string root;
    IFileSystem* fs = nullptr;
};

TEST_F(FileSystemTest, ScriptPathsWithBackslashesAndAnyCaseResolve) {
    Write("game/models/sub/thing.tqd", "mesh");
    for (const char* name : {"Models\\Sub\\Thing.TQD", "models/sub/thing.tqd", "MODELS//SUB\\thing.tqd"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs->FileExists(name, "GAME"));
        FileHandle_t file = fs->Open(name, "rb", "GAME");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Read(file), "mesh");
        fs->Close(file);
        char full[1024];
        ASSERT_TRUE(fs->RelativePathToFullPath(name, "GAME", full, sizeof(full)));
        // The answer has the spelling found on disk, not the one that was asked for.
        EXPECT_EQ(std::string(full), root + "game/models/sub/thing.tqd");
    }
    // Absolute host paths resolve the same way.
    EXPECT_TRUE(fs->FileExists((root + "GAME/Models/sub/THING.tqd").c_str()));
    EXPECT_FALSE(fs->FileExists("models/sub/other.tqd", "GAME"));
    EXPECT_FALSE(fs->FileExists("models/sub/thing.tqd", "MOD"));  // no MOD path
}

TEST_F(FileSystemTest, WritingCreatesFoldersAndReusesExistingOnesOfOtherCase) {
    Write("game/models/keep.txt", "x");
    // "Models" matches the existing "models" and is reused, while "New" and "Deep" do not exist
    // and are made with the caller's spelling.
    FileHandle_t file = fs->Open("Models\\New\\Deep\\out.bin", "wb", "GAME");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs->Write("abc", 3, file), 3);
    fs->Close(file);
    struct stat st;
    EXPECT_EQ(::stat((root + "game/models/New/Deep/out.bin").c_str(), &st), 0);
    EXPECT_NE(::stat((root + "game/Models").c_str(), &st), 0) << "a second 'Models' folder was made";
    EXPECT_EQ(fs->Size("models/new/deep/OUT.bin", "GAME"), 3u);
    EXPECT_GT(fs->GetFileTime("models/new/deep/out.bin", "GAME"), 0);
    EXPECT_TRUE(fs->RemoveFile("MODELS/new/deep/out.bin", "GAME"));
    EXPECT_FALSE(fs->FileExists("models/new/deep/out.bin", "GAME"));
}

TEST_F(FileSystemTest, SearchPathsAreOrderedAndReported) {
    Write("game/a.txt", "game");
    Write("mod/a.txt", "mod");
    Write("mod/b.txt", "only mod");
    fs->AddSearchPath((root + "mod").c_str(), "GAME");
    fs->AddSearchPath((root + "mod").c_str(), "GAME");  // duplicates are ignored
    char paths[2048];
    fs->GetSearchPath("GAME", paths, sizeof(paths));
    // Each folder is reported once, in search order, with a trailing slash and a semicolon between
    // entries.
    EXPECT_EQ(std::string(paths), root + "game/;" + root + "mod/");

    FileHandle_t file = fs->Open("a.txt", "rb", "GAME");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Read(file), "game");
    fs->Close(file);
    EXPECT_TRUE(fs->FileExists("b.txt", "game"));  // path ids ignore case

    // The folder is already mounted at the end. Adding it to the head puts it before game, so the
    // same name now opens mod's copy.
    fs->AddSearchPath((root + "mod").c_str(), "GAME", PATH_ADD_TO_HEAD);
    file = fs->Open("a.txt", "rb", "GAME");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Read(file), "mod");
    fs->Close(file);

    // The program's folder is searched only when asked for by name.
    Write("bin/tool.txt", "exe");
    // Mounted at the head on purpose: if a search without a path id looked here, it would find the
    // file at once.
    fs->AddSearchPath((root + "bin").c_str(), "EXECUTABLE_PATH", PATH_ADD_TO_HEAD);
    EXPECT_FALSE(fs->FileExists("tool.txt"));
    EXPECT_TRUE(fs->FileExists("tool.txt", "EXECUTABLE_PATH"));
    EXPECT_TRUE(fs->FileExists("b.txt"));

    char rel[256];
    // x/y.txt was never written, so the conversion works on the path alone.
    ASSERT_TRUE(fs->FullPathToRelativePath((root + "game/x/y.txt").c_str(), "GAME", rel, sizeof(rel)));
    EXPECT_STREQ(rel, "x/y.txt");
}

TEST_F(FileSystemTest, ReadLineAndEndOfFile) {
    Write("game/lines.txt", "one\ntwo");
    FileHandle_t file = fs->Open("lines.txt", "rt", "GAME");
    ASSERT_NE(file, nullptr);
    char line[16];
    ASSERT_NE(fs->ReadLine(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_FALSE(fs->EndOfFile(file));
    ASSERT_NE(fs->ReadLine(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, "two");
    // The last line has no newline, and reading it already reaches the end. Only the next ReadLine
    // answers null.
    EXPECT_TRUE(fs->EndOfFile(file));
    EXPECT_EQ(fs->ReadLine(line, sizeof(line), file), nullptr);
    fs->Close(file);
    EXPECT_EQ(fs->Open("missing.txt", "rb", "GAME"), nullptr);
    EXPECT_EQ(fs->Open("", "rb", "GAME"), nullptr);
}

TEST(FileSystemModule, AnswersItsInterfaceThroughTheModuleTable) {
    FileSystemStdio_RegisterModule();
    PlatModule* module = Plat_LoadModule(FILESYSTEM_MODULE_NAME);
    ASSERT_NE(module, nullptr);
    int rc = -1;
    EXPECT_EQ(Plat_GetModuleFactory(module)(FILESYSTEM_INTERFACE_VERSION, &rc), FileSystemStdio());
    EXPECT_EQ(rc, IFACE_OK);
    // Another interface name is refused, and rc changes from IFACE_OK to IFACE_FAILED, which shows
    // that it was written.
    EXPECT_EQ(Plat_GetModuleFactory(module)("KFileSystem016", &rc), nullptr);
    EXPECT_EQ(rc, IFACE_FAILED);
}

}  // namespace
