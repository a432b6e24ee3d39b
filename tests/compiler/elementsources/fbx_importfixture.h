// Fixture of the FBX import tests: a clean data model and captured output
// around each test, scenes written to a scratch file and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/logs/logthresholds.h"
#include "elements/scene/dag.h"
#include "elements/scene/elementsscene.h"
#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/vertexdata.h"
#include "platform/base/logging.h"
#include "tests/support/fbx_scenes.h"

// Messages are joined in the order they arrive and stay until a test clears the text. A test that
// imports several times must clear it first if an earlier message could satisfy its search.
class FbxCaptureListener : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

class FbxImportTest : public ::testing::Test {
protected:
    // Key reduction thresholds and the data model outlive a single test, so both are reset here;
    // otherwise results would depend on which test ran before.
    void SetUp() override {
        ElementsScene_Init();
        InstallElementFactories();
        InstallDmxSerializers();
        ResetDataModel();
        ResetKeyReductionThresholds();
        // The logging system is given the address of a member, so TearDown has to unregister it
        // before the fixture is destroyed.
        LoggingSystem_RegisterLoggingListener(&log);
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        // The pointer it returns points into that array, which is why the name is copied to a
        // member.
        char pattern[] = "/tmp/tq_fbximportXXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        directory = dir;
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetDataModel();
        // rmdir removes an empty directory and nothing else, so the files go first. A file created
        // there without WriteFile would keep the directory alive.
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(directory.c_str());
    }
    // The path is recorded even when the file can't be opened; the import then fails in the test
    // itself. Writing the same name again replaces the content.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = directory + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        files.push_back(path);
        return path;
    }
    // The importer comes from the caller, so options set on it beforehand take effect. Repeated
    // imports use the same path unless a name is given, so tests reset the data model between
    // them.
    CDmElement* Import(const fbxtest::Scene& scene, CDmFbxSerializer& importer, const std::string& name = "scene.fbx") {
        return importer.ReadFbx(WriteFile(name, scene.Binary(7400, false)).c_str());
    }
    // The importer is gone when this returns; the element stays usable because the data model
    // holds it.
    CDmElement* Import(const fbxtest::Scene& scene) {
        CDmFbxSerializer importer;
        return Import(scene, importer);
    }
    static CDmeModel* ModelOf(CDmElement* root) { return root ? root->GetValueElement<CDmeModel>("skeleton") : nullptr; }
    static CDmeDag* FindDag(CDmeModel* model, const char* name) {
        for (int i = 0; model && i < model->GetJointCount(); ++i)
            if (std::string(model->GetJoint(i)->GetName()) == name) return model->GetJoint(i);
        return nullptr;
    }
    // Mesh nodes are in the model's joint list too, so a mesh is found by the name of its node and
    // then taken from the node's shape.
    static CDmeMesh* MeshOf(CDmeModel* model, const char* name) {
        CDmeDag* dag = FindDag(model, name);
        return dag ? CastElement<CDmeMesh>(dag->GetShape()) : nullptr;
    }
    // Returns one flat list of vertex indices with -1 after each polygon, such as 0, 1, 2, 3, -1
    // for a quad. No face set gives an empty list.
    static std::vector<int> FacesOf(CDmeMesh* mesh, int set = 0) {
        CDmeFaceSet* faceSet = mesh ? mesh->GetFaceSet(set) : nullptr;
        return faceSet ? std::vector<int>(faceSet->GetFaces().Base(), faceSet->GetFaces().Base() + faceSet->GetFaces().Count())
                       : std::vector<int>();
    }
    // Returns the distinct values of a field, not one for each vertex; IndicesOf tells which value
    // a vertex uses. A missing field gives an empty vector, so tests assert the size before
    // indexing.
    template <class T>
    static std::vector<T> ValuesOf(CDmeVertexDataBase* state, const char* field) {
        const int f = state ? state->FindFieldIndex(field) : -1;
        CDmArrayRef<T> ref(f >= 0 ? state->GetFieldValueAttribute(f) : nullptr);
        return ref.IsValid() ? std::vector<T>(ref.Base(), ref.Base() + ref.Count()) : std::vector<T>();
    }
    // Entry v is the position in ValuesOf of the value for vertex v. For two triangles sharing an
    // edge, the positions give 0, 1, 2, 0, 2, 3: vertex 3 uses value 0 again.
    static std::vector<int> IndicesOf(CDmeVertexDataBase* state, const char* field) {
        const int f = state ? state->FindFieldIndex(field) : -1;
        CDmArrayRef<int> ref(f >= 0 ? state->GetFieldIndexAttribute(f) : nullptr);
        return ref.IsValid() ? std::vector<int>(ref.Base(), ref.Base() + ref.Count()) : std::vector<int>();
    }
    static std::vector<std::string> ConversionErrors(CDmElement* root) {
        std::vector<std::string> out;
        CDmArrayRef<CUtlSymbolLarge> ref;
        ref.InitFromElement(root, "conversionErrors");
        for (int i = 0; i < ref.Count(); ++i) out.push_back(g_pDataModel->GetString(ref[i]));
        return out;
    }

    FbxCaptureListener log;
    std::string directory;
    std::vector<std::string> files;
};

// Builds small scenes: meshes under models, with layers added by the test.
namespace fbxscene {

using fbxtest::Record;
using fbxtest::Scene;
using fbxtest::Value;

// Uses two ids, id for the model and id + 1 for the geometry, so the caller must keep both free.
// The geometry record is returned for adding layers, and it may move once another object is added
// to the scene.
inline Record& MeshModel(Scene& s, int64_t id, const std::string& name, const std::vector<double>& points,
                         const std::vector<int64_t>& polygons, int64_t parent = 0) {
    Record& model = s.Object("Model", id, name, "Mesh");
    // Written before the geometry is added, as that may move the model record.
    Scene::P3(model, "Lcl Translation", 0, 0, 0);
    Record& mesh = s.Object("Geometry", id + 1, name, "Mesh");
    mesh.Add("Vertices", {Value::Doubles(points)});
    mesh.Add("PolygonVertexIndex", {Value::Ints(polygons)});
    s.OO(id, parent);
    s.OO(id + 1, id);
    return mesh;
}

inline Record& Layer(Record& mesh, const std::string& kind, const std::string& name, const std::string& mapping,
                     const std::string& reference) {
    Record& layer = mesh.Add(kind, {Value::I(0)});
    layer.Add("Name", {Value::S(name)});
    layer.Add("MappingInformationType", {Value::S(mapping)});
    layer.Add("ReferenceInformationType", {Value::S(reference)});
    return layer;
}

// The corners run round the unit square, so 0, 1, 2, ~3 is one quad and 0, 1, ~2, 0, 2, ~3 splits
// it along a diagonal.
inline const std::vector<double> kQuadPoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

}  // namespace fbxscene
