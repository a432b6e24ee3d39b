#include "foundation/utlstring.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/logging.h"

CUtlHeapString::CUtlHeapString(const char* text) { Set(text); }
CUtlHeapString::CUtlHeapString(const char* data, int length) { SetData(data, length); }
CUtlHeapString::CUtlHeapString(const CUtlHeapString& other) { SetData(other.m_pString, other.m_nLength); }
CUtlHeapString::CUtlHeapString(CUtlHeapString&& other) noexcept
    : m_pString(other.m_pString), m_nLength(other.m_nLength) {
    other.m_pString = nullptr;
    other.m_nLength = 0;
}
CUtlHeapString::~CUtlHeapString() { std::free(m_pString); }

CUtlHeapString& CUtlHeapString::operator=(const CUtlHeapString& other) {
    if (this != &other) SetData(other.m_pString, other.m_nLength);
    return *this;
}
CUtlHeapString& CUtlHeapString::operator=(CUtlHeapString&& other) noexcept {
    if (this != &other) {
        std::free(m_pString);
        m_pString = other.m_pString;
        m_nLength = other.m_nLength;
        other.m_pString = nullptr;
        other.m_nLength = 0;
    }
    return *this;
}
CUtlHeapString& CUtlHeapString::operator=(const char* text) {
    Set(text);
    return *this;
}

void CUtlHeapString::SetData(const char* data, int length) {
    if (!data || length <= 0) {
        Clear();
        return;
    }
    // Copy first: data may point into our own text.
    char* fresh = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!fresh) Error("CUtlHeapString: out of memory\n");
    std::memcpy(fresh, data, size_t(length));
    fresh[length] = 0;
    std::free(m_pString);
    m_pString = fresh;
    m_nLength = length;
}

void CUtlHeapString::Set(const char* text) {
    if (!text) {
        Clear();
        return;
    }
    SetData(text, int(std::strlen(text)));
}

void CUtlHeapString::AppendData(const char* data, int length) {
    if (!data || length <= 0) return;
    if (length > 0x7ffffffe - m_nLength) Error("CUtlHeapString: string too long\n");
    char* fresh = static_cast<char*>(std::malloc(size_t(m_nLength) + size_t(length) + 1));
    if (!fresh) Error("CUtlHeapString: out of memory\n");
    if (m_nLength) std::memcpy(fresh, m_pString, size_t(m_nLength));
    std::memcpy(fresh + m_nLength, data, size_t(length));
    fresh[m_nLength + length] = 0;
    std::free(m_pString);
    m_pString = fresh;
    m_nLength += length;
}

void CUtlHeapString::AppendText(const char* text) {
    if (text) AppendData(text, int(std::strlen(text)));
}

void CUtlHeapString::Clear() {
    std::free(m_pString);
    m_pString = nullptr;
    m_nLength = 0;
}

bool CUtlHeapString::operator==(const CUtlHeapString& other) const {
    return m_nLength == other.m_nLength && std::memcmp(Get(), other.Get(), size_t(m_nLength)) == 0;
}
bool CUtlHeapString::operator==(const char* text) const { return std::strcmp(Get(), text ? text : "") == 0; }
bool CUtlHeapString::operator<(const CUtlHeapString& other) const {
    int n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
    int c = std::memcmp(Get(), other.Get(), size_t(n));
    return c < 0 || (c == 0 && m_nLength < other.m_nLength);
}

void SplitStringList::Purge() {
    m_Pieces.Purge();
    std::free(m_pText);
    m_pText = nullptr;
}

void SplitStringList::Construct(const char* text, const char* const* separators, int separatorCount) {
    Purge();
    if (!text) return;
    size_t len = std::strlen(text);
    m_pText = static_cast<char*>(std::malloc(len + 1));
    if (!m_pText) Error("SplitStringList: out of memory\n");
    std::memcpy(m_pText, text, len + 1);
    char* piece = m_pText;
    char* p = m_pText;
    while (*p) {
        size_t sepLen = 0;
        for (int s = 0; s < separatorCount; ++s) {
            const char* sep = separators[s];
            size_t n = sep ? std::strlen(sep) : 0;
            if (n && std::strncmp(p, sep, n) == 0) {
                sepLen = n;
                break;
            }
        }
        if (sepLen) {
            *p = 0;
            if (*piece) m_Pieces.AddToTail(piece);
            p += sepLen;
            piece = p;
        } else {
            ++p;
        }
    }
    if (*piece) m_Pieces.AddToTail(piece);
}
