// The node walk: every node below the scene root becomes a dag under the
// model, with its local transform taken from the FBX global transforms.
#include <cstring>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "elements/scene/dag.h"
#include "elements/scene/joint.h"
#include "elements/scene/model.h"
#include "elements/scene/transform.h"
#include "foundation/mathlib.h"
#include "platform/base/logging.h"

namespace {

// Exported nulls, roots and limbs may come without an attribute object;
// they are plain transforms all the same.
bool IsAttributelessNull(const FbxNode* node) {
    // The whole subtype string must match, case included, so "null" is refused.
    const char* kind = node->GetFileSubType();
    for (const char* k : {"Null", "Root", "Limb", "LimbNode"})
        if (std::strcmp(kind, k) == 0) return true;
    return false;
}

// The world matrix of a rotation and translation, through Euler angles as
// the dag code builds its matrices.
void WorldFromQuaternion(const Quaternion& q, const Vector& t, matrix3x4_t& out) {
    RadianEuler euler;
    Quat_ToRadianEuler(q, euler);
    const float toDegrees = 57.29578f;
    // QAngle takes pitch, yaw, roll in degrees, while RadianEuler keeps roll in x, pitch in y and
    // yaw in z, hence the order y, z, x. A quarter turn about z comes in as euler.z 1.5708 and
    // gives the angles (0, 90, 0).
    QAngle angles(euler.y * toDegrees, euler.z * toDegrees, euler.x * toDegrees);
    Mat34_FromAngles(angles, t, out);
}

}  // namespace

void WorldMatrixOfFbxRotation(const Quaternion& q, const Vector& t, matrix3x4_t& out) { WorldFromQuaternion(q, t, out); }

// The parent's transform must be set before this runs, since the child's local one is worked out
// against it. Null comes back for null input or when the element can't be made, and ConvertNode
// then leaves out the node with its subtree.
CDmeDag* CDmFbxSerializer::CreateDagForNode(CDmeDag* parent, FbxNode* node, const char* typeName, FbxMatrix* geometric) {
    if (!parent || !node) return nullptr;
    const bool parentIsModel = parent->IsA<CDmeModel>();
    // Infinite time asks the SDK for the default pose, with no animation curves applied.
    const FbxAMatrix global = node->EvaluateGlobalTransform(FBXSDK_TIME_INFINITE, FbxNode::eSourcePivot, false, false);
    const FbxVector4 gt = global.GetT();
    const FbxQuaternion gq = global.GetQ();
    Vector t{float(gt[0]), float(gt[1]), float(gt[2])};
    Quaternion q{float(gq[0]), float(gq[1]), float(gq[2]), float(gq[3])};

    const std::string name = GetFbxNodeName(node);
    CDmeDag* dag = CreateElementByTypeName<CDmeDag>(typeName, name.c_str(), parent->GetFileId());
    if (!dag) return nullptr;
    CDmeTransform* transform = dag->GetTransform();
    if (transform) transform->SetName(name.c_str());

    if (parentIsModel) {
        if (CDmAttribute* a = dag->AddAttribute("__rootNode", AT_BOOL)) a->AddFlag(FATTRIB_DONTSAVE);
        dag->SetValueBool("__rootNode", true);
    } else {
        // Local is the inverse of the parent's world times the node's world: with an unrotated
        // parent at (10, 0, 0) and the node at (15, 0, 0), the dag gets (5, 0, 0). Right under the
        // model the global values are stored as they are.
        matrix3x4_t parentWorld, parentInverse, world, local;
        parent->ComputeWorldMatrix(parentWorld);
        Mat34_InvertOrthonormal(parentWorld, parentInverse);
        WorldFromQuaternion(q, t, world);
        Mat34_Concat(parentInverse, world, local);
        Mat34_ToQuaternionAndOrigin(local, q, t);
    }
    if (transform) {
        transform->SetOrientation(q);
        transform->SetPosition(t);
    }
    // Linking has to come before the geometric matrix, whose ComputeWorldMatrix call needs the
    // parent chain. The test keeps a loop out of the tree.
    if (dag != parent && !dag->IsAncestorOf(parent)) parent->AddChild(dag);

    if (geometric) {
        // Only translation and rotation went into the dag, so this matrix carries the rest, such
        // as scale. If the global doubles and then moves by (10, 0, 0), point (1, 0, 0) belongs at
        // (12, 0, 0): geometric makes it (2, 0, 0) and the dag's world adds the 10.
        const FbxMatrix g(global);
        matrix3x4_t world;
        dag->ComputeWorldMatrix(world);
        FbxMatrix d;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) d.Set(r, c, 0.0);
        // FbxMatrix keeps the translation in row 3 and matrix3x4_t in column 3, so the copy is
        // transposed.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) d.Set(r, c, world[c][r]);
        for (int c = 0; c < 3; ++c) d.Set(3, c, world[c][3]);
        d.Set(3, 3, 1.0);
        *geometric = d.Inverse() * g;
    }
    return dag;
}

// Goes depth first, a node before its children. Each early return drops the whole subtree, as the
// children are reached only from the last line.
void CDmFbxSerializer::ConvertNode(FbxNodeMap& map, CDmeModel* model, CDmeDag* parent, FbxNode* node, bool animOnly,
                                   int depth) {
    if (!model || !parent || !node || depth >= kMaxFbxNodeDepth) return;
    const std::string indent(size_t(depth) * 2, ' ');
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    FbxNodeAttribute::EType type = FbxNodeAttribute::eUnknown;
    if (attribute) {
        type = attribute->GetAttributeType();
    } else if (IsAttributelessNull(node)) {
        type = FbxNodeAttribute::eNull;
    } else {
        Warning("Warning! Ignoring FBX Node Without Attribute: %s\n", node->GetName());
        return;
    }

    CDmeDag* dag = nullptr;
    const char* typeText = nullptr;
    switch (type) {
    case FbxNodeAttribute::eNull: {
        // A null that a skin cluster links to must be a joint, because ImportSkinWeights refuses a
        // mapped element that isn't a CDmeJoint.
        const bool linked = node->GetDstObjectCount(FbxCriteria::ObjectType(FbxCluster::ClassId)) >= 1;
        dag = CreateDagForNode(parent, node, linked ? "DmeJoint" : "DmeDag", nullptr);
        break;
    }
    case FbxNodeAttribute::eSkeleton: dag = CreateDagForNode(parent, node, "DmeJoint", nullptr); break;
    case FbxNodeAttribute::eMesh: {
        FbxMatrix geometric;
        dag = CreateDagForNode(parent, node, "DmeDag", &geometric);
        typeText = "DmeMesh";
        // Kept even when animOnly skips the mesh; ImportBlendShapes looks it up to put shape
        // points in the same space as the mesh points.
        if (dag) m_GeometricMatrices[node] = geometric;
        if (dag && !animOnly) ConvertMesh(dag, node, geometric);
        break;
    }
    default:
        Warning("Warning! Ignoring Unsupported FBX Node Attribute Type: %s.%s(%s)\n", node->GetName(), attribute->GetName(),
                attribute->GetTypeName());
        return;
    }
    if (!dag) return;
    if (verbosity >= 2) Msg("%s + %-8s %s\n", indent.c_str(), typeText ? typeText : dag->GetTypeString(), dag->GetName());
    // Plain dags enter the joint list too, and the lookup first keeps one from being added twice.
    // Skin weights later refer to positions in this list.
    if (model->FindJointIndex(dag) < 0) model->AddJoint(dag);
    map[node] = dag->GetHandle();
    for (int i = 0; i < node->GetChildCount(); ++i) ConvertNode(map, model, dag, node->GetChild(i), animOnly, depth + 1);
}
