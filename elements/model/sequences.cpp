#include "elements/model/sequences.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/model/animcommands.h"
#include "elements/model/assetroot.h"
#include "elements/model/ikdescription.h"
#include "elements/model/mdllists.h"
#include "elements/model/modeltypes.h"
#include "elements/scene/dag.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAnimationEvent, CDmeAnimationEvent)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceActivity, CDmeSequenceActivity)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceLayerBase, CDmeSequenceLayerBase)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceAddLayer, CDmeSequenceAddLayer)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceBlendLayer, CDmeSequenceBlendLayer)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceBlendBase, CDmeSequenceBlendBase)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceBlend, CDmeSequenceBlend)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceCalcBlend, CDmeSequenceCalcBlend)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceBase, CDmeSequenceBase)
IMPLEMENT_ELEMENT_FACTORY(DmeSequence, CDmeSequence)
IMPLEMENT_ELEMENT_FACTORY(DmeMultiSequence, CDmeMultiSequence)

void CDmeAnimationEvent::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nFrame.Init(this, "frame");
    m_sDataString.Init(this, "dataString");
}

void CDmeSequenceActivity::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nWeight.Init(this, "weight", 1);
    m_ModifierList.Init(this, "modifierList");
}

void CDmeSequenceLayerBase::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Animation.Init(this, "animation");
}

void CDmeSequenceBlendLayer::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flStartFrame.Init(this, "startFrame");
    m_flPeakFrame.Init(this, "peakFrame");
    m_flTailFrame.Init(this, "tailFrame");
    m_flEndFrame.Init(this, "endFrame");
    m_bSpline.Init(this, "spline");
    m_bCrossfade.Init(this, "crossfade");
    m_bNoBlend.Init(this, "noBlend");
    m_bLocal.Init(this, "local");
    m_sPoseParameterName.Init(this, "poseParameterName");
}

void CDmeSequenceBlendBase::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sPoseParameterName.Init(this, "poseParameterName");
}

void CDmeSequenceBlend::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flParamStart.Init(this, "paramStart");
    m_flParamEnd.Init(this, "paramEnd");
}

void CDmeSequenceCalcBlend::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sAttachmentName.Init(this, "attachmentName");
    m_MotionControl.InitOwned(this, "motionControl");
}

void CDmeSequenceCalcBlend::ReleaseAttributes() {
    m_MotionControl.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeSequenceBase::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Activity.InitOwned(this, "activity");
    m_bHidden.Init(this, "hidden");
    m_bDelta.Init(this, "delta");
    m_bWorldSpace.Init(this, "worldSpace");
    m_bPreDelta.Init(this, "preDelta");
    m_bAutoPlay.Init(this, "autoPlay");
    m_bRealtime.Init(this, "realtime");
    m_flFadeIn.Init(this, "fadein", 0.2f);
    m_flFadeOut.Init(this, "fadeout", 0.2f);
    m_sEntryNode.Init(this, "entryNode");
    m_sExitNode.Init(this, "exitNode");
    m_bReverseNodeTransition.Init(this, "reverseNodeTransition");
    m_bSnap.Init(this, "snap");
    m_bPost.Init(this, "post");
    m_bLoop.Init(this, "loop");
    m_IkLockList.Init(this, "ikLockList", FATTRIB_NEVERCOPY);
    m_AnimationEventList.Init(this, "animationEventList");
    m_LayerList.Init(this, "layerList");
    m_sKeyValues.Init(this, "keyValues");
    // The data model names an element made without a name "unnamed"; the
    // activity's name is the activity itself, so a new one has none.
    if (CDmeSequenceActivity* activity = m_Activity.GetElement(); activity && !strcmp(activity->GetName(), "unnamed"))
        activity->SetName("");
}

void CDmeSequenceBase::ReleaseAttributes() {
    m_Activity.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeSequence::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Skeleton.Init(this, "skeleton");
    m_AnimationList.Init(this, "animationList", "DmeAnimationList");
    m_flFPS.Init(this, "fps", 30.0f);
    m_vOrigin.Init(this, "origin");
    m_flScale.Init(this, "scale", 1.0f);
    m_nStartLoop.Init(this, "startLoop", 0);
    m_bForceLoop.Init(this, "forceLoop", false);
    m_bAutoIk.Init(this, "autoIk", false);
    m_flMotionRollback.Init(this, "motionRollback", 0.3f);
    m_bAnimBlocks.Init(this, "animBlocks", true);
    m_bAnimBlockStall.Init(this, "animBlockStall", true);
    m_MotionControl.InitOwned(this, "motionControl");
    m_AnimationCommandList.Init(this, "animationCommandList");
    m_IkRuleList.Init(this, "ikRuleList", FATTRIB_NEVERCOPY);
    m_BoneMask.Init(this, "boneMask");
}

void CDmeSequence::ReleaseAttributes() {
    m_MotionControl.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

CDmElement* CDmeSequence::GetChannelsClip() const {
    const CDmElement* animationList = m_AnimationList.GetElement();
    if (!animationList) return nullptr;
    const CDmAttribute* animations = animationList->FindTypedAttribute("animations", AT_ELEMENT_ARRAY);
    if (!animations) return nullptr;
    for (DmElementHandle_t handle : animations->GetValue<CUtlVector<DmElementHandle_t>>()) {
        CDmElement* clip = g_pDataModel->GetElement(handle);
        if (IsElementOfType(clip, "DmeChannelsClip")) return clip;
    }
    return nullptr;
}

FrameRate_t CDmeSequence::GetFrameRate(FrameRate_t defaultRate) const {
    const CDmElement* clip = GetChannelsClip();
    if (!clip || !clip->FindAttribute("frameRate")) return defaultRate;
    const int rate = clip->GetValueIntOr("frameRate", 0);
    // 0 would divide by zero in the frame arithmetic, and more than 16 bits
    // would wrap: both mean "not given".
    if (rate < 1 || rate > 65535) return defaultRate;
    return FrameRate_t{uint16_t(rate), 10000};
}

namespace {
// floor(a / b) for b > 0.
int64_t FloorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// The frame of a time, counting the tick that ends it.
int64_t FrameOfTime(int64_t ticks, FrameRate_t rate) {
    return FloorDivide((ticks + 1) * int64_t(rate.numerator), int64_t(rate.denominator));
}
}  // namespace

int CDmeSequence::GetFrameCount(FrameRate_t defaultRate) const {
    const CDmElement* clip = GetChannelsClip();
    if (!clip) return 0;
    const FrameRate_t rate = GetFrameRate(defaultRate);
    if (rate.denominator == 0) return 0;
    int64_t start = 0, duration = 0;
    if (const CDmElement* timeFrame = clip->GetValueElement<CDmElement>("timeFrame")) {
        start = timeFrame->GetValueTime("start").GetTenthsOfMS();
        duration = timeFrame->GetValueTime("duration").GetTenthsOfMS();
    }
    const int64_t frames = FrameOfTime(start + duration, rate) - FrameOfTime(start, rate) + 1;
    // A negative duration from a file can give fewer than none.
    return int(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX));
}

void CDmeSequence::GetUsedSequences(std::vector<DmElementHandle_t>& out) const {
    for (int i = 0; i < m_AnimationCommandList.Count(); ++i) {
        const CDmElement* command = m_AnimationCommandList[i];
        DmElementHandle_t used = DMELEMENT_HANDLE_INVALID;
        if (const auto* subtract = CastElement<CDmeAnimCmdSubtract>(command)) used = subtract->m_Animation.GetHandle();
        else if (const auto* align = CastElement<CDmeAnimCmdAlign>(command)) used = align->m_Animation.GetHandle();
        if (used != DMELEMENT_HANDLE_INVALID) out.push_back(used);
    }
}

void CDmeMultiSequence::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nBlendWidth.Init(this, "blendWidth", 0);
    m_BlendRef.Init(this, "blendRef", FATTRIB_NEVERCOPY);
    m_BlendComp.Init(this, "blendComp", FATTRIB_NEVERCOPY);
    m_BlendCenter.Init(this, "blendCenter", FATTRIB_NEVERCOPY);
    m_SequenceList.Init(this, "sequenceList", FATTRIB_NEVERCOPY);
    m_BlendList.Init(this, "blendList");
}
