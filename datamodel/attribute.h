// CDmAttribute: one named, typed value of an element. Every change passes
// the may-modify check (read-only flag and the element framework's phase),
// records undo when undo is on for the owner, notifies the owner and raises
// a change bit of the data model. Values of element attributes are handles,
// never pointers, and keep the referred element's referrer list up to date.
#pragma once

#include <cstdint>

#include "datamodel/attributetypes.h"

class CDmElement;
class CUtlBuffer;

// Attribute flag word: the low five bits are the type code.
enum DmAttributeFlags_t : int {
    FATTRIB_TYPEMASK = 0x001F,
    FATTRIB_READONLY = 0x0020,
    FATTRIB_DONTSAVE = 0x0040,
    FATTRIB_MODIFIED = 0x0080,       // changed since the owner was last resolved
    FATTRIB_HAS_CALLBACK = 0x0100,   // owner's NotifyAttributeChanged after a change
    FATTRIB_EXTERNAL = 0x0200,       // storage is a member of the element
    FATTRIB_TOPOLOGICAL = 0x0400,    // not modifiable while operators run
    FATTRIB_MUSTCOPY = 0x0800,       // traverse-only: followed by walks in mode 2
    FATTRIB_NEVERCOPY = 0x1000,      // never followed by walks in modes 1 and 2
    FATTRIB_USERDEFINED = 0x2000,
    FATTRIB_OPERATOR_DIRTY = 0x4000, // changed since the operators last looked
    FATTRIB_CARRIED = 0x8000,
};

// Traversal modes of the recursive walks over element references.
enum TraversalDepth_t : int {
    TD_ALL = 0,   // every element and element_array attribute
    TD_DEEP = 1,  // skips FATTRIB_NEVERCOPY
    TD_SHALLOW = 2,  // only FATTRIB_MUSTCOPY without FATTRIB_NEVERCOPY
    TD_NONE = 3,
};
bool ShouldTraverse(const class CDmAttribute* attribute, TraversalDepth_t depth);

// Change bits of the data model's change word.
enum DmChangeFlags_t : int {
    DM_CHANGE_TOPOLOGICAL = 0x1000,
    DM_CHANGE_VALUE = 0x2000,
    DM_CHANGE_ARRAY_APPEND = 0x4000,
};

class CDmAttribute {
public:
    // Creation and destruction go through the owning element.
    static CDmAttribute* CreateAttribute(CDmElement* owner, DmAttributeType_t type, const char* name);
    static CDmAttribute* CreateExternalAttribute(CDmElement* owner, DmAttributeType_t type, const char* name,
                                                 void* memory);
    static void DestroyAttribute(CDmAttribute* attribute);
    // Case-insensitive; AT_UNKNOWN when nothing matches.
    static DmAttributeType_t GetTypeFromName(const char* name);

    // Identity -------------------------------------------------------------
    DmAttributeType_t GetType() const { return DmAttributeType_t(m_nFlags & FATTRIB_TYPEMASK); }
    const char* GetTypeString() const;
    template <class T>
    bool IsA() const { return GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE; }
    bool IsArray() const { return IsArrayType(GetType()); }
    const char* GetName() const;
    CUtlSymbolLarge GetNameSymbol() const { return m_Name; }
    // False (and a warning) when another attribute of the owner has the name.
    bool SetName(const char* newName);
    CDmElement* GetOwner() const { return m_pOwner; }
    CDmAttribute* NextAttribute() const { return m_pNext; }
    // The attribute's handle, allocated on first demand.
    DmAttributeHandle_t GetHandle(bool create = true);
    DmAttributeHandle_t AllocateHandle() { return GetHandle(true); }

    // Flags ------------------------------------------------------------------
    int GetFlags() const { return m_nFlags; }
    bool IsFlagSet(int flag) const { return (m_nFlags & flag) != 0; }
    // The type bits and the external bit are not changed through these.
    void AddFlag(int flags);
    void RemoveFlag(int flags);
    void ClearFlags();
    // Read-only flag, framework phase; marks modified and the owner dirty.
    bool MarkDirty();
    // The check alone, no side effects.
    bool ModificationAllowed() const;

    // Typed values -------------------------------------------------------------
    // The stored value when the attribute has type T, else a shared default.
    template <class T>
    const T& GetValue() const;
    template <class T>
    bool SetValue(const T& value);
    const void* GetValueUntyped() const { return m_pData; }
    void* GetValueUntyped() { return m_pData; }

    // Numeric getters convert among int, float, bool and time.
    int GetValueInt() const;
    float GetValueFloat() const;
    bool GetValueBool() const;
    DmeTime_t GetValueTime() const;
    const Color& GetValueColor() const { return GetValue<Color>(); }
    const Vector2D& GetValueVector2D() const { return GetValue<Vector2D>(); }
    const Vector& GetValueVector() const { return GetValue<Vector>(); }
    const Vector4D& GetValueVector4D() const { return GetValue<Vector4D>(); }
    // A quaternion attribute gives its angles.
    QAngle GetValueQAngle() const;
    const Quaternion& GetValueQuaternion() const { return GetValue<Quaternion>(); }
    const KMatrix& GetValueMatrix() const { return GetValue<KMatrix>(); }
    CUtlSymbolLarge GetValueSymbol() const;
    // The text of a string attribute ("" for the invalid symbol); null when
    // the attribute is not a string.
    const char* GetValueString() const;
    const CUtlBinaryBlock& GetValueBinary() const { return GetValue<CUtlBinaryBlock>(); }
    DmElementHandle_t GetValueElementHandle() const;
    CDmElement* GetValueElement() const;

    // Setters: false when refused, when the value already equals the stored
    // one, or when the attribute has an incompatible type.
    bool SetValueInt(int value);
    bool SetValueFloat(float value);
    bool SetValueBool(bool value);
    bool SetValueTime(DmeTime_t value);
    bool SetValueColor(const Color& value);
    bool SetValueVector2D(const Vector2D& value);
    bool SetValueVector(const Vector& value);
    bool SetValueVector4D(const Vector4D& value);
    bool SetValueQAngle(const QAngle& value);
    bool SetValueQuaternion(const Quaternion& value);
    bool SetValueMatrix(const KMatrix& value);
    bool SetValueSymbol(CUtlSymbolLarge value);
    bool SetValueString(const char* value);
    bool SetValueBinary(const void* data, int length);
    bool SetValueBinary(const CUtlBinaryBlock& value) { return SetValueBinary(value.Get(), value.Length()); }
    // Refused for an element that fails the attribute's required type.
    bool SetValueElementHandle(DmElementHandle_t value);
    bool SetValueElement(CDmElement* element);
    // Parses the text form of the type; falls back to the default value.
    void SetValueFromString(const char* text);
    void SetToDefaultValue();
    // Converts through the new type's set-from-type operation.
    void SetValueFromType(DmAttributeType_t sourceType, const void* value);

    // Element type accepted by element and element_array attributes.
    CUtlSymbolLarge GetElementTypeSymbol() const;
    void SetElementTypeSymbol(CUtlSymbolLarge type);

    // Scalar <-> scalar converts the value, array <-> array keeps the raw
    // entries; external attributes and mixed changes fail.
    bool ChangeType(DmAttributeType_t newType);

    // Value forms through the type's operations.
    bool Serialize(CUtlBuffer& buf) const;
    bool Unserialize(CUtlBuffer& buf);
    bool SerializeElement(int index, CUtlBuffer& buf) const;
    bool UnserializeElement(int index, CUtlBuffer& buf);
    bool IsIdenticalToSerializedValue(CUtlBuffer& buf) const;
    void OnUnserializationFinished();
    bool SerializesOnMultipleLines() const;

    // Bytes this attribute costs; element references add the elements they
    // reach in the mode (each once per walk, marked in the walk's visit set).
    int EstimateMemoryUsage(TraversalDepth_t depth, class DmMemoryWalk_t* walk) const;

    // Data-model internals ------------------------------------------------------
    // After a value change: owner notification and the change bit.
    void OnChanged(int changeBit);
    void SetNextAttribute(CDmAttribute* next) { m_pNext = next; }
    // Referrer bookkeeping of the element this value refers to.
    void OnAttachValue(DmElementHandle_t handle);
    void OnDetachValue(DmElementHandle_t handle);
    void SetOwnerInternal(CDmElement* owner) { m_pOwner = owner; }

private:
    CDmAttribute(CDmElement* owner, DmAttributeType_t type, const char* name);
    ~CDmAttribute();
    CDmAttribute(const CDmAttribute&) = delete;
    CDmAttribute& operator=(const CDmAttribute&) = delete;

    template <class T>
    bool SetTypedValue(const T& value);
    bool SetNumeric(DmAttributeType_t sourceType, const void* value);

    CDmAttribute* m_pNext = nullptr;
    void* m_pData = nullptr;
    CDmElement* m_pOwner = nullptr;
    DmAttributeHandle_t m_Handle = DMATTRIBUTE_HANDLE_INVALID;
    uint16_t m_nFlags = 0;
    CUtlSymbolLarge m_Name;

    friend class CDmElement;
};

// Equality of stored values by the rules every "no change" test uses:
// floats compared as floats (NaN never equal), matrices word by word.
template <class T>
bool IsAttributeValueEqual(const T& a, const T& b);

// Shared defaults the typed getters hand out for another type.
template <class T>
const T& GetDefaultAttributeValue();
