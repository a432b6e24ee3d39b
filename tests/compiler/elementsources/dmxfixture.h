// A compile state with a skeleton and a model made in the test, for the
// element walks of the DMX model source.
#pragma once

#include "compiler/driver/driver.h"
#include "compiler/elementsources/dmxsource.h"
#include "compiler/sources/sourcemesh.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "support/compilestate_fixture.h"

#include <cstdio>
#include <vector>

// Holds the element tree that a DMX load reads. SetUp() makes an empty skeleton and model, a test
// hangs joints and meshes on them with Joint() and Mesh(), and Load() or Status() then runs the
// loader over the tree. The results land in source, map and the global compile state.
class DmxModelTest : public CompileStateTest {
protected:
    void SetUp() override {
        Driver_RegisterLibraries();
        CompileStateTest::SetUp();
        skeleton = CreateTypedElement<CDmeDag>("skeleton");
        skeleton->SetTransform(CreateTypedElement<CDmeTransform>("skeleton"));
        model = CreateTypedElement<CDmeModel>("model");
        model->SetTransform(CreateTypedElement<CDmeTransform>("model"));
        source = s_loadedsource_t();
        std::snprintf(source.filename, sizeof(source.filename), "test.dmx");
        // The mesh under construction is global, so faces of an earlier test would otherwise add
        // to this one's counts.
        g_sourceMesh().Clear();
    }

    // Enters the joint in two places. The child link puts it into the skeleton walk, while its
    // place in the model's joint list is the number that vertex joint indices use. The position is
    // relative to the parent.
    CDmeJoint* Joint(const char* name, CDmeDag* parent, const Vector& position = Vector(0, 0, 0)) {
        CDmeJoint* joint = CreateTypedElement<CDmeJoint>(name);
        CDmeTransform* transform = CreateTypedElement<CDmeTransform>(name);
        transform->SetPosition(position);
        joint->SetTransform(transform);
        parent->AddChild(joint);
        model->AddJoint(joint);
        return joint;
    }

    // A mesh dag below the model: positions, normals +z, uv 0, one face set.
    CDmeVertexData* Mesh(const std::vector<Vector>& positions, const std::vector<int>& faces,
                         const char* material = "skin") {
        CDmeDag* dag = CreateTypedElement<CDmeDag>("mesh");
        dag->SetTransform(CreateTypedElement<CDmeTransform>("mesh"));
        CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("mesh");
        dag->SetShape(mesh);
        model->AddChild(dag);
        CDmeVertexData* vd = CreateTypedElement<CDmeVertexData>("bind");
        mesh->AddBaseState(vd);
        const int count = int(positions.size());
        vd->AddVertices(count);
        std::vector<int> identity(positions.size());
        // Vertex i uses position value i, so a test can use one number for both.
        for (int i = 0; i < count; ++i) identity[(size_t)i] = i;
        const int p = vd->CreateStandardField(FIELD_POSITION);
        vd->AddFieldValues(p, count);
        vd->SetFieldValues(p, 0, count, AT_VECTOR3, positions.data());
        vd->SetFieldIndices(p, 0, count, identity.data());
        const int n = vd->CreateStandardField(FIELD_NORMAL);
        const Vector up(0, 0, 1);
        // One normal value is enough, since the index of each vertex is 0.
        vd->AddFieldValues(n, 1);
        vd->SetFieldValues(n, 0, 1, AT_VECTOR3, &up);
        std::vector<int> zeros(positions.size(), 0);
        vd->SetFieldIndices(n, 0, count, zeros.data());
        CDmeFaceSet* faceSet = CreateTypedElement<CDmeFaceSet>("faces");
        CDmeMaterial* m = CreateTypedElement<CDmeMaterial>(material);
        m->SetMaterialName(material);
        faceSet->SetMaterial(m);
        // The corner list goes in as given, with -1 ending a polygon; tests rely on this to pass
        // bad indices such as 99.
        faceSet->EditFaces().CopyArray(faces.data(), int(faces.size()));
        mesh->AddFaceSet(faceSet);
        lastMesh = mesh;
        return vd;
    }

    bool Load() { return LoadModelFromDmx(&source, map, skeleton, model, combination); }
    // For loads that should end in a fatal error: gives the exit status and drops the result of
    // Load().
    int Status() {
        return ExitStatusOf([&] { Load(); });
    }

    CDmeDag* skeleton = nullptr;
    CDmeModel* model = nullptr;
    CDmeMesh* lastMesh = nullptr;  // of the last Mesh()
    // Stays null unless a test makes one before loading.
    CDmeCombinationOperator* combination = nullptr;
    s_loadedsource_t source;
    DmxNodeMap map;
};

