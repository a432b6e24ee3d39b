/*
 * Runs a program as a list of systems that are created, connected, initialised, used and then
 * taken down in reverse. Run drives the stages and calls the group's virtual steps between them,
 * while per-system flags record how far each one got, so that tear-down undoes just that much.
 * Systems find one another through a factory that looks in the innermost running group and then in
 * its parents. That group is kept in a static without a lock, so the code expects one thread to
 * run groups.
 */
#include "compiler/driver/appsystem.h"

#include "foundation/interface.h"
#include "platform/base/logging.h"

#include <cstring>

namespace {

// Indexed by stage value, so the order must follow the enum.
const char* const kStageNames[APPSTAGE_COUNT] = {
    "CREATION",       "LOADING DEPENDENCIES", "CONNECTION", "PREINITIALIZATION",
    "INITIALIZATION", "POSTINITIALIZATION",   "RUNNING",    "PRESHUTDOWN",
    "SHUTDOWN",       "POSTSHUTDOWN",         "DISCONNECTION", "DESTRUCTION",
};

// The group whose systems the factory answers (the innermost one running).
CAppSystemGroup* s_currentGroup = nullptr;

// A factory is a plain function pointer and cannot carry a group, hence the static. A system that
// keeps it gets answers from whichever group is running at the time of the call, and failure when
// none is.
void* GroupFactory(const char* name, int* returnCode) {
    void* object = s_currentGroup && name ? s_currentGroup->FindSystem(name) : nullptr;
    if (returnCode) *returnCode = object ? IFACE_OK : IFACE_FAILED;
    return object;
}

// A plain interface of a platform module seen as a system: it connects,
// initialises and answers its own interface string.
class CPlainInterfaceSystem final : public CBaseAppSystem {
public:
    CPlainInterfaceSystem(std::string interfaceName, void* object)
        : m_interfaceName(std::move(interfaceName)), m_object(object) {}
    void* QueryInterface(const char* name) override {
        return name && m_interfaceName == name ? m_object : nullptr;
    }

private:
    std::string m_interfaceName;
    // Not owned: deleting the wrapper leaves the object alone.
    void* m_object;
};

}  // namespace

const char* AppSystemStageName(AppSystemStage_t stage) {
    return stage >= 0 && stage < APPSTAGE_COUNT ? kStageNames[stage] : "UNKNOWN";
}

CAppSystemGroup::CAppSystemGroup(CAppSystemGroup* parent) : m_parent(parent) {}

CAppSystemGroup::~CAppSystemGroup() { DestroySystems(); }

void CAppSystemGroup::ReportFailure(const char* systemName, AppSystemStage_t stage) {
    m_errorStage = stage;
    Warning("System (%s) failed during stage %s\n", systemName, AppSystemStageName(stage));
}

bool CAppSystemGroup::AddSystem(const char* moduleName, const char* interfaceName, bool required, bool isAppSystem) {
    // Modules come from the program's bin folder first, as the loader does.
    CSysModule* module = LoadModuleFromBin(moduleName);
    CreateInterfaceFn factory = Sys_GetFactory(module);
    void* object = factory ? factory(interfaceName, nullptr) : nullptr;
    if (!object) {
        if (required) ReportFailure(interfaceName, m_stage);
        // A missing optional system also returns true, so true does not prove that it was added. A
        // missing required one is recorded in the error stage as well, so Run stops even if Create
        // ignores the result.
        return !required;
    }
    SystemEntry entry;
    entry.moduleName = moduleName;
    entry.interfaceName = interfaceName;
    entry.object = object;
    if (isAppSystem) {
        // The cast from void* is unchecked, so isAppSystem must be right; a plain interface passed
        // as a system would be called through the wrong type.
        entry.system = static_cast<IAppSystem*>(object);
    } else {
        entry.system = new CPlainInterfaceSystem(interfaceName, object);
        entry.owned = true;
    }
    m_systems.push_back(entry);
    return true;
}

// The group does not delete a system added here; the caller must keep it alive until tear-down has
// finished.
void CAppSystemGroup::AddSystem(IAppSystem* system, const char* interfaceName) {
    if (!system) return;
    SystemEntry entry;
    entry.interfaceName = interfaceName ? interfaceName : "";
    entry.system = system;
    entry.object = system->QueryInterface(interfaceName);
    if (!entry.object) entry.object = system;
    m_systems.push_back(entry);
}

// Entries are tried in the order they were added, each by name and then by query, so an earlier
// system that answers the query wins over a later one registered under that exact name.
void* CAppSystemGroup::FindSystem(const char* interfaceName) {
    if (!interfaceName) return nullptr;
    for (SystemEntry& entry : m_systems) {
        if (entry.interfaceName == interfaceName) return entry.object;
        if (void* object = entry.system->QueryInterface(interfaceName)) return object;
    }
    return m_parent ? m_parent->FindSystem(interfaceName) : nullptr;
}

CreateInterfaceFn CAppSystemGroup::GetFactory() { return GroupFactory; }

// Added systems land at the end of the list and are reached by the same loop, so dependencies of
// dependencies are loaded too. Growth may move the list, which would break an iterator or a held
// reference.
bool CAppSystemGroup::LoadDependencies() {
    // Dependencies may add systems; the list is walked by index.
    for (size_t i = 0; i < m_systems.size(); ++i) {
        const AppSystemInfo_t* deps = m_systems[i].system->GetDependencies();
        for (; deps && deps->m_pModuleName; ++deps) {
            if (FindSystem(deps->m_pInterfaceName)) continue;
            if (!AddSystem(deps->m_pModuleName, deps->m_pInterfaceName, true, true)) return false;
        }
    }
    return true;
}

bool CAppSystemGroup::ConnectSystems() {
    for (SystemEntry& entry : m_systems) {
        if (!entry.system->Connect(GetFactory())) {
            ReportFailure(entry.interfaceName.c_str(), APPSTAGE_CONNECTION);
            return false;
        }
        // Set only after success: a system whose Connect fails is not disconnected later.
        // InitSystems treats its flag the same way.
        entry.connected = true;
    }
    return true;
}

bool CAppSystemGroup::InitSystems() {
    for (SystemEntry& entry : m_systems) {
        if (entry.system->Init() != INIT_OK) {
            ReportFailure(entry.interfaceName.c_str(), APPSTAGE_INITIALIZATION);
            return false;
        }
        entry.initialized = true;
    }
    return true;
}

void CAppSystemGroup::ShutdownSystems() {
    for (size_t i = m_systems.size(); i-- > 0;) {
        if (!m_systems[i].initialized) continue;
        m_systems[i].system->Shutdown();
        // Clearing the flag makes a second call harmless.
        m_systems[i].initialized = false;
    }
}

void CAppSystemGroup::DisconnectSystems() {
    for (size_t i = m_systems.size(); i-- > 0;) {
        if (!m_systems[i].connected) continue;
        m_systems[i].system->Disconnect();
        m_systems[i].connected = false;
    }
}

void CAppSystemGroup::DestroySystems() {
    for (size_t i = m_systems.size(); i-- > 0;)
        if (m_systems[i].owned) delete m_systems[i].system;
    m_systems.clear();
}

// Suppose the third of three systems fails to initialise: PreShutdown is skipped, the second and
// first shut down, PostShutdown runs, and all three disconnect. Tear-down moves the current stage
// on but leaves the error stage as it was.
void CAppSystemGroup::RunTeardown(bool ranMain, bool preInitDone) {
    if (ranMain) {
        m_stage = APPSTAGE_PRESHUTDOWN;
        PreShutdown();
    }
    m_stage = APPSTAGE_SHUTDOWN;
    ShutdownSystems();
    if (preInitDone) {
        m_stage = APPSTAGE_POSTSHUTDOWN;
        PostShutdown();
    }
    m_stage = APPSTAGE_DISCONNECTION;
    DisconnectSystems();
    m_stage = APPSTAGE_DESTRUCTION;
    // Runs before the list is emptied, so the group can still find its systems. It is also called
    // when Create failed, so an override must cope with a half-built group.
    Destroy();
    DestroySystems();
}

int CAppSystemGroup::Run() {
    // Undoes the start-up when a stage fails or Main ends by an exception
    // (a fatal compile error): every system that was set up is taken down.
    struct TeardownGuard {
        CAppSystemGroup* group;
        bool active = true;
        bool ranMain = false;
        bool preInitDone = false;
        ~TeardownGuard() {
            if (active) group->RunTeardown(ranMain, preInitDone);
            // Restored last, so the factory still answers from this group during tear-down; a
            // group run inside another hands back to the outer one.
            s_currentGroup = group->m_previousCurrent;
        }
    } guard{this};

    m_previousCurrent = s_currentGroup;
    s_currentGroup = this;
    m_errorStage = APPSTAGE_COUNT;

    m_stage = APPSTAGE_CREATION;
    if (!Create()) {
        // APPSTAGE_COUNT means that nobody has reported yet. A step that already called
        // ReportFailure or MarkFailed gets no second message.
        if (m_errorStage == APPSTAGE_COUNT) ReportFailure(GroupName(), APPSTAGE_CREATION);
        return 1;
    }
    if (m_errorStage != APPSTAGE_COUNT) return 1;  // a required system was missing
    m_stage = APPSTAGE_LOADING_DEPENDENCIES;
    if (!LoadDependencies()) return 1;
    m_stage = APPSTAGE_CONNECTION;
    if (!ConnectSystems()) return 1;
    m_stage = APPSTAGE_PREINITIALIZATION;
    if (!PreInit()) {
        if (m_errorStage == APPSTAGE_COUNT) ReportFailure(GroupName(), APPSTAGE_PREINITIALIZATION);
        return 1;
    }
    // From here on PostShutdown runs as the counterpart of PreInit; if PreInit itself fails, it
    // does not.
    guard.preInitDone = true;
    m_stage = APPSTAGE_INITIALIZATION;
    if (!InitSystems()) return 1;
    m_stage = APPSTAGE_POSTINITIALIZATION;
    if (!PostInit()) {
        if (m_errorStage == APPSTAGE_COUNT) ReportFailure(GroupName(), APPSTAGE_POSTINITIALIZATION);
        return 1;
    }
    m_stage = APPSTAGE_RUNNING;
    // Set before the call so that PreShutdown also runs when Main throws.
    guard.ranMain = true;
    int result = Main();
    // Switched off first, so an exception during the normal tear-down cannot start it a second
    // time.
    guard.active = false;
    RunTeardown(true, true);
    return result;
}
