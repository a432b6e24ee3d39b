// Merging the normals of a mesh without delta states: 10^5 and 10^6
// distinct normals (random directions), against one normalising pass over
// the same values. The merge buckets kept normals in a grid, so ten times
// the normals should cost about ten times the time. Measures; asserts
// nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/elementsscene.h"
#include "elements/scene/mesh.h"
#include "elements/scene/meshgeometry.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The generator is seeded with the same number each time, so two calls with one count give equal
// meshes and the two timed passes start from the same normals.
CDmeMesh* MakeMesh(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<Vector> normals;
    normals.reserve(size_t(count));
    while (int(normals.size()) < count) {
        const Vector n(coordinate(random), coordinate(random), coordinate(random));
        const float length = n.Length();
        // Points outside the unit ball are drawn again, so the directions are spread evenly, and
        // so are points near the centre, whose direction is poorly defined. The rest are scaled to
        // length 2, so normalising has real work: (0.5, 0, 0) has length 0.5, is multiplied by 4
        // and is stored as (2, 0, 0).
        if (length > 0.1f && length <= 1.0f) normals.push_back(n * (2.0f / length));
    }
    // Vertex i uses normal i, so no two vertices share an entry before the merge.
    std::vector<int> indices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) indices[size_t(i)] = i;
    CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("mesh");
    CDmeVertexData* bind = CreateTypedElement<CDmeVertexData>("bind");
    bind->AddVertices(count);
    const int positions = bind->CreateStandardField(FIELD_POSITION);
    bind->AddFieldValues(positions, 1);
    // A single position value serves every vertex through index 0.
    std::vector<int> zeros(size_t(count), 0);
    bind->SetFieldIndices(positions, 0, count, zeros.data());
    const int field = bind->CreateStandardField(FIELD_NORMAL);
    bind->AddFieldValues(field, count);
    bind->SetFieldValues(field, 0, count, AT_VECTOR3, normals.data());
    bind->SetFieldIndices(field, 0, count, indices.data());
    mesh->AddBaseState(bind);
    mesh->SetBindState(bind);
    return mesh;
}

// Best of three: the machine is shared.
void Run(int count, double& merge, double& normalise) {
    // Starts above any real time, so the first run always replaces it.
    merge = normalise = 1e30;
    for (int run = 0; run < 3; ++run) {
        CDmeMesh* a = MakeMesh(count);
        auto start = std::chrono::steady_clock::now();
        a->NormalizeBaseStateNormals();
        normalise = std::min(normalise, Seconds(start));
        // A second, untouched mesh, as the first has already been through the normalising pass.
        // Both are built outside the timed spans.
        CDmeMesh* b = MakeMesh(count);
        start = std::chrono::steady_clock::now();
        b->NormalizeAndMergeNormals(0.9993908f);
        merge = std::min(merge, Seconds(start));
        ResetDataModel();
    }
}

}  // namespace

int main() {
    ElementsScene_Init();
    InstallElementFactories();
    ResetDataModel();
    double merge5, normalise5, merge6, normalise6;
    Run(100000, merge5, normalise5);
    Run(1000000, merge6, normalise6);
    std::printf("normals    normalise s  normalise+merge s\n");
    std::printf("%8d  %11.4f  %17.4f\n", 100000, normalise5, merge5);
    std::printf("%8d  %11.4f  %17.4f\n", 1000000, normalise6, merge6);
    std::printf("10^6 / 10^5 merge: %.2f (want <= 12)\n", merge6 / merge5);
    // The merge time includes normalising, so one pass is taken off first: 0.55 s against 0.05 s
    // prints 10.00.
    std::printf("merge / normalising pass at 10^6: %.2f (want <= 10)\n", (merge6 - normalise6) / normalise6);
    return 0;
}
