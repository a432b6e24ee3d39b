// The lists that other libraries fill: the text-format importers, and the
// element libraries whose factories the system installs.
#include "dmxformats/dmserializerssystem.h"

std::span<IDmSerializer* const> GetDmxTextImporters() {
    // In registration order: "actbusy", "commentary", "kmt", "kmf", "mks",
    // "tex_kiln1".
    static IDmSerializer* const kImporters[] = {nullptr};
    return std::span<IDmSerializer* const>(kImporters, 0);
}

void InitElementLibraries() {
    // Each element library's init function goes here, so that its classes'
    // factories are linked in.
}
