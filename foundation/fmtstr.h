// CFmtStrN<N>: a fixed-size printf-formatted string on the stack, for
// messages and short generated names. Text longer than N - 1 characters is
// cut (IsTruncated tells).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The buffer, its length and the truncation flag change together: m_nLength stays at most N - 1,
// so the terminator has room. With N = 8, formatting "abcdefgh" keeps "abcdefg", a length of 7 and
// the flag set.
template <int N = 256>
class CFmtStrN {
    static_assert(N > 0, "CFmtStrN needs room for its terminator");

public:
    CFmtStrN() { m_szBuf[0] = 0; }
    explicit CFmtStrN(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        VFormat(format, args);
        va_end(args);
    }

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        VFormat(format, args);
        va_end(args);
    }
    void VFormat(const char* format, va_list args) {
        // vsnprintf returns the length the full text would have had, so n >= N means the text was
        // cut; a negative result is an encoding error.
        int n = std::vsnprintf(m_szBuf, N, format, args);
        if (n < 0) {
            m_szBuf[0] = 0;
            m_nLength = 0;
            m_bTruncated = false;
            return;
        }
        m_bTruncated = n >= N;
        m_nLength = m_bTruncated ? N - 1 : n;
    }
    // Appends formatted text, cut at the capacity.
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        // Counts the terminator's byte too, so it is at least 1 even when the buffer is full.
        int room = N - m_nLength;
        int n = std::vsnprintf(m_szBuf + m_nLength, size_t(room), format, args);
        va_end(args);
        if (n < 0) {
            // Puts the terminator back at the old end, so a failed append leaves the earlier text
            // as it was.
            m_szBuf[m_nLength] = 0;
            return;
        }
        if (n >= room) {
            m_bTruncated = true;
            m_nLength = N - 1;
        } else {
            m_nLength += n;
        }
    }

    const char* Get() const { return m_szBuf; }
    char* Access() { return m_szBuf; }
    operator const char*() const { return m_szBuf; }
    int Length() const { return m_nLength; }
    bool IsTruncated() const { return m_bTruncated; }
    static constexpr int Capacity() { return N; }
    void Clear() {
        m_szBuf[0] = 0;
        m_nLength = 0;
        m_bTruncated = false;
    }

private:
    char m_szBuf[N];
    int m_nLength = 0;
    bool m_bTruncated = false;
};

using CFmtStr = CFmtStrN<256>;
