// Fixture of the drawing tests: a recording render context installed around
// each test, and small scenes.
#pragma once

#include "elements/scene/attachment.h"
#include "elements/scene/dag.h"
#include "elements/scene/draw/drawsettings.h"
#include "elements/scene/draw/drawstate.h"
#include "elements/scene/mesh.h"
#include "elements/scene/meshbuild.h"
#include "elements/scene/scenemath.h"
#include "elements/scene/scenetestutil.h"
#include "platform/materialsystem/recordingrendercontext.h"

// Runs each test with a recording render context installed, so that drawing code leaves a list of
// calls to inspect. SetUp clears the cached draw state before the context goes in, and TearDown
// clears it again while the context is still there. Tests build a mesh, draw it directly or
// through a dag, and then read the recorded dynamic draws back.
class DrawTest : public SceneElementTest {
protected:
    void SetUp() override {
        SceneElementTest::SetUp();
        SceneElements_ResetDraw();
        scope = std::make_unique<ScopedRenderContext>(&context);
    }
    void TearDown() override {
        // Cached static meshes were made through the context, so the cache has to be dropped
        // before the scope ends.
        SceneElements_ResetDraw();
        SceneElementTest::TearDown();
        scope.reset();
    }
    CDmeDag* Dag(const char* name, const Vector& position, CDmeShape* shape = nullptr) {
        CDmeDag* dag = CreateTypedElement<CDmeDag>(name);
        dag->GetTransform()->SetPosition(position);
        dag->SetShape(shape);
        return dag;
    }
    // A mesh whose bind state is also its current state.
    CDmeMesh* Mesh(const std::vector<Vector>& positions, const std::vector<int>& faces) {
        CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("mesh");
        bind = MakeBaseState("bind", positions, Iota(int(positions.size())));
        mesh->AddBaseState(bind);
        mesh->SetBindState(bind);
        mesh->SetCurrentState(bind);
        CDmeFaceSet* set = CreateTypedElement<CDmeFaceSet>("faces");
        // Corner indices follow one another and -1 closes a face: {0, 1, 2, 3, -1} is one quad.
        set->EditFaces().CopyArray(faces.data(), int(faces.size()));
        mesh->AddFaceSet(set);
        return mesh;
    }
    CDmeDrawSettings* Settings() { return CreateTypedElement<CDmeDrawSettings>("settings"); }
    std::vector<const RecordedRenderCall*> Draws() const { return context.CallsOf(RenderCall::DrawDynamic); }
    static Vector PositionOf(const RenderVertex& v) { return Vector(v.position[0], v.position[1], v.position[2]); }
    static matrix3x4_t Identity() {
        matrix3x4_t m;
        Mat34_SetIdentity(m);
        return m;
    }

    CRecordingRenderContext context;
    std::unique_ptr<ScopedRenderContext> scope;
    // The base state of the mesh made last. Another Mesh call replaces it, so fields meant for an
    // earlier mesh must be added before that.
    CDmeVertexData* bind = nullptr;
};
