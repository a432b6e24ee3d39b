/*
 * Registers the log element classes with the data model and defines, for each value type, the
 * functions that create its layers and curve infos. The list macro TQ_LOG_VALUE_TYPES drives the
 * per-type parts: factories, names, creators, the attribute-type switch and the init function, so
 * a type added to it reaches them all. The `word` argument must match the class names, since it is
 * pasted into both the element name and the C++ class name.
 */
#include "elements/logs/logfactories.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/logs/curveinfo.h"
#include "elements/logs/typedlog.h"

IMPLEMENT_ABSTRACT_ELEMENT(DmeLog, CDmeLog)
IMPLEMENT_ABSTRACT_ELEMENT(DmeLogLayer, CDmeLogLayer)
IMPLEMENT_ABSTRACT_ELEMENT(DmeCurveInfo, CDmeCurveInfo)

#define TQ_IMPLEMENT_LOG_FACTORIES(T, word, name)                                      \
    IMPLEMENT_ELEMENT_FACTORY_SPECIALIZATION(Dme##word##Log, CDme##word##Log)          \
    IMPLEMENT_ELEMENT_FACTORY_SPECIALIZATION(Dme##word##LogLayer, CDme##word##LogLayer) \
    IMPLEMENT_ELEMENT_FACTORY_SPECIALIZATION(Dme##word##CurveInfo, CDme##word##CurveInfo) \
    template <>                                                                        \
    const char* LogElementName<T>() {                                                  \
        return name;                                                                   \
    }
TQ_LOG_VALUE_TYPES(TQ_IMPLEMENT_LOG_FACTORIES)
#undef TQ_IMPLEMENT_LOG_FACTORIES

template <class T>
CDmeTypedLogLayer<T>* CreateTypedLogLayer(DmFileId_t fileId) {
    return GetElement<CDmeTypedLogLayer<T>>(
        g_pDataModel->CreateElement(CDmeTypedLogLayer<T>::GetStaticTypeSymbol(), LogElementName<T>(), fileId));
}

template <class T>
CDmeTypedCurveInfo<T>* CreateTypedCurveInfo(DmFileId_t fileId) {
    return GetElement<CDmeTypedCurveInfo<T>>(
        g_pDataModel->CreateElement(CDmeTypedCurveInfo<T>::GetStaticTypeSymbol(), "curveinfo", fileId));
}

// The creator templates are defined in this source file, so these explicit instantiations are what
// lets other sources link to them.
#define TQ_INSTANTIATE_CREATORS(T, word, name)                                 \
    template CDmeTypedLogLayer<T>* CreateTypedLogLayer<T>(DmFileId_t);        \
    template CDmeTypedCurveInfo<T>* CreateTypedCurveInfo<T>(DmFileId_t);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_CREATORS)
#undef TQ_INSTANTIATE_CREATORS

CUtlSymbolLarge CurveInfoTypeSymbolForDataType(DmAttributeType_t type) {
    switch (type) {
// Each value type must map to its own attribute type, since two equal case labels would not
// compile.
#define TQ_CURVE_INFO_SYMBOL(T, word, name) \
    case CDmAttributeInfo<T>::ATTRIBUTE_TYPE: return CDmeTypedCurveInfo<T>::GetStaticTypeSymbol();
        TQ_LOG_VALUE_TYPES(TQ_CURVE_INFO_SYMBOL)
#undef TQ_CURVE_INFO_SYMBOL
    default:
        // An attribute type outside the list gets the symbol of the untyped base class.
        return CDmeCurveInfo::GetStaticTypeSymbol();
    }
}

void InitLogElementFactories() {
    USING_ELEMENT_FACTORY(CDmeLog);
    USING_ELEMENT_FACTORY(CDmeLogLayer);
    USING_ELEMENT_FACTORY(CDmeCurveInfo);
#define TQ_USING_LOG_FACTORIES(T, word, name)   \
    USING_ELEMENT_FACTORY(CDme##word##Log);      \
    USING_ELEMENT_FACTORY(CDme##word##LogLayer); \
    USING_ELEMENT_FACTORY(CDme##word##CurveInfo);
    TQ_LOG_VALUE_TYPES(TQ_USING_LOG_FACTORIES)
#undef TQ_USING_LOG_FACTORIES
}
