// Hardware strips of a mesh on many bones: which primitive starts each run
// and which strip it lands in decide every byte of the file, so the files
// of a fixed mesh are pinned by their hashes. A change here is a change of
// the written files.
#include "compiler/output/optimize.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A grid of triangles whose vertices sit on one to three of 60 bones in
// patches, so strips fill up, runs end and new bones are chosen often.
VtxModelInput ManyBoneGrid() {
    VtxModelInput input;
    input.checksum = 7;
    input.lods.resize(1);
    const int side = 41;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            VtxVertex v;
            v.numbones = uint8_t(1 + next() % 3);
            const int patch = (x / 5 + (y / 5) * 9) % 60;
            v.bone[0] = uint8_t(patch);
            v.bone[1] = uint8_t((patch + 1 + next() % 3) % 60);
            v.bone[2] = uint8_t(next() % 60);
            v.weight[0] = v.numbones == 1 ? 1.0f : 0.5f;
            v.weight[1] = v.numbones == 2 ? 0.5f : 0.25f;
            v.weight[2] = 0.25f;
            v.position = Vector(float(x), float(y), 0);
            input.vertices.push_back(v);
        }
    VtxMesh mesh;
    mesh.vertexCount = side * side;
    mesh.lods.resize(1);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            mesh.lods[0].faces.push_back({a, b, c});
            mesh.lods[0].faces.push_back({b, d, c});
        }
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    input.boneFlags.assign(60, 0x3FC00u);
    return input;
}

uint64_t Hash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(VtxStrips, ManyBoneMeshGivesTheKnownFiles) {
    const VtxModelInput input = ManyBoneGrid();
    const struct {
        const VtxVariant* variant;
        size_t size;
        uint64_t hash;
    } cases[] = {
        {&kVtxVariantDX80, 73492, 0x5636e70af2abd063ull},
        {&kVtxVariantDX90, 40391, 0x210b92cf0203b26full},
    };
    for (const auto& c : cases) {
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, *c.variant, &built);
        EXPECT_EQ(built.file.size(), c.size) << c.variant->suffix;
        EXPECT_EQ(Hash(built.file), c.hash) << c.variant->suffix;
    }
}

struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// A vertex whose weights sum to well off 1 is reported once as a strip
// takes it, whichever strip kind.
TEST(VtxStrips, WeightsOffOneAreReportedOncePerVertex) {
    VtxModelInput input;
    input.lods.resize(1);
    input.vertices.resize(4);
    for (VtxVertex& v : input.vertices) {
        v.numbones = 1;
        v.bone[0] = 0;
        v.weight[0] = 1.0f;
    }
    input.vertices[1].numbones = 2;
    input.vertices[1].bone[1] = 1;
    input.vertices[1].weight[0] = 0.6f;
    input.vertices[1].weight[1] = 0.2f;
    input.vertices[2].weight[0] = 0.5f;
    VtxMesh mesh;
    mesh.vertexCount = 4;
    mesh.lods.resize(1);
    mesh.lods[0].faces = {{0, 1, 2}, {2, 1, 3}};
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    input.boneFlags.assign(2, 0x400u);
    const std::string expected =
        "Error: vertex is weighted at 0.800000 (that's beyond normalized range)\n"
        "Error: vertex is weighted at 0.500000 (that's beyond normalized range)\n";
    for (const VtxVariant* variant : {&kVtxVariantDX80, &kVtxVariantDX90, &kVtxVariantSW}) {
        CaptureListener listener;
        LoggingSystem_RegisterLoggingListener(&listener);
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, *variant, &built);
        LoggingSystem_UnregisterLoggingListener(&listener);
        EXPECT_EQ(listener.text, expected) << variant->suffix;
    }
}

}  // namespace
