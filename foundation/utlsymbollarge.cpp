#include "foundation/utlsymbollarge.h"

#include <cstring>

#include "foundation/murmurhash.h"
#include "platform/base/logging.h"

// One interned text: its hash and length, the text itself in a string page.
struct CUtlSymbolTableLarge::Entry {
    uint32_t m_nHash;
    int m_nLength;
    UtlSymLargeId_t m_Id;
    const char* m_pText;
};

struct CUtlSymbolTableLarge::Bucket {
    mutable std::shared_mutex m_Lock;
    std::vector<Entry> m_Entries;
};

namespace {
constexpr int kPageSize = 2048;
}

CUtlSymbolTableLarge::CUtlSymbolTableLarge(bool caseInsensitive, int bucketCount)
    : m_bCaseInsensitive(caseInsensitive) {
    int n = 1;
    while (n < bucketCount && n < (1 << 20)) n <<= 1;
    m_nBucketMask = uint32_t(n - 1);
    m_pBuckets = std::make_unique<Bucket[]>(size_t(n));
}

CUtlSymbolTableLarge::~CUtlSymbolTableLarge() = default;

uint32_t CUtlSymbolTableLarge::HashText(const char* text, int length) const {
    return m_bCaseInsensitive ? MurmurHashNoCase(text, length) : MurmurHash2(text, length, 0x31415926u);
}

bool CUtlSymbolTableLarge::TextEquals(const char* a, const char* b, int length) const {
    if (!m_bCaseInsensitive) return std::memcmp(a, b, size_t(length)) == 0;
    for (int i = 0; i < length; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return false;
    }
    return true;
}

CUtlSymbolLarge CUtlSymbolTableLarge::Find(const char* text) const {
    if (!text) text = "";
    int length = int(std::strlen(text));
    uint32_t hash = HashText(text, length);
    const Bucket& bucket = m_pBuckets[hash & m_nBucketMask];
    std::shared_lock<std::shared_mutex> guard(bucket.m_Lock);
    for (const Entry& e : bucket.m_Entries)
        if (e.m_nHash == hash && e.m_nLength == length && TextEquals(e.m_pText, text, length))
            return CUtlSymbolLarge(e.m_Id);
    return CUtlSymbolLarge();
}

CUtlSymbolLarge CUtlSymbolTableLarge::AddString(const char* text) {
    if (!text) text = "";
    int length = int(std::strlen(text));
    uint32_t hash = HashText(text, length);
    Bucket& bucket = m_pBuckets[hash & m_nBucketMask];
    std::unique_lock<std::shared_mutex> guard(bucket.m_Lock);
    for (const Entry& e : bucket.m_Entries)
        if (e.m_nHash == hash && e.m_nLength == length && TextEquals(e.m_pText, text, length))
            return CUtlSymbolLarge(e.m_Id);

    std::unique_lock<std::shared_mutex> tableGuard(m_TableLock);
    if (m_IdToText.size() >= size_t(0x7fffffff)) Error("CUtlSymbolTableLarge overflow!\n");
    // Texts live in pages that never move; a long text gets a page of its own.
    int need = length + 1;
    char* where;
    if (need > kPageSize / 2) {
        m_Pages.push_back(std::make_unique<char[]>(size_t(need)));
        where = m_Pages.back().get();
        // Keep filling the previous small page.
        if (m_Pages.size() >= 2) std::swap(m_Pages[m_Pages.size() - 1], m_Pages[m_Pages.size() - 2]);
    } else {
        if (m_Pages.empty() || m_nPageUsed + need > m_nPageSize) {
            m_Pages.push_back(std::make_unique<char[]>(size_t(kPageSize)));
            m_nPageUsed = 0;
            m_nPageSize = kPageSize;
        }
        where = m_Pages.back().get() + m_nPageUsed;
        m_nPageUsed += need;
    }
    std::memcpy(where, text, size_t(need));
    UtlSymLargeId_t id = UtlSymLargeId_t(m_IdToText.size());
    m_IdToText.push_back(where);
    bucket.m_Entries.push_back(Entry{hash, length, id, where});
    return CUtlSymbolLarge(id);
}

const char* CUtlSymbolTableLarge::String(CUtlSymbolLarge symbol) const {
    if (!symbol.IsValid()) return "";
    std::shared_lock<std::shared_mutex> guard(m_TableLock);
    size_t id = size_t(symbol.GetId());
    return id < m_IdToText.size() ? m_IdToText[id] : "";
}

int CUtlSymbolTableLarge::Count() const {
    std::shared_lock<std::shared_mutex> guard(m_TableLock);
    return int(m_IdToText.size());
}

void CUtlSymbolTableLarge::RemoveAll() {
    for (uint32_t i = 0; i <= m_nBucketMask; ++i) {
        std::unique_lock<std::shared_mutex> guard(m_pBuckets[i].m_Lock);
        m_pBuckets[i].m_Entries.clear();
    }
    std::unique_lock<std::shared_mutex> guard(m_TableLock);
    m_IdToText.clear();
    m_Pages.clear();
    m_nPageUsed = 0;
    m_nPageSize = 0;
}
