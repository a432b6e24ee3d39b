/*
 * Finds keys by time, answers questions about step flags and curve types, and retimes keys, all
 * without knowing the value type. Searches start from a cached key index that is checked against
 * the current times before use, so an outdated index costs time but not correctness. The step
 * queries turn times into key indices through those searches. Curve types depend on the owner log,
 * which is looked up through its handle on each call and may be gone. Both retiming methods
 * compute all new times in a separate array before they edit the attribute.
 */
#include "elements/logs/loglayer.h"

#include <cmath>
#include <cstdlib>

#include "elements/logs/curveinfo.h"
#include "elements/logs/log.h"

namespace {

int32_t SaturateTicks(double ticks) {
    if (ticks <= double(DmeTime_t::kMinTicks)) return DmeTime_t::kMinTicks;
    if (ticks >= double(DmeTime_t::kMaxTicks)) return DmeTime_t::kMaxTicks;
    return int32_t(ticks);
}

// Nearest tick, halves up.
int32_t RoundTicks(double ticks) { return SaturateTicks(std::floor(ticks + 0.5)); }

// Keeps written times strictly increasing: a time at or before the previous
// one moves one tick past it (saturating at the maximum time).
int32_t AfterPrevious(int32_t ticks, int32_t previous) {
    if (ticks > previous) return ticks;
    // At the maximum time there is no later tick, so this is the one case where two keys can end
    // up with equal times.
    return previous < DmeTime_t::kMaxTicks ? previous + 1 : previous;
}

// Index of the last time <= t within [lo, hi], or lo - 1 when none.
int LastAtOrBefore(const CUtlVector<DmeTime_t>& times, int lo, int hi, DmeTime_t t) {
    // Starting at lo - 1 gives -1 for a search from 0 that finds nothing, which callers read as
    // "before the first key".
    int result = lo - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] <= t) {
            result = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return result;
}

}  // namespace

void CDmeLogLayer::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_hOwnerLog.Reset();
    // The cached key and the infinite flags are plain members, not attributes, so they are given
    // their starting values here.
    m_nLastKey = 0;
    m_bInfiniteLeft = m_bInfiniteRight = 0;
    m_Times.Init(this, "times");
    m_CurveTypes.Init(this, "curvetypes");
    m_NonInterpolatedSegments.Init(this, "noninterpolatedsegments");
}

// Cheap for the usual forward walk: the cached key and its successor are
// tried first, and longer jumps either way are binary searches.
int CDmeLogLayer::FindKeySearch(DmeTime_t time) const {
    const CUtlVector<DmeTime_t>& times = m_Times.Get();
    const int n = times.Count();
    if (n == 0) return -1;
    int c = m_nLastKey;
    // The range check is needed because keys may have been removed since the index was cached.
    if (c >= 0 && c < n && time >= times[c]) {
        if (c >= n - 1 || time < times[c + 1]) return c;
        // With times 0, 10, 20, 30 and key 1 cached, time 25 lands here and moves the cache to key
        // 2 without a search.
        if (c + 2 >= n || time < times[c + 2]) {
            m_nLastKey = c + 1;
            return c + 1;
        }
        // times[c + 2] <= time is known at this point, so the search always finds a key.
        const int found = LastAtOrBefore(times, c + 2, n - 1, time);
        m_nLastKey = found;
        return found;
    }
    // With a usable cached key the time lies before it, so only the keys below need searching;
    // otherwise the whole array is searched.
    const int hi = (c >= 0 && c < n) ? c - 1 : n - 1;
    const int found = LastAtOrBefore(times, 0, hi, time);
    // The cache is left alone here, so it does not take the value -1.
    if (found < 0) return -1;
    m_nLastKey = found;
    return found;
}

// A bisection that misses still visits the keys on both sides of the time, so remembering the
// closest key visited is enough to find the nearest. With keys at 0 and 100, time 40 gives key 0
// for a tolerance of 40 and -1 for 30.
int CDmeLogLayer::FindKeyNearTime(DmeTime_t time, DmeTime_t tolerance) const {
    const CUtlVector<DmeTime_t>& times = m_Times.Get();
    int lo = 0, hi = times.Count() - 1;
    int best = -1;
    int64_t bestDistance = 0;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int64_t distance = std::llabs(int64_t(time.GetTenthsOfMS()) - int64_t(times[mid].GetTenthsOfMS()));
        // An exact hit returns before the tolerance is looked at, so even a negative tolerance
        // finds it.
        if (distance == 0) return mid;
        if (best < 0 || distance < bestDistance) {
            best = mid;
            bestDistance = distance;
        }
        if (time < times[mid])
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (best < 0) return -1;
    return int64_t(tolerance.GetTenthsOfMS()) >= bestDistance ? best : -1;
}

bool CDmeLogLayer::IsSegmentNonInterpolated(int keyIndex) const {
    return keyIndex >= 0 && keyIndex < m_NonInterpolatedSegments.Count() && m_NonInterpolatedSegments[keyIndex];
}

bool CDmeLogLayer::HasStepSegmentInKeyRange(int first, int last) const {
    const int n = m_NonInterpolatedSegments.Count();
    if (n == 0) return false;
    // A first index of -1, which FindKey gives for a time before the first key, becomes 0. Raising
    // `last` to `first` means at least one flag is read.
    if (first < 0) first = 0;
    if (first > n - 1) first = n - 1;
    if (last < first) last = first;
    if (last > n - 1) last = n - 1;
    for (int i = first; i <= last; ++i)
        if (m_NonInterpolatedSegments[i]) return true;
    return false;
}

bool CDmeLogLayer::IsStepSegmentAtTime(DmeTime_t time) const {
    if (m_NonInterpolatedSegments.Count() == 0) return false;
    const int k = FindKey(time);
    return k >= 0 && IsSegmentNonInterpolated(k);
}

bool CDmeLogLayer::HasNonInterpolatedSegments(DmeTime_t startTime, DmeTime_t endTime, bool excludeEndKey) const {
    const int n = m_NonInterpolatedSegments.Count();
    if (n == 0) return false;
    // An invalid time leaves that side open: from the first key, or through the last flag.
    const int a = startTime.IsValid() ? FindKey(startTime) : 0;
    int b = endTime.IsValid() ? FindKey(endTime) : n - 1;
    // For keys at 0, 10, 20 and the range 5 to 20, the segment starting at 20 is left out and keys
    // 0 and 1 are tested. When both times fall in one segment, a < b fails and that segment is
    // still tested.
    if (endTime.IsValid() && a < b && excludeEndKey) --b;
    return HasStepSegmentInKeyRange(a, b);
}

// The handle was checked to name a log when it was set, and its serial
// keeps it from naming another element later: no class test per call.
CDmeLog* CDmeLogLayer::GetOwnerLog() const {
    return static_cast<CDmeLog*>(g_pDataModel->GetElement(m_hOwnerLog.GetHandle()));
}

bool CDmeLogLayer::OwnerHasCurveInfo() const {
    const CDmeLog* log = GetOwnerLog();
    return log && log->HasCurveInfo();
}

int CDmeLogLayer::OwnerDefaultCurveType() const {
    const CDmeLog* log = GetOwnerLog();
    return log ? log->GetDefaultCurveType() : 0;
}

void CDmeLogLayer::RebuildCurveTypes() {
    // While a file is being read the entries are left as they are, so loaded curve types are not
    // replaced by defaults.
    if (g_pDataModel->IsUnserializing()) return;
    CDmArrayAttributeOp<int> curveTypes = m_CurveTypes.Edit();
    // Cleared before the owner is examined, so a layer without an owner or curve info ends with no
    // entries.
    curveTypes.RemoveAll();
    const CDmeLog* log = GetOwnerLog();
    const CDmeCurveInfo* curveInfo = log ? log->GetCurveInfo() : nullptr;
    if (!curveInfo) return;
    const int n = GetKeyCount();
    if (n == 0) return;
    CUtlVector<int> entries;
    entries.EnsureCount(n);
    for (int i = 0; i < n; ++i) entries[i] = curveInfo->GetDefaultCurveType();
    curveTypes.CopyArray(entries.Base(), n);
}

int CDmeLogLayer::GetCurveTypeEntry(int keyIndex) const {
    const CDmeLog* log = GetOwnerLog();
    if (!log || !log->HasCurveInfo()) return 0;
    // A stored 0 stands for "use the owner's default", so such keys follow a later change of that
    // default.
    if (keyIndex >= 0 && keyIndex < m_CurveTypes.Count() && m_CurveTypes[keyIndex] != 0)
        return m_CurveTypes[keyIndex];
    return log->GetDefaultCurveType();
}

// In double with saturation: a float product loses ticks above 2^24 and an
// int product overflows.
void CDmeLogLayer::ScaleKeyTimes(double factor) {
    // The negated comparison also turns away NaN.
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    const int n = GetKeyCount();
    if (n == 0) return;
    CUtlVector<DmeTime_t> scaled;
    scaled.EnsureCount(n);
    for (int i = 0; i < n; ++i) {
        int32_t t = RoundTicks(double(m_Times[i].GetTenthsOfMS()) * factor);
        // Shrinking can round several keys to one tick: times 1, 2, 3 scaled by 0.25 round to 0,
        // 1, 1 and are written as 0, 1, 2.
        if (i > 0) t = AfterPrevious(t, scaled[i - 1].GetTenthsOfMS());
        scaled[i] = DmeTime_t(t);
    }
    CDmArrayAttributeOp<DmeTime_t> times = m_Times.Edit();
    for (int i = 0; i < n; ++i) times.Set(i, scaled[i]);
}

// The four times bound three regions, each stretched linearly from its old span to its new one;
// keys outside them shift by the change of the nearest end. The old times must be in ascending
// order for the tests below to pick the right region. With old 0, 100, 200, 300 and new 0, 50,
// 200, 300, a key at 30 moves to 15.
void CDmeLogLayer::RemapKeyTimes(const DmeTime_t oldTimes[4], const DmeTime_t newTimes[4]) {
    const int n = GetKeyCount();
    if (n == 0) return;
    auto mapRegion = [&](double m, int k) -> double {
        const double o0 = oldTimes[k].GetTenthsOfMS(), o1 = oldTimes[k + 1].GetTenthsOfMS();
        const double n0 = newTimes[k].GetTenthsOfMS(), n1 = newTimes[k + 1].GetTenthsOfMS();
        // A region of zero old length takes its new start instead of dividing by zero.
        const double f = o1 != o0 ? (m - o0) / (o1 - o0) : 0.0;
        return n0 + std::floor((n1 - n0) * f + 0.5);
    };
    CUtlVector<DmeTime_t> mapped;
    mapped.EnsureCount(n);
    for (int i = 0; i < n; ++i) {
        const DmeTime_t m = m_Times[i];
        const double mt = m.GetTenthsOfMS();
        double result;
        // Strict comparisons put a key that lies on a boundary into the region starting there,
        // where f is 0, so it lands exactly on the new boundary.
        if (m < oldTimes[0])
            result = mt + (double(newTimes[0].GetTenthsOfMS()) - oldTimes[0].GetTenthsOfMS());
        else if (m < oldTimes[1])
            result = mapRegion(mt, 0);
        else if (m < oldTimes[2])
            result = mapRegion(mt, 1);
        else if (m < oldTimes[3])
            result = mapRegion(mt, 2);
        else
            result = mt + (double(newTimes[3].GetTenthsOfMS()) - oldTimes[3].GetTenthsOfMS());
        int32_t t = SaturateTicks(result);
        // A region mapped onto nothing would give equal times.
        if (i > 0) t = AfterPrevious(t, mapped[i - 1].GetTenthsOfMS());
        mapped[i] = DmeTime_t(t);
    }
    m_Times.Edit().CopyArray(mapped.Base(), n);
}
