// Key-array algorithms of the typed log layers, on plain arrays so that the
// layer classes can run them and write the result back as one edit: the
// redundant-key reduction (with the float layers' largest-error refinement
// done on an explicit stack), the key-window filter, and the sample times of
// resampling. Times are strictly increasing; step flags are either absent
// (null) or one per key, flag i making the segment from key i a step.
#pragma once

#include "datamodel/dmhandles.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

// Keys of a layer after a redundant-key reduction: the indices kept, in
// order, and their step flags (each kept key its own; absent when the layer
// had none, `hasSteps` false).
struct ReducedLogKeys {
    CUtlVector<int> kept;
    CUtlVector<bool> steps;
    bool hasSteps = false;
};

// The reduction of a layer's keys with the type's equality test at
// `threshold` (see logvalueutils.h). Unless `keepEnds` is set, leading keys
// equal to the first value and trailing keys equal (value and step flag) to
// the last are trimmed to their inner key first; a range that trims to one
// key keeps key 0 only. Float layers then keep the ends and add, between two
// kept keys, the key farthest from the line between them while its squared
// error exceeds threshold^2 (ties: the later key); the other types keep every
// inner key that differs from the last kept one or from the next key.
// False (and `out` untouched) with two keys or fewer or a negative threshold.
template <class T>
bool ReduceLogKeys(const DmeTime_t* times, const T* values, const bool* steps, int count, bool keepEnds,
                   float threshold, ReducedLogKeys& out);

// The value a layer predicts for key i from its neighbours (the append
// reduction's test): the previous value across a step, else the type's
// interpolation at f = (t - tPrev) / (tNext - tPrev), 0 for equal times.
template <class T>
T PredictLogKeyFromNeighbours(DmeTime_t tPrev, const T& vPrev, DmeTime_t t, DmeTime_t tNext, const T& vNext,
                              bool step);

// Whether the middle of the last three keys (times, values, in order) may go
// after an append: neither segment before the last key is a step and the
// middle value equals, by the type's test at `threshold`, the value
// predicted for it. The curve-type and step-mode conditions are the caller's.
template <class T>
bool IsAppendedMiddleKeyRedundant(const DmeTime_t times[3], const T values[3], bool firstIsStep, bool middleIsStep,
                                  float threshold);

// Each value i becomes the type's window average (AverageLogValues) of the
// unfiltered values i - w .. i + w, w = min(i, count - 1 - i, halfWidth). A
// negative half width changes nothing (false).
template <class T>
bool FilterValuesByKeyWindow(T* values, int count, int halfWidth);

// Sample times of resampling a layer whose keys run from `first` to `last`
// at a frame rate of numerator / denominator frames per tick (so (30, 10000)
// is 30 frames a second): floor(((last - first) num + num) / den) + 2 samples
// from `first`, each next one at the start of the following frame,
// ((q + 1) den) / num for frame q = (t num + num) / den (floor for negative
// t). Done in 64 bits; a zero numerator or denominator gives nothing (false);
// more than `RESAMPLE_MAX_SAMPLES` samples are cut to that many with a
// warning, and no sample goes past the largest time.
constexpr int RESAMPLE_MAX_SAMPLES = 1 << 24;
bool ComputeResampleTimes(DmeTime_t first, DmeTime_t last, FrameRate_t rate, CUtlVector<DmeTime_t>& times);

// Sample times of copying a layer resampled from `start` to `end`: start,
// start + interval, ... while t + interval < end (the end itself is not
// sampled). An interval below one tick gives nothing (false).
bool ComputeResampledCopyTimes(DmeTime_t start, DmeTime_t end, DmeTime_t interval, CUtlVector<DmeTime_t>& times);
