// The data model's system operations and its clipboard.
#include "datamodel/datamodelsystem.h"

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/undomanager.h"
#include "foundation/interface.h"
#include "foundation/keyvalues.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

namespace {
// The plain-text clipboard holds at most this much, like the system one.
constexpr size_t kMaxClipboardText = 8191;

// A null tree and a missing "text" key both give "", so callers can test the first character
// without a null check.
const char* TextOf(const KeyValues* tree) { return tree ? tree->GetString("text", "") : ""; }
}  // namespace

bool CDataModelSystem::Connect(CreateInterfaceFn factory) {
    void* fileSystem = factory ? factory(FILESYSTEM_INTERFACE_VERSION, nullptr) : nullptr;
    if (!fileSystem) {
        Warning("DataModel needs the file system to function");
        return false;
    }
    // A file system that is already connected is kept, but the factory must still answer or
    // Connect fails.
    if (!g_pFullFileSystem) g_pFullFileSystem = static_cast<IFileSystem*>(fileSystem);
    return true;
}

void* CDataModelSystem::QueryInterface(const char* interfaceName) {
    return interfaceName && std::string(interfaceName) == DATAMODEL_INTERFACE_VERSION ? this : nullptr;
}

InitReturnVal_t CDataModelSystem::Init() {
    InstallDmxSerializers();
    g_pUndoManager->SetUndoDepth(256);
    return INIT_OK;
}

void CDataModelSystem::Shutdown() {
    const int left = g_pDataModel->GetAllocatedElementCount();
    if (left > 0) Warning("CDataModel:  %i elements left in memory!!!\n", left);
    // Emptying the registry lets a later Init install the built-in encodings again.
    g_pDmSerializers->RemoveAll();
    g_pUndoManager->WipeUndo();
    g_pUndoManager->WipeRedo();
    EmptyClipboard();
}

CDataModel* CDataModelSystem::DataModel() const { return g_pDataModel; }
CDmSerializers* CDataModelSystem::Serializers() const { return g_pDmSerializers; }
CUndoManager* CDataModelSystem::UndoManager() const { return g_pUndoManager; }

void CDataModelSystem::ReleaseTrees() {
    // The owner gets the vector by reference before anything is destroyed, so it can null or
    // remove entries it wants to keep; the trees left are destroyed below.
    if (m_pClipboardOwner) m_pClipboardOwner->ReleaseClipboardData(m_Clipboard);
    for (KeyValues* tree : m_Clipboard)
        if (tree) tree->Destroy();
    m_Clipboard.clear();
    m_pClipboardOwner = nullptr;
}

void CDataModelSystem::EmptyClipboard() {
    ReleaseTrees();
    m_ClipboardText.clear();
}

void CDataModelSystem::SetClipboardData(const std::vector<KeyValues*>& trees, IClipboardCleanup* owner) {
    // The old trees go first, so a tree the clipboard already holds must not be passed in again.
    ReleaseTrees();
    m_Clipboard = trees;
    m_pClipboardOwner = owner;
    // The first non-empty text wins: trees with "", "a" and "b" give "a".
    for (const KeyValues* tree : m_Clipboard) {
        if (*TextOf(tree)) {
            SetClipboardText(TextOf(tree));
            break;
        }
    }
}

void CDataModelSystem::AddToClipboardData(KeyValues* tree) {
    if (!tree) return;
    m_Clipboard.push_back(tree);
    m_ClipboardText.clear();
    // The text follows the first tree, not the added one: with "a" in front, adding "b" leaves
    // "a".
    SetClipboardText(TextOf(m_Clipboard.front()));
}

void CDataModelSystem::GetClipboardData(std::vector<KeyValues*>& out) {
    if (m_Clipboard.empty() && !m_ClipboardText.empty()) {
        // Plain text becomes one tree; the clipboard keeps it so that its
        // owner is plain.
        KeyValues* tree = new KeyValues("clipboard");
        // Only the tree's copy is cut to the limit; m_ClipboardText keeps its full length.
        tree->SetString("text", m_ClipboardText.substr(0, kMaxClipboardText).c_str());
        m_Clipboard.push_back(tree);
    }
    // Appends without clearing out; the pointers are good only until the clipboard is next set or
    // emptied.
    out.insert(out.end(), m_Clipboard.begin(), m_Clipboard.end());
}

void CDataModelSystem::Reset() { EmptyClipboard(); }

static CDataModelSystem s_DataModelSystem;
CDataModelSystem* const g_pDataModelSystem = &s_DataModelSystem;

void RegisterDataModelInterface() {
    // The pointer is the same address QueryInterface returns, so users must cast it back to
    // CDataModelSystem.
    RegisterInterface(DATAMODEL_INTERFACE_VERSION, [] { return static_cast<void*>(g_pDataModelSystem); });
}
