// The serializers system ("KDmSerializers001"): an application system that
// fills the data model with what it needs to read older and foreign DMX
// files. Connect installs the element factories; Init registers the text
// importers, the nine legacy session updaters and the 27 format updaters,
// in that order. A second start-up registers nothing again and is silent.
#pragma once

#include <span>

#include "datamodel/dmserializers.h"
#include "foundation/appsystem.h"

#define DMSERIALIZERS_INTERFACE_VERSION "KDmSerializers001"

class CDmSerializersSystem final : public CBaseAppSystem {
public:
    // False (with a warning) when the factory gives no file system.
    bool Connect(CreateInterfaceFn factory) override;
    void Disconnect() override {}
    // This object for DMSERIALIZERS_INTERFACE_VERSION exactly, else null.
    void* QueryInterface(const char* interfaceName) override;
    InitReturnVal_t Init() override;
    void Shutdown() override {}
    const AppSystemInfo_t* GetDependencies() override { return nullptr; }
    int GetTier() override { return 4; }
    void Reconnect(CreateInterfaceFn factory, const char* interfaceName) override;
    bool IsSingleton() override { return true; }
};

extern CDmSerializersSystem* const g_pDmSerializersSystem;

// Puts the system in the interface registry under its interface string.
void RegisterDmSerializersInterface();

// The text-format importers (encodings of their own) that Init registers
// first, in order. One list, in dmximporters.cpp.
std::span<IDmSerializer* const> GetDmxTextImporters();

// The element libraries' init functions, which pull every element class's
// factory into the program before InstallElementFactories.
void InitElementLibraries();
