/*
 * Reads whitespace-separated fields from a text through a moving position. Each reader skips
 * leading white space, parses with a local index and stores that index only on success, so after a
 * failure the same field can be tried as another type. Numbers stop at the first character that
 * does not fit and leave the rest for the next call.
 */
#include "compiler/sources/scanfields.h"

#include "compiler/state/plainfloat.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {
// The C locale's white space: ' ' and '\t' '\n' '\v' '\f' '\r' (9 to 13).
bool IsSpace(char c) { return c == ' ' || (unsigned char)(c - '\t') < 5u; }
}  // namespace

void FieldScanner::SkipSpace() {
    while (m_position < m_text.size() && IsSpace(m_text[m_position])) ++m_position;
}

bool FieldScanner::AtEnd() {
    // Trailing white space counts as the end.
    SkipSpace();
    return m_position >= m_text.size();
}

bool FieldScanner::Int(int& out) {
    SkipSpace();
    size_t p = m_position;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) negative = m_text[p++] == '-';
    size_t digits = p;
    int64_t value = 0;
    while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9') {
        // Growth stops once the value passes INT_MAX, so int64_t cannot overflow, while the
        // remaining digits are still consumed. "99999999999" stops at 9999999999 and is clamped to
        // INT_MAX.
        if (value < (int64_t)INT_MAX + 1) value = value * 10 + (m_text[p] - '0');
        ++p;
    }
    if (p == digits) return false;
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    out = (int)value;
    m_position = p;
    return true;
}

bool FieldScanner::Float(float& out) {
    SkipSpace();
    size_t p = m_position;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) negative = m_text[p++] == '-';
    // from_chars takes a '-' of its own, so without this test "--5" would read as 5.
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) return false;
    float value = 0.0f;
    const char* begin = m_text.data() + p;
    const char* end = m_text.data() + m_text.size();
    if (const char* fastEnd = ParsePlainFloat(begin, end, value)) {
        out = negative ? -value : value;
        m_position = (size_t)(fastEnd - m_text.data());
        return true;
    }
    std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtof: overflow saturates, underflow goes to zero.
        double wide = 0.0;
        std::from_chars(begin, end, wide, std::chars_format::general);
        value = (wide > 1.0 || wide < -1.0) ? __builtin_huge_valf() : 0.0f;
    }
    out = negative ? -value : value;
    m_position = (size_t)(result.ptr - m_text.data());
    return true;
}

bool FieldScanner::Word(std::string_view& out) {
    SkipSpace();
    size_t p = m_position;
    while (p < m_text.size() && !IsSpace(m_text[p])) ++p;
    if (p == m_position) return false;
    // A view into the scanned text, not a copy; it must not outlive that text.
    out = m_text.substr(m_position, p - m_position);
    m_position = p;
    return true;
}
