// The interface of an application system: an object of the program (or of
// a module it loads) that the application's system groups connect,
// initialise, shut down and disconnect in their staged start-up. Kept low in
// the layers so that the data model and the other library systems can
// implement it.
#pragma once

#include "platform/base/modules.h"

enum InitReturnVal_t { INIT_FAILED = 0, INIT_OK = 1 };

// A module and interface a system needs loaded before it connects.
struct AppSystemInfo_t {
    const char* m_pModuleName;
    const char* m_pInterfaceName;
};

// A system of the program: connected to the other systems through a
// factory, initialised, shut down and disconnected in that order.
class IAppSystem {
public:
    virtual ~IAppSystem() = default;
    virtual bool Connect(CreateInterfaceFn factory) = 0;
    virtual void Disconnect() = 0;
    // The object behind an interface string this system implements, or null.
    virtual void* QueryInterface(const char* interfaceName) = 0;
    virtual InitReturnVal_t Init() = 0;
    virtual void Shutdown() = 0;
    // Modules to load first, ended by an entry with a null module name;
    // null when there are none.
    virtual const AppSystemInfo_t* GetDependencies() = 0;
    virtual int GetTier() = 0;
    virtual void Reconnect(CreateInterfaceFn factory, const char* interfaceName) = 0;
    virtual bool IsSingleton() = 0;
};

// Defaults for systems that need only some of the operations.
class CBaseAppSystem : public IAppSystem {
public:
    bool Connect(CreateInterfaceFn) override { return true; }
    void Disconnect() override {}
    void* QueryInterface(const char*) override { return nullptr; }
    InitReturnVal_t Init() override { return INIT_OK; }
    void Shutdown() override {}
    const AppSystemInfo_t* GetDependencies() override { return nullptr; }
    int GetTier() override { return 0; }
    void Reconnect(CreateInterfaceFn, const char*) override {}
    bool IsSingleton() override { return true; }
};

