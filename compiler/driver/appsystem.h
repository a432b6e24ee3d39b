// Application systems and the group that runs them through the staged
// start-up and tear-down of the program.
#pragma once

#include "foundation/appsystem.h"
#include "platform/base/modules.h"

#include <string>
#include <vector>

enum AppSystemStage_t {
    APPSTAGE_CREATION = 0,
    APPSTAGE_LOADING_DEPENDENCIES,
    APPSTAGE_CONNECTION,
    APPSTAGE_PREINITIALIZATION,
    APPSTAGE_INITIALIZATION,
    APPSTAGE_POSTINITIALIZATION,
    APPSTAGE_RUNNING,
    APPSTAGE_PRESHUTDOWN,
    APPSTAGE_SHUTDOWN,
    APPSTAGE_POSTSHUTDOWN,
    APPSTAGE_DISCONNECTION,
    APPSTAGE_DESTRUCTION,
    APPSTAGE_COUNT,
};

// "CREATION", "LOADING DEPENDENCIES" … "DESTRUCTION".
const char* AppSystemStageName(AppSystemStage_t stage);

// A group of systems run through the stages. The group's own steps (Create,
// PreInit, Main …) are virtual; the systems are added in Create. A failed
// stage reports "System (%s) failed during stage %s\n" and the stages that
// undo what was done so far still run. A group may run inside a parent
// group, whose systems its factory also answers.
class CAppSystemGroup {
public:
    explicit CAppSystemGroup(CAppSystemGroup* parent = nullptr);
    virtual ~CAppSystemGroup();
    CAppSystemGroup(const CAppSystemGroup&) = delete;
    CAppSystemGroup& operator=(const CAppSystemGroup&) = delete;

    // Runs every stage; returns Main's result, or 1 when a start-up stage
    // failed. Tear-down also runs when Main ends by an exception.
    int Run();

    // Loads the module (null when absent) and adds the system behind the
    // interface. A required system that is missing fails the stage; an
    // optional one is skipped. `isAppSystem` tells whether the object is an
    // IAppSystem; plain interfaces are wrapped and only connect and answer.
    bool AddSystem(const char* moduleName, const char* interfaceName, bool required, bool isAppSystem);
    // Adds an object the program holds itself.
    void AddSystem(IAppSystem* system, const char* interfaceName);

    // The object behind an interface string among the systems of this group
    // and its parents; null when none answers.
    void* FindSystem(const char* interfaceName);
    // A factory that answers from FindSystem of the group being run.
    CreateInterfaceFn GetFactory();

    AppSystemStage_t CurrentStage() const { return m_stage; }
    // Stage in which the last failure happened, APPSTAGE_COUNT when none.
    AppSystemStage_t ErrorStage() const { return m_errorStage; }

protected:
    virtual bool Create() = 0;
    virtual bool PreInit() { return true; }
    virtual bool PostInit() { return true; }
    virtual int Main() = 0;
    virtual void PreShutdown() {}
    virtual void PostShutdown() {}
    virtual void Destroy() {}
    // Name in failure messages.
    virtual const char* GroupName() const = 0;

    void ReportFailure(const char* systemName, AppSystemStage_t stage);
    // A failure that the step has already explained to the user.
    void MarkFailed(AppSystemStage_t stage) { m_errorStage = stage; }

private:
    struct SystemEntry {
        std::string moduleName;
        std::string interfaceName;
        IAppSystem* system = nullptr;
        void* object = nullptr;  // what the interface string answers
        bool owned = false;      // a wrapper the group made
        bool connected = false;
        bool initialized = false;
    };

    bool LoadDependencies();
    bool ConnectSystems();
    bool InitSystems();
    void ShutdownSystems();
    void DisconnectSystems();
    void DestroySystems();
    void RunTeardown(bool ranMain, bool preInitDone);

    CAppSystemGroup* m_parent;
    std::vector<SystemEntry> m_systems;
    AppSystemStage_t m_stage = APPSTAGE_CREATION;
    AppSystemStage_t m_errorStage = APPSTAGE_COUNT;
    CAppSystemGroup* m_previousCurrent = nullptr;
};
