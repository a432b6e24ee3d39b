/*
 * Names the scene library's element classes, one macro line each, so that their factories are
 * linked in. The linker drops object files of a static library that no other code refers to, and a
 * factory lost that way could never be installed. The log factories come first, through their own
 * initialiser, and the scene classes follow.
 */
#include "elements/scene/elementsscene.h"

#include "datamodel/factory.h"
#include "elements/logs/logfactories.h"

// A new scene class needs its own line here, or nothing else may keep its object file in the link.
void ElementsScene_Init() {
    // Channels create logs of every value type.
    InitLogElementFactories();
    USING_ELEMENT_FACTORY(CDmeShape);
    USING_ELEMENT_FACTORY(CDmeOperator);
    USING_ELEMENT_FACTORY(CDmeAttributeReference);
    USING_ELEMENT_FACTORY(CDmeChannel);
    USING_ELEMENT_FACTORY(CDmeConnectionOperator);
    USING_ELEMENT_FACTORY(CDmeTimeFrame);
    USING_ELEMENT_FACTORY(CDmeTrack);
    USING_ELEMENT_FACTORY(CDmeTrackGroup);
    USING_ELEMENT_FACTORY(CDmeClip);
    USING_ELEMENT_FACTORY(CDmeSoundClip);
    USING_ELEMENT_FACTORY(CDmeChannelsClip);
    USING_ELEMENT_FACTORY(CDmeFXClip);
    USING_ELEMENT_FACTORY(CDmeFilmClip);
    USING_ELEMENT_FACTORY(CDmeAnimationList);
    // Holders that name their type by text depend on the factory: the "material" of CDmeFaceSet
    // accepts elements of any type if no DmeMaterial factory is installed when the face set
    // registers its attributes.
    USING_ELEMENT_FACTORY(CDmeMaterial);
    USING_ELEMENT_FACTORY(CDmeCamera);
    USING_ELEMENT_FACTORY(CDmeSound);
    USING_ELEMENT_FACTORY(CDmeGameSound);
    USING_ELEMENT_FACTORY(CDmeInput);
    USING_ELEMENT_FACTORY(CDmeBookmark);
    USING_ELEMENT_FACTORY(CDmeBookmarkSet);
    USING_ELEMENT_FACTORY(CDmeMaterialOverlayFXClip);
    USING_ELEMENT_FACTORY(CDmeTransform);
    USING_ELEMENT_FACTORY(CDmeDag);
    USING_ELEMENT_FACTORY(CDmeJoint);
    USING_ELEMENT_FACTORY(CDmeModel);
    USING_ELEMENT_FACTORY(CDmeTransformList);
    USING_ELEMENT_FACTORY(CDmeAxisSystem);
    USING_ELEMENT_FACTORY(CDmeExportTags);
    USING_ELEMENT_FACTORY(CDmeVertexDataBase);
    USING_ELEMENT_FACTORY(CDmeVertexData);
    USING_ELEMENT_FACTORY(CDmeVertexDeltaData);
    USING_ELEMENT_FACTORY(CDmeFaceSet);
    USING_ELEMENT_FACTORY(CDmeMesh);
    USING_ELEMENT_FACTORY(CDmeAttachment);
    USING_ELEMENT_FACTORY(CDmeComponent);
    USING_ELEMENT_FACTORY(CDmeSingleIndexedComponent);
    USING_ELEMENT_FACTORY(CDmeTransformControl);
    USING_ELEMENT_FACTORY(CDmeRigAnimSetElements);
    USING_ELEMENT_FACTORY(CDmeRig);
    USING_ELEMENT_FACTORY(CDmeCombinationInputControl);
    USING_ELEMENT_FACTORY(CDmeCombinationDominationRule);
    USING_ELEMENT_FACTORY(CDmeCombinationOperator);
    USING_ELEMENT_FACTORY(CDmeMayaCombinationOperator);
    USING_ELEMENT_FACTORY(CDmeFlexRuleBase);
    USING_ELEMENT_FACTORY(CDmeFlexRulePassThrough);
    USING_ELEMENT_FACTORY(CDmeFlexRuleExpression);
    USING_ELEMENT_FACTORY(CDmeFlexRuleLocalVar);
    USING_ELEMENT_FACTORY(CDmeFlexRules);
}
