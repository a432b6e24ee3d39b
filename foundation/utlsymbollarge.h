// Interned strings: CUtlSymbolLarge is a 32-bit id of a text in a
// CUtlSymbolTableLarge (so it fits a 4-byte value cell). Texts are stored
// once and never move, so String() pointers stay valid until RemoveAll or
// the table's destruction. Tables are safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

using UtlSymLargeId_t = int32_t;
constexpr UtlSymLargeId_t UTL_INVAL_SYMBOL_LARGE = -1;

class CUtlSymbolLarge {
public:
    CUtlSymbolLarge() = default;
    explicit CUtlSymbolLarge(UtlSymLargeId_t id) : m_Id(id) {}

    UtlSymLargeId_t GetId() const { return m_Id; }
    bool IsValid() const { return m_Id != UTL_INVAL_SYMBOL_LARGE; }
    bool operator==(const CUtlSymbolLarge& other) const { return m_Id == other.m_Id; }
    bool operator!=(const CUtlSymbolLarge& other) const { return m_Id != other.m_Id; }
    // Order of ids (not of texts), for sorted containers.
    bool operator<(const CUtlSymbolLarge& other) const { return m_Id < other.m_Id; }

private:
    UtlSymLargeId_t m_Id = UTL_INVAL_SYMBOL_LARGE;
};
static_assert(sizeof(CUtlSymbolLarge) == 4, "a symbol fits a 4-byte cell");

class CUtlSymbolTableLarge {
public:
    // caseInsensitive: texts equal up to A-Z folding share one symbol (the
    // first spelling added is the one String() returns).
    explicit CUtlSymbolTableLarge(bool caseInsensitive = false, int bucketCount = 2048);
    ~CUtlSymbolTableLarge();
    CUtlSymbolTableLarge(const CUtlSymbolTableLarge&) = delete;
    CUtlSymbolTableLarge& operator=(const CUtlSymbolTableLarge&) = delete;

    // Interns the text (null is treated as ""); returns its symbol.
    CUtlSymbolLarge AddString(const char* text);
    // The symbol of the text, or the invalid symbol when it was never added.
    CUtlSymbolLarge Find(const char* text) const;
    // The text of a symbol; "" for the invalid symbol or an unknown id.
    const char* String(CUtlSymbolLarge symbol) const;
    int Count() const;
    bool IsCaseInsensitive() const { return m_bCaseInsensitive; }
    // Forgets every text; earlier symbols and String() pointers become invalid.
    void RemoveAll();

private:
    struct Entry;
    struct Bucket;
    uint32_t HashText(const char* text, int length) const;
    bool TextEquals(const char* a, const char* b, int length) const;

    bool m_bCaseInsensitive;
    uint32_t m_nBucketMask;
    std::unique_ptr<Bucket[]> m_pBuckets;
    // Guards the id-to-text table and the string pages; a bucket's lock
    // guards its chain. Lock order: bucket, then this.
    mutable std::shared_mutex m_TableLock;
    std::vector<const char*> m_IdToText;
    std::vector<std::unique_ptr<char[]>> m_Pages;
    int m_nPageUsed = 0;
    int m_nPageSize = 0;
};

// Convenience: the same table interface keyed case-insensitively.
class CUtlSymbolTableLargeNoCase : public CUtlSymbolTableLarge {
public:
    CUtlSymbolTableLargeNoCase() : CUtlSymbolTableLarge(true) {}
};
