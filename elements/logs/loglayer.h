// CDmeLogLayer: the abstract base of one layer of keys of an animation log.
// It holds what every value type shares: strictly increasing key times
// ("times"), a curve-type entry per key while the owner log has curve info
// ("curvetypes"), optional step flags ("noninterpolatedsegments"), the
// owner log, a cached key position and two infinite-extent flags. The typed
// layer (CDmeTypedLogLayer<T>) adds the values. Arrays read from a file may
// disagree in length; every accessor here reads within bounds.
#pragma once

#include <cstdint>

#include "datamodel/dmarray.h"
#include "datamodel/dmehandle.h"
#include "datamodel/element.h"

class CDmeLog;

class CDmeLogLayer : public CDmElement {
    DECLARE_ELEMENT(CDmeLogLayer, CDmElement)

public:
    ~CDmeLogLayer() override = default;
    void RegisterAttributes() override;

    // Key operations of the value type, in this order --------------------------
    virtual void CopyLayer(const CDmeLogLayer* source) = 0;
    virtual void CopyPartialLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase) = 0;
    virtual void CopyResampledLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase,
                                    DmeTime_t interval) = 0;
    virtual void InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* source, DmeTime_t sourceTime) = 0;
    virtual DmAttributeType_t GetDataType() const = 0;
    virtual void AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index, int stepMode,
                                        int curveType) = 0;
    virtual bool AppendKeyAtTime(DmeTime_t time) = 0;
    virtual int InsertKeyAtTime(DmeTime_t time, int curveType) = 0;
    virtual void ClipToTimeRange(DmeTime_t start, DmeTime_t end) = 0;
    virtual void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const = 0;
    // Writes GetValueSize() bytes of the value at the time.
    virtual void GetValueByCopy(DmeTime_t time, void* value) const = 0;
    virtual void RemoveKeys(int firstKey, int count) = 0;
    virtual void ClearKeys() = 0;
    virtual bool IsConstantValued() const = 0;
    virtual void RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) = 0;
    virtual void RemoveRedundantKeys(bool keepEnds) = 0;
    virtual void Resample(FrameRate_t rate) = 0;
    virtual void FilterByKeyWindow(int halfWidth) = 0;
    virtual void FilterByTimeWindow(DmeTime_t halfWidth) = 0;
    virtual void SetOwnerLog(CDmeLog* log) = 0;
    virtual bool RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) = 0;
    virtual void CopyWithShiftedRange(const CDmeLogLayer* source, DmeTime_t a, DmeTime_t b, DmeTime_t ds,
                                      DmeTime_t de, int mask) = 0;
    virtual void Compress() = 0;
    virtual void Decompress() = 0;
    virtual bool IsCompressed() const = 0;
    virtual int GetCompressedSize() const = 0;
    virtual int GetValueSize() const = 0;

    // Searches ---------------------------------------------------------------------
    // The last key at or before the time; -1 before the first key or without keys.
    int FindKey(DmeTime_t time) const {
        // The common case of a walk through time: still inside the cached segment.
        const int c = m_nLastKey, n = m_Times.Count();
        if (c >= 0 && c + 1 < n && m_Times[c] <= time && time < m_Times[c + 1]) return c;
        return FindKeySearch(time);
    }
    // The key at the time, else the nearest within the tolerance (ticks), else -1.
    int FindKeyNearTime(DmeTime_t time, DmeTime_t tolerance) const;

    // Step flags (false where the flag array is empty or shorter) -----------------
    bool IsSegmentNonInterpolated(int keyIndex) const;
    bool HasStepSegmentInKeyRange(int first, int last) const;
    bool IsStepSegmentAtTime(DmeTime_t time) const;
    bool HasNonInterpolatedSegments(DmeTime_t startTime, DmeTime_t endTime, bool excludeEndKey) const;
    DmAttributeType_t ValueType() const { return m_nValueType; }
    bool HasStepFlags() const { return m_NonInterpolatedSegments.Count() > 0; }

    // Owner and curve types ----------------------------------------------------------
    CDmeLog* GetOwnerLog() const;
    bool OwnerHasCurveInfo() const;
    // The owner's default curve type; 0 without curve info.
    int OwnerDefaultCurveType() const;
    void RebuildCurveTypes();
    // Entry i of "curvetypes"; the owner's default curve type past its end
    // or where the entry is 0; 0 without curve info.
    int GetCurveTypeEntry(int keyIndex) const;

    // Retiming ------------------------------------------------------------------------
    // A non-positive or non-finite factor changes nothing.
    void ScaleKeyTimes(double factor);
    void RemapKeyTimes(const DmeTime_t oldTimes[4], const DmeTime_t newTimes[4]);

    // Keys -----------------------------------------------------------------------------
    int GetKeyCount() const { return m_Times.Count(); }
    // The invalid time out of range.
    DmeTime_t GetKeyTime(int keyIndex) const {
        return keyIndex >= 0 && keyIndex < m_Times.Count() ? m_Times[keyIndex] : DmeTime_t::InvalidTime();
    }
    DmeTime_t GetBeginTime() const { return GetKeyCount() > 0 ? m_Times[0] : DmeTime_t::InvalidTime(); }
    DmeTime_t GetEndTime() const {
        return GetKeyCount() > 0 ? m_Times[GetKeyCount() - 1] : DmeTime_t::InvalidTime();
    }
    // The range the layer covers: false when it covers nothing.
    bool GetCoveredRange(DmeTime_t& begin, DmeTime_t& end) const {
        begin = m_bInfiniteLeft ? DmeTime_t::MinTime() : GetBeginTime();
        end = m_bInfiniteRight ? DmeTime_t::MaxTime() : GetEndTime();
        return begin.IsValid() && end.IsValid();
    }
    bool Covers(DmeTime_t time) const {
        DmeTime_t begin, end;
        return GetCoveredRange(begin, end) && begin <= time && time <= end;
    }

    bool IsInfiniteLeft() const { return m_bInfiniteLeft != 0; }
    bool IsInfiniteRight() const { return m_bInfiniteRight != 0; }
    void SetInfinite(bool left, bool right) { m_bInfiniteLeft = left, m_bInfiniteRight = right; }

    const CUtlVector<DmeTime_t>& Times() const { return m_Times.Get(); }
    const CUtlVector<int>& CurveTypes() const { return m_CurveTypes.Get(); }
    const CUtlVector<bool>& NonInterpolatedSegments() const { return m_NonInterpolatedSegments.Get(); }
    void ResetFindKeyCache() { m_nLastKey = 0; }
    void SetFindKeyCache(int key) const { m_nLastKey = key; }

private:
    int FindKeySearch(DmeTime_t time) const;

protected:
    // Set by the typed layer's SetOwnerLog. A handle, not a pointer: a
    // layer may outlive its log (held by undo, or detached).
    CDmeHandle<CDmeLog> m_hOwnerLog;
    mutable int m_nLastKey = 0;
    // GetDataType() without a virtual call, for the log's layer lookups.
    DmAttributeType_t m_nValueType = AT_UNKNOWN;
    uint8_t m_bInfiniteLeft = 0;
    uint8_t m_bInfiniteRight = 0;
    CDmMemberArray<DmeTime_t> m_Times;
    CDmMemberArray<int> m_CurveTypes;
    CDmMemberArray<bool> m_NonInterpolatedSegments;
};
