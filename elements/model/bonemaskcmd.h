// Bone-mask command: scales every joint's animation by the weight that the
// sequence's "boneMask" gives the joint: positions are multiplied by the
// weight and rotations raised to it (weight 0 removes a joint's motion, 0.5
// halves it). Joints of weight 1 are left alone.
#pragma once

#include "elements/model/assemblycommands.h"

class CDmeBoneMask;

class CDmeBoneMaskCmd : public CDmeAnimationAssemblyCommand {
    DECLARE_ELEMENT(CDmeBoneMaskCmd, CDmeAnimationAssemblyCommand)
public:
    bool Apply(CDmElement* target) override;

    void MaskDag(CDmeChannelsClip* clip, CDmeDag* dag, const CDmeBoneMask* mask);
};

// q raised to the power w: the rotation angle scaled by w about the same
// axis, the sign of q's w kept.
Quaternion ScaleQuaternionByWeight(const Quaternion& q, float weight);
