// Byte swapping of file records driven by field descriptions. A description
// lists each field of a record (type code, offset, element count, stride);
// the swapper converts a record field by field, so the big-endian copy of a
// file is the same walk as its layout.
//
// Descriptions live in memory only (they hold pointers); they are generated
// from the record's own member list with the TQ_DATADESC macros below so
// that the layout and its description cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Type codes of a field description row. Codes not listed here (and 0) are
// left as they are by the swapper.
enum FieldType_t : int {
    FIELD_VOID = 0,
    FIELD_FLOAT = 1,       // 4-byte float
    FIELD_VECTOR = 3,      // three 4-byte floats
    FIELD_QUATERNION = 4,  // four 4-byte floats
    FIELD_INTEGER = 5,     // 4-byte integer
    FIELD_BOOLEAN = 6,     // one byte, copied
    FIELD_SHORT = 7,       // 2-byte integer
    FIELD_CHARACTER = 8,   // one byte, copied
    FIELD_COLOR32 = 9,     // four bytes, copied unswapped
    FIELD_EMBEDDED = 10,   // a record swapped by its own description
    FIELD_VECTOR2D = 28,   // two 4-byte floats
    FIELD_INTEGER64 = 29,  // 8-byte slot
};

// Description flags of a row: a field that holds a file offset carries
// FIELDFLAG_OFFSET, every other field FIELDFLAG_DATA.
enum : int {
    FIELDFLAG_DATA = 0x0002,
    FIELDFLAG_OFFSET = 0x1000,
};

// Swapper flags: bit 0 set means convert the byte order, clear means copy.
enum : int {
    BYTESWAP_FLAG_SWAP = 0x1,
};

struct DataDescription;

struct FieldDescription {
    int type;          // FieldType_t
    const char* name;
    int offset;        // byte offset inside the record
    int count;         // number of elements
    int byteSize;      // size of one element; for FIELD_EMBEDDED the stride
    int flags;         // FIELDFLAG_*
    const DataDescription* embedded;  // FIELD_EMBEDDED only
};

struct DataDescription {
    const FieldDescription* fields;
    int fieldCount;
    const DataDescription* base;  // swapped before the own fields; may be null
    const char* name;
};

inline uint16_t ByteSwapInt16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t ByteSwapInt32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint64_t ByteSwapInt64(uint64_t v) {
    return (uint64_t(ByteSwapInt32(uint32_t(v))) << 32) | ByteSwapInt32(uint32_t(v >> 32));
}
inline int16_t ByteSwapInt16(int16_t v) { return static_cast<int16_t>(ByteSwapInt16(static_cast<uint16_t>(v))); }
inline int32_t ByteSwapInt32(int32_t v) { return static_cast<int32_t>(ByteSwapInt32(static_cast<uint32_t>(v))); }
inline float ByteSwapFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = ByteSwapInt32(bits);
    std::memcpy(&v, &bits, 4);
    return v;
}

// Swaps (or copies) count units of unitSize bytes (1, 2, 4 or 8) from src to
// dest; src == dest swaps in place. Unaligned data is fine.
void ByteSwap_SwapBuffer(int swapFlags, void* dest, const void* src, int unitSize, int count);

// Converts one field by its type code: swaps when bit 0 of swapFlags is set,
// else copies. dest and src point at the field itself; src null means in place.
void ByteSwap_SwapField(int swapFlags, void* dest, const void* src, const FieldDescription& field);
// The base description first, then every row at its offset from dest / src
// (src null: in place).
void ByteSwap_SwapDataDesc(int swapFlags, void* dest, const void* src, const DataDescription& description);
// count records of stride bytes each, one after the other.
void ByteSwap_SwapDataDescArray(int swapFlags, void* dest, const void* src, const DataDescription& description,
                                int stride, int count);

// Bytes that one element of a type code occupies (0 for codes the swapper
// leaves alone, whose element size is the member's own).
constexpr int FieldTypeUnitSize(int type) {
    switch (type) {
        case FIELD_FLOAT: case FIELD_INTEGER: return 4;
        case FIELD_VECTOR: return 12;
        case FIELD_QUATERNION: return 16;
        case FIELD_VECTOR2D: return 8;
        case FIELD_SHORT: return 2;
        case FIELD_BOOLEAN: case FIELD_CHARACTER: return 1;
        case FIELD_COLOR32: return 4;
        case FIELD_INTEGER64: return 8;
        default: return 0;
    }
}

namespace tq_datadesc_detail {
// Not constexpr on purpose: reaching it during constant evaluation makes the
// description fail to compile.
inline int FieldSizeMismatch() { return -1; }
// The element size of a member of memberSize bytes holding count elements;
// fails to compile when the type code does not match the member.
constexpr int ElementSize(int type, size_t memberSize, int count) {
    if (count <= 0 || memberSize % static_cast<size_t>(count) != 0) return FieldSizeMismatch();
    const int unit = FieldTypeUnitSize(type);
    const int element = static_cast<int>(memberSize / static_cast<size_t>(count));
    if (unit != 0 && unit != element) return FieldSizeMismatch();
    return element;
}
}  // namespace tq_datadesc_detail

// Generates `inline constexpr DataDescription <type>_DataDesc` from a list of
// fields, at namespace scope next to the record:
//
//   TQ_DATADESC_BEGIN(mstudiofoo_t)
//       TQ_FIELD(FIELD_INTEGER, nameindex, 1)
//       TQ_FIELD(FIELD_VECTOR, pos, 1)
//       TQ_OFFSET_FIELD(FIELD_INTEGER, childindex, 1)
//       TQ_EMBEDDED_FIELD(pieces, 4, mstudiopiece_t)
//   TQ_DATADESC_END(mstudiofoo_t)
//
// TQ_DATADESC_BEGIN_DERIVED(type, &TQ_DATADESC(base)) names a base
// description swapped first; TQ_DATADESC_END repeats the type because a macro
// cannot remember it. The count is the number of elements of the member (1 for a plain
// member, N for an array of N); the member's size is checked against it.
#define TQ_DATADESC_BEGIN_DERIVED(type, baseDesc)                          \
    namespace tq_datadesc_##type {                                           \
    using RecordType = type;                                                 \
    inline constexpr const char* kName = #type;                              \
    inline constexpr const DataDescription* kBase = baseDesc;                \
    inline constexpr FieldDescription kFields[] = {
#define TQ_DATADESC_BEGIN(type) TQ_DATADESC_BEGIN_DERIVED(type, nullptr)
#define TQ_FIELD_FLAGS(code, member, count, fieldFlags)                                       \
    {code, #member, static_cast<int>(offsetof(RecordType, member)), count,                    \
     ::tq_datadesc_detail::ElementSize(code, sizeof(RecordType::member), count), fieldFlags, \
     nullptr},
#define TQ_FIELD(code, member, count) TQ_FIELD_FLAGS(code, member, count, FIELDFLAG_DATA)
#define TQ_OFFSET_FIELD(code, member, count) TQ_FIELD_FLAGS(code, member, count, FIELDFLAG_OFFSET)
#define TQ_EMBEDDED_FIELD(member, count, embeddedType)                                          \
    {FIELD_EMBEDDED, #member, static_cast<int>(offsetof(RecordType, member)), count,            \
     ::tq_datadesc_detail::ElementSize(FIELD_EMBEDDED, sizeof(RecordType::member), count) ==    \
             static_cast<int>(sizeof(embeddedType))                                             \
         ? static_cast<int>(sizeof(embeddedType))                                               \
         : ::tq_datadesc_detail::FieldSizeMismatch(),                                           \
     FIELDFLAG_DATA, &embeddedType##_DataDesc},
#define TQ_DATADESC_END(type)                                                               \
    };                                                                                       \
    }                                                                                        \
    inline constexpr DataDescription type##_DataDesc = {                                     \
        tq_datadesc_##type::kFields,                                                         \
        static_cast<int>(sizeof(tq_datadesc_##type::kFields) / sizeof(FieldDescription)),   \
        tq_datadesc_##type::kBase, tq_datadesc_##type::kName};
// The description generated for a record type.
#define TQ_DATADESC(type) (type##_DataDesc)
