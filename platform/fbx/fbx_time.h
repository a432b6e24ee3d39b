// FBX time: a signed count of ticks, 46186158000 per second, and the table of
// time modes (frame rates) that files name by number.
#pragma once

#include <cstdint>

class FbxTime {
public:
    enum EMode {
        eDefaultMode = 0, eFrames120, eFrames100, eFrames60, eFrames50, eFrames48, eFrames30, eFrames30Drop,
        eNTSCDropFrame, eNTSCFullFrame, ePAL, eFrames24, eFrames1000, eFilmFullFrame, eCustom, eFrames96,
        eFrames72, eFrames59dot94, eFrames119dot88, eModesCount
    };
    static constexpr int64_t kTicksPerSecond = 46186158000LL;

    constexpr FbxTime(int64_t ticks = 0) : ticks_(ticks) {}
    void Set(int64_t ticks) { ticks_ = ticks; }
    int64_t Get() const { return ticks_; }
    void SetSecondDouble(double seconds);
    double GetSecondDouble() const { return double(ticks_) / double(kTicksPerSecond); }
    // Frame f of the mode; eDefaultMode means the global mode.
    void SetFrame(int64_t frame, EMode mode = eDefaultMode);
    // Whole frames (rounded towards minus infinity) at the mode's rate.
    int64_t GetFrameCount(EMode mode = eDefaultMode) const;
    // Frames per second of a mode (eCustom: the global custom rate).
    static double GetFrameRate(EMode mode);
    // The rate used for eDefaultMode and eCustom.
    static void SetGlobalTimeMode(EMode mode, double customFrameRate = 0.0);
    static EMode GetGlobalTimeMode();

    bool operator==(const FbxTime& o) const { return ticks_ == o.ticks_; }
    bool operator!=(const FbxTime& o) const { return ticks_ != o.ticks_; }
    bool operator<(const FbxTime& o) const { return ticks_ < o.ticks_; }
    bool operator<=(const FbxTime& o) const { return ticks_ <= o.ticks_; }
    bool operator>(const FbxTime& o) const { return ticks_ > o.ticks_; }
    bool operator>=(const FbxTime& o) const { return ticks_ >= o.ticks_; }
    // Wrapping, so that times read from a hostile file cannot overflow.
    FbxTime operator+(const FbxTime& o) const { return FbxTime(int64_t(uint64_t(ticks_) + uint64_t(o.ticks_))); }
    FbxTime operator-(const FbxTime& o) const { return FbxTime(int64_t(uint64_t(ticks_) - uint64_t(o.ticks_))); }

private:
    int64_t ticks_;
};

// The time of evaluation that asks for static (unanimated) values.
constexpr FbxTime FBXSDK_TIME_INFINITE(INT64_MAX);
constexpr FbxTime FBXSDK_TIME_ZERO(0);

class FbxTimeSpan {
public:
    FbxTimeSpan() = default;
    FbxTimeSpan(FbxTime start, FbxTime stop) : start_(start), stop_(stop) {}
    void Set(FbxTime start, FbxTime stop) { start_ = start, stop_ = stop; }
    FbxTime GetStart() const { return start_; }
    FbxTime GetStop() const { return stop_; }
    FbxTime GetDuration() const { return stop_ - start_; }

private:
    FbxTime start_, stop_;
};
