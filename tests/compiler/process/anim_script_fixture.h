// Animation tests that read a script: the program's own wiring (TQD reader,
// animation and post-processing commands), a temporary folder holding the
// walk.tqa fixture (4 frames), and a parse that returns the exit status.
#pragma once

#include "anim_test_util.h"

#include "compiler/driver/driver.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "support/compilehelper.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

inline std::string ReadAnimFixture(const char* name) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/process/anim/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AnimScriptFixture : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        Driver_RegisterLibraries();
        dir_ = MakeTempDirectory();
        WriteTestFile(dir_, "walk.tqa", ReadAnimFixture("walk.tqa"));
    }
    void TearDown() override {
        RemoveTempDirectory(dir_);
        ResetScriptReader();
        AnimTest::TearDown();
    }

    // Parses the script, then runs `after` (when given); the exit status of
    // a fatal error, -1 else.
    int Parse(const std::string& script, const std::function<void()>& after = {}) {
        WriteTestFile(dir_, "model.qc", script);
        return ExitStatusOf([&] {
            ResetScriptReader();
            if (!LoadScriptFile((dir_ + "model.qc").c_str())) FAIL() << "script not loaded";
            ParseScript();
            if (after) after();
        });
    }

    std::string dir_;
};
