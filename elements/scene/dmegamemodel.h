// Game-side objects placed in a scene: a game model with its flex weights
// and bones, a sprite and a portal (all dags), and the operator that drives
// one flex weight of a game model.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeoperator.h"
#include "elements/scene/elementholders.h"

class CDmeGameModel : public CDmeDag {
    DECLARE_ELEMENT(CDmeGameModel, CDmeDag)
public:
    void RegisterAttributes() override;

    CDmMemberArray<float>& FlexWeights() { return m_FlexWeights; }
    const CDmMemberArray<float>& FlexWeights() const { return m_FlexWeights; }
    const CDmMemberElementArray<>& GlobalFlexControllers() const { return m_GlobalFlexControllers; }
    CDmMemberElementArray<>& GlobalFlexControllers() { return m_GlobalFlexControllers; }

private:
    CDmMemberArray<float> m_FlexWeights;
    CDmMemberVar<CUtlSymbolLarge> m_ModelName;
    CDmMemberVar<int> m_Skin;
    CDmMemberVar<int> m_Body;
    CDmMemberVar<int> m_Sequence;
    CDmMemberVar<int> m_Flags;
    CDmMemberElementArray<CDmeTransform> m_Bones;
    CDmMemberElementArray<> m_GlobalFlexControllers;
    CDmMemberVar<bool> m_ComputeBounds;
    CDmMemberVar<bool> m_EvaluateProceduralBones;
};

class CDmeGameSprite : public CDmeDag {
    DECLARE_ELEMENT(CDmeGameSprite, CDmeDag)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<CUtlSymbolLarge> m_ModelName;
    CDmMemberVar<float> m_Frame;
    CDmMemberVar<int> m_RenderMode;
    CDmMemberVar<int> m_RenderFx;
    CDmMemberVar<float> m_RenderScale;
    CDmMemberVar<Color> m_Color;
    CDmMemberVar<float> m_ProxyRadius;
};

class CDmeGamePortal : public CDmeDag {
    DECLARE_ELEMENT(CDmeGamePortal, CDmeDag)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<float> m_StaticAmount;
    CDmMemberVar<float> m_SecondaryStaticAmount;
    CDmMemberVar<float> m_OpenAmount;
    CDmMemberVar<float> m_HalfWidth;
    CDmMemberVar<float> m_HalfHeight;
    CDmMemberVar<int> m_PortalId;
    CDmMemberVar<int> m_LinkedPortalId;
    CDmMemberVar<bool> m_IsVesper7;
    CDmMemberVar<CUtlSymbolLarge> m_PortalType;
};

// Drives one flex weight of a game model: its "flexWeight" goes into the
// model's "flexWeights" at the index this operator has in the model's
// "globalFlexControllers". Nothing is written when the operator is not
// listed there or the index is past the weights.
class CDmeGlobalFlexControllerOperator : public CDmeOperator {
    DECLARE_ELEMENT(CDmeGlobalFlexControllerOperator, CDmeOperator)
public:
    void RegisterAttributes() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    float GetFlexWeight() const { return m_FlexWeight.Get(); }
    void SetFlexWeight(float weight) { m_FlexWeight.Set(weight); }
    CDmeGameModel* GetGameModel() const { return m_GameModel.GetElement(); }
    void SetGameModel(CDmeGameModel* model) { m_GameModel.Set(model); }
    // The operator's index in the model's "globalFlexControllers"; -1 when
    // it has no model or is not listed.
    int GetFlexIndex() const;

private:
    CDmMemberVar<float> m_FlexWeight;
    CDmMemberElement<CDmeGameModel> m_GameModel;
};
