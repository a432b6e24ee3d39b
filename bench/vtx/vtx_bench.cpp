// Average cache miss ratio (misses per triangle, FIFO cache of 24) of a
// large generated mesh: its input order, the index order the optimised-mesh
// writer stores in the .dx90.vtx, and meshoptimizer's own optimiser on the
// same triangles. Measures; asserts nothing.
#include "compiler/output/optimize.h"
#include "compiler/output/vtxreader.h"
#include "platform/base/plat.h"
#include "platform/stripifier/stripifier.h"

#include <meshoptimizer.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// A side x side grid of quads split into triangles, rows in a shuffled
// order (fixed seed) so that the input order is poor, on one bone.
VtxModelInput GridMesh(int side, std::vector<uint16_t>* inputOrder) {
    VtxModelInput input;
    input.lods.resize(1);
    VtxMesh mesh;
    mesh.vertexCount = (side + 1) * (side + 1);
    for (int i = 0; i < mesh.vertexCount; ++i) {
        VtxVertex v;
        v.numbones = 1;
        v.weight[0] = 1.0f;
        v.position = Vector(float(i % (side + 1)), float(i / (side + 1)), 0);
        input.vertices.push_back(v);
    }
    std::vector<int> rows(static_cast<size_t>(side));
    for (int y = 0; y < side; ++y) rows[size_t(y)] = y;
    uint32_t state = 12345u;
    for (int i = side - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(rows[size_t(i)], rows[size_t(state % uint32_t(i + 1))]);
    }
    mesh.lods.resize(1);
    for (int y : rows)
        for (int x = 0; x < side; ++x) {
            const int v = y * (side + 1) + x;
            mesh.lods[0].faces.push_back({v, v + 1, v + side + 2});
            mesh.lods[0].faces.push_back({v, v + side + 2, v + side + 1});
        }
    for (const VtxFace& f : mesh.lods[0].faces)
        inputOrder->insert(inputOrder->end(), {uint16_t(f.a), uint16_t(f.b), uint16_t(f.c)});
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    input.boneFlags.assign(1, 0x3FC00u);
    return input;
}

}  // namespace

int main() {
    const unsigned cacheSize = 24;
    const int side = 180;  // 32,761 vertices, 64,800 triangles
    std::vector<uint16_t> inputOrder;
    const VtxModelInput input = GridMesh(side, &inputOrder);
    const size_t vertexCount = size_t(input.bodyParts[0].models[0].meshes[0].vertexCount);

    const auto start = std::chrono::steady_clock::now();
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The written order, as mesh vertex indices (strip group vertices are
    // remapped, so compare on the mesh's own numbering).
    VtxReadFile read;
    std::string why;
    if (!ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, &why)) {
        std::printf("written file does not read back: %s\n", why.c_str());
        return 1;
    }
    std::vector<uint16_t> written;
    for (const VtxPrimitive& p : VtxMeshPrimitives(read.bodyParts[0].models[0].lods[0].meshes[0]))
        written.insert(written.end(), {uint16_t(p.a), uint16_t(p.b), uint16_t(p.c)});

    std::vector<uint32_t> source(inputOrder.begin(), inputOrder.end()), optimised(source.size());
    meshopt_optimizeVertexCache(optimised.data(), source.data(), source.size(), vertexCount);
    std::vector<uint32_t> fifo(source.size());
    meshopt_optimizeVertexCacheFifo(fifo.data(), source.data(), source.size(), vertexCount, cacheSize);

    std::printf("mesh: %zu vertices, %zu triangles; cache size %u\n", vertexCount, inputOrder.size() / 3, cacheSize);
    std::printf("input order:                       %.3f misses/triangle\n",
                double(ComputeAverageCacheMissRatio(inputOrder.data(), inputOrder.size(), vertexCount, cacheSize)));
    std::printf("written .dx90.vtx order:           %.3f misses/triangle (%zu triangles, built in %.3f s)\n",
                double(ComputeAverageCacheMissRatio(written.data(), written.size(), vertexCount, cacheSize)),
                written.size() / 3, seconds);
    std::printf("meshopt_optimizeVertexCache:       %.3f misses/triangle\n",
                double(ComputeAverageCacheMissRatio(optimised.data(), optimised.size(), vertexCount, cacheSize)));
    std::printf("meshopt_optimizeVertexCacheFifo:   %.3f misses/triangle\n",
                double(ComputeAverageCacheMissRatio(fifo.data(), fifo.size(), vertexCount, cacheSize)));
    return 0;
}
