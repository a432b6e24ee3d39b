/*
 * Registers a model element, copies its joints' poses into named base states and turns a model
 * from one axis system to another. The joint list and the base states run in parallel: entry i of
 * a base state belongs to joint i, so capture and conversion both address its transforms by joint
 * index. Conversion checks the axes first, gathers the topmost dags, turns their transforms, the
 * logs of the channels driving them and their base state entries, and records the new axes last.
 */
#include "elements/scene/model.h"

#include <set>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"
#include "elements/logs/log.h"
#include "elements/logs/logvalueutils.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/referencelookups.h"
#include "foundation/strtools.h"
#include "foundation/uuid.h"
#include "platform/base/logging.h"

IMPLEMENT_ELEMENT_FACTORY(DmeModel, CDmeModel)

void CDmeModel::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_JointList.Init(this, "jointList");
    m_BaseStates.Init(this, "baseStates");
    // Starts as "Y" and becomes "axisSystem" once ConvertToAxisSystem has run its course, so a
    // reader of this string must expect more than an axis letter.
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

// Rewrites every key of a Vector or Quaternion layer through the matrix;
// a compressed layer is decoded first, so the keys land in "values".
template <class T, class Transform>
void TransformLayerKeys(CDmeLogLayer* base, const matrix3x4_t& m, Transform transform) {
    // The cast is unchecked: T must match the layer's data type, which RotateLogKeys tests before
    // it picks the instantiation.
    auto* layer = static_cast<CDmeTypedLogLayer<T>*>(base);
    layer->Decompress();
    CDmAttribute* values = layer->FindAttribute("values");
    if (!values) return;
    // The keys are turned in a copy and written back through the attribute, not changed in place
    // in the array Values() gives.
    CUtlVector<T> keys;
    keys.CopyArray(layer->Values().Base(), layer->Values().Count());
    transform(keys.Base(), keys.Count(), m);
    CDmArrayAttributeOp<T>(values).CopyArray(keys.Base(), keys.Count());
}

// Layers of types other than Vector and Quaternion keep their keys, since a rotation is applied
// only to these two.
void RotateLogKeys(CDmeLog* log, const matrix3x4_t& m) {
    for (int i = 0; i < log->GetNumLayers(); ++i) {
        CDmeLogLayer* layer = log->GetLayer(i);
        if (!layer) continue;
        if (layer->GetDataType() == AT_VECTOR3)
            TransformLayerKeys<Vector>(layer, m, TransformVectorLayerKeys);
        else if (layer->GetDataType() == AT_QUATERNION)
            TransformLayerKeys<Quaternion>(layer, m, TransformQuaternionLayerKeys);
    }
}
}  // namespace

void CDmeModel::CaptureJointsToBaseState(const char* baseStateName) {
    if (!baseStateName) baseStateName = "bind";
    // The lookup ignores case, so capturing to "Bind" overwrites an existing "bind" instead of
    // adding a second state.
    CDmeTransformList* list = FindBaseState(baseStateName);
    if (!list) {
        list = CreateTypedElement<CDmeTransformList>(baseStateName, GetFileId());
        if (!list) return;
        m_BaseStates.AddToTail(list);
    }

    const int jointCount = m_JointList.Count();
    const int listCount = list->GetTransformCount();
    // Growing adds one transform per missing index, even for a null joint, which gets an empty
    // name. With 5 joints and 3 transforms, entries 3 and 4 are added and the indices stay
    // aligned.
    for (int i = listCount; i < jointCount; ++i) {
        const CDmeDag* joint = m_JointList[i];
        CDmeTransform* made = CreateTypedElement<CDmeTransform>(joint ? joint->GetName() : "", list->GetFileId());
        list->AddTransform(made);
    }
    // With 2 joints and 5 transforms this removes 3 entries starting at index 2.
    if (jointCount < listCount) list->Transforms().Edit().RemoveMultiple(jointCount, listCount - jointCount);

    for (int i = 0; i < jointCount; ++i) {
        const CDmeDag* joint = m_JointList[i];
        if (!joint) {
            Warning("DmeModel::CaptureJointsToBaseState( %s ): DmeModel %s[%s].jointList[ %d ] is NULL\n",
                    baseStateName, GetName(), IdText(this).c_str(), i);
            // Only the copy is skipped: the entry stays in the list with the values it had, so
            // later joints still meet their own transforms.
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
        // The pose passes through a matrix, so the stored quaternion is derived from it and can
        // differ from the joint's own, for example in sign, while giving the same rotation.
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
    // Matching axes count as success and leave everything as it is, "upAxis" included.
    if (fromUp == upAxis && fromParity == forwardParity && fromCoordSys == coordSys) return true;

    matrix3x4_t m;
    if (!CDmeAxisSystem::ComputeConversionMatrix(m, fromUp, fromParity, fromCoordSys, upAxis, forwardParity, coordSys))
        return false;
    Quaternion q;
    Mat34_ToQuaternion(m, q);

    // Only the tops of the hierarchy rotate: a nested dag's local transform
    // is relative to its parent, which already carries the rotation.
    std::vector<CDmeDag*> tops;
    // The set drops repeats while the vector keeps the order in which the dags were found.
    std::set<const CDmeDag*> seen;
    auto addTop = [&](CDmeDag* dag) {
        if (dag && seen.insert(dag).second) tops.push_back(dag);
    };
    for (int i = 0; i < GetChildCount(); ++i) addTop(GetChild(i));
    // A joint without a parent need not be a child of the model, so the loop over the children
    // alone would miss it.
    for (int i = 0; i < m_JointList.Count(); ++i) {
        CDmeDag* joint = m_JointList[i];
        if (joint && !joint->GetParent()) addTop(joint);
    }

    // The conversion stands to the left of the old orientation, so it acts in the parent's space,
    // as it does on the position. A quarter turn about X that takes Y to Z moves (0, 2, 0) to (0,
    // 0, 2).
    auto rotate = [&](CDmeTransform* transform) {
        if (!transform) return;
        transform->SetPosition(Mat34_VectorRotate(m, transform->GetPosition()));
        transform->SetOrientation(Quat_Multiply(q, transform->GetOrientation()));
    };
    // Shared by the dags' transforms and the base state entries: a transform reached by two routes
    // would otherwise turn twice.
    std::set<const CDmeTransform*> rotated;
    auto rotateOnce = [&](CDmeTransform* transform) {
        if (transform && rotated.insert(transform).second) rotate(transform);
    };
    // The channels that drive a top's transform hold its animated values:
    // their keys turn with it. A log that two channels share turns once.
    static const CUtlSymbolLarge s_toElement = g_pDataModel->GetSymbol("toElement");
    std::set<const CDmeLog*> rotatedLogs;
    // Only channels in the transform's own file that refer to it through "toElement" are followed.
    auto rotateChannels = [&](CDmeTransform* transform) {
        std::vector<CDmElement*> channels;
        if (!transform || !FindReferringChannels(channels, transform, s_toElement, true)) return;
        for (CDmElement* element : channels) {
            CDmeChannel* channel = CastElement<CDmeChannel>(element);
            // Resolves the source first when the channel has no log yet.
            CDmeLog* log = channel ? channel->GetLog() : nullptr;
            if (log && rotatedLogs.insert(log).second) RotateLogKeys(log, m);
        }
    };
    for (CDmeDag* top : tops) {
        // The test against the set also guards the channels, so two tops sharing one transform
        // search for them once.
        if (CDmeTransform* transform = top->GetTransform(); transform && !rotated.count(transform)) {
            rotateOnce(transform);
            rotateChannels(transform);
        }
        // A top that is not in the joint list, such as a plain child dag, has no base state entry.
        // Entries of nested joints stay unchanged, as their dags do.
        const int joint = FindJointIndex(top);
        if (joint < 0) continue;
        for (int s = 0; s < m_BaseStates.Count(); ++s)
            if (CDmeTransformList* list = m_BaseStates[s]) rotateOnce(list->TransformAt(joint));
    }

    m_UpAxis.Set("axisSystem");
    return axes->SetAxes(upAxis, forwardParity, coordSys);
}
