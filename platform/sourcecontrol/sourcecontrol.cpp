#include "platform/sourcecontrol/sourcecontrol.h"

#include "platform/base/modules.h"

#include <cstring>
#include <string>

namespace {

class CSourceControlStub final : public ISourceControl {
public:
    bool IsConnected() const override { return false; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() const override { return m_enabled; }
    bool IsFileInDepot(const char*) override { return false; }
    bool OpenFileForEdit(const char*) override { return true; }
    bool OpenFileForAdd(const char*) override { return true; }

private:
    bool m_enabled = true;
};

CSourceControlStub& Instance() {
    static CSourceControlStub instance;
    return instance;
}

class CP4File final : public IP4File {
public:
    explicit CP4File(const char* path) : m_path(path ? path : "") {}
    bool BeforeWrite() override {
        ISourceControl* sc = SourceControl();
        if (!sc->IsEnabled() || !sc->IsConnected()) return true;
        return sc->IsFileInDepot(m_path.c_str()) ? sc->OpenFileForEdit(m_path.c_str()) : true;
    }
    bool AfterClose() override {
        ISourceControl* sc = SourceControl();
        if (!sc->IsEnabled() || !sc->IsConnected()) return true;
        return sc->IsFileInDepot(m_path.c_str()) ? true : sc->OpenFileForAdd(m_path.c_str());
    }
    const char* Path() const override { return m_path.c_str(); }

private:
    std::string m_path;
};

}  // namespace

ISourceControl* SourceControl() { return &Instance(); }

void* SourceControl_CreateInterface(const char* name, int* returnCode) {
    if (name && std::strcmp(name, SOURCECONTROL_INTERFACE_VERSION) == 0) {
        if (returnCode) *returnCode = IFACE_OK;
        return SourceControl();
    }
    if (returnCode) *returnCode = IFACE_FAILED;
    return nullptr;
}

void SourceControl_RegisterModule() { Plat_RegisterModule(SOURCECONTROL_MODULE_NAME, SourceControl_CreateInterface); }

void SourceControl_Reset() { Instance().SetEnabled(true); }

IP4File* CreateP4FileHandle(const char* path) { return new CP4File(path); }
