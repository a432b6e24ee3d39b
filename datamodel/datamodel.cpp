/*
 * Keeps the elements, attributes, symbols, factories and files of the data model and gives them
 * out as handles that can go stale without harm. A handle leads through a HandleTable to its
 * object; ids lead to handles through m_IdMap, or through the placeholder maps while no object has
 * the id yet. CreateElement and DestroyElementNow keep these tables, the live count and the
 * reference records in step. RemoveUnreferencedElements later frees or hides what the reference
 * counts no longer hold. Undo and notification calls pass on to g_pUndoManager, and the guards at
 * the end switch undo or open a scope until Release puts things back.
 */
#include "datamodel/datamodel.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "datamodel/factory.h"
#include "datamodel/framework.h"
#include "datamodel/undohooks.h"
#include "datamodel/undomanager.h"
#include "foundation/strtools.h"
#include "foundation/utlsymbollarge.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"
#include "platform/filesystem/filesystem.h"

namespace {

// Shares a word with the serial number, so code that compares or raises a serial masks it off
// first. In a handle table it marks an entry whose object must not be seen; in the file table it
// marks a slot that is free.
constexpr uint32_t kHiddenBit = 0x80000000u;

// Element ids come from a fixed-seed generator so that runs are reproducible;
// the data model skips ids already in use.
std::mt19937_64& IdGenerator() {
    // A function-local static is built on first use, so ids can be made during the start-up of
    // other static objects too.
    static std::mt19937_64 generator(0x7a11c0de5eedull);
    return generator;
}

// A handle holds the table index in its low DMHANDLE_INDEX_BITS bits and the serial above them.
// The two functions split what Allocate packs.
uint32_t IndexOf(uint32_t handle) { return handle & DMHANDLE_INDEX_MASK; }
uint32_t SerialOf(uint32_t handle) { return handle >> DMHANDLE_INDEX_BITS; }

}  // namespace

// Draws two 64-bit numbers, copies them into the 16 bytes and then overwrites the version and
// variant bits. Nothing is checked for uniqueness here: CreateElement repeats the call until the
// id is free.
void CreateUniqueId(DmObjectId_t* id) {
    const uint64_t a = IdGenerator()(), b = IdGenerator()();
    std::memcpy(id->m_Value, &a, 8);
    std::memcpy(id->m_Value + 8, &b, 8);
    // Version 4, variant 1 in the UUID's byte order.
    id->m_Value[7] = uint8_t((id->m_Value[7] & 0x0f) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10: 0xE5 becomes 0x25 and then 0xA5.
    id->m_Value[8] = uint8_t((id->m_Value[8] & 0x3f) | 0x80);
}

// Starts the sequence again from its first id. Elements still alive from before would meet the
// same ids again, which is why CDataModel::Reset calls this after it has emptied its tables.
void ResetUniqueIdGenerator() { IdGenerator().seed(0x7a11c0de5eedull); }

// Handle tables ----------------------------------------------------------------------

uint32_t CDataModel::HandleTable::Allocate(void* object) {
    // Freed indices are reused oldest first, which spreads the serials over many entries instead
    // of using up one of them quickly.
    uint32_t index;
    if (!m_FreeIndices.empty()) {
        index = m_FreeIndices.front();
        m_FreeIndices.pop_front();
    } else {
        // The highest index handed out is DMHANDLE_INDEX_MASK - 1. An index of all ones is never
        // used, so no packed handle can equal 0xffffffff, the value that means failure.
        if (m_Entries.size() > DMHANDLE_INDEX_MASK - 1) return 0xffffffffu;
        index = uint32_t(m_Entries.size());
        m_Entries.push_back({});
    }
    HandleEntry& entry = m_Entries[index];
    // The serial itself was raised in Free, so clearing the bit is enough to make a new handle
    // differ from the ones given out before for this index.
    entry.m_nSerial &= ~kHiddenBit;
    entry.m_pObject = object;
    return (entry.m_nSerial << DMHANDLE_INDEX_BITS) | index;
}

// Raises the serial so that old handles stop matching. With serial 0 at index 7, the entry becomes
// serial 1 and hidden; a handle with serial 0 then fails in Find, and the next Allocate of index 7
// returns serial 1. Freeing the same handle twice does nothing the second time.
void CDataModel::HandleTable::Free(uint32_t handle) {
    HandleEntry* entry = Find(handle);
    if (!entry) return;
    const uint32_t serial = (entry->m_nSerial & ~kHiddenBit) + 1;
    entry->m_nSerial = serial | kHiddenBit;
    entry->m_pObject = nullptr;
    // An index whose serial is used up retires, so no old handle can match it.
    if (serial < m_nSerialLimit) m_FreeIndices.push_back(IndexOf(handle));
}

CDataModel::HandleEntry* CDataModel::HandleTable::Find(uint32_t handle) {
    return const_cast<HandleEntry*>(static_cast<const HandleTable*>(this)->Find(handle));
}

// Matches index and serial but ignores the hidden bit, so hidden elements and placeholders are
// found. Get adds the hidden test for callers that want a visible object.
const CDataModel::HandleEntry* CDataModel::HandleTable::Find(uint32_t handle) const {
    if (handle == 0xffffffffu) return nullptr;
    const uint32_t index = IndexOf(handle);
    if (index >= m_Entries.size()) return nullptr;
    const HandleEntry& entry = m_Entries[index];
    if ((entry.m_nSerial & ~kHiddenBit) != SerialOf(handle)) return nullptr;
    return &entry;
}

void* CDataModel::HandleTable::Get(uint32_t handle) const {
    const HandleEntry* entry = Find(handle);
    if (!entry || (entry->m_nSerial & kHiddenBit)) return nullptr;
    return entry->m_pObject;
}

void CDataModel::HandleTable::SetHidden(uint32_t handle, bool hidden) {
    if (HandleEntry* entry = Find(handle)) {
        if (hidden)
            entry->m_nSerial |= kHiddenBit;
        else
            entry->m_nSerial &= ~kHiddenBit;
    }
}

// The serials go with the entries, so numbering starts again at 0 and a handle kept from before
// could match a new object. No handle may be held across a clear.
void CDataModel::HandleTable::Clear() {
    m_Entries.clear();
    m_FreeIndices.clear();
}

// Construction -----------------------------------------------------------------------

CDataModel::CDataModel()
    : m_pSymbols(std::make_unique<CUtlSymbolTableLarge>(false)),
      m_ElementHandles(1023),
      m_AttributeHandles(1023) {}

// Reports what is left but frees no element. The process-wide instance below is never deleted, so
// its report at exit comes from Shutdown.
CDataModel::~CDataModel() {
    if (m_nLiveElements > 0) Msg("Leaking %i elements\n", m_nLiveElements);
}

// Undo and redo records are wiped before the count is read because they may hold elements.
// Elements that remain are reported and left in memory.
void CDataModel::Shutdown() {
    g_pUndoManager->WipeUndo();
    g_pUndoManager->WipeRedo();
    if (m_nLiveElements > 0) Warning("CDataModel:  %i elements left in memory!!!\n", m_nLiveElements);
}

// Returns the model to an empty state but keeps the symbols, the registered factories and the
// default factory. It destroys through DestroyElementNow, which does not test the framework's
// phase as DestroyElement does.
void CDataModel::Reset() {
    // Undo records hold references and hidden elements: they go first.
    g_pUndoManager->Reset();
    m_bUndoEnabled = false;
    // Remove files first (their elements go with them), then any element
    // that belongs to no file.
    for (int i = 0; i < NumFileIds(); ++i) {
        // GetFileId is asked on each turn because slots of removed files stay in the table and
        // answer with the invalid id.
        const DmFileId_t id = GetFileId(i);
        if (id != DMFILEID_INVALID) RemoveFileId(id);
    }
    // The walk goes by index and tests the object each time, since destroying one element can
    // destroy others further on. Hidden elements still have an object here, so they are destroyed
    // as well.
    for (int i = 0; i < m_ElementHandles.Size(); ++i) {
        const HandleEntry& entry = m_ElementHandles.Entry(i);
        if (!entry.m_pObject) continue;
        CDmElement* element = static_cast<CDmElement*>(entry.m_pObject);
        DestroyElementNow(element, DMDESTROY_FREE_HANDLE);
    }
    m_ElementHandles.Clear();
    m_AttributeHandles.Clear();
    m_nLiveElements = 0;
    m_IdMap.Clear();
    m_Placeholders.clear();
    m_PlaceholderIds.Clear();
    m_Files.clear();
    m_FreeFileIndices.clear();
    m_nState &= ~(DMSTATE_UNSERIALIZING | DMSTATE_DEFAULT_FACTORY_IN_USE | DMSTATE_CREATE_UNTYPED |
                  DMSTATE_REAL_FACTORY_USED | DMSTATE_UNREFERENCED_MAY_EXIST);
    m_nChangeFlags = 0;
    m_pStringConversion = nullptr;
    m_pArraySeparator = nullptr;
    ResetUniqueIdGenerator();
}

// Symbols -----------------------------------------------------------------------------

CUtlSymbolLarge CDataModel::GetSymbol(const char* text) { return m_pSymbols->AddString(text ? text : ""); }
// Looks the text up without adding it, so a query for an unknown name does not grow the table.
// GetSymbol adds it. Both treat null as the empty string.
CUtlSymbolLarge CDataModel::FindSymbol(const char* text) const { return m_pSymbols->Find(text ? text : ""); }
const char* CDataModel::GetString(CUtlSymbolLarge symbol) const { return m_pSymbols->String(symbol); }

// Factories -----------------------------------------------------------------------------

void CDataModel::AddElementFactory(CUtlSymbolLarge type, IDmElementFactory* factory) {
    if (!factory || !type.IsValid()) return;
    // The warning does not stop the call: the new factory replaces the old one for later lookups.
    // Elements already made keep the factory stored in them, and DestroyElementNow returns them to
    // that one.
    if (m_Factories.count(type)) Warning("Factory for element type '%s' already exists\n", GetString(type));
    m_Factories[type] = factory;
}

IDmElementFactory* CDataModel::FindElementFactory(CUtlSymbolLarge type) const {
    auto it = m_Factories.find(type);
    return it == m_Factories.end() ? nullptr : it->second;
}

// A name that was never made a symbol cannot have a factory, so the lookup ends there without
// searching the map.
IDmElementFactory* CDataModel::FindElementFactory(const char* typeName) const {
    const CUtlSymbolLarge symbol = FindSymbol(typeName);
    return symbol.IsValid() ? FindElementFactory(symbol) : nullptr;
}

bool CDataModel::IsFactoryInstalled(const char* typeName) const { return FindElementFactory(typeName) != nullptr; }

// CreateElement sets the in-use bit while it works with the default factory. A change asked for in
// that time is ignored without a message.
void CDataModel::SetDefaultElementFactory(IDmElementFactory* factory) {
    if (m_nState & DMSTATE_DEFAULT_FACTORY_IN_USE) return;
    m_pDefaultFactory = factory;
}

// The index is a position in the map's own iteration order, reached by stepping from the start.
// Adding a factory can shift it, so it is good for a listing but not for keeping.
IDmElementFactory* CDataModel::GetFactory(int index) const {
    if (index < 0 || index >= GetFactoryCount()) return nullptr;
    auto it = m_Factories.begin();
    std::advance(it, index);
    return it->second;
}

// Allowing untyped creation has no effect once a registered factory has made an element; that bit
// stays set until Reset. Turning it off works at any time.
void CDataModel::SetAllowUnknownElementTypes(bool allow) {
    if (allow && !(m_nState & DMSTATE_REAL_FACTORY_USED))
        m_nState |= DMSTATE_CREATE_UNTYPED;
    else if (!allow)
        m_nState &= ~DMSTATE_CREATE_UNTYPED;
}

void CDataModel::AddElementFactoryListener(const char* typeName, IDmElementFactoryListener* listener) {
    if (IDmElementFactory* f = typeName ? FindElementFactory(typeName) : nullptr) f->AddListener(listener);
}
void CDataModel::RemoveElementFactoryListener(const char* typeName, IDmElementFactoryListener* listener) {
    if (IDmElementFactory* f = typeName ? FindElementFactory(typeName) : nullptr) f->RemoveListener(listener);
}

// Elements -------------------------------------------------------------------------------

DmElementHandle_t CDataModel::CreateElement(const char* typeName, const char* name, DmFileId_t fileId,
                                            const DmObjectId_t* id) {
    // A null type name gives a plain "DmElement". The name is added as a symbol even if no factory
    // knows it, because the default factory needs it as the element's type.
    return CreateElement(GetSymbol(typeName ? typeName : "DmElement"), name, fileId, id);
}

// Settles the id, picks the factory, obtains a handle, lets the factory build the object and then
// connects it to the tables. A failure returns the invalid handle after undoing what was reserved
// up to that point.
DmElementHandle_t CDataModel::CreateElement(CUtlSymbolLarge type, const char* name, DmFileId_t fileId,
                                            const DmObjectId_t* id) {
    if (g_pDmElementFramework->GetPhase() != PH_EDIT) return DMELEMENT_HANDLE_INVALID;
    // A file id that no longer resolves is not an error: the element is made without a file.
    if (fileId != DMFILEID_INVALID && !FindFile(fileId)) fileId = DMFILEID_INVALID;

    DmObjectId_t newId;
    if (id) {
        newId = *id;
        // Only ids of existing elements are refused. An id held by a placeholder is welcome, since
        // this call is then supplying the element that others already refer to.
        if (m_IdMap.Contains(newId)) {
            Warning("Unable to create element: id already in use\n");
            return DMELEMENT_HANDLE_INVALID;
        }
    } else {
        // A generated id must also avoid the placeholder ids. Otherwise an unrelated new element
        // would take over a placeholder and receive all the references meant for another one.
        do CreateUniqueId(&newId);
        while (m_IdMap.Contains(newId) || m_PlaceholderIds.Contains(newId));
    }
    if (!name) name = "unnamed";

    IDmElementFactory* factory = nullptr;
    // Kept so that each exit can put the in-use bit back as it was found. If a factory creates
    // another element while it builds this one, the inner call leaves the outer call's bit set.
    const int savedState = m_nState;
    if (m_nState & DMSTATE_CREATE_UNTYPED) {
        // In untyped mode the registered factories are not consulted, so even a known type is
        // built by the default factory and keeps the requested type symbol.
        factory = m_pDefaultFactory;
        m_nState |= DMSTATE_DEFAULT_FACTORY_IN_USE;
    } else if ((factory = FindElementFactory(type)) != nullptr) {
        // An abstract class has no objects; a file that names one is refused
        // by its reader.
        if (factory->IsAbstract()) return DMELEMENT_HANDLE_INVALID;
        m_nState |= DMSTATE_REAL_FACTORY_USED;
        // The factory's own type: the "DmeElement" alias makes plain
        // "DmElement" elements. An unknown type name keeps its own symbol
        // through the default factory, so it survives a save.
        if (factory->GetTypeSymbol().IsValid()) type = factory->GetTypeSymbol();
    } else {
        factory = m_pDefaultFactory;
        m_nState |= DMSTATE_DEFAULT_FACTORY_IN_USE;
    }
    if (!factory) {
        Warning("Unable to create unknown element %s!\n", GetString(type));
        m_nState = (m_nState & ~DMSTATE_DEFAULT_FACTORY_IN_USE) | (savedState & DMSTATE_DEFAULT_FACTORY_IN_USE);
        return DMELEMENT_HANDLE_INVALID;
    }

    // A placeholder holding the id gives its handle and reference record.
    DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID;
    DmElementReference_t ref;
    const bool fromPlaceholder = TakePlaceholder(newId, handle, ref);
    if (!fromPlaceholder) {
        // Reserves the handle without an object because the factory needs it for construction.
        // Until the object is stored below, GetElement returns null for it.
        handle = DmElementHandle_t(m_ElementHandles.Allocate(nullptr));
        if (handle == DMELEMENT_HANDLE_INVALID) {
            m_nState = (m_nState & ~DMSTATE_DEFAULT_FACTORY_IN_USE) | (savedState & DMSTATE_DEFAULT_FACTORY_IN_USE);
            return DMELEMENT_HANDLE_INVALID;
        }
        AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
    }

    CDmElement* element = factory->Create(handle, type, newId, name, fileId);
    m_nState = (m_nState & ~DMSTATE_DEFAULT_FACTORY_IN_USE) | (savedState & DMSTATE_DEFAULT_FACTORY_IN_USE);
    if (!element) {
        if (fromPlaceholder) {
            // Puts the record back under the same handle, so references to the missing element
            // survive the failed attempt. The entry is still hidden, as that bit is cleared
            // further down.
            AddPlaceholder(handle, Placeholder{newId, std::move(ref)});
        } else {
            m_ElementHandles.Free(handle);
        }
        return DMELEMENT_HANDLE_INVALID;
    }
    if (fromPlaceholder) {
        ref.m_hElement = handle;
        // Replaces the element's fresh record with the one gathered while the id was a
        // placeholder, so attributes that already refer to the handle count as referrers at once.
        element->ReferenceRecord() = std::move(ref);
    }
    element->SetFactoryInternal(factory);
    // Looked up after the factory has run: elements created inside it may grow the table, and a
    // pointer taken earlier could be stale.
    HandleEntry* entry = m_ElementHandles.Find(handle);
    entry->m_pObject = element;
    entry->m_nSerial &= ~kHiddenBit;
    ++m_nLiveElements;
    m_IdMap.Insert(newId, handle);
    {
        // Registering attributes is part of the creation, which gets one undo record below. With
        // undo on, each change made here could add a record of its own.
        CUndoSuspendGuard suspend;
        element->RegisterAttributes();
    }
    // Constructed: from here on the element hears changes of its own
    // attributes (readers clear the bit again while they fill it).
    element->SetAcceptNotifications(true);
    if (IsUndoEnabledForElement(element)) AddUndoElement(MakeUndoCreateElement(handle));
    // Listeners are told last, when the handle resolves, the id is in the map and the attributes
    // are registered.
    factory->NotifyListeners(element);
    return handle;
}

// Used when an element does not carry its factory. It chooses much as CreateElement would at this
// moment, and falls back to the default factory for unknown and abstract types.
IDmElementFactory* CDataModel::FactoryForDestroy(CDmElement* element) const {
    if (m_nState & DMSTATE_CREATE_UNTYPED) return m_pDefaultFactory;
    IDmElementFactory* f = FindElementFactory(element->GetType());
    if (!f || f->IsAbstract()) f = m_pDefaultFactory;
    return f;
}

// Destroys at once or, with undo on, records the wish. It also works in the apply phase, where
// CreateElement refuses.
void CDataModel::DestroyElement(DmElementHandle_t handle, DmDestroyMode_t mode) {
    const DmPhase_t phase = g_pDmElementFramework->GetPhase();
    if (phase != PH_EDIT && phase != PH_EDIT_APPLY) return;
    // Hidden elements can be destroyed too, for instance one that undo has taken out of view.
    CDmElement* element = GetElementIncludingHidden(handle);
    if (!element) return;
    if (IsUndoEnabledForElement(element)) {
        if (CUndoElement* record = MakeUndoDestroyElement(handle)) {
            AddUndoElement(record);
            // On this path the object is not freed and mode is not used. The bit asks
            // RemoveUnreferencedElements to look for elements that nothing needs any more.
            m_nState |= DMSTATE_UNREFERENCED_MAY_EXIST;
            return;
        }
    }
    DestroyElementNow(element, mode);
}

// Takes the element out of the id map, releases its attributes, settles the handle and frees the
// object. The object must go last, because its id and reference record are read until shortly
// before.
void CDataModel::DestroyElementNow(CDmElement* element, DmDestroyMode_t mode) {
    const DmElementHandle_t handle = element->GetHandle();
    CUndoSuspendGuard suspend;
    m_IdMap.Erase(element->GetId());
    DmElementReference_t& ref = element->ReferenceRecord();
    // Taken before the attributes are released, since that step can change the record. A count of
    // any of the three kinds is enough, even without a referring attribute.
    const bool stillReferred =
        ref.HasReferrers() || ref.m_nRefCount[0] || ref.m_nRefCount[1] || ref.m_nRefCount[2];
    const bool keep = mode == DMDESTROY_KEEP_PLACEHOLDER || (mode == DMDESTROY_KEEP_IF_REFERRED && stillReferred);

    // During this step the handle still resolves to the object, so code run by the release can
    // reach the element, although no longer by its id.
    element->ReleaseAttributes();
    element->DestroyAllAttributes();

    HandleEntry* entry = m_ElementHandles.Find(handle);
    if (entry && entry->m_pObject == element) {
        entry->m_pObject = nullptr;
        // A hidden element was already taken off the live count by MarkHandleInvalid, so it must
        // not be subtracted again.
        if (!(entry->m_nSerial & kHiddenBit)) --m_nLiveElements;
    }
    if (keep && entry) {
        Placeholder p;
        p.m_Id = element->GetId();
        // Moved after the attributes are gone, so the placeholder gets the record as it stands
        // after the release.
        p.m_Ref = std::move(element->ReferenceRecord());
        // The serial stays the same, unlike in Free. References to the handle therefore keep
        // matching, and a later element with this id comes back under it.
        entry->m_nSerial |= kHiddenBit;
        AddPlaceholder(handle, std::move(p));
    } else {
        m_ElementHandles.Free(handle);
    }
    // The factory that made the object returns it to its own pool.
    IDmElementFactory* factory = element->GetFactoryInternal();
    if (!factory) factory = FactoryForDestroy(element);
    if (factory) factory->DestroyObject(element);
    AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
}

CDmElement* CDataModel::GetElement(DmElementHandle_t handle) const {
    return static_cast<CDmElement*>(m_ElementHandles.Get(handle));
}

// Lets undo and clean-up code reach elements that GetElement hides. A placeholder still gives
// null, since its entry has no object.
CDmElement* CDataModel::GetElementIncludingHidden(DmElementHandle_t handle) const {
    const HandleEntry* entry = m_ElementHandles.Find(handle);
    return entry ? static_cast<CDmElement*>(entry->m_pObject) : nullptr;
}

CUtlSymbolLarge CDataModel::GetElementType(DmElementHandle_t handle) const {
    const CDmElement* e = GetElement(handle);
    return e ? e->GetType() : CUtlSymbolLarge();
}

const char* CDataModel::GetElementName(DmElementHandle_t handle) const {
    const CDmElement* e = GetElement(handle);
    return e ? e->GetName() : "";
}

const DmObjectId_t& CDataModel::GetElementId(DmElementHandle_t handle) const {
    // Gives the reference something to bind to when the handle does not resolve.
    static const DmObjectId_t s_zero = {};
    const CDmElement* e = GetElement(handle);
    return e ? e->GetId() : s_zero;
}

// Finds real elements but not placeholders. MarkHandleInvalid leaves the id in the map, so the
// handle returned may belong to a hidden element for which GetElement gives null.
DmElementHandle_t CDataModel::FindElement(const DmObjectId_t& id) const {
    return m_IdMap.Find(id);
}

bool CDataModel::IsElementIdInUse(const DmObjectId_t& id) const { return m_IdMap.Contains(id); }

// Gives a handle for an id whose element may not exist yet. Repeated calls return the same handle,
// and CreateElement with that id later puts the object behind it, so references can be stored
// before their target is made.
DmElementHandle_t CDataModel::FindOrCreateElementHandle(const DmObjectId_t& id) {
    const DmElementHandle_t existing = m_IdMap.Find(id);
    if (existing != DMELEMENT_HANDLE_INVALID) return existing;
    const DmElementHandle_t placeholder = m_PlaceholderIds.Find(id);
    if (placeholder != DMELEMENT_HANDLE_INVALID) return placeholder;
    const DmElementHandle_t handle = DmElementHandle_t(m_ElementHandles.Allocate(nullptr));
    if (handle == DMELEMENT_HANDLE_INVALID) return handle;
    Placeholder p;
    p.m_Id = id;
    p.m_Ref.m_hElement = handle;
    AddPlaceholder(handle, std::move(p));
    // Hidden with no object, the entry has a reference record to count in but does not pass for an
    // element.
    m_ElementHandles.SetHidden(handle, true);
    return handle;
}

DmElementHandle_t CDataModel::ChangeElementId(DmElementHandle_t handle, const DmObjectId_t& oldId,
                                              const DmObjectId_t& newId) {
    // The caller must name the current id correctly. A new id that already belongs to an element,
    // this one included, is refused before anything changes.
    CDmElement* element = GetElementIncludingHidden(handle);
    if (!element || element->GetId() != oldId) return DMELEMENT_HANDLE_INVALID;
    if (m_IdMap.Contains(newId)) return DMELEMENT_HANDLE_INVALID;
    m_IdMap.Erase(oldId);
    element->SetIdInternal(newId);
    DmElementHandle_t newHandle = DMELEMENT_HANDLE_INVALID;
    DmElementReference_t taken;
    if (TakePlaceholder(newId, newHandle, taken)) {
        // The element moves into the placeholder's handle and takes over its
        // reference record; its old handle is freed, so what referred to the
        // old handle no longer resolves.
        taken.m_hElement = newHandle;
        element->ReferenceRecord() = std::move(taken);
        HandleEntry* entry = m_ElementHandles.Find(newHandle);
        entry->m_pObject = element;
        entry->m_nSerial &= ~kHiddenBit;
        HandleEntry* oldEntry = m_ElementHandles.Find(handle);
        oldEntry->m_pObject = nullptr;
        m_ElementHandles.Free(handle);
        element->SetHandleInternal(newHandle);
        m_IdMap.Insert(newId, newHandle);
        // The handle may differ from the one passed in, so callers must go on with the returned
        // one.
        return newHandle;
    }
    m_IdMap.Insert(newId, handle);
    return handle;
}

// Hides an element without touching its object or serial, so MarkHandleValid can bring it back
// under the same handle. A second call returns early, which keeps the live count right.
void CDataModel::MarkHandleInvalid(DmElementHandle_t handle) {
    HandleEntry* entry = m_ElementHandles.Find(handle);
    if (!entry || (entry->m_nSerial & kHiddenBit)) return;
    entry->m_nSerial |= kHiddenBit;
    if (entry->m_pObject) --m_nLiveElements;
}

void CDataModel::MarkHandleValid(DmElementHandle_t handle) {
    HandleEntry* entry = m_ElementHandles.Find(handle);
    // A placeholder is hidden but has no object; it stays hidden until CreateElement or
    // ChangeElementId supplies one.
    if (!entry || !(entry->m_nSerial & kHiddenBit) || !entry->m_pObject) return;
    entry->m_nSerial &= ~kHiddenBit;
    ++m_nLiveElements;
}

// The walk follows table order, which is not the order of creation once freed indices are reused.
// Hidden elements and placeholders are passed over.
DmElementHandle_t CDataModel::FirstAllocatedElement() const {
    for (int i = 0; i < m_ElementHandles.Size(); ++i) {
        const HandleEntry& e = m_ElementHandles.Entry(i);
        if (e.m_pObject && !(e.m_nSerial & kHiddenBit))
            return DmElementHandle_t((e.m_nSerial << DMHANDLE_INDEX_BITS) | uint32_t(i));
    }
    return DMELEMENT_HANDLE_INVALID;
}

DmElementHandle_t CDataModel::NextAllocatedElement(DmElementHandle_t handle) const {
    if (handle == DMELEMENT_HANDLE_INVALID) return handle;
    // Uses just the index part of the handle, so a walk can go on after the current element was
    // destroyed. An element created meanwhile at a lower index is not visited.
    for (int i = int(IndexOf(handle)) + 1; i < m_ElementHandles.Size(); ++i) {
        const HandleEntry& e = m_ElementHandles.Entry(i);
        if (e.m_pObject && !(e.m_nSerial & kHiddenBit))
            return DmElementHandle_t((e.m_nSerial << DMHANDLE_INDEX_BITS) | uint32_t(i));
    }
    return DMELEMENT_HANDLE_INVALID;
}

int CDataModel::EstimateMemoryUsage(DmElementHandle_t handle, TraversalDepth_t depth) const {
    const CDmElement* e = GetElement(handle);
    if (!e) return 0;
    DmMemoryWalk_t walk;
    return e->EstimateMemoryUsage(depth, &walk);
}

void CDataModel::AddPlaceholder(DmElementHandle_t handle, Placeholder&& placeholder) {
    // The id is read here because the next line moves the placeholder away. The two maps must hold
    // the same set of handles.
    m_PlaceholderIds.Insert(placeholder.m_Id, handle);
    m_Placeholders[handle] = std::move(placeholder);
}

// On success the handle belongs to the caller: its entry is still allocated and hidden, and the
// caller must store an object in it or give the placeholder back.
bool CDataModel::TakePlaceholder(const DmObjectId_t& id, DmElementHandle_t& handle, DmElementReference_t& ref) {
    handle = m_PlaceholderIds.Find(id);
    if (handle == DMELEMENT_HANDLE_INVALID) return false;
    m_PlaceholderIds.Erase(id);
    auto it = m_Placeholders.find(handle);
    if (it == m_Placeholders.end()) return false;
    ref = std::move(it->second.m_Ref);
    m_Placeholders.erase(it);
    return true;
}

// References ------------------------------------------------------------------------------

DmElementReference_t* CDataModel::FindReferenceRecord(DmElementHandle_t handle) {
    // The record lives in the element while there is one, hidden or not, and in the placeholder
    // otherwise. Reference counting therefore works the same before a target is loaded and after
    // it is unloaded.
    if (CDmElement* e = GetElementIncludingHidden(handle)) return &e->ReferenceRecord();
    auto it = m_Placeholders.find(handle);
    if (it != m_Placeholders.end() && m_ElementHandles.Find(handle)) return &it->second.m_Ref;
    return nullptr;
}

const DmElementReference_t* CDataModel::GetReferenceRecord(DmElementHandle_t handle) const {
    return const_cast<CDataModel*>(this)->FindReferenceRecord(handle);
}

const DmObjectId_t* CDataModel::GetPlaceholderId(DmElementHandle_t handle) const {
    auto it = m_Placeholders.find(handle);
    return it != m_Placeholders.end() && m_ElementHandles.Find(handle) ? &it->second.m_Id : nullptr;
}

// Losing a reference may leave an element unreferenced; only elements in a
// file or already destroyed count, so free-standing elements are never purged.
void CDataModel::NoteReferenceLost(DmElementHandle_t handle, const DmElementReference_t& ref) {
    const CDmElement* e = GetElementIncludingHidden(handle);
    // Sets a bit and destroys nothing, so code that is dropping references can go on using the
    // element. The work waits for RemoveUnreferencedElements.
    if (!e || e->GetFileId() != DMFILEID_INVALID) m_nState |= DMSTATE_UNREFERENCED_MAY_EXIST;
}

void CDataModel::AddElementRef(DmElementHandle_t handle, int kind) {
    DmElementReference_t* ref = FindReferenceRecord(handle);
    if (!ref || kind < 0 || kind > 2) return;
    ++ref->m_nRefCount[kind];
    // A plain handle reference does not count as use. While this flag is unset,
    // RemoveUnreferencedElements treats the element as new and keeps it.
    if (kind != DMREF_HANDLE) ref->m_bReferencedOnce = true;
}

void CDataModel::ReleaseElementRef(DmElementHandle_t handle, int kind) {
    DmElementReference_t* ref = FindReferenceRecord(handle);
    // A release without a matching add stops here, so a count cannot fall below zero.
    if (!ref || kind < 0 || kind > 2 || ref->m_nRefCount[kind] <= 0) return;
    --ref->m_nRefCount[kind];
    // Losing the last strong count is noted even if weak ones remain. The last weak count matters
    // when no attribute refers to the element either: going from 1 to 0 with one referrer left
    // notes nothing.
    if ((kind == DMREF_STRONG && ref->m_nRefCount[2] == 0) ||
        (kind == DMREF_WEAK && ref->m_nRefCount[1] == 0 && !ref->HasReferrers()))
        NoteReferenceLost(handle, *ref);
}

void CDataModel::AddAttributeReferrer(DmElementHandle_t handle, CDmAttribute* attribute) {
    DmElementReference_t* ref = FindReferenceRecord(handle);
    if (!ref || !attribute) return;
    // One entry is added for each call, so an attribute can be listed several times.
    // RemoveAttributeReferrer takes out one entry for each call, and the two must stay paired.
    ref->m_Referrers.push_back(attribute->GetHandle(true));
}

void CDataModel::RemoveAttributeReferrer(DmElementHandle_t handle, CDmAttribute* attribute) {
    DmElementReference_t* ref = FindReferenceRecord(handle);
    if (!ref || !attribute) return;
    const DmAttributeHandle_t ah = attribute->GetHandle(false);
    auto it = std::find(ref->m_Referrers.begin(), ref->m_Referrers.end(), ah);
    if (it == ref->m_Referrers.end()) return;
    // Later entries move down one place. A reference iterator held over this call then points at a
    // different entry and may skip one.
    ref->m_Referrers.erase(it);
    if (!ref->HasReferrers() && ref->m_nRefCount[1] == 0) NoteReferenceLost(handle, *ref);
}

// The iterator packs (element handle, position + 1) so 0 ends the walk.
DmAttributeReferenceIterator_t CDataModel::FirstAttributeReferencingElement(DmElementHandle_t handle) const {
    const DmElementReference_t* ref = GetReferenceRecord(handle);
    if (!ref || ref->m_Referrers.empty()) return DMATTRIBUTE_REFERENCE_ITERATOR_INVALID;
    // For handle 5 the first iterator is 0x0000000500000001 and the next ends in 2. With two
    // referrers, position 3 exceeds the size and the walk ends.
    return DmAttributeReferenceIterator_t((uint64_t(uint32_t(handle)) << 32) | 1u);
}

DmAttributeReferenceIterator_t CDataModel::NextAttributeReferencingElement(DmAttributeReferenceIterator_t it) const {
    if (it == DMATTRIBUTE_REFERENCE_ITERATOR_INVALID) return it;
    const DmElementHandle_t handle = DmElementHandle_t(uint64_t(it) >> 32);
    const uint32_t next = uint32_t(uint64_t(it) & 0xffffffffu) + 1;
    const DmElementReference_t* ref = GetReferenceRecord(handle);
    if (!ref || next > ref->m_Referrers.size()) return DMATTRIBUTE_REFERENCE_ITERATOR_INVALID;
    return DmAttributeReferenceIterator_t((uint64_t(uint32_t(handle)) << 32) | next);
}

CDmAttribute* CDataModel::GetAttribute(DmAttributeReferenceIterator_t it) const {
    if (it == DMATTRIBUTE_REFERENCE_ITERATOR_INVALID) return nullptr;
    const DmElementHandle_t handle = DmElementHandle_t(uint64_t(it) >> 32);
    const uint32_t position = uint32_t(uint64_t(it) & 0xffffffffu);
    const DmElementReference_t* ref = GetReferenceRecord(handle);
    // The position is checked again because the list may have shrunk since the iterator was made.
    // The result can also be null for a stale attribute handle, so a walk should end on the
    // iterator and not on a null attribute.
    if (!ref || position == 0 || position > ref->m_Referrers.size()) return nullptr;
    return GetAttribute(ref->m_Referrers[position - 1]);
}

void CDataModel::SetReferencedFlagRecursive(CDmElement* element, int bit) {
    element->SetFlagRecursive(true, TD_ALL, bit);
}

// A mark and sweep over the elements that belong to files. Flag 0 means live: reached from a file
// root or from an element that is held weakly or was never referenced. Flag 1 means held: reached
// from a strong reference. Live elements are shown, those merely held are hidden, and the rest are
// destroyed.
void CDataModel::RemoveUnreferencedElements() {
    if (!(m_nState & DMSTATE_UNREFERENCED_MAY_EXIST)) return;
    // Cleared before the work starts, so references lost by the destroys below can set it again
    // and ask for another pass.
    m_nState &= ~DMSTATE_UNREFERENCED_MAY_EXIST;
    CUndoSuspendGuard suspend;

    std::vector<CDmElement*> inFiles;
    // Reads the entries directly, so elements hidden by undo take part and can come back to life.
    for (int i = 0; i < m_ElementHandles.Size(); ++i) {
        CDmElement* e = static_cast<CDmElement*>(m_ElementHandles.Entry(i).m_pObject);
        if (e && e->GetFileId() != DMFILEID_INVALID) inFiles.push_back(e);
    }
    for (CDmElement* e : inFiles) {
        e->SetFlag(false, 0);
        e->SetFlag(false, 1);
    }
    for (CDmElement* e : inFiles)
        if (e->ReferenceRecord().IsStronglyReferenced()) SetReferencedFlagRecursive(e, 1);
    for (const FileEntry& f : m_Files) {
        if (!f.m_pRecord) continue;
        if (CDmElement* root = GetElementIncludingHidden(f.m_pRecord->m_hRoot)) SetReferencedFlagRecursive(root, 0);
    }
    for (CDmElement* e : inFiles) {
        const DmElementReference_t& ref = e->ReferenceRecord();
        // A new element that nothing has referred to yet counts as live together with all it
        // reaches, so it is not lost before it is linked.
        if (!ref.m_bReferencedOnce || ref.m_nRefCount[1] > 0) SetReferencedFlagRecursive(e, 0);
    }
    // A hidden element's own references do not count as referrers.
    auto forEachOutgoing = [](CDmElement* e, bool attach) {
        // The values stay in the attributes; they are withdrawn from or returned to the targets'
        // records. Each detach must be matched by one attach, and the deleted-by-undo bit tested
        // below keeps the pair from running twice.
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
            if (a->GetType() == AT_ELEMENT) {
                attach ? a->OnAttachValue(a->GetValueElementHandle()) : a->OnDetachValue(a->GetValueElementHandle());
            } else if (a->GetType() == AT_ELEMENT_ARRAY) {
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
                    attach ? a->OnAttachValue(h) : a->OnDetachValue(h);
            }
        }
    };
    // Destroying an element runs its release hook, which may destroy owned
    // elements later in the list: each is resolved again by handle.
    std::vector<DmElementHandle_t> handles;
    handles.reserve(inFiles.size());
    for (CDmElement* e : inFiles) handles.push_back(e->GetHandle());
    for (DmElementHandle_t h : handles) {
        CDmElement* e = GetElementIncludingHidden(h);
        if (!e) continue;
        // Live wins over held: an element reached from both a file root and a strong reference is
        // shown.
        const bool live = e->IsFlagSet(0), held = e->IsFlagSet(1);
        if (live) {
            if (e->IsDeletedByUndo()) {
                // References and state bit are restored before the element's own hook runs, so the
                // hook sees an element that is back in place.
                forEachOutgoing(e, true);
                e->SetStateBit(DMESTATE_DELETED_BY_UNDO, false);
                e->RestoredByUndo();
            }
        } else if (held) {
            if (!e->IsDeletedByUndo()) {
                forEachOutgoing(e, false);
                e->SetStateBit(DMESTATE_DELETED_BY_UNDO, true);
                e->HiddenByUndo();
            }
        } else {
            // Neither flag is set, so no placeholder is kept and the handle is freed for good.
            DestroyElementNow(e, DMDESTROY_FREE_HANDLE);
        }
    }
}

// Attribute handles -----------------------------------------------------------------------

DmAttributeHandle_t CDataModel::AcquireAttributeHandle(CDmAttribute* attribute) {
    // Attributes use the same table type as elements. Referrer lists store these handles instead
    // of pointers, so an entry for a released attribute resolves to null.
    return DmAttributeHandle_t(m_AttributeHandles.Allocate(attribute));
}
void CDataModel::ReleaseAttributeHandle(DmAttributeHandle_t handle) { m_AttributeHandles.Free(handle); }
CDmAttribute* CDataModel::GetAttribute(DmAttributeHandle_t handle) const {
    return static_cast<CDmAttribute*>(m_AttributeHandles.Get(handle));
}

// Files -----------------------------------------------------------------------------------

CDataModel::FileRecord* CDataModel::FindFile(DmFileId_t fileId) const {
    // File ids pack index and serial as element handles do, with their own bit widths. Here the
    // hidden bit means that the slot is free, so it makes the lookup fail.
    if (fileId == DMFILEID_INVALID) return nullptr;
    const uint32_t index = uint32_t(fileId) & DMFILEID_INDEX_MASK;
    const uint32_t serial = uint32_t(fileId) >> DMFILEID_INDEX_BITS;
    if (index >= m_Files.size()) return nullptr;
    const FileEntry& entry = m_Files[index];
    if ((entry.m_nSerial & kHiddenBit) || entry.m_nSerial != serial) return nullptr;
    return entry.m_pRecord.get();
}

// Callers loop from 0 to NumFileIds and must skip the invalid id, which stands for slots of
// removed files.
DmFileId_t CDataModel::GetFileId(int index) const {
    if (index < 0 || index >= NumFileIds()) return DMFILEID_INVALID;
    const FileEntry& entry = m_Files[size_t(index)];
    if ((entry.m_nSerial & kHiddenBit) || !entry.m_pRecord) return DMFILEID_INVALID;
    return DmFileId_t((entry.m_nSerial << DMFILEID_INDEX_BITS) | uint32_t(index));
}

void CDataModel::NormalizePath(const char* path, char* out, size_t size) const {
    // A path with a drive, with two leading separators or otherwise absolute is copied as it
    // stands. Any other path is joined to the current directory, so the same relative name means
    // another file after that directory changes. If joining fails, the path is used unchanged.
    const bool hasDrive = std::strlen(path) >= 2 && path[1] == ':';
    const bool unc = K_IsPathSeparator(path[0]) && K_IsPathSeparator(path[1]);
    if (hasDrive || unc || K_IsAbsolutePath(path)) {
        K_StrCopyBounded(out, path, size);
        return;
    }
    char cwd[1024] = {};
    if (!Plat_getwd(cwd, sizeof(cwd)) || !K_ComposePath(cwd, path, out, size)) K_StrCopyBounded(out, path, size);
}

DmFileId_t CDataModel::FindFileId(const char* fileName) const {
    if (!fileName || !*fileName) return DMFILEID_INVALID;
    char path[2048];
    NormalizePath(fileName, path, sizeof(path));
    const CUtlSymbolLarge symbol = FindSymbol(path);
    // Every file name is stored as a symbol, so a path without one cannot belong to a file and the
    // scan is skipped.
    if (!symbol.IsValid()) return DMFILEID_INVALID;
    for (int i = 0; i < NumFileIds(); ++i) {
        const DmFileId_t id = GetFileId(i);
        if (id != DMFILEID_INVALID && FindFile(id)->m_Name == symbol) return id;
    }
    return DMFILEID_INVALID;
}

DmFileId_t CDataModel::FindOrCreateFileId(const char* fileName) {
    if (!fileName || !*fileName) return DMFILEID_INVALID;
    const DmFileId_t existing = FindFileId(fileName);
    if (existing != DMFILEID_INVALID) {
        // Asking for a known file marks it as loaded again, even if UnloadFile had cleared that.
        FindFile(existing)->m_bLoaded = true;
        return existing;
    }
    char path[2048];
    NormalizePath(fileName, path, sizeof(path));
    uint32_t index;
    if (!m_FreeFileIndices.empty()) {
        index = m_FreeFileIndices.front();
        m_FreeFileIndices.pop_front();
    } else {
        // As in the handle table, the index of all ones is never given out.
        if (m_Files.size() > DMFILEID_INDEX_MASK - 1) return DMFILEID_INVALID;
        index = uint32_t(m_Files.size());
        m_Files.emplace_back();
    }
    FileEntry& entry = m_Files[index];
    // The serial was raised when the last file in this slot was removed, so old ids for it do not
    // match the new one.
    entry.m_nSerial &= ~kHiddenBit;
    entry.m_pRecord = std::make_unique<FileRecord>();
    entry.m_pRecord->m_Name = GetSymbol(path);
    return DmFileId_t((entry.m_nSerial << DMFILEID_INDEX_BITS) | index);
}

void CDataModel::DestroyElementsOfFile(DmFileId_t fileId, DmDestroyMode_t mode) {
    CUndoSuspendGuard suspend;
    // Handles, resolved again before each destroy: an element's release
    // hook may destroy elements it owns further down the list.
    std::vector<DmElementHandle_t> doomed;
    for (int i = 0; i < m_ElementHandles.Size(); ++i) {
        CDmElement* e = static_cast<CDmElement*>(m_ElementHandles.Entry(i).m_pObject);
        if (e && e->GetFileId() == fileId) doomed.push_back(e->GetHandle());
    }
    for (DmElementHandle_t h : doomed) {
        CDmElement* e = GetElementIncludingHidden(h);
        // The file is compared again because a release hook may have moved the element to another
        // file in the meantime.
        if (e && e->GetFileId() == fileId) DestroyElementNow(e, mode);
    }
}

void CDataModel::RemoveFileId(DmFileId_t fileId) {
    FileRecord* file = FindFile(fileId);
    if (!file) return;
    // Every element of the file goes, even one created after an unload, so
    // that no element keeps a file id that no longer exists.
    DestroyElementsOfFile(fileId, DMDESTROY_FREE_HANDLE);
    // The root usually went with the file's elements, and then this does nothing. It matters when
    // the root belongs to another file or to none, where the weak count would otherwise stay.
    ReleaseElementRef(file->m_hRoot, DMREF_WEAK);
    const uint32_t index = uint32_t(fileId) & DMFILEID_INDEX_MASK;
    FileEntry& entry = m_Files[index];
    // Ends the life of the record, so the file pointer must not be used from here on.
    entry.m_pRecord.reset();
    const uint32_t serial = (entry.m_nSerial & ~kHiddenBit) + 1;
    entry.m_nSerial = serial | kHiddenBit;
    // A slot whose serial reaches 2047 is not queued again, so no old id can come to match a new
    // file.
    if (serial < 2047) m_FreeFileIndices.push_back(index);
}

// Unlike RemoveFileId, this keeps the id, the name and the rest of the record. Elements still
// referred to leave placeholders, so reading the file again under the same element ids restores
// those links.
void CDataModel::UnloadFile(DmFileId_t fileId) {
    FileRecord* file = FindFile(fileId);
    if (!file) return;
    DestroyElementsOfFile(fileId, DMDESTROY_KEEP_IF_REFERRED);
    file->m_bLoaded = false;
}

const char* CDataModel::GetFileName(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f ? GetString(f->m_Name) : nullptr;
}
void CDataModel::SetFileName(DmFileId_t fileId, const char* fileName) {
    FileRecord* f = FindFile(fileId);
    if (!f) return;
    char path[2048];
    NormalizePath(fileName ? fileName : "", path, sizeof(path));
    f->m_Name = GetSymbol(path);
}
const char* CDataModel::GetFileFormat(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f ? GetString(f->m_Format) : nullptr;
}
void CDataModel::SetFileFormat(DmFileId_t fileId, const char* format) {
    if (FileRecord* f = FindFile(fileId)) f->m_Format = format ? GetSymbol(format) : CUtlSymbolLarge();
}
DmElementHandle_t CDataModel::GetFileRoot(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f ? f->m_hRoot : DMELEMENT_HANDLE_INVALID;
}
void CDataModel::SetFileRoot(DmFileId_t fileId, DmElementHandle_t root) {
    FileRecord* f = FindFile(fileId);
    // The early return for an unchanged root leaves its weak count alone.
    if (!f || f->m_hRoot == root) return;
    const DmElementHandle_t old = f->m_hRoot;
    f->m_hRoot = root;
    // Each file holds one weak reference on its root, which may be a placeholder. The invalid
    // handle has no record, so clearing the root adds nothing and just releases the old one.
    AddElementRef(root, DMREF_WEAK);
    ReleaseElementRef(old, DMREF_WEAK);
}
int32_t CDataModel::GetFileTime(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f ? f->m_nTime : 0;
}
void CDataModel::SetFileTime(DmFileId_t fileId, int32_t time) {
    if (FileRecord* f = FindFile(fileId)) f->m_nTime = time;
}
bool CDataModel::IsFileLoaded(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f && f->m_bLoaded;
}
void CDataModel::MarkFileLoaded(DmFileId_t fileId) {
    if (FileRecord* f = FindFile(fileId)) f->m_bLoaded = true;
}
int CDataModel::NumElementsInFile(DmFileId_t fileId) const {
    const FileRecord* f = FindFile(fileId);
    return f ? f->m_nElements : 0;
}
void CDataModel::OnElementFileChanged(DmFileId_t oldFile, DmFileId_t newFile) {
    // Either id may be invalid: the lookup then gives null and that half is skipped, so a move
    // into or out of "no file" changes one count.
    if (FileRecord* f = FindFile(oldFile)) --f->m_nElements;
    if (FileRecord* f = FindFile(newFile)) ++f->m_nElements;
}

void CDataModel::SetUnserializing(bool on) {
    if (on)
        m_nState |= DMSTATE_UNSERIALIZING;
    else
        m_nState &= ~DMSTATE_UNSERIALIZING;
}

// The records belong to the undo manager, while the switch that turns undo on or off is a field of
// this model. These calls pass their arguments on unchanged.
void CDataModel::AddUndoElement(IUndoElement* record) { g_pUndoManager->AddUndoElement(record); }
CUtlSymbolLarge CDataModel::GetUndoDescInternal(const char* context) {
    return g_pUndoManager->GetUndoDescInternal(context);
}
CUtlSymbolLarge CDataModel::GetRedoDescInternal(const char* context) {
    return g_pUndoManager->GetRedoDescInternal(context);
}
void CDataModel::PushUndo(const char* undoDesc, const char* redoDesc, int chainingId) {
    g_pUndoManager->PushUndo(undoDesc, redoDesc, chainingId);
}
void CDataModel::PopUndo() { g_pUndoManager->PopUndo(); }
void CDataModel::AbortUndo() { g_pUndoManager->AbortUndo(); }
bool CDataModel::HasUndoData() const { return g_pUndoManager->HasUndoData(); }
bool CDataModel::HasRedoData() const { return g_pUndoManager->HasRedoData(); }
void CDataModel::PushNotificationScope(const char* reason, int notifySource, int notifyFlags) {
    g_pUndoManager->PushNotificationScope(reason, notifySource, notifyFlags);
}
void CDataModel::PopNotificationScope(bool abort) { g_pUndoManager->PopNotificationScope(abort); }
bool CDataModel::InstallNotificationListener(IDmNotify* listener) {
    return g_pUndoManager->InstallNotificationListener(listener);
}
void CDataModel::RemoveNotificationListener(IDmNotify* listener) { g_pUndoManager->RemoveNotificationListener(listener); }
void CDataModel::AddChangeFlags(int flags) {
    // Flags gather here and are also passed to the undo manager for its notification scopes.
    m_nChangeFlags |= flags;
    g_pUndoManager->AddNotificationFlags(flags);
}

// The process-wide instance ------------------------------------------------------------------

// Never destroyed: element classes and the logging system are torn down in
// no fixed order at exit, and nothing after main needs the elements freed.
CDataModel* const g_pDataModel = new CDataModel;

void ResetDataModel() {
    g_pDmElementFramework->Reset();
    g_pDataModel->Reset();
}

// Undo records and guards ---------------------------------------------------------------------

CUndoElement::CUndoElement(const char* description)
    : m_pDescription(description ? description : ""),
      m_UndoDesc(g_pDataModel->GetUndoDescInternal(m_pDescription)),
      m_RedoDesc(g_pDataModel->GetRedoDescInternal(m_pDescription)) {}

// The text was settled as a symbol when the record was made, so undo scopes opened later do not
// alter it.
const char* CUndoElement::UndoDescription() const { return g_pDataModel->GetString(m_UndoDesc); }
const char* CUndoElement::RedoDescription() const { return g_pDataModel->GetString(m_RedoDesc); }

// Undo guards ---------------------------------------------------------------------------------

CUndoSuspendGuard::CUndoSuspendGuard() : m_bOldUndoEnabled(g_pDataModel->IsUndoEnabled()) {
    // The setting found at the start is kept for Release, so guards can be nested: one made while
    // undo is already off leaves it off. They must be released in reverse order.
    g_pDataModel->SetUndoEnabled(false);
}

CUndoSuspendGuard::CUndoSuspendGuard(int notifySource, int notifyFlags, const char* reason, IDmNotify* listener)
    : m_bOldUndoEnabled(g_pDataModel->IsUndoEnabled()) {
    g_pDataModel->SetUndoEnabled(false);
    g_pDataModel->PushNotificationScope(reason, notifySource, notifyFlags);
    m_bNotificationScopeOpen = true;
    // The listener is remembered when this guard has installed it, so Release does not remove one
    // that someone else put in.
    if (listener && g_pDataModel->InstallNotificationListener(listener)) m_pNotify = listener;
}

// A second call does nothing. The notification scope is closed before the listener is removed, so
// the listener is still installed while the scope closes.
void CUndoSuspendGuard::Release() {
    if (m_bReleased) return;
    g_pDataModel->SetUndoEnabled(m_bOldUndoEnabled);
    m_bReleased = true;
    if (m_bNotificationScopeOpen) {
        g_pDataModel->PopNotificationScope(false);
        m_bNotificationScopeOpen = false;
    }
    if (m_pNotify) {
        g_pDataModel->RemoveNotificationListener(m_pNotify);
        m_pNotify = nullptr;
    }
}

CUndoScopeGuard::CUndoScopeGuard(const char* undoDesc, const char* redoDesc, int chainingId)
    : m_bUndoStarted(g_pDataModel->IsUndoEnabled()) {
    // The group is opened here, but Release finishes it depending on whether undo was on at this
    // moment. Undo that is switched on later inside the scope does not make it finish a group.
    g_pDataModel->StartUndo(undoDesc, redoDesc ? redoDesc : undoDesc, chainingId);
}

CUndoScopeGuard::CUndoScopeGuard(int notifySource, int notifyFlags, const char* undoDesc, const char* redoDesc,
                                 IDmNotify* listener)
    : m_bUndoStarted(g_pDataModel->IsUndoEnabled()) {
    g_pDataModel->StartUndo(undoDesc, redoDesc ? redoDesc : undoDesc, 0);
    g_pDataModel->PushNotificationScope(undoDesc, notifySource, notifyFlags);
    m_bNotificationScopeOpen = true;
    if (listener && g_pDataModel->InstallNotificationListener(listener)) m_pNotify = listener;
}

void CUndoScopeGuard::Release() {
    if (m_bReleased) return;
    if (m_bUndoStarted) {
        // Undo switched off inside the scope would make the finish a no-op
        // and leave the group open for ever: finish it with undo on.
        const bool enabled = g_pDataModel->IsUndoEnabled();
        if (!enabled) g_pDataModel->SetUndoEnabled(true);
        // The undo group is finished before the notification scope closes, so the two end in a
        // fixed order, and undo is back at the caller's setting when the scope is popped.
        g_pDataModel->FinishUndo();
        if (!enabled) g_pDataModel->SetUndoEnabled(false);
        m_bUndoStarted = false;
    }
    if (m_bNotificationScopeOpen) {
        g_pDataModel->PopNotificationScope(false);
        m_bNotificationScopeOpen = false;
    }
    if (m_pNotify) {
        g_pDataModel->RemoveNotificationListener(m_pNotify);
        m_pNotify = nullptr;
    }
    m_bReleased = true;
}
