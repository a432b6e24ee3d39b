/*
 * Scales a sequence's joint animation by its bone mask. Apply checks the target, the skeleton and
 * the mask before anything is changed, then walks the skeleton and hands each dag to MaskDag.
 * MaskDag copies the keys of the joint's two logs, scales the copies and writes them back with
 * their times unchanged.
 */
#include "elements/model/bonemaskcmd.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "datamodel/factory.h"
#include "elements/model/elementdescription.h"
#include "elements/model/mdllists.h"
#include "elements/model/rotateto.h"
#include "elements/model/sequences.h"
#include "elements/scene/dag.h"

IMPLEMENT_ELEMENT_FACTORY(DmeBoneMaskCmd, CDmeBoneMaskCmd)

Quaternion ScaleQuaternionByWeight(const Quaternion& q, float weight) {
    // For a unit quaternion the length of the vector part is the sine of half the rotation angle.
    // Rounding can push it just above 1, where asin would give NaN, hence the cap.
    const float s = std::min(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), 1.0f);
    const float a = std::asin(s);
    const float sinScaled = std::sin(a * weight);
    // The small term avoids 0/0 when there is no rotation: s and sinScaled are then 0, so k is 0.
    // For 90 degrees about x, s is 0.7071; weight 0.5 gives sinScaled 0.3827 and w 0.9239, which
    // is 45 degrees.
    const float k = sinScaled / (s + 1.1920929e-7f);
    float w = std::sqrt(std::max(0.0f, 1.0f - sinScaled * sinScaled));
    if (q.w < 0.0f) w = -w;
    return Quaternion(q.x * k, q.y * k, q.z * k, w);
}

void CDmeBoneMaskCmd::MaskDag(CDmeChannelsClip* clip, CDmeDag* dag, const CDmeBoneMask* mask) {
    if (!clip || !dag || !mask) return;
    const char* name = dag->GetName();
    const float weight = mask->GetBoneWeight(name ? name : "");
    // Leaving before the log lookup means that a joint of weight 1 without channels reports no
    // error.
    if (weight == 1.0f || !dag->GetTransform()) return;
    CDmeVector3Log* translateLog = nullptr;
    CDmeQuaternionLog* rotateLog = nullptr;
    if (!FindTranslateRotateLogs(dag, clip, translateLog, rotateLog)) {
        ASSEMBLY_COMMAND_ERROR("%s: Couldn't Find Translate & Rotate channels for DmeDag %s\n",
                               FormatElementDescription(this).c_str(), FormatElementDescription(dag).c_str());
        // Only this joint is skipped; the walk in Apply goes on and still returns true.
        return;
    }
    CUtlVector<Vector> positions;
    CUtlVector<DmeTime_t> positionTimes;
    CopyTopLayerKeys(positions, positionTimes, translateLog);
    for (Vector& p : positions) p = Vector(p.x * weight, p.y * weight, p.z * weight);
    CUtlVector<Quaternion> rotations;
    CUtlVector<DmeTime_t> rotationTimes;
    CopyTopLayerKeys(rotations, rotationTimes, rotateLog);
    for (Quaternion& q : rotations) q = ScaleQuaternionByWeight(q, weight);
    WriteTranslateRotateLayers(this, translateLog, positionTimes, positions, rotateLog, rotationTimes, rotations);
}

bool CDmeBoneMaskCmd::Apply(CDmElement* target) {
    CDmeChannelsClip* clip = nullptr;
    CDmeSequence* sequence = nullptr;
    if (!ValidateSequenceTarget(target, FormatElementDescription(this).c_str(), clip, sequence)) return false;
    CDmeDag* skeleton = sequence->m_Skeleton.GetElement();
    if (!skeleton) {
        ASSEMBLY_COMMAND_ERROR("%s: Specified Sequence %s Has No Skeleton\n", FormatElementDescription(this).c_str(),
                               FormatElementDescription(sequence).c_str());
        return false;
    }
    const CDmeBoneMask* mask = sequence->m_BoneMask.GetElement();
    if (!mask) {
        ASSEMBLY_COMMAND_ERROR("%s: Specified Sequence %s Has No Bone Mask\n", FormatElementDescription(this).c_str(),
                               FormatElementDescription(sequence).c_str());
        return false;
    }
    // Depth first, each node before its children in array order. "children"
    // may hold a cycle or share a dag: each dag is masked once, so the walk
    // ends and no joint is scaled twice.
    std::vector<CDmeDag*> stack{skeleton};
    std::unordered_set<const CDmeDag*> visited;
    while (!stack.empty()) {
        CDmeDag* dag = stack.back();
        stack.pop_back();
        if (!dag || !visited.insert(dag).second) continue;
        // Pushed last to first because the stack pops from its end, so child 0 is handled first.
        // Null children may be pushed, as the check after the pop drops them.
        for (int i = dag->GetChildCount() - 1; i >= 0; --i) stack.push_back(dag->GetChild(i));
        MaskDag(clip, dag, mask);
    }
    return true;
}
