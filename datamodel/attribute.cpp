/*
 * Implements the life, typed access and change path of an element's attribute, whose value sits
 * behind an untyped pointer read according to the type code in the low flag bits. Typed setters
 * compare first, ask MarkDirty for permission, record undo, store, then announce through
 * OnChanged; that order matters because a refusal must leave nothing changed or recorded. Work
 * that depends on the type, such as allocating, parsing and converting, goes to the operations
 * object that GetAttributeOp gives for the type. Element references are handles, and each stored
 * handle is paired with a referrer entry in the data model. The global data model also supplies
 * name symbols, attribute handles, undo and the change word.
 */
#include "datamodel/attribute.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "datamodel/datamodel.h"
#include "datamodel/element.h"
#include "datamodel/framework.h"
#include "datamodel/undohooks.h"
#include "foundation/mempool.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// The pool is a function-local static, built on first use. Both create functions take their block
// here and DestroyAttribute hands it back, so an attribute must never be released with plain
// delete.
CUtlMemoryPool& AttributePool() {
    static CUtlMemoryPool pool(int(sizeof(CDmAttribute)), 1024, CUtlMemoryPool::GROW_SLOW, "CDmAttribute pool",
                               int(alignof(CDmAttribute)));
    return pool;
}

// Compares by float value, not by bit pattern: 0.0 and -0.0 count as equal, and one NaN component
// makes the whole value unequal, even to itself.
bool FloatBitsEqual(const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Saturating float -> int truncation (out-of-range floats are undefined in C++).
int TruncateToInt(float value) {
    // NaN is the one value unequal to itself. It must be caught first, because it would fail both
    // range tests below and reach the undefined cast.
    if (value != value) return 0;
    // The literal rounds up to 2147483648.0f, so the test catches 2^31 and above. The largest
    // float below that is 2147483520, which fits an int. In-range values lose their fraction
    // toward zero: -2.7 gives -2.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return int(0x80000000u);
    return int(value);
}

}  // namespace

// Decides whether a recursive walk follows the element references of this attribute.
// FATTRIB_NEVERCOPY wins over FATTRIB_MUSTCOPY: an attribute with both flags is followed in TD_ALL
// only. TD_NONE and unlisted values follow nothing.
bool ShouldTraverse(const CDmAttribute* attribute, TraversalDepth_t depth) {
    switch (depth) {
        case TD_ALL: return true;
        case TD_DEEP: return !attribute->IsFlagSet(FATTRIB_NEVERCOPY);
        case TD_SHALLOW:
            return attribute->IsFlagSet(FATTRIB_MUSTCOPY) && !attribute->IsFlagSet(FATTRIB_NEVERCOPY);
        default: return false;
    }
}

// Equality ---------------------------------------------------------------------

template <class T>
bool IsAttributeValueEqual(const T& a, const T& b) {
    // The comparison is picked at compile time. The vector types go component by component through
    // FloatBitsEqual, while a matrix is compared as raw bytes, so there 0.0 and -0.0 differ and
    // identical NaN bits match. Two empty binary blocks are equal without memcmp being given their
    // pointers.
    if constexpr (std::is_same_v<T, float>) return a == b;
    else if constexpr (std::is_same_v<T, Vector2D> || std::is_same_v<T, Vector> || std::is_same_v<T, Vector4D> ||
                       std::is_same_v<T, QAngle> || std::is_same_v<T, Quaternion>)
        return FloatBitsEqual(a.Base(), b.Base(), int(sizeof(T) / sizeof(float)));
    else if constexpr (std::is_same_v<T, KMatrix>) return std::memcmp(a.Base(), b.Base(), sizeof(KMatrix)) == 0;
    else if constexpr (std::is_same_v<T, Color>) return a.GetRawColor() == b.GetRawColor();
    else if constexpr (std::is_same_v<T, CUtlBinaryBlock>)
        return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.Get(), b.Get(), size_t(a.Length())) == 0);
    else return a == b;
}

// Shared defaults ----------------------------------------------------------------

template <class T>
const T& GetDefaultAttributeValue() {
    // Each type has one static value, so the reference handed out stays valid after the call and
    // is shared by every caller. The branches cover types whose default is not the
    // value-initialized one: opaque black, the identity matrix, the invalid time and the invalid
    // handle.
    if constexpr (std::is_same_v<T, Color>) {
        static const Color s_value(0, 0, 0, 255);
        return s_value;
    } else if constexpr (std::is_same_v<T, KMatrix>) {
        static const KMatrix s_value = [] {
            KMatrix m;
            KMatrix_SetIdentity(m);
            return m;
        }();
        return s_value;
    } else if constexpr (std::is_same_v<T, DmeTime_t>) {
        static const DmeTime_t s_value = DMETIME_INVALID;
        return s_value;
    } else if constexpr (std::is_same_v<T, DmElementHandle_t>) {
        static const DmElementHandle_t s_value = DMELEMENT_HANDLE_INVALID;
        return s_value;
    } else {
        static const T s_value{};
        return s_value;
    }
}

// Creation ------------------------------------------------------------------------

CDmAttribute::CDmAttribute(CDmElement* owner, DmAttributeType_t type, const char* name)
    : m_pOwner(owner), m_nFlags(uint16_t(int(type) & int(FATTRIB_TYPEMASK))), m_Name(g_pDataModel->GetSymbol(name)) {
    // The topological bit follows from the type and blocks changes in the operate phase, so it has
    // to be worked out again whenever a scalar attribute changes type, as ChangeType does.
    if (IsTopological(type)) m_nFlags |= FATTRIB_TOPOLOGICAL;
}

CDmAttribute::~CDmAttribute() = default;

// Makes an attribute that owns its value: the storage comes from the type's operations and is
// released by DestroyAttribute. Returns null when the pool gives no block. The new attribute is
// not linked into the owner's chain here.
CDmAttribute* CDmAttribute::CreateAttribute(CDmElement* owner, DmAttributeType_t type, const char* name) {
    void* block = AttributePool().Alloc(sizeof(CDmAttribute));
    if (!block) return nullptr;
    CDmAttribute* attribute = new (block) CDmAttribute(owner, type, name);
    attribute->m_pData = GetAttributeOp(type)->AllocateValue();
    return attribute;
}

// Makes an attribute whose value lives in memory supplied by the caller. That memory must suit the
// type and outlive the attribute, and ConstructValue runs on it here, so anything already stored
// there should not be relied on.
CDmAttribute* CDmAttribute::CreateExternalAttribute(CDmElement* owner, DmAttributeType_t type, const char* name,
                                                    void* memory) {
    void* block = AttributePool().Alloc(sizeof(CDmAttribute));
    if (!block) return nullptr;
    CDmAttribute* attribute = new (block) CDmAttribute(owner, type, name);
    // Set directly because AddFlag filters this bit out. It keeps DestroyAttribute from freeing
    // the memory and makes ChangeType refuse, since another type might not fit the member.
    attribute->m_nFlags |= FATTRIB_EXTERNAL;
    attribute->m_pData = memory;
    GetAttributeOp(type)->ConstructValue(memory);
    return attribute;
}

// Tears down in dependency order: referrer entries and the handle go while the attribute is still
// whole, then the value, then the object and its pool block. Null is accepted. The owner's chain
// is not touched, so the caller has to unlink the attribute itself.
void CDmAttribute::DestroyAttribute(CDmAttribute* attribute) {
    if (!attribute) return;
    const DmAttributeType_t type = attribute->GetType();
    if (type == AT_ELEMENT) {
        attribute->OnDetachValue(static_cast<DmElementAttribute_t*>(attribute->m_pData)->m_Handle);
    } else if (type == AT_ELEMENT_ARRAY) {
        const CUtlVector<DmElementHandle_t>& handles = static_cast<DmElementArray_t*>(attribute->m_pData)->m_Array;
        // One detach for each entry, so an element listed twice gives up two referrer entries.
        // This must come before the value is freed, since the handles are read from it.
        for (int i = 0; i < handles.Count(); ++i) attribute->OnDetachValue(handles[i]);
    }
    if (attribute->m_Handle != DMATTRIBUTE_HANDLE_INVALID) {
        g_pDataModel->ReleaseAttributeHandle(attribute->m_Handle);
        attribute->m_Handle = DMATTRIBUTE_HANDLE_INVALID;
    }
    if (!attribute->IsFlagSet(FATTRIB_EXTERNAL)) GetAttributeOp(type)->FreeValue(attribute->m_pData);
    attribute->m_pData = nullptr;
    attribute->~CDmAttribute();
    AttributePool().Free(attribute);
}

DmAttributeType_t CDmAttribute::GetTypeFromName(const char* name) { return AttributeTypeFromName(name); }

const char* CDmAttribute::GetTypeString() const { return AttributeTypeName(GetType()); }

const char* CDmAttribute::GetName() const { return g_pDataModel->GetString(m_Name); }

DmAttributeHandle_t CDmAttribute::GetHandle(bool create) {
    // With create false this only looks: an attribute that never had a handle returns the invalid
    // one and nothing is allocated. Once acquired, the handle is kept until DestroyAttribute
    // releases it.
    if (m_Handle == DMATTRIBUTE_HANDLE_INVALID && create) m_Handle = g_pDataModel->AcquireAttributeHandle(this);
    return m_Handle;
}

bool CDmAttribute::SetName(const char* newName) {
    if (!newName) return false;
    const CUtlSymbolLarge newSymbol = g_pDataModel->GetSymbol(newName);
    // Renaming to the current name succeeds without marking anything dirty. It also has to precede
    // the lookup below, which would otherwise find this very attribute and report a clash.
    if (newSymbol == m_Name) return true;
    if (m_pOwner && m_pOwner->FindAttribute(newSymbol)) {
        Warning("Tried to rename from '%s' to '%s', but '%s' already exists\n", GetName(), newName, newName);
        return false;
    }
    // Asked only after the clash test, so a rejected name leaves the modified flags alone. The
    // undo element is then made while m_Name still holds the old symbol.
    if (!MarkDirty()) return false;
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeRename(this, m_Name, newSymbol));
    m_Name = newSymbol;
    // A rename raises the change bit directly instead of calling OnChanged, so the owner's
    // attribute callback is not run for it.
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    return true;
}

// Flags and the may-modify check ------------------------------------------------------

void CDmAttribute::AddFlag(int flags) {
    // Bits outside the allowed set are dropped silently: passing 0x0220 sets read-only (0x0020)
    // and ignores the external bit (0x0200).
    m_nFlags = uint16_t(m_nFlags | (flags & ~(FATTRIB_TYPEMASK | FATTRIB_EXTERNAL)));
}
void CDmAttribute::RemoveFlag(int flags) {
    m_nFlags = uint16_t(m_nFlags & ~(flags & ~(FATTRIB_TYPEMASK | FATTRIB_EXTERNAL)));
}
void CDmAttribute::ClearFlags() { m_nFlags = uint16_t(m_nFlags & (FATTRIB_TYPEMASK | FATTRIB_EXTERNAL)); }

// Read-only refuses in every phase. The three edit phases allow all other attributes, the operate
// phase allows only those without the topological flag, and any other phase refuses.
bool CDmAttribute::ModificationAllowed() const {
    if (IsFlagSet(FATTRIB_READONLY)) return false;
    switch (g_pDmElementFramework->GetPhase()) {
        case PH_EDIT:
        case PH_EDIT_APPLY:
        case PH_EDIT_RESOLVE: return true;
        case PH_OPERATE: return !IsFlagSet(FATTRIB_TOPOLOGICAL);
        default: return false;
    }
}

// Gate and marker in one: on refusal it returns false before touching any flag, so callers must
// test the result before they record undo or write the value. On success the attribute and its
// owner count as changed, even if the caller then stores an equal value.
bool CDmAttribute::MarkDirty() {
    if (!ModificationAllowed()) return false;
    m_nFlags |= FATTRIB_MODIFIED | FATTRIB_OPERATOR_DIRTY;
    if (m_pOwner) m_pOwner->MarkDirty(true);
    return true;
}

// Call this after the new value is stored, since the owner may read the attribute inside the
// callback. The change bit is raised whether or not the callback runs.
void CDmAttribute::OnChanged(int changeBit) {
    if (IsFlagSet(FATTRIB_HAS_CALLBACK) && m_pOwner && m_pOwner->IsAcceptingNotifications())
        m_pOwner->NotifyAttributeChanged(this);
    g_pDataModel->AddChangeFlags(changeBit);
}

// Attach and detach must balance for each stored handle. The invalid handle has no referrer list
// and is skipped, so callers can pass an old or new value unchecked.
void CDmAttribute::OnAttachValue(DmElementHandle_t handle) {
    if (handle != DMELEMENT_HANDLE_INVALID) g_pDataModel->AddAttributeReferrer(handle, this);
}
void CDmAttribute::OnDetachValue(DmElementHandle_t handle) {
    if (handle != DMELEMENT_HANDLE_INVALID) g_pDataModel->RemoveAttributeReferrer(handle, this);
}

// Typed access ------------------------------------------------------------------------

template <class T>
const T& CDmAttribute::GetValue() const {
    // Element attributes and arrays store a small struct holding the required element type beside
    // the handle or vector, so they need their own casts. Other types are stored as T itself.
    if constexpr (std::is_same_v<T, DmElementHandle_t>) {
        if (GetType() == AT_ELEMENT) return static_cast<const DmElementAttribute_t*>(m_pData)->m_Handle;
    } else if constexpr (std::is_same_v<T, CUtlVector<DmElementHandle_t>>) {
        if (GetType() == AT_ELEMENT_ARRAY) return static_cast<const DmElementArray_t*>(m_pData)->m_Array;
    } else {
        if (GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE && m_pData) return *static_cast<const T*>(m_pData);
    }
    // No conversion happens here: on an int attribute holding 3, GetValue<float>() gives the
    // default 0, while GetValueFloat() gives 3.0.
    return GetDefaultAttributeValue<T>();
}

// The common path of the plain setters. The caller must have checked that the attribute's type is
// T, because the cast below is unchecked.
template <class T>
bool CDmAttribute::SetTypedValue(const T& value) {
    T& stored = *static_cast<T*>(m_pData);
    // An equal value ends here with false, before the permission check, so false does not tell
    // "unchanged" from "refused". A NaN float never equals the stored one and so always counts as
    // a change.
    if (IsAttributeValueEqual(stored, value)) return false;
    if (!MarkDirty()) return false;
    // The undo element is made before the assignment, while the attribute still holds its old
    // value.
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeSetValue<T>(this, value));
    stored = value;
    OnChanged(DM_CHANGE_VALUE);
    return true;
}

// Types with their own setter go there, which gives numbers and rotations their conversions and
// gives handles their referrer bookkeeping. Storing a handle through SetTypedValue would skip that
// bookkeeping. The remaining types need an exact match.
template <class T>
bool CDmAttribute::SetValue(const T& value) {
    if constexpr (std::is_same_v<T, int>) return SetValueInt(value);
    else if constexpr (std::is_same_v<T, float>) return SetValueFloat(value);
    else if constexpr (std::is_same_v<T, bool>) return SetValueBool(value);
    else if constexpr (std::is_same_v<T, DmeTime_t>) return SetValueTime(value);
    else if constexpr (std::is_same_v<T, QAngle>) return SetValueQAngle(value);
    else if constexpr (std::is_same_v<T, Quaternion>) return SetValueQuaternion(value);
    else if constexpr (std::is_same_v<T, CUtlSymbolLarge>) return SetValueSymbol(value);
    else if constexpr (std::is_same_v<T, DmElementHandle_t>) return SetValueElementHandle(value);
    else if constexpr (std::is_same_v<T, CUtlBinaryBlock>) return SetValueBinary(value);
    else {
        if (GetType() != CDmAttributeInfo<T>::ATTRIBUTE_TYPE) return false;
        return SetTypedValue<T>(value);
    }
}

int CDmAttribute::GetValueInt() const {
    switch (GetType()) {
        case AT_INT: return *static_cast<const int*>(m_pData);
        case AT_FLOAT: return TruncateToInt(*static_cast<const float*>(m_pData));
        case AT_BOOL: return *static_cast<const bool*>(m_pData) ? 1 : 0;
        // As an integer a time is its count of tenths of a millisecond: 1.5 seconds reads as 15000
        // here but as 1.5 from GetValueFloat.
        case AT_TIME: return static_cast<const DmeTime_t*>(m_pData)->GetTenthsOfMS();
        default: return 0;
    }
}

float CDmAttribute::GetValueFloat() const {
    switch (GetType()) {
        case AT_INT: return float(*static_cast<const int*>(m_pData));
        case AT_FLOAT: return *static_cast<const float*>(m_pData);
        case AT_BOOL: return *static_cast<const bool*>(m_pData) ? 1.0f : 0.0f;
        case AT_TIME: return static_cast<const DmeTime_t*>(m_pData)->GetSeconds();
        default: return 0.0f;
    }
}

bool CDmAttribute::GetValueBool() const {
    switch (GetType()) {
        case AT_INT: return *static_cast<const int*>(m_pData) != 0;
        // Any nonzero value is true, including 0.25, which GetValueInt would truncate to 0. NaN is
        // true as well.
        case AT_FLOAT: return *static_cast<const float*>(m_pData) != 0.0f;
        case AT_BOOL: return *static_cast<const bool*>(m_pData);
        case AT_TIME: return static_cast<const DmeTime_t*>(m_pData)->GetTenthsOfMS() != 0;
        default: return false;
    }
}

DmeTime_t CDmAttribute::GetValueTime() const {
    switch (GetType()) {
        case AT_INT: return DmeTime_t(*static_cast<const int*>(m_pData));
        case AT_FLOAT: return DmeTime_t::FromSeconds(*static_cast<const float*>(m_pData));
        // True becomes 10000 tenths of a millisecond, which is one second, matching the 1.0 that a
        // true bool gives as a float. SetValueBool uses the same figure.
        case AT_BOOL: return DmeTime_t(*static_cast<const bool*>(m_pData) ? 10000 : 0);
        case AT_TIME: return *static_cast<const DmeTime_t*>(m_pData);
        // A type that cannot convert gives zero time here, whereas GetValue<DmeTime_t>() gives the
        // invalid time.
        default: return DMETIME_ZERO;
    }
}

QAngle CDmAttribute::GetValueQAngle() const {
    if (GetType() == AT_QUATERNION) return Quat_ToAngles(*static_cast<const Quaternion*>(m_pData));
    return GetValue<QAngle>();
}

CUtlSymbolLarge CDmAttribute::GetValueSymbol() const { return GetValue<CUtlSymbolLarge>(); }

const char* CDmAttribute::GetValueString() const {
    if (GetType() != AT_STRING) return nullptr;
    return g_pDataModel->GetString(*static_cast<const CUtlSymbolLarge*>(m_pData));
}

DmElementHandle_t CDmAttribute::GetValueElementHandle() const { return GetValue<DmElementHandle_t>(); }

CDmElement* CDmAttribute::GetValueElement() const { return g_pDataModel->GetElement(GetValueElementHandle()); }

// Numeric setters convert among the four numeric types.
bool CDmAttribute::SetValueInt(int value) {
    // The value is converted to the stored type first and compared afterwards, so setting 7 on a
    // bool attribute that is already true is no change and returns false.
    switch (GetType()) {
        case AT_INT: return SetTypedValue<int>(value);
        case AT_FLOAT: return SetTypedValue<float>(float(value));
        case AT_BOOL: return SetTypedValue<bool>(value != 0);
        case AT_TIME: return SetTypedValue<DmeTime_t>(DmeTime_t(value));
        default: return false;
    }
}

bool CDmAttribute::SetValueFloat(float value) {
    switch (GetType()) {
        case AT_INT: return SetTypedValue<int>(TruncateToInt(value));
        case AT_FLOAT: return SetTypedValue<float>(value);
        case AT_BOOL: return SetTypedValue<bool>(value != 0.0f);
        case AT_TIME: return SetTypedValue<DmeTime_t>(DmeTime_t::FromSeconds(value));
        default: return false;
    }
}

bool CDmAttribute::SetValueBool(bool value) {
    switch (GetType()) {
        case AT_INT: return SetTypedValue<int>(value ? 1 : 0);
        case AT_FLOAT: return SetTypedValue<float>(value ? 1.0f : 0.0f);
        case AT_BOOL: return SetTypedValue<bool>(value);
        case AT_TIME: return SetTypedValue<DmeTime_t>(DmeTime_t(value ? 10000 : 0));
        default: return false;
    }
}

bool CDmAttribute::SetValueTime(DmeTime_t value) {
    switch (GetType()) {
        case AT_INT: return SetTypedValue<int>(value.GetTenthsOfMS());
        // Tenths of a millisecond to seconds: 15000 * 0.0001 = 1.5.
        case AT_FLOAT: return SetTypedValue<float>(float(value.GetTenthsOfMS()) * 0.0001f);
        case AT_BOOL: return SetTypedValue<bool>(value.GetTenthsOfMS() != 0);
        case AT_TIME: return SetTypedValue<DmeTime_t>(value);
        default: return false;
    }
}

// For these five setters the type test must come first, because it is what makes the unchecked
// cast in SetTypedValue valid. There is no conversion between vector sizes.
bool CDmAttribute::SetValueColor(const Color& value) { return GetType() == AT_COLOR && SetTypedValue(value); }
bool CDmAttribute::SetValueVector2D(const Vector2D& value) { return GetType() == AT_VECTOR2 && SetTypedValue(value); }
bool CDmAttribute::SetValueVector(const Vector& value) { return GetType() == AT_VECTOR3 && SetTypedValue(value); }
bool CDmAttribute::SetValueVector4D(const Vector4D& value) { return GetType() == AT_VECTOR4 && SetTypedValue(value); }
bool CDmAttribute::SetValueMatrix(const KMatrix& value) { return GetType() == AT_MATRIX && SetTypedValue(value); }

// A quaternion attribute takes converted angles without an equality test.
bool CDmAttribute::SetValueQAngle(const QAngle& value) {
    const DmAttributeType_t type = GetType();
    if (type == AT_QANGLE) return SetTypedValue(value);
    if (type != AT_QUATERNION) return false;
    if (!MarkDirty()) return false;
    // Undo receives the angles as the caller gave them, not the converted quaternion. With no
    // equality test, each permitted call returns true and notifies, even when the rotation is the
    // same.
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeSetValue<QAngle>(this, value));
    *static_cast<Quaternion*>(m_pData) = Angles_ToQuat(value);
    OnChanged(DM_CHANGE_VALUE);
    return true;
}

bool CDmAttribute::SetValueQuaternion(const Quaternion& value) {
    // Mirror image of SetValueQAngle: a matching type takes the usual compare-and-store path, and
    // an angle attribute takes the converted rotation without comparing.
    const DmAttributeType_t type = GetType();
    if (type == AT_QUATERNION) return SetTypedValue(value);
    if (type != AT_QANGLE) return false;
    if (!MarkDirty()) return false;
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeSetValue<Quaternion>(this, value));
    *static_cast<QAngle*>(m_pData) = Quat_ToAngles(value);
    OnChanged(DM_CHANGE_VALUE);
    return true;
}

bool CDmAttribute::SetValueSymbol(CUtlSymbolLarge value) { return GetType() == AT_STRING && SetTypedValue(value); }

bool CDmAttribute::SetValueString(const char* value) {
    if (GetType() != AT_STRING) return false;
    // Null stores the default-constructed symbol instead of being refused.
    return SetTypedValue(value ? g_pDataModel->GetSymbol(value) : CUtlSymbolLarge());
}

bool CDmAttribute::SetValueBinary(const void* data, int length) {
    // A null pointer is accepted only with length 0, which empties the block. Negative lengths are
    // refused before the cast to size_t could turn them into huge ones.
    if (GetType() != AT_BINARY || length < 0 || (length > 0 && !data)) return false;
    CUtlBinaryBlock& stored = *static_cast<CUtlBinaryBlock*>(m_pData);
    if (stored.Length() == length && (length == 0 || std::memcmp(stored.Get(), data, size_t(length)) == 0))
        return false;
    if (!MarkDirty()) return false;
    // A temporary block is built only when undo is on, so the ordinary path makes no extra copy of
    // the data for it.
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeSetValue<CUtlBinaryBlock>(
            this, CUtlBinaryBlock(static_cast<const void*>(data), length)));
    stored.Set(data, length);
    OnChanged(DM_CHANGE_VALUE);
    return true;
}

bool CDmAttribute::SetValueElementHandle(DmElementHandle_t value) {
    if (GetType() != AT_ELEMENT) return false;
    DmElementAttribute_t& stored = *static_cast<DmElementAttribute_t*>(m_pData);
    // Besides saving work, this keeps the detach and attach below from ever acting on one and the
    // same handle.
    if (stored.m_Handle == value) return false;
    if (stored.m_ElementType.IsValid()) {
        const CDmElement* element = g_pDataModel->GetElement(value);
        // Only a handle that resolves to an element can fail the type test. The invalid handle
        // therefore passes, and a reference can be cleared whatever type is required.
        if (element && !element->IsA(stored.m_ElementType)) return false;
    }
    if (!MarkDirty()) return false;
    if (g_pDataModel->IsUndoEnabledForElement(m_pOwner))
        g_pDataModel->AddUndoElement(MakeUndoAttributeSetValue<DmElementHandle_t>(this, value));
    const DmElementHandle_t old = stored.m_Handle;
    // The new handle is stored before the referrer lists are updated, and the owner is notified
    // last, when value and lists agree again. The old handle is saved first because the store
    // overwrites it.
    stored.m_Handle = value;
    OnDetachValue(old);
    OnAttachValue(value);
    OnChanged(DM_CHANGE_TOPOLOGICAL);
    return true;
}

bool CDmAttribute::SetValueElement(CDmElement* element) {
    return SetValueElementHandle(element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CUtlSymbolLarge CDmAttribute::GetElementTypeSymbol() const {
    if (GetType() == AT_ELEMENT) return static_cast<const DmElementAttribute_t*>(m_pData)->m_ElementType;
    if (GetType() == AT_ELEMENT_ARRAY) return static_cast<const DmElementArray_t*>(m_pData)->m_ElementType;
    return CUtlSymbolLarge();
}

// Changes the rule for later assignments only: handles already stored are not checked against it,
// and no dirty mark, undo or change bit results. Other attribute types ignore the call.
void CDmAttribute::SetElementTypeSymbol(CUtlSymbolLarge type) {
    if (GetType() == AT_ELEMENT) static_cast<DmElementAttribute_t*>(m_pData)->m_ElementType = type;
    else if (GetType() == AT_ELEMENT_ARRAY) static_cast<DmElementArray_t*>(m_pData)->m_ElementType = type;
}

// Never reports failure: null, empty or unparsable text asks for the type's default instead. A
// refused write, as on a read-only attribute, goes unreported too.
void CDmAttribute::SetValueFromString(const char* text) {
    if (!text || !*text) {
        SetToDefaultValue();
        return;
    }
    // A string takes the text as it stands, without going through the type's parser.
    if (GetType() == AT_STRING) {
        SetValueString(text);
        return;
    }
    CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    if (!GetAttributeOp(GetType())->Unserialize(this, buf)) SetToDefaultValue();
}

void CDmAttribute::SetToDefaultValue() { GetAttributeOp(GetType())->SetToDefaultValue(this); }

void CDmAttribute::SetValueFromType(DmAttributeType_t sourceType, const void* value) {
    GetAttributeOp(GetType())->SetValueFromType(this, sourceType, value);
}

// Retypes in place, keeping the attribute's name, handle and owner. Asking for the current type
// succeeds at once, even on an external attribute. Every other refusal comes before any change is
// made.
bool CDmAttribute::ChangeType(DmAttributeType_t newType) {
    const DmAttributeType_t oldType = GetType();
    if (newType == oldType) return true;
    if (IsFlagSet(FATTRIB_EXTERNAL) || newType <= AT_UNKNOWN || newType >= AT_TYPE_COUNT) return false;
    if (IsArrayType(oldType) && IsArrayType(newType)) {
        // The entries are kept as raw values, so only arrays whose entries have
        // the same size and plain storage can be retyped in place.
        const DmAttributeType_t oldScalar = ArrayTypeToValueType(oldType);
        const DmAttributeType_t newScalar = ArrayTypeToValueType(newType);
        auto plain = [](DmAttributeType_t t) { return t != AT_ELEMENT && t != AT_BINARY; };
        // Elements carry referrer entries and binary blocks own memory, so neither can be
        // reinterpreted. For the rest only the type code changes: an int array retyped to float
        // keeps its bits, so an entry of 1 reads as a tiny float, not as 1.0.
        if (!plain(oldScalar) || !plain(newScalar) || AttributeValueSize(oldScalar) != AttributeValueSize(newScalar))
            return false;
        if (!MarkDirty()) return false;
        m_nFlags = uint16_t((m_nFlags & ~FATTRIB_TYPEMASK) | newType);
        g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
        return true;
    }
    // Reached when at least one side is not an array, so this rejects a change between an array
    // and a scalar.
    if (!IsValueType(oldType) || !IsValueType(newType)) return false;
    if (!MarkDirty()) return false;
    void* oldData = m_pData;
    // The referrer entry must go while the old handle can still be read. An element reference has
    // no converted form, so the new value stays as AllocateValue made it.
    if (oldType == AT_ELEMENT) OnDetachValue(static_cast<DmElementAttribute_t*>(oldData)->m_Handle);
    m_pData = GetAttributeOp(newType)->AllocateValue();
    // The type bits must change before the conversion below, because SetValueFromType writes into
    // this attribute by its current type and m_pData already points at the new storage.
    m_nFlags = uint16_t((m_nFlags & ~(FATTRIB_TYPEMASK | FATTRIB_TOPOLOGICAL)) | newType);
    if (IsTopological(newType)) m_nFlags |= FATTRIB_TOPOLOGICAL;
    // Conversion runs with undo off: the retyping is one structural change.
    {
        CUndoSuspendGuard suspend;
        if (oldType != AT_ELEMENT) GetAttributeOp(newType)->SetValueFromType(this, oldType, oldData);
    }
    // Freed last, since the conversion reads from it, and through the old type's operations, since
    // those match how it was allocated.
    GetAttributeOp(oldType)->FreeValue(oldData);
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    return true;
}

// Value forms ------------------------------------------------------------------------

bool CDmAttribute::Serialize(CUtlBuffer& buf) const { return GetAttributeOp(GetType())->Serialize(this, buf); }
// Like its neighbours, this looks up the operations by the current type on each call, so it
// follows a ChangeType without any cached state.
bool CDmAttribute::Unserialize(CUtlBuffer& buf) { return GetAttributeOp(GetType())->Unserialize(this, buf); }
bool CDmAttribute::SerializeElement(int index, CUtlBuffer& buf) const {
    return GetAttributeOp(GetType())->SerializeElement(this, index, buf);
}
bool CDmAttribute::UnserializeElement(int index, CUtlBuffer& buf) {
    return GetAttributeOp(GetType())->UnserializeElement(this, index, buf);
}
bool CDmAttribute::IsIdenticalToSerializedValue(CUtlBuffer& buf) const {
    return GetAttributeOp(GetType())->IsIdenticalToSerializedValue(this, buf);
}
void CDmAttribute::OnUnserializationFinished() { GetAttributeOp(GetType())->OnUnserializationFinished(this); }
bool CDmAttribute::SerializesOnMultipleLines() const { return GetAttributeOp(GetType())->SerializesOnNewLine(); }

// Adds up the attribute object, its value storage and any extra buffers, then, if a walk is given,
// the elements it refers to. With a null walk only the attribute's own cost is counted.
int CDmAttribute::EstimateMemoryUsage(TraversalDepth_t depth, DmMemoryWalk_t* walk) const {
    const DmAttributeType_t type = GetType();
    int bytes = int(sizeof(CDmAttribute)) + GetAttributeOp(type)->ValueSize();
    if (type == AT_BINARY) bytes += GetValueBinary().Length() + 8;
    if (IsArrayType(type)) {
        const DmAttributeType_t scalar = ArrayTypeToValueType(type);
        // The vector is viewed as one of char just to read its allocated count, which relies on
        // that count lying at the same place for every entry type. Its entries must not be touched
        // through this pointer.
        const CUtlVector<char>* vec = static_cast<const CUtlVector<char>*>(m_pData);
        // Counts reserved capacity, not entries in use: a float array with room for 16 entries
        // costs 64 bytes here even if it holds 3.
        bytes += vec->NumAllocated() * AttributeValueSize(scalar);
        if (type == AT_BINARY_ARRAY) {
            for (const CUtlBinaryBlock& block : GetValue<CUtlVector<CUtlBinaryBlock>>()) bytes += block.Length() + 8;
        }
    }
    // The recursion passes the same walk and depth on to each element, so cycles of references end
    // only through the walk's record of visited elements.
    if (walk && ShouldTraverse(this, depth)) {
        if (type == AT_ELEMENT) {
            if (const CDmElement* e = GetValueElement()) bytes += e->EstimateMemoryUsage(depth, walk);
        } else if (type == AT_ELEMENT_ARRAY) {
            for (DmElementHandle_t h : GetValue<CUtlVector<DmElementHandle_t>>())
                if (const CDmElement* e = g_pDataModel->GetElement(h)) bytes += e->EstimateMemoryUsage(depth, walk);
        }
    }
    return bytes;
}

// Explicit instantiations for every value type and its array.
#define TQ_INSTANTIATE_ATTRIBUTE_VALUE(T)                                         \
    template bool IsAttributeValueEqual<T>(const T&, const T&);                   \
    template const T& GetDefaultAttributeValue<T>();                              \
    template const CUtlVector<T>& GetDefaultAttributeValue<CUtlVector<T>>();      \
    template const T& CDmAttribute::GetValue<T>() const;                          \
    template const CUtlVector<T>& CDmAttribute::GetValue<CUtlVector<T>>() const;  \
    template bool CDmAttribute::SetValue<T>(const T&);
// The template bodies live in this source file, so a value type added elsewhere needs a line here
// or its users fail to link. For arrays only GetValue and the shared default are instantiated;
// SetValue covers the scalar types alone.
TQ_INSTANTIATE_ATTRIBUTE_VALUE(DmElementHandle_t)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(int)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(float)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(bool)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(CUtlSymbolLarge)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(CUtlBinaryBlock)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(DmeTime_t)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(Color)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(Vector2D)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(Vector)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(Vector4D)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(QAngle)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(Quaternion)
TQ_INSTANTIATE_ATTRIBUTE_VALUE(KMatrix)
#undef TQ_INSTANTIATE_ATTRIBUTE_VALUE
