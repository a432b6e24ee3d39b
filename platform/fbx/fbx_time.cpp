/*
 * Converts times between ticks, seconds and frames. A mode picks its rate from a table or from two
 * unlocked globals, which default-mode and custom-mode conversions read. Frames use integer
 * arithmetic where one is a whole number of ticks, and rounded floating point elsewhere.
 */
#include "platform/fbx/fbx_time.h"

#include <cmath>

namespace {
FbxTime::EMode g_globalMode = FbxTime::eFrames30;
double g_customRate = 30.0;

// Frames per second by mode number (see docs/formats.md, the TimeMode table).
constexpr double kRates[FbxTime::eModesCount] = {
    30.0, 120.0, 100.0, 60.0, 50.0, 48.0, 30.0, 30.0, 29.97002617, 29.97002617,
    25.0, 24.0, 1000.0, 23.976, 30.0, 96.0, 72.0, 59.94, 119.88,
};

// Ticks of one frame; whole for every integer rate (the tick count is
// divisible by each of them), rounded for the fractional ones.
double TicksPerFrame(FbxTime::EMode mode) { return double(FbxTime::kTicksPerSecond) / FbxTime::GetFrameRate(mode); }
}  // namespace

double FbxTime::GetFrameRate(EMode mode) {
    if (mode == eDefaultMode) mode = g_globalMode;
    if (mode == eCustom) return g_customRate;
    if (mode < 0 || mode >= eModesCount) return 30.0;
    return kRates[mode];
}

void FbxTime::SetGlobalTimeMode(EMode mode, double customFrameRate) {
    // eDefaultMode is refused too: stored as the global mode, it would resolve to itself in
    // GetFrameRate.
    if (mode <= eDefaultMode || mode >= eModesCount) mode = eFrames30;
    g_globalMode = mode;
    if (mode == eCustom && customFrameRate > 0.0 && std::isfinite(customFrameRate)) g_customRate = customFrameRate;
}

FbxTime::EMode FbxTime::GetGlobalTimeMode() { return g_globalMode; }

void FbxTime::SetSecondDouble(double seconds) { ticks_ = int64_t(std::llround(seconds * double(kTicksPerSecond))); }

void FbxTime::SetFrame(int64_t frame, EMode mode) {
    double rate = GetFrameRate(mode);
    // At 30 frames per second this is 1539538600 ticks, and the product check passes.
    double whole = std::round(double(kTicksPerSecond) / rate);
    if (whole * rate == double(kTicksPerSecond)) ticks_ = frame * int64_t(whole);
    else ticks_ = int64_t(std::llround(double(frame) * TicksPerFrame(mode)));
}

int64_t FbxTime::GetFrameCount(EMode mode) const {
    double rate = GetFrameRate(mode);
    double whole = std::round(double(kTicksPerSecond) / rate);
    if (whole * rate == double(kTicksPerSecond)) {
        int64_t per = int64_t(whole);
        int64_t q = ticks_ / per;
        // Division truncates towards zero, so tick -1 gives 0 and is stepped down to frame -1.
        if (ticks_ % per != 0 && ticks_ < 0) --q;
        return q;
    }
    // SetFrame may have rounded down by up to half a tick, about 3e-10 of a frame at 29.97; the
    // 1e-9 outweighs that before the floor.
    return int64_t(std::floor(double(ticks_) / TicksPerFrame(mode) + 1e-9));
}
