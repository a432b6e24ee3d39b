// CDmIdMap: element id -> handle, an open-addressing hash table (linear
// probing, at most half full, backward-shift deletion). Each lookup touches
// one run of adjacent 20-byte slots, so its cost stays flat as the element
// count grows into the millions; a node-based map paid two or three cache
// misses per lookup there. Nothing iterates it, so no order reaches a file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "datamodel/dmhandles.h"

class CDmIdMap {
public:
    // The handle of the id, DMELEMENT_HANDLE_INVALID when absent.
    DmElementHandle_t Find(const DmObjectId_t& id) const {
        if (m_nCount == 0) return DMELEMENT_HANDLE_INVALID;
        for (size_t i = SlotOf(id);; i = (i + 1) & m_nMask) {
            const Slot& s = m_Slots[i];
            if (s.handle == DMELEMENT_HANDLE_INVALID) return DMELEMENT_HANDLE_INVALID;
            if (std::memcmp(s.id.m_Value, id.m_Value, 16) == 0) return s.handle;
        }
    }
    bool Contains(const DmObjectId_t& id) const { return Find(id) != DMELEMENT_HANDLE_INVALID; }
    // Adds the id or replaces its handle; an invalid handle is not stored.
    void Insert(const DmObjectId_t& id, DmElementHandle_t handle) {
        if (handle == DMELEMENT_HANDLE_INVALID) return;
        if ((m_nCount + 1) * 2 > m_Slots.size()) Grow();
        for (size_t i = SlotOf(id);; i = (i + 1) & m_nMask) {
            Slot& s = m_Slots[i];
            if (s.handle == DMELEMENT_HANDLE_INVALID) {
                s.id = id;
                s.handle = handle;
                ++m_nCount;
                return;
            }
            if (std::memcmp(s.id.m_Value, id.m_Value, 16) == 0) {
                s.handle = handle;
                return;
            }
        }
    }
    // False when the id was absent.
    bool Erase(const DmObjectId_t& id) {
        if (m_nCount == 0) return false;
        size_t i = SlotOf(id);
        for (;; i = (i + 1) & m_nMask) {
            const Slot& s = m_Slots[i];
            if (s.handle == DMELEMENT_HANDLE_INVALID) return false;
            if (std::memcmp(s.id.m_Value, id.m_Value, 16) == 0) break;
        }
        // Backward shift: later entries of the run move into the hole when
        // their home slot does not lie between the hole and them.
        for (size_t j = (i + 1) & m_nMask;; j = (j + 1) & m_nMask) {
            Slot& s = m_Slots[j];
            if (s.handle == DMELEMENT_HANDLE_INVALID) break;
            const size_t home = SlotOf(s.id);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            m_Slots[i] = s;
            i = j;
        }
        m_Slots[i].handle = DMELEMENT_HANDLE_INVALID;
        --m_nCount;
        return true;
    }
    void Clear() {
        m_Slots.clear();
        m_nMask = 0;
        m_nCount = 0;
    }
    size_t Count() const { return m_nCount; }

private:
    struct Slot {
        DmObjectId_t id;
        DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID;
    };

    // All 16 bytes are mixed (splitmix64 finaliser): ids come from files as
    // well as from the generator.
    size_t SlotOf(const DmObjectId_t& id) const {
        uint64_t a, b;
        std::memcpy(&a, id.m_Value, 8);
        std::memcpy(&b, id.m_Value + 8, 8);
        uint64_t h = a ^ (b * 0x9e3779b97f4a7c15ull);
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        h ^= h >> 31;
        return size_t(h) & m_nMask;
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_Slots);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        m_Slots.assign(size, Slot{});
        m_nMask = size - 1;
        m_nCount = 0;
        for (const Slot& s : old)
            if (s.handle != DMELEMENT_HANDLE_INVALID) Insert(s.id, s.handle);
    }

    std::vector<Slot> m_Slots;
    size_t m_nMask = 0;
    size_t m_nCount = 0;
};
