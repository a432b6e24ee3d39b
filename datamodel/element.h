// CDmElement: the base of every element class. An element has an id, a type,
// a name (its external "name" attribute), the file that holds it and an
// ordered list of attributes, newest first. Elements refer to each other by
// handle only; the data model resolves handles.
//
// A class derives from CDmElement (or a subclass), writes DECLARE_ELEMENT
// first in its body (it leaves the access private), IMPLEMENT_ELEMENT_FACTORY
// (TypeName, CClass) in one .cpp, and binds its member attributes in
// RegisterAttributes, calling BaseClass::RegisterAttributes first. The
// library's init function names each class with USING_ELEMENT_FACTORY.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "datamodel/attribute.h"
#include "datamodel/dmhandles.h"

class CDmElement;
class IDmElementFactory;

// What the data model keeps about references to an element; a placeholder
// of an id not yet loaded keeps the same record.
struct DmElementReference_t {
    DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
    // Kinds 0, 1 and 2 (2 is strong). Kept unpacked: a packed 10-bit field
    // would overflow into its neighbour after 1023 handles.
    int m_nRefCount[3] = {0, 0, 0};
    bool m_bReferencedOnce = false;
    // Attributes whose value refers to the element, in the order they began.
    std::vector<DmAttributeHandle_t> m_Referrers;

    bool IsStronglyReferenced() const { return m_nRefCount[2] > 0; }
    bool IsWeaklyReferenced() const { return m_nRefCount[1] > 0; }
    bool HasReferrers() const { return !m_Referrers.empty(); }
};

// One step of a referring path: the element that refers, through which
// attribute, at which array index (-1 for a scalar element attribute).
struct ElementPathItem_t {
    DmElementHandle_t hElement = DMELEMENT_HANDLE_INVALID;
    DmAttributeHandle_t hAttribute = DMATTRIBUTE_HANDLE_INVALID;
    int nIndex = -1;
};

// Visit set of one memory-estimate walk.
class DmMemoryWalk_t {
public:
    // True the first time a handle is seen.
    bool Visit(DmElementHandle_t h) { return m_Visited.insert(h).second; }

private:
    std::set<DmElementHandle_t> m_Visited;
};

// State bits of an element.
enum DmElementState_t : uint8_t {
    DMESTATE_DIRTY = 0x1,               // on the framework's dirty list
    DMESTATE_ACCEPTS_NOTIFICATIONS = 0x2,
    DMESTATE_DELETED_BY_UNDO = 0x4,     // hidden, held for undo
};

class CDmElement {
public:
    CDmElement(DmElementHandle_t handle, CUtlSymbolLarge type, const DmObjectId_t& id, const char* name,
               DmFileId_t fileId);
    CDmElement(const CDmElement&) = delete;
    CDmElement& operator=(const CDmElement&) = delete;

    // Overridable operations (keep the order in subclasses) ---------------------
    virtual void NotifyAttributeChanged(CDmAttribute* attribute) {}
    virtual void ArrayValuesAdded(CDmAttribute* attribute, int firstIndex, int lastIndex) {}
    virtual void ArrayValuesRemoving(CDmAttribute* attribute, int firstIndex, int lastIndex) {}
    virtual void ResolveElement() {}
    // True for the class's own type, its bases' and the invalid symbol.
    virtual bool IsA(CUtlSymbolLarge typeSymbol) const;
    // 0 for the own type, n for the n-th base (the invalid symbol counts as
    // CDmElement's), -1 when unrelated.
    virtual int InheritanceDepth(CUtlSymbolLarge typeSymbol) const;
    // After the element and all its attributes were read from a file, just
    // before ResolveElement.
    virtual void Unserialized() {}
    virtual void PrepareToSave() {}
    virtual int ObjectSize() const { return int(sizeof(CDmElement)); }
    virtual ~CDmElement();
    virtual void RegisterAttributes() {}
    virtual void ReleaseAttributes() {}
    virtual void RestoredByUndo() {}
    virtual void HiddenByUndo() {}

    // The base class's type, for the class pattern.
    static CUtlSymbolLarge GetStaticTypeSymbol();
    static bool IsA_Static(CUtlSymbolLarge typeSymbol);
    static int InheritanceDepth_Static(CUtlSymbolLarge typeSymbol);
    bool IsA(const char* typeName) const;
    template <class T>
    bool IsA() const { return IsA(T::GetStaticTypeSymbol()); }

    // Identity ------------------------------------------------------------------
    DmElementHandle_t GetHandle() const { return m_Ref.m_hElement; }
    const DmObjectId_t& GetId() const { return m_Id; }
    CUtlSymbolLarge GetType() const { return m_Type; }
    const char* GetTypeString() const;
    CUtlSymbolLarge GetNameSymbol() const { return m_Name; }
    const char* GetName() const;
    void SetName(const char* name);
    DmFileId_t GetFileId() const { return m_FileId; }
    // Replaces the type only while the data model creates untyped elements.
    bool SetType(const char* typeName);

    // State and flags -------------------------------------------------------------
    bool IsDirty() const { return (m_nState & DMESTATE_DIRTY) != 0; }
    // Setting it puts the element on the framework's dirty list once.
    void MarkDirty(bool dirty = true);
    bool IsAcceptingNotifications() const { return (m_nState & DMESTATE_ACCEPTS_NOTIFICATIONS) != 0; }
    void SetAcceptNotifications(bool accept);
    bool IsDeletedByUndo() const { return (m_nState & DMESTATE_DELETED_BY_UNDO) != 0; }
    uint8_t GetState() const { return m_nState; }
    void SetStateBit(uint8_t bit, bool on);

    // User flag bits 0..27.
    bool IsFlagSet(int bit) const { return bit >= 0 && bit < 28 && (m_nUserFlags & (1u << bit)) != 0; }
    void SetFlag(bool on, int bit);
    // Stops at elements already in the state; safe on cycles.
    void SetFlagRecursive(bool on, TraversalDepth_t depth, int bit);

    // Attributes --------------------------------------------------------------------
    CDmAttribute* FirstAttribute() const { return m_pAttributes; }
    int AttributeCount() const;
    // The existing attribute when its type matches, null when it has another
    // type, else a new one.
    CDmAttribute* AddAttribute(const char* name, DmAttributeType_t type);
    // A new internal attribute, first in the list; null when one of the name exists.
    CDmAttribute* CreateAttribute(const char* name, DmAttributeType_t type);
    // An attribute whose storage is `memory`, a member of the element; null
    // (nothing changed) when one of the name exists.
    CDmAttribute* AddExternalAttribute(const char* name, DmAttributeType_t type, void* memory);
    CDmAttribute* FindAttribute(const char* name) const;
    CDmAttribute* FindAttribute(CUtlSymbolLarge name) const;
    // Null when absent or, with a non-zero type, of another type.
    CDmAttribute* FindTypedAttribute(const char* name, DmAttributeType_t type = AT_UNKNOWN) const;
    bool HasAttribute(const char* name, DmAttributeType_t type = AT_UNKNOWN) const {
        return FindTypedAttribute(name, type) != nullptr;
    }
    // External attributes cannot be removed.
    bool RemoveAttribute(const char* name);
    bool RemoveAttributeByPtr(CDmAttribute* attribute);
    bool RenameAttribute(const char* oldName, const char* newName);
    // Changes the attribute's type to time (float seconds become ticks).
    bool ConvertAttributeToTime(const char* name);

    // Value access by attribute name --------------------------------------------------
    template <class T>
    const T& GetValue(const char* name) const;
    template <class T>
    const T& GetValue(const char* name, const T& defaultValue) const;
    int GetValueInt(const char* name) const;
    int GetValueIntOr(const char* name, int defaultValue) const;
    float GetValueFloat(const char* name) const;
    float GetValueFloatOr(const char* name, float defaultValue) const;
    bool GetValueBool(const char* name) const;
    bool GetValueBoolOr(const char* name, bool defaultValue) const;
    DmeTime_t GetValueTime(const char* name) const;
    const char* GetValueString(const char* name) const;
    CUtlSymbolLarge GetValueSymbol(const char* name) const;
    CUtlSymbolLarge GetValueSymbolOr(const char* name, CUtlSymbolLarge defaultValue) const;
    const Color& GetValueColorOr(const char* name, const Color& defaultValue) const;
    const Vector& GetValueVector(const char* name) const;
    const Quaternion& GetValueQuaternionOr(const char* name, const Quaternion& defaultValue) const;
    DmElementHandle_t GetValueElementHandle(const char* name) const;
    template <class E = CDmElement>
    E* GetValueElement(const char* name) const;

    // Set the named attribute, adding it with the value's type when absent;
    // return the attribute, or null when it exists with an incompatible type.
    CDmAttribute* SetValueInt(const char* name, int value);
    CDmAttribute* SetValueFloat(const char* name, float value);
    CDmAttribute* SetValueBool(const char* name, bool value);
    CDmAttribute* SetValueTime(const char* name, DmeTime_t value);
    CDmAttribute* SetValueColor(const char* name, const Color& value);
    CDmAttribute* SetValueVector2D(const char* name, const Vector2D& value);
    CDmAttribute* SetValueVector(const char* name, const Vector& value);
    CDmAttribute* SetValueVector4D(const char* name, const Vector4D& value);
    CDmAttribute* SetValueQAngle(const char* name, const QAngle& value);
    CDmAttribute* SetValueQuaternion(const char* name, const Quaternion& value);
    CDmAttribute* SetValueMatrix(const char* name, const KMatrix& value);
    CDmAttribute* SetValueSymbol(const char* name, CUtlSymbolLarge value);
    CDmAttribute* SetValueString(const char* name, const char* value);
    CDmAttribute* SetValueBinary(const char* name, const void* data, int length);
    CDmAttribute* SetValueElementHandle(const char* name, DmElementHandle_t value);
    CDmAttribute* SetValueElement(const char* name, CDmElement* value);
    // Add the attribute with the value only when the element has none of the name.
    CDmAttribute* InitValueInt(const char* name, int value);
    CDmAttribute* InitValueBool(const char* name, bool value);
    CDmAttribute* InitValueFloat(const char* name, float value);
    // A string "filename" holding the symbol, only when there is none.
    CDmAttribute* InitValueSymbol(CUtlSymbolLarge value);

    // The handles of "layers", the times of "times", the floats of "values",
    // or a shared empty list.
    const CUtlVector<DmElementHandle_t>& GetLayersArray() const;
    const CUtlVector<DmeTime_t>& GetTimesArray() const;
    const CUtlVector<float>& GetValuesFloatArray() const;
    // "treeColor"; opaque black when absent or of another type.
    Color GetTreeColor() const;

    // Walks ----------------------------------------------------------------------------
    // A chain of referrers from this element up to the target, nearest first.
    bool FindReferringPath(DmElementHandle_t target, std::vector<ElementPathItem_t>& path,
                           TraversalDepth_t depth) const;
    // Copies every attribute (undo off); elements reached in the mode are copied too.
    void CopyAttributesTo(CDmElement* destination, TraversalDepth_t depth = TD_DEEP) const;
    // Moves this element and what it reaches (mode 1) within its file to another file.
    void SetFileIdRecursive(DmFileId_t fileId);
    int EstimateMemoryUsage(TraversalDepth_t depth, DmMemoryWalk_t* walk) const;

    // Data-model internals -------------------------------------------------------------
    DmElementReference_t& ReferenceRecord() { return m_Ref; }
    const DmElementReference_t& ReferenceRecord() const { return m_Ref; }
    void SetFileIdInternal(DmFileId_t fileId);
    void SetHandleInternal(DmElementHandle_t handle) { m_Ref.m_hElement = handle; }
    void SetIdInternal(const DmObjectId_t& id) { m_Id = id; }
    void SetFirstAttributeInternal(CDmAttribute* a) { m_pAttributes = a; }
    IDmElementFactory* GetFactoryInternal() const { return m_pFactory; }
    void SetFactoryInternal(IDmElementFactory* factory) { m_pFactory = factory; }
    // Destroys every attribute (undo off); used when the element is destroyed.
    void DestroyAllAttributes();

private:
    void LinkAttribute(CDmAttribute* attribute);
    void UnlinkAttribute(CDmAttribute* attribute);
    template <class T>
    CDmAttribute* SetNamedValue(const char* name, DmAttributeType_t type, const T& value);

    DmObjectId_t m_Id;
    CUtlSymbolLarge m_Name;
    CDmAttribute* m_pNameAttribute = nullptr;
    DmElementReference_t m_Ref;
    CDmAttribute* m_pAttributes = nullptr;
    CUtlSymbolLarge m_Type;
    DmFileId_t m_FileId = DMFILEID_INVALID;
    uint8_t m_nState = 0;
    uint32_t m_nUserFlags = 0;
    IDmElementFactory* m_pFactory = nullptr;
};

// The class pattern: IsA and InheritanceDepth chain through the bases, and
// the type symbol of the class is the symbol of its type name.
#define DECLARE_ELEMENT(className, baseClassName)                                                        \
public:                                                                                                  \
    typedef baseClassName BaseClass;                                                                    \
    className(DmElementHandle_t handle, CUtlSymbolLarge type, const DmObjectId_t& id, const char* name, \
              DmFileId_t fileId)                                                                         \
        : baseClassName(handle, type, id, name, fileId) {}                                              \
    static CUtlSymbolLarge GetStaticTypeSymbol();                                                       \
    static bool IsA_Static(CUtlSymbolLarge typeSymbol) {                                                \
        return typeSymbol == GetStaticTypeSymbol() || BaseClass::IsA_Static(typeSymbol);                \
    }                                                                                                    \
    static int InheritanceDepth_Static(CUtlSymbolLarge typeSymbol) {                                    \
        if (typeSymbol == GetStaticTypeSymbol()) return 0;                                              \
        int depth = BaseClass::InheritanceDepth_Static(typeSymbol);                                     \
        return depth < 0 ? -1 : depth + 1;                                                              \
    }                                                                                                    \
    bool IsA(CUtlSymbolLarge typeSymbol) const override { return IsA_Static(typeSymbol); }              \
    int InheritanceDepth(CUtlSymbolLarge typeSymbol) const override {                                   \
        return InheritanceDepth_Static(typeSymbol);                                                     \
    }                                                                                                    \
    using CDmElement::IsA;                                                                              \
    int ObjectSize() const override { return int(sizeof(className)); }                                  \
                                                                                                         \
private:

// Cast that checks the element's class.
template <class T>
T* CastElement(CDmElement* element) {
    return element && element->IsA(T::GetStaticTypeSymbol()) ? static_cast<T*>(element) : nullptr;
}
template <class T>
const T* CastElement(const CDmElement* element) {
    return element && element->IsA(T::GetStaticTypeSymbol()) ? static_cast<const T*>(element) : nullptr;
}

// Non-template forms of the helpers below.
CDmElement* GetElementUntyped(DmElementHandle_t handle);
void CollectReferencingElementsUntyped(std::vector<CDmElement*>& out, const CDmElement* element,
                                       CUtlSymbolLarge attributeName, bool sameFileOnly);

// The element of a handle when it is of class T.
template <class T = CDmElement>
T* GetElement(DmElementHandle_t handle) {
    return CastElement<T>(GetElementUntyped(handle));
}

// Elements that refer to `element` through an attribute (of that name when
// the symbol is valid), optionally only those in the element's file; each
// element once, in referrer order.
template <class T = CDmElement>
void CollectReferencingElements(std::vector<T*>& out, const CDmElement* element,
                                CUtlSymbolLarge attributeName = CUtlSymbolLarge(), bool sameFileOnly = true) {
    std::vector<CDmElement*> all;
    CollectReferencingElementsUntyped(all, element, attributeName, sameFileOnly);
    for (CDmElement* e : all)
        if (T* t = CastElement<T>(e)) out.push_back(t);
}
// The first element in the same file that refers to `element`.
template <class T = CDmElement>
T* FindReferencingElement(const CDmElement* element, CUtlSymbolLarge attributeName = CUtlSymbolLarge()) {
    std::vector<T*> found;
    CollectReferencingElements<T>(found, element, attributeName, true);
    return found.empty() ? nullptr : found.front();
}
CUtlSymbolLarge FindDataModelSymbol(const char* text);
CUtlSymbolLarge FindDataModelSymbolOrAdd(const char* text);
template <class T = CDmElement>
T* FindReferencingElementByName(const CDmElement* element, const char* attributeName) {
    CUtlSymbolLarge name;
    if (attributeName && *attributeName) {
        name = FindDataModelSymbol(attributeName);
        if (!name.IsValid()) return nullptr;
    }
    return FindReferencingElement<T>(element, name);
}

template <class T>
const T& CDmElement::GetValue(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValue<T>() : GetDefaultAttributeValue<T>();
}
template <class T>
const T& CDmElement::GetValue(const char* name, const T& defaultValue) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValue<T>() : defaultValue;
}
template <class E>
E* CDmElement::GetValueElement(const char* name) const {
    return GetElement<E>(GetValueElementHandle(name));
}

// Sets the value (adding the attribute when absent) and flags the attribute
// FATTRIB_USERDEFINED; false for a null element or an attribute of the name
// with another type.
bool SetValueVector2DFlagged(CDmElement* element, const char* name, const Vector2D& value);
bool SetValueVector4DFlagged(CDmElement* element, const char* name, const Vector4D& value);
bool SetValueMatrixFlagged(CDmElement* element, const char* name, const KMatrix& value);

// Creation helpers; null on failure or when the element is not of class T.
DmElementHandle_t CreateElementUntyped(CUtlSymbolLarge type, const char* name, DmFileId_t fileId);
template <class T = CDmElement>
T* CreateElementByTypeName(const char* typeName, const char* name, DmFileId_t fileId = DMFILEID_INVALID) {
    return GetElement<T>(CreateElementUntyped(FindDataModelSymbolOrAdd(typeName), name, fileId));
}
template <class T = CDmElement>
T* CreateTypedElement(const char* name, DmFileId_t fileId = DMFILEID_INVALID) {
    return GetElement<T>(CreateElementUntyped(T::GetStaticTypeSymbol(), name, fileId));
}

// Destroys the element after every element it reaches in the mode.
void DestroyElementRecursive(CDmElement* element, TraversalDepth_t depth = TD_ALL);
// NotifyAttributeChanged of the owner of every attribute that refers to the
// element, except attributes flagged FATTRIB_NEVERCOPY.
void NotifyElementReferrers(DmElementHandle_t element, CDmAttribute* changedAttribute);
