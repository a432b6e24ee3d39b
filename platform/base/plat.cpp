/*
 * Wraps the clock, working directory, terminal checks, random numbers and assertion reports behind
 * plain functions. Process-wide state is the replaceable clock source, the random generator and
 * the count of failed assertions. The source and the count are atomic; the generator has no lock,
 * and its results depend on the order of draws since the last seeding.
 */
#include "platform/base/plat.h"

#include "platform/base/logging.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <unistd.h>

namespace {
std::atomic<Plat_FloatTimeSourceFn> g_floatTimeSource{nullptr};
}

void Plat_SetFloatTimeSource(Plat_FloatTimeSourceFn source) { g_floatTimeSource.store(source); }

double Plat_FloatTime() {
    if (Plat_FloatTimeSourceFn source = g_floatTimeSource.load()) return source();
    using namespace std::chrono;
    // The first call without a source fixes the zero point, so real time counts from there and not
    // from process start.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void Plat_GetLocalTime(Plat_LocalTime* out) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}

bool Plat_getwd(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    if (!getcwd(buffer, size)) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

bool Plat_IsStdoutTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool Plat_IsStderrTerminal() { return isatty(STDERR_FILENO) != 0; }
bool Plat_IsStdinTerminal() { return isatty(STDIN_FILENO) != 0; }

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator(0x7a31u);
    return generator;
}
}  // namespace

void RandomSeed(int seed) { Generator().seed((unsigned)seed); }

// Drawn from raw generator output rather than std::uniform_*_distribution,
// whose results differ between standard libraries.
int RandomInt(int minValue, int maxValue) {
    // An empty or reversed range draws nothing, so it leaves the random sequence where it was.
    if (maxValue <= minValue) return minValue;
    // Worked out in 64 bits because the full int range holds 4294967296 values, one more than 32
    // bits can express.
    unsigned long long range = (unsigned long long)((long long)maxValue - (long long)minValue) + 1ull;
    return (int)((long long)minValue + (long long)(Generator()() % range));
}

float RandomFloat(float minValue, float maxValue) {
    // Dropping 8 of the 32 bits leaves 24, which a float holds exactly; unit runs from 0 to
    // 16777215/16777216 and stays below 1.
    float unit = (float)(Generator()() >> 8) * (1.0f / 16777216.0f);
    return minValue + (maxValue - minValue) * unit;
}

namespace {
std::atomic<int> g_assertFailures{0};
}

void Plat_AssertFailed(const char* file, int line, const char* expression) {
    ++g_assertFailures;
    LoggingSystem_Log(LOG_GENERAL, LS_ASSERT, "%s (%d) : %s\n", file, line, expression);
}

int Plat_AssertFailureCount() { return g_assertFailures.load(); }
