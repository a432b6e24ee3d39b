#include "elements/scene/elementsscene.h"

#include "datamodel/factory.h"

void ElementsScene_Init() {
    USING_ELEMENT_FACTORY(CDmeShape);
    USING_ELEMENT_FACTORY(CDmeOperator);
    USING_ELEMENT_FACTORY(CDmeAttributeReference);
}
