/*
 * Keeps an element's attributes in a singly linked list and provides lookup, typed access, change
 * and removal by name on top of it. Adding or removing an attribute marks the element dirty,
 * leaves an undo record where undo is on and raises a topological change. Elements refer to one
 * another by handles held in attributes, and g_pDataModel resolves these, so a handle may lead to
 * nothing and the walks test for that. The walks over the reference graph use explicit stacks or
 * worklists and remember where they have been, because the graph can be deep and can contain
 * cycles.
 */
#include "datamodel/element.h"

#include <map>
#include <set>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"
#include "datamodel/framework.h"
#include "datamodel/undohooks.h"
#include "platform/base/logging.h"

// The name is an external attribute whose storage is m_Name, so GetName needs no lookup while the
// name still appears in the attribute list like any other. The first value is written straight to
// m_Name, without going through the attribute's setter.
CDmElement::CDmElement(DmElementHandle_t handle, CUtlSymbolLarge type, const DmObjectId_t& id, const char* name,
                       DmFileId_t fileId)
    : m_Id(id), m_Type(type) {
    m_Ref.m_hElement = handle;
    SetFileIdInternal(fileId);
    m_pNameAttribute = CDmAttribute::CreateExternalAttribute(this, AT_STRING, "name", &m_Name);
    if (m_pNameAttribute) {
        m_pNameAttribute->AddFlag(FATTRIB_TOPOLOGICAL);
        LinkAttribute(m_pNameAttribute);
        m_Name = g_pDataModel->GetSymbol(name ? name : "");
    }
}

// Attributes go first, while the element still belongs to its file. Only then is the data model
// told that it has left.
CDmElement::~CDmElement() {
    DestroyAllAttributes();
    SetFileIdInternal(DMFILEID_INVALID);
}

CUtlSymbolLarge CDmElement::GetStaticTypeSymbol() {
    static CUtlSymbolLarge s_symbol = ElementTypeSymbolOf("DmElement");
    return s_symbol;
}
// An invalid symbol matches, so it works as "any type".
bool CDmElement::IsA_Static(CUtlSymbolLarge typeSymbol) {
    return !typeSymbol.IsValid() || typeSymbol == GetStaticTypeSymbol();
}
// The number of steps from this type up to the given one: 0 for the type itself or for an invalid
// symbol, and -1 when the types are not related.
int CDmElement::InheritanceDepth_Static(CUtlSymbolLarge typeSymbol) {
    return !typeSymbol.IsValid() || typeSymbol == GetStaticTypeSymbol() ? 0 : -1;
}
bool CDmElement::IsA(CUtlSymbolLarge typeSymbol) const { return IsA_Static(typeSymbol); }
int CDmElement::InheritanceDepth(CUtlSymbolLarge typeSymbol) const { return InheritanceDepth_Static(typeSymbol); }
// A name without a symbol must be turned down here. Passed on, its invalid symbol would mean "any
// type" and the answer would be true.
bool CDmElement::IsA(const char* typeName) const {
    const CUtlSymbolLarge symbol = g_pDataModel->FindSymbol(typeName);
    return symbol.IsValid() && IsA(symbol);
}

const char* CDmElement::GetTypeString() const { return g_pDataModel->GetString(m_Type); }
const char* CDmElement::GetName() const { return g_pDataModel->GetString(m_Name); }
// Goes through the attribute and not directly to m_Name, so a rename takes the same path as other
// value changes. After DestroyAllAttributes the pointer is null and the call does nothing.
void CDmElement::SetName(const char* name) {
    if (m_pNameAttribute) m_pNameAttribute->SetValueString(name ? name : "");
}

bool CDmElement::SetType(const char* typeName) {
    if (!g_pDataModel->IsCreatingUntypedElements()) {
        Warning("Unable to set type unless you're creating untyped elements!\n");
        return false;
    }
    m_Type = g_pDataModel->GetSymbol(typeName);
    return true;
}

// The new file is stored before the data model is told. Setting the same file again reports
// nothing.
void CDmElement::SetFileIdInternal(DmFileId_t fileId) {
    if (fileId == m_FileId) return;
    const DmFileId_t old = m_FileId;
    m_FileId = fileId;
    g_pDataModel->OnElementFileChanged(old, fileId);
}

// State ------------------------------------------------------------------------

void CDmElement::MarkDirty(bool dirty) {
    // Only the step from clean to dirty adds the element to the framework's list, so repeated
    // calls do not add it again. Clearing the bit does not take it off that list.
    if (dirty && !IsDirty()) {
        m_nState |= DMESTATE_DIRTY;
        g_pDmElementFramework->AddElementToDirtyList(GetHandle());
    } else if (!dirty) {
        m_nState &= uint8_t(~DMESTATE_DIRTY);
    }
}

void CDmElement::SetAcceptNotifications(bool accept) { SetStateBit(DMESTATE_ACCEPTS_NOTIFICATIONS, accept); }

void CDmElement::SetStateBit(uint8_t bit, bool on) {
    if (on)
        m_nState |= bit;
    else
        m_nState &= uint8_t(~bit);
}

void CDmElement::SetFlag(bool on, int bit) {
    // Usable bits are 0 to 27; any other number is ignored silently.
    if (bit < 0 || bit >= 28) return;
    if (on)
        m_nUserFlags |= 1u << bit;
    else
        m_nUserFlags &= ~(1u << bit);
}

// The flag itself serves as the visited mark: an element already in the wanted state is not
// entered, which ends cycles. It also means that elements reachable only through such an element
// keep their old state.
void CDmElement::SetFlagRecursive(bool on, TraversalDepth_t depth, int bit) {
    // The loop depends on this check. SetFlag ignores a bad bit, so nothing would ever be marked
    // as visited and a cycle could run for ever.
    if (bit < 0 || bit >= 28) return;
    // An explicit stack: reference chains come from files and may be long.
    std::vector<CDmElement*> stack{this};
    while (!stack.empty()) {
        CDmElement* e = stack.back();
        stack.pop_back();
        if (e->IsFlagSet(bit) == on) continue;
        e->SetFlag(on, bit);
        for (CDmAttribute* a = e->m_pAttributes; a; a = a->NextAttribute()) {
            if (!ShouldTraverse(a, depth)) continue;
            if (a->GetType() == AT_ELEMENT) {
                if (CDmElement* child = a->GetValueElement()) stack.push_back(child);
            } else if (a->GetType() == AT_ELEMENT_ARRAY) {
                const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
                // Pushed from the back so that the first array entry is the first to be popped.
                for (int i = handles.Count(); --i >= 0;)
                    if (CDmElement* child = g_pDataModel->GetElement(handles[i])) stack.push_back(child);
            }
        }
    }
}

// Attributes ------------------------------------------------------------------------

void CDmElement::LinkAttribute(CDmAttribute* attribute) {
    // New attributes go to the head, so the list runs from newest to oldest. Code that needs
    // creation order has to walk it backwards, as CopyAttributesTo does.
    attribute->SetNextAttribute(m_pAttributes);
    m_pAttributes = attribute;
}

// Walks the links and not the attributes, so removing the head needs no special case. The
// attribute is only detached, not destroyed, and one that is not in the list changes nothing.
void CDmElement::UnlinkAttribute(CDmAttribute* attribute) {
    for (CDmAttribute** link = &m_pAttributes; *link; link = &(*link)->m_pNext) {
        if (*link == attribute) {
            *link = attribute->NextAttribute();
            attribute->SetNextAttribute(nullptr);
            return;
        }
    }
}

int CDmElement::AttributeCount() const {
    int count = 0;
    for (CDmAttribute* a = m_pAttributes; a; a = a->NextAttribute()) ++count;
    return count;
}

CDmAttribute* CDmElement::FindAttribute(CUtlSymbolLarge name) const {
    if (!name.IsValid()) return nullptr;
    for (CDmAttribute* a = m_pAttributes; a; a = a->NextAttribute())
        if (a->GetNameSymbol() == name) return a;
    return nullptr;
}

// FindSymbol only looks up, so asking for an unknown name does not add it to the symbol table. The
// invalid symbol it gives then ends the search at once.
CDmAttribute* CDmElement::FindAttribute(const char* name) const {
    if (!name) return nullptr;
    return FindAttribute(g_pDataModel->FindSymbol(name));
}

// AT_UNKNOWN as the type accepts an attribute of any type.
CDmAttribute* CDmElement::FindTypedAttribute(const char* name, DmAttributeType_t type) const {
    CDmAttribute* a = FindAttribute(name);
    if (!a || (type != AT_UNKNOWN && a->GetType() != type)) return nullptr;
    return a;
}

// Refuses a name that already exists, whatever its type; AddAttribute is the call that accepts
// one.
CDmAttribute* CDmElement::CreateAttribute(const char* name, DmAttributeType_t type) {
    if (!name || type <= AT_UNKNOWN || type >= AT_TYPE_COUNT || FindAttribute(name)) return nullptr;
    MarkDirty(true);
    CDmAttribute* attribute;
    {
        // Undo is off while the attribute is built, so the whole creation is covered by the one
        // record added below, after the attribute is linked.
        CUndoSuspendGuard suspend;
        attribute = CDmAttribute::CreateAttribute(this, type, name);
    }
    if (!attribute) return nullptr;
    LinkAttribute(attribute);
    if (g_pDataModel->IsUndoEnabledForElement(this))
        g_pDataModel->AddUndoElement(MakeUndoAttributeAddRemove(attribute, false));
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    return attribute;
}

// Can be repeated: an attribute of that name and type is returned as it is, with its value. The
// same name with another type gives null and leaves the attribute unchanged.
CDmAttribute* CDmElement::AddAttribute(const char* name, DmAttributeType_t type) {
    if (CDmAttribute* existing = FindAttribute(name)) return existing->GetType() == type ? existing : nullptr;
    return CreateAttribute(name, type);
}

// The caller provides the memory for the value and must keep it valid as long as the attribute
// exists. Such an attribute cannot be taken away with RemoveAttributeByPtr; it goes with the
// element.
CDmAttribute* CDmElement::AddExternalAttribute(const char* name, DmAttributeType_t type, void* memory) {
    if (!name || !memory || type <= AT_UNKNOWN || type >= AT_TYPE_COUNT || FindAttribute(name)) return nullptr;
    MarkDirty(true);
    CDmAttribute* attribute = CDmAttribute::CreateExternalAttribute(this, type, name, memory);
    if (!attribute) return nullptr;
    LinkAttribute(attribute);
    if (g_pDataModel->IsUndoEnabledForElement(this))
        g_pDataModel->AddUndoElement(MakeUndoAttributeAddRemove(attribute, false));
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    return attribute;
}

// Accepts only attributes that this element owns, that are not external and that may be modified
// now. The steps are reset, unlink, then hand over: with an undo record the attribute belongs to
// that record, and without one it is destroyed here.
bool CDmElement::RemoveAttributeByPtr(CDmAttribute* attribute) {
    if (!attribute || attribute->GetOwner() != this || attribute->IsFlagSet(FATTRIB_EXTERNAL)) return false;
    if (!attribute->ModificationAllowed()) return false;
    MarkDirty(true);
    // Resetting first releases element references through the usual path.
    attribute->SetToDefaultValue();
    UnlinkAttribute(attribute);
    CUndoElement* record = nullptr;
    if (g_pDataModel->IsUndoEnabledForElement(this)) record = MakeUndoAttributeAddRemove(attribute, true);
    if (record)
        g_pDataModel->AddUndoElement(record);  // the record keeps the attribute
    else
        CDmAttribute::DestroyAttribute(attribute);
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    return true;
}

bool CDmElement::RemoveAttribute(const char* name) { return RemoveAttributeByPtr(FindAttribute(name)); }

bool CDmElement::RenameAttribute(const char* oldName, const char* newName) {
    CDmAttribute* a = FindAttribute(oldName);
    return a && a->SetName(newName);
}

bool CDmElement::ConvertAttributeToTime(const char* name) {
    CDmAttribute* a = FindAttribute(name);
    return a && a->ChangeType(AT_TIME);
}

// Each attribute leaves the list before it is destroyed, so the list never leads to a dead one.
// External attributes, the name among them, are included, and no undo records are made.
void CDmElement::DestroyAllAttributes() {
    CUndoSuspendGuard suspend;
    while (CDmAttribute* a = m_pAttributes) {
        m_pAttributes = a->NextAttribute();
        if (a == m_pNameAttribute) m_pNameAttribute = nullptr;
        CDmAttribute::DestroyAttribute(a);
    }
}

// Named value access -------------------------------------------------------------------

int CDmElement::GetValueInt(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueInt() : 0;
}
// The default is for a missing attribute only. One that exists is asked for its value even if its
// type is another one.
int CDmElement::GetValueIntOr(const char* name, int defaultValue) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueInt() : defaultValue;
}
float CDmElement::GetValueFloat(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueFloat() : 0.0f;
}
float CDmElement::GetValueFloatOr(const char* name, float defaultValue) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueFloat() : defaultValue;
}
bool CDmElement::GetValueBool(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueBool() : false;
}
bool CDmElement::GetValueBoolOr(const char* name, bool defaultValue) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueBool() : defaultValue;
}
DmeTime_t CDmElement::GetValueTime(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueTime() : DMETIME_ZERO;
}
// Never returns null: a missing attribute and a null text both give an empty string.
const char* CDmElement::GetValueString(const char* name) const {
    const CDmAttribute* a = FindAttribute(name);
    const char* text = a ? a->GetValueString() : nullptr;
    return text ? text : "";
}
CUtlSymbolLarge CDmElement::GetValueSymbol(const char* name) const { return GetValue<CUtlSymbolLarge>(name); }
CUtlSymbolLarge CDmElement::GetValueSymbolOr(const char* name, CUtlSymbolLarge defaultValue) const {
    const CDmAttribute* a = FindAttribute(name);
    return a ? a->GetValueSymbol() : defaultValue;
}
const Color& CDmElement::GetValueColorOr(const char* name, const Color& defaultValue) const {
    return GetValue<Color>(name, defaultValue);
}
const Vector& CDmElement::GetValueVector(const char* name) const { return GetValue<Vector>(name); }
const Quaternion& CDmElement::GetValueQuaternionOr(const char* name, const Quaternion& defaultValue) const {
    return GetValue<Quaternion>(name, defaultValue);
}
DmElementHandle_t CDmElement::GetValueElementHandle(const char* name) const {
    return GetValue<DmElementHandle_t>(name);
}

// Creates the attribute if it is missing; one that exists keeps its type. Int, float, bool and
// time accept one another, and so do the two rotation types, while any other mismatch returns null
// and changes nothing. SetValueInt on a float attribute therefore goes through and the attribute
// stays a float, but on a string attribute it gives null.
template <class T>
CDmAttribute* CDmElement::SetNamedValue(const char* name, DmAttributeType_t type, const T& value) {
    CDmAttribute* a = FindAttribute(name);
    if (!a) a = CreateAttribute(name, type);
    if (!a) return nullptr;
    const DmAttributeType_t actual = a->GetType();
    const bool numeric = type == AT_INT || type == AT_FLOAT || type == AT_BOOL || type == AT_TIME;
    const bool actualNumeric = actual == AT_INT || actual == AT_FLOAT || actual == AT_BOOL || actual == AT_TIME;
    const bool rotation = (type == AT_QANGLE || type == AT_QUATERNION) && (actual == AT_QANGLE || actual == AT_QUATERNION);
    if (actual != type && !(numeric && actualNumeric) && !rotation) return nullptr;
    a->SetValue<T>(value);
    return a;
}

CDmAttribute* CDmElement::SetValueInt(const char* name, int v) { return SetNamedValue(name, AT_INT, v); }
CDmAttribute* CDmElement::SetValueFloat(const char* name, float v) { return SetNamedValue(name, AT_FLOAT, v); }
CDmAttribute* CDmElement::SetValueBool(const char* name, bool v) { return SetNamedValue(name, AT_BOOL, v); }
CDmAttribute* CDmElement::SetValueTime(const char* name, DmeTime_t v) { return SetNamedValue(name, AT_TIME, v); }
CDmAttribute* CDmElement::SetValueColor(const char* name, const Color& v) { return SetNamedValue(name, AT_COLOR, v); }
CDmAttribute* CDmElement::SetValueVector2D(const char* name, const Vector2D& v) {
    return SetNamedValue(name, AT_VECTOR2, v);
}
CDmAttribute* CDmElement::SetValueVector(const char* name, const Vector& v) { return SetNamedValue(name, AT_VECTOR3, v); }
CDmAttribute* CDmElement::SetValueVector4D(const char* name, const Vector4D& v) {
    return SetNamedValue(name, AT_VECTOR4, v);
}
CDmAttribute* CDmElement::SetValueQAngle(const char* name, const QAngle& v) { return SetNamedValue(name, AT_QANGLE, v); }
CDmAttribute* CDmElement::SetValueQuaternion(const char* name, const Quaternion& v) {
    return SetNamedValue(name, AT_QUATERNION, v);
}
CDmAttribute* CDmElement::SetValueMatrix(const char* name, const KMatrix& v) { return SetNamedValue(name, AT_MATRIX, v); }
CDmAttribute* CDmElement::SetValueSymbol(const char* name, CUtlSymbolLarge v) {
    return SetNamedValue(name, AT_STRING, v);
}
CDmAttribute* CDmElement::SetValueString(const char* name, const char* v) {
    return SetNamedValue(name, AT_STRING, g_pDataModel->GetSymbol(v ? v : ""));
}
// Needs an exact type match. A pointer and a length do not fit the single value that SetNamedValue
// passes on.
CDmAttribute* CDmElement::SetValueBinary(const char* name, const void* data, int length) {
    CDmAttribute* a = FindAttribute(name);
    if (!a) a = CreateAttribute(name, AT_BINARY);
    if (!a || a->GetType() != AT_BINARY) return nullptr;
    a->SetValueBinary(data, length);
    return a;
}
CDmAttribute* CDmElement::SetValueElementHandle(const char* name, DmElementHandle_t v) {
    return SetNamedValue(name, AT_ELEMENT, v);
}
CDmAttribute* CDmElement::SetValueElement(const char* name, CDmElement* v) {
    return SetValueElementHandle(name, v ? v->GetHandle() : DMELEMENT_HANDLE_INVALID);
}
// The Init functions set a value only where the attribute does not exist yet. Null may therefore
// simply mean that it was already there, and its value is untouched.
CDmAttribute* CDmElement::InitValueInt(const char* name, int v) {
    return FindAttribute(name) ? nullptr : SetValueInt(name, v);
}
CDmAttribute* CDmElement::InitValueBool(const char* name, bool v) {
    return FindAttribute(name) ? nullptr : SetValueBool(name, v);
}
CDmAttribute* CDmElement::InitValueFloat(const char* name, float v) {
    return FindAttribute(name) ? nullptr : SetValueFloat(name, v);
}
CDmAttribute* CDmElement::InitValueSymbol(CUtlSymbolLarge v) {
    return FindAttribute("filename") ? nullptr : SetValueSymbol("filename", v);
}

const CUtlVector<DmElementHandle_t>& CDmElement::GetLayersArray() const {
    return GetValue<CUtlVector<DmElementHandle_t>>("layers");
}
const CUtlVector<DmeTime_t>& CDmElement::GetTimesArray() const { return GetValue<CUtlVector<DmeTime_t>>("times"); }
const CUtlVector<float>& CDmElement::GetValuesFloatArray() const { return GetValue<CUtlVector<float>>("values"); }
Color CDmElement::GetTreeColor() const { return GetValue<Color>("treeColor", Color(0, 0, 0, 255)); }

// Walks --------------------------------------------------------------------------------

// Depth-first over the referrer lists with an explicit stack: reference
// chains come from files, so their length is the input's to choose.
bool CDmElement::FindReferringPath(DmElementHandle_t target, std::vector<ElementPathItem_t>& path,
                                   TraversalDepth_t depth) const {
    // The path starts with the element that refers to this one directly and ends with the target.
    // If T refers to A and A refers to this element, the result is A, then T. On failure it is
    // empty. Each item names the referring attribute and the position in its array, or -1 for a
    // single reference.
    path.clear();
    struct Frame {
        const CDmElement* element;
        size_t next;  // next referrer to try
    };
    // Elements entered once are not entered again: plain depth-first search
    // still finds a path when one exists, in time linear in the references.
    std::set<DmElementHandle_t> entered{GetHandle()};
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        // This reference becomes invalid when the stack grows at the end of the loop, so nothing
        // may use it after that.
        Frame& frame = stack.back();
        const std::vector<DmAttributeHandle_t>& referrers = frame.element->ReferenceRecord().m_Referrers;
        if (frame.next >= referrers.size()) {
            // The starting frame has no path item, so the path is one shorter than the stack.
            // Popping for the first frame as well would remove an item that does not exist.
            if (stack.size() > 1) path.pop_back();
            stack.pop_back();
            continue;
        }
        // The position moves on before any test, so the early exits below cannot meet the same
        // referrer again.
        const DmAttributeHandle_t ah = referrers[frame.next++];
        CDmAttribute* attribute = g_pDataModel->GetAttribute(ah);
        if (!attribute || !ShouldTraverse(attribute, depth) || !attribute->GetOwner()) continue;
        const CDmElement* owner = attribute->GetOwner();
        int index = -1;
        if (attribute->GetType() == AT_ELEMENT_ARRAY)
            index = attribute->GetValue<CUtlVector<DmElementHandle_t>>().Find(frame.element->GetHandle());
        const DmElementHandle_t ownerHandle = owner->GetHandle();
        // Tested before the entered set, so asking for a path from an element back to itself works
        // when it is part of a cycle.
        if (ownerHandle == target) {
            path.push_back({ownerHandle, ah, index});
            return true;
        }
        if (!entered.insert(ownerHandle).second) continue;
        path.push_back({ownerHandle, ah, index});
        stack.push_back({owner, 0});
    }
    return false;
}

// Attributes that only the destination has stay as they are, and one with the same name but
// another type is skipped. Nothing done here can be undone step by step, as undo is suspended
// throughout.
void CDmElement::CopyAttributesTo(CDmElement* destination, TraversalDepth_t depth) const {
    if (!destination || destination == this) return;
    CUndoSuspendGuard suspend;
    // Starting with this pair makes references from the source to itself point to the destination.
    std::map<DmElementHandle_t, DmElementHandle_t> copies{{GetHandle(), destination->GetHandle()}};
    // Elements still to fill, worked off in order: no recursion, so deep
    // element trees cannot exhaust the stack.
    std::vector<std::pair<const CDmElement*, CDmElement*>> pending{{this, destination}};

    // Gives the handle that the copy should hold. An element copied earlier leads to its copy, so
    // two references to B both end at the same new element. Otherwise the old handle is kept if
    // the element is not loaded, is not to be traversed or has "shared" set.
    auto map = [&](DmElementHandle_t h, bool traverse) -> DmElementHandle_t {
        auto it = copies.find(h);
        if (it != copies.end()) return it->second;
        CDmElement* source = g_pDataModel->GetElement(h);
        if (!source || !traverse || source->GetValueBool("shared")) return h;
        const DmElementHandle_t copy =
            g_pDataModel->CreateElement(source->GetType(), source->GetName(), source->GetFileId());
        CDmElement* target = g_pDataModel->GetElement(copy);
        if (!target) return h;
        // Recorded before the new element is filled, so a cycle leads back to the copy and does
        // not create another.
        copies[h] = copy;
        pending.emplace_back(source, target);
        return copy;
    };

    // Counts by index and copies the pointers out, because map appends to pending during the loop
    // and can move its storage.
    for (size_t next = 0; next < pending.size(); ++next) {
        const CDmElement* from = pending[next].first;
        CDmElement* to = pending[next].second;
        // Oldest attribute first, so the copy lists them in the same order.
        std::vector<const CDmAttribute*> order;
        for (const CDmAttribute* a = from->FirstAttribute(); a; a = a->NextAttribute()) order.push_back(a);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const CDmAttribute* a = *it;
            CDmAttribute* d = to->AddAttribute(a->GetName(), a->GetType());
            if (!d) continue;
            const bool readOnly = d->IsFlagSet(FATTRIB_READONLY);
            // The flag would stand in the way of the copied value, so it is lifted for the
            // assignment and put back afterwards.
            d->RemoveFlag(FATTRIB_READONLY);
            const bool traverse = ShouldTraverse(a, depth);
            if (a->GetType() == AT_ELEMENT) {
                d->SetElementTypeSymbol(a->GetElementTypeSymbol());
                d->SetValueElementHandle(map(a->GetValueElementHandle(), traverse));
            } else if (a->GetType() == AT_ELEMENT_ARRAY) {
                d->SetElementTypeSymbol(a->GetElementTypeSymbol());
                CUtlVector<DmElementHandle_t> mapped;
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
                    mapped.AddToTail(map(h, traverse));
                CDmArrayAttributeOp<DmElementHandle_t>(d).CopyFromVector(mapped);
            } else {
                GetAttributeOp(d->GetType())->SetValueFromType(d, a->GetType(), a->GetValueUntyped());
            }
            if (readOnly) d->AddFlag(FATTRIB_READONLY);
        }
    }
}

// Moves only elements that are in the same file as this one at the start. An element of another
// file is a border: it stays, and nothing is reached through it.
void CDmElement::SetFileIdRecursive(DmFileId_t fileId) {
    const DmFileId_t from = m_FileId;
    std::set<DmElementHandle_t> visited;
    std::vector<CDmElement*> stack{this};
    while (!stack.empty()) {
        CDmElement* e = stack.back();
        stack.pop_back();
        // The file test alone would not end a cycle when the new file equals the old one, since
        // SetFileIdInternal then changes nothing. The visited set covers that case.
        if (!visited.insert(e->GetHandle()).second || e->GetFileId() != from) continue;
        e->SetFileIdInternal(fileId);
        for (CDmAttribute* a = e->m_pAttributes; a; a = a->NextAttribute()) {
            if (!ShouldTraverse(a, TD_DEEP)) continue;
            if (a->GetType() == AT_ELEMENT) {
                if (CDmElement* child = a->GetValueElement()) stack.push_back(child);
            } else if (a->GetType() == AT_ELEMENT_ARRAY) {
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
                    if (CDmElement* child = g_pDataModel->GetElement(h)) stack.push_back(child);
            }
        }
    }
}

// A worklist instead of recursion: element trees come from files.
int CDmElement::EstimateMemoryUsage(TraversalDepth_t depth, DmMemoryWalk_t* walk) const {
    // A caller that passes the same walk to several calls has each element counted once over all
    // of them; an element already visited gives 0. Without a walk the count covers this call
    // alone.
    DmMemoryWalk_t local;
    if (!walk) walk = &local;
    if (!walk->Visit(GetHandle())) return 0;
    int bytes = 0;
    std::vector<const CDmElement*> pending{this};
    while (!pending.empty()) {
        const CDmElement* e = pending.back();
        pending.pop_back();
        // Derived classes add the amount by which their object is larger than CDmElement, so one
        // that is 40 bytes larger counts 116.
        bytes += 76 + (e->ObjectSize() - int(sizeof(CDmElement)));
        const size_t referrers = e->m_Ref.m_Referrers.size();
        // The first referrer adds nothing; five referrers add 4 * 8 = 32 bytes.
        if (referrers > 1) bytes += int(referrers - 1) * 8;
        for (const CDmAttribute* a = e->m_pAttributes; a; a = a->NextAttribute()) {
            bytes += a->EstimateMemoryUsage(depth, nullptr);
            if (!ShouldTraverse(a, depth)) continue;
            auto reach = [&](DmElementHandle_t h) {
                const CDmElement* child = g_pDataModel->GetElement(h);
                // Marked when it is queued and not when it is processed, so an element reached
                // from two sides is queued once.
                if (child && walk->Visit(h)) pending.push_back(child);
            };
            if (a->GetType() == AT_ELEMENT) reach(a->GetValueElementHandle());
            else if (a->GetType() == AT_ELEMENT_ARRAY)
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>()) reach(h);
        }
    }
    return bytes;
}

// Free helpers --------------------------------------------------------------------------

CDmElement* GetElementUntyped(DmElementHandle_t handle) { return g_pDataModel->GetElement(handle); }

// Does not add the text when it is unknown, unlike the function below.
CUtlSymbolLarge FindDataModelSymbol(const char* text) { return g_pDataModel->FindSymbol(text); }
CUtlSymbolLarge FindDataModelSymbolOrAdd(const char* text) { return g_pDataModel->GetSymbol(text); }

DmElementHandle_t CreateElementUntyped(CUtlSymbolLarge type, const char* name, DmFileId_t fileId) {
    return g_pDataModel->CreateElement(type, name, fileId);
}

namespace {
// Stricter than the named setters: AddAttribute wants the exact type, so an existing attribute of
// another type makes this fail without a change. The flag is set on an attribute that already
// existed as well.
template <class T>
bool SetFlagged(CDmElement* element, const char* name, DmAttributeType_t type, const T& value) {
    if (!element || !name) return false;
    CDmAttribute* a = element->AddAttribute(name, type);
    if (!a) return false;
    a->SetValue<T>(value);
    a->AddFlag(FATTRIB_USERDEFINED);
    return true;
}
}  // namespace

bool SetValueVector2DFlagged(CDmElement* element, const char* name, const Vector2D& value) {
    return SetFlagged(element, name, AT_VECTOR2, value);
}
bool SetValueVector4DFlagged(CDmElement* element, const char* name, const Vector4D& value) {
    return SetFlagged(element, name, AT_VECTOR4, value);
}
bool SetValueMatrixFlagged(CDmElement* element, const char* name, const KMatrix& value) {
    return SetFlagged(element, name, AT_MATRIX, value);
}

// Appends to out without clearing it. An owner that refers through several attributes is added
// once per call, but one that out already held is not recognised. An invalid attribute name
// accepts references through any attribute.
void CollectReferencingElementsUntyped(std::vector<CDmElement*>& out, const CDmElement* element,
                                       CUtlSymbolLarge attributeName, bool sameFileOnly) {
    if (!element) return;
    std::set<const CDmElement*> seen;
    for (DmAttributeHandle_t ah : element->ReferenceRecord().m_Referrers) {
        CDmAttribute* a = g_pDataModel->GetAttribute(ah);
        if (!a || (attributeName.IsValid() && a->GetNameSymbol() != attributeName)) continue;
        CDmElement* owner = a->GetOwner();
        if (!owner || (sameFileOnly && owner->GetFileId() != element->GetFileId())) continue;
        if (seen.insert(owner).second) out.push_back(owner);
    }
}

// Destroys what can be reached at this depth, even elements that others outside still refer to.
// Each stack entry is met twice: first its children are pushed, then, once they are done, its own
// handle is noted. For a root with the array [A, B] and A referring to C, the order is B, C, A,
// root.
void DestroyElementRecursive(CDmElement* element, TraversalDepth_t depth) {
    if (!element) return;
    // Collect in post-order (children first), hiding each handle while it is
    // visited so cycles stop; then destroy in that order.
    std::vector<DmElementHandle_t> order;
    std::vector<std::pair<CDmElement*, bool>> stack{{element, false}};
    std::set<DmElementHandle_t> visited{element->GetHandle()};
    while (!stack.empty()) {
        // The entry is copied out, and the mark below is set before the children are pushed,
        // because pushing can move the stack's storage.
        auto [e, expanded] = stack.back();
        if (expanded) {
            stack.pop_back();
            order.push_back(e->GetHandle());
            continue;
        }
        stack.back().second = true;
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
            if (!ShouldTraverse(a, depth)) continue;
            auto push = [&](DmElementHandle_t h) {
                CDmElement* child = g_pDataModel->GetElement(h);
                if (child && visited.insert(h).second) stack.push_back({child, false});
            };
            if (a->GetType() == AT_ELEMENT) push(a->GetValueElementHandle());
            else if (a->GetType() == AT_ELEMENT_ARRAY)
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>()) push(h);
        }
    }
    // Destruction waits until the walk is over, as the walk still reads attributes of the elements
    // it has noted.
    for (DmElementHandle_t h : order) g_pDataModel->DestroyElement(h);
}

void NotifyElementReferrers(DmElementHandle_t handle, CDmAttribute* changedAttribute) {
    const DmElementReference_t* ref = g_pDataModel->GetReferenceRecord(handle);
    if (!ref) return;
    // Works on a copy of the list, since the owners' reactions may add or drop references. Each
    // handle is resolved again inside the loop, so an attribute that disappeared in the meantime
    // is skipped.
    const std::vector<DmAttributeHandle_t> referrers = ref->m_Referrers;
    for (DmAttributeHandle_t ah : referrers) {
        CDmAttribute* a = g_pDataModel->GetAttribute(ah);
        if (!a || a->IsFlagSet(FATTRIB_NEVERCOPY) || !a->GetOwner()) continue;
        a->GetOwner()->NotifyAttributeChanged(a);
    }
}
