// Animation commands: one processing step each for a sequence's animation
// (fix up a loop, subtract or align to another sequence, rotate, extract
// walk motion, derivatives, deltas, compression, resampling, a local
// hierarchy, no animation). Parameters only. References to other sequences
// are shared by copies (never-copy); an owned motion control is copied.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

// Declares the commands as small subclasses of one base, so a list can hold them together and the
// element type tells which step to run. No class has a method that performs its step: whoever runs
// the command reads its public members. A command with parameters overrides RegisterAttributes to
// bind them, and one that owns an element also overrides ReleaseAttributes to let go of it.
class CDmeSequenceBase;
class CDmeMotionControl;

// Adds no attributes of its own; it exists as the common type of the commands below.
class CDmeAnimCmd : public CDmElement {
    DECLARE_ELEMENT(CDmeAnimCmd, CDmElement)
};

class CDmeAnimCmdFixupLoop : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdFixupLoop, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nStartFrame;
    CDmMemberVar<int> m_nEndFrame;
};

class CDmeAnimCmdWeightList : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdWeightList, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sWeightListName;
};

class CDmeAnimCmdSubtract : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdSubtract, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    // Held but not owned: the class has no ReleaseAttributes override, so the sequence is not
    // destroyed along with the command.
    CDmMemberElement<CDmeSequenceBase> m_Animation;
    CDmMemberVar<int> m_nFrame;
};

// Same parameters as the subtract command, told apart by type alone. As it derives from that
// class, a CDmeAnimCmdSubtract pointer may refer to either, so code that treats them differently
// must test for this one first.
class CDmeAnimCmdPreSubtract : public CDmeAnimCmdSubtract {
    DECLARE_ELEMENT(CDmeAnimCmdPreSubtract, CDmeAnimCmdSubtract)
};

// Holds two elements with different lifetimes: the animation belongs to others, while the motion
// control goes with the command unless it is shared.
class CDmeAnimCmdAlign : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdAlign, CDmeAnimCmd)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    CDmMemberElement<CDmeSequenceBase> m_Animation;
    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
    CDmMemberVar<int> m_nSourceFrame;
    CDmMemberVar<int> m_nDestinationFrame;
    CDmMemberElement<CDmeMotionControl> m_MotionControl;  // owned
};

class CDmeAnimCmdRotateTo : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdRotateTo, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flAngle;
};

class CDmeAnimCmdWalkFrame : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdWalkFrame, CDmeAnimCmd)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    CDmMemberElement<CDmeMotionControl> m_MotionControl;  // owned
    CDmMemberVar<int> m_nEndFrame;
};

class CDmeAnimCmdDerivative : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdDerivative, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flScale;
};

// Has no parameters, like the spline variant below: the type is the whole instruction.
class CDmeAnimCmdLinearDelta : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdLinearDelta, CDmeAnimCmd)
};

class CDmeAnimCmdSplineDelta : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdSplineDelta, CDmeAnimCmd)
};

class CDmeAnimCmdCompress : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdCompress, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nSkipFrames;
};

class CDmeAnimCmdNumFrames : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdNumFrames, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nFrames;
};

// Frames of this command are fractional.
class CDmeAnimCmdLocalHierarchy : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdLocalHierarchy, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
    CDmMemberVar<CUtlSymbolLarge> m_sParentBoneName;
    // The four frame members are independent stored values; setting one neither moves nor checks
    // the others.
    CDmMemberVar<float> m_flStartFrame;
    CDmMemberVar<float> m_flPeakFrame;
    CDmMemberVar<float> m_flTailFrame;
    CDmMemberVar<float> m_flEndFrame;
};

class CDmeAnimCmdNoAnimation : public CDmeAnimCmd {
    DECLARE_ELEMENT(CDmeAnimCmdNoAnimation, CDmeAnimCmd)
public:
    void RegisterAttributes() override;

    CDmMemberVar<bool> m_bNullAttr;
};
