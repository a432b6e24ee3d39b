/*
 * Loads a model file, walks its node tree and turns the meshes that carry enable values into nodes
 * and polygons of one cloth object. The object lives in a function-local static, so several
 * command lines add to the same cloth until the reset hook drops it. Cmd_Cloth loads the file and
 * passes its root to AddClothFromElements, which calls AddClothMesh for the meshes it finds. The
 * element file is removed afterwards, because what goes into the cloth here is plain numbers and
 * indices.
 */
#include "compiler/script/clothcommand.h"

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "compiler/output/modelwriter.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "compiler/state/mdlerror.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "elements/scene/dag.h"
#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/vertexdata.h"
#include "foundation/color.h"
#include "physics/cloth/authphysfx.h"

#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Owns the cloth across command lines; the model writer is only handed a raw pointer to it.
std::unique_ptr<CAuthPhysFx>& ScriptCloth() {
    static std::unique_ptr<CAuthPhysFx> s_cloth;
    return s_cloth;
}

void ResetScriptCloth() { ScriptCloth().reset(); }

// The per-vertex enable values: a float field as it is, a colour field's red
// channel over 255. Empty when the mesh has neither.
std::vector<float> ClothEnableValues(const CDmeVertexData* bind, std::vector<int>& indices) {
    std::vector<float> values;
    const int field = bind->FindFieldIndex("cloth_enable");
    if (field < 0) return values;
    CDmAttribute* valueAttribute = bind->GetFieldValueAttribute(field);
    CDmArrayRef<int> indexRef(bind->GetFieldIndexAttribute(field));
    if (!valueAttribute || !indexRef.IsValid()) return values;
    if (valueAttribute->GetType() == AT_FLOAT_ARRAY) {
        CDmArrayRef<float> ref(valueAttribute);
        values.assign(ref.Base(), ref.Base() + ref.Count());
    } else if (valueAttribute->GetType() == AT_COLOR_ARRAY) {
        CDmArrayRef<Color> ref(valueAttribute);
        // 255 becomes 1.0 and 51 becomes 0.2, so a painted mesh gives masses between 0 and 1.
        for (int i = 0; i < ref.Count(); ++i) values.push_back(float(ref[i].r) / 255.0f);
    } else {
        return values;
    }
    // Filled last, so a missing or unsupported field leaves the caller's indices untouched.
    indices.assign(indexRef.Base(), indexRef.Base() + indexRef.Count());
    return values;
}

// Returns the number of nodes added, or 0 with the cloth unchanged when the bind state, the enable
// values or the positions are missing.
int AddClothMesh(CAuthPhysFx& cloth, CDmeDag* dag, CDmeMesh* mesh) {
    CDmeVertexData* bind = mesh->GetBindBaseState();
    if (!bind) return 0;
    std::vector<int> enableIndices;
    const std::vector<float> enable = ClothEnableValues(bind, enableIndices);
    if (enable.empty()) return 0;
    const int positionField = bind->FindFieldIndex(FIELD_POSITION);
    if (positionField < 0) return 0;
    CDmArrayRef<Vector> positions(bind->GetFieldValueAttribute(positionField));
    CDmArrayRef<int> positionIndices(bind->GetFieldIndexAttribute(positionField));
    if (!positions.IsValid() || !positionIndices.IsValid()) return 0;

    // One node per point; a point takes the value of its first vertex.
    const int pointCount = positions.Count();
    std::vector<float> pointValue(size_t(pointCount), 0.0f);
    std::vector<bool> seen(size_t(pointCount), false);
    // Positions and enable values have separate index lists that run in parallel, one entry per
    // vertex. With position indices 4, 4 and enable indices 0, 1, point 4 takes value 0 and the
    // second vertex is skipped. An invalid enable index does not mark the point as seen, so a
    // later vertex can still supply it. Points that get no value keep 0 and become static nodes.
    for (int v = 0; v < positionIndices.Count() && v < int(enableIndices.size()); ++v) {
        const int point = positionIndices[v];
        const int value = enableIndices[size_t(v)];
        if (point < 0 || point >= pointCount || seen[size_t(point)] || value < 0 || value >= int(enable.size())) continue;
        seen[size_t(point)] = true;
        pointValue[size_t(point)] = enable[size_t(value)];
    }
    matrix3x4_t world;
    dag->ComputeWorldMatrix(world);
    // Nodes of all meshes share one list, so point numbers are shifted by this offset: with 100
    // nodes present, point 3 becomes node 103.
    const int first = int(cloth.nodes.size());
    for (int p = 0; p < pointCount; ++p) {
        CAuthPhysFx::CNode node;
        const Vector at = Mat34_VectorTransform(world, positions[p]);
        node.position[0] = at.x;
        node.position[1] = at.y;
        node.position[2] = at.z;
        const float value = pointValue[size_t(p)];
        node.hasMass = value > 0.0f;
        node.mass = value > 0.0f ? value : 0.0f;
        cloth.nodes.push_back(node);
    }

    // Polygons of more than four corners are split into a fan.
    auto nodeOf = [&](int vertex) {
        // A vertex that leads to no point gives -1, which makes addPolygon drop the polygon it
        // belongs to.
        const int point = vertex >= 0 && vertex < positionIndices.Count() ? positionIndices[vertex] : -1;
        return point >= 0 && point < pointCount ? first + point : -1;
    };
    auto addPolygon = [&](int a, int b, int c, int d) {
        if (a < 0 || b < 0 || c < 0 || d < 0) return;
        CAuthPhysFx::CQuad quad;
        quad.nNodes[0] = a;
        quad.nNodes[1] = b;
        quad.nNodes[2] = c;
        quad.nNodes[3] = d;
        cloth.quads.push_back(quad);
    };
    std::vector<int> corners;
    for (int s = 0; s < mesh->GetFaceSetCount(); ++s) {
        const CDmeFaceSet* faceSet = mesh->GetFaceSet(s);
        if (!faceSet) continue;
        const CUtlVector<int>& faces = faceSet->GetFaces();
        // A negative entry ends a polygon. The loop takes one step past the last entry so that a
        // list without a closing negative still delivers its last polygon; after a closing one,
        // corners is empty and the extra step adds nothing.
        for (int i = 0; i <= faces.Count(); ++i) {
            if (i < faces.Count() && faces[i] >= 0) {
                corners.push_back(nodeOf(faces[i]));
                continue;
            }
            // A triangle is stored as a quad that repeats its third corner. Five corners 0 to 4
            // become the triangles 0 1 2, 0 2 3 and 0 3 4; fewer than three corners add nothing.
            if (corners.size() == 3) addPolygon(corners[0], corners[1], corners[2], corners[2]);
            else if (corners.size() == 4) addPolygon(corners[0], corners[1], corners[2], corners[3]);
            else
                for (size_t k = 2; k < corners.size(); ++k) addPolygon(corners[0], corners[k - 1], corners[k], corners[k]);
            corners.clear();
        }
    }
    return pointCount;
}

void Cmd_Cloth() {
    const std::string command = g_token;
    const std::string name = ReadScriptArgument(command.c_str());
    const std::string path = ResolveScriptPath(name.c_str());
    if (path.empty()) MdlError("%s: could not find \"%s\"\n", command.c_str(), name.c_str());
    Script_AddDependency(path);

    CDmElement* root = nullptr;
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && strcasecmp(path.c_str() + dot, ".fbx") == 0) {
        CDmFbxSerializer importer;
        importer.upAxis = 2;
        importer.frontVector = 2;
        root = importer.ReadFbx(path.c_str());
    } else {
        const DmFileId_t file = g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &root, CR_COPY_NEW);
        // A restore can yield a file id but no root; that id is released here because the error
        // below ends the command.
        if (file != DMFILEID_INVALID && !root) g_pDataModel->RemoveFileId(file);
    }
    if (!root) MdlError("%s: could not load \"%s\"\n", command.c_str(), name.c_str());
    // Kept now, since removing the file takes the root element with it.
    const DmFileId_t file = root->GetFileId();

    std::unique_ptr<CAuthPhysFx>& cloth = ScriptCloth();
    if (!cloth) cloth = std::make_unique<CAuthPhysFx>();
    const int added = AddClothFromElements(*cloth, root);
    g_pDataModel->RemoveFileId(file);
    if (added == 0) MdlWarning("%s: \"%s\" has no mesh with \"cloth_enable\" values\n", command.c_str(), name.c_str());
    g_modelWriterInputs.cloth = cloth.get();
}

}  // namespace

int AddClothFromElements(CAuthPhysFx& cloth, CDmElement* root) {
    // The model may hang below the root in a "model" attribute or be the root itself; other roots
    // add nothing.
    CDmeModel* model = root ? root->GetValueElement<CDmeModel>("model") : nullptr;
    if (!model) model = CastElement<CDmeModel>(root);
    if (!model) return 0;
    int added = 0;
    // Depth first on an explicit stack: the file controls the depth.
    std::vector<CDmeDag*> stack{model};
    std::set<const CDmeDag*> visited;
    while (!stack.empty()) {
        CDmeDag* dag = stack.back();
        stack.pop_back();
        // A dag reached through two parents, or through a cycle, is handled once.
        if (!dag || !visited.insert(dag).second) continue;
        if (CDmeMesh* mesh = CastElement<CDmeMesh>(dag->GetShape())) added += AddClothMesh(cloth, dag, mesh);
        // Pushed last to first, so the first child is popped first and nodes are added in child
        // order.
        for (int i = dag->GetChildCount() - 1; i >= 0; --i) stack.push_back(dag->GetChild(i));
    }
    return added;
}

void RegisterClothCommand() {
    RegisterProcessResetHook(ResetScriptCloth);
    RegisterScriptCommand("$cloth", Cmd_Cloth);
}
