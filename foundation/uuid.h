// 16-byte object ids and their UUID text form.
#pragma once

#include <cstddef>

struct ObjectId16 {
    unsigned char m_Value[16];
};
static_assert(sizeof(ObjectId16) == 16, "an object id is 16 raw bytes");

// A random version 4 UUID (not reproducible; nothing may depend on it).
void CreateObjectId(unsigned char id[16]);
inline void CreateObjectId(ObjectId16* id) { CreateObjectId(id->m_Value); }

// The 36-character lower-case text 8-4-4-4-12; the first three groups are
// the little-endian 32-, 16- and 16-bit fields, so bytes 00..0f print as
// "03020100-0504-0706-0809-0a0b0c0d0e0f". Cut to the buffer size (always
// terminated). Returns false when the text was cut or size is 0.
bool FormatObjectId(const unsigned char id[16], char* buffer, size_t size);
inline bool FormatObjectId(const ObjectId16& id, char* buffer, size_t size) {
    return FormatObjectId(id.m_Value, buffer, size);
}

// The reverse of FormatObjectId: exactly 36 characters (length 0 means "up
// to the terminator"), hex digits in either case, '-' at 8, 13, 18 and 23.
// False on anything else; `out` is then left unchanged.
bool ParseObjectId(const char* text, size_t length, unsigned char out[16]);
inline bool ParseObjectId(const char* text, unsigned char out[16]) { return ParseObjectId(text, 0, out); }
inline bool ParseObjectId(const char* text, ObjectId16* out) { return ParseObjectId(text, 0, out->m_Value); }

// An id is valid when any byte is non-zero.
bool IsObjectIdValid(const unsigned char id[16]);
void InvalidateObjectId(unsigned char id[16]);
bool IsObjectIdEqual(const unsigned char a[16], const unsigned char b[16]);
inline bool IsObjectIdValid(const ObjectId16& id) { return IsObjectIdValid(id.m_Value); }
inline void InvalidateObjectId(ObjectId16* id) { InvalidateObjectId(id->m_Value); }
inline bool IsObjectIdEqual(const ObjectId16& a, const ObjectId16& b) { return IsObjectIdEqual(a.m_Value, b.m_Value); }
