// Shared bits of the compile-state tests: console capture and exit status.
#pragma once

#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <string>

struct CaptureListener : ILoggingListener {
    std::string text;
    std::string warnings;  // text logged at warning severity
    void Log(const LoggingContext_t& context, const char* message) override {
        text += message;
        if (context.severity == LS_WARNING) warnings += message;
    }
};

// Every test starts from a clean compile state with its console captured.
class StateTest : public ::testing::Test {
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
    int ExitStatusOf(Body body) {
        try {
            body();
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return -1;
    }

    CaptureListener log;
};
