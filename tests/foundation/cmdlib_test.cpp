#include "foundation/cmdlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/filesystem_stdio.h"

namespace {

class CmdLibTest : public testing::Test {
protected:
    void SetUp() override {
        LoggingSystem_RegisterLoggingListener(&m_log);
        m_dir = std::filesystem::temp_directory_path() /
                ("tq_cmdlib_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        g_pFullFileSystem = nullptr;
        LoggingSystem_UnregisterLoggingListener(&m_log);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // The exit status of a write, 0 when it returned normally.
    int WriteStatus(const char* path, const void* data, int size) {
        try {
            CmdLib_WriteWholeFile(path, data, size);
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return 0;
    }
    struct Capture : ILoggingListener {
        std::string text;
        void Log(const LoggingContext_t&, const char* message) override { text += message; }
    } m_log;
    std::filesystem::path m_dir;
};

TEST_F(CmdLibTest, WriteThenReadBackWithTerminator) {
    for (IFileSystem* fileSystem : {static_cast<IFileSystem*>(nullptr), FileSystemStdio()}) {
        SCOPED_TRACE(fileSystem ? "file system" : "host");
        g_pFullFileSystem = fileSystem;
        const std::string path = (m_dir / "out.bin").string();
        const char data[] = {'a', 0, 'b', 'c'};
        EXPECT_EQ(WriteStatus(path.c_str(), data, 4), 0);
        void* buffer = nullptr;
        ASSERT_EQ(CmdLib_ReadWholeFile(path.c_str(), &buffer), 4);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::memcmp(buffer, data, 4), 0);
        EXPECT_EQ(static_cast<char*>(buffer)[4], '\0');
        CmdLib_FreeFileBuffer(buffer);

        buffer = &buffer;
        EXPECT_EQ(CmdLib_ReadWholeFile((m_dir / "missing.bin").string().c_str(), &buffer), 0);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(CmdLibTest, UnwritablePathIsFatal) {
    const std::string path = (m_dir / "no_such_dir" / "out.bin").string();
    EXPECT_EQ(WriteStatus(path.c_str(), "x", 1), 255);
    EXPECT_EQ(m_log.text, "Error opening " + path + "! (Check for write enable)\n");
}

TEST_F(CmdLibTest, ShortWriteIsFatal) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full opens but refuses every byte.
    const std::string big(1 << 16, 'x');
    EXPECT_EQ(WriteStatus("/dev/full", big.data(), static_cast<int>(big.size())), 255);
    EXPECT_EQ(m_log.text, "File write failure");
}

}  // namespace
