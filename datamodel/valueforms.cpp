/*
 * Writes attribute values to a buffer and reads them back, each in two forms: text for people and
 * compact binary, chosen by the buffer's own mode. Most compound values are built on the float
 * helpers, and the array templates at the end call the overloaded single-value functions for each
 * entry. Writers report the buffer's validity; readers also return false on malformed input, and
 * some have then already changed their output. The two sides must stay in step, because a layout
 * changed in a writer alone no longer reads back. String conversion, the array separator and
 * symbols come from the global data model.
 */
#include "datamodel/valueforms.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datamodel/datamodel.h"
#include "foundation/utlbuffer.h"
#include "foundation/uuid.h"

namespace {

// Ten decimals, then trailing zeros and a trailing point removed.
void FormatFloat(float value, char* out, size_t size) {
    // Even the largest float needs about 50 characters in this form, so the 64 bytes given by
    // Serialize_Float are enough.
    std::snprintf(out, size, "%.10f", double(value));
    // Infinities and NaN print without a point and are left alone.
    if (!std::strchr(out, '.')) return;
    size_t len = std::strlen(out);
    while (len > 0 && out[len - 1] == '0') out[--len] = '\0';
    // 1.5 prints as 1.5000000000 and becomes 1.5; 100 becomes 100. and then 100. The point stops
    // the loop above, so zeros of the whole part are kept.
    if (len > 0 && out[len - 1] == '.') out[--len] = '\0';
}

// Stops at the first number that cannot be read; the ones before it are already stored in out.
bool ScanFloats(CUtlBuffer& buf, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        if (buf.Scanf("%f", &out[i]) != 1) return false;
    }
    return buf.IsValid();
}

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepts; anything else would give a meaningless number. 'F'
// gives 70 - 65 + 10 = 15.
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
// The range from tab to carriage return also takes in newline, vertical tab and form feed.
bool IsWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes left to read as a character pointer, or null at the end.
const char* PeekText(CUtlBuffer& buf) {
    if (buf.GetBytesRemaining() <= 0) return nullptr;
    return static_cast<const char*>(buf.PeekGet(buf.GetBytesRemaining(), 0));
}

// How far the squared length of a normalised quaternion strays from 1
// through float rounding alone (about 14 ulps of 1 at worst, 4 in practice).
constexpr float kUnitQuaternionLengthSqrTolerance = 1e-6f;

}  // namespace

// Writers ---------------------------------------------------------------------

bool Serialize_Float(CUtlBuffer& buf, float value) {
    if (buf.IsText()) {
        char text[64];
        FormatFloat(value, text, sizeof(text));
        buf.PutString(text);
    } else {
        buf.PutFloat(value);
    }
    return buf.IsValid();
}

bool Serialize_FloatList(CUtlBuffer& buf, int count, const float* values) {
    for (int i = 0; i < count; ++i) {
        // The blank goes between numbers only, so 1 and 2.5 become "1 2.5"; binary floats follow
        // each other with nothing between.
        if (buf.IsText() && i > 0) buf.PutChar(' ');
        Serialize_Float(buf, values[i]);
    }
    return buf.IsValid();
}

bool Serialize_Int(CUtlBuffer& buf, int value) {
    if (buf.IsText())
        buf.Printf("%d", value);
    else
        buf.PutInt(value);
    return buf.IsValid();
}

bool Serialize_Bool(CUtlBuffer& buf, bool value) {
    if (buf.IsText())
        buf.Printf("%d", value ? 1 : 0);
    else
        buf.PutUnsignedChar(value ? 1 : 0);
    return buf.IsValid();
}

bool Serialize_DmeTime(CUtlBuffer& buf, DmeTime_t value) {
    // Text is in seconds with four decimals, which is exactly one tenth of a millisecond: 12345
    // ticks are written as 1.2345, so no tick is lost.
    if (buf.IsText())
        buf.Printf("%.04f", double(value.GetTenthsOfMS()) * 0.0001);
    else
        buf.PutInt(value.GetTenthsOfMS());
    return buf.IsValid();
}

bool Serialize_Vector2D(CUtlBuffer& buf, const Vector2D& v) { return Serialize_FloatList(buf, 2, v.Base()); }
bool Serialize_Vector(CUtlBuffer& buf, const Vector& v) { return Serialize_FloatList(buf, 3, v.Base()); }
bool Serialize_Vector4D(CUtlBuffer& buf, const Vector4D& v) { return Serialize_FloatList(buf, 4, v.Base()); }
bool Serialize_QAngle(CUtlBuffer& buf, const QAngle& v) { return Serialize_FloatList(buf, 3, v.Base()); }
bool Serialize_Quaternion(CUtlBuffer& buf, const Quaternion& v) { return Serialize_FloatList(buf, 4, v.Base()); }

bool Serialize_KMatrix(CUtlBuffer& buf, const KMatrix& m) {
    if (!buf.IsText()) {
        // The matrix goes out as its raw memory, and the reader expects exactly this size.
        buf.Put(m.Base(), int(sizeof(KMatrix)));
        return buf.IsValid();
    }
    for (int row = 0; row < 4; ++row) {
        // Every row starts on its own line, the first one too. SerializeArray relies on this and
        // adds no newline before a matrix.
        buf.PutChar('\n');
        Serialize_FloatList(buf, 4, m[row]);
    }
    buf.PutChar('\n');
    return buf.IsValid();
}

bool Serialize_Color(CUtlBuffer& buf, const Color& c) {
    if (buf.IsText()) {
        buf.Printf("%d %d %d %d", c.r, c.g, c.b, c.a);
    } else {
        const unsigned char bytes[4] = {c.r, c.g, c.b, c.a};
        buf.Put(bytes, 4);
    }
    return buf.IsValid();
}

bool Serialize_BinaryBlock(CUtlBuffer& buf, const CUtlBinaryBlock& block) {
    const int length = block.Length();
    const unsigned char* bytes = static_cast<const unsigned char*>(block.Get());
    if (!buf.IsText()) {
        // The length goes first in binary, since the bytes themselves have no end mark.
        buf.PutInt(length);
        if (length > 0) buf.Put(bytes, length);
        return buf.IsValid();
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        // Starts a line before every 40th byte, which makes 80 hex digits a line. An empty block
        // writes just the closing newline.
        if (i % 40 == 0) buf.PutChar('\n');
        char pair[3] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 0xf], '\0'};
        buf.PutString(pair);
    }
    buf.PutChar('\n');
    return buf.IsValid();
}

bool Serialize_String(CUtlBuffer& buf, const char* value) {
    if (!value) value = "";
    // Only text buffers use the conversion, and only if the data model has one; otherwise the
    // string is written plainly. Unserialize_String makes the same choice, or the two would
    // disagree about delimiters.
    CUtlCharConversion* conv = buf.IsText() ? g_pDataModel->GetTextStringConversion() : nullptr;
    if (conv)
        buf.PutDelimitedString(conv, value);
    else
        buf.PutString(value);
    return buf.IsValid();
}

bool Serialize_ObjectId(CUtlBuffer& buf, const DmObjectId_t& id) {
    if (!buf.IsText()) {
        buf.Put(id.m_Value, 16);
        return buf.IsValid();
    }
    char text[64];
    if (!FormatObjectId(id.m_Value, text, sizeof(text))) std::strcpy(text, "0");
    buf.PutString(text);
    return buf.IsValid();
}

bool SerializeValue(CUtlBuffer& buf, CUtlSymbolLarge v) { return Serialize_String(buf, g_pDataModel->GetString(v)); }

// Readers ---------------------------------------------------------------------

bool Unserialize_Bool(CUtlBuffer& buf, bool& value) {
    if (!buf.IsText()) {
        value = buf.GetUnsignedChar() != 0;
        return buf.IsValid();
    }
    int number = 0;
    if (buf.Scanf("%d", &number) != 1) return false;
    // Any number other than zero counts as true, though the writer produces only 0 and 1.
    value = number != 0;
    return buf.IsValid();
}

bool Unserialize_Int(CUtlBuffer& buf, int& value) {
    if (!buf.IsText()) {
        value = buf.GetInt();
        return buf.IsValid();
    }
    if (buf.Scanf("%d", &value) != 1) return false;
    return buf.IsValid();
}

bool Unserialize_Float(CUtlBuffer& buf, float& value) {
    if (!buf.IsText()) {
        value = buf.GetFloat();
        return buf.IsValid();
    }
    return ScanFloats(buf, 1, &value);
}

bool Unserialize_DmeTime(CUtlBuffer& buf, DmeTime_t& value) {
    if (!buf.IsText()) {
        value = DmeTime_t(buf.GetInt());
        return buf.IsValid();
    }
    double seconds = 0;
    if (buf.Scanf("%lf", &seconds) != 1) return false;
    // Adding a half before the floor rounds to the nearest tick. 1.2345 may come out of the
    // multiplication a hair below 12345, and plain truncation would then lose a tick.
    const double ticks = std::floor(seconds * 10000.0 + 0.5);
    // Converting a double outside the int range is undefined in C++, so the range is tested first.
    // The negated form also rejects NaN, for which every comparison is false.
    if (!(ticks >= -2147483648.0 && ticks <= 2147483647.0)) return false;
    value = DmeTime_t(int32_t(ticks));
    return buf.IsValid();
}

bool Unserialize_Vector2D(CUtlBuffer& buf, Vector2D& v) {
    if (!buf.IsText()) {
        v.x = buf.GetFloat(), v.y = buf.GetFloat();
        return buf.IsValid();
    }
    return ScanFloats(buf, 2, v.Base());
}

bool Unserialize_Vector(CUtlBuffer& buf, Vector& v) {
    if (!buf.IsText()) {
        for (int i = 0; i < 3; ++i) v[i] = buf.GetFloat();
        return buf.IsValid();
    }
    return ScanFloats(buf, 3, v.Base());
}

bool Unserialize_Vector4D(CUtlBuffer& buf, Vector4D& v) {
    if (!buf.IsText()) {
        for (int i = 0; i < 4; ++i) v[i] = buf.GetFloat();
        return buf.IsValid();
    }
    return ScanFloats(buf, 4, v.Base());
}

bool Unserialize_QAngle(CUtlBuffer& buf, QAngle& v) {
    if (!buf.IsText()) {
        for (int i = 0; i < 3; ++i) v[i] = buf.GetFloat();
        return buf.IsValid();
    }
    return ScanFloats(buf, 3, v.Base());
}

bool Unserialize_Quaternion(CUtlBuffer& buf, Quaternion& q) {
    bool ok;
    if (!buf.IsText()) {
        for (int i = 0; i < 4; ++i) q[i] = buf.GetFloat();
        ok = buf.IsValid();
    } else {
        ok = ScanFloats(buf, 4, q.Base());
    }
    // On failure some components may already be overwritten; the caller has to discard q.
    if (!ok) return false;
    const float lengthSqr = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Normalising in floats is not idempotent: a quaternion already of unit
    // length within rounding would move by an ulp or two on every read, so
    // the keys of a saved file would not read back as written.
    if (lengthSqr != 0.0f && !(std::fabs(lengthSqr - 1.0f) <= kUnitQuaternionLengthSqrTolerance)) {
        const float inverse = 1.0f / std::sqrt(lengthSqr);
        for (int i = 0; i < 4; ++i) q[i] *= inverse;
    }
    return true;
}

bool Unserialize_KMatrix(CUtlBuffer& buf, KMatrix& m) {
    if (!buf.IsValid()) return false;
    if (!buf.IsText()) {
        if (buf.GetBytesRemaining() < int(sizeof(KMatrix))) {
            // Leaves the matrix as it was; the short read still marks the buffer.
            KMatrix scratch;
            buf.Get(scratch.Base(), int(sizeof(KMatrix)));
            return false;
        }
        buf.Get(m.Base(), int(sizeof(KMatrix)));
        return buf.IsValid();
    }
    return ScanFloats(buf, 16, m.Base());
}

bool Unserialize_Color(CUtlBuffer& buf, Color& c) {
    if (!buf.IsText()) {
        unsigned char bytes[4] = {0, 0, 0, 0};
        buf.Get(bytes, 4);
        c = Color(bytes[0], bytes[1], bytes[2], bytes[3]);
        return buf.IsValid();
    }
    // All four numbers are required for success, but c is assigned in any case: after "10 20 30"
    // it holds alpha 255 and the function returns false.
    int r = 0, g = 0, b = 0, a = 255;
    const int read = buf.Scanf("%d %d %d %d", &r, &g, &b, &a);
    c = Color(r, g, b, a);
    return read == 4 && buf.IsValid();
}

// Text: hex pairs, white space allowed between pairs. A value ends at the
// end of the text or at an array separator; any other character fails.
bool Unserialize_BinaryBlock(CUtlBuffer& buf, CUtlBinaryBlock& block) {
    if (!buf.IsText()) {
        const int length = buf.GetInt();
        // The length is compared with the bytes left before the block is sized, so a damaged
        // length cannot cause a huge allocation.
        if (!buf.IsValid() || length < 0 || length > buf.GetBytesRemaining()) return false;
        if (!block.SetLength(length)) return false;
        if (length > 0) buf.Get(block.Get(), length);
        return buf.IsValid();
    }
    const char* text = PeekText(buf);
    const int available = text ? buf.GetBytesRemaining() : 0;
    // Count the pairs ahead before sizing the block.
    int pairs = 0, end = 0;
    // This pass checks and counts without moving the buffer, so malformed text fails with both the
    // block and the read position untouched. For "3F 0a," it finds 2 pairs and stops with end at
    // 5, on the comma.
    for (int i = 0; i < available;) {
        const int c = static_cast<unsigned char>(text[i]);
        if (IsWhite(c)) {
            ++i;
            end = i;
            continue;
        }
        if (c == '\0' || c == ',') break;
        // A pair must be complete: an odd digit at the end or a blank inside a pair fails.
        if (!IsHexDigit(c) || i + 1 >= available || !IsHexDigit(static_cast<unsigned char>(text[i + 1]))) return false;
        ++pairs;
        i += 2;
        end = i;
    }
    if (!block.SetLength(pairs)) return false;
    unsigned char* out = static_cast<unsigned char*>(block.Get());
    int written = 0;
    for (int i = 0; i < end && written < pairs;) {
        const int c = static_cast<unsigned char>(text[i]);
        if (IsWhite(c)) {
            ++i;
            continue;
        }
        // No checks are needed here, as the first pass has accepted each pair. "3F" gives 3 * 16 +
        // 15 = 63.
        out[written++] = static_cast<unsigned char>(HexValue(c) << 4 | HexValue(static_cast<unsigned char>(text[i + 1])));
        i += 2;
    }
    // Moves past the pairs and the white space around them but leaves a comma unread, because
    // UnserializeArray looks for it.
    buf.SeekGet(CUtlBuffer::SEEK_CURRENT, end);
    return buf.IsValid();
}

bool Unserialize_String(CUtlBuffer& buf, std::string& value) {
    value.clear();
    if (!buf.IsText()) {
        const int length = buf.PeekStringLength();
        if (length <= 0) {
            buf.GetUnsignedChar();  // marks the read past the end
            return false;
        }
        // One zeroed byte more than the length keeps the text terminated whatever is read into it.
        std::vector<char> text(size_t(length) + 1, '\0');
        buf.GetString(text.data(), length + 1);
        value = text.data();
        return buf.IsValid();
    }
    CUtlCharConversion* conv = g_pDataModel->GetTextStringConversion();
    const int length = conv ? buf.PeekDelimitedStringLength(conv) : buf.PeekStringLength();
    // In text an empty string is a normal value, unlike in binary, so only the state of the buffer
    // decides.
    if (length <= 0) return buf.IsValid();
    std::vector<char> text(size_t(length) + 1, '\0');
    if (conv)
        buf.GetDelimitedString(conv, text.data(), length + 1);
    else
        buf.GetString(text.data(), length + 1);
    value = text.data();
    return buf.IsValid();
}

bool Unserialize_ObjectId(CUtlBuffer& buf, DmObjectId_t& id) {
    if (!buf.IsText()) {
        buf.Get(id.m_Value, 16);
        if (!buf.IsValid()) {
            // The id may be partly overwritten by a short read, so it is invalidated instead of
            // keeping a mixture.
            InvalidateObjectId(&id);
            return false;
        }
        return true;
    }
    // Trim white space around the next token, then parse it.
    buf.EatWhiteSpace();
    char text[64] = {};
    buf.GetString(text, int(sizeof(text)));
    size_t len = std::strlen(text);
    while (len > 0 && IsWhite(static_cast<unsigned char>(text[len - 1]))) text[--len] = '\0';
    if (!ParseObjectId(text, len, id.m_Value)) {
        InvalidateObjectId(&id);
        return false;
    }
    return buf.IsValid();
}

bool UnserializeValue(CUtlBuffer& buf, CUtlSymbolLarge& v) {
    std::string text;
    const bool ok = Unserialize_String(buf, text);
    // The symbol is set even when the read failed, and then stands for whatever text was obtained,
    // so callers go by the return value.
    v = g_pDataModel->GetSymbol(text.c_str());
    return ok;
}

// Arrays ----------------------------------------------------------------------

namespace {

// True for the types whose own writer begins with a newline; SerializeArray would otherwise put an
// empty line before each entry.
template <class T>
constexpr bool kEntryStartsOnNewLine = std::is_same_v<T, KMatrix> || std::is_same_v<T, CUtlBinaryBlock>;

// The fewest bytes one entry can take in binary: one for a bool or for the terminator of an empty
// string, four for the length of an empty block. UnserializeArray divides by it, so it must never
// be zero or larger than a real entry.
template <class T>
int MinimumBinaryEntrySize() {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, CUtlSymbolLarge>) return 1;
    else if constexpr (std::is_same_v<T, CUtlBinaryBlock>) return 4;
    else return int(sizeof(T));
}

// The value an entry has before its reader fills it in. An entry whose reader fails is not added
// to the array.
template <class T>
T FreshEntry() {
    if constexpr (std::is_same_v<T, DmeTime_t>) return DMETIME_INVALID;
    else if constexpr (std::is_same_v<T, Color>) return Color(0, 0, 0, 255);
    else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m;
        KMatrix_SetIdentity(m);
        return m;
    } else return T();
}

}  // namespace

template <class T>
bool SerializeArray(CUtlBuffer& buf, const CUtlVector<T>& values) {
    const int count = values.Count();
    if (!buf.IsText()) {
        buf.PutInt(count);
        for (int i = 0; i < count; ++i) {
            // An element array fails at its first entry, after the count has been written; an
            // empty one succeeds.
            if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
            else SerializeValue(buf, values[i]);
        }
        return buf.IsValid();
    }
    const char* separator = g_pDataModel->GetArraySeparator();
    if constexpr (kEntryStartsOnNewLine<T>) {
        for (int i = 0; i < count; ++i) {
            SerializeValue(buf, values[i]);
            // The separator follows every entry but the last, and a blank follows each entry.
            if (separator && i + 1 < count) buf.PutString(separator);
            buf.PutChar(' ');
        }
        if (count == 0) buf.PutChar('\n');
        return buf.IsValid();
    }
    for (int i = 0; i < count; ++i) {
        // With "," as separator, the integers 1 and 2 are written as newline, 1, comma, newline,
        // 2, newline.
        buf.PutChar('\n');
        if constexpr (!std::is_same_v<T, DmElementHandle_t>) SerializeValue(buf, values[i]);
        if (separator && i + 1 < count) buf.PutString(separator);
    }
    buf.PutChar('\n');
    return buf.IsValid();
}

template <class T>
bool UnserializeArray(CUtlBuffer& buf, CUtlVector<T>& values) {
    // Earlier contents are gone even if the read fails; the entries read before the failure then
    // remain.
    values.RemoveAll();
    if constexpr (std::is_same_v<T, DmElementHandle_t>) {
        // Element references are read by the encodings; only an empty array reads here.
        if (!buf.IsText()) {
            const int count = buf.GetInt();
            return buf.IsValid() && count == 0;
        }
        buf.EatWhiteSpace();
        return buf.GetBytesRemaining() <= 0 || *static_cast<const char*>(buf.PeekGet()) == '\0';
    } else {
        if (!buf.IsText()) {
            const int count = buf.GetInt();
            if (!buf.IsValid() || count < 0) return false;
            // A hostile count cannot make us reserve more than the data could hold.
            if (count > buf.GetBytesRemaining() / MinimumBinaryEntrySize<T>()) return false;
            values.EnsureCapacity(count);
            for (int i = 0; i < count; ++i) {
                T entry = FreshEntry<T>();
                if (!UnserializeValue(buf, entry)) return false;
                values.AddToTail(entry);
            }
            return buf.IsValid();
        }
        // Entries are separated by white space; a "," between them (what the
        // writer puts there with a separator set) is skipped too, so written
        // arrays read back.
        for (bool first = true;; first = false) {
            buf.EatWhiteSpace();
            // A comma is skipped only after an entry, so one at the very start goes to the entry's
            // reader. A single comma after the last entry is accepted.
            if (!first && buf.GetBytesRemaining() > 0 && *static_cast<const char*>(buf.PeekGet()) == ',') {
                buf.GetChar();
                buf.EatWhiteSpace();
            }
            if (buf.GetBytesRemaining() <= 0 || *static_cast<const char*>(buf.PeekGet()) == '\0') break;
            T entry = FreshEntry<T>();
            const int before = buf.TellGet();
            if (!UnserializeValue(buf, entry)) return false;
            values.AddToTail(entry);
            // Some readers can succeed without consuming anything, such as a binary block that
            // meets a comma at once. Without this test the loop would add empty entries forever.
            if (buf.TellGet() == before) return false;  // no progress: malformed
        }
        return buf.IsValid();
    }
}

// The array templates are defined in this source file, so other sources can link only against the
// instantiations listed here. A new array type needs its own line, along with SerializeValue and
// UnserializeValue overloads.
#define TQ_INSTANTIATE_ARRAY_FORMS(T)                                   \
    template bool SerializeArray<T>(CUtlBuffer&, const CUtlVector<T>&); \
    template bool UnserializeArray<T>(CUtlBuffer&, CUtlVector<T>&);
TQ_INSTANTIATE_ARRAY_FORMS(DmElementHandle_t)
TQ_INSTANTIATE_ARRAY_FORMS(int)
TQ_INSTANTIATE_ARRAY_FORMS(float)
TQ_INSTANTIATE_ARRAY_FORMS(bool)
TQ_INSTANTIATE_ARRAY_FORMS(CUtlSymbolLarge)
TQ_INSTANTIATE_ARRAY_FORMS(CUtlBinaryBlock)
TQ_INSTANTIATE_ARRAY_FORMS(DmeTime_t)
TQ_INSTANTIATE_ARRAY_FORMS(Color)
TQ_INSTANTIATE_ARRAY_FORMS(Vector2D)
TQ_INSTANTIATE_ARRAY_FORMS(Vector)
TQ_INSTANTIATE_ARRAY_FORMS(Vector4D)
TQ_INSTANTIATE_ARRAY_FORMS(QAngle)
TQ_INSTANTIATE_ARRAY_FORMS(Quaternion)
TQ_INSTANTIATE_ARRAY_FORMS(KMatrix)
#undef TQ_INSTANTIATE_ARRAY_FORMS
