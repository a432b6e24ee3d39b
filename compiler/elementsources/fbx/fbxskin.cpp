// Skin weights: up to three influences per control point from the mesh's
// first skin, as the bind state's joint fields.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "elements/scene/dag.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/vertexdata.h"
#include "platform/base/logging.h"

// Sorts, trims to three and scales the weights in place to a sum of 1. Returns 0 when nothing was
// amiss, 1 when influences were cut, 2 when the total is about zero and 3 when it is negative; 2
// and 3 take the place of 1. An empty list gives 2.
int NormalizeSkinWeights(std::vector<FbxSkinWeight>& weights) {
    std::stable_sort(weights.begin(), weights.end(), [](const FbxSkinWeight& a, const FbxSkinWeight& b) {
        // Entries without a joint go last whatever their weight, so the cut to three drops them
        // first. Among the rest the heavier comes first, and the stable sort leaves equal weights
        // in the order they were added.
        if ((a.joint < 0) != (b.joint < 0)) return b.joint < 0;
        return a.weight > b.weight;
    });
    int result = 0;
    if (weights.size() > 3) {
        weights.resize(3);
        result = 1;
    }
    float total = 0.0f;
    for (const FbxSkinWeight& w : weights) total += w.weight;
    // Must come before the division below, which would blow up on a total near zero. These weights
    // stay unscaled.
    if (std::fabs(total) < 1e-4f) return 2;
    if (total < 0.0f) result = 3;
    // Weights 0.4, 0.3, 0.2, 0.1 are cut to the first three, which total 0.9, and become about
    // 0.444, 0.333, 0.222. A total already within 0.0001 of 1 leaves the weights as read.
    if (std::fabs(std::fabs(total) - 1.0f) > 1e-4f) {
        const float inverse = 1.0f / total;
        for (FbxSkinWeight& w : weights) w.weight *= inverse;
    }
    return result;
}

// Runs once ConvertNode has been through the whole tree, because a cluster may link to a node
// anywhere in it and both the map and the model's joint list must know that node.
void CDmFbxSerializer::ImportSkinWeightsInTree(FbxNodeMap& map, CDmeModel* model, FbxNode* node, int depth) {
    if (!node || depth >= kMaxFbxNodeDepth) return;
    if (node->GetMesh())
        if (CDmeDag* dag = FindMappedDag(map, node)) ImportSkinWeights(dag, map, model, node);
    for (int i = 0; i < node->GetChildCount(); ++i) ImportSkinWeightsInTree(map, model, node->GetChild(i), depth + 1);
}

// The SDK lists points per joint, the bind state wants joints per point. So the clusters are first
// spread into one list per control point, then each list is normalized and written to flat arrays.
void CDmFbxSerializer::ImportSkinWeights(CDmeDag* dag, FbxNodeMap& map, CDmeModel* model, FbxNode* node) {
    FbxMesh* fbxMesh = node ? node->GetMesh() : nullptr;
    CDmeMesh* mesh = dag && fbxMesh ? CastElement<CDmeMesh>(dag->GetShape()) : nullptr;
    if (!mesh || !model) return;
    CDmeVertexData* bind = mesh->GetBindBaseState();
    if (!bind) {
        Warning("Warning! No DmeVertexData on DmeMesh (%s)\n", mesh->GetName());
        return;
    }
    const CUtlVector<Vector>* positions = bind->GetPositionValues();
    const int n = positions ? positions->Count() : 0;
    if (n <= 0) {
        Warning("Warning! Invalid position count (%d) on DmeMesh (%s)\n", n, mesh->GetName());
        return;
    }
    const int deformers = fbxMesh->GetDeformerCount(FbxDeformer::eSkin);
    if (deformers == 0) return;
    if (verbosity >= 2) Msg(" * Skinning Mesh: %s\n", dag->GetName());
    std::vector<std::vector<FbxSkinWeight>> lists(static_cast<size_t>(n));
    const DmFileId_t fileId = model->GetFileId();

    FbxSkin* skin = nullptr;
    // Stops at the first deformer that is a skin; later skins on the mesh add nothing.
    for (int i = 0; i < deformers && !skin; ++i) skin = FbxCast<FbxSkin>(fbxMesh->GetDeformer(i, FbxDeformer::eSkin));
    int jointsUsed = 0;
    if (skin) {
        bool outsidePoints = false;
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            FbxCluster* cluster = skin->GetCluster(c);
            FbxNode* link = cluster ? cluster->GetLink() : nullptr;
            if (!link) continue;
            // A link has to pass three tests: mapped by the node walk, a joint, and in the model's
            // joint list. A cluster that fails is skipped alone, and its share goes to the point's
            // other joints: weights 0.5 skipped and 0.5 kept end as a single 1.0.
            auto found = map.find(link);
            if (found == map.end()) {
                Warning("Warning! FBX mesh (%s) skinned to unmapped node (%s)\n", node->GetName(), link->GetName());
                continue;
            }
            CDmeJoint* joint = GetElement<CDmeJoint>(found->second);
            if (!joint) {
                Warning("Warning! FBX mesh (%s) skinned to non-joint (%s)\n", node->GetName(), link->GetName());
                continue;
            }
            const int jointIndex = model->FindJointIndex(joint);
            if (jointIndex < 0) {
                Warning("Warning! FBX mesh (%s) skinned to joint (%s) which isn't in DmeModel\n", node->GetName(), joint->GetName());
                continue;
            }
            const int mode = cluster->GetLinkMode();
            if (mode != FbxCluster::eNormalize && mode != FbxCluster::eTotalOne) {
                // Indexed by the link mode, so the names must stay in the order of the SDK's enum.
                static const char* const kModes[] = {"Normalize", "Additive", "Total1"};
                Warning("Warning! FBX mesh (%s) skinned to joint (%s) but mode %s isn't supported, only %s & %s\n", node->GetName(),
                        joint->GetName(), mode >= 0 && mode < 3 ? kModes[mode] : "?", "Normalize", "Total1");
                continue;
            }
            const int count = cluster->GetControlPointIndicesCount();
            const int* indices = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            if (count <= 0 || !indices || !weights) continue;
            // Counts clusters that carry points, so two clusters on one joint count as two.
            ++jointsUsed;
            if (verbosity >= 2) Msg("   + DmeJoint[%3d] %5d Vertices - %s\n", jointIndex, count, joint->GetName());
            for (int k = 0; k < count; ++k) {
                const float w = float(weights[k]);
                // Drops negative weights as well as tiny ones. A point whose weights all go this
                // way keeps an empty list, which is reported as zero weights.
                if (w < 1e-4f) continue;
                if (indices[k] < 0 || indices[k] >= n) {
                    // Only noted here, so that a mesh with many such indices gives one error after
                    // the loop.
                    outsidePoints = true;
                    continue;
                }
                lists[size_t(indices[k])].push_back({jointIndex, w});
            }
        }
        if (outsidePoints) {
            char message[512];
            std::snprintf(message, sizeof(message), "FBX mesh (%s): skin cluster index outside the control points skipped",
                          node->GetName());
            AddConversionError(fileId, message);
        }
        // Indexed by the result of NormalizeSkinWeights, so each kind of trouble is reported once
        // per mesh rather than once per vertex.
        bool reported[4] = {false, false, false, false};
        // Three slots per control point, laid end to end: the second influence of point 2 sits at
        // 2 * 3 + 1 = 7. Slots left over keep joint -1 and weight 0.
        std::vector<int> jointIndices(size_t(n) * 3, -1);
        std::vector<float> jointWeights(size_t(n) * 3, 0.0f);
        for (int v = 0; v < n; ++v) {
            // Changes the list in place, so the copy below reads sorted and scaled weights, three
            // at most.
            const int result = NormalizeSkinWeights(lists[size_t(v)]);
            if (result != 0 && !reported[result]) {
                reported[result] = true;
                char message[512];
                if (result == 1)
                    std::snprintf(message, sizeof(message),
                                  "Too many skin weights on some vertices, maximum is %d weights per vertex, will renormalize and discard smallest weights",
                                  3);
                else if (result == 2)
                    std::snprintf(message, sizeof(message), "Zero skin weights on one or more vertices");
                else
                    std::snprintf(message, sizeof(message), "Negative total skin weights on one or more vertices");
                AddConversionError(fileId, message);
            }
            for (size_t k = 0; k < lists[size_t(v)].size() && k < 3; ++k) {
                jointIndices[size_t(v) * 3 + k] = lists[size_t(v)][k].joint;
                jointWeights[size_t(v) * 3 + k] = lists[size_t(v)][k].weight;
            }
        }
        int weightsField = -1, indicesField = -1;
        // Sets both field numbers, which the array references below need. Without a skin this
        // block is passed over and no joint fields are made here.
        bind->CreateJointFields(weightsField, indicesField);
        CDmArrayRef<int> indexRef(bind->GetFieldValueAttribute(indicesField));
        CDmArrayRef<float> weightRef(bind->GetFieldValueAttribute(weightsField));
        if (indexRef.IsValid()) indexRef.CopyArray(jointIndices.data(), int(jointIndices.size()));
        if (weightRef.IsValid()) weightRef.CopyArray(jointWeights.data(), int(jointWeights.size()));
    }
    // Meant for level 1 alone, as level 2 has already printed a line for each cluster used.
    if (verbosity == 1 && jointsUsed > 0) Msg(" * Skinning Mesh Joints %3d: %s\n", jointsUsed, dag->GetName());
}
