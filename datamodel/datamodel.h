// CDataModel: the one data-model system of the process. It keeps the element
// and attribute handle tables, the id map with placeholders for ids that are
// referred to before their element exists, reference counts and referrer
// lists, the file table and the symbol table, and creates and destroys
// elements through their factories. One thread uses it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/element.h"
#include "datamodel/idmap.h"
#include "datamodel/undo.h"

class IDmElementFactory;
class IDmElementFactoryListener;
class CUtlCharConversion;

// Data-model state bits.
enum DmDataModelState_t : int {
    DMSTATE_UNSERIALIZING = 0x01,
    DMSTATE_DEFAULT_FACTORY_IN_USE = 0x02,
    DMSTATE_CREATE_UNTYPED = 0x04,
    DMSTATE_REAL_FACTORY_USED = 0x08,
    DMSTATE_UNREFERENCED_MAY_EXIST = 0x10,
};

// Reference kinds of AddElementRef / ReleaseElementRef.
enum DmReferenceKind_t : int {
    DMREF_HANDLE = 0,  // element handle members
    DMREF_WEAK = 1,    // the element is live while held
    DMREF_STRONG = 2,  // keeps the element alive through a purge
};

// Destroy modes: what happens to the handle of a destroyed element.
enum DmDestroyMode_t : int {
    DMDESTROY_FREE_HANDLE = 0,       // always freed
    DMDESTROY_KEEP_PLACEHOLDER = 1,  // always kept as a placeholder
    DMDESTROY_KEEP_IF_REFERRED = 2,  // kept while something still refers to it
};

// A position in an element's referrer list; 0 ends a walk.
using DmAttributeReferenceIterator_t = intptr_t;
constexpr DmAttributeReferenceIterator_t DMATTRIBUTE_REFERENCE_ITERATOR_INVALID = 0;

class CDataModel {
public:
    CDataModel();
    ~CDataModel();
    CDataModel(const CDataModel&) = delete;
    CDataModel& operator=(const CDataModel&) = delete;

    // Reports elements still alive when the system shuts down.
    void Shutdown();

    // Destroys every element and file, forgets undo and state; symbols and
    // factories stay (classes cache their type symbols).
    void Reset();

    // Symbols --------------------------------------------------------------------
    CUtlSymbolLarge GetSymbol(const char* text);
    // Invalid when the text was never interned.
    CUtlSymbolLarge FindSymbol(const char* text) const;
    // "" for the invalid symbol.
    const char* GetString(CUtlSymbolLarge symbol) const;

    // Attribute type names: "unknown" above the last code.
    const char* GetAttributeNameForType(int type) const { return AttributeTypeName(type); }
    DmAttributeType_t GetAttributeTypeForName(const char* name) const { return AttributeTypeFromName(name); }

    // Factories -------------------------------------------------------------------
    // A second factory for a type replaces the first, with a warning.
    void AddElementFactory(CUtlSymbolLarge type, IDmElementFactory* factory);
    IDmElementFactory* FindElementFactory(CUtlSymbolLarge type) const;
    IDmElementFactory* FindElementFactory(const char* typeName) const;
    bool IsFactoryInstalled(const char* typeName) const;
    bool HasElementFactory(const char* typeName) const { return IsFactoryInstalled(typeName); }
    // Ignored while a creation through the default factory is under way.
    void SetDefaultElementFactory(IDmElementFactory* factory);
    IDmElementFactory* GetDefaultElementFactory() const { return m_pDefaultFactory; }
    // Factories in type-symbol order.
    int GetFactoryCount() const { return int(m_Factories.size()); }
    IDmElementFactory* GetFactory(int index) const;
    // Every element is created plain while set (unless a real factory was used).
    void SetAllowUnknownElementTypes(bool allow);
    bool IsCreatingUntypedElements() const { return (m_nState & DMSTATE_CREATE_UNTYPED) != 0; }
    void AddElementFactoryListener(const char* typeName, IDmElementFactoryListener* listener);
    void RemoveElementFactoryListener(const char* typeName, IDmElementFactoryListener* listener);

    // Elements ----------------------------------------------------------------------
    // Only in the framework's edit phase; the invalid handle on failure.
    DmElementHandle_t CreateElement(CUtlSymbolLarge type, const char* name, DmFileId_t fileId = DMFILEID_INVALID,
                                    const DmObjectId_t* id = nullptr);
    DmElementHandle_t CreateElement(const char* typeName, const char* name, DmFileId_t fileId = DMFILEID_INVALID,
                                    const DmObjectId_t* id = nullptr);
    // Only in framework phases 0 and 1; stale handles are ignored.
    void DestroyElement(DmElementHandle_t handle, DmDestroyMode_t mode = DMDESTROY_KEEP_IF_REFERRED);
    // Null for the invalid handle, an out-of-range index, a stale serial or a
    // hidden entry.
    CDmElement* GetElement(DmElementHandle_t handle) const;
    CUtlSymbolLarge GetElementType(DmElementHandle_t handle) const;
    const char* GetElementName(DmElementHandle_t handle) const;
    // All zeros for a stale handle.
    const DmObjectId_t& GetElementId(DmElementHandle_t handle) const;
    // The handle of a created element with the id, else -1.
    DmElementHandle_t FindElement(const DmObjectId_t& id) const;
    // The handle of the id: a created element's, a placeholder's, or a new
    // placeholder's (hidden until the element is created).
    DmElementHandle_t FindOrCreateElementHandle(const DmObjectId_t& id);
    // Re-keys the id map; -1 when the new id is in use. Returns the handle the
    // element has afterwards (a placeholder's, when one held the new id).
    DmElementHandle_t ChangeElementId(DmElementHandle_t handle, const DmObjectId_t& oldId,
                                      const DmObjectId_t& newId);
    bool IsElementIdInUse(const DmObjectId_t& id) const;
    void MarkHandleInvalid(DmElementHandle_t handle);
    void MarkHandleValid(DmElementHandle_t handle);
    // Live elements.
    int GetAllocatedElementCount() const { return m_nLiveElements; }
    DmElementHandle_t FirstAllocatedElement() const;
    DmElementHandle_t NextAllocatedElement(DmElementHandle_t handle) const;
    int EstimateMemoryUsage(DmElementHandle_t handle, TraversalDepth_t depth) const;

    // References ---------------------------------------------------------------------
    void AddElementRef(DmElementHandle_t handle, int kind = DMREF_HANDLE);
    void ReleaseElementRef(DmElementHandle_t handle, int kind = DMREF_HANDLE);
    void AddAttributeReferrer(DmElementHandle_t handle, CDmAttribute* attribute);
    void RemoveAttributeReferrer(DmElementHandle_t handle, CDmAttribute* attribute);
    // The reference record of a handle (element or placeholder), null when none.
    const DmElementReference_t* GetReferenceRecord(DmElementHandle_t handle) const;
    // The id a placeholder handle stands for (an element not loaded); null
    // for any other handle.
    const DmObjectId_t* GetPlaceholderId(DmElementHandle_t handle) const;
    // Walk of the attributes that refer to an element, in referrer order.
    DmAttributeReferenceIterator_t FirstAttributeReferencingElement(DmElementHandle_t handle) const;
    DmAttributeReferenceIterator_t NextAttributeReferencingElement(DmAttributeReferenceIterator_t it) const;
    CDmAttribute* GetAttribute(DmAttributeReferenceIterator_t it) const;
    // Destroys what nothing reaches from a root or a live reference.
    void RemoveUnreferencedElements();
    bool MayHaveUnreferencedElements() const { return (m_nState & DMSTATE_UNREFERENCED_MAY_EXIST) != 0; }
    void MarkUnreferencedMayExist() { m_nState |= DMSTATE_UNREFERENCED_MAY_EXIST; }

    // Attribute handles ------------------------------------------------------------
    DmAttributeHandle_t AcquireAttributeHandle(CDmAttribute* attribute);
    void ReleaseAttributeHandle(DmAttributeHandle_t handle);
    CDmAttribute* GetAttribute(DmAttributeHandle_t handle) const;
    bool IsAttributeHandleValid(DmAttributeHandle_t handle) const { return GetAttribute(handle) != nullptr; }

    // Files ---------------------------------------------------------------------------
    int NumFileIds() const { return int(m_Files.size()); }
    // The id of table entry i (-1 for a free entry).
    DmFileId_t GetFileId(int index) const;
    DmFileId_t FindFileId(const char* fileName) const;
    // -1 for a null or empty name.
    DmFileId_t FindOrCreateFileId(const char* fileName);
    void RemoveFileId(DmFileId_t fileId);
    // Null for an invalid id, "" for a file without name.
    const char* GetFileName(DmFileId_t fileId) const;
    void SetFileName(DmFileId_t fileId, const char* fileName);
    const char* GetFileFormat(DmFileId_t fileId) const;
    void SetFileFormat(DmFileId_t fileId, const char* format);
    DmElementHandle_t GetFileRoot(DmFileId_t fileId) const;
    void SetFileRoot(DmFileId_t fileId, DmElementHandle_t root);
    int32_t GetFileTime(DmFileId_t fileId) const;
    void SetFileTime(DmFileId_t fileId, int32_t time);
    bool IsFileLoaded(DmFileId_t fileId) const;
    void MarkFileLoaded(DmFileId_t fileId);
    // Destroys the file's elements; elements still referred to from other
    // files leave placeholders so that reloading binds them again.
    void UnloadFile(DmFileId_t fileId);
    int NumElementsInFile(DmFileId_t fileId) const;
    // Bookkeeping of CDmElement's file field.
    void OnElementFileChanged(DmFileId_t oldFile, DmFileId_t newFile);

    // Change record of the current pass -------------------------------------------------
    int GetChangeFlags() const { return m_nChangeFlags; }
    // Also noted by an open notification scope.
    void AddChangeFlags(int flags);
    void ClearChangeFlags() { m_nChangeFlags = 0; }

    // Loading -------------------------------------------------------------------------
    bool IsUnserializing() const { return (m_nState & DMSTATE_UNSERIALIZING) != 0; }
    void SetUnserializing(bool on);

    // Value-form settings ----------------------------------------------------------------
    void SetTextStringConversion(CUtlCharConversion* conversion) { m_pStringConversion = conversion; }
    CUtlCharConversion* GetTextStringConversion() const { return m_pStringConversion; }
    // Null for none.
    void SetArraySeparator(const char* separator) { m_pArraySeparator = separator; }
    const char* GetArraySeparator() const { return m_pArraySeparator; }

    // Undo seam -----------------------------------------------------------------------------
    bool IsUndoEnabled() const { return m_bUndoEnabled; }
    void SetUndoEnabled(bool enable) { m_bUndoEnabled = enable; }
    bool IsUndoEnabledForElement(const CDmElement* element) const {
        return m_bUndoEnabled && element && element->GetFileId() != DMFILEID_INVALID;
    }
    // The undo operations forward to the undo manager (undomanager.h).
    // Takes the record over; null is ignored.
    void AddUndoElement(IUndoElement* record);
    // The descriptions a new record takes: the open group's, or the record's
    // own context text outside a group.
    CUtlSymbolLarge GetUndoDescInternal(const char* context);
    CUtlSymbolLarge GetRedoDescInternal(const char* context);
    void PushUndo(const char* undoDesc, const char* redoDesc, int chainingId = 0);
    void PopUndo();
    void StartUndo(const char* undoDesc, const char* redoDesc, int chainingId = 0) {
        PushUndo(undoDesc, redoDesc, chainingId);
    }
    void FinishUndo() { PopUndo(); }
    void AbortUndo();
    bool HasUndoData() const;
    bool HasRedoData() const;
    void PushNotificationScope(const char* reason, int notifySource, int notifyFlags);
    void PopNotificationScope(bool abort = false);
    bool InstallNotificationListener(IDmNotify* listener);
    void RemoveNotificationListener(IDmNotify* listener);

    int GetState() const { return m_nState; }

    // Statistics ------------------------------------------------------------------------------
    // A table of memory use per element type, of every live element or of
    // the tree below the handle (TD_ALL), then the symbol table's size.
    void DisplayMemoryStats(DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID);
    // Prints the symbol table's size and writes one line per symbol (index,
    // text address, uses by live elements, text) to a new numbered file
    // "DatamodelSymbols<n>.txt" in the directory (the current one when
    // null). Returns the file's path, empty when it could not be written.
    std::string DisplaySymbolStats(const char* directory = nullptr);
    int GetSymbolCount() const;
    // Bytes of the interned texts, terminators included.
    uint64_t GetSymbolBytes() const;

private:
    struct HandleEntry {
        uint32_t m_nSerial = 0;  // bit 31: hidden / free
        void* m_pObject = nullptr;
    };
    // Handle tables of elements and attributes: oldest freed index first,
    // serials advance on free, an index retires when its serial is used up.
    class HandleTable {
    public:
        explicit HandleTable(uint32_t serialLimit) : m_nSerialLimit(serialLimit) {}
        uint32_t Allocate(void* object);
        void Free(uint32_t handle);
        // The entry when the handle's index and serial match (hidden or not).
        HandleEntry* Find(uint32_t handle);
        const HandleEntry* Find(uint32_t handle) const;
        void* Get(uint32_t handle) const;
        void SetHidden(uint32_t handle, bool hidden);
        void Clear();
        int Size() const { return int(m_Entries.size()); }
        const HandleEntry& Entry(int i) const { return m_Entries[size_t(i)]; }

    private:
        std::vector<HandleEntry> m_Entries;
        std::deque<uint32_t> m_FreeIndices;
        uint32_t m_nSerialLimit;
    };
    struct Placeholder {
        DmObjectId_t m_Id;
        DmElementReference_t m_Ref;
    };
    struct FileRecord {
        CUtlSymbolLarge m_Name;
        CUtlSymbolLarge m_Format;
        DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
        bool m_bLoaded = true;
        int m_nElements = 0;
        int32_t m_nTime = 0;
    };
    struct FileEntry {
        uint32_t m_nSerial = 0;  // bit 31: free
        std::unique_ptr<FileRecord> m_pRecord;
    };

    DmElementReference_t* FindReferenceRecord(DmElementHandle_t handle);
    void AddPlaceholder(DmElementHandle_t handle, Placeholder&& placeholder);
    // Removes the placeholder holding the id; false when there is none.
    bool TakePlaceholder(const DmObjectId_t& id, DmElementHandle_t& handle, DmElementReference_t& ref);
    // The element of the handle even when hidden.
    CDmElement* GetElementIncludingHidden(DmElementHandle_t handle) const;
    void NoteReferenceLost(DmElementHandle_t handle, const DmElementReference_t& ref);
    void DestroyElementNow(CDmElement* element, DmDestroyMode_t mode);
    IDmElementFactory* FactoryForDestroy(CDmElement* element) const;
    FileRecord* FindFile(DmFileId_t fileId) const;
    void NormalizePath(const char* path, char* out, size_t size) const;
    void DestroyElementsOfFile(DmFileId_t fileId, DmDestroyMode_t mode);
    void SetReferencedFlagRecursive(CDmElement* element, int bit);

    std::unique_ptr<class CUtlSymbolTableLarge> m_pSymbols;
    HandleTable m_ElementHandles;
    HandleTable m_AttributeHandles;
    int m_nLiveElements = 0;
    CDmIdMap m_IdMap;
    std::map<DmElementHandle_t, Placeholder> m_Placeholders;
    CDmIdMap m_PlaceholderIds;
    std::vector<FileEntry> m_Files;
    std::deque<uint32_t> m_FreeFileIndices;
    std::map<CUtlSymbolLarge, IDmElementFactory*> m_Factories;
    IDmElementFactory* m_pDefaultFactory = nullptr;
    int m_nState = 0;
    int m_nChangeFlags = 0;
    bool m_bUndoEnabled = false;
    CUtlCharConversion* m_pStringConversion = nullptr;
    const char* m_pArraySeparator = nullptr;
};

extern CDataModel* const g_pDataModel;
// Destroys every element and file so that many tests run in one process.
void ResetDataModel();
