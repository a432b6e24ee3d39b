/*
 * Keeps a linked list of named factory functions and a separate list of global pointer slots to be
 * filled from factories. CreateInterface searches the first list and calls the function it finds;
 * the connect functions walk the second and store what a given factory returns. Both lists are
 * process-wide and take no lock here. Register interfaces and slots before connecting, since
 * connecting sees only the slots present at that moment.
 */
#include "foundation/interface.h"

#include <cstring>
#include <string>
#include <vector>

// A constant initializer, so the head is already null when static InterfaceReg objects in other
// source files link themselves in during start-up.
InterfaceReg* InterfaceReg::s_pInterfaceRegs = nullptr;

namespace {

InterfaceReg* FindRegistration(const char* name) {
    if (!name) return nullptr;
    for (InterfaceReg* reg = InterfaceReg::s_pInterfaceRegs; reg; reg = reg->m_pNext)
        if (std::strcmp(reg->m_pName, name) == 0) return reg;
    return nullptr;
}

// Entries made by RegisterInterface (as opposed to InterfaceReg objects the
// caller owns); freed when unregistered.
std::vector<InterfaceReg*>& OwnedRegistrations() {
    // A function-local static is built on first use, so registration works from any static
    // initializer.
    static std::vector<InterfaceReg*> owned;
    return owned;
}

// The name is copied, but the slot is borrowed and is written through later.
struct GlobalSlot {
    std::string name;
    void** slot;
};

std::vector<GlobalSlot>& GlobalSlots() {
    static std::vector<GlobalSlot> slots;
    return slots;
}

}  // namespace

InterfaceReg::InterfaceReg(InstantiateInterfaceFn createFn, const char* name)
    : m_CreateFn(createFn), m_pName(name ? name : ""), m_pNext(nullptr) {
    // On a duplicate name the entry already in the list takes the new function and this object
    // stays unlinked.
    if (InterfaceReg* existing = FindRegistration(m_pName)) {
        existing->m_CreateFn = createFn;
        return;
    }
    m_pNext = s_pInterfaceRegs;
    s_pInterfaceRegs = this;
}

void RegisterInterface(const char* name, InstantiateInterfaceFn createFn) {
    if (!name || !*name) return;
    // Checked before allocating: the constructor would not link a duplicate, and an unused entry
    // would be left in the owned list.
    if (InterfaceReg* existing = FindRegistration(name)) {
        existing->m_CreateFn = createFn;
        return;
    }
    OwnedRegistrations().push_back(new InterfaceReg(createFn, name));
}

bool UnregisterInterface(const char* name) {
    // Walks the links rather than the entries, so the head and a middle entry are removed the same
    // way.
    for (InterfaceReg** link = &InterfaceReg::s_pInterfaceRegs; *link; link = &(*link)->m_pNext) {
        InterfaceReg* reg = *link;
        if (std::strcmp(reg->m_pName, name ? name : "") != 0) continue;
        *link = reg->m_pNext;
        std::vector<InterfaceReg*>& owned = OwnedRegistrations();
        for (auto it = owned.begin(); it != owned.end(); ++it) {
            // Only entries allocated by RegisterInterface are deleted; an InterfaceReg owned by a
            // caller is just unlinked.
            if (*it == reg) {
                owned.erase(it);
                delete reg;
                break;
            }
        }
        return true;
    }
    return false;
}

void* CreateInterface(const char* name, int* returnCode) {
    InterfaceReg* reg = FindRegistration(name);
    void* object = (reg && reg->m_CreateFn) ? reg->m_CreateFn() : nullptr;
    // A registered function that returns null also reports IFACE_FAILED.
    if (returnCode) *returnCode = object ? IFACE_OK : IFACE_FAILED;
    return object;
}

CreateInterfaceFn Sys_GetFactoryThis() { return CreateInterface; }

void RegisterProgramModule() { Plat_RegisterModule(PROGRAM_MODULE_NAME, CreateInterface); }

CSysModule* Sys_LoadModule(const char* moduleName) {
    if (!moduleName || !*moduleName) return nullptr;
    return Plat_LoadModule(moduleName);
}

void Sys_UnloadModule(CSysModule* module) {
    if (module) Plat_UnloadModule(module);
}

CSysModule* LoadModuleFromBin(const char* moduleName) {
    if (!moduleName || !*moduleName) return nullptr;
    const std::string inBin = std::string("bin/") + moduleName;
    if (CSysModule* module = Sys_LoadModule(inBin.c_str())) return module;
    return Sys_LoadModule(moduleName);
}

CreateInterfaceFn Sys_GetFactory(CSysModule* module) { return module ? Plat_GetModuleFactory(module) : nullptr; }

CreateInterfaceFn Sys_GetFactory(const char* moduleName) { return Sys_GetFactory(Sys_LoadModule(moduleName)); }

void RegisterGlobalInterfaceSlot(const char* interfaceName, void** slot) {
    if (!interfaceName || !slot) return;
    for (GlobalSlot& existing : GlobalSlots()) {
        if (existing.name == interfaceName) {
            existing.slot = slot;
            return;
        }
    }
    GlobalSlots().push_back(GlobalSlot{interfaceName, slot});
}

void UnregisterGlobalInterfaceSlot(const char* interfaceName) {
    if (!interfaceName) return;
    std::vector<GlobalSlot>& slots = GlobalSlots();
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->name == interfaceName) {
            slots.erase(it);
            return;
        }
    }
}

bool ConnectNamedInterface(CreateInterfaceFn factory, const char* interfaceName) {
    if (!factory || !interfaceName) return false;
    for (GlobalSlot& slot : GlobalSlots()) {
        if (slot.name != interfaceName) continue;
        // Overwrites the slot even if it was connected, and leaves it null when the factory has no
        // answer. ConnectInterfaces instead keeps slots that are already set.
        void* object = factory(interfaceName, nullptr);
        *slot.slot = object;
        return object != nullptr;
    }
    return false;
}

void ConnectInterfaces(const CreateInterfaceFn* factories, int factoryCount) {
    for (GlobalSlot& slot : GlobalSlots()) {
        if (*slot.slot) continue;
        // Factories are tried in array order and the first non-null answer wins, so earlier ones
        // take precedence.
        for (int i = 0; i < factoryCount && !*slot.slot; ++i)
            if (factories[i]) *slot.slot = factories[i](slot.name.c_str(), nullptr);
    }
}

void DisconnectInterfaces() {
    for (GlobalSlot& slot : GlobalSlots()) *slot.slot = nullptr;
}
