// The serializers system's start-up.
#include "dmxformats/dmserializerssystem.h"
#include "dmxformats/importers/textimporters.h"

#include <cstring>

#include "datamodel/factory.h"
#include "dmxformats/formatupdaters.h"
#include "dmxformats/legacy/legacyupdaters.h"
#include "foundation/interface.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

// Starts the serializers system and offers it under its interface string. Connect stops before
// installing anything when no file system is given; otherwise the element libraries are
// initialised first, because InstallElementFactories relies on their factories being linked in.
// Init then fills the shared registry behind g_pDmSerializers, and can run again on a filled
// registry.
bool CDmSerializersSystem::Connect(CreateInterfaceFn factory) {
    if (!factory || !factory(FILESYSTEM_INTERFACE_VERSION, nullptr)) {
        Warning("DmSerializers needs the file system to function");
        return false;
    }
    InitElementLibraries();
    InstallElementFactories();
    return true;
}

void* CDmSerializersSystem::QueryInterface(const char* interfaceName) {
    return interfaceName && std::strcmp(interfaceName, DMSERIALIZERS_INTERFACE_VERSION) == 0 ? this : nullptr;
}

InitReturnVal_t CDmSerializersSystem::Init() {
    CDmSerializers& registry = *g_pDmSerializers;
    // Already registered objects are skipped: the registry warns about a
    // second entry, and a second start-up is no mistake.
    RegisterTextImporters(&registry);
    // The test compares objects, not just names: a different updater found under the same name is
    // still handed to the registry, and only this very object is skipped.
    for (int i = 0; i < GetLegacyUpdaterCount(); ++i) {
        IDmLegacyUpdater* updater = GetLegacyUpdater(i);
        if (registry.FindLegacyUpdater(updater->Name()) != updater) registry.AddLegacyUpdater(updater);
    }
    for (int i = 0; i < GetDmFormatUpdaterCount(); ++i) {
        IDmFormatUpdater* updater = GetDmFormatUpdater(i);
        if (registry.FindFormatUpdater(updater->FormatName()) != updater) registry.AddFormatUpdater(updater);
    }
    return INIT_OK;
}

void CDmSerializersSystem::Reconnect(CreateInterfaceFn factory, const char* interfaceName) {
    ConnectNamedInterface(factory, interfaceName);
}

static CDmSerializersSystem s_DmSerializersSystem;
CDmSerializersSystem* const g_pDmSerializersSystem = &s_DmSerializersSystem;

void RegisterDmSerializersInterface() {
    // Hands out the one static object, the same address that QueryInterface returns, so both
    // routes reach the same system.
    RegisterInterface(DMSERIALIZERS_INTERFACE_VERSION, [] { return static_cast<void*>(g_pDmSerializersSystem); });
}
