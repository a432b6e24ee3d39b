/*
 * Runs five int32_t narrowing functions over one table of boundary values and checks both
 * outcomes. Accepted values must come back equal; refused ones must log a message with the value
 * and leave through ProcessExit, which is caught here so that the test run goes on. Both tests
 * walk the same table.
 */
#include "compiler/output/narrow.h"

#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

struct NarrowCase {
    const char* conversion;
    // int64_t holds the signed and the unsigned results by value, so 255 from the byte row
    // compares as 255 and not as -1.
    std::function<int64_t(int32_t)> narrow;
    const char* message;  // prefix of the failure message
    std::vector<int32_t> accepted;
    std::vector<int32_t> refused;
};

std::vector<NarrowCase> Cases() {
    return {
        {"NarrowToByte", [](int32_t v) { return int64_t(NarrowToByte(v)); }, "byte conversion out of range ",
         {0, 1, 255}, {256, -1, INT32_MIN, INT32_MAX}},
        {"NarrowToChar", [](int32_t v) { return int64_t(NarrowToChar(v)); }, "char conversion out of range ",
         {-128, 0, 127}, {128, -129, 255, INT32_MIN, INT32_MAX}},
        {"NarrowToInt24", [](int32_t v) { return int64_t(NarrowToInt24(v)); }, "int24 conversion out of range ",
         {-8388608, 0, 8388607}, {8388608, -8388609, INT32_MIN, INT32_MAX}},
        {"NarrowToShort", [](int32_t v) { return int64_t(NarrowToShort(v)); }, "short conversion out of range ",
         {-32768, 0, 32767}, {32768, -32769, 65535, INT32_MIN, INT32_MAX}},
        {"NarrowToUShort", [](int32_t v) { return int64_t(NarrowToUShort(v)); }, "ushort conversion out of range ",
         {0, 32768, 65535}, {65536, -1, INT32_MIN, INT32_MAX}},
    };
}

TEST(Narrow, ValuesInsideTheRangeComeBackUnchanged) {
    for (const NarrowCase& c : Cases()) {
        for (int32_t value : c.accepted) EXPECT_EQ(c.narrow(value), value) << c.conversion << " " << value;
    }
}

TEST(Narrow, ValuesOutsideTheRangeStopWithTheMessageAndStatus255) {
    for (const NarrowCase& c : Cases()) {
        for (int32_t value : c.refused) {
            CaptureListener listener;
            LoggingSystem_RegisterLoggingListener(&listener);
            // Stays -1 when nothing is thrown, so a value that is let through fails the status
            // check.
            int status = -1;
            try {
                c.narrow(value);
            } catch (const ProcessExit& exit) {
                status = exit.Status();
            }
            // The listener is a local of this iteration and must be unregistered before it is
            // destroyed.
            LoggingSystem_UnregisterLoggingListener(&listener);
            EXPECT_EQ(status, 255) << c.conversion << " " << value;
            // For 256 in the byte row this is "byte conversion out of range 256" plus a newline.
            const std::string expected = std::string(c.message) + std::to_string(value) + "\n";
            EXPECT_NE(listener.text.find(expected), std::string::npos)
                << c.conversion << " " << value << ": got \"" << listener.text << "\"";
        }
    }
}

}  // namespace
