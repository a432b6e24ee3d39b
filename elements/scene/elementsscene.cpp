#include "elements/scene/elementsscene.h"

#include "datamodel/factory.h"
#include "elements/logs/logfactories.h"

void ElementsScene_Init() {
    // Scene classes hold logs, so the log family comes along.
    InitLogElementFactories();
    USING_ELEMENT_FACTORY(CDmeShape);
}
