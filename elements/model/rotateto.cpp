/*
 * Measures the net travel of a root dag in the ground plane and premultiplies its keys by the one
 * constant turn that brings this travel to the wanted heading. Apply resolves the target to a
 * sequence and a clip, settles which axis is up and passes root dags to RotateDag. RotateDag
 * samples the dag's two logs, computes the turned keys and hands them to
 * WriteTranslateRotateLayers, which stores them as log layers. Errors found below Apply are
 * reported but don't change its result.
 */
#include "elements/model/rotateto.h"

#include <cmath>

#include "datamodel/factory.h"
#include "elements/model/elementdescription.h"
#include "elements/model/sequences.h"
#include "elements/scene/axissystem.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/model.h"

IMPLEMENT_ELEMENT_FACTORY(DmeRotateTo, CDmeRotateTo)

void CDmeRotateTo::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flAngle.Init(this, "angle", 0.0f);
}

// Each times array runs parallel to its value array. The two layers are independent: if the
// translate layer can't be created, that is reported and the rotate layer is still tried.
void WriteTranslateRotateLayers(const CDmElement* command, CDmeVector3Log* translateLog,
                                const CUtlVector<DmeTime_t>& translateTimes, const CUtlVector<Vector>& positions,
                                CDmeQuaternionLog* rotateLog, const CUtlVector<DmeTime_t>& rotateTimes,
                                const CUtlVector<Quaternion>& rotations) {
    if (!AddLayerWithKeys(translateLog, translateTimes, positions, true))
        ASSEMBLY_COMMAND_ERROR("%s: Couldn't Create Translate Layer\n", FormatElementDescription(command).c_str());
    if (!AddLayerWithKeys(rotateLog, rotateTimes, rotations, true))
        ASSEMBLY_COMMAND_ERROR("%s: Couldn't Create Rotate Layer\n", FormatElementDescription(command).c_str());
}

void CDmeRotateTo::RotateDag(CDmeDag* dag, CDmeChannelsClip* clip, bool zUp) {
    if (!dag || !clip || !dag->GetTransform()) return;
    CDmeVector3Log* translateLog = nullptr;
    CDmeQuaternionLog* rotateLog = nullptr;
    if (!FindTranslateRotateLogs(dag, clip, translateLog, rotateLog)) {
        ASSEMBLY_COMMAND_ERROR("%s: Couldn't Find Translate & Rotate channels for DmeDag %s\n",
                               FormatElementDescription(this).c_str(), FormatElementDescription(dag).c_str());
        return;
    }

    // Only the two end values count, so a path that curves in between still gets one rigid turn
    // and keeps its shape.
    const Vector p0 = translateLog->GetValue(translateLog->GetBeginTime());
    const Vector p1 = translateLog->GetValue(translateLog->GetEndTime());
    const Vector d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    constexpr double kDegreesPerRadian = 57.29577951308232;
    QAngle angles(0.0f, 0.0f, 0.0f);
    if (zUp) {
        // Heading 0 is +X here. With travel (0, 10, 0) and angle 0, atan2 gives 90 degrees and the
        // yaw becomes -90, which swings +Y onto +X. Travel that is purely vertical has no heading,
        // so the turn stays zero.
        if (d.x != 0.0f || d.y != 0.0f)
            angles.y = float(double(m_flAngle.Get()) - std::atan2(double(d.y), double(d.x)) * kDegreesPerRadian);
    } else {
        // With Y up the ground plane is XZ and heading 0 is +Z: travel (10, 0, 0) with angle 0
        // gives 90 - so a turn of -90 about Y.
        if (d.x != 0.0f || d.z != 0.0f)
            angles.x = float(double(m_flAngle.Get()) - std::atan2(double(d.x), double(d.z)) * kDegreesPerRadian);
    }
    matrix3x4_t turn;
    Mat34_FromAngles(angles, turn);

    CUtlVector<DmeTime_t> times;
    // A key matrix needs both a position and a rotation, so both logs are sampled at one shared
    // list of times.
    CollectKeyTimesOfLogs(translateLog, rotateLog, times);
    CUtlVector<Vector> positions;
    CUtlVector<Quaternion> rotations;
    positions.SetCount(times.Count());
    rotations.SetCount(times.Count());
    for (int i = 0; i < times.Count(); ++i) {
        RadianEuler euler;
        Quat_ToRadianEuler(rotateLog->GetValue(times[i]), euler);
        // The Euler angles are ordered by axis while QAngle is pitch, yaw, roll; hence y, z, x,
        // converted to degrees.
        const QAngle local(euler.y * 57.29578f, euler.z * 57.29578f, euler.x * 57.29578f);
        matrix3x4_t key, world;
        Mat34_FromAngles(local, translateLog->GetValue(times[i]), key);
        // The turn stands on the left, so it acts in the parent's space: positions swing about
        // that space's origin, not about the first key.
        Mat34_Concat(turn, key, world);
        Mat34_ToQuaternionAndOrigin(world, rotations[i], positions[i]);
    }
    WriteTranslateRotateLayers(this, translateLog, times, positions, rotateLog, times, rotations);
}

namespace {

// Z up needs the exact axes (Z up, forward parity 1, right-handed); a model
// without an axis system is taken as Z up, as other skeletons are.
bool IsZUp(const CDmeModel* model, bool& known) {
    const CDmeAxisSystem* axes = model->GetAxisSystem();
    known = axes != nullptr;
    if (!axes) return true;
    // Any other combination counts as Y up, even up axis 3 with a different parity or handedness.
    return axes->GetUpAxis() == 3 && axes->GetForwardParity() == 1 && axes->GetCoordSys() == 0;
}

}  // namespace

bool CDmeRotateTo::Apply(CDmElement* target) {
    CDmeChannelsClip* clip = nullptr;
    CDmeSequence* sequence = nullptr;
    if (!ValidateSequenceTarget(target, FormatElementDescription(this).c_str(), clip, sequence)) return false;
    CDmeDag* skeleton = sequence->m_Skeleton.GetElement();
    if (!skeleton) {
        ASSEMBLY_COMMAND_ERROR("%s: Specified Sequence %s Has No Skeleton\n", FormatElementDescription(this).c_str(),
                               FormatElementDescription(sequence).c_str());
        return false;
    }
    // A model is only a container, so its children are the roots to turn. Any other dag is itself
    // the root and has no axis system to ask.
    if (const CDmeModel* model = CastElement<CDmeModel>(skeleton)) {
        bool known = true;
        const bool zUp = IsZUp(model, known);
        if (!known)
            ASSEMBLY_COMMAND_WARNING("%s: Cannot Determine If Sequence %s Is Y Or Z Up, Assuming Z Up\n",
                                     FormatElementDescription(this).c_str(),
                                     FormatElementDescription(sequence).c_str());
        for (int i = 0; i < model->GetChildCount(); ++i) RotateDag(model->GetChild(i), clip, zUp);
    } else {
        ASSEMBLY_COMMAND_WARNING("%s: Cannot Determine If Sequence %s Is Y Or Z Up, Assuming Z Up\n",
                                 FormatElementDescription(this).c_str(), FormatElementDescription(sequence).c_str());
        RotateDag(skeleton, clip, true);
    }
    return true;
}
