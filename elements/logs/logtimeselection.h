// Time selections: the parameter records of time-selection edits and the
// helpers every typed log's stamping and blending share. A selection is a
// hold region [t1, t2] where an edit applies fully, with a left falloff
// [t0, t1) and a right falloff (t2, t3] where it fades out along a falloff
// curve. These are plain value records and free functions; they know no log
// class, so the logs and the scene elements (which fill the records) both
// build on them.
#pragma once

#include <cstdint>

#include "datamodel/dmhandles.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

class CDmAttribute;
class CDmeLog;

// Bits of LogTimeSelectionParams::m_nFlags.
enum LogTimeSelectionFlags_t : uint8_t {
    // Stamping the last key value over the selection is allowed.
    TIMESELECTION_FLAG_ALLOW_LAST_VALUE_STAMP = 0x01,
    // Stamp at m_nHeadTime, and resample linear falloffs too.
    TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE = 0x02,
};

// Bits of LogTimeSelectionParams::m_nRequestFlags.
enum LogTimeSelectionRequestFlags_t : uint8_t {
    // A one-shot request: stamp keys at single times only.
    TIMESELECTION_REQUEST_ONE_SHOT = 0x01,
};

// Regions answered by ClassifyTime.
enum TimeSelectionRegion_t : int {
    TIMESELECTION_BEFORE = 0,        // time < t0
    TIMESELECTION_LEFT_FALLOFF = 1,  // t0 <= time < t1
    TIMESELECTION_HOLD = 2,          // t1 <= time <= t2
    TIMESELECTION_RIGHT_FALLOFF = 3, // t2 < time <= t3
    TIMESELECTION_AFTER = 4,         // time > t3
};

constexpr int kTimeSelectionCurveTypeCount = 16;
constexpr int kTimeSelectionLinearCurve = 6; // "linear_interp"
// Longest grid MergeResampleTimes builds; a finer grid is refused (an
// interval of 1 over all time would be four billion times).
constexpr int64_t kMaxResampleGridTimes = int64_t(1) << 20;

// Describes a time selection and how values are stamped or blended into a
// log over it. The caller owns the record (on its stack as a rule); nothing
// in it is freed. Times are ticks of 1/10000 s; the record assumes
// t0 <= t1 <= t2 <= t3 but every reader here stays safe when they are not.
// The names in the comments are the typed logs' names of the same fields.
struct LogTimeSelectionParams {
    DmeTime_t m_nFalloffStart;           // t0
    DmeTime_t m_nHoldStart;              // t1
    DmeTime_t m_nHoldEnd;                // t2
    DmeTime_t m_nFalloffEnd;             // t3
    int32_t m_nLeftFalloffCurve;         // left interpolator (curve type 0..15)
    int32_t m_nRightFalloffCurve;        // right interpolator
    DmeTime_t m_nResampleInterval;       // resample interval; negative: stamping does nothing
    float m_flIntensity;                 // strength, blend fraction, weight scale
    float m_flReductionThreshold;        // threshold of the key reduction after a blend
    CDmAttribute* m_pValueAttribute;     // head-value attribute
    uintptr_t m_nPresetWord;             // an attribute slot that the stamp does not read
    CDmAttribute* m_pReferenceAttribute; // base-value attribute
    int32_t m_nReferenceIndex;           // base-value index (-1: scalar)
    DmeTime_t m_nHeadTime;               // replacement head time
    int32_t m_nBlendMode;                // mode
    uint8_t m_nFlags;                    // flags byte (LogTimeSelectionFlags_t)
    int32_t m_nComponentMask;            // component mask (bits 1, 2, 4: x, y, z)
    uint8_t m_bInfiniteLeft;             // infinite-left byte
    uint8_t m_bInfiniteRight;            // infinite-right byte
    uint8_t m_nRequestFlags;             // record byte (LogTimeSelectionRequestFlags_t)
    intptr_t m_nValueSupplied;           // head source (0: the value comes from m_pValueAttribute)

    // A new record starts with the spare flag bits clear.
    LogTimeSelectionParams() : m_nFlags(0), m_nRequestFlags(0) { Init(); }

    // Every field to its initial value. Of the flag byte only bits 0 and 1
    // are written, of the request byte only bit 0: the other bits are
    // nobody's and stay as they were.
    LogTimeSelectionParams& Init();

    DmeTime_t GetBorder(int i) const;
    void GetBorders(DmeTime_t borders[4]) const;

    // The region (TimeSelectionRegion_t) of a time within t0..t3.
    int ClassifyTime(DmeTime_t time) const;
    // The same within given borders (the stamp's adjusted ones).
    static int ClassifyTime(const DmeTime_t borders[4], DmeTime_t time);

    // The first helper-key time inside a falloff (side 0 left, else right),
    // or the maximum time when the falloff gets no helper keys: a linear
    // falloff without flag bit 1, an interval not smaller than the falloff,
    // or an interval <= 0. The grid a + first + k * interval is centred in
    // the falloff.
    DmeTime_t GetFirstResampleTime(int side) const;
};

// The transform context that stamping of position and rotation logs needs.
struct LogStampParams {
    matrix3x4_t m_Frame;       // 3x4 matrix
    Quaternion m_Rotation1;    // rotation A
    Quaternion m_Rotation2;    // rotation B
    Vector m_Position;         // pivot
    int32_t m_nOperationType;  // a spare word
    CDmeLog* m_pRotationLog;   // optional reference rotation log (Quaternion values)

    LogStampParams() { InitIdentity(); }

    // Identity frame, identity rotations, zero position, operation 0, no log.
    LogStampParams& InitIdentity();
};

// The falloff curve of a curve type at t in [0, 1]: the curve through
// (0, 0), (0, 0), (1, 1), (1, 1). Types outside 0..15 count as 0.
float GetInterpolatorCurveValue(int curveType, float t);

// Weight of a time in the selection: 0 outside [t0, t3], 1 on [t1, t2], the
// falloff curve (clamped to [0, 1]) in between. The first form takes the
// falloff curve types, the second the record's own.
float ComputeTimeSelectionWeight(const LogTimeSelectionParams& params, const int falloffCurveTypes[2],
                                 DmeTime_t time);
float ComputeTimeSelectionWeight(const LogTimeSelectionParams& params, DmeTime_t time);

// Merges the grid start + k * interval (k >= 1, below end) into times from
// index `from` on; equal times are both kept, the grid time first. Entries
// before `from` and those at or after end stay as they are. Returns false,
// leaving the times unchanged, for an interval <= 0 (quietly), a `from`
// outside [0, count] or a grid longer than kMaxResampleGridTimes (with a
// warning).
bool MergeResampleTimes(CUtlVector<DmeTime_t>& times, int from, DmeTime_t start, DmeTime_t end,
                        DmeTime_t interval);

// The value range of a float log: its curve info's "minvalue" and
// "maxvalue", or [0, 1] for a log without curve info.
struct LogValueRange {
    float m_flMinValue = 0.0f;
    float m_flMaxValue = 1.0f;
};

// Clamps a float into the range (null: [0, 1]): below the minimum gives the
// minimum, else above the maximum the maximum.
float ClampToCurveRange(float value, const LogValueRange* range);

// The key written last while stamping in increasing time; its time starts
// as the minimum time, which stands for "no previous key".
template <class T>
struct TimeSelectionPreviousKey {
    DmeTime_t m_Time = DMETIME_MINTIME;
    T m_Value{};

    bool IsSet() const { return m_Time != DMETIME_MINTIME; }
};

struct TimeSelectionKey {
    DmeTime_t m_Time;
    float m_flValue;
};

// The float part of the stamp's region modifier: keeps the value range and
// finds where a stamped segment crosses it, so that clamping the stamped
// values does not cut corners off the curve.
struct TimeSelectionFloatRange {
    float m_flMinValue = 0.0f;
    float m_flMaxValue = 1.0f;

    // The curve info's range (null: no curve info, [0, 1]).
    void InitValueRange(const LogValueRange* curveRange);

    // The keys (at most two: re-entering, then leaving the range) to insert where the segment from
    // the previous key to {time, value} crosses the minimum or the maximum;
    // then {time, value} becomes the previous key. Nothing without a
    // previous key, or when time is not after it.
    int FindRangeCrossingKeys(DmeTime_t time, TimeSelectionPreviousKey<float>& previous, float value,
                              TimeSelectionKey out[2]) const;

    // FindRangeCrossingKeys, each key handed to insert(time, value) (the
    // layer's key insertion: no step flag, the modifier's curve type).
    template <class InsertKey>
    void InsertRangeCrossingKeys(InsertKey&& insert, DmeTime_t time, TimeSelectionPreviousKey<float>& previous,
                                 float value) const {
        TimeSelectionKey keys[2];
        int count = FindRangeCrossingKeys(time, previous, value, keys);
        for (int i = 0; i < count; ++i) insert(keys[i].m_Time, keys[i].m_flValue);
    }

    // The same on plain sorted key arrays: a key at an existing time
    // overwrites that key's value, others are inserted in order.
    void InsertRangeCrossingKeys(CUtlVector<DmeTime_t>& times, CUtlVector<float>& values, DmeTime_t time,
                                 TimeSelectionPreviousKey<float>& previous, float value) const;
};
