// CUtlBuffer: a text or binary byte buffer with separate get and put
// positions, used by every file reader and writer.
//
// Binary mode: numbers are little-endian (big-endian when byte swapping is
// active), strings carry their terminator. Text mode: numbers are printed
// and parsed in base 10 ("%f"-style for floats) in the C locale whatever
// the process locale is, strings are bare, and each new line is indented
// by the buffer's tab level unless AUTO_TABS_DISABLED is set. A text buffer
// keeps a zero just after its put position so its contents can be read as
// a C string.
//
// Errors never throw: reading past the data yields zeros (empty strings)
// and sets GET_OVERFLOW; a write that does not fit a fixed buffer is
// dropped whole and sets PUT_OVERFLOW, after which nothing more is written.
// IsValid() is false once either is set, until Clear(); a successful
// SeekGet clears the read error so a reader can rewind and try again.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// An escape conversion for delimited strings: the delimiter text, the
// escape character, and for some characters the text written after the
// escape character in their place.
class CUtlCharConversion {
public:
    struct ConversionArray_t {
        char m_nActualChar;
        const char* m_pReplacementString;  // text after the escape character
    };

    CUtlCharConversion(char escapeChar, const char* delimiter, int count, const ConversionArray_t* array);
    virtual ~CUtlCharConversion() = default;

    char GetEscapeChar() const { return m_nEscapeChar; }
    const char* GetDelimiter() const { return m_pDelimiter; }
    int GetDelimiterLength() const { return m_nDelimiterLength; }
    // The replacement text of a character, or null when it is written as is.
    const char* GetConversionString(char c) const;
    int GetConversionLength(char c) const;
    int MaxConversionLength() const { return m_nMaxConversionLength; }

    // `text` points just after an escape character, with `available` bytes
    // readable. Returns the character the escape stands for and sets
    // *length to the bytes of replacement text consumed; for an unknown
    // escape returns the escape character itself with *length 0, so the
    // escape is kept as it stands.
    virtual char FindConversion(const char* text, int available, int* length) const;

private:
    char m_nEscapeChar;
    const char* m_pDelimiter;
    int m_nDelimiterLength;
    int m_nCount;
    int m_nMaxConversionLength;
    const char* m_pReplacements[256];
};

// The C-string conversion: delimiter '"', escape '\\', and the C escapes
// \n \t \v \b \r \f \a \\ \? \' \".
class CUtlCStringConversion : public CUtlCharConversion {
public:
    CUtlCStringConversion();
};

// The shared C-string conversion, and one that only delimits with '"'.
CUtlCharConversion* GetCStringCharConversion();
CUtlCharConversion* GetNoEscCharConversion();

class CUtlBuffer {
public:
    enum SeekType_t {
        SEEK_HEAD = 0,
        SEEK_CURRENT,
        SEEK_TAIL,
    };

    enum BufferFlags_t {
        TEXT_BUFFER = 0x1,
        // External memory that is copied to owned memory when it must grow.
        EXTERNAL_GROWABLE = 0x2,
        // The text uses "\r\n" line ends (line readers accept both anyway).
        CONTAINS_CRLF = 0x4,
        READ_ONLY = 0x8,
        AUTO_TABS_DISABLED = 0x10,
    };

    enum {
        PUT_OVERFLOW = 0x1,
        GET_OVERFLOW = 0x2,
    };

    // A growable buffer owning its memory.
    explicit CUtlBuffer(int growSize = 0, int initialSize = 0, int flags = 0);
    // A buffer over external memory of `size` bytes. READ_ONLY: the bytes
    // are the data (put position at the end). Otherwise the memory is empty
    // writable space, fixed in size unless EXTERNAL_GROWABLE is given.
    CUtlBuffer(const void* memory, int size, int flags = 0);
    ~CUtlBuffer();
    CUtlBuffer(const CUtlBuffer&) = delete;
    CUtlBuffer& operator=(const CUtlBuffer&) = delete;
    CUtlBuffer(CUtlBuffer&& other) noexcept;
    CUtlBuffer& operator=(CUtlBuffer&& other) noexcept;

    // Replaces the memory with external memory; `initialPut` bytes are data.
    void SetExternalBuffer(void* memory, int size, int initialPut, int flags = 0);
    // Get and put 0, errors cleared; a writable buffer gets a zero at its start.
    void Clear();
    // Clear, and free owned memory.
    void Purge();
    // Replaces the contents with a copy of the other buffer's data (or of
    // raw bytes); flags and positions other than put are reset.
    void CopyBuffer(const CUtlBuffer& other);
    void CopyBuffer(const void* data, int size);
    void Swap(CUtlBuffer& other) noexcept;
    // Room for `size` bytes in total; false for a fixed or read-only buffer
    // that is smaller.
    bool EnsureCapacity(int size);

    // Mode ------------------------------------------------------------------
    bool IsText() const { return (m_nFlags & TEXT_BUFFER) != 0; }
    bool IsReadOnly() const { return (m_nFlags & READ_ONLY) != 0; }
    bool ContainsCRLF() const { return IsText() && (m_nFlags & CONTAINS_CRLF) != 0; }
    bool IsGrowable() const { return !IsReadOnly() && (!m_bExternal || (m_nFlags & EXTERNAL_GROWABLE) != 0); }
    bool IsExternallyAllocated() const { return m_bExternal; }
    int GetFlags() const { return m_nFlags; }
    // Switches text / binary mode (a text buffer gets its terminating zero).
    void SetBufferType(bool isText, bool containsCRLF);
    // Converts this text buffer's line ends into `out` ("\n" <-> "\r\n"
    // by this buffer's CONTAINS_CRLF flag); false for a binary buffer.
    bool ConvertCRLF(CUtlBuffer& out);
    // Binary numbers big-endian when active.
    void ActivateByteSwapping(bool swap) { m_bByteSwap = swap; }
    void SetBigEndian(bool bigEndian) { m_bByteSwap = bigEndian; }
    bool IsBigEndian() const { return m_bByteSwap; }

    // Positions -------------------------------------------------------------
    const void* Base() const { return m_pMemory; }
    void* Base() { return m_pMemory; }
    int Size() const { return m_nCapacity; }
    int TellGet() const { return m_Get; }
    int TellPut() const { return m_Put; }
    // End of the data: the highest put position reached.
    int TellMaxPut() const { return m_nMaxPut; }
    int GetBytesRemaining() const { return m_nMaxPut - m_Get; }
    // False (position unchanged, GET_OVERFLOW set) outside [0, TellMaxPut];
    // SEEK_TAIL counts back from the end. Success clears GET_OVERFLOW.
    bool SeekGet(SeekType_t type, int offset);
    // False (PUT_OVERFLOW set) outside [0, TellMaxPut] for a buffer that
    // cannot grow; a growable buffer may seek past the end (zeros fill).
    bool SeekPut(SeekType_t type, int offset);
    // Pointer to the data `offset` bytes after the get position, or null
    // when fewer than `size` bytes remain there (no error is set).
    const void* PeekGet(int offset = 0) const { return PeekGet(1, offset); }
    const void* PeekGet(int size, int offset) const;
    void* PeekPut(int offset = 0);

    // Errors ----------------------------------------------------------------
    bool IsValid() const { return m_nError == 0; }
    int GetError() const { return m_nError; }
    void ClearError() { m_nError = 0; }

    // Reading ---------------------------------------------------------------
    char GetChar();
    unsigned char GetUnsignedChar();
    short GetShort();
    unsigned short GetUnsignedShort();
    int GetInt();
    // Text: a hexadecimal number (optional "0x"); binary: as GetInt.
    int GetIntHex();
    unsigned int GetUnsignedInt();
    int64_t GetInt64();
    float GetFloat();
    double GetDouble();
    // Raw bytes in either mode; past the end: zeros and GET_OVERFLOW.
    void Get(void* out, int size);
    // Binary: up to and past the terminator (no terminator before the end:
    // GET_OVERFLOW). Text: white space skipped, then the next run of
    // non-white-space characters. Longer strings are cut to maxChars - 1
    // but consumed whole.
    void GetString(char* out, int maxChars);
    template <size_t N>
    void GetString(char (&out)[N]) {
        GetString(out, int(N));
    }
    // As GetString with an explicit bound (the form for callers that size
    // the output themselves).
    void GetStringManualCharCount(char* out, int maxChars) { GetString(out, maxChars); }
    // Binary: bytes up to and including the terminator (0 at the end). Text:
    // the length of the next token plus one, after any white space. Does
    // not move the get position.
    int PeekStringLength();
    // Text with a conversion: white space skipped, then a string between the
    // conversion's delimiters with escapes converted; cut to maxChars - 1.
    // No opening delimiter gives "" and returns false; a missing closing
    // delimiter sets GET_OVERFLOW and returns false. Binary or no
    // conversion: GetString.
    bool GetDelimitedString(CUtlCharConversion* conv, char* out, int maxChars);
    // One character of a delimited string (an escape converted).
    char GetDelimitedChar(CUtlCharConversion* conv);
    // The bytes GetDelimitedString would produce including the terminator
    // (0 when no delimited string is next). Does not move the get position.
    int PeekDelimitedStringLength(CUtlCharConversion* conv);
    // One line including its '\n' (when present), cut to maxChars - 1 but
    // consumed whole. False when nothing was left to read.
    bool GetLine(char* out, int maxChars);
    // One line without its line end ("\n" or "\r\n"). False at the end.
    bool ReadLine(char* out, int maxChars);

    // Text scanning ---------------------------------------------------------
    // Skips blanks, tabs, line ends, form feeds and vertical tabs.
    void EatWhiteSpace();
    // Skips one "//" comment through its line end; false when none is next.
    bool EatCPPComment();
    // Whether the bytes at get + offset equal `text` (length bytes).
    bool PeekStringMatch(int offset, const char* text, int length) const;
    // Consumes `token` when it comes next (no white space skipped).
    bool GetToken(const char* token);
    // A token bounded by white space, "//" comments (when parseComments),
    // or one of `breakChars` (which is a token of one character by itself);
    // a '"' quoted string gives its contents. Returns the token length, -1
    // at the end of the data.
    int ParseToken(const char* breakChars, char* out, int maxLen, bool parseComments = true);
    // A small scanf over the text: white space in the format skips any white
    // space, other characters must match; conversions %d %i %u %x %o %c %s
    // %[...] %f %e %g %n with '*' suppression, widths and the h, hh, l, ll
    // size prefixes (%lf is a double). %s and %[ need a width: without one
    // the scan stops there (the destination size is unknown). Numbers are
    // parsed in the C locale. Returns the number of fields assigned.
    int Scanf(const char* format, ...);
    int VaScanf(const char* format, va_list args);

    // Writing ---------------------------------------------------------------
    void PutChar(char c);
    void PutUnsignedChar(unsigned char c);
    void PutShort(short value);
    void PutUnsignedShort(unsigned short value);
    void PutInt(int value);
    void PutUnsignedInt(unsigned int value);
    void PutInt64(int64_t value);
    void PutFloat(float value);
    void PutDouble(double value);
    // Raw bytes in either mode (no indentation).
    void Put(const void* data, int size);
    // Binary: the text and its terminator. Text: the text (indented).
    void PutString(const char* text);
    // Text with a conversion: delimiter, characters or their escapes,
    // delimiter. Binary or no conversion: PutString.
    void PutDelimitedString(CUtlCharConversion* conv, const char* text);
    void PutDelimitedChar(CUtlCharConversion* conv, char c);
    // printf in the C locale (text: indented like PutString; binary: the
    // text without terminator).
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VaPrintf(const char* format, va_list args);

    // Indentation of text output: one '\t' per level before each line.
    void PushTab() { ++m_nTab; }
    void PopTab() {
        if (m_nTab > 0) --m_nTab;
    }
    int GetTabLevel() const { return m_nTab; }
    void SetTabLevel(int level) { m_nTab = level < 0 ? 0 : level; }
    void EnableTabs(bool enable);

    // Writes the zero after the put position (text buffers do this on
    // every write).
    void AddNullTermination();

private:
    bool CheckGet(int size);
    bool CheckPut(int size);
    bool GrowTo(int size);
    void AfterPut();
    void PutTabsIfLineStart();
    void PutIndentedText(const char* text, int length);
    void GetBinary(void* out, int size);
    void PutBinary(const void* data, int size);
    void GetNumberText(char* out, int maxChars, bool allowFloat, bool hex);
    int GetCharsUntilWhiteSpace(char* out, int maxChars);

    unsigned char* m_pMemory = nullptr;
    int m_nCapacity = 0;
    int m_nGrowSize = 0;
    int m_Get = 0;
    int m_Put = 0;
    int m_nMaxPut = 0;
    int m_nError = 0;
    int m_nFlags = 0;
    int m_nTab = 0;
    bool m_bExternal = false;
    bool m_bByteSwap = false;
};
