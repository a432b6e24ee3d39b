// Blend shapes: each channel a delta state of the mesh, driven by a control
// of the file's combination operator.
#include <cstring>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/mesh.h"
#include "elements/scene/vertexdata.h"
#include "platform/base/logging.h"

namespace {

// The operator hangs on the root under a fixed attribute name, so the meshes of one file share it:
// the first mesh with blend shapes makes it and later ones find it.
CDmeCombinationOperator* GetOrCreateCombinationOperator(CDmElement* root) {
    if (!root) return nullptr;
    if (CDmeCombinationOperator* op = root->GetValueElement<CDmeCombinationOperator>("combinationOperator")) return op;
    CDmeCombinationOperator* op = CreateTypedElement<CDmeCombinationOperator>("combinationOperator", root->GetFileId());
    root->SetValueElement("combinationOperator", op);
    return op;
}

}  // namespace

// Needs the map ConvertNode filled. A mesh node without a mapped dag is passed over, but its
// children are still visited.
void CDmFbxSerializer::ImportBlendShapesInTree(FbxNodeMap& map, CDmElement* root, FbxNode* node, int depth) {
    if (!node || depth >= kMaxFbxNodeDepth) return;
    if (node->GetMesh())
        if (CDmeDag* dag = FindMappedDag(map, node)) ImportBlendShapes(dag, root, node);
    for (int i = 0; i < node->GetChildCount(); ++i) ImportBlendShapesInTree(map, root, node->GetChild(i), depth + 1);
}

// Turns each channel's first target shape into a sparse list of offsets from the bind positions.
// The mesh must already hang on the dag; without one, as after an animation-only walk, nothing is
// done.
void CDmFbxSerializer::ImportBlendShapes(CDmeDag* dag, CDmElement* root, FbxNode* node) {
    FbxMesh* fbxMesh = node ? node->GetMesh() : nullptr;
    CDmeMesh* mesh = dag && fbxMesh ? CastElement<CDmeMesh>(dag->GetShape()) : nullptr;
    if (!mesh) return;
    CDmeVertexData* bind = mesh->GetBindBaseState();
    if (!bind) {
        Warning("Warning! No DmeVertexData on DmeMesh (%s)\n", mesh->GetName());
        return;
    }
    const CUtlVector<Vector>* positions = bind->GetPositionValues();
    // The bind position count is the yardstick below: a shape must have as many control points,
    // and its indices must lie in 0 to n - 1.
    const int n = positions ? positions->Count() : 0;
    if (n <= 0) {
        Warning("Warning! Invalid position count (%d) on DmeMesh (%s)\n", n, mesh->GetName());
        return;
    }
    const int deformers = fbxMesh->GetDeformerCount(FbxDeformer::eBlendShape);
    // Leaving here, before the operator is asked for, keeps a mesh without blend shapes from
    // adding an empty one to the root.
    if (deformers == 0) return;
    CDmeCombinationOperator* combo = GetOrCreateCombinationOperator(root);
    if (!combo) {
        Warning("Warning! Couldn't create DmeComboOp for FbxMesh %s\n", node->GetName());
        return;
    }
    auto found = m_GeometricMatrices.find(node);
    // The matrix ConvertNode stored for this node, or identity when it stored none.
    const FbxMatrix geometric = found == m_GeometricMatrices.end() ? FbxMatrix() : found->second;
    for (int d = 0; d < deformers; ++d) {
        FbxBlendShape* blend = FbxCast<FbxBlendShape>(fbxMesh->GetDeformer(d, FbxDeformer::eBlendShape));
        if (!blend) continue;
        const int channels = blend->GetBlendShapeChannelCount();
        if (verbosity >= 1) {
            if (deformers == 1) Msg(" * BlendShape Mesh: Shapes %3d - %s\n", channels, mesh->GetName());
            else Msg(" * BlendShape Mesh: Shapes %3d - BlendShape %3d/%3d - %s\n", channels, d + 1, deformers, mesh->GetName());
        }
        for (int i = 0; i < channels; ++i) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
            if (!channel || channel->GetTargetShapeCount() == 0) continue;
            const std::string name = StripFbxExtensionPrefix(channel->GetName());
            // Only the first target shape counts; further ones on the channel, the in-between
            // shapes, aren't read.
            FbxShape* shape = channel->GetTargetShape(0);
            if (!shape) continue;
            std::vector<Vector> deltas;
            std::vector<int> indices;
            const int count = shape->GetControlPointIndicesCount();
            const int* shapeIndices = shape->GetControlPointIndices();
            const FbxVector4* points = shape->GetControlPoints();
            // The points array holds a full position for every control point, while the index list
            // names the ones the shape touches. That is why k indexes both points and the bind
            // positions, and s only the index list.
            if (shape->GetControlPointsCount() == n && points) {
                for (int s = 0; s < count; ++s) {
                    const int k = shapeIndices[s];
                    if (k < 0 || k >= n) continue;
                    // The shape is in the node's space like the mesh points:
                    // the same geometric matrix first, then the offset.
                    const FbxVector4 p = geometric.MultNormalize(points[k]);
                    // The shape stores positions, the delta state offsets: if point 7 is bound at
                    // (1, 2, 3) and its shape point comes out of the matrix as (1, 2.5, 3), the
                    // delta is (0, 0.5, 0) with index 7. Both vectors grow together, so entry i of
                    // one belongs to entry i of the other.
                    const Vector& b = (*positions)[k];
                    deltas.emplace_back(float(p[0] - b.x), float(p[1] - b.y), float(p[2] - b.z));
                    indices.push_back(k);
                }
            } else {
                // The channel isn't dropped here: it goes on to its delta state below with empty
                // arrays.
                Warning("Warning! FbxMesh %s Has Unhandled FbxBlendShapeChannel %s\n", node->GetName(), name.c_str());
            }
            CDmeVertexDeltaData* delta = mesh->FindOrCreateDeltaState(name.c_str(), combinationShapes);
            if (!delta) continue;
            delta->SetFlipVCoordinates(true);
            const int field = delta->CreateStandardField(FIELD_POSITION);
            // A field has a value array and an index array, filled in step: value i is the offset
            // for the position numbered by index i.
            CDmArrayRef<Vector> values(delta->GetFieldValueAttribute(field));
            CDmArrayRef<int> valueIndices(delta->GetFieldIndexAttribute(field));
            if (values.IsValid()) values.CopyArray(deltas.data(), int(deltas.size()));
            if (valueIndices.IsValid()) valueIndices.CopyArray(indices.data(), int(indices.size()));
            // With combinationShapes set, a name holding an underscore, such as "a_b", gets no
            // control of its own, while "a" does. With it off, both get one. The corrected flag is
            // set only where a control was found or made.
            if (!combinationShapes || name.find('_') == std::string::npos)
                if (combo->FindOrCreateControl(name.c_str()) >= 0) delta->SetCorrected(true);
            if (verbosity >= 2) Msg("   + Shape %3d Deltas: %5d - %s\n", i, count, StripNamespace(name.c_str()).c_str());
        }
    }
    // Comes after the loops, when the mesh has its delta states.
    combo->AddTarget(mesh);
}
