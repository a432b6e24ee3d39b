/*
 * Sets up the attributes of the sequence elements and samples a sequence's animation at a given
 * time. For playback, PrepareForPlayback switches the channels to play and fills an operator list,
 * which the caller then passes to EvaluateAtTime for each time wanted. Evaluation sets the channel
 * times first and runs the operators afterwards. Frame rate and frame count come from the first
 * clip alone, while playback covers the clips of the whole animation list. Times are integer ticks
 * of a tenth of a millisecond, and the arithmetic is widened or clamped because file values can be
 * extreme.
 */
#include "elements/model/sequences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "datamodel/framework.h"
#include "datamodel/undo.h"
#include "elements/model/animcommands.h"
#include "elements/model/assetroot.h"
#include "elements/model/ikdescription.h"
#include "elements/model/mdllists.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmeattributereference.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmeconnectionoperator.h"
#include "elements/scene/dmeoperator.h"
#include "elements/scene/dmetimeframe.h"

// The add layer has no attributes beyond those of the layer base; its type alone tells it apart.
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
    // The owned element is let go before the base class releases its attributes, and it survives
    // if something else still shares it.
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
    // Same order as for the other owned elements: the activity goes first, while its attribute
    // still exists.
    m_Activity.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeSequence::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Skeleton.Init(this, "skeleton");
    m_AnimationList.Init(this, "animationList");
    // GetFrameRate doesn't read this value; it looks at the "frameRate" attribute of the clip.
    m_flFPS.Init(this, "fps", 30.0f);
    m_vOrigin.Init(this, "origin");
    m_flScale.Init(this, "scale", 1.0f);
    m_nStartLoop.Init(this, "startLoop", 0);
    m_bForceLoop.Init(this, "forceLoop", false);
    m_bAutoIk.Init(this, "autoIk", false);
    m_flMotionRollback.Init(this, "motionRollback", 0.3f);
    m_bAnimBlocks.Init(this, "animBlocks", true);
    m_bAnimBlockStall.Init(this, "animBlockStall", true);
    // The motion control is owned, hence the matching call in ReleaseAttributes. The skeleton,
    // animation list and bone mask are plain references, which this class doesn't destroy.
    m_MotionControl.InitOwned(this, "motionControl");
    m_AnimationCommandList.Init(this, "animationCommandList");
    m_IkRuleList.Init(this, "ikRuleList", FATTRIB_NEVERCOPY);
    m_BoneMask.Init(this, "boneMask");
}

void CDmeSequence::ReleaseAttributes() {
    m_MotionControl.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

CDmeChannelsClip* CDmeSequence::GetChannelsClip() const {
    const CDmeAnimationList* animationList = m_AnimationList.GetElement();
    if (!animationList) return nullptr;
    // Null entries are passed over, so the result is the first usable clip and not necessarily
    // entry 0.
    for (int i = 0; i < animationList->GetAnimationCount(); ++i)
        if (CDmeChannelsClip* clip = animationList->GetAnimation(i)) return clip;
    return nullptr;
}

FrameRate_t CDmeSequence::GetFrameRate(FrameRate_t defaultRate) const {
    const CDmeChannelsClip* clip = GetChannelsClip();
    if (!clip || !clip->FindAttribute("frameRate")) return defaultRate;
    const int rate = clip->GetValueIntOr("frameRate", 0);
    // 0 would divide by zero in the frame arithmetic, and more than 16 bits
    // would wrap: both mean "not given".
    if (rate < 1 || rate > 65535) return defaultRate;
    // A second has 10000 ticks, so this fraction is frames per tick: a rate of 30 gives 30/10000,
    // and ticks times the fraction gives frames.
    return FrameRate_t{uint16_t(rate), 10000};
}

namespace {
// floor(a / b) for b > 0.
int64_t FloorDivide(int64_t a, int64_t b) {
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one less:
    // -1 / 10000 gives 0 and is corrected to -1, while -10000 / 10000 is exact and stays -1.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// The frame of a time, counting the tick that ends it.
int64_t FrameOfTime(int64_t ticks, FrameRate_t rate) {
    // The extra tick makes up for frame times that were rounded down to whole ticks. At 30 frames
    // per second frame 1 lies at 333.3 ticks and is stored as 333: 333 x 30 / 10000 floors to 0,
    // but 334 x 30 / 10000 floors to 1.
    return FloorDivide((ticks + 1) * int64_t(rate.numerator), int64_t(rate.denominator));
}
}  // namespace

int CDmeSequence::GetFrameCount(FrameRate_t defaultRate) const {
    const CDmeChannelsClip* clip = GetChannelsClip();
    if (!clip) return 0;
    const FrameRate_t rate = GetFrameRate(defaultRate);
    // Only the caller's default can bring a zero denominator, since a rate read from the clip has
    // 10000.
    if (rate.denominator == 0) return 0;
    // 64 bits keep the sum of start and duration, and the product with the rate, from overflowing.
    const int64_t start = clip->GetStartTime().GetTenthsOfMS();
    const int64_t duration = clip->GetDuration().GetTenthsOfMS();
    // The + 1 counts both end frames. One second from tick 0 at 30 frames per second spans frames
    // 0 to 30, so the count is 31; a duration of zero gives 1.
    const int64_t frames = FrameOfTime(start + duration, rate) - FrameOfTime(start, rate) + 1;
    // A negative duration from a file can give fewer than none.
    return int(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX));
}

// Appends without clearing, so a caller that reuses its vector has to empty it first. Handles are
// passed on as stored, without looking up the elements behind them.
void CDmeSequence::GetUsedSequences(std::vector<DmElementHandle_t>& out) const {
    for (int i = 0; i < m_AnimationCommandList.Count(); ++i) {
        const CDmElement* command = m_AnimationCommandList[i];
        DmElementHandle_t used = DMELEMENT_HANDLE_INVALID;
        if (const auto* subtract = CastElement<CDmeAnimCmdSubtract>(command))
            used = subtract->m_Animation.GetHandle();
        else if (const auto* align = CastElement<CDmeAnimCmdAlign>(command))
            used = align->m_Animation.GetHandle();
        if (used != DMELEMENT_HANDLE_INVALID) out.push_back(used);
    }
}

void CDmeSequence::CollectOperators(CUtlVector<IDmeOperator*>& ops, CDmeOperator* op) {
    // The symbols are looked up once, on the first call, so the data model must exist by then.
    static const CUtlSymbolLarge s_element = g_pDataModel->GetSymbol("element");
    static const CUtlSymbolLarge s_input = g_pDataModel->GetSymbol("input");
    // Children are pushed in reverse, so they pop in the order a recursive
    // walk would visit them.
    std::vector<CDmeOperator*> stack{op};
    std::vector<CDmeOperator*> children;
    CUtlVector<CDmAttribute*> outputs;
    std::vector<CDmElement*> referrers, connections;
    while (!stack.empty()) {
        CDmeOperator* current = stack.back();
        stack.pop_back();
        if (!current || !current->IsA(CDmeOperator::GetStaticTypeSymbol())) continue;
        IDmeOperator* asOperator = current;
        // An operator can wait on the stack several times, as it is tested when popped and not
        // when pushed. This test also ends loops among operators, and because the list is kept
        // between calls, an operator driven by two channels is listed once.
        if (ops.Find(asOperator) >= 0) continue;
        ops.AddToTail(asOperator);

        children.clear();
        outputs.RemoveAll();
        current->GetOutputAttributes(outputs);
        for (int i = 0; i < outputs.Count(); ++i) {
            CDmAttribute* output = outputs[i];
            CDmElement* owner = output ? output->GetOwner() : nullptr;
            if (!owner) continue;
            // An output that lives on the operator itself skips this search; pushing its owner
            // below is then harmless, since the operator is already listed.
            if (owner != current) {
                referrers.clear();
                CollectReferencingElements<CDmElement>(referrers, owner, s_element, false);
                for (CDmElement* referrer : referrers) {
                    CDmeAttributeReference* reference = CastElement<CDmeAttributeReference>(referrer);
                    // Several references may point at the same owner for different attributes, so
                    // only those naming this very output are followed.
                    if (!reference || reference->GetAttribute() != output) continue;
                    connections.clear();
                    CollectReferencingElements<CDmElement>(connections, reference, s_input, false);
                    for (CDmElement* connection : connections)
                        if (auto* op2 = CastElement<CDmeConnectionOperator>(connection)) children.push_back(op2);
                }
            }
            if (auto* ownerOperator = CastElement<CDmeOperator>(owner)) children.push_back(ownerOperator);
        }
        // With children a and b the stack ends in b, a: a is popped next, and everything below a
        // is handled before b.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// The list stays empty without an animation list. Call this before EvaluateAtTime, which neither
// fills the list nor changes channel modes.
void CDmeSequence::PrepareForPlayback(CUtlVector<IDmeOperator*>& ops) const {
    ops.RemoveAll();
    const CDmeAnimationList* animationList = m_AnimationList.GetElement();
    if (!animationList) return;
    for (int i = 0; i < animationList->GetAnimationCount(); ++i) {
        const CDmeChannelsClip* clip = animationList->GetAnimation(i);
        if (!clip) continue;
        for (int c = 0; c < clip->GetChannelCount(); ++c) {
            CDmeChannel* channel = clip->GetChannel(c);
            if (!channel) continue;
            if (channel->GetMode() != CM_PLAY) channel->SetMode(CM_PLAY);
            // The channel is an operator too, so it enters the list ahead of what it drives,
            // unless an earlier walk already reached it.
            CollectOperators(ops, channel);
        }
    }
}

namespace {
// floor((offset + clamp(t - start, 0, duration)) x scale + 0.5), saturated
// to the valid times: a file's time frame can hold anything.
DmeTime_t ClipTimeOf(const CDmeTimeFrame* timeFrame, DmeTime_t t) {
    if (!timeFrame) return DMETIME_ZERO;
    const int64_t start = timeFrame->GetStartTime().GetTenthsOfMS();
    // std::clamp needs its lower bound not to exceed the upper one, so a negative duration is
    // raised to 0.
    const int64_t duration = std::max<int64_t>(timeFrame->GetDuration().GetTenthsOfMS(), 0);
    const int64_t local = std::clamp<int64_t>(int64_t(t.GetTenthsOfMS()) - start, 0, duration);
    const double mapped = std::floor(
        double(timeFrame->GetTimeOffset().GetTenthsOfMS() + local) * double(timeFrame->GetTimeScale()) + 0.5);
    // True only for NaN, which an infinite scale times 0 can produce, for instance. NaN would pass
    // through the clamp, and converting it to an integer is undefined.
    if (mapped != mapped) return DMETIME_ZERO;
    // The clamp comes before the cast, because converting a double outside the range of int32_t is
    // undefined.
    return DmeTime_t(int32_t(std::clamp<double>(mapped, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
}
}  // namespace

void CDmeSequence::EvaluateAtTime(CUtlVector<IDmeOperator*>& ops, DmeTime_t t) const {
    const CDmeAnimationList* animationList = m_AnimationList.GetElement();
    if (!animationList) return;
    for (int i = 0; i < animationList->GetAnimationCount(); ++i) {
        const CDmeChannelsClip* clip = animationList->GetAnimation(i);
        if (!clip) continue;
        // Each clip has its own time frame, so the same t can give different channel times from
        // clip to clip.
        const DmeTime_t clipTime = ClipTimeOf(clip->GetTimeFrame(), t);
        for (int c = 0; c < clip->GetChannelCount(); ++c)
            if (CDmeChannel* channel = clip->GetChannel(c)) channel->SetCurrentTime(clipTime);
    }
    // Undo is suspended while the operators write their results, so that sampling a time doesn't
    // fill the undo history. The guard is released by hand so that the dirty elements are resolved
    // outside it.
    CUndoSuspendGuard suspend;
    g_pDmElementFramework->SetOperators(ops);
    g_pDmElementFramework->Operate(true);
    suspend.Release();
    g_pDmElementFramework->ResolveDirtyElements();
}

void CDmeMultiSequence::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nBlendWidth.Init(this, "blendWidth", 0);
    // The attributes that point at whole sequences carry FATTRIB_NEVERCOPY; the blend list
    // doesn't.
    m_BlendRef.Init(this, "blendRef", FATTRIB_NEVERCOPY);
    m_BlendComp.Init(this, "blendComp", FATTRIB_NEVERCOPY);
    m_BlendCenter.Init(this, "blendCenter", FATTRIB_NEVERCOPY);
    m_SequenceList.Init(this, "sequenceList", FATTRIB_NEVERCOPY);
    m_BlendList.Init(this, "blendList");
}
