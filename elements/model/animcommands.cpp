/*
 * Makes the animation commands creatable by type name and binds their members to named attributes.
 * Each RegisterAttributes runs its base first and then adds its own, so an element carries the
 * attributes of its whole class chain. The two commands that own a motion control undo this in
 * reverse: ReleaseAttributes gives up the owned element first, then calls the base.
 */
#include "elements/model/animcommands.h"

#include "datamodel/factory.h"
#include "elements/model/assetroot.h"
#include "elements/model/sequences.h"

// The first argument is the type name, the second the class built for it. The pre-subtract, linear
// delta and spline delta commands appear here but have no RegisterAttributes below: they take on
// that of their base.
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmd, CDmeAnimCmd)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdFixupLoop, CDmeAnimCmdFixupLoop)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdWeightList, CDmeAnimCmdWeightList)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdSubtract, CDmeAnimCmdSubtract)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdPreSubtract, CDmeAnimCmdPreSubtract)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdAlign, CDmeAnimCmdAlign)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdRotateTo, CDmeAnimCmdRotateTo)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdWalkFrame, CDmeAnimCmdWalkFrame)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdDerivative, CDmeAnimCmdDerivative)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdLinearDelta, CDmeAnimCmdLinearDelta)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdSplineDelta, CDmeAnimCmdSplineDelta)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdCompress, CDmeAnimCmdCompress)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdNumFrames, CDmeAnimCmdNumFrames)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdLocalHierarchy, CDmeAnimCmdLocalHierarchy)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimCmdNoAnimation, CDmeAnimCmdNoAnimation)

void CDmeAnimCmdFixupLoop::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nStartFrame.Init(this, "startFrame");
    m_nEndFrame.Init(this, "endFrame");
}

void CDmeAnimCmdWeightList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sWeightListName.Init(this, "weightListName");
}

void CDmeAnimCmdSubtract::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Without the never-copy flag, copying this command would also copy the whole sequence it
    // refers to.
    m_Animation.Init(this, "animation", FATTRIB_NEVERCOPY);
    m_nFrame.Init(this, "frame");
}

void CDmeAnimCmdAlign::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Animation.Init(this, "animation", FATTRIB_NEVERCOPY);
    m_sBoneName.Init(this, "boneName");
    m_nSourceFrame.Init(this, "sourceFrame");
    m_nDestinationFrame.Init(this, "destinationFrame");
    // Registered as owned and without the never-copy flag, unlike the animation above: a copied
    // command gets a motion control of its own, so editing one leaves the other alone.
    m_MotionControl.InitOwned(this, "motionControl");
}

void CDmeAnimCmdAlign::ReleaseAttributes() {
    // Goes before the base release, while this class's attributes are still in place. An element
    // that something else also holds is left alive.
    m_MotionControl.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeAnimCmdRotateTo::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flAngle.Init(this, "angle");
}

void CDmeAnimCmdWalkFrame::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_MotionControl.InitOwned(this, "motionControl");
    m_nEndFrame.Init(this, "endFrame");
}

void CDmeAnimCmdWalkFrame::ReleaseAttributes() {
    m_MotionControl.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeAnimCmdDerivative::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Starts at 1, the neutral factor, so a command whose scale was never set does not scale its
    // result.
    m_flScale.Init(this, "scale", 1.0f);
}

void CDmeAnimCmdCompress::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nSkipFrames.Init(this, "skipFrames");
}

void CDmeAnimCmdNumFrames::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nFrames.Init(this, "frames");
}

void CDmeAnimCmdLocalHierarchy::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sBoneName.Init(this, "boneName");
    m_sParentBoneName.Init(this, "parentBoneName");
    // Float here, while the loop fix-up registers "startFrame" and "endFrame" as int: code that
    // looks these up by name must take the type from the command.
    m_flStartFrame.Init(this, "startFrame");
    m_flPeakFrame.Init(this, "peakFrame");
    m_flTailFrame.Init(this, "tailFrame");
    m_flEndFrame.Init(this, "endFrame");
}

void CDmeAnimCmdNoAnimation::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_bNullAttr.Init(this, "nullAttr");
}
