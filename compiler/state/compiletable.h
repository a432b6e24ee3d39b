// A growable table of the compile state with a fixed capacity. Entries live
// in a deque so that references to them stay valid while the table grows
// (sources, animations and models are handed out by pointer).
#pragma once

#include "compiler/state/mdlerror.h"

#include <deque>
#include <utility>

template <typename T>
class CompileTable {
public:
    // `what` names the entries in the overflow message ("too many %s (max %d)").
    CompileTable(const char* what, int limit) : m_what(what), m_limit(limit) {}

    int Count() const { return static_cast<int>(m_items.size()); }
    int Limit() const { return m_limit; }
    bool IsEmpty() const { return m_items.empty(); }
    bool IsFull() const { return Count() >= m_limit; }
    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }

    // Appends a value-initialised entry; fatal when the table is full.
    T& Append() {
        CheckRoom();
        return m_items.emplace_back();
    }
    T& Append(const T& value) {
        CheckRoom();
        return m_items.emplace_back(value);
    }
    T& Append(T&& value) {
        CheckRoom();
        return m_items.emplace_back(std::move(value));
    }

    T& operator[](int index) { return m_items[static_cast<size_t>(index)]; }
    const T& operator[](int index) const { return m_items[static_cast<size_t>(index)]; }
    T& Back() { return m_items.back(); }
    const T& Back() const { return m_items.back(); }

    // Removes the last entries until `count` remain (no effect when fewer).
    void Truncate(int count) {
        if (count >= 0 && count < Count()) m_items.resize(static_cast<size_t>(count));
    }
    void Clear() { m_items.clear(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    void CheckRoom() const {
        if (Count() >= m_limit) MdlError("too many %s (max %d)\n", m_what, m_limit);
    }

    std::deque<T> m_items;
    const char* m_what;
    int m_limit;
};
