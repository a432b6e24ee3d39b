// Load time of generated DMX models (a skinned grid with 20 delta states)
// at doubling sizes, against the time the data model alone takes to read
// the same file, to show that the source walk stays linear. Prints one line
// per size; measures, asserts nothing.
//   bench_dmxsource [max triangles, default 800000]
#include "compiler/driver/driver.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "dmxformats/dmserializerssystem.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "platform/base/plat.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Serves as both the number of delta states and the stride between the vertices one state moves.
// Each vertex therefore belongs to exactly one state: state 3 moves 3, 23, 43 and so on. The delta
// entries of all states add up to the vertex count, so this data grows in step with the grid.
constexpr int kDeltaStates = 20;

// A grid of quads, 256 wide, on two joints; delta state d moves every
// position whose index is d modulo 20.
bool WriteGrid(int triangles, const std::string& path) {
    // The serializers are installed after the reset, the same order main uses before its timed
    // restore.
    ResetProcessState();
    InstallDmxSerializers();
    g_pDmSerializersSystem->Init();
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(path.c_str());
    CDmElement* root = CreateElementByTypeName<CDmElement>("DmElement", "root", file);
    CDmeDag* skeleton = CreateTypedElement<CDmeDag>("skeleton", file);
    skeleton->SetTransform(CreateTypedElement<CDmeTransform>("skeleton", file));
    CDmeModel* model = CreateTypedElement<CDmeModel>("model", file);
    model->SetTransform(CreateTypedElement<CDmeTransform>("model", file));
    root->SetValueElement("skeleton", skeleton);
    root->SetValueElement("model", model);
    CDmeDag* parent = skeleton;
    // parent moves down the chain, so "tip" becomes a child of "root" instead of its sibling. The
    // order of the AddJoint calls matters too: the joint numbers 0 and 1 stored per vertex below
    // refer to it.
    for (const char* name : {"root", "tip"}) {
        CDmeJoint* joint = CreateTypedElement<CDmeJoint>(name, file);
        joint->SetTransform(CreateTypedElement<CDmeTransform>(name, file));
        parent->AddChild(joint);
        model->AddJoint(joint);
        parent = joint;
    }
    CDmeDag* dag = CreateTypedElement<CDmeDag>("grid", file);
    dag->SetTransform(CreateTypedElement<CDmeTransform>("grid", file));
    CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("grid", file);
    dag->SetShape(mesh);
    model->AddChild(dag);
    CDmeVertexData* vd = CreateTypedElement<CDmeVertexData>("bind", file);
    mesh->AddBaseState(vd);
    mesh->SetBindState(vd);

    // Rows round up so that every quad has its corners. For 100000 triangles: 50000 quads, 196
    // rows, 257 * 197 = 50629 vertices; the last row holds only 80 quads, but its vertices are all
    // made. An odd triangle count loses one triangle.
    const int width = 256, quads = triangles / 2, rows = (quads + width - 1) / width;
    const int count = (width + 1) * (rows + 1);
    std::vector<Vector> positions;
    std::vector<Vector2D> uvs;
    std::vector<int> identity, zeros((size_t)count, 0), joints;
    std::vector<float> weights;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= width; ++x) {
            positions.emplace_back((float)x, (float)y, 0.0f);
            uvs.emplace_back(x / 256.0f, y / 256.0f);
            identity.push_back((int)identity.size());
            // The weight runs from 0 to 1 in sixteenths and starts again every 17 columns. Column
            // 4 gives 0.25 and 0.75; each pair sums to 1.
            const float w = (float)(x % 17) / 16.0f;
            weights.insert(weights.end(), {w, 1.0f - w});
            joints.insert(joints.end(), {0, 1});
        }
    vd->AddVertices(count);
    const int p = vd->CreateStandardField(FIELD_POSITION);
    vd->AddFieldValues(p, count);
    vd->SetFieldValues(p, 0, count, AT_VECTOR3, positions.data());
    vd->SetFieldIndices(p, 0, count, identity.data());
    const Vector up(0, 0, 1);
    // One normal is stored for the whole grid, and the all-zero index list points every vertex at
    // it. Positions and texture coordinates have one value per vertex instead.
    const int n = vd->CreateStandardField(FIELD_NORMAL);
    vd->AddFieldValues(n, 1);
    vd->SetFieldValues(n, 0, 1, AT_VECTOR3, &up);
    vd->SetFieldIndices(n, 0, count, zeros.data());
    const int t = vd->CreateStandardField(FIELD_TEXCOORD);
    vd->AddFieldValues(t, count);
    vd->SetFieldValues(t, 0, count, AT_VECTOR2, uvs.data());
    vd->SetFieldIndices(t, 0, count, identity.data());
    int weightsField = -1, indicesField = -1;
    vd->CreateJointFields(weightsField, indicesField);
    // Must match the two entries pushed per vertex above: vertex i owns entries 2i and 2i + 1 of
    // both arrays. These two fields get values but no index list.
    vd->SetValueInt("jointCount", 2);
    vd->AddFieldValues(weightsField, (int)weights.size());
    vd->SetFieldValues(weightsField, 0, (int)weights.size(), AT_FLOAT, weights.data());
    vd->AddFieldValues(indicesField, (int)joints.size());
    vd->SetFieldValues(indicesField, 0, (int)joints.size(), AT_INT, joints.data());

    std::vector<int> faces;
    faces.reserve((size_t)quads * 5);
    for (int q = 0; q < quads; ++q) {
        const int x = q % width, y = q / width, a = y * (width + 1) + x;
        // Four corners, then -1 to end the face, which is why five ints per quad are reserved.
        // Quad 257 has x = 1, y = 1, a = 258 and gives 258, 259, 516, 515, -1. The corners run
        // counterclockwise seen from +z, in agreement with the normal.
        faces.insert(faces.end(), {a, a + 1, a + width + 2, a + width + 1, -1});
    }
    CDmeFaceSet* faceSet = CreateTypedElement<CDmeFaceSet>("grid", file);
    CDmeMaterial* material = CreateTypedElement<CDmeMaterial>("grid", file);
    material->SetMaterialName("grid");
    faceSet->SetMaterial(material);
    faceSet->EditFaces().CopyArray(faces.data(), (int)faces.size());
    mesh->AddFaceSet(faceSet);

    for (int d = 0; d < kDeltaStates; ++d) {
        CDmeVertexDeltaData* delta = mesh->FindOrCreateDeltaState(("delta" + std::to_string(d)).c_str());
        std::vector<int> moved;
        std::vector<Vector> offsets;
        for (int i = d; i < count; i += kDeltaStates) {
            moved.push_back(i);
            offsets.emplace_back(0.0f, 0.0f, 0.5f);
        }
        const int field = delta->CreateStandardField(FIELD_POSITION);
        delta->AddFieldValues(field, (int)offsets.size());
        delta->SetFieldValues(field, 0, (int)offsets.size(), AT_VECTOR3, offsets.data());
        // Here the indices name the base vertices that move, so entry i of offsets belongs to
        // vertex moved[i]. Vertices not listed have no entry in this state.
        delta->SetFieldIndices(field, 0, (int)moved.size(), moved.data());
    }
    const bool saved = g_pDmSerializers->SaveToFile(path.c_str(), nullptr, "binary", "model", root);
    ResetProcessState();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0, and then only the heading is printed.
    const int maxTriangles = argc > 1 ? std::atoi(argv[1]) : 800000;
    Driver_RegisterLibraries();
    std::printf("%10s %10s %12s %12s %8s %10s\n", "triangles", "vertices", "restore s", "load s", "ratio",
                "doubling");
    double previous = 0.0;
    for (int triangles = 100000; triangles <= maxTriangles; triangles *= 2) {
        // Declared inside the loop because mkstemps overwrites the X characters in place, so each
        // size needs a fresh template. The 4 is the length of ".dmx", which stays at the end of
        // the name.
        char path[] = "/tmp/bench_dmxsourceXXXXXX.dmx";
        const int fd = mkstemps(path, 4);
        if (fd < 0) return 1;
        // The descriptor only reserves the name; WriteGrid writes the file through its path.
        close(fd);
        if (!WriteGrid(triangles, path)) return 1;

        ResetProcessState();
        InstallDmxSerializers();
        g_pDmSerializersSystem->Init();
        CDmElement* root = nullptr;
        double start = Plat_FloatTime();
        const DmFileId_t file = g_pDmSerializers->RestoreFromFile(path, nullptr, nullptr, &root, CR_COPY_NEW);
        // Removing the restored file's elements is part of the restore time.
        g_pDataModel->RemoveFileId(file);
        const double restore = Plat_FloatTime() - start;

        ResetProcessState();
        g_options.quiet = true;
        start = Plat_FloatTime();
        const s_loadedsource_t* source = Load_Source(path);
        const double load = Plat_FloatTime() - start;
        // Deleted only now, since the restore and the load both read this file.
        unlink(path);
        // A doubling near 2 means linear growth; the first row shows 0.00 as it has no
        // predecessor. A null source prints 0 vertices and the run goes on.
        std::printf("%10d %10zu %12.3f %12.3f %8.2f %10.2f\n", triangles, source ? source->vertices.size() : 0,
                    restore, load, load / restore, previous > 0.0 ? load / previous : 0.0);
        previous = load;
    }
    return 0;
}
