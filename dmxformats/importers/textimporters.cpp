// Registration of the six text-format encodings.
#include "dmxformats/importers/textimporters.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "dmxformats/dmserializerssystem.h"

namespace {

// Commentary nodes have no class of their own; the keyvalues reader only
// makes elements of types with a factory, so the type gets the plain one.
CDmElementFactoryDefault s_CommentaryNodeFactory("DmeCommentaryNodeEntity");

}  // namespace

void RegisterTextImporters(CDmSerializers* registry) {
    if (!g_pDataModel->FindElementFactory("DmeCommentaryNodeEntity")) {
        const CUtlSymbolLarge type = g_pDataModel->GetSymbol("DmeCommentaryNodeEntity");
        s_CommentaryNodeFactory.SetTypeSymbol(type);
        g_pDataModel->AddElementFactory(type, &s_CommentaryNodeFactory);
    }
    if (!registry) return;
    for (IDmSerializer* importer : GetDmxTextImporters())
        if (!registry->FindSerializer(importer->EncodingName())) registry->AddSerializer(importer);
}
