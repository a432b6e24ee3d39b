/*
 * Reads and writes one block of memory through separate get and put positions, as raw binary
 * values or, in text mode, as locale-independent text. A put passes CheckPut, which grows the
 * memory through GrowTo, and then AfterPut, which moves the end of the data, m_nMaxPut, and keeps
 * a zero behind it in text mode. A failed access sets a bit in m_nError that CheckGet or CheckPut
 * then keeps refusing, so a run of calls can be checked once at its end. CollectNumber cuts
 * numbers out of text, and a CUtlCharConversion table drives the escapes.
 */
#include "foundation/utlbuffer.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/base/logging.h"

// ---------------------------------------------------------------------------
// Escape conversions

CUtlCharConversion::CUtlCharConversion(char escapeChar, const char* delimiter, int count,
                                       const ConversionArray_t* array)
    : m_nEscapeChar(escapeChar),
      m_pDelimiter(delimiter ? delimiter : ""),
      m_nDelimiterLength(int(std::strlen(delimiter ? delimiter : ""))),
      m_nCount(count),
      m_nMaxConversionLength(0) {
    // The table has one slot per byte value; a null slot means the character is written as it is.
    // Only pointers to the replacements are kept, so those strings must outlive this object.
    for (auto& r : m_pReplacements) r = nullptr;
    for (int i = 0; i < count; ++i) {
        // The cast keeps the index within 0 to 255, since a plain char above 127 may be negative.
        m_pReplacements[(unsigned char)array[i].m_nActualChar] = array[i].m_pReplacementString;
        int len = int(std::strlen(array[i].m_pReplacementString));
        if (len > m_nMaxConversionLength) m_nMaxConversionLength = len;
    }
}

const char* CUtlCharConversion::GetConversionString(char c) const { return m_pReplacements[(unsigned char)c]; }

int CUtlCharConversion::GetConversionLength(char c) const {
    const char* r = m_pReplacements[(unsigned char)c];
    return r ? int(std::strlen(r)) : 0;
}

char CUtlCharConversion::FindConversion(const char* text, int available, int* length) const {
    // Compares the text after the escape character with each replacement in order of character
    // code. If two replacements fit, the one for the lower code wins.
    for (int c = 0; c < 256; ++c) {
        const char* r = m_pReplacements[c];
        if (!r) continue;
        int len = int(std::strlen(r));
        if (len > 0 && len <= available && std::memcmp(text, r, size_t(len)) == 0) {
            *length = len;
            return char(c);
        }
    }
    *length = 0;
    // An unknown escape yields the escape character itself with length 0, so what follows is read
    // as ordinary text: \q comes out as a backslash and then q.
    return m_nEscapeChar;
}

namespace {
// Each pair holds the real character and the text written after the backslash in its place, so a
// tab becomes a backslash and t.
const CUtlCharConversion::ConversionArray_t kCStringEscapes[] = {
    {'\n', "n"}, {'\t', "t"}, {'\v', "v"}, {'\b', "b"}, {'\r', "r"},  {'\f', "f"},
    {'\a', "a"}, {'\\', "\\"}, {'\?', "\?"}, {'\'', "\'"}, {'\"', "\""},
};
}  // namespace

CUtlCStringConversion::CUtlCStringConversion()
    : CUtlCharConversion('\\', "\"", int(sizeof(kCStringEscapes) / sizeof(kCStringEscapes[0])), kCStringEscapes) {}

CUtlCharConversion* GetCStringCharConversion() {
    // Built on the first call and shared by all callers, who must not delete it.
    static CUtlCStringConversion s_Conversion;
    return &s_Conversion;
}

CUtlCharConversion* GetNoEscCharConversion() {
    // With no replacements nothing is escaped on writing, and a 0x7f in the input reads back as
    // itself because FindConversion finds no match. Quotes still delimit the string.
    static CUtlCharConversion s_Conversion(0x7f, "\"", 0, nullptr);
    return &s_Conversion;
}

// ---------------------------------------------------------------------------
// Locale-independent number text

namespace {
locale_t CLocale() {
    // Created on the first call and then reused, so the handle must not be freed by a caller.
    static locale_t s_Locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_Locale;
}

// vsnprintf in the C locale, into a std::string.
void FormatCLocale(std::string& out, const char* format, va_list args) {
    // uselocale affects only the calling thread. Without the switch, a locale with a decimal comma
    // would put that comma into the numbers; the previous locale has to be restored before
    // returning.
    locale_t previous = uselocale(CLocale());
    char stackBuffer[512];
    va_list copy;
    // vsnprintf uses up the argument list it is given, so each pass works on its own copy and args
    // is still good for the second one.
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuffer, sizeof(stackBuffer), format, copy);
    va_end(copy);
    if (n < 0) {
        out.clear();
    } else if (size_t(n) < sizeof(stackBuffer)) {
        // n leaves out the terminator: 511 characters still fit the stack buffer, 512 need the
        // second pass.
        out.assign(stackBuffer, size_t(n));
    } else {
        // The extra byte is for the terminator vsnprintf writes; it is cut off again after the
        // second pass.
        out.resize(size_t(n) + 1);
        va_copy(copy, args);
        std::vsnprintf(&out[0], out.size(), format, copy);
        va_end(copy);
        out.resize(size_t(n));
    }
    uselocale(previous);
}

std::string FormatCLocaleF(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCLocaleF(const char* format, ...) {
    std::string s;
    va_list args;
    va_start(args, format);
    FormatCLocale(s, format, args);
    va_end(args);
    return s;
}

// A fixed ASCII set, so the result does not depend on the locale and bytes above 127 are never
// white space.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// A cursor over [pos, end) used by the scanners; nothing is read past end.
struct TextCursor {
    const unsigned char* base;
    int pos;
    int end;
    bool AtEnd() const { return pos >= end; }
    // Gives 0 past the end, which no digit or sign test accepts. HasAhead tells that 0 from a zero
    // byte in the data.
    unsigned char Peek(int ahead = 0) const { return pos + ahead < end ? base[pos + ahead] : 0; }
    bool HasAhead(int ahead) const { return pos + ahead < end; }
    void SkipSpace() {
        while (pos < end && IsSpace(base[pos])) ++pos;
    }
};

enum class NumberKind { Signed, Unsigned, Hex, Octal, Auto, Float };

// Collects the characters of one number (at most `width` of them) into
// `text`; returns false when no valid number starts here. The number is the
// run of characters passed over, copied once at the end.
bool CollectNumber(TextCursor& c, NumberKind kind, int width, std::string& text) {
    // Takes an optional sign and then the form that fits the kind. The cursor is not put back on
    // failure: for "-x" it ends after the sign, so a caller that wants nothing consumed must keep
    // its own position, as GetNumberText does.
    const int start = c.pos;
    // A width of 0 or less means no limit. The sign, the point and a 0x prefix count towards it,
    // so width 3 takes "-12" from "-123".
    int limit = width > 0 ? width : 0x7fffffff;
    auto take = [&](void) {
        ++c.pos;
        --limit;
    };
    auto found = [&]() {
        text.assign(reinterpret_cast<const char*>(c.base) + start, size_t(c.pos - start));
        return true;
    };
    text.clear();
    if (limit > 0 && (c.Peek() == '+' || c.Peek() == '-') && c.HasAhead(0)) take();
    if (kind == NumberKind::Float) {
        // inf / infinity / nan
        auto matchWord = [&](const char* word) {
            int n = int(std::strlen(word));
            if (n > limit) return false;
            for (int i = 0; i < n; ++i)
                if (!c.HasAhead(i) || Lower(c.Peek(i)) != (unsigned char)word[i]) return false;
            return true;
        };
        const unsigned char first = Lower(c.Peek());
        if ((first == 'i' || first == 'n') && (matchWord("infinity") || matchWord("inf") || matchWord("nan"))) {
            // "inf" is the start of "infinity", so the longer word is tried first or "inity" would
            // be left behind. With a width of 5 the long word does not fit and only the 3
            // characters of "inf" are taken.
            int n = matchWord("infinity") ? 8 : 3;
            for (int i = 0; i < n; ++i) take();
            return found();
        }
        int digits = 0;
        while (limit > 0 && IsDigit(c.Peek()) && c.HasAhead(0)) take(), ++digits;
        if (limit > 0 && c.Peek() == '.' && c.HasAhead(0)) {
            take();
            while (limit > 0 && IsDigit(c.Peek()) && c.HasAhead(0)) take(), ++digits;
        }
        // Digits on either side of the point are enough, so "5." and ".5" are numbers while "." is
        // not.
        if (digits == 0) return false;
        if (limit > 0 && (c.Peek() == 'e' || c.Peek() == 'E') && c.HasAhead(0)) {
            // Only an exponent with digits belongs to the number.
            int save = c.pos;
            int saveLimit = limit;
            take();
            if (limit > 0 && (c.Peek() == '+' || c.Peek() == '-') && c.HasAhead(0)) take();
            int expDigits = 0;
            while (limit > 0 && IsDigit(c.Peek()) && c.HasAhead(0)) take(), ++expDigits;
            // Cursor and limit return to the e, so "2em" gives "2" and leaves "em" for the next
            // read, and "1e+" gives "1".
            if (expDigits == 0) {
                c.pos = save;
                limit = saveLimit;
            }
        }
        return found();
    }
    bool hex = kind == NumberKind::Hex;
    bool octal = kind == NumberKind::Octal;
    // The prefix counts only with a hex digit behind it. In "0xg" just the 0 is taken and the scan
    // stops at the x.
    if ((kind == NumberKind::Hex || kind == NumberKind::Auto) && limit >= 2 && c.Peek() == '0' &&
        (c.Peek(1) == 'x' || c.Peek(1) == 'X') && c.HasAhead(1) && IsHexDigit(c.Peek(2)) && c.HasAhead(2)) {
        take();
        take();
        hex = true;
    } else if (kind == NumberKind::Auto && c.Peek() == '0' && c.HasAhead(0)) {
        // The 0 is left for the digit loop, so a lone "0" still counts as one digit. "08" gives
        // "0" and stops at the 8, which is not octal.
        octal = true;
    }
    int digits = 0;
    while (limit > 0 && c.HasAhead(0)) {
        unsigned char d = c.Peek();
        bool ok = hex ? IsHexDigit(d) : octal ? (d >= '0' && d <= '7') : IsDigit(d);
        if (!ok) break;
        take();
        ++digits;
    }
    return digits > 0 && found();
}

// Conversions of the text CollectNumber gathered. from_chars rounds as the
// C library does, in a fraction of its time, but takes no '+' and stops
// with an error where the C library saturates or reads a word (inf, nan):
// those texts go to the C library.
template <class T>
bool FastDecimal(const char* text, size_t length, T* value) {
    const char* first = text;
    const char* last = text + length;
    if (first < last && *first == '+') ++first;
    const char* digits = first < last && *first == '-' ? first + 1 : first;
    if (digits == last || !(IsDigit((unsigned char)*digits) || *digits == '.')) return false;
    const std::from_chars_result read = std::from_chars(first, last, *value);
    // Success means the whole text was read and the value is in range. Otherwise the caller falls
    // back to the C library, where a double of 1e999 becomes infinity instead of an error.
    return read.ec == std::errc() && read.ptr == last;
}

float TextToFloat(const char* text, size_t length) {
    float value;
    // value may be unset when FastDecimal fails, so it is read only after success.
    return FastDecimal(text, length, &value) ? value : strtof_l(text, nullptr, CLocale());
}

double TextToDouble(const char* text, size_t length) {
    double value;
    return FastDecimal(text, length, &value) ? value : strtod_l(text, nullptr, CLocale());
}

long long TextToLongLong(const char* text, size_t length) {
    long long value;
    // A number out of range ends at the limit through strtoll: 99999999999999999999 gives
    // 9223372036854775807.
    return FastDecimal(text, length, &value) ? value : std::strtoll(text, nullptr, 10);
}

long TextToLong(const char* text, size_t length) {
    long value;
    return FastDecimal(text, length, &value) ? value : std::strtol(text, nullptr, 10);
}

int NumberBase(NumberKind kind) {
    switch (kind) {
        case NumberKind::Hex: return 16;
        case NumberKind::Octal: return 8;
        // Base 0 makes strtoll tell 0x, a leading 0 and plain decimal apart by the same rule
        // CollectNumber used to pick the characters.
        case NumberKind::Auto: return 0;
        default: return 10;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction and memory

CUtlBuffer::CUtlBuffer(int growSize, int initialSize, int flags)
    : m_nGrowSize(growSize < 0 ? 0 : growSize), m_nFlags(flags & ~EXTERNAL_GROWABLE) {
    // A size of 0 or less allocates nothing here, though AddNullTermination below may still make a
    // first block for a text buffer.
    if (initialSize > 0) {
        m_pMemory = static_cast<unsigned char*>(std::malloc(size_t(initialSize)));
        if (!m_pMemory) Error("CUtlBuffer: out of memory\n");
        m_nCapacity = initialSize;
    }
    if (IsText()) AddNullTermination();
}

CUtlBuffer::CUtlBuffer(const void* memory, int size, int flags) : m_nFlags(flags) {
    m_pMemory = static_cast<unsigned char*>(const_cast<void*>(memory));
    m_nCapacity = memory && size > 0 ? size : 0;
    m_bExternal = true;
    // Read-only memory counts as already written, so both put positions go to its end and all of
    // it can be read. For a writable text buffer the terminator goes into the caller's memory.
    if (IsReadOnly()) {
        m_Put = m_nMaxPut = m_nCapacity;
    } else if (IsText()) {
        AddNullTermination();
    }
}

CUtlBuffer::~CUtlBuffer() {
    if (!m_bExternal) std::free(m_pMemory);
}

CUtlBuffer::CUtlBuffer(CUtlBuffer&& other) noexcept { Swap(other); }

CUtlBuffer& CUtlBuffer::operator=(CUtlBuffer&& other) noexcept {
    if (this != &other) {
        // The old contents end up in the temporary, whose destructor frees them, and the source is
        // left in the state of a default buffer.
        CUtlBuffer empty;
        Swap(empty);
        Swap(other);
    }
    return *this;
}

// Both move operations rest on this, so a field added to the class must be swapped here too or it
// would stay with the wrong buffer.
void CUtlBuffer::Swap(CUtlBuffer& other) noexcept {
    std::swap(m_pMemory, other.m_pMemory);
    std::swap(m_nCapacity, other.m_nCapacity);
    std::swap(m_nGrowSize, other.m_nGrowSize);
    std::swap(m_Get, other.m_Get);
    std::swap(m_Put, other.m_Put);
    std::swap(m_nMaxPut, other.m_nMaxPut);
    std::swap(m_nError, other.m_nError);
    std::swap(m_nFlags, other.m_nFlags);
    std::swap(m_nTab, other.m_nTab);
    std::swap(m_bExternal, other.m_bExternal);
    std::swap(m_bByteSwap, other.m_bByteSwap);
}

// Frees owned memory, takes over the caller's and restarts reading at 0. initialPut says how many
// bytes already hold data and is clamped: with size 8, 20 becomes 8 and -1 becomes 0. In writable
// text mode a zero is put right after those bytes if there is room, overwriting what was there.
void CUtlBuffer::SetExternalBuffer(void* memory, int size, int initialPut, int flags) {
    if (!m_bExternal) std::free(m_pMemory);
    m_pMemory = static_cast<unsigned char*>(memory);
    m_nCapacity = memory && size > 0 ? size : 0;
    m_bExternal = true;
    m_nFlags = flags;
    m_Get = 0;
    m_nError = 0;
    m_Put = m_nMaxPut = initialPut < 0 ? 0 : (initialPut > m_nCapacity ? m_nCapacity : initialPut);
    if (IsText() && !IsReadOnly()) AddNullTermination();
}

bool CUtlBuffer::GrowTo(int size) {
    if (size <= m_nCapacity) return true;
    if (!IsGrowable()) return false;
    // Steps by m_nGrowSize when it is set, else doubles from at least 64. Capacity 100 asked for
    // 300 goes to 200 and then 400; with a grow size of 16, capacity 10 asked for 40 goes to 26
    // and then 42. The 64-bit type keeps the last step from overflowing before it is clamped.
    long long newSize = m_nCapacity;
    while (newSize < size) {
        if (m_nGrowSize > 0)
            newSize += m_nGrowSize;
        else
            newSize = newSize < 32 ? 64 : newSize * 2;
    }
    if (newSize > 0x7fffffff) newSize = 0x7fffffff;
    unsigned char* fresh;
    // The caller's memory cannot go to realloc, so its bytes are copied into a new block that the
    // buffer owns from then on. Later writes no longer reach the caller's memory.
    if (m_bExternal) {
        fresh = static_cast<unsigned char*>(std::malloc(size_t(newSize)));
        if (fresh && m_nCapacity > 0) std::memcpy(fresh, m_pMemory, size_t(m_nCapacity));
    } else {
        fresh = static_cast<unsigned char*>(std::realloc(m_pMemory, size_t(newSize)));
    }
    // No field has changed yet and a failed realloc leaves the old block valid, so the buffer
    // stays usable at its old size.
    if (!fresh) {
        Warning("CUtlBuffer: out of memory growing to %lld bytes\n", newSize);
        return false;
    }
    m_pMemory = fresh;
    m_nCapacity = int(newSize);
    m_bExternal = false;
    return true;
}

bool CUtlBuffer::EnsureCapacity(int size) { return GrowTo(size); }

// Forgets the data and both error bits but keeps the memory. The leading zero is written in binary
// mode too, and a growable buffer without memory gets its first block for it.
void CUtlBuffer::Clear() {
    m_Get = m_Put = m_nMaxPut = 0;
    m_nError = 0;
    if (!IsReadOnly() && (m_nCapacity > 0 || IsGrowable()) && GrowTo(1)) m_pMemory[0] = 0;
}

// Unlike Clear this lets go of the memory, freeing it only if owned. Flags, tab level, grow size
// and byte order setting stay as they were.
void CUtlBuffer::Purge() {
    m_Get = m_Put = m_nMaxPut = 0;
    m_nError = 0;
    if (!m_bExternal) std::free(m_pMemory);
    m_pMemory = nullptr;
    m_nCapacity = 0;
    m_bExternal = false;
}

void CUtlBuffer::CopyBuffer(const void* data, int size) {
    Clear();
    if (data && size > 0) Put(data, size);
}

// Takes the source's data from its start, wherever its get position is, and keeps this buffer's
// own flags. Copying from itself has to return early, because Clear would wipe the source first.
void CUtlBuffer::CopyBuffer(const CUtlBuffer& other) {
    if (&other == this) return;
    CopyBuffer(other.Base(), other.TellMaxPut());
}

void CUtlBuffer::SetBufferType(bool isText, bool containsCRLF) {
    if (isText)
        m_nFlags |= TEXT_BUFFER;
    else
        m_nFlags &= ~TEXT_BUFFER;
    if (containsCRLF)
        m_nFlags |= CONTAINS_CRLF;
    else
        m_nFlags &= ~CONTAINS_CRLF;
    if (isText) AddNullTermination();
}

void CUtlBuffer::EnableTabs(bool enable) {
    if (enable)
        m_nFlags &= ~AUTO_TABS_DISABLED;
    else
        m_nFlags |= AUTO_TABS_DISABLED;
}

bool CUtlBuffer::ConvertCRLF(CUtlBuffer& out) {
    if (!IsText() || &out == this) return false;
    bool fromCRLF = ContainsCRLF();
    out.Clear();
    out.SetBufferType(true, !fromCRLF);
    // Covers all data from the start, whatever the get position, and uses Put so that no tabs are
    // added. "a\r\nb" becomes "a\nb", and "a\nb" becomes "a\r\nb" the other way; when stripping, a
    // carriage return without a newline after it is kept.
    for (int i = 0; i < m_nMaxPut; ++i) {
        unsigned char c = m_pMemory[i];
        if (fromCRLF && c == '\r' && i + 1 < m_nMaxPut && m_pMemory[i + 1] == '\n') continue;
        if (!fromCRLF && c == '\n') out.Put("\r", 1);
        out.Put(&c, 1);
    }
    return out.IsValid();
}

void CUtlBuffer::AddNullTermination() {
    // The zero lies just past the data and is not counted in m_nMaxPut. With m_Put inside the data
    // it would overwrite a byte that is still needed, so nothing is written then.
    if (IsReadOnly() || m_Put < m_nMaxPut) return;
    // A fixed buffer that is exactly full simply has no room for the zero.
    if (m_Put < m_nCapacity || GrowTo(m_Put + 1)) m_pMemory[m_Put] = 0;
}

// ---------------------------------------------------------------------------
// Positions

bool CUtlBuffer::SeekGet(SeekType_t type, int offset) {
    // The last seek type counts back from the end: offset 2 with 10 bytes of data gives 8. The end
    // itself is a valid target, and the 64-bit sum cannot wrap for large offsets.
    long long target = type == SEEK_HEAD ? offset : type == SEEK_CURRENT ? (long long)m_Get + offset
                                                                         : (long long)m_nMaxPut - offset;
    if (target < 0 || target > m_nMaxPut) {
        m_nError |= GET_OVERFLOW;
        return false;
    }
    m_Get = int(target);
    // A successful seek makes reading possible again after an overflow, while a failed one leaves
    // the position alone.
    m_nError &= ~GET_OVERFLOW;
    return true;
}

// May go past the end of the data, unlike SeekGet. With 4 bytes written, seeking to 10 zeroes
// bytes 4 to 9 and makes 10 the new end. A put overflow from earlier stays set even when the seek
// succeeds.
bool CUtlBuffer::SeekPut(SeekType_t type, int offset) {
    long long target = type == SEEK_HEAD ? offset : type == SEEK_CURRENT ? (long long)m_Put + offset
                                                                         : (long long)m_nMaxPut - offset;
    // Stopping at 0x7ffffffe leaves room for the terminator, whose m_Put + 1 must still fit an
    // int.
    if (target < 0 || target > 0x7ffffffe || IsReadOnly()) {
        m_nError |= PUT_OVERFLOW;
        return false;
    }
    if (target > m_nMaxPut) {
        if (!GrowTo(int(target))) {
            m_nError |= PUT_OVERFLOW;
            return false;
        }
        std::memset(m_pMemory + m_nMaxPut, 0, size_t(target - m_nMaxPut));
        m_nMaxPut = int(target);
    }
    m_Put = int(target);
    if (IsText()) AddNullTermination();
    return true;
}

// Returns null without setting an error when the range is not wholly inside the data, so looking
// ahead does not spoil later reads. The pointer is good only until the memory next grows or is
// replaced.
const void* CUtlBuffer::PeekGet(int size, int offset) const {
    long long start = (long long)m_Get + offset;
    if (size < 0 || start < 0 || start + size > m_nMaxPut) return nullptr;
    return m_pMemory + start;
}

void* CUtlBuffer::PeekPut(int offset) {
    long long at = (long long)m_Put + offset;
    // The bound is the capacity, not the end of the data, so the pointer may lead to bytes that
    // were never written.
    if (IsReadOnly() || at < 0 || at >= m_nCapacity) return nullptr;
    return m_pMemory + at;
}

// ---------------------------------------------------------------------------
// Raw access

bool CUtlBuffer::CheckGet(int size) {
    // The bit stays set until SeekGet succeeds or the buffer is cleared, so after one short read
    // the following ones fail as well, even if they would fit.
    if (m_nError & GET_OVERFLOW) return false;
    if (size < 0 || (long long)m_Get + size > m_nMaxPut) {
        m_nError |= GET_OVERFLOW;
        return false;
    }
    return true;
}

bool CUtlBuffer::CheckPut(int size) {
    // After an overflow nothing more is written, so the output has no gaps.
    if ((m_nError & PUT_OVERFLOW) || IsReadOnly()) {
        m_nError |= PUT_OVERFLOW;
        return false;
    }
    long long end = (long long)m_Put + size;
    // The range tests come before the growth, so end is narrowed to int only when it fits.
    if (size < 0 || end > 0x7ffffffe || !GrowTo(int(end))) {
        m_nError |= PUT_OVERFLOW;
        return false;
    }
    return true;
}

void CUtlBuffer::AfterPut() {
    // Writing over earlier bytes leaves the end of the data alone; it moves only when the put
    // position passes it.
    if (m_Put > m_nMaxPut) m_nMaxPut = m_Put;
    if (IsText()) AddNullTermination();
}

// A read is all or nothing. Asking for 4 bytes with 3 left gives four zeros and leaves the
// position where it was, so the caller never sees leftover memory.
void CUtlBuffer::GetBinary(void* out, int size) {
    if (CheckGet(size)) {
        std::memcpy(out, m_pMemory + m_Get, size_t(size));
        m_Get += size;
    } else if (size > 0) {
        std::memset(out, 0, size_t(size));
    }
}

void CUtlBuffer::PutBinary(const void* data, int size) {
    if (size <= 0 || !CheckPut(size)) return;
    std::memmove(m_pMemory + m_Put, data, size_t(size));
    m_Put += size;
    AfterPut();
}

void CUtlBuffer::Get(void* out, int size) {
    if (!out || size <= 0) return;
    GetBinary(out, size);
}

void CUtlBuffer::Put(const void* data, int size) {
    if (!data) return;
    PutBinary(data, size);
}

// ---------------------------------------------------------------------------
// Numbers

namespace {
// Works on a byte copy, because memcpy handles floats and integers alike without breaking the
// aliasing rules. 0x11223344 becomes 0x44332211.
template <class T>
T SwapBytes(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
}  // namespace

// Declares value in the function that uses it, which then returns it. After a failed read value is
// zero, and swapping does not change that.
#define TQ_BINARY_GET(Type)               \
    Type value;                           \
    GetBinary(&value, int(sizeof(Type))); \
    if (m_bByteSwap) value = SwapBytes(value);

// The local has exactly the stored type, so the number of bytes written matches what the getter of
// that type reads back.
#define TQ_BINARY_PUT(Type, v)                 \
    Type value = (v);                          \
    if (m_bByteSwap) value = SwapBytes(value); \
    PutBinary(&value, int(sizeof(Type)));

// Fetches the next number as text for the text-mode getters. Leading white space is consumed, but
// what follows only if it is a number: "abc" leaves out empty, m_Get at the a and no error, and
// the getter returns 0. Running out of data sets GET_OVERFLOW.
void CUtlBuffer::GetNumberText(char* out, int maxChars, bool allowFloat, bool hex) {
    out[0] = 0;
    if (m_nError & GET_OVERFLOW) return;
    TextCursor c{m_pMemory, m_Get, m_nMaxPut};
    c.SkipSpace();
    m_Get = c.pos;
    if (c.AtEnd()) {
        m_nError |= GET_OVERFLOW;
        return;
    }
    std::string text;
    NumberKind kind = allowFloat ? NumberKind::Float : hex ? NumberKind::Hex : NumberKind::Signed;
    if (!CollectNumber(c, kind, 0, text)) return;  // not a number: 0, nothing consumed
    m_Get = c.pos;
    // The position is already past the whole number, even if the copy is cut to maxChars - 1
    // characters.
    std::snprintf(out, size_t(maxChars), "%s", text.c_str());
}

// Takes one raw byte in both modes and skips no white space, whereas GetUnsignedChar parses a
// decimal number in text mode.
char CUtlBuffer::GetChar() {
    char c = 0;
    GetBinary(&c, 1);
    return c;
}

unsigned char CUtlBuffer::GetUnsignedChar() {
    // The number is narrowed to its low 8 bits, so 300 gives 44.
    if (IsText()) return (unsigned char)GetUnsignedInt();
    unsigned char c = 0;
    GetBinary(&c, 1);
    return c;
}

short CUtlBuffer::GetShort() {
    if (IsText()) return short(GetInt());
    TQ_BINARY_GET(short)
    return value;
}

unsigned short CUtlBuffer::GetUnsignedShort() {
    if (IsText()) return (unsigned short)GetUnsignedInt();
    TQ_BINARY_GET(unsigned short)
    return value;
}

int CUtlBuffer::GetInt() {
    if (IsText()) {
        char text[128];
        GetNumberText(text, sizeof(text), false, false);
        return int(TextToLong(text, std::strlen(text)));
    }
    TQ_BINARY_GET(int)
    return value;
}

int CUtlBuffer::GetIntHex() {
    if (IsText()) {
        char text[128];
        GetNumberText(text, sizeof(text), false, true);
        // Going through unsigned lets the upper half of the range in: FFFFFFFF gives -1. A 0x
        // prefix is optional.
        return int((unsigned int)std::strtoul(text, nullptr, 16));
    }
    return GetInt();
}

unsigned int CUtlBuffer::GetUnsignedInt() {
    if (IsText()) {
        char text[128];
        GetNumberText(text, sizeof(text), false, false);
        // The collected text may carry a minus sign, which wraps: -1 gives 4294967295.
        return (unsigned int)std::strtoul(text, nullptr, 10);
    }
    TQ_BINARY_GET(unsigned int)
    return value;
}

int64_t CUtlBuffer::GetInt64() {
    if (IsText()) {
        char text[128];
        GetNumberText(text, sizeof(text), false, false);
        return int64_t(TextToLongLong(text, std::strlen(text)));
    }
    TQ_BINARY_GET(int64_t)
    return value;
}

float CUtlBuffer::GetFloat() {
    if (IsText()) {
        char text[512];
        GetNumberText(text, sizeof(text), true, false);
        return text[0] ? TextToFloat(text, std::strlen(text)) : 0.0f;
    }
    TQ_BINARY_GET(float)
    return value;
}

double CUtlBuffer::GetDouble() {
    if (IsText()) {
        // Room enough for what PutDouble writes, since the largest double has 309 digits before
        // the point and gets 6 after it.
        char text[512];
        GetNumberText(text, sizeof(text), true, false);
        return text[0] ? TextToDouble(text, std::strlen(text)) : 0.0;
    }
    TQ_BINARY_GET(double)
    return value;
}

void CUtlBuffer::PutChar(char c) {
    if (IsText()) {
        // Even a single character goes through the indenter, so one written at the start of a line
        // gets its tabs first.
        PutIndentedText(&c, 1);
        return;
    }
    PutBinary(&c, 1);
}

void CUtlBuffer::PutUnsignedChar(unsigned char c) {
    if (IsText()) {
        // Writes the decimal value and not the byte: 65 comes out as "65", which GetUnsignedChar
        // reads back. No separator is added, so the caller has to put one between two numbers.
        PutUnsignedInt(c);
        return;
    }
    PutBinary(&c, 1);
}

void CUtlBuffer::PutShort(short v) {
    if (IsText()) {
        PutInt(v);
        return;
    }
    TQ_BINARY_PUT(short, v)
}

void CUtlBuffer::PutUnsignedShort(unsigned short v) {
    if (IsText()) {
        PutUnsignedInt(v);
        return;
    }
    TQ_BINARY_PUT(unsigned short, v)
}

void CUtlBuffer::PutInt(int v) {
    if (IsText()) {
        std::string s = FormatCLocaleF("%d", v);
        PutIndentedText(s.data(), int(s.size()));
        return;
    }
    TQ_BINARY_PUT(int, v)
}

void CUtlBuffer::PutUnsignedInt(unsigned int v) {
    if (IsText()) {
        std::string s = FormatCLocaleF("%u", v);
        PutIndentedText(s.data(), int(s.size()));
        return;
    }
    TQ_BINARY_PUT(unsigned int, v)
}

void CUtlBuffer::PutInt64(int64_t v) {
    if (IsText()) {
        std::string s = FormatCLocaleF("%lld", (long long)v);
        PutIndentedText(s.data(), int(s.size()));
        return;
    }
    TQ_BINARY_PUT(int64_t, v)
}

void CUtlBuffer::PutFloat(float v) {
    if (IsText()) {
        // Keeps six decimals, so 0.0000001 is written as 0.000000 and reads back as 0.
        std::string s = FormatCLocaleF("%f", double(v));
        PutIndentedText(s.data(), int(s.size()));
        return;
    }
    TQ_BINARY_PUT(float, v)
}

void CUtlBuffer::PutDouble(double v) {
    if (IsText()) {
        std::string s = FormatCLocaleF("%f", v);
        PutIndentedText(s.data(), int(s.size()));
        return;
    }
    TQ_BINARY_PUT(double, v)
}

#undef TQ_BINARY_GET
#undef TQ_BINARY_PUT

// ---------------------------------------------------------------------------
// Text output

void CUtlBuffer::PutTabsIfLineStart() {
    if (!IsText() || (m_nFlags & AUTO_TABS_DISABLED) || m_nTab <= 0) return;
    // The byte before the put position decides whether a line starts here. At position 0 there is
    // none, so the first line of a buffer is not indented.
    if (m_Put <= 0 || m_pMemory[m_Put - 1] != '\n') return;
    for (int i = 0; i < m_nTab; ++i) PutBinary("\t", 1);
}

// Writes text, indenting every line that starts inside it (each line is
// indented when its first character is written, by the level at that time).
void CUtlBuffer::PutIndentedText(const char* text, int length) {
    int pos = 0;
    while (pos < length) {
        // Each pass writes up to and including the next newline. At level 1, after a newline,
        // "a\nb" comes out as tab, a, newline, tab, b. An empty line gets its tabs too, as they go
        // in before its newline.
        PutTabsIfLineStart();
        const void* nl = std::memchr(text + pos, '\n', size_t(length - pos));
        int chunkEnd = nl ? int(static_cast<const char*>(nl) - text) + 1 : length;
        PutBinary(text + pos, chunkEnd - pos);
        pos = chunkEnd;
        if (m_nError & PUT_OVERFLOW) return;
    }
}

void CUtlBuffer::PutString(const char* text) {
    if (!text) text = "";
    int length = int(std::strlen(text));
    if (IsText()) {
        PutIndentedText(text, length);
    } else {
        // The terminator is stored so that GetString can find the end in binary mode. Text mode
        // stores no end mark, and GetString reads up to white space there.
        PutBinary(text, length + 1);
    }
}

void CUtlBuffer::VaPrintf(const char* format, va_list args) {
    std::string s;
    FormatCLocale(s, format ? format : "", args);
    // Neither mode writes a terminator, unlike PutString in binary mode, so a reader has to know
    // the length.
    if (IsText())
        PutIndentedText(s.data(), int(s.size()));
    else
        PutBinary(s.data(), int(s.size()));
}

void CUtlBuffer::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VaPrintf(format, args);
    va_end(args);
}

void CUtlBuffer::PrintFormatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VaPrintf(format, args);
    va_end(args);
}

void CUtlBuffer::PutDelimitedString(CUtlCharConversion* conv, const char* text) {
    if (!IsText() || !conv) {
        PutString(text);
        return;
    }
    if (!text) text = "";
    // Adds the delimiters and replaces each character that has an entry: say "hi" becomes "say
    // \"hi\"". With the C string conversion a newline turns into a backslash and n, so the
    // indenter finds no line start inside the quotes.
    std::string s(conv->GetDelimiter());
    for (const char* p = text; *p; ++p) {
        const char* replacement = conv->GetConversionString(*p);
        if (replacement) {
            s.push_back(conv->GetEscapeChar());
            s.append(replacement);
        } else {
            s.push_back(*p);
        }
    }
    s.append(conv->GetDelimiter());
    PutIndentedText(s.data(), int(s.size()));
}

void CUtlBuffer::PutDelimitedChar(CUtlCharConversion* conv, char c) {
    if (!IsText() || !conv) {
        PutChar(c);
        return;
    }
    // No delimiters are written, only the escaped character, which is the form GetDelimitedChar
    // reads.
    const char* replacement = conv->GetConversionString(c);
    if (!replacement) {
        PutChar(c);
        return;
    }
    std::string s(1, conv->GetEscapeChar());
    s.append(replacement);
    PutIndentedText(s.data(), int(s.size()));
}

// ---------------------------------------------------------------------------
// Strings and lines

int CUtlBuffer::GetCharsUntilWhiteSpace(char* out, int maxChars) {
    int n = 0;
    // The word is consumed to its end even when out is full, so the next read does not start in
    // the middle of it. maxChars must be at least 1 to leave room for the zero.
    while (m_Get < m_nMaxPut && !IsSpace(m_pMemory[m_Get])) {
        if (n < maxChars - 1) out[n++] = char(m_pMemory[m_Get]);
        ++m_Get;
    }
    out[n] = 0;
    return n;
}

// Reads the next word in text mode, or up to and past the next zero byte in binary mode. A string
// too long for out is cut without an error but still consumed whole; PeekStringLength tells the
// size needed beforehand.
void CUtlBuffer::GetString(char* out, int maxChars) {
    if (!out || maxChars <= 0) return;
    out[0] = 0;
    if (m_nError & GET_OVERFLOW) return;
    if (IsText()) {
        EatWhiteSpace();
        if (m_Get >= m_nMaxPut) {
            m_nError |= GET_OVERFLOW;
            return;
        }
        GetCharsUntilWhiteSpace(out, maxChars);
        return;
    }
    int remaining = m_nMaxPut - m_Get;
    if (remaining <= 0) {
        m_nError |= GET_OVERFLOW;
        return;
    }
    const void* zero = std::memchr(m_pMemory + m_Get, 0, size_t(remaining));
    int length = zero ? int(static_cast<const unsigned char*>(zero) - (m_pMemory + m_Get)) : remaining;
    int n = length < maxChars - 1 ? length : maxChars - 1;
    std::memcpy(out, m_pMemory + m_Get, size_t(n));
    out[n] = 0;
    if (zero) {
        m_Get += length + 1;
    } else {
        // No zero was found before the end of the data. out still holds what was there, and the
        // overflow bit reports the missing terminator.
        m_Get = m_nMaxPut;
        m_nError |= GET_OVERFLOW;
    }
}

// Gives the buffer size the next GetString needs, zero included, without moving the position: "
// ab c" in text mode gives 3. A result of 0 means nothing to read, while an empty binary string
// gives 1.
int CUtlBuffer::PeekStringLength() {
    if (!IsValid()) return 0;
    if (IsText()) {
        int pos = m_Get;
        while (pos < m_nMaxPut && IsSpace(m_pMemory[pos])) ++pos;
        int start = pos;
        while (pos < m_nMaxPut && !IsSpace(m_pMemory[pos])) ++pos;
        return pos > start ? pos - start + 1 : 0;
    }
    int remaining = m_nMaxPut - m_Get;
    if (remaining <= 0) return 0;
    const void* zero = std::memchr(m_pMemory + m_Get, 0, size_t(remaining));
    return zero ? int(static_cast<const unsigned char*>(zero) - (m_pMemory + m_Get)) + 1 : remaining + 1;
}

namespace {
// One character of a delimited string at c.pos; c.pos moves past it.
char ReadEscapedChar(TextCursor& c, const CUtlCharConversion* conv) {
    // The caller must make sure a character is left. A backslash and n become one newline; an
    // escape character that is the last byte stands for itself.
    unsigned char ch = c.base[c.pos++];
    if (char(ch) != conv->GetEscapeChar() || c.AtEnd()) return char(ch);
    int length = 0;
    char actual = conv->FindConversion(reinterpret_cast<const char*>(c.base + c.pos), c.end - c.pos, &length);
    c.pos += length;
    return actual;
}

bool MatchAt(const TextCursor& c, const char* text, int length) {
    // An empty delimiter never matches, or it would end a string before its first character.
    if (length <= 0 || c.pos + length > c.end) return false;
    return std::memcmp(c.base + c.pos, text, size_t(length)) == 0;
}
}  // namespace

bool CUtlBuffer::GetDelimitedString(CUtlCharConversion* conv, char* out, int maxChars) {
    if (!IsText() || !conv) {
        GetString(out, maxChars);
        return IsValid();
    }
    if (out && maxChars > 0) out[0] = 0;
    if (m_nError & GET_OVERFLOW) return false;
    EatWhiteSpace();
    TextCursor c{m_pMemory, m_Get, m_nMaxPut};
    int delimLength = conv->GetDelimiterLength();
    // A missing opening delimiter sets no error and consumes only the white space, so the caller
    // can try to read something else here.
    if (!MatchAt(c, conv->GetDelimiter(), delimLength)) return false;
    c.pos += delimLength;
    int n = 0;
    for (;;) {
        // The closing delimiter never came: all data is consumed, out keeps the partial text and
        // the overflow bit is set.
        if (c.AtEnd()) {
            m_Get = c.pos;
            m_nError |= GET_OVERFLOW;
            if (out && maxChars > 0) out[n] = 0;
            return false;
        }
        // At an escaped quote the position is on the backslash, which is no delimiter;
        // ReadEscapedChar then takes backslash and quote together, so a\"b does not end the
        // string.
        if (MatchAt(c, conv->GetDelimiter(), delimLength)) {
            c.pos += delimLength;
            break;
        }
        char ch = ReadEscapedChar(c, conv);
        // Characters that do not fit are dropped but still read, so the position ends behind the
        // closing delimiter either way.
        if (out && n < maxChars - 1) out[n++] = ch;
    }
    if (out && maxChars > 0) out[n] = 0;
    m_Get = c.pos;
    return true;
}

int CUtlBuffer::PeekDelimitedStringLength(CUtlCharConversion* conv) {
    if (!IsValid()) return 0;
    if (!IsText() || !conv) return PeekStringLength();
    TextCursor c{m_pMemory, m_Get, m_nMaxPut};
    c.SkipSpace();
    int delimLength = conv->GetDelimiterLength();
    if (!MatchAt(c, conv->GetDelimiter(), delimLength)) return 0;
    c.pos += delimLength;
    // Starts at 1 for the terminator and counts characters after unescaping: "a\nb", six bytes
    // with its quotes, gives 4.
    int n = 1;
    while (!c.AtEnd() && !MatchAt(c, conv->GetDelimiter(), delimLength)) {
        ReadEscapedChar(c, conv);
        ++n;
    }
    return n;
}

char CUtlBuffer::GetDelimitedChar(CUtlCharConversion* conv) {
    if (!IsText() || !conv) return GetChar();
    // At the end of the data this sets the overflow bit, and the 0 returned is then no real
    // character. White space is not skipped.
    if (!CheckGet(1)) return 0;
    TextCursor c{m_pMemory, m_Get, m_nMaxPut};
    char ch = ReadEscapedChar(c, conv);
    m_Get = c.pos;
    return ch;
}

// Keeps the newline, and a carriage return before it, in out, whereas ReadLine drops both. A line
// too long for out is cut but consumed whole. Reaching the end of the data gives false without
// setting an error.
bool CUtlBuffer::GetLine(char* out, int maxChars) {
    if (out && maxChars > 0) out[0] = 0;
    if (m_Get >= m_nMaxPut || (m_nError & GET_OVERFLOW)) return false;
    int n = 0;
    while (m_Get < m_nMaxPut) {
        char c = char(m_pMemory[m_Get++]);
        if (out && n < maxChars - 1) out[n++] = c;
        if (c == '\n') break;
    }
    if (out && maxChars > 0) out[n] = 0;
    return true;
}

bool CUtlBuffer::ReadLine(char* out, int maxChars) {
    if (out && maxChars > 0) out[0] = 0;
    if (m_Get >= m_nMaxPut || (m_nError & GET_OVERFLOW)) return false;
    int start = m_Get;
    int end = start;
    while (end < m_nMaxPut && m_pMemory[end] != '\n') ++end;
    m_Get = end < m_nMaxPut ? end + 1 : end;
    // Only one carriage return right before the line end is dropped: "ab\r\n" gives "ab". m_Get
    // was set before this, so the shorter end does not affect it.
    if (end > start && m_pMemory[end - 1] == '\r') --end;
    if (out && maxChars > 0) {
        int n = end - start < maxChars - 1 ? end - start : maxChars - 1;
        std::memcpy(out, m_pMemory + start, size_t(n));
        out[n] = 0;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scanning

void CUtlBuffer::EatWhiteSpace() {
    while (m_Get < m_nMaxPut && IsSpace(m_pMemory[m_Get])) ++m_Get;
}

bool CUtlBuffer::EatCPPComment() {
    if (!PeekStringMatch(0, "//", 2)) return false;
    m_Get += 2;
    while (m_Get < m_nMaxPut && m_pMemory[m_Get] != '\n') ++m_Get;
    // The newline belongs to the comment; one on the last line without a newline simply stops at
    // the end of the data.
    if (m_Get < m_nMaxPut) ++m_Get;
    return true;
}

bool CUtlBuffer::PeekStringMatch(int offset, const char* text, int length) const {
    if (!text || length < 0) return false;
    long long start = (long long)m_Get + offset;
    // Text that would run past the data is a plain mismatch and sets no error bit.
    if (start < 0 || start + length > m_nMaxPut) return false;
    return std::memcmp(m_pMemory + start, text, size_t(length)) == 0;
}

bool CUtlBuffer::GetToken(const char* token) {
    int length = token ? int(std::strlen(token)) : 0;
    // Compares exact bytes at the position. White space is not skipped, case matters, and "foo"
    // also matches the start of "foobar".
    if (length == 0 || !PeekStringMatch(0, token, length)) return false;
    m_Get += length;
    return true;
}

int CUtlBuffer::ParseToken(const char* breakChars, char* out, int maxLen, bool parseComments) {
    if (out && maxLen > 0) out[0] = 0;
    if (m_nError & GET_OVERFLOW) return -1;
    for (;;) {
        // Repeats because a comment may be followed by more white space and further comments.
        EatWhiteSpace();
        if (!parseComments || !EatCPPComment()) break;
    }
    // -1 tells the end of the data from an empty quoted token, which returns 0. No error bit is
    // set.
    if (m_Get >= m_nMaxPut) return -1;
    // strchr also finds the terminator of breakChars, so a zero byte in the data has to be ruled
    // out first.
    auto isBreak = [&](unsigned char c) { return breakChars && c && std::strchr(breakChars, c) != nullptr; };
    int n = 0;
    auto append = [&](unsigned char c) {
        if (out && n < maxLen - 1) out[n] = char(c);
        ++n;
    };
    unsigned char c = m_pMemory[m_Get];
    // A quote at the start wins over the break characters. Everything up to the next quote is
    // taken, white space included, and a backslash has no special meaning.
    if (c == '"') {
        ++m_Get;
        while (m_Get < m_nMaxPut && m_pMemory[m_Get] != '"') append(m_pMemory[m_Get++]);
        if (m_Get < m_nMaxPut) ++m_Get;
    } else if (isBreak(c)) {
        // A break character is a token of its own: with "{}" as break characters, key{ gives "key"
        // on one call and "{" on the next.
        append(c);
        ++m_Get;
    } else {
        while (m_Get < m_nMaxPut && !IsSpace(m_pMemory[m_Get]) && !isBreak(m_pMemory[m_Get]))
            append(m_pMemory[m_Get++]);
    }
    if (out && maxLen > 0) out[n < maxLen - 1 ? n : maxLen - 1] = 0;
    // n counts the whole token, but the result is what fits in out: a token of 10 characters with
    // maxLen 5 returns 4.
    return n < maxLen - 1 ? n : (maxLen > 0 ? maxLen - 1 : 0);
}

int CUtlBuffer::Scanf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VaScanf(format, args);
    va_end(args);
    return n;
}

int CUtlBuffer::VaScanf(const char* format, va_list args) {
    if (!format || (m_nError & GET_OVERFLOW)) return 0;
    // One number alone, the way the data model reads its text values, as
    // the general walk below reads it.
    if (format[0] == '%' && (format[1] == 'f' || format[1] == 'd') && format[2] == 0) {
        TextCursor c{m_pMemory, m_Get, m_nMaxPut};
        c.SkipSpace();
        if (c.AtEnd()) {
            m_nError |= GET_OVERFLOW;
            m_Get = c.pos;
            return 0;
        }
        const bool isFloat = format[1] == 'f';
        std::string text;
        const bool read = CollectNumber(c, isFloat ? NumberKind::Float : NumberKind::Signed, 0, text);
        // Stored even when no number was read, so a lone sign stays consumed just as in the
        // general walk.
        m_Get = c.pos;
        if (!read) return 0;
        if (isFloat)
            *va_arg(args, float*) = TextToFloat(text.c_str(), text.size());
        else
            *va_arg(args, int*) = int(TextToLongLong(text.c_str(), text.size()));
        return 1;
    }
    TextCursor c{m_pMemory, m_Get, m_nMaxPut};
    const int start = c.pos;
    int assigned = 0;
    std::string text;
    const unsigned char* f = reinterpret_cast<const unsigned char*>(format);
    // Input exhausted where a conversion needs characters: that is a read
    // past the end.
    auto inputFailure = [&]() {
        m_nError |= GET_OVERFLOW;
    };
    while (*f) {
        // A run of white space in the format matches any amount in the input, including none.
        if (IsSpace(*f)) {
            while (IsSpace(*f)) ++f;
            c.SkipSpace();
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            unsigned char literal = *f == '%' ? '%' : *f;
            f += *f == '%' ? 2 : 1;
            // %% skips white space before the percent sign; another literal must match at the
            // position itself.
            if (literal == '%') c.SkipSpace();
            if (c.AtEnd()) {
                inputFailure();
                break;
            }
            // A mismatch ends the scan without an error bit, and the character stays unread.
            if (c.Peek() != literal) break;
            ++c.pos;
            continue;
        }
        ++f;
        bool suppress = false;
        // With * the field is read and thrown away; it uses no argument and does not count in the
        // result.
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        int width = 0;
        while (IsDigit(*f)) width = width * 10 + (*f++ - '0');
        int size = 0;  // -2 hh, -1 h, 0 int, 1 l, 2 ll / L / j / z
        if (*f == 'h') {
            ++f;
            size = -1;
            if (*f == 'h') {
                ++f;
                size = -2;
            }
        } else if (*f == 'l') {
            ++f;
            size = 1;
            if (*f == 'l') {
                ++f;
                size = 2;
            }
        } else if (*f == 'L' || *f == 'j' || *f == 'z') {
            ++f;
            size = 2;
        }
        unsigned char conv = *f;
        if (!conv) break;
        ++f;
        // Handled before the end check below, so %n works after the last byte too. It gives the
        // bytes passed since the call began and does not add to the result.
        if (conv == 'n') {
            if (!suppress) *va_arg(args, int*) = c.pos - start;
            continue;
        }
        // For %c and %[ white space is data, so it must not be skipped.
        if (conv != 'c' && conv != '[') c.SkipSpace();
        if (c.AtEnd()) {
            inputFailure();
            break;
        }
        bool ok = true;
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                NumberKind kind = conv == 'd' ? NumberKind::Signed
                                  : conv == 'i' ? NumberKind::Auto
                                  : conv == 'u' ? NumberKind::Unsigned
                                  : conv == 'o' ? NumberKind::Octal
                                                : NumberKind::Hex;
                if (!CollectNumber(c, kind, width, text)) {
                    ok = false;
                    break;
                }
                // A suppressed field has no argument; fetching one would shift all later arguments
                // by one.
                if (suppress) break;
                int base = NumberBase(kind);
                if (conv == 'd' || conv == 'i') {
                    // TextToLongLong reads decimal only, so %i, with its base of 0, has to go to
                    // strtoll.
                    long long v = base == 10 ? TextToLongLong(text.c_str(), text.size())
                                             : std::strtoll(text.c_str(), nullptr, base);
                    // The store must match the pointer type the caller passed, or neighbouring
                    // memory would be overwritten. The value is narrowed to fit, so 300 read with
                    // %hhd gives 44.
                    switch (size) {
                        case -2: *va_arg(args, signed char*) = (signed char)v; break;
                        case -1: *va_arg(args, short*) = short(v); break;
                        case 0: *va_arg(args, int*) = int(v); break;
                        case 1: *va_arg(args, long*) = long(v); break;
                        default: *va_arg(args, long long*) = v; break;
                    }
                } else {
                    unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
                    switch (size) {
                        case -2: *va_arg(args, unsigned char*) = (unsigned char)v; break;
                        case -1: *va_arg(args, unsigned short*) = (unsigned short)v; break;
                        case 0: *va_arg(args, unsigned int*) = (unsigned int)v; break;
                        case 1: *va_arg(args, unsigned long*) = (unsigned long)v; break;
                        default: *va_arg(args, unsigned long long*) = v; break;
                    }
                }
                ++assigned;
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                if (!CollectNumber(c, NumberKind::Float, width, text)) {
                    ok = false;
                    break;
                }
                if (suppress) break;
                // As in C, no size means float and l means double. L stores a long double, and so
                // does any other prefix that sets size to 2.
                if (size == 2)
                    *va_arg(args, long double*) = strtold_l(text.c_str(), nullptr, CLocale());
                else if (size == 1)
                    *va_arg(args, double*) = TextToDouble(text.c_str(), text.size());
                else
                    *va_arg(args, float*) = TextToFloat(text.c_str(), text.size());
                ++assigned;
                break;
            }
            case 's': {
                if (width <= 0) {
                    // Unbounded %s could overrun the caller's buffer.
                    Warning("CUtlBuffer::Scanf: %%s without a width is not supported\n");
                    ok = false;
                    break;
                }
                // out must hold width + 1 bytes because of the zero added below: %31s goes with a
                // char[32].
                char* out = suppress ? nullptr : va_arg(args, char*);
                int n = 0;
                while (!c.AtEnd() && !IsSpace(c.Peek()) && n < width) {
                    if (out) out[n] = char(c.Peek());
                    ++n;
                    ++c.pos;
                }
                if (out) {
                    out[n] = 0;
                    ++assigned;
                }
                break;
            }
            case 'c': {
                // Takes exactly count characters or none, and adds no terminator. With fewer left,
                // the scan fails and the overflow bit is set.
                int count = width > 0 ? width : 1;
                if (c.pos + count > c.end) {
                    inputFailure();
                    ok = false;
                    break;
                }
                char* out = suppress ? nullptr : va_arg(args, char*);
                if (out) {
                    std::memcpy(out, c.base + c.pos, size_t(count));
                    ++assigned;
                }
                c.pos += count;
                break;
            }
            case '[': {
                bool negate = false;
                if (*f == '^') {
                    negate = true;
                    ++f;
                }
                bool inSet[256] = {};
                // A ] right after [ or [^ belongs to the set, so the loop does not stop on its
                // first character.
                const unsigned char* setStart = f;
                while (*f && (*f != ']' || f == setStart)) {
                    // A - with ] behind it is an ordinary member: [a-] holds a and -.
                    if (f[1] == '-' && f[2] && f[2] != ']') {
                        // The counter is an int because an unsigned char could never pass an upper
                        // bound of 255.
                        for (int ch = f[0]; ch <= f[2]; ++ch) inSet[ch] = true;
                        f += 3;
                    } else {
                        inSet[*f++] = true;
                    }
                }
                if (*f != ']') {
                    ok = false;
                    break;
                }
                ++f;
                if (width <= 0) {
                    Warning("CUtlBuffer::Scanf: %%[ without a width is not supported\n");
                    ok = false;
                    break;
                }
                char* out = suppress ? nullptr : va_arg(args, char*);
                int n = 0;
                // negate turns the test round: %7[^,] reads up to 7 characters and stops before a
                // comma. As with %s, out needs width + 1 bytes.
                while (!c.AtEnd() && n < width && inSet[c.Peek()] != negate) {
                    if (out) out[n] = char(c.Peek());
                    ++n;
                    ++c.pos;
                }
                // At least one character has to match; otherwise the scan ends here and out is
                // left untouched.
                if (n == 0) {
                    ok = false;
                    break;
                }
                if (out) {
                    out[n] = 0;
                    ++assigned;
                }
                break;
            }
            default:
                ok = false;
                break;
        }
        if (!ok) break;
    }
    // What was passed before a failure stays consumed. The result counts the values stored, so on
    // empty input it is 0 and not EOF as with sscanf.
    m_Get = c.pos;
    return assigned;
}
