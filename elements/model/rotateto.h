// Rotate-to: turns the whole motion of a skeleton's root dags about the up
// axis so that the overall displacement of the animation (first to last
// translation key) points at the heading "angle" (degrees). The root's
// rotations turn with it.
#pragma once

#include "elements/model/assemblycommands.h"

class CDmeRotateTo : public CDmeAnimationAssemblyCommand {
    DECLARE_ELEMENT(CDmeRotateTo, CDmeAnimationAssemblyCommand)
public:
    void RegisterAttributes() override;
    bool Apply(CDmElement* target) override;

    // One root dag's translate and rotate logs get a turned layer each.
    void RotateDag(CDmeDag* dag, CDmeChannelsClip* clip, bool zUp);

    CDmMemberVar<float> m_flAngle;
};

// Writes the new translate and rotate layers of a dag (redundant keys
// removed), reporting a layer of the wrong type on the commands' channel.
void WriteTranslateRotateLayers(const CDmElement* command, CDmeVector3Log* translateLog,
                                const CUtlVector<DmeTime_t>& translateTimes, const CUtlVector<Vector>& positions,
                                CDmeQuaternionLog* rotateLog, const CUtlVector<DmeTime_t>& rotateTimes,
                                const CUtlVector<Quaternion>& rotations);
