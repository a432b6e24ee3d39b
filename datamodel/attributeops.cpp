// The per-type operation objects of the 29 attribute types, and the array
// accessor through which every array attribute is edited.
#include <cstring>
#include <memory>
#include <type_traits>

#include "datamodel/attributetypes.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/framework.h"
#include "datamodel/undohooks.h"
#include "datamodel/valueforms.h"
#include "foundation/mempool.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"

namespace {

// Shared cells of the values that fit 4 or 8 bytes.
CUtlMemoryPool& SmallPool4() {
    // The pool is a function-local static, so it is built on the first call, even when that call
    // comes from another static object's construction.
    static CUtlMemoryPool pool(4, 1024, CUtlMemoryPool::GROW_SLOW, "4-byte data pool", 4);
    return pool;
}
CUtlMemoryPool& SmallPool8() {
    static CUtlMemoryPool pool(8, 1024, CUtlMemoryPool::GROW_SLOW, "8-byte data pool", 8);
    return pool;
}

// Picks the source of memory at compile time from the size and alignment of S. A bool or an int
// gets a 4-byte cell, something of 5 to 8 bytes gets an 8-byte cell, and anything larger or more
// strictly aligned goes to aligned operator new. The memory comes back raw, so the caller must
// construct the object in it.
template <class S>
void* AllocateStorage() {
    void* p = nullptr;
    if constexpr (sizeof(S) <= 4 && alignof(S) <= 4) p = SmallPool4().Alloc(sizeof(S));
    else if constexpr (sizeof(S) <= 8 && alignof(S) <= 8) p = SmallPool8().Alloc(sizeof(S));
    else p = ::operator new(sizeof(S), std::align_val_t(alignof(S)));
    return p;
}
// The conditions must stay identical to those in AllocateStorage, since the type alone decides
// which pool or heap a pointer is returned to. The object must already be destroyed, because this
// releases bytes only.
template <class S>
void FreeStorage(void* p) {
    if constexpr (sizeof(S) <= 4 && alignof(S) <= 4) SmallPool4().Free(p);
    else if constexpr (sizeof(S) <= 8 && alignof(S) <= 8) SmallPool8().Free(p);
    else ::operator delete(p, std::align_val_t(alignof(S)));
}

// Fallback used when an attribute is reset, when new array entries are filled and as the starting
// point for parsing. Types without a branch of their own are value-initialized, so an int gives 0
// and a bool gives false.
template <class T>
T DefaultValue() {
    // Black with full alpha; a plain T() would not state the alpha of 255.
    if constexpr (std::is_same_v<T, Color>) return Color(0, 0, 0, 255);
    else if constexpr (std::is_same_v<T, KMatrix>) {
        KMatrix m;
        KMatrix_SetIdentity(m);
        return m;
    } else if constexpr (std::is_same_v<T, DmElementHandle_t>) return DMELEMENT_HANDLE_INVALID;
    else if constexpr (std::is_same_v<T, DmeTime_t>) return DMETIME_ZERO;
    else return T();
}

// The value a new attribute holds: a time attribute reads as the invalid
// time until it is set; every other type starts at its default.
template <class T>
T InitialValue() {
    // Differs from DefaultValue for time only: a freshly allocated time attribute holds
    // DMETIME_INVALID, while SetToDefaultValue later writes DMETIME_ZERO.
    if constexpr (std::is_same_v<T, DmeTime_t>) return DMETIME_INVALID;
    else return DefaultValue<T>();
}

// Element attributes store a DmElementAttribute_t that wraps the handle, while other types store
// the bare value. Code that casts raw storage must go through this alias and not assume a T.
template <class T>
using StorageOf = std::conditional_t<std::is_same_v<T, DmElementHandle_t>, DmElementAttribute_t, T>;
// The same split for arrays: element arrays keep their vector inside a DmElementArray_t, the
// others are the vector itself. VectorOf hides the difference.
template <class T>
using ArrayStorageOf = std::conditional_t<std::is_same_v<T, DmElementHandle_t>, DmElementArray_t, CUtlVector<T>>;

// Turns untyped array storage into its vector. T must match the type the storage was created with,
// as nothing here can check it; callers compare the attribute's type first.
template <class T>
CUtlVector<T>* VectorOf(void* storage) {
    if constexpr (std::is_same_v<T, DmElementHandle_t>) return &static_cast<DmElementArray_t*>(storage)->m_Array;
    else return static_cast<CUtlVector<T>*>(storage);
}

// The unknown type -----------------------------------------------------------------
class CDmUnknownOp final : public IDmAttributeOp {
public:
    // Answers for the unknown type and for out-of-range type numbers, so callers of GetAttributeOp
    // need no null test. Null here means that there is no storage to construct or free.
    void* AllocateValue() override { return nullptr; }
    void FreeValue(void*) override {}
    void ConstructValue(void*) override {}
    // Reports 1 and not 0, unlike AttributeValueSize, which gives 0 for a type it does not list.
    int StorageSize() const override { return 1; }
    int ValueSize() const override { return 1; }
    bool SerializesOnNewLine() const override { return false; }
    bool SkipUnserialize(CUtlBuffer&) override { return false; }
    const char* TypeName() const override { return "unknown"; }
    void SetValueFromType(CDmAttribute*, DmAttributeType_t, const void*) override {}
    void SetMultipleArrayValues(CDmAttribute*, int, int, DmAttributeType_t, const void*) override {}
    void SetArrayValue(CDmAttribute*, int, DmAttributeType_t, const void*) override {}
    void SetToDefaultValue(CDmAttribute*) override {}
    bool Serialize(const CDmAttribute*, CUtlBuffer&) override { return false; }
    bool Unserialize(CDmAttribute*, CUtlBuffer&) override { return false; }
    bool SerializeElement(const CDmAttribute*, int, CUtlBuffer&) override { return false; }
    bool UnserializeElement(CDmAttribute*, int, CUtlBuffer&) override { return false; }
    bool UnserializeAppend(CDmAttribute*, CUtlBuffer&) override { return false; }
    void OnUnserializationFinished(CDmAttribute*) override {}
    bool IsIdenticalToSerializedValue(const CDmAttribute*, CUtlBuffer&) override { return false; }
};

// Scalar types ------------------------------------------------------------------------
template <class T>
class CDmAttributeOp final : public IDmAttributeOp {
public:
    explicit CDmAttributeOp(const char* name) : m_pName(name) {}

    // Storage is built in two steps: the constructor makes a valid object, then InitStorage
    // assigns the initial value. Memory obtained here has to go back through FreeValue of the same
    // type's object.
    void* AllocateValue() override {
        void* p = AllocateStorage<StorageOf<T>>();
        new (p) StorageOf<T>();
        InitStorage(p);
        return p;
    }
    void FreeValue(void* storage) override {
        // Null is accepted and ignored, so storage that was never allocated can be passed.
        if (!storage) return;
        // The destructor has to run before the memory is released, since neither the pools nor the
        // sized operator delete call it. Types such as CUtlBinaryBlock may own memory of their
        // own.
        static_cast<StorageOf<T>*>(storage)->~StorageOf<T>();
        FreeStorage<StorageOf<T>>(storage);
    }
    // Builds the value in memory supplied by the caller, which must have at least StorageSize()
    // bytes and suitable alignment. It ends in the same state as AllocateValue.
    void ConstructValue(void* storage) override {
        new (storage) StorageOf<T>();
        InitStorage(storage);
    }
    // Size of what the attribute holds, which for elements is the wrapper. ValueSize is the size
    // of the value passed around, which for elements is the bare handle.
    int StorageSize() const override { return int(sizeof(StorageOf<T>)); }
    int ValueSize() const override { return int(sizeof(T)); }
    bool SerializesOnNewLine() const override {
        return std::is_same_v<T, CUtlBinaryBlock> || std::is_same_v<T, KMatrix>;
    }
    // Parses one value into a temporary and drops it, which moves the buffer past the value
    // without touching any attribute. Element handles are not read by this path and report
    // failure.
    bool SkipUnserialize(CUtlBuffer& buf) override {
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else {
            T temp = DefaultValue<T>();
            return UnserializeValue(buf, temp);
        }
    }
    const char* TypeName() const override { return m_pName; }

    // Value points to data laid out as sourceType, so the cast must follow sourceType and not T.
    // The typed setter of the attribute then converts where needed. A source type that cannot be
    // converted leaves the attribute unchanged, without an error.
    void SetValueFromType(CDmAttribute* attribute, DmAttributeType_t sourceType, const void* value) override {
        if (!value) return;
        constexpr DmAttributeType_t ownType = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
        // Evaluated at compile time, so each instantiation keeps just one of the three branches
        // below and never has to compile the setters of the others.
        constexpr bool numeric = ownType == AT_INT || ownType == AT_FLOAT || ownType == AT_BOOL || ownType == AT_TIME;
        constexpr bool rotation = ownType == AT_QANGLE || ownType == AT_QUATERNION;
        if constexpr (numeric) {
            switch (sourceType) {
                case AT_INT: attribute->SetValueInt(*static_cast<const int*>(value)); return;
                case AT_FLOAT: attribute->SetValueFloat(*static_cast<const float*>(value)); return;
                case AT_BOOL: attribute->SetValueBool(*static_cast<const bool*>(value)); return;
                case AT_TIME: attribute->SetValueTime(*static_cast<const DmeTime_t*>(value)); return;
                default: return;
            }
        } else if constexpr (rotation) {
            if (sourceType == AT_QANGLE) attribute->SetValueQAngle(*static_cast<const QAngle*>(value));
            else if (sourceType == AT_QUATERNION) attribute->SetValueQuaternion(*static_cast<const Quaternion*>(value));
        } else {
            if (sourceType != ownType) return;
            // The source is element storage, not a bare handle, so the handle is taken out of the
            // wrapper before it is set.
            if constexpr (std::is_same_v<T, DmElementHandle_t>)
                attribute->SetValueElementHandle(static_cast<const DmElementAttribute_t*>(value)->m_Handle);
            else attribute->SetValue<T>(*static_cast<const T*>(value));
        }
    }
    // Single-entry and multi-entry array writes do nothing on a scalar attribute; CDmArrayTypeOp
    // implements them.
    void SetMultipleArrayValues(CDmAttribute*, int, int, DmAttributeType_t, const void*) override {}
    void SetArrayValue(CDmAttribute*, int, DmAttributeType_t, const void*) override {}
    void SetToDefaultValue(CDmAttribute* attribute) override { attribute->SetValue<T>(DefaultValue<T>()); }

    bool Serialize(const CDmAttribute* attribute, CUtlBuffer& buf) override {
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else return SerializeValue(buf, attribute->GetValue<T>());
    }
    // Parses into a temporary first, so malformed text returns false and the attribute keeps its
    // old value.
    bool Unserialize(CDmAttribute* attribute, CUtlBuffer& buf) override {
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else {
            T temp = DefaultValue<T>();
            // Parsing a color starts from alpha 0 and not from the default's 255, so any component
            // that UnserializeValue leaves untouched ends up as 0.
            if constexpr (std::is_same_v<T, Color>) temp = Color(0, 0, 0, 0);
            if (!UnserializeValue(buf, temp)) return false;
            attribute->SetValue<T>(temp);
            return true;
        }
    }
    bool SerializeElement(const CDmAttribute*, int, CUtlBuffer&) override { return false; }
    bool UnserializeElement(CDmAttribute*, int, CUtlBuffer&) override { return false; }
    bool UnserializeAppend(CDmAttribute*, CUtlBuffer&) override { return false; }
    // Sends the change notification for a value that was loaded. The callback needs the
    // attribute's flag, an owner and an owner that accepts notifications; the model's topological
    // change flag is raised even if no callback runs.
    void OnUnserializationFinished(CDmAttribute* attribute) override {
        CDmElement* owner = attribute->GetOwner();
        if (attribute->IsFlagSet(FATTRIB_HAS_CALLBACK) && owner && owner->IsAcceptingNotifications())
            owner->NotifyAttributeChanged(attribute);
        g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    }
    // Reads one value from the buffer and compares it with the current one, leaving the attribute
    // alone. The read position moves even when the answer is false, so a caller that wants to
    // parse the same text again must restore it. False also covers text that cannot be parsed.
    bool IsIdenticalToSerializedValue(const CDmAttribute* attribute, CUtlBuffer& buf) override {
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else if constexpr (std::is_same_v<T, CUtlSymbolLarge>) {
            // Strings alone compare their texts, case-insensitively.
            std::string text;
            if (!Unserialize_String(buf, text)) return false;
            return K_StrCompareNoCase(text.c_str(), g_pDataModel->GetString(attribute->GetValue<T>())) == 0;
        } else {
            T temp = DefaultValue<T>();
            if (!UnserializeValue(buf, temp)) return false;
            return IsAttributeValueEqual(temp, attribute->GetValue<T>());
        }
    }

private:
    // Element storage is skipped because it is a DmElementAttribute_t, not a T; casting it to a
    // handle would be wrong, and its own constructor sets it up.
    static void InitStorage(void* p) {
        if constexpr (!std::is_same_v<T, DmElementHandle_t>) *static_cast<T*>(p) = InitialValue<T>();
    }
    // The pointer is kept without copying the text, so it must outlive the object; the table below
    // passes string literals.
    const char* m_pName;
};

// One value of another type converted to an array entry of type T, by the
// rules of the scalar setters: the four numeric types convert among
// themselves, angles and quaternions into each other, every other type
// only from itself.
int SaturatingTruncate(float value) {
    // NaN is the one value that is not equal to itself. It has to be caught here, as it would fail
    // both range tests and reach the cast, which is undefined for NaN.
    if (value != value) return 0;
    // 2147483647 has no exact float form and rounds up to 2147483648, so this test catches every
    // float too large for an int. For example 3e9 gives 2147483647, while -2.9 falls through to
    // the cast and gives -2.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return int(0x80000000u);
    return int(value);
}
// Reads the value as sourceType says and writes it as N, resolved at run time for the source and
// at compile time for the target. It returns false for a source outside the four numeric types,
// and out is then untouched.
template <class N>
bool ConvertNumeric(DmAttributeType_t sourceType, const void* value, N& out) {
    switch (sourceType) {
        case AT_INT: {
            const int v = *static_cast<const int*>(value);
            if constexpr (std::is_same_v<N, int>) out = v;
            else if constexpr (std::is_same_v<N, float>) out = float(v);
            else if constexpr (std::is_same_v<N, bool>) out = v != 0;
            else out = DmeTime_t(v);
            return true;
        }
        case AT_FLOAT: {
            const float v = *static_cast<const float*>(value);
            // A plain cast would be undefined for values outside the int range, so the clamping
            // helper is used.
            if constexpr (std::is_same_v<N, int>) out = SaturatingTruncate(v);
            else if constexpr (std::is_same_v<N, float>) out = v;
            else if constexpr (std::is_same_v<N, bool>) out = v != 0.0f;
            else out = DmeTime_t::FromSeconds(v);
            return true;
        }
        case AT_BOOL: {
            const bool v = *static_cast<const bool*>(value);
            // True maps to one unit of the target type; for time that unit is one second.
            if constexpr (std::is_same_v<N, int>) out = v ? 1 : 0;
            else if constexpr (std::is_same_v<N, float>) out = v ? 1.0f : 0.0f;
            else if constexpr (std::is_same_v<N, bool>) out = v;
            else out = DmeTime_t(v ? 10000 : 0);
            return true;
        }
        case AT_TIME: {
            const DmeTime_t v = *static_cast<const DmeTime_t*>(value);
            // A time turned into an int is a count of tenths of a millisecond, while a float is in
            // seconds. A time of 15000 tenths gives the int 15000 and the float 1.5.
            if constexpr (std::is_same_v<N, int>) out = v.GetTenthsOfMS();
            else if constexpr (std::is_same_v<N, float>) out = float(v.GetTenthsOfMS()) * 0.0001f;
            else if constexpr (std::is_same_v<N, bool>) out = v.GetTenthsOfMS() != 0;
            else out = v;
            return true;
        }
        default: return false;
    }
}
// Writes out and returns true only if the source type is accepted for T. Callers use the result to
// avoid storing an entry when the types do not fit.
template <class T>
bool ConvertArrayEntry(DmAttributeType_t sourceType, const void* value, T& out) {
    constexpr DmAttributeType_t ownType = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
    if constexpr (ownType == AT_INT || ownType == AT_FLOAT || ownType == AT_BOOL || ownType == AT_TIME) {
        return ConvertNumeric<T>(sourceType, value, out);
    } else if constexpr (ownType == AT_QANGLE) {
        if (sourceType == AT_QUATERNION) out = Quat_ToAngles(*static_cast<const Quaternion*>(value));
        else if (sourceType == AT_QANGLE) out = *static_cast<const QAngle*>(value);
        else return false;
        return true;
    } else if constexpr (ownType == AT_QUATERNION) {
        if (sourceType == AT_QANGLE) out = Angles_ToQuat(*static_cast<const QAngle*>(value));
        else if (sourceType == AT_QUATERNION) out = *static_cast<const Quaternion*>(value);
        else return false;
        return true;
    } else {
        if (sourceType != ownType) return false;
        out = *static_cast<const T*>(value);
        return true;
    }
}

// Array types ---------------------------------------------------------------------------
template <class T>
class CDmArrayTypeOp final : public IDmAttributeOp {
public:
    explicit CDmArrayTypeOp(const char* name) : m_pName(name) {}
    using Storage = ArrayStorageOf<T>;

    // Array storage comes from the ordinary heap and not from the small pools, so FreeValue pairs
    // this with delete; the two must change together.
    void* AllocateValue() override { return new Storage(); }
    void FreeValue(void* storage) override { delete static_cast<Storage*>(storage); }
    void ConstructValue(void* storage) override { new (storage) Storage(); }
    int StorageSize() const override { return int(sizeof(Storage)); }
    // Size of the bare vector, which can be smaller than StorageSize for element arrays because
    // those wrap it.
    int ValueSize() const override { return int(sizeof(CUtlVector<T>)); }
    bool SerializesOnNewLine() const override { return false; }
    // Has to parse the whole array to find where it ends, then throws the entries away.
    bool SkipUnserialize(CUtlBuffer& buf) override {
        CUtlVector<T> temp;
        return UnserializeArray(buf, temp);
    }
    const char* TypeName() const override { return m_pName; }

    // Arrays are not converted: the source must be storage of exactly the same array type. An
    // int_array given to a float_array attribute is ignored.
    void SetValueFromType(CDmAttribute* attribute, DmAttributeType_t sourceType, const void* value) override {
        if (!value || sourceType != ArrayTypeOf<T>()) return;
        // VectorOf takes a mutable pointer, hence the const_cast; the source is only read
        // afterwards.
        const CUtlVector<T>* source = VectorOf<T>(const_cast<void*>(value));
        CDmArrayAttributeOp<T>(attribute).CopyArray(source->Base(), source->Count());
    }
    void SetMultipleArrayValues(CDmAttribute* attribute, int index, int count, DmAttributeType_t valueType,
                                const void* values) override {
        // Both tests are needed: the first ties valueType to the attribute, the second ties it to
        // T, which makes the cast of values below valid. Range and null checks are left to
        // SetMultiple.
        if (attribute->GetType() != ValueTypeToArrayType(valueType) || valueType != CDmAttributeInfo<T>::ATTRIBUTE_TYPE)
            return;
        CDmArrayAttributeOp<T>(attribute).SetMultiple(index, count, static_cast<const T*>(values));
    }
    // Converts from another value type by the scalar setters' rules.
    void SetArrayValue(CDmAttribute* attribute, int index, DmAttributeType_t valueType, const void* value) override {
        if (!value || attribute->GetType() != ArrayTypeOf<T>()) return;
        if constexpr (std::is_same_v<T, DmElementHandle_t>) {
            if (valueType != AT_ELEMENT) return;
            // For elements the source is the wrapper used as element storage, so the handle is
            // read from it.
            CDmArrayAttributeOp<T>(attribute).Set(index, static_cast<const DmElementAttribute_t*>(value)->m_Handle);
        } else {
            T converted{};
            // On an unsupported source type the entry keeps its value and nothing is marked dirty.
            if (!ConvertArrayEntry<T>(valueType, value, converted)) return;
            CDmArrayAttributeOp<T>(attribute).Set(index, converted);
        }
    }
    void SetToDefaultValue(CDmAttribute* attribute) override { CDmArrayAttributeOp<T>(attribute).CopyArray(nullptr, 0); }

    bool Serialize(const CDmAttribute* attribute, CUtlBuffer& buf) override {
        return SerializeArray(buf, attribute->GetValue<CUtlVector<T>>());
    }
    // The whole array is parsed before anything is replaced, so a failure in the middle of the
    // text leaves the old entries in place.
    bool Unserialize(CDmAttribute* attribute, CUtlBuffer& buf) override {
        if (!attribute->ModificationAllowed()) return false;
        CUtlVector<T> temp;
        if (!UnserializeArray(buf, temp)) return false;
        CDmArrayAttributeOp<T>(attribute).CopyFromVector(temp);
        return true;
    }
    bool SerializeElement(const CDmAttribute* attribute, int index, CUtlBuffer& buf) override {
        const CUtlVector<T>& values = attribute->GetValue<CUtlVector<T>>();
        if (index < 0 || index >= values.Count()) return false;
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else return SerializeValue(buf, values[index]);
    }
    bool UnserializeElement(CDmAttribute* attribute, int index, CUtlBuffer& buf) override {
        if (!attribute->ModificationAllowed()) return false;
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else {
            CUtlVector<T>& values = const_cast<CUtlVector<T>&>(attribute->GetValue<CUtlVector<T>>());
            if (index < 0 || index >= values.Count()) return false;
            // Starts from the present entry and works on a copy, so a failed parse cannot leave a
            // half-read value in the array.
            T temp = values[index];
            // The order matters: MarkDirty is asked only after the text has parsed, and it can
            // still refuse, in which case the entry is not written.
            if (!UnserializeValue(buf, temp) || !attribute->MarkDirty()) return false;
            values[index] = temp;
            attribute->OnChanged(DM_CHANGE_VALUE);
            return true;
        }
    }
    bool UnserializeAppend(CDmAttribute* attribute, CUtlBuffer& buf) override {
        if (!attribute->ModificationAllowed()) return false;
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return false;
        else {
            T temp = DefaultValue<T>();
            // The time entry starts as the invalid time and not as the default zero, matching what
            // a new scalar time attribute holds.
            if constexpr (std::is_same_v<T, DmeTime_t>) temp = DMETIME_INVALID;
            if (!UnserializeValue(buf, temp)) return false;
            // Inserting before Count() appends. InsertBefore returns the new index or -1, so the
            // comparison turns a refusal into false.
            return CDmArrayAttributeOp<T>(attribute).InsertBefore(CDmArrayAttributeOp<T>(attribute).Count(), temp) >= 0;
        }
    }
    void OnUnserializationFinished(CDmAttribute* attribute) override {
        CDmElement* owner = attribute->GetOwner();
        const int count = attribute->GetValue<CUtlVector<T>>().Count();
        if (attribute->IsFlagSet(FATTRIB_HAS_CALLBACK) && owner && owner->IsAcceptingNotifications()) {
            // All entries are reported as one added range. The guard keeps an empty array from
            // reporting the range 0 to -1.
            if (count > 0) owner->ArrayValuesAdded(attribute, 0, count - 1);
            owner->NotifyAttributeChanged(attribute);
        }
        g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    }
    bool IsIdenticalToSerializedValue(const CDmAttribute* attribute, CUtlBuffer& buf) override {
        CUtlVector<T> temp;
        if (!UnserializeArray(buf, temp)) return false;
        const CUtlVector<T>& values = attribute->GetValue<CUtlVector<T>>();
        // Counts are compared first, which also keeps the loop from indexing past the end of the
        // shorter array.
        if (temp.Count() != values.Count()) return false;
        for (int i = 0; i < temp.Count(); ++i)
            if (!IsAttributeValueEqual(temp[i], values[i])) return false;
        return true;
    }

private:
    const char* m_pName;
};

// One operation object per attribute type. They hold no per-attribute state, just a name, so a
// single instance serves all attributes of its type.
struct OpTable {
    CDmUnknownOp unknown;
    CDmAttributeOp<DmElementHandle_t> element{"element"};
    CDmAttributeOp<int> intOp{"int"};
    CDmAttributeOp<float> floatOp{"float"};
    CDmAttributeOp<bool> boolOp{"bool"};
    CDmAttributeOp<CUtlSymbolLarge> stringOp{"string"};
    CDmAttributeOp<CUtlBinaryBlock> binaryOp{"binary"};
    CDmAttributeOp<DmeTime_t> timeOp{"time"};
    CDmAttributeOp<Color> colorOp{"color"};
    CDmAttributeOp<Vector2D> vector2Op{"vector2"};
    CDmAttributeOp<Vector> vector3Op{"vector3"};
    CDmAttributeOp<Vector4D> vector4Op{"vector4"};
    CDmAttributeOp<QAngle> qangleOp{"qangle"};
    CDmAttributeOp<Quaternion> quaternionOp{"quaternion"};
    CDmAttributeOp<KMatrix> matrixOp{"matrix"};
    CDmArrayTypeOp<DmElementHandle_t> elementArray{"element_array"};
    CDmArrayTypeOp<int> intArray{"int_array"};
    CDmArrayTypeOp<float> floatArray{"float_array"};
    CDmArrayTypeOp<bool> boolArray{"bool_array"};
    CDmArrayTypeOp<CUtlSymbolLarge> stringArray{"string_array"};
    CDmArrayTypeOp<CUtlBinaryBlock> binaryArray{"binary_array"};
    CDmArrayTypeOp<DmeTime_t> timeArray{"time_array"};
    CDmArrayTypeOp<Color> colorArray{"color_array"};
    CDmArrayTypeOp<Vector2D> vector2Array{"vector2_array"};
    CDmArrayTypeOp<Vector> vector3Array{"vector3_array"};
    CDmArrayTypeOp<Vector4D> vector4Array{"vector4_array"};
    CDmArrayTypeOp<QAngle> qangleArray{"qangle_array"};
    CDmArrayTypeOp<Quaternion> quaternionArray{"quaternion_array"};
    CDmArrayTypeOp<KMatrix> matrixArray{"matrix_array"};

    // The position in this list is the type number, so it must follow the order of
    // DmAttributeType_t exactly. A new type needs a member above and a pointer at the matching
    // place; a slot left out at the end would be null, and GetAttributeOp would return that null.
    // The pointers refer to this object's own members, so the table must not be copied.
    IDmAttributeOp* ops[AT_TYPE_COUNT] = {
        &unknown,     &element,     &intOp,        &floatOp,       &boolOp,        &stringOp,
        &binaryOp,    &timeOp,      &colorOp,      &vector2Op,     &vector3Op,     &vector4Op,
        &qangleOp,    &quaternionOp, &matrixOp,    &elementArray,  &intArray,      &floatArray,
        &boolArray,   &stringArray, &binaryArray,  &timeArray,     &colorArray,    &vector2Array,
        &vector3Array, &vector4Array, &qangleArray, &quaternionArray, &matrixArray,
    };
};

// Built on first use, so type lookups work during static initialization too.
OpTable& Ops() {
    static OpTable table;
    return table;
}

}  // namespace

// Takes an int so that type numbers read from elsewhere can be passed without a check; -1 or
// AT_TYPE_COUNT yields the unknown object.
IDmAttributeOp* GetAttributeOp(int type) {
    if (type < 0 || type >= AT_TYPE_COUNT) return Ops().ops[AT_UNKNOWN];
    return Ops().ops[type];
}

const char* AttributeTypeName(int type) {
    if (type < 0 || type >= AT_TYPE_COUNT) return "unknown";
    return GetAttributeOp(type)->TypeName();
}

// Linear search that ignores case, so "INT_ARRAY" finds the same type as "int_array". Null and
// unmatched names both give AT_UNKNOWN.
DmAttributeType_t AttributeTypeFromName(const char* name) {
    if (!name) return AT_UNKNOWN;
    for (int t = 0; t < AT_TYPE_COUNT; ++t)
        if (K_StrCompareNoCase(GetAttributeOp(t)->TypeName(), name) == 0) return DmAttributeType_t(t);
    return AT_UNKNOWN;
}

// Accepts scalar types only; array types and unknown numbers give 0. The element size is that of
// the bare handle, the same as ValueSize reports.
int AttributeValueSize(int scalarType) {
    switch (scalarType) {
        case AT_ELEMENT: return int(sizeof(DmElementHandle_t));
        case AT_INT: return int(sizeof(int));
        case AT_FLOAT: return int(sizeof(float));
        case AT_BOOL: return int(sizeof(bool));
        case AT_STRING: return int(sizeof(CUtlSymbolLarge));
        case AT_BINARY: return int(sizeof(CUtlBinaryBlock));
        case AT_TIME: return int(sizeof(DmeTime_t));
        case AT_COLOR: return int(sizeof(Color));
        case AT_VECTOR2: return int(sizeof(Vector2D));
        case AT_VECTOR3: return int(sizeof(Vector));
        case AT_VECTOR4: return int(sizeof(Vector4D));
        case AT_QANGLE: return int(sizeof(QAngle));
        case AT_QUATERNION: return int(sizeof(Quaternion));
        case AT_MATRIX: return int(sizeof(KMatrix));
        default: return 0;
    }
}

// The array accessor ---------------------------------------------------------------------

template <class T>
CDmArrayAttributeOp<T>::CDmArrayAttributeOp(CDmAttribute* attribute) {
    // If the attribute is null or holds another type, the accessor is left unbound. The editing
    // methods test m_pVector first and then do nothing, so callers may construct one without
    // checking the type.
    if (attribute && attribute->GetType() == ArrayTypeOf<T>()) {
        m_pAttribute = attribute;
        m_pVector = VectorOf<T>(attribute->GetValueUntyped());
    }
}

// Applies to element arrays alone, where the attribute may require an element type. It uses
// m_pAttribute without a test, so callers must have checked that the accessor is bound.
template <class T>
bool CDmArrayAttributeOp<T>::PassesTypeCheck(const T& value) const {
    if constexpr (std::is_same_v<T, DmElementHandle_t>) {
        const CUtlSymbolLarge required = m_pAttribute->GetElementTypeSymbol();
        // Without a required type any element is accepted.
        if (!required.IsValid()) return true;
        const CDmElement* element = g_pDataModel->GetElement(value);
        // A handle that resolves to no element passes, which allows empty entries in a typed
        // array.
        return !element || element->IsA(required);
    } else {
        return true;
    }
}

// Tells the attribute about each handle that has entered the array. It reads the entries from the
// vector, so it must run after they are written. Both ends are inclusive, and first greater than
// last does nothing.
template <class T>
void CDmArrayAttributeOp<T>::Attach(int first, int last) {
    if constexpr (std::is_same_v<T, DmElementHandle_t>)
        for (int i = first; i <= last; ++i) m_pAttribute->OnAttachValue((*m_pVector)[i]);
}
// Counterpart of Attach, reading the handles from the vector as well. It must therefore run before
// the entries are overwritten or removed, or the wrong handles would be detached.
template <class T>
void CDmArrayAttributeOp<T>::Detach(int first, int last) {
    if constexpr (std::is_same_v<T, DmElementHandle_t>)
        for (int i = first; i <= last; ++i) m_pAttribute->OnDetachValue((*m_pVector)[i]);
}

// Must be called while the entries are still present, so that the owner can look at what is about
// to go. An empty range, such as 0 to -1 for an empty array, is not reported.
template <class T>
void CDmArrayAttributeOp<T>::NotifyRemoving(int first, int last) {
    CDmElement* owner = m_pAttribute->GetOwner();
    if (first <= last && m_pAttribute->IsFlagSet(FATTRIB_HAS_CALLBACK) && owner && owner->IsAcceptingNotifications())
        owner->ArrayValuesRemoving(m_pAttribute, first, last);
}
// Must be called once the new entries are in place and attached. It has the same conditions as
// NotifyRemoving.
template <class T>
void CDmArrayAttributeOp<T>::NotifyAdded(int first, int last) {
    CDmElement* owner = m_pAttribute->GetOwner();
    if (first <= last && m_pAttribute->IsFlagSet(FATTRIB_HAS_CALLBACK) && owner && owner->IsAcceptingNotifications())
        owner->ArrayValuesAdded(m_pAttribute, first, last);
}
template <class T>
void CDmArrayAttributeOp<T>::Changed(int bit) {
    // Any edit of an element array changes the links between elements, so the caller's bit is
    // replaced by the topological one.
    m_pAttribute->OnChanged(std::is_same_v<T, DmElementHandle_t> ? DM_CHANGE_TOPOLOGICAL : bit);
}

// Asks about the owner on every edit, since undo can be on for one element and off for another. It
// relies on m_pAttribute being in scope and is undefined again after the last method.
#define TQ_UNDO_ON (g_pDataModel->IsUndoEnabledForElement(m_pAttribute->GetOwner()))

// The edits below share this sequence: check, mark dirty, record undo, announce removal, detach,
// write, attach, announce addition, report the change. Everything that can refuse comes first, so
// a false result means nothing was altered.
template <class T>
bool CDmArrayAttributeOp<T>::Set(int index, const T& value) {
    if (!m_pVector || index < 0 || index >= m_pVector->Count()) return false;
    // Writing an equal value returns false, so false means "no change" as well as "rejected".
    if (IsAttributeValueEqual((*m_pVector)[index], value) || !PassesTypeCheck(value)) return false;
    if (!m_pAttribute->MarkDirty()) return false;
    // The undo record is created while the vector still holds the old entry.
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArraySetValue<T>(m_pAttribute, index, value));
    NotifyRemoving(index, index);
    Detach(index, index);
    (*m_pVector)[index] = value;
    Attach(index, index);
    NotifyAdded(index, index);
    Changed(DM_CHANGE_VALUE);
    return true;
}

template <class T>
bool CDmArrayAttributeOp<T>::SetMultiple(int index, int count, const T* values) {
    // Comparing with Count() - count avoids the overflow that index + count could have. With 5
    // entries and count 2, index 3 passes and index 4 fails.
    if (!m_pVector || !values || index < 0 || count <= 0 || index > m_pVector->Count() - count) return false;
    // One differing value is enough to go on, and the loop stops at the first one found.
    bool allEqual = true;
    for (int i = 0; i < count && allEqual; ++i) allEqual = IsAttributeValueEqual((*m_pVector)[index + i], values[i]);
    if (allEqual || !m_pAttribute->MarkDirty()) return false;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArraySetMultiple<T>(m_pAttribute, index, count, values));
    NotifyRemoving(index, index + count - 1);
    Detach(index, index + count - 1);
    for (int i = 0; i < count; ++i)
        if (PassesTypeCheck(values[i])) (*m_pVector)[index + i] = values[i];
    Attach(index, index + count - 1);
    NotifyAdded(index, index + count - 1);
    Changed(DM_CHANGE_VALUE);
    return true;
}

template <class T>
int CDmArrayAttributeOp<T>::InsertBefore(int index, const T& value) {
    // Index may equal Count(), which appends. Larger indexes are refused with -1.
    if (!m_pVector || index < 0 || index > m_pVector->Count()) return -1;
    if (!PassesTypeCheck(value) || !m_pAttribute->MarkDirty()) return -1;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayInsertCopyBefore<T>(m_pAttribute, index, value));
    m_pVector->InsertBefore(index, value);
    Attach(index, index);
    NotifyAdded(index, index);
    Changed(DM_CHANGE_ARRAY_APPEND);
    return index;
}

template <class T>
int CDmArrayAttributeOp<T>::InsertMultipleBefore(int index, int count) {
    if (!m_pVector || index < 0 || index > m_pVector->Count() || count <= 0) return -1;
    if (!m_pAttribute->MarkDirty()) return -1;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayInsertBefore<T>(m_pAttribute, index, count));
    m_pVector->InsertMultipleBefore(index, count);
    // The new slots are filled explicitly, since a color needs alpha 255, a matrix the identity
    // and an element the invalid handle. Attach is not called, as the new element entries refer to
    // nothing.
    const T fill = DefaultValue<T>();
    for (int i = 0; i < count; ++i) (*m_pVector)[index + i] = fill;
    NotifyAdded(index, index + count - 1);
    Changed(DM_CHANGE_ARRAY_APPEND);
    return index;
}

// Fills the gap with the last entry instead of shifting the rest, so order is lost: removing index
// 1 from a, b, c, d leaves a, d, c. Use Remove where order matters.
template <class T>
void CDmArrayAttributeOp<T>::FastRemove(int index) {
    if (!m_pVector || index < 0 || index >= m_pVector->Count()) return;
    if (!m_pAttribute->MarkDirty()) return;
    // The flag true records a fast removal, as opposed to the false in RemoveMultiple, so the undo
    // record knows how the entries moved.
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayRemove<T>(m_pAttribute, true, index, 1));
    NotifyRemoving(index, index);
    // Only the removed handle is detached; the one moved into its place stays in the array and
    // stays attached.
    Detach(index, index);
    m_pVector->FastRemove(index);
    Changed(DM_CHANGE_ARRAY_APPEND);
}

template <class T>
void CDmArrayAttributeOp<T>::Remove(int index) {
    if (!m_pVector || index < 0 || index >= m_pVector->Count()) return;
    RemoveMultiple(index, 1);
}

// Removes a run and shifts later entries down, keeping their order. A run that reaches past the
// end is refused as a whole, not shortened.
template <class T>
void CDmArrayAttributeOp<T>::RemoveMultiple(int index, int count) {
    if (!m_pVector || index < 0 || count <= 0 || index > m_pVector->Count() - count) return;
    if (!m_pAttribute->MarkDirty()) return;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayRemove<T>(m_pAttribute, false, index, count));
    NotifyRemoving(index, index + count - 1);
    Detach(index, index + count - 1);
    m_pVector->RemoveMultiple(index, count);
    Changed(DM_CHANGE_ARRAY_APPEND);
}

template <class T>
void CDmArrayAttributeOp<T>::RemoveAll() {
    if (!m_pVector || !m_pAttribute->MarkDirty()) return;
    // Clearing is recorded as a copy of an empty array.
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayCopyAll<T>(m_pAttribute, nullptr, 0));
    // For an empty array the last index is -1, so this call and the next do nothing, yet the
    // attribute is still marked dirty and reported as changed.
    NotifyRemoving(0, m_pVector->Count() - 1);
    Detach(0, m_pVector->Count() - 1);
    m_pVector->RemoveAll();
    Changed(DM_CHANGE_ARRAY_APPEND);
}

// Same steps as RemoveAll, but the vector's memory is released too instead of being kept for later
// use.
template <class T>
void CDmArrayAttributeOp<T>::Purge() {
    if (!m_pVector || !m_pAttribute->MarkDirty()) return;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayCopyAll<T>(m_pAttribute, nullptr, 0));
    NotifyRemoving(0, m_pVector->Count() - 1);
    Detach(0, m_pVector->Count() - 1);
    m_pVector->Purge();
    Changed(DM_CHANGE_ARRAY_APPEND);
}

// Replaces the whole contents. A null source or a count of zero or less leaves the array empty.
template <class T>
void CDmArrayAttributeOp<T>::CopyArray(const T* values, int count) {
    if (!m_pVector) return;
    if (count < 0) count = 0;
    if (count > 0 && values == m_pVector->Base()) {
        // Our own memory: only the count changes.
        const int old = m_pVector->Count();
        // Shrinking or growing is handed to methods that do their own marking, undo and
        // notification, so none of that is done here. With 5 entries, a count of 3 removes indexes
        // 3 and 4, while a count of 7 adds two default entries at index 5.
        if (count < old) RemoveMultiple(count, old - count);
        else if (count > old) InsertMultipleBefore(old, count - old);
        return;
    }
    if (!m_pAttribute->MarkDirty()) return;
    if (TQ_UNDO_ON) g_pDataModel->AddUndoElement(MakeUndoArrayCopyAll<T>(m_pAttribute, values, count));
    // The source may alias nothing of ours now, but copy it first anyway so
    // that notifications cannot change it under us.
    CUtlVector<T> source;
    if (values && count > 0) source.CopyArray(values, count);
    NotifyRemoving(0, m_pVector->Count() - 1);
    Detach(0, m_pVector->Count() - 1);
    // The old entries have been announced and detached by now. From here the local copy is the
    // only source, so clearing the vector cannot harm it.
    m_pVector->RemoveAll();
    m_pVector->EnsureCapacity(source.Count());
    for (const T& v : source)
        if (PassesTypeCheck(v)) m_pVector->AddToTail(v);
    Attach(0, m_pVector->Count() - 1);
    NotifyAdded(0, m_pVector->Count() - 1);
    Changed(DM_CHANGE_ARRAY_APPEND);
}

// Grows with default entries and never shrinks; if the array is already long enough, nothing is
// marked dirty.
template <class T>
void CDmArrayAttributeOp<T>::EnsureCount(int count) {
    if (m_pVector && m_pVector->Count() < count) InsertMultipleBefore(m_pVector->Count(), count - m_pVector->Count());
}

#undef TQ_UNDO_ON

// The method bodies live in this source file, so other code can link only against the
// instantiations listed here. A new value type needs its own line.
template class CDmArrayAttributeOp<DmElementHandle_t>;
template class CDmArrayAttributeOp<int>;
template class CDmArrayAttributeOp<float>;
template class CDmArrayAttributeOp<bool>;
template class CDmArrayAttributeOp<CUtlSymbolLarge>;
template class CDmArrayAttributeOp<CUtlBinaryBlock>;
template class CDmArrayAttributeOp<DmeTime_t>;
template class CDmArrayAttributeOp<Color>;
template class CDmArrayAttributeOp<Vector2D>;
template class CDmArrayAttributeOp<Vector>;
template class CDmArrayAttributeOp<Vector4D>;
template class CDmArrayAttributeOp<QAngle>;
template class CDmArrayAttributeOp<Quaternion>;
template class CDmArrayAttributeOp<KMatrix>;

// The generic reference -------------------------------------------------------------------

namespace {
// Turns the run-time array type into a compile-time one by calling fn with a default-made value,
// of which only the type is used. For a type that is not an array fn is never called, so callers
// must set their result beforehand.
template <class Fn>
void DispatchArray(CDmAttribute* attribute, Fn&& fn) {
    switch (attribute->GetType()) {
        case AT_ELEMENT_ARRAY: fn(DmElementHandle_t{}); break;
        case AT_INT_ARRAY: fn(int{}); break;
        case AT_FLOAT_ARRAY: fn(float{}); break;
        case AT_BOOL_ARRAY: fn(bool{}); break;
        case AT_STRING_ARRAY: fn(CUtlSymbolLarge{}); break;
        case AT_BINARY_ARRAY: fn(CUtlBinaryBlock{}); break;
        case AT_TIME_ARRAY: fn(DmeTime_t{}); break;
        case AT_COLOR_ARRAY: fn(Color{}); break;
        case AT_VECTOR2_ARRAY: fn(Vector2D{}); break;
        case AT_VECTOR3_ARRAY: fn(Vector{}); break;
        case AT_VECTOR4_ARRAY: fn(Vector4D{}); break;
        case AT_QANGLE_ARRAY: fn(QAngle{}); break;
        case AT_QUATERNION_ARRAY: fn(Quaternion{}); break;
        case AT_MATRIX_ARRAY: fn(KMatrix{}); break;
        default: break;
    }
}
}  // namespace

CDmAttribute* GetAttributeOfHandle(DmAttributeHandle_t handle) { return g_pDataModel->GetAttribute(handle); }

// Anything but an array attribute is stored as null, and the other methods then act as on an empty
// array.
void CDmGenericArrayRef::Init(CDmAttribute* attribute) {
    m_pAttribute = attribute && attribute->IsArray() ? attribute : nullptr;
}

int CDmGenericArrayRef::Count() const {
    int count = 0;
    if (m_pAttribute)
        DispatchArray(m_pAttribute, [&](auto tag) {
            using T = decltype(tag);
            count = m_pAttribute->GetValue<CUtlVector<T>>().Count();
        });
    return count;
}

// Returns null for an index out of range. The pointer leads into the vector's own memory, so an
// edit that grows or clears the array can leave it dangling; for element arrays it points to a
// bare handle.
const void* CDmGenericArrayRef::ElementPointer(int i) const {
    const void* p = nullptr;
    if (m_pAttribute)
        DispatchArray(m_pAttribute, [&](auto tag) {
            using T = decltype(tag);
            const CUtlVector<T>& v = m_pAttribute->GetValue<CUtlVector<T>>();
            if (i >= 0 && i < v.Count()) p = &v[i];
        });
    return p;
}

// Goes through the typed accessor, so dirty marking, undo and notifications happen as for a typed
// edit.
void CDmGenericArrayRef::EnsureCount(int count) {
    if (m_pAttribute)
        DispatchArray(m_pAttribute, [&](auto tag) { CDmArrayAttributeOp<decltype(tag)>(m_pAttribute).EnsureCount(count); });
}

void CDmGenericArrayRef::RemoveAll() {
    if (m_pAttribute)
        DispatchArray(m_pAttribute, [&](auto tag) { CDmArrayAttributeOp<decltype(tag)>(m_pAttribute).RemoveAll(); });
}
