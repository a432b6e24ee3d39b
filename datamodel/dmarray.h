// Editing and reading array attributes. CDmArrayAttributeOp<T> is the
// short-lived accessor through which every array edit passes the may-modify
// check, records undo, notifies the owner and raises the change bit; the
// references below build one for each edit. Element arrays also keep the
// referred elements' referrer lists and their required element type.
#pragma once

#include "datamodel/attribute.h"
#include "datamodel/element.h"

template <class T>
class CDmArrayAttributeOp {
public:
    // The attribute must have T's array type (else every operation does nothing).
    explicit CDmArrayAttributeOp(CDmAttribute* attribute);

    bool IsValid() const { return m_pVector != nullptr; }
    int Count() const { return m_pVector ? m_pVector->Count() : 0; }
    const T& operator[](int i) const { return (*m_pVector)[i]; }

    // Nothing for an index out of range or an equal value.
    bool Set(int index, const T& value);
    bool SetMultiple(int index, int count, const T* values);
    // -1 when refused; index == Count() appends.
    int InsertBefore(int index, const T& value);
    // count inserted default entries.
    int InsertMultipleBefore(int index, int count);
    int AddToTail(const T& value) { return InsertBefore(Count(), value); }
    void FastRemove(int index);
    void Remove(int index);
    void RemoveMultiple(int index, int count);
    void RemoveAll();
    void Purge();
    void CopyArray(const T* values, int count);
    void CopyFromVector(const CUtlVector<T>& values) { CopyArray(values.Base(), values.Count()); }
    void EnsureCount(int count);

private:
    bool PassesTypeCheck(const T& value) const;
    void Attach(int first, int last);
    void Detach(int first, int last);
    void NotifyRemoving(int first, int last);
    void NotifyAdded(int first, int last);
    void Changed(int bit);

    CDmAttribute* m_pAttribute = nullptr;
    CUtlVector<T>* m_pVector = nullptr;
};

// A reference to one array attribute that owns nothing and copies freely.
template <class T>
class CDmArrayRef {
public:
    CDmArrayRef() = default;
    explicit CDmArrayRef(CDmAttribute* attribute) { Init(attribute); }

    void Init(CDmAttribute* attribute) {
        if (attribute && attribute->GetType() == ArrayTypeOf<T>()) {
            m_pAttribute = attribute;
            m_pVector = const_cast<CUtlVector<T>*>(&attribute->GetValue<CUtlVector<T>>());
        } else {
            m_pAttribute = nullptr;
            m_pVector = nullptr;
        }
    }
    void Init(DmAttributeHandle_t handle);
    // With create, a missing attribute is added with T's array type.
    void InitFromElement(CDmElement* element, const char* attributeName, bool create = false) {
        Init(nullptr);
        if (!element || !attributeName || !*attributeName) return;
        CDmAttribute* attribute = element->FindAttribute(attributeName);
        if (!attribute && create) attribute = element->AddAttribute(attributeName, ArrayTypeOf<T>());
        Init(attribute);
    }

    bool IsValid() const { return m_pVector != nullptr; }
    int Count() const { return m_pVector ? m_pVector->Count() : 0; }
    const T& operator[](int i) const { return (*m_pVector)[i]; }
    const T& Element(int i) const { return (*m_pVector)[i]; }
    const CUtlVector<T>& Get() const { return *m_pVector; }
    const T* Base() const { return m_pVector ? m_pVector->Base() : nullptr; }
    CDmAttribute* GetAttribute() const { return m_pAttribute; }

    bool Set(int index, const T& value) { return Op().Set(index, value); }
    bool SetMultiple(int index, int count, const T* values) { return Op().SetMultiple(index, count, values); }
    int AddToTail(const T& value) { return Op().InsertBefore(Count(), value); }
    int InsertBefore(int index, const T& value) { return Op().InsertBefore(index, value); }
    int InsertMultipleBefore(int index, int count) { return Op().InsertMultipleBefore(index, count); }
    void Remove(int index) { Op().Remove(index); }
    void FastRemove(int index) {
        if (index >= 0 && index < Count()) Op().FastRemove(index);
    }
    void RemoveMultiple(int index, int count) {
        if (index >= 0 && count > 0 && index + count <= Count()) Op().RemoveMultiple(index, count);
    }
    void RemoveAll() { Op().RemoveAll(); }
    void Purge() { Op().Purge(); }
    void CopyArray(const T* values, int count) { Op().CopyArray(values, count); }
    void EnsureCount(int count) { Op().EnsureCount(count); }
    int Find(const T& value) const { return m_pVector ? m_pVector->Find(value) : -1; }

private:
    CDmArrayAttributeOp<T> Op() const { return CDmArrayAttributeOp<T>(m_pAttribute); }

    CUtlVector<T>* m_pVector = nullptr;
    CDmAttribute* m_pAttribute = nullptr;
};

CDmAttribute* GetAttributeOfHandle(DmAttributeHandle_t handle);
template <class T>
void CDmArrayRef<T>::Init(DmAttributeHandle_t handle) {
    Init(GetAttributeOfHandle(handle));
}

// An array member of an element class: the vector followed by its attribute.
template <class T>
class CDmMemberArray {
public:
    void Init(CDmElement* owner, const char* name, int flags = 0) {
        m_pAttribute = owner->AddExternalAttribute(name, ArrayTypeOf<T>(), &m_Storage);
        if (m_pAttribute && flags) m_pAttribute->AddFlag(flags);
    }
    int Count() const { return Vector().Count(); }
    const T& operator[](int i) const { return Vector()[i]; }
    const CUtlVector<T>& Get() const { return Vector(); }
    CDmAttribute* GetAttribute() const { return m_pAttribute; }
    CDmArrayAttributeOp<T> Edit() { return CDmArrayAttributeOp<T>(m_pAttribute); }
    void Remove(int index) { Edit().Remove(index); }

private:
    using Storage = std::conditional_t<std::is_same_v<T, DmElementHandle_t>, DmElementArray_t, CUtlVector<T>>;
    const CUtlVector<T>& Vector() const {
        if constexpr (std::is_same_v<T, DmElementHandle_t>) return m_Storage.m_Array;
        else return m_Storage;
    }
    Storage m_Storage;
    CDmAttribute* m_pAttribute = nullptr;
};

// A reference to an array attribute of any type.
class CDmGenericArrayRef {
public:
    CDmGenericArrayRef() = default;
    explicit CDmGenericArrayRef(CDmAttribute* attribute) { Init(attribute); }
    // Binds only to array attributes.
    void Init(CDmAttribute* attribute);
    bool IsValid() const { return m_pAttribute != nullptr; }
    int Count() const;
    // Address of entry i; null out of range.
    const void* ElementPointer(int i) const;
    // Grows with default entries (with undo).
    void EnsureCount(int count);
    void RemoveAll();
    CDmAttribute* GetAttribute() const { return m_pAttribute; }

private:
    CDmAttribute* m_pAttribute = nullptr;
};
