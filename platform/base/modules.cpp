/*
 * Maps module names to interface factories inside the process. Registering stores a factory under
 * the name without its directories, and loading looks that name up and returns the table's record
 * as the handle. One mutex guards the table's lookups and changes.
 */
#include "platform/base/modules.h"

#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

struct PlatModule {
    std::string name;
    CreateInterfaceFn factory;
};

namespace {

struct ModuleTable {
    std::mutex mutex;
    // Entries are never freed while registered, so handles stay valid;
    // unregistering keeps the record but clears its factory.
    std::vector<std::unique_ptr<PlatModule>> modules;
};

ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

// Cuts at the last slash of either kind but keeps the extension: bin/tool.so becomes tool.so. Null
// becomes an empty name.
std::string BaseName(const char* moduleName) {
    std::string name = moduleName ? moduleName : "";
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return name;
}

// The caller holds table.mutex. Letter case is ignored.
PlatModule* FindLocked(ModuleTable& table, const std::string& name) {
    for (const std::unique_ptr<PlatModule>& module : table.modules)
        if (strcasecmp(module->name.c_str(), name.c_str()) == 0) return module.get();
    return nullptr;
}

}  // namespace

void Plat_RegisterModule(const char* moduleName, CreateInterfaceFn factory) {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string name = BaseName(moduleName);
    if (PlatModule* existing = FindLocked(table, name)) {
        // The record is reused, so handles from an earlier load now give the new factory.
        existing->factory = factory;
        return;
    }
    table.modules.push_back(std::make_unique<PlatModule>(PlatModule{name, factory}));
}

void Plat_UnregisterModule(const char* moduleName) {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (PlatModule* existing = FindLocked(table, BaseName(moduleName))) existing->factory = nullptr;
}

PlatModule* Plat_LoadModule(const char* moduleName) {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    PlatModule* module = FindLocked(table, BaseName(moduleName));
    // A record whose factory was cleared counts as not loaded.
    return (module && module->factory) ? module : nullptr;
}

// Nothing to release: the table owns the record, and loads are not counted.
void Plat_UnloadModule(PlatModule*) {}

CreateInterfaceFn Plat_GetModuleFactory(PlatModule* module) { return module ? module->factory : nullptr; }

const char* Plat_GetModuleName(PlatModule* module) { return module ? module->name.c_str() : nullptr; }

void Plat_ResetModules() {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const std::unique_ptr<PlatModule>& module : table.modules) module->factory = nullptr;
}
