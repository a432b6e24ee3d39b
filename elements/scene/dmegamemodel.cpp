/*
 * Binds the attributes of the game model, sprite and portal elements and implements the operator
 * that copies a single float into a game model's weight array. The operator stores no index: on
 * each run it searches for itself in the model's controller list, and its place there is the
 * weight slot it writes. List entry i and weight i therefore belong together, and reordering the
 * list redirects the weights. The input and output lists name the same two attributes that the
 * copy reads and writes.
 */
#include "elements/scene/dmegamemodel.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeGlobalFlexControllerOperator, CDmeGlobalFlexControllerOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeGameModel, CDmeGameModel)
IMPLEMENT_ELEMENT_FACTORY(DmeGameSprite, CDmeGameSprite)
IMPLEMENT_ELEMENT_FACTORY(DmeGamePortal, CDmeGamePortal)

void CDmeGameModel::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_FlexWeights.Init(this, "flexWeights");
    m_ModelName.Init(this, "modelName", "", FATTRIB_HAS_CALLBACK);
    m_Skin.Init(this, "skin", 0);
    m_Body.Init(this, "body", 0);
    m_Sequence.Init(this, "sequence", 0);
    m_Flags.Init(this, "flags", 0);
    m_Bones.Init(this, "bones");
    m_GlobalFlexControllers.Init(this, "globalFlexControllers", "DmeGlobalFlexControllerOperator");
    m_ComputeBounds.Init(this, "computeBounds", false);
    m_EvaluateProceduralBones.Init(this, "evaluateProceduralBones", true);
}

void CDmeGameSprite::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_ModelName.Init(this, "modelName", "");
    m_Frame.Init(this, "frame", 0.0f);
    m_RenderMode.Init(this, "rendermode", 0);
    m_RenderFx.Init(this, "renderfx", 0);
    m_RenderScale.Init(this, "renderscale", 1.0f);
    m_Color.Init(this, "color", Color(255, 255, 255, 255));
    m_ProxyRadius.Init(this, "proxyRadius", 0.0f);
}

void CDmeGamePortal::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_StaticAmount.Init(this, "staticAmount", 0.0f);
    m_SecondaryStaticAmount.Init(this, "secondaryStaticAmount", 0.0f);
    m_OpenAmount.Init(this, "openAmount", 0.0f);
    m_HalfWidth.Init(this, "halfWidth", 0.0f);
    m_HalfHeight.Init(this, "halfHeight", 0.0f);
    m_PortalId.Init(this, "portalId", 0);
    m_LinkedPortalId.Init(this, "linkedPortalId", 0);
    m_IsVesper7.Init(this, "isVesper7", false);
    m_PortalType.Init(this, "portalType", "");
}

void CDmeGlobalFlexControllerOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_FlexWeight.Init(this, "flexWeight", 0.0f);
    m_GameModel.Init(this, "gameModel");
}

// The result follows the list as it is now: in a list of A, B, C, operator B gets 1, and it gets 0
// once A is removed.
int CDmeGlobalFlexControllerOperator::GetFlexIndex() const {
    const CDmeGameModel* model = GetGameModel();
    return model ? model->GlobalFlexControllers().Find(this) : -1;
}

void CDmeGlobalFlexControllerOperator::Operate() {
    CDmeGameModel* model = GetGameModel();
    const int index = GetFlexIndex();
    // The weight array is not grown here. With two weights, a controller at index 2 writes
    // nothing.
    if (!model || index < 0 || index >= model->FlexWeights().Count()) return;
    model->FlexWeights().Edit().Set(index, GetFlexWeight());
}

void CDmeGlobalFlexControllerOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    if (CDmAttribute* weight = m_FlexWeight.GetAttribute()) attrs.AddToTail(weight);
}

void CDmeGlobalFlexControllerOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    // The whole array is reported, not a single entry, so the controllers of one model share one
    // output attribute.
    if (const CDmeGameModel* model = GetGameModel())
        if (CDmAttribute* weights = model->FlexWeights().GetAttribute()) attrs.AddToTail(weights);
}
