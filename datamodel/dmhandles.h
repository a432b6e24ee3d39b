// The small value types of the element data model: element, attribute and
// file handles, element ids and time. Handles pack a table index with the
// serial of its slot so that a handle to a freed and reused slot never
// resolves to the slot's new occupant.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// 21-bit index into the element handle table, 11-bit serial above it.
enum DmElementHandle_t : uint32_t { DMELEMENT_HANDLE_INVALID = 0xffffffffu };
// Same layout over the attribute handle table.
enum DmAttributeHandle_t : uint32_t { DMATTRIBUTE_HANDLE_INVALID = 0xffffffffu };
// 20-bit index into the file table, 12-bit serial above it.
enum DmFileId_t : uint32_t { DMFILEID_INVALID = 0xffffffffu };

constexpr uint32_t DMHANDLE_INDEX_BITS = 21;
constexpr uint32_t DMHANDLE_INDEX_MASK = (1u << DMHANDLE_INDEX_BITS) - 1;
constexpr uint32_t DMHANDLE_SERIAL_MASK = (1u << (32 - DMHANDLE_INDEX_BITS)) - 1;
constexpr uint32_t DMFILEID_INDEX_BITS = 20;
constexpr uint32_t DMFILEID_INDEX_MASK = (1u << DMFILEID_INDEX_BITS) - 1;
constexpr uint32_t DMFILEID_SERIAL_MASK = (1u << (32 - DMFILEID_INDEX_BITS)) - 1;

// A 16-byte element id (a UUID); compared bytewise.
struct DmObjectId_t {
    uint8_t m_Value[16];
};
static_assert(sizeof(DmObjectId_t) == 16);

inline bool IsEqualObjectId(const DmObjectId_t& a, const DmObjectId_t& b) {
    return std::memcmp(a.m_Value, b.m_Value, 16) == 0;
}
inline bool IsObjectIdZero(const DmObjectId_t& id) {
    for (uint8_t b : id.m_Value)
        if (b) return false;
    return true;
}
inline void InvalidateObjectId(DmObjectId_t* id) { std::memset(id->m_Value, 0, 16); }
inline bool operator==(const DmObjectId_t& a, const DmObjectId_t& b) { return IsEqualObjectId(a, b); }
inline bool operator!=(const DmObjectId_t& a, const DmObjectId_t& b) { return !IsEqualObjectId(a, b); }
inline bool operator<(const DmObjectId_t& a, const DmObjectId_t& b) {
    return std::memcmp(a.m_Value, b.m_Value, 16) < 0;
}

// A new random (version 4) id from the data model's id generator.
void CreateUniqueId(DmObjectId_t* id);
// Restarts the id generator at its fixed seed so that runs are reproducible.
void ResetUniqueIdGenerator();

// Time as a signed count of ticks of 1/10000 s, with three reserved values.
class DmeTime_t {
public:
    static constexpr int32_t kInvalidTicks = int32_t(0x80000000u);
    static constexpr int32_t kMinTicks = int32_t(0x80000001u);
    static constexpr int32_t kMaxTicks = 0x7fffffff;

    constexpr DmeTime_t() : m_tms(0) {}
    constexpr explicit DmeTime_t(int32_t ticks) : m_tms(ticks) {}

    // Seconds to ticks, rounding to the nearest tick (add 0.5, round down).
    // Done in single precision: a float second count maps the way its
    // callers (float attributes) expect, e.g. 0.00005 seconds is one tick.
    static DmeTime_t FromSeconds(float seconds) {
        return DmeTime_t(ClampTicks(std::floor(double(seconds * 10000.0f + 0.5f))));
    }
    static DmeTime_t FromSecondsDouble(double seconds) {
        return DmeTime_t(ClampTicks(std::floor(seconds * 10000.0 + 0.5)));
    }

    static constexpr DmeTime_t InvalidTime() { return DmeTime_t(kInvalidTicks); }
    static constexpr DmeTime_t MinTime() { return DmeTime_t(kMinTicks); }
    static constexpr DmeTime_t MaxTime() { return DmeTime_t(kMaxTicks); }

    constexpr int32_t GetTenthsOfMS() const { return m_tms; }
    constexpr void SetTenthsOfMS(int32_t ticks) { m_tms = ticks; }
    float GetSeconds() const { return float(m_tms) * 0.0001f; }
    double GetSecondsDouble() const { return double(m_tms) * 0.0001; }
    constexpr bool IsValid() const { return m_tms != kInvalidTicks; }

    constexpr bool operator==(DmeTime_t o) const { return m_tms == o.m_tms; }
    constexpr bool operator!=(DmeTime_t o) const { return m_tms != o.m_tms; }
    constexpr bool operator<(DmeTime_t o) const { return m_tms < o.m_tms; }
    constexpr bool operator<=(DmeTime_t o) const { return m_tms <= o.m_tms; }
    constexpr bool operator>(DmeTime_t o) const { return m_tms > o.m_tms; }
    constexpr bool operator>=(DmeTime_t o) const { return m_tms >= o.m_tms; }
    // Wrapping arithmetic: the reserved values are the caller's concern.
    constexpr DmeTime_t operator+(DmeTime_t o) const { return DmeTime_t(int32_t(uint32_t(m_tms) + uint32_t(o.m_tms))); }
    constexpr DmeTime_t operator-(DmeTime_t o) const { return DmeTime_t(int32_t(uint32_t(m_tms) - uint32_t(o.m_tms))); }
    constexpr DmeTime_t operator-() const { return DmeTime_t(int32_t(0u - uint32_t(m_tms))); }
    DmeTime_t& operator+=(DmeTime_t o) { return *this = *this + o; }
    DmeTime_t& operator-=(DmeTime_t o) { return *this = *this - o; }

private:
    // Out-of-range seconds saturate instead of overflowing the conversion.
    static int32_t ClampTicks(double ticks) {
        if (ticks != ticks) return 0;
        if (ticks < double(kMinTicks)) return kMinTicks;
        if (ticks > double(kMaxTicks)) return kMaxTicks;
        return int32_t(ticks);
    }
    int32_t m_tms;
};
static_assert(sizeof(DmeTime_t) == 4);

constexpr DmeTime_t DMETIME_ZERO = DmeTime_t(0);
constexpr DmeTime_t DMETIME_INVALID = DmeTime_t::InvalidTime();
constexpr DmeTime_t DMETIME_MINTIME = DmeTime_t::MinTime();
constexpr DmeTime_t DMETIME_MAXTIME = DmeTime_t::MaxTime();
