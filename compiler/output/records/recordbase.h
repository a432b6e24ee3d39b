// Shared machinery of the compiled-file records.
//
// Each record is written once, as a field list macro:
//   F(code, ctype, name, flag)      one value
//   A(code, ctype, name, n, flag)   an array of n values
//   W(code, ctype, name, n, flag)   one ctype that the swapper sees as n values
//                                   (a matrix3x4_t is 12 float32)
//   U(ctype, name, n)               n values the swapper leaves as they are
//   E(ctype, name)                  one embedded record, swapped by ctype's
//                                   own description
// The same list expands into the struct members and into the byte-swap
// description, so that the two cannot drift apart. `code` is one of the
// type tokens below; `flag` is OFS for byte offsets, VAL otherwise.
// Records hold Vector and Quaternion, whose constructors are not all-zero:
// build records in zeroed memory, as the writer does, not by value-init.
#pragma once

#include "compiler/output/records/recordspan.h"
#include "foundation/byteswap.h"

#include <cstddef>
#include <cstdint>

// Type tokens of the field lists, as codes of the byte-swap description.
#define TQ_RT_FLOAT FIELD_FLOAT          // float32: one 4-byte swap per value
#define TQ_RT_VECTOR FIELD_VECTOR        // three float32
#define TQ_RT_QUAT FIELD_QUATERNION      // four float32
#define TQ_RT_INT FIELD_INTEGER          // 32-bit integer
#define TQ_RT_SHORT FIELD_SHORT          // 16-bit integer: one 2-byte swap per value
#define TQ_RT_CHAR FIELD_CHARACTER       // bytes copied as they are
#define TQ_RT_INT64 FIELD_INTEGER64      // one 8-byte swap per value

// Byte offsets carry the offset flag, everything else the plain field flag.
#define TQ_RF_OFS FIELDFLAG_OFFSET
#define TQ_RF_VAL FIELDFLAG_DATA

// A 64-bit run-time slot kept at 4-byte alignment, so that records holding
// one can be read straight out of a 4-aligned file buffer.
struct RecordInt64 {
    uint32_t words[2];
};
static_assert(sizeof(RecordInt64) == 8 && alignof(RecordInt64) == 4);

// Member expansion.
#define TQ_REC_MEMBER_F(code, ctype, name, flag) ctype name;
#define TQ_REC_MEMBER_A(code, ctype, name, n, flag) ctype name[n];
#define TQ_REC_MEMBER_W(code, ctype, name, n, flag) ctype name;
#define TQ_REC_MEMBER_U(ctype, name, n) ctype name[n];
#define TQ_REC_MEMBER_E(ctype, name) ctype name;
#define TQ_RECORD_MEMBERS(list) \
    list(TQ_REC_MEMBER_F, TQ_REC_MEMBER_A, TQ_REC_MEMBER_W, TQ_REC_MEMBER_U, TQ_REC_MEMBER_E)

// Description expansion: TQ_RECORD_DATADESC(type, list) after the struct
// defines `type_DataDesc` (see foundation/byteswap.h). Rows follow the
// struct order; U members get no row.
#define TQ_REC_DESC_F(code, ctype, name, flag) TQ_FIELD_FLAGS(TQ_RT_##code, name, 1, TQ_RF_##flag)
#define TQ_REC_DESC_A(code, ctype, name, n, flag) TQ_FIELD_FLAGS(TQ_RT_##code, name, n, TQ_RF_##flag)
#define TQ_REC_DESC_W(code, ctype, name, n, flag) TQ_FIELD_FLAGS(TQ_RT_##code, name, n, TQ_RF_##flag)
#define TQ_REC_DESC_U(ctype, name, n)
#define TQ_REC_DESC_E(ctype, name) TQ_EMBEDDED_FIELD(name, 1, ctype)
#define TQ_RECORD_DATADESC(type, list)                                     \
    TQ_DATADESC_BEGIN(type)                                                \
    list(TQ_REC_DESC_F, TQ_REC_DESC_A, TQ_REC_DESC_W, TQ_REC_DESC_U, TQ_REC_DESC_E) \
    TQ_DATADESC_END(type)

// Accessors resolving offsets relative to the record that holds them. The
// plain forms trust the file (use them on a validated buffer or while
// writing); the forms taking a RecordSpan return null when the target is
// not wholly inside the buffer.
#define TQ_RECORD_ARRAY(Type, accessor, countField, indexField)                                       \
    const Type* accessor(int i) const {                                                             \
        return reinterpret_cast<const Type*>(reinterpret_cast<const uint8_t*>(this) + indexField) + i; \
    }                                                                                               \
    Type* accessor(int i) {                                                                         \
        return reinterpret_cast<Type*>(reinterpret_cast<uint8_t*>(this) + indexField) + i;           \
    }                                                                                               \
    const Type* accessor(int i, const RecordSpan& span) const {                                     \
        if (i < 0 || i >= countField) return nullptr;                                               \
        return span.ElementAt<Type>(this, indexField, i);                                           \
    }

#define TQ_RECORD_STRING(accessor, indexField)                                                       \
    const char* accessor() const { return reinterpret_cast<const char*>(this) + indexField; }        \
    const char* accessor(const RecordSpan& span) const { return span.StringAt(this, indexField); }

// Four-character file magic, first character in the lowest byte.
constexpr int32_t RecordMagic(char a, char b, char c, char d) {
    return int32_t(uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
                   uint32_t(uint8_t(d)) << 24);
}
