/*
 * Builds a small optimised mesh file once, then runs PerformanceStats on it under four
 * combinations of mode, mesh checksum and vertex count, and searches the logged text. The model
 * header stays in memory, while the .vvd and .vtx are rewritten in a temporary folder before each
 * run. Hand-laid byte images stand in for the compiler's own header and vertex file, so their
 * offsets, counts and checksums must agree with the mesh built in the test.
 */
#include "compiler/output/optimize.h"
#include "compiler/output/perfstats.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/state/compilestate.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// A header with one body part, one model and one mesh of four vertices.
std::vector<uint8_t> ModelHeader(int32_t checksum) {
    std::vector<uint8_t> f(408 + 256 + 16 + 48 + 72, 0);
    auto* h = reinterpret_cast<studiohdr_t*>(f.data());
    h->id = IDSTUDIOHEADER;
    h->version = STUDIO_VERSION;
    h->checksum = checksum;
    h->numbodyparts = 1;
    // Indexes are relative to the record that holds them: the body part is at 664, its model at
    // 664 + 16 = 680, and that model's mesh at 680 + 48 = 728. Moving one record means changing
    // the index that leads to it and the cast below.
    h->bodypartindex = 664;
    auto* part = reinterpret_cast<mstudiobodyparts_t*>(f.data() + 664);
    part->nummodels = 1;
    part->modelindex = 16;
    auto* model = reinterpret_cast<mstudiomodel_t*>(f.data() + 680);
    model->nummeshes = 1;
    model->meshindex = 48;
    model->numvertices = 4;
    reinterpret_cast<mstudiomesh_t*>(f.data() + 728)->numvertices = 4;
    return f;
}

std::vector<uint8_t> VertexFile(int32_t checksum, int32_t count = 4) {
    std::vector<uint8_t> f(size_t(64 + count * 48 + count * 16), 0);
    const int32_t words[] = {RecordMagic('I', 'D', 'S', 'V'), 4, checksum, 1, count};
    std::memcpy(f.data(), words, sizeof words);
    // These four words fill bytes 48 to 63, the end of the 64-byte header. For four vertices the
    // vertex array runs from 64 to 256 and the tangents from 256 to 320.
    const int32_t tail[] = {0, 64, 64, 64 + count * 48};
    std::memcpy(f.data() + 48, tail, sizeof tail);
    return f;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

TEST(VtxPerformanceStats, ReportsWithPerfAndChecksWithout) {
    ResetProcessState();
    const std::string dir = MakeTempDirectory();
    VtxModelInput input;
    input.checksum = 77;
    input.lods.resize(1);
    VtxMesh mesh;
    mesh.vertexCount = 4;
    mesh.lods.resize(1);
    // The triangles share the edge 1-2, which is why the report expects 2 tris but only 4 verts.
    mesh.lods[0].faces = {{0, 1, 2}, {2, 1, 3}};
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    input.vertices.resize(4);
    for (VtxVertex& v : input.vertices) {
        v.numbones = 1;
        v.weight[0] = 1.0f;
    }
    input.boneFlags = {0x400u};
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    WriteBytes(dir + "m.dx90.vtx", built.file);
    const std::vector<uint8_t> header = ModelHeader(77);
    const std::string mdl = dir + "m.mdl";

    struct Case {
        int mode;
        int32_t vtxChecksum;
        int32_t vvdVertices;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {1, 77, 4, {}, {"Performance report", "ERROR"}},
        {3, 77, 4, {"Performance report for \"" + dir + "m.dx90.vtx\":\n", "bodypart 0 model 0 lod 0: 2 tris, 4 verts, 1 strip groups, 1 strips, 1 bone changes"}, {"ERROR"}},
        {1, 78, 4, {"ERROR: " + dir + "m.dx90.vtx: checksum differs from the model's\n"}, {}},
        // The mesh's fourth vertex is past the end of a three-vertex file.
        {1, 77, 3, {"ERROR: " + dir + "m.dx90.vtx: a vertex of mesh 0 lies outside it\n"}, {"checksum"}},
    };
    // Only the checksum at byte 16 of the mesh file and the .vvd's length vary. The .vvd's
    // checksum stays 77, so the third case can fail on the mesh file alone.
    for (const Case& c : cases) {
        WriteBytes(dir + "m.vvd", VertexFile(77, c.vvdVertices));
        std::vector<uint8_t> vtx = built.file;
        std::memcpy(vtx.data() + 16, &c.vtxChecksum, 4);
        WriteBytes(dir + "m.dx90.vtx", vtx);
        CaptureListener listener;
        LoggingSystem_RegisterLoggingListener(&listener);
        PerformanceStats(reinterpret_cast<const studiohdr_t*>(header.data()), mdl.c_str(), c.mode);
        // The listener is a local of this loop pass, so it must be unregistered before the pass
        // ends.
        LoggingSystem_UnregisterLoggingListener(&listener);
        for (const std::string& text : c.present) EXPECT_NE(listener.text.find(text), std::string::npos) << listener.text;
        for (const std::string& text : c.absent) EXPECT_EQ(listener.text.find(text), std::string::npos) << listener.text;
    }
    RemoveTempDirectory(dir);
    ResetProcessState();
}

}  // namespace
