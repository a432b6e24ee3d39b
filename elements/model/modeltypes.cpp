/*
 * Compares type symbols, answering false for null arguments and for names without a valid symbol.
 */
#include "elements/model/modeltypes.h"

#include "datamodel/datamodel.h"

bool IsElementOfType(const CDmElement* element, const char* typeName) {
    if (!element || !typeName) return false;
    const CUtlSymbolLarge type = g_pDataModel->FindSymbol(typeName);
    return type.IsValid() && (element->GetType() == type || element->IsA(type));
}
