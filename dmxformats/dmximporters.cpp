// The lists that other libraries fill: the text-format importers, and the
// element libraries whose factories the system installs.
#include "dmxformats/dmserializerssystem.h"
#include "dmxformats/importers/textimporters.h"
#include "elements/model/elementsmodel.h"
#include "elements/scene/elementsscene.h"

std::span<IDmSerializer* const> GetDmxTextImporters() {
    // In registration order.
    static IDmSerializer* const kImporters[] = {GetActBusyImporter(), GetCommentaryImporter(), GetKMTImporter(),
                                                GetKMFImporter(),     GetMKSImporter(),        GetTexImporter()};
    return std::span<IDmSerializer* const>(kImporters);
}

void InitElementLibraries() {
    // Each element library's init function goes here, so that its classes'
    // factories are linked in.
    ElementsScene_Init();
    ElementsModel_Init();
}
