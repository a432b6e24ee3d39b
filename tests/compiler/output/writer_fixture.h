// A small compile state (two bones, one skinned triangle, two animations and
// sequences) and a runner that calls the model writer on it in a temporary
// game directory, capturing the console and the exit status.
#pragma once

#include "compiler/output/modelwriter.h"
#include "compiler/state/compilestate.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct WriterCapture : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

struct WriterRun {
    int status = 0;  // 0, or the ProcessExit status
    std::string console;
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills the compile state with the small model.
    void BuildModel();
    void AddSequence(const char* name, int animation);
    WriterRun Write();

    std::string MdlPath() const { return m_dir + "game/models/test/box.mdl"; }
    std::string PathOf(const char* extension) const { return m_dir + "game/models/test/box" + std::string(extension); }
    std::string ReadOutput(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // Writes a file at a host path, creating its folders.
    void WriteTestFileAt(const std::string& path, const std::string& bytes) const;

    std::string m_dir;
};

// The four-byte-aligned copy of a file image, for reading records out of it.
std::vector<uint32_t> AlignedCopy(const std::string& bytes);
