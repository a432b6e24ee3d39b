// Owned heap strings and a splitter for separator lists.
#pragma once

#include <cstddef>

#include "foundation/utlvector.h"

// CUtlHeapString: a growable, zero-terminated heap string. Get() never
// returns null (an empty string gives ""). Embedded zeros set through
// SetData are kept in the buffer but end the text as far as Get() goes.
class CUtlHeapString {
public:
    CUtlHeapString() = default;
    CUtlHeapString(const char* text);  // NOLINT: implicit from text, like a string
    CUtlHeapString(const char* data, int length);
    CUtlHeapString(const CUtlHeapString& other);
    CUtlHeapString(CUtlHeapString&& other) noexcept;
    ~CUtlHeapString();
    CUtlHeapString& operator=(const CUtlHeapString& other);
    CUtlHeapString& operator=(CUtlHeapString&& other) noexcept;
    CUtlHeapString& operator=(const char* text);

    const char* Get() const { return m_pString ? m_pString : ""; }
    operator const char*() const { return Get(); }
    // Length without the terminator.
    int TextLength() const { return m_nLength; }
    int Length() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }

    // Sets the text to `length` bytes of data (null data gives "").
    void SetData(const char* data, int length);
    void Set(const char* text);
    void AppendText(const char* text);
    void AppendData(const char* data, int length);
    void Clear();

    bool operator==(const CUtlHeapString& other) const;
    bool operator!=(const CUtlHeapString& other) const { return !(*this == other); }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    // Byte-wise order, for sorted containers.
    bool operator<(const CUtlHeapString& other) const;

private:
    char* m_pString = nullptr;
    int m_nLength = 0;
};

using CUtlString = CUtlHeapString;

// SplitStringList: an owned copy of a text cut at every occurrence of any
// of the given separators (each a whole string, tried in the order given at
// each position); the non-empty pieces in order.
class SplitStringList {
public:
    SplitStringList() = default;
    SplitStringList(const char* text, const char* separator) { Construct(text, &separator, 1); }
    SplitStringList(const char* text, const char* const* separators, int separatorCount) {
        Construct(text, separators, separatorCount);
    }
    ~SplitStringList() { Purge(); }
    SplitStringList(const SplitStringList&) = delete;
    SplitStringList& operator=(const SplitStringList&) = delete;

    void Construct(const char* text, const char* separator) { Construct(text, &separator, 1); }
    void Construct(const char* text, const char* const* separators, int separatorCount);
    void Purge();

    int Count() const { return m_Pieces.Count(); }
    const char* operator[](int i) const { return m_Pieces[i]; }
    const char* Element(int i) const { return m_Pieces[i]; }

private:
    char* m_pText = nullptr;
    CUtlVector<const char*> m_Pieces;
};
