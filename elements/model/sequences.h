// Sequences of a model description: a plain sequence plays one animation
// (the channels clips of an animation list) with its commands, IK rules,
// bone mask, events, layers and playback flags; a multi-sequence blends
// sequences over pose parameters. A sequence list orders them so that a
// sequence comes after the ones it uses (SortSequencesByDependency).
#pragma once

#include <vector>

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

class CDmeMotionControl;
class CDmeIkLock;
class CDmeIkRule;
class CDmeAnimCmd;
class CDmeBoneMask;
class CDmeDag;
class CDmeSequenceBase;
class CDmeSequence;
class CDmeAnimationList;
class CDmeChannelsClip;
class CDmeOperator;
class IDmeOperator;

class CDmeAnimationEvent : public CDmElement {
    DECLARE_ELEMENT(CDmeAnimationEvent, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nFrame;
    CDmMemberVar<CUtlSymbolLarge> m_sDataString;
};

class CDmeSequenceActivity : public CDmElement {
    DECLARE_ELEMENT(CDmeSequenceActivity, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nWeight;
    CDmMemberArray<CUtlSymbolLarge> m_ModifierList;
};

class CDmeSequenceLayerBase : public CDmElement {
    DECLARE_ELEMENT(CDmeSequenceLayerBase, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberElement<CDmeSequenceBase> m_Animation;
};

class CDmeSequenceAddLayer : public CDmeSequenceLayerBase {
    DECLARE_ELEMENT(CDmeSequenceAddLayer, CDmeSequenceLayerBase)
};

class CDmeSequenceBlendLayer : public CDmeSequenceLayerBase {
    DECLARE_ELEMENT(CDmeSequenceBlendLayer, CDmeSequenceLayerBase)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flStartFrame;
    CDmMemberVar<float> m_flPeakFrame;
    CDmMemberVar<float> m_flTailFrame;
    CDmMemberVar<float> m_flEndFrame;
    CDmMemberVar<bool> m_bSpline;
    CDmMemberVar<bool> m_bCrossfade;
    CDmMemberVar<bool> m_bNoBlend;
    CDmMemberVar<bool> m_bLocal;
    CDmMemberVar<CUtlSymbolLarge> m_sPoseParameterName;
};

class CDmeSequenceBlendBase : public CDmElement {
    DECLARE_ELEMENT(CDmeSequenceBlendBase, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sPoseParameterName;
};

class CDmeSequenceBlend : public CDmeSequenceBlendBase {
    DECLARE_ELEMENT(CDmeSequenceBlend, CDmeSequenceBlendBase)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flParamStart;
    CDmMemberVar<float> m_flParamEnd;
};

class CDmeSequenceCalcBlend : public CDmeSequenceBlendBase {
    DECLARE_ELEMENT(CDmeSequenceCalcBlend, CDmeSequenceBlendBase)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sAttachmentName;
    CDmMemberElement<CDmeMotionControl> m_MotionControl;  // owned
};

class CDmeSequenceBase : public CDmElement {
    DECLARE_ELEMENT(CDmeSequenceBase, CDmElement)
public:
    // A new sequence owns an activity with an empty name.
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    CDmMemberElement<CDmeSequenceActivity> m_Activity;  // owned
    CDmMemberVar<bool> m_bHidden;
    CDmMemberVar<bool> m_bDelta;
    CDmMemberVar<bool> m_bWorldSpace;
    CDmMemberVar<bool> m_bPreDelta;
    CDmMemberVar<bool> m_bAutoPlay;
    CDmMemberVar<bool> m_bRealtime;
    CDmMemberVar<float> m_flFadeIn;
    CDmMemberVar<float> m_flFadeOut;
    CDmMemberVar<CUtlSymbolLarge> m_sEntryNode;
    CDmMemberVar<CUtlSymbolLarge> m_sExitNode;
    CDmMemberVar<bool> m_bReverseNodeTransition;
    CDmMemberVar<bool> m_bSnap;
    CDmMemberVar<bool> m_bPost;
    CDmMemberVar<bool> m_bLoop;
    CDmMemberElementArray<CDmeIkLock> m_IkLockList;
    CDmMemberElementArray<CDmeAnimationEvent> m_AnimationEventList;
    CDmMemberElementArray<CDmeSequenceLayerBase> m_LayerList;
    CDmMemberVar<CUtlSymbolLarge> m_sKeyValues;
};

class CDmeSequence : public CDmeSequenceBase {
    DECLARE_ELEMENT(CDmeSequence, CDmeSequenceBase)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    // The first channels clip in the "animations" of "animationList"; null
    // without one.
    CDmeChannelsClip* GetChannelsClip() const;
    // The clip's "frameRate" (1..65535) as (rate, 10000); otherwise, or
    // without a clip, the default.
    FrameRate_t GetFrameRate(FrameRate_t defaultRate) const;
    // Frames spanned by the clip's time frame at that rate, both ends
    // included; 0 without a clip.
    int GetFrameCount(FrameRate_t defaultRate) const;
    // The sequences this one subtracts, pre-subtracts or aligns to, in
    // command order (duplicates left in).
    void GetUsedSequences(std::vector<DmElementHandle_t>& out) const;

    // Appends the operator, then (depth first) the operators its outputs
    // drive: operators owning an output, and connection operators whose
    // input refers to an output; each once. Walks with its own stack.
    static void CollectOperators(CUtlVector<IDmeOperator*>& ops, CDmeOperator* op);
    // Switches every channel of the animation's clips to play and collects
    // the operators to run, channels first (ops is emptied first).
    void PrepareForPlayback(CUtlVector<IDmeOperator*>& ops) const;
    // Sets every channel's time from the clip's mapping of t (clamped to the
    // clip, saturated to the time range) and runs the operators once.
    void EvaluateAtTime(CUtlVector<IDmeOperator*>& ops, DmeTime_t t) const;

    CDmMemberElement<CDmeDag> m_Skeleton;
    CDmMemberElement<CDmeAnimationList> m_AnimationList;
    CDmMemberVar<float> m_flFPS;
    CDmMemberVar<Vector> m_vOrigin;
    CDmMemberVar<float> m_flScale;
    CDmMemberVar<int> m_nStartLoop;
    CDmMemberVar<bool> m_bForceLoop;
    CDmMemberVar<bool> m_bAutoIk;
    CDmMemberVar<float> m_flMotionRollback;
    CDmMemberVar<bool> m_bAnimBlocks;
    CDmMemberVar<bool> m_bAnimBlockStall;
    CDmMemberElement<CDmeMotionControl> m_MotionControl;  // owned
    CDmMemberElementArray<CDmeAnimCmd> m_AnimationCommandList;
    CDmMemberElementArray<CDmeIkRule> m_IkRuleList;
    CDmMemberElement<CDmeBoneMask> m_BoneMask;
};

class CDmeMultiSequence : public CDmeSequenceBase {
    DECLARE_ELEMENT(CDmeMultiSequence, CDmeSequenceBase)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nBlendWidth;
    CDmMemberElement<CDmeSequence> m_BlendRef;
    CDmMemberElement<CDmeSequence> m_BlendComp;
    CDmMemberElement<CDmeSequence> m_BlendCenter;
    CDmMemberElementArray<CDmeSequence> m_SequenceList;
    CDmMemberElementArray<CDmeSequenceBlendBase> m_BlendList;
};

// The direct relation of two sequences: 1 when a uses b (a after b), -1
// when b uses a, else fewer commands first; multi-sequences after plain
// ones. Null, mutual use and two multi-sequences give 0. Not a strict weak
// order (use is not transitive with the command counts): sort with
// SortSequencesByDependency.
int CompareSequencesByDependency(const CDmeSequenceBase* a, const CDmeSequenceBase* b);

// Orders the sequences in place, stably: a plain sequence comes after the
// plain ones of the vector it uses; among sequences free to go next, fewer
// commands first, then the vector's order; multi-sequences last in the
// vector's order. Uses inside a cycle are ignored for its members' order,
// and each cycle is warned once.
void SortSequencesByDependency(std::vector<CDmeSequenceBase*>& sequences);
