#include "elements/scene/model.h"

#include <set>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "foundation/strtools.h"
#include "foundation/uuid.h"
#include "platform/base/logging.h"

IMPLEMENT_ELEMENT_FACTORY(DmeModel, CDmeModel)

void CDmeModel::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_JointList.Init(this, "jointList");
    m_BaseStates.Init(this, "baseStates");
    m_UpAxis.Init(this, "upAxis", "Y");
    m_AxisSystem.InitOwned(this, "axisSystem");
}

void CDmeModel::ReleaseAttributes() {
    // Owned like the transform: an axis system left behind would belong to
    // nothing.
    if (!g_pDataModel->IsUnserializing()) m_AxisSystem.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

int CDmeModel::FindJointIndex(const CDmeDag* dag) const {
    if (!dag) return -1;
    return m_JointList.Find(dag);
}

CDmeTransformList* CDmeModel::FindBaseState(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < m_BaseStates.Count(); ++i) {
        CDmeTransformList* list = m_BaseStates[i];
        if (list && K_StrCompareNoCase(list->GetName(), name) == 0) return list;
    }
    return nullptr;
}

namespace {
std::string IdText(const CDmElement* element) {
    char text[64] = "";
    FormatObjectId(element->GetId().m_Value, text, sizeof(text));
    return text;
}
}  // namespace

void CDmeModel::CaptureJointsToBaseState(const char* baseStateName) {
    if (!baseStateName) baseStateName = "bind";
    CDmeTransformList* list = FindBaseState(baseStateName);
    if (!list) {
        list = CreateTypedElement<CDmeTransformList>(baseStateName, GetFileId());
        if (!list) return;
        m_BaseStates.AddToTail(list);
    }

    const int jointCount = m_JointList.Count();
    const int listCount = list->GetTransformCount();
    for (int i = listCount; i < jointCount; ++i) {
        const CDmeDag* joint = m_JointList[i];
        CDmeTransform* made = CreateTypedElement<CDmeTransform>(joint ? joint->GetName() : "", list->GetFileId());
        list->AddTransform(made);
    }
    if (jointCount < listCount) list->Transforms().Edit().RemoveMultiple(jointCount, listCount - jointCount);

    for (int i = 0; i < jointCount; ++i) {
        const CDmeDag* joint = m_JointList[i];
        if (!joint) {
            Warning("DmeModel::CaptureJointsToBaseState( %s ): DmeModel %s[%s].jointList[ %d ] is NULL\n",
                    baseStateName, GetName(), IdText(this).c_str(), i);
            continue;
        }
        const CDmeTransform* transform = joint->GetTransform();
        if (!transform) {
            Warning("DmeModel::CaptureJointsToBaseState( %s ) - DmeModel %s[%s].jointList[ %d ].transform ( "
                    "%s[%s].transform ) is NULL\n",
                    baseStateName, GetName(), IdText(this).c_str(), i, joint->GetName(), IdText(joint).c_str());
            continue;
        }
        CDmeTransform* target = list->TransformAt(i);
        if (!target) continue;
        matrix3x4_t m;
        transform->GetMatrix(m);
        Quaternion q;
        Vector p;
        Mat34_ToQuaternionAndOrigin(m, q, p);
        target->SetOrientation(q);
        target->SetPosition(p);
    }
}

bool CDmeModel::ConvertToAxisSystem(int upAxis, int forwardParity, int coordSys) {
    CDmeAxisSystem* axes = GetAxisSystem();
    if (!axes || !CDmeAxisSystem::IsValid(upAxis, forwardParity, coordSys)) return false;
    // A file may hold any numbers; a conversion from invalid axes has no
    // meaning.
    if (!axes->HasValidAxes()) return false;
    const int fromUp = axes->GetUpAxis(), fromParity = axes->GetForwardParity(), fromCoordSys = axes->GetCoordSys();
    if (fromUp == upAxis && fromParity == forwardParity && fromCoordSys == coordSys) return true;

    matrix3x4_t m;
    if (!CDmeAxisSystem::ComputeConversionMatrix(m, fromUp, fromParity, fromCoordSys, upAxis, forwardParity, coordSys))
        return false;
    Quaternion q;
    Mat34_ToQuaternion(m, q);

    // Only the tops of the hierarchy rotate: a nested dag's local transform
    // is relative to its parent, which already carries the rotation.
    std::vector<CDmeDag*> tops;
    std::set<const CDmeDag*> seen;
    auto addTop = [&](CDmeDag* dag) {
        if (dag && seen.insert(dag).second) tops.push_back(dag);
    };
    for (int i = 0; i < GetChildCount(); ++i) addTop(GetChild(i));
    for (int i = 0; i < m_JointList.Count(); ++i) {
        CDmeDag* joint = m_JointList[i];
        if (joint && !joint->GetParent()) addTop(joint);
    }

    auto rotate = [&](CDmeTransform* transform) {
        if (!transform) return;
        transform->SetPosition(Mat34_VectorRotate(m, transform->GetPosition()));
        transform->SetOrientation(Quat_Multiply(q, transform->GetOrientation()));
    };
    std::set<const CDmeTransform*> rotated;
    auto rotateOnce = [&](CDmeTransform* transform) {
        if (transform && rotated.insert(transform).second) rotate(transform);
    };
    for (CDmeDag* top : tops) {
        rotateOnce(top->GetTransform());
        const int joint = FindJointIndex(top);
        if (joint < 0) continue;
        for (int s = 0; s < m_BaseStates.Count(); ++s)
            if (CDmeTransformList* list = m_BaseStates[s]) rotateOnce(list->TransformAt(joint));
    }

    m_UpAxis.Set("axisSystem");
    return axes->SetAxes(upAxis, forwardParity, coordSys);
}
