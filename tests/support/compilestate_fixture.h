// The base of the tests that drive the compile state directly: every test
// starts and ends with a clean state, its console captured (all text, and
// warnings apart), and fatal exits observed as their status.
#pragma once

#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <string>

struct CompileStateCapture : ILoggingListener {
    std::string text;
    std::string warnings;  // text logged at warning severity
    void Log(const LoggingContext_t& context, const char* message) override {
        text += message;
        if (context.severity == LS_WARNING) warnings += message;
    }
};

class CompileStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        LoggingSystem_RegisterLoggingListener(&log);
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetProcessState();
    }

    // Runs `body` and returns the status it exits with, -1 when it returns.
    template <typename Body>
    static int ExitStatusOf(Body body) {
        try {
            body();
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return -1;
    }

    CompileStateCapture log;
};
