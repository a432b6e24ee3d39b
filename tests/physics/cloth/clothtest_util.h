// Shared helpers of the cloth tests: console capture and fatal-exit capture.
#pragma once

#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clothtest {

struct CaptureLog : ILoggingListener {
    struct Line {
        std::string channel;
        LoggingSeverity_t severity;
        std::string text;
    };
    std::vector<Line> lines;
    std::string text;

    CaptureLog() { LoggingSystem_RegisterLoggingListener(this); }
    ~CaptureLog() override { LoggingSystem_UnregisterLoggingListener(this); }
    void Log(const LoggingContext_t& context, const char* message) override {
        const char* name = LoggingSystem_GetChannelName(context.channelID);
        lines.push_back({name != nullptr ? name : "", context.severity, message});
        text += message;
    }
    int Count(const std::string& needle) const {
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
        return count;
    }
};

// Runs f, expecting it to end the compile; returns the exit status (-1 when
// it returned normally).
template <class F>
int ExitStatusOf(F&& f) {
    try {
        f();
    } catch (const ProcessExit& exit) {
        return exit.Status();
    }
    return -1;
}

}  // namespace clothtest
