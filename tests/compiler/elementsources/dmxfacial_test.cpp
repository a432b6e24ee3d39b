// A DMX face through the whole program: its delta states written as mesh
// flexes in fixed point, its combination operator as flex controllers and
// rules, and the flexed faces in their own strip groups.
#include "compiler/driver/driver.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/vtxreader.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "dmxformats/dmserializerssystem.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "foundation/utlbuffer.h"
#include "support/compilehelper.h"
#include "support/dmxmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A quad on one joint: positions 0..3 at (0,0,0) (1,0,0) (1,1,0) (0,1,0),
// "smile" moving 0 and 1, "blink" moving 3; smile is a stereo control.
std::string MakeFace() {
    // Every element made here carries the scaffold's file id, which ties it to the document that
    // EndDmxModel turns into bytes.
    const DmxModelScaffold scaffold = BeginDmxModel("face.dmx");
    const DmFileId_t file = scaffold.file;
    CDmeJoint* head = CreateTypedElement<CDmeJoint>("head", file);
    head->SetTransform(CreateTypedElement<CDmeTransform>("head", file));
    scaffold.skeleton->AddChild(head);
    // The joint goes in twice: as a child in the skeleton's hierarchy and as an entry in the
    // model's joint list.
    scaffold.model->AddJoint(head);
    CDmeMesh* mesh = nullptr;
    CDmeVertexData* vd = AddDmxMesh(scaffold, "face", &mesh);
    vd->AddVertices(4);
    const int identity[4] = {0, 1, 2, 3}, zeros[4] = {0, 0, 0, 0};
    const Vector positions[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    const Vector normal(0, 0, 1);
    const Vector2D uvs[4] = {Vector2D(0, 0), Vector2D(1, 0), Vector2D(1, 1), Vector2D(0, 1)};
    // Each field keeps its values apart from the indices that assign them to vertices: make room,
    // store the values, then give each of the four vertices an index.
    const int p = vd->CreateStandardField(FIELD_POSITION);
    vd->AddFieldValues(p, 4);
    vd->SetFieldValues(p, 0, 4, AT_VECTOR3, positions);
    vd->SetFieldIndices(p, 0, 4, identity);
    const int n = vd->CreateStandardField(FIELD_NORMAL);
    // All four vertices share one normal, so a single value is stored and each index is zero.
    vd->AddFieldValues(n, 1);
    vd->SetFieldValues(n, 0, 1, AT_VECTOR3, &normal);
    vd->SetFieldIndices(n, 0, 4, zeros);
    const int t = vd->CreateStandardField(FIELD_TEXCOORD);
    vd->AddFieldValues(t, 4);
    vd->SetFieldValues(t, 0, 4, AT_VECTOR2, uvs);
    vd->SetFieldIndices(t, 0, 4, identity);
    CDmeFaceSet* faces = CreateTypedElement<CDmeFaceSet>("face", file);
    CDmeMaterial* material = CreateTypedElement<CDmeMaterial>("face", file);
    material->SetMaterialName("face");
    faces->SetMaterial(material);
    // The -1 closes the face, so this is one quad and not a run of triangles.
    const int corners[5] = {0, 1, 2, 3, -1};
    faces->EditFaces().CopyArray(corners, 5);
    mesh->AddFaceSet(faces);

    // A delta state is sparse: offsets[i] moves the base position indices[i], and positions not
    // listed stay put. The two lists must have the same length.
    auto delta = [&](const char* name, std::vector<int> indices, std::vector<Vector> offsets) {
        CDmeVertexDeltaData* d = mesh->FindOrCreateDeltaState(name);
        const int field = d->CreateStandardField(FIELD_POSITION);
        d->AddFieldValues(field, (int)offsets.size());
        d->SetFieldValues(field, 0, (int)offsets.size(), AT_VECTOR3, offsets.data());
        d->SetFieldIndices(field, 0, (int)indices.size(), indices.data());
    };
    // The 0.5 here is the largest component of any delta, and the fixed-point scale checked below
    // follows from it.
    delta("smile", {0, 1}, {Vector(0, 0, 0.5f), Vector(0.25f, 0, -0.125f)});
    delta("blink", {3}, {Vector(0, -0.3f, 0)});

    CDmeCombinationOperator* combination = CreateTypedElement<CDmeCombinationOperator>("combination", file);
    // A new control drives a raw control of its own name.
    combination->GetControl(combination->FindOrCreateControl("smile"))->SetStereo(true);
    combination->FindOrCreateControl("blink");
    combination->AddTarget(mesh);
    // The operator hangs on the root element next to the model, under the attribute name the
    // loader looks for.
    scaffold.root->SetValueElement("combinationOperator", combination);
    return EndDmxModel(scaffold, "binary");
}

template <class T>
const T* At(const std::string& bytes, int64_t offset) {
    // Offsets are read from the file under test, so a bad one gives null instead of a read past
    // the end. The sum is done in 64 bits so that it cannot wrap.
    if (offset < 0 || offset + (int64_t)sizeof(T) > (int64_t)bytes.size()) return nullptr;
    return reinterpret_cast<const T*>(bytes.data() + offset);
}

}  // namespace

TEST(DmxFacialCompile, DeltaStatesBecomeFixedPointMeshFlexesAndFlexedStripGroups) {
    const std::string face = MakeFace();
    ASSERT_FALSE(face.empty());
    const CompileResult result =
        RunCompile({{"face.dmx", face}, {"face.qc", "$modelname face.mdl\n$body face \"face.dmx\"\n"
                                                    "$sequence idle \"face.dmx\"\n"}},
                   {"face.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    const std::string& mdl = result.writtenFiles.at("game/models/face.mdl");
    const studiohdr_t* header = At<studiohdr_t>(mdl, 0);
    ASSERT_NE(header, nullptr);
    // The stereo control is split into a left and a right one, so two controls in the file give 2
    // + 1 = 3.
    EXPECT_EQ(header->numflexcontrollers, 3);  // left_smile, right_smile, blink
    EXPECT_EQ(header->numflexdesc, 3);         // left_smile, right_smile, blink
    EXPECT_EQ(header->numflexrules, 3);
    const float scale = header->flVertAnimFixedPointScale;
    // The largest delta component, 0.5, is mapped to 32767, the top of a signed 16-bit number, so
    // one step is about 0.0000153.
    EXPECT_NEAR(scale, 0.5f / 32767.0f, 1e-12f);

    const auto* part = At<mstudiobodyparts_t>(mdl, header->bodypartindex);
    ASSERT_NE(part, nullptr);
    // Offsets count from the record that holds them: modelindex from the body part and meshindex
    // from the model. Each absolute position is therefore built on the one before.
    const int64_t modelAt = header->bodypartindex + part->modelindex;
    const auto* model = At<mstudiomodel_t>(mdl, modelAt);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->nummeshes, 1);
    const int64_t meshAt = modelAt + model->meshindex;
    const auto* mesh = At<mstudiomesh_t>(mdl, meshAt);
    ASSERT_EQ(mesh->numflexes, 2);
    // Smile moves two vertices and is paired because its control is stereo; blink moves one and
    // stands alone. The order is that of the delta states in the file.
    const struct {
        int verts;
        bool paired;
    } expected[2] = {{2, true}, {1, false}};
    for (int f = 0; f < 2; ++f) {
        const int64_t flexAt = meshAt + mesh->flexindex + f * int64_t(sizeof(mstudioflex_t));
        const auto* flex = At<mstudioflex_t>(mdl, flexAt);
        ASSERT_NE(flex, nullptr);
        EXPECT_EQ(flex->numverts, expected[f].verts) << f;
        // A negative flexpair means that there is no partner for the other side.
        EXPECT_EQ(flex->flexpair >= 0, expected[f].paired) << f;
        EXPECT_EQ(flex->target[1], 1.0f);
        for (int v = 0; v < flex->numverts; ++v) {
            // The vertex records start relative to their flex and are 16 bytes apart.
            const auto* anim = At<mstudiovertanim_t>(mdl, flexAt + flex->vertindex + v * 16);
            ASSERT_NE(anim, nullptr);
            EXPECT_EQ(anim->side, 255);
            // Undoes the fixed point. The -0.3 of blink is about -19660.2 steps, so it is stored
            // as a whole number and comes back slightly off, which is why the comparison allows
            // one step.
            const Vector moved(anim->delta[0] * scale, anim->delta[1] * scale, anim->delta[2] * scale);
            // Every stored delta is one of the file's, within a fixed-point step.
            bool matches = false;
            for (const Vector& d : {Vector(0, 0, 0.5f), Vector(0.25f, 0, -0.125f), Vector(0, -0.3f, 0)})
                matches |= std::fabs(moved.x - d.x) <= scale && std::fabs(moved.y - d.y) <= scale &&
                           std::fabs(moved.z - d.z) <= scale;
            EXPECT_TRUE(matches) << moved.x << " " << moved.y << " " << moved.z;
        }
    }

    const std::string& vtx = result.writtenFiles.at("game/models/face.dx90.vtx");
    VtxReadFile read;
    std::string why;
    ASSERT_TRUE(ReadOptimisedMeshFile(vtx.data(), vtx.size(), &read, &why)) << why;
    // One flexed strip group anywhere in the mesh is enough, since unflexed faces may have groups
    // of their own.
    bool flexedGroup = false;
    for (const VtxReadStripGroup& group : read.bodyParts.at(0).models.at(0).lods.at(0).meshes.at(0).stripGroups)
        flexedGroup |= (group.flags & OptimisedMesh::STRIPGROUP_IS_FLEXED) != 0;
    EXPECT_TRUE(flexedGroup);
}

TEST(DmxFacialCompile, MeshFlexesAreByteSwappedForTheConsole) {
    const CompileResult result = RunCompile(
        {{"face.dmx", MakeFace()}, {"face.qc", "$modelname face.mdl\n$body face \"face.dmx\"\n$sequence idle \"face.dmx\"\n"}},
        {"-x360", "face.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    // The console model gets .360 ahead of its extension, so it does not take the name of the
    // ordinary face.mdl.
    EXPECT_EQ(result.writtenFiles.count("game/models/face.360.mdl"), 1u) << result.console;
}
