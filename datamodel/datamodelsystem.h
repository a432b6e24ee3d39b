// The data model as an application system ("KDataModelVersion001"): connect
// (it needs the file system), init (the built-in encodings, the undo depth
// of 256), shutdown, and the clipboard of key-value trees, which is held
// inside the process.
#pragma once

#include <string>
#include <vector>

#include "foundation/appsystem.h"
#include "platform/base/modules.h"

#define DATAMODEL_INTERFACE_VERSION "KDataModelVersion001"

class KeyValues;
class CDataModel;
class CDmSerializers;
class CUndoManager;

// Told when the clipboard lets go of the trees it was given with an owner.
class IClipboardCleanup {
public:
    virtual void ReleaseClipboardData(std::vector<KeyValues*>& trees) = 0;

protected:
    ~IClipboardCleanup() = default;
};

class CDataModelSystem final : public CBaseAppSystem {
public:
    // True when the factory answers the file system's interface; connects
    // g_pFullFileSystem when it is not connected yet.
    bool Connect(CreateInterfaceFn factory) override;
    void Disconnect() override {}
    // This object for DATAMODEL_INTERFACE_VERSION, else null.
    void* QueryInterface(const char* interfaceName) override;
    InitReturnVal_t Init() override;
    void Shutdown() override;

    CDataModel* DataModel() const;
    CDmSerializers* Serializers() const;
    CUndoManager* UndoManager() const;

    // The clipboard. Stored trees belong to the clipboard (a tree from Get
    // stays the clipboard's); "text" values go to the plain-text clipboard.
    void EmptyClipboard();
    void SetClipboardData(const std::vector<KeyValues*>& trees, IClipboardCleanup* owner = nullptr);
    void AddToClipboardData(KeyValues* tree);
    void GetClipboardData(std::vector<KeyValues*>& out);
    bool HasClipboardData() const { return !m_Clipboard.empty(); }
    // The plain-text clipboard.
    const std::string& GetClipboardText() const { return m_ClipboardText; }
    void SetClipboardText(const char* text) { m_ClipboardText = text ? text : ""; }

    // Between tests: clipboard emptied.
    void Reset();

private:
    void ReleaseTrees();

    std::vector<KeyValues*> m_Clipboard;
    IClipboardCleanup* m_pClipboardOwner = nullptr;
    std::string m_ClipboardText;
};

extern CDataModelSystem* const g_pDataModelSystem;
// Puts the data model in the interface registry under its interface string.
void RegisterDataModelInterface();
