// The 29 attribute type codes, their value types, and the table of per-type
// operation objects through which every attribute operation goes. The codes
// are written into DMX files (one byte in the binary encoding), so their
// numbers never change.
#pragma once

#include <cstdint>

#include "datamodel/dmhandles.h"
#include "foundation/color.h"
#include "foundation/mathlib.h"
#include "foundation/utlbinaryblock.h"
#include "foundation/utlsymbollarge.h"
#include "foundation/utlvector.h"

class CDmAttribute;
class CUtlBuffer;

enum DmAttributeType_t : int {
    AT_UNKNOWN = 0,
    AT_ELEMENT = 1,
    AT_INT = 2,
    AT_FLOAT = 3,
    AT_BOOL = 4,
    AT_STRING = 5,
    AT_BINARY = 6,
    AT_TIME = 7,
    AT_COLOR = 8,
    AT_VECTOR2 = 9,
    AT_VECTOR3 = 10,
    AT_VECTOR4 = 11,
    AT_QANGLE = 12,
    AT_QUATERNION = 13,
    AT_MATRIX = 14,
    AT_ELEMENT_ARRAY = 15,
    AT_INT_ARRAY = 16,
    AT_FLOAT_ARRAY = 17,
    AT_BOOL_ARRAY = 18,
    AT_STRING_ARRAY = 19,
    AT_BINARY_ARRAY = 20,
    AT_TIME_ARRAY = 21,
    AT_COLOR_ARRAY = 22,
    AT_VECTOR2_ARRAY = 23,
    AT_VECTOR3_ARRAY = 24,
    AT_VECTOR4_ARRAY = 25,
    AT_QANGLE_ARRAY = 26,
    AT_QUATERNION_ARRAY = 27,
    AT_MATRIX_ARRAY = 28,
    AT_TYPE_COUNT = 29,

    AT_FIRST_VALUE_TYPE = AT_ELEMENT,
    AT_FIRST_ARRAY_TYPE = AT_ELEMENT_ARRAY,
};
constexpr int AT_ARRAY_OFFSET = AT_FIRST_ARRAY_TYPE - AT_FIRST_VALUE_TYPE;  // 14

constexpr bool IsValueType(int type) { return type >= AT_FIRST_VALUE_TYPE && type < AT_FIRST_ARRAY_TYPE; }
constexpr bool IsArrayType(int type) { return type >= AT_FIRST_ARRAY_TYPE && type < AT_TYPE_COUNT; }
constexpr bool IsTopological(int type) { return type == AT_ELEMENT || type == AT_ELEMENT_ARRAY; }
constexpr DmAttributeType_t ValueTypeToArrayType(int type) {
    return IsValueType(type) ? DmAttributeType_t(type + AT_ARRAY_OFFSET) : AT_UNKNOWN;
}
constexpr DmAttributeType_t ArrayTypeToValueType(int type) {
    return IsArrayType(type) ? DmAttributeType_t(type - AT_ARRAY_OFFSET) : AT_UNKNOWN;
}

// Placeholder value type of code 0.
struct DmUnknownAttribute_t {
    bool operator==(const DmUnknownAttribute_t&) const { return true; }
};

// Storage of an element attribute: the handle, then the element type the
// attribute accepts (the invalid symbol: any type).
struct DmElementAttribute_t {
    DmElementHandle_t m_Handle = DMELEMENT_HANDLE_INVALID;
    CUtlSymbolLarge m_ElementType;
};
// Storage of an element_array attribute: the handles (first, so a typed array
// reference can point at them), then the accepted element type.
struct DmElementArray_t {
    CUtlVector<DmElementHandle_t> m_Array;
    CUtlSymbolLarge m_ElementType;
};

// Value type <-> type code.
template <class T>
struct CDmAttributeInfo {
    static constexpr DmAttributeType_t ATTRIBUTE_TYPE = AT_UNKNOWN;
};
#define TQ_DECLARE_ATTRIBUTE_TYPE(type, code)                       \
    template <>                                                     \
    struct CDmAttributeInfo<type> {                                 \
        static constexpr DmAttributeType_t ATTRIBUTE_TYPE = code;   \
    };                                                              \
    template <>                                                     \
    struct CDmAttributeInfo<CUtlVector<type>> {                     \
        static constexpr DmAttributeType_t ATTRIBUTE_TYPE = DmAttributeType_t(code + AT_ARRAY_OFFSET); \
    };
TQ_DECLARE_ATTRIBUTE_TYPE(DmElementHandle_t, AT_ELEMENT)
TQ_DECLARE_ATTRIBUTE_TYPE(int, AT_INT)
TQ_DECLARE_ATTRIBUTE_TYPE(float, AT_FLOAT)
TQ_DECLARE_ATTRIBUTE_TYPE(bool, AT_BOOL)
TQ_DECLARE_ATTRIBUTE_TYPE(CUtlSymbolLarge, AT_STRING)
TQ_DECLARE_ATTRIBUTE_TYPE(CUtlBinaryBlock, AT_BINARY)
TQ_DECLARE_ATTRIBUTE_TYPE(DmeTime_t, AT_TIME)
TQ_DECLARE_ATTRIBUTE_TYPE(Color, AT_COLOR)
TQ_DECLARE_ATTRIBUTE_TYPE(Vector2D, AT_VECTOR2)
TQ_DECLARE_ATTRIBUTE_TYPE(Vector, AT_VECTOR3)
TQ_DECLARE_ATTRIBUTE_TYPE(Vector4D, AT_VECTOR4)
TQ_DECLARE_ATTRIBUTE_TYPE(QAngle, AT_QANGLE)
TQ_DECLARE_ATTRIBUTE_TYPE(Quaternion, AT_QUATERNION)
TQ_DECLARE_ATTRIBUTE_TYPE(KMatrix, AT_MATRIX)
#undef TQ_DECLARE_ATTRIBUTE_TYPE

template <class T>
constexpr DmAttributeType_t ArrayTypeOf() {
    return ValueTypeToArrayType(CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
}

// Every operation that depends on the value type; one object per type code.
class IDmAttributeOp {
public:
    virtual void* AllocateValue() = 0;
    virtual void FreeValue(void* storage) = 0;
    virtual void ConstructValue(void* storage) = 0;
    virtual int StorageSize() const = 0;
    virtual int ValueSize() const = 0;
    virtual bool SerializesOnNewLine() const = 0;
    virtual bool SkipUnserialize(CUtlBuffer& buf) = 0;
    virtual const char* TypeName() const = 0;
    virtual void SetValueFromType(CDmAttribute* attribute, DmAttributeType_t sourceType, const void* value) = 0;
    virtual void SetMultipleArrayValues(CDmAttribute* attribute, int index, int count, DmAttributeType_t valueType,
                                        const void* values) = 0;
    virtual void SetArrayValue(CDmAttribute* attribute, int index, DmAttributeType_t valueType, const void* value) = 0;
    virtual void SetToDefaultValue(CDmAttribute* attribute) = 0;
    virtual bool Serialize(const CDmAttribute* attribute, CUtlBuffer& buf) = 0;
    virtual bool Unserialize(CDmAttribute* attribute, CUtlBuffer& buf) = 0;
    virtual bool SerializeElement(const CDmAttribute* attribute, int index, CUtlBuffer& buf) = 0;
    virtual bool UnserializeElement(CDmAttribute* attribute, int index, CUtlBuffer& buf) = 0;
    virtual bool UnserializeAppend(CDmAttribute* attribute, CUtlBuffer& buf) = 0;
    virtual void OnUnserializationFinished(CDmAttribute* attribute) = 0;
    virtual bool IsIdenticalToSerializedValue(const CDmAttribute* attribute, CUtlBuffer& buf) = 0;

protected:
    ~IDmAttributeOp() = default;
};

// The operation object of a type code; codes out of range get the unknown
// type's object, which allocates nothing and fails every read.
IDmAttributeOp* GetAttributeOp(int type);
// "unknown" for codes out of range.
const char* AttributeTypeName(int type);
// Case-insensitive; AT_UNKNOWN when no type has the name.
DmAttributeType_t AttributeTypeFromName(const char* name);
// Bytes of one value of a scalar code, the stride of its array (0 for codes
// that are not scalars).
int AttributeValueSize(int scalarType);
