// The fixup loop: blends the end of a looping animation into its start so
// that the last frame meets the first. Frames startFrame (<= 0) to endFrame
// (>= 0) around the loop point share the difference: keys near the end are
// pulled back towards the first value, keys near the start towards the
// last, each by the smoothstep 3u^2 - 2u^3 of its place in the window.
#pragma once

#include "elements/model/assemblycommands.h"

class CDmeFixupLoop : public CDmeAnimationAssemblyCommand {
    DECLARE_ELEMENT(CDmeFixupLoop, CDmeAnimationAssemblyCommand)
public:
    void RegisterAttributes() override;
    bool Apply(CDmElement* target) override;

    CDmMemberVar<int> m_nStartFrame;
    CDmMemberVar<int> m_nEndFrame;
};

// Blends one log (Vector or Quaternion) over the window tS..tE (ticks,
// tS <= 0): one new layer, none when the window is empty, starts after 0 or
// the log has no keys.
template <class T>
void FixupLoopLog(CDmeTypedLog<T>* log, DmeTime_t startTime, DmeTime_t endTime);
