// Member holders of the element classes: each holds the storage of one
// external attribute and the attribute that uses it, so a class's
// RegisterAttributes reads as its attribute table:
//
//     m_Visible.Init(this, "visible", true);
//     m_Transform.InitOwned(this, "transform");
//     m_Children.Init(this, "children", FATTRIB_NEVERCOPY);
//
// Init binds the attribute, its accepted element type, its default (set
// through the attribute's setter, so the usual rules apply) and then its
// flags. Holders are plain members: the element owns their storage, the
// data model the attribute records.
//
// Accepted types named by text ("DmeTransform") are enforced only once a
// factory of that name is installed. Until the class is built, its elements
// load as plain elements of that type name, and refusing them would drop
// data from files.
#pragma once

#include <type_traits>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "datamodel/factory.h"

namespace elementholders_detail {
// The accepted-type symbol of a class; invalid (any type) for CDmElement.
template <class E>
CUtlSymbolLarge AcceptedTypeOf() {
    if constexpr (std::is_same_v<E, CDmElement>) return CUtlSymbolLarge();
    else return E::GetStaticTypeSymbol();
}
// The symbol of a type name when a factory of that name is installed, else
// the invalid symbol (any element accepted).
inline CUtlSymbolLarge AcceptedTypeNamed(const char* typeName) {
    if (!typeName || !*typeName || !g_pDataModel->IsFactoryInstalled(typeName)) return CUtlSymbolLarge();
    return g_pDataModel->GetSymbol(typeName);
}
}  // namespace elementholders_detail

// One scalar value (int, float, bool, time, colour, vectors, angles,
// quaternion, matrix, binary, or a string as CUtlSymbolLarge).
template <class T>
class CDmMemberVar {
public:
    static_assert(CDmAttributeInfo<T>::ATTRIBUTE_TYPE != AT_UNKNOWN && !std::is_same_v<T, DmElementHandle_t>,
                  "element attributes use CDmMemberElement");

    void Init(CDmElement* owner, const char* name, const T& defaultValue = T(), int flags = 0) {
        m_pAttribute = owner->AddExternalAttribute(name, CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &m_Value);
        if (!m_pAttribute) return;
        m_pAttribute->SetValue(defaultValue);
        if (flags) m_pAttribute->AddFlag(flags);
    }
    // Strings take their default as text.
    void Init(CDmElement* owner, const char* name, const char* defaultText, int flags = 0)
        requires std::is_same_v<T, CUtlSymbolLarge>
    {
        Init(owner, name, CUtlSymbolLarge(), 0);
        if (!m_pAttribute) return;
        if (defaultText && *defaultText) m_pAttribute->SetValueString(defaultText);
        if (flags) m_pAttribute->AddFlag(flags);
    }

    const T& Get() const { return m_Value; }
    operator const T&() const { return m_Value; }
    // False when refused or unchanged (see CDmAttribute's setters).
    bool Set(const T& value) { return m_pAttribute && m_pAttribute->SetValue(value); }
    bool Set(const char* text)
        requires std::is_same_v<T, CUtlSymbolLarge>
    {
        return m_pAttribute && m_pAttribute->SetValueString(text);
    }
    // The text of a string holder ("" when unset).
    const char* GetString() const
        requires std::is_same_v<T, CUtlSymbolLarge>
    {
        return g_pDataModel->GetString(m_Value);
    }
    CDmAttribute* GetAttribute() const { return m_pAttribute; }

private:
    T m_Value{};
    CDmAttribute* m_pAttribute = nullptr;
};

// One element reference: the handle, the accepted type, the attribute.
template <class E = CDmElement>
class CDmMemberElement {
public:
    // Accepts elements of class E (any element for CDmElement).
    void Init(CDmElement* owner, const char* name, int flags = 0) {
        Bind(owner, name, elementholders_detail::AcceptedTypeOf<E>(), flags);
    }
    // Accepts elements of the named type once its factory is installed.
    void Init(CDmElement* owner, const char* name, const char* acceptedTypeName, int flags = 0) {
        Bind(owner, name, elementholders_detail::AcceptedTypeNamed(acceptedTypeName), flags);
    }
    // An element the owner owns: made unnamed in the owner's file (unless a
    // file is being read, which brings its own), copied along with the owner
    // (FATTRIB_MUSTCOPY). The owner's ReleaseAttributes calls
    // DestroyOwnedIfUnshared.
    void InitOwned(CDmElement* owner, const char* name, int flags = 0) {
        Init(owner, name, flags | FATTRIB_MUSTCOPY);
        if constexpr (std::is_same_v<E, CDmElement>) MakeOwned(owner, CDmElement::GetStaticTypeSymbol());
        else MakeOwned(owner, E::GetStaticTypeSymbol());
    }
    // The same for a class named by text: until it is built, a plain element
    // of that type name.
    void InitOwned(CDmElement* owner, const char* name, const char* typeName, int flags = 0) {
        Init(owner, name, typeName, flags | FATTRIB_MUSTCOPY);
        if (typeName && *typeName) MakeOwned(owner, g_pDataModel->GetSymbol(typeName));
    }

    DmElementHandle_t GetHandle() const { return m_Value.m_Handle; }
    // Null when empty or when the element is not of class E.
    E* GetElement() const { return ::GetElement<E>(m_Value.m_Handle); }
    operator E*() const { return GetElement(); }
    E* operator->() const { return GetElement(); }
    bool Set(DmElementHandle_t handle) { return m_pAttribute && m_pAttribute->SetValueElementHandle(handle); }
    bool Set(CDmElement* element) { return m_pAttribute && m_pAttribute->SetValueElement(element); }
    CDmAttribute* GetAttribute() const { return m_pAttribute; }

    // Destroys the referenced element when nothing but this attribute refers
    // to it (no other attribute, handle or file root), and empties the
    // reference. An element shared with another owner stays: destroying it
    // would leave the other owner a dangling handle.
    void DestroyOwnedIfUnshared() {
        const DmElementHandle_t handle = m_Value.m_Handle;
        if (handle == DMELEMENT_HANDLE_INVALID || !g_pDataModel->GetElement(handle)) return;
        if (!IsOnlyReferrer(handle)) return;
        if (m_pAttribute) m_pAttribute->SetValueElementHandle(DMELEMENT_HANDLE_INVALID);
        g_pDataModel->DestroyElement(handle);
    }

private:
    void Bind(CDmElement* owner, const char* name, CUtlSymbolLarge accepted, int flags) {
        m_pAttribute = owner->AddExternalAttribute(name, AT_ELEMENT, &m_Value);
        if (!m_pAttribute) return;
        m_pAttribute->SetElementTypeSymbol(accepted);
        if (flags) m_pAttribute->AddFlag(flags);
    }
    void MakeOwned(CDmElement* owner, CUtlSymbolLarge type) {
        if (!m_pAttribute || g_pDataModel->IsUnserializing()) return;
        const DmElementHandle_t made = g_pDataModel->CreateElement(type, nullptr, owner->GetFileId());
        if (made != DMELEMENT_HANDLE_INVALID && !m_pAttribute->SetValueElementHandle(made))
            g_pDataModel->DestroyElement(made);
    }
    bool IsOnlyReferrer(DmElementHandle_t handle) const {
        const DmElementReference_t* ref = g_pDataModel->GetReferenceRecord(handle);
        if (!ref) return false;
        if (ref->m_nRefCount[0] || ref->m_nRefCount[1] || ref->m_nRefCount[2]) return false;
        for (DmAttributeHandle_t referrer : ref->m_Referrers)
            if (g_pDataModel->GetAttribute(referrer) != m_pAttribute) return false;
        return true;
    }

    DmElementAttribute_t m_Value;
    CDmAttribute* m_pAttribute = nullptr;
};

// An element_array attribute: the handles, the accepted type, the attribute.
template <class E = CDmElement>
class CDmMemberElementArray {
public:
    void Init(CDmElement* owner, const char* name, int flags = 0) {
        Bind(owner, name, elementholders_detail::AcceptedTypeOf<E>(), flags);
    }
    void Init(CDmElement* owner, const char* name, const char* acceptedTypeName, int flags = 0) {
        Bind(owner, name, elementholders_detail::AcceptedTypeNamed(acceptedTypeName), flags);
    }

    int Count() const { return m_Value.m_Array.Count(); }
    DmElementHandle_t GetHandle(int i) const { return m_Value.m_Array[i]; }
    const CUtlVector<DmElementHandle_t>& Handles() const { return m_Value.m_Array; }
    // Null for an empty slot or an element that is not of class E.
    E* operator[](int i) const { return ::GetElement<E>(m_Value.m_Array[i]); }
    E* Element(int i) const { return (*this)[i]; }
    // -1 when absent.
    int Find(const CDmElement* element) const {
        return element ? m_Value.m_Array.Find(element->GetHandle()) : -1;
    }
    // The new index, -1 when refused (wrong type, read-only, framework phase).
    int AddToTail(CDmElement* element) {
        return Edit().AddToTail(element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID);
    }
    int InsertBefore(int index, CDmElement* element) {
        return Edit().InsertBefore(index, element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID);
    }
    bool Set(int index, CDmElement* element) {
        return Edit().Set(index, element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID);
    }
    void Remove(int index) { Edit().Remove(index); }
    void RemoveAll() { Edit().RemoveAll(); }
    CDmArrayAttributeOp<DmElementHandle_t> Edit() { return CDmArrayAttributeOp<DmElementHandle_t>(m_pAttribute); }
    CDmAttribute* GetAttribute() const { return m_pAttribute; }

private:
    void Bind(CDmElement* owner, const char* name, CUtlSymbolLarge accepted, int flags) {
        m_pAttribute = owner->AddExternalAttribute(name, AT_ELEMENT_ARRAY, &m_Value);
        if (!m_pAttribute) return;
        m_pAttribute->SetElementTypeSymbol(accepted);
        if (flags) m_pAttribute->AddFlag(flags);
    }

    DmElementArray_t m_Value;
    CDmAttribute* m_pAttribute = nullptr;
};
