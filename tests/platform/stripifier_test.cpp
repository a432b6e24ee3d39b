#include "platform/stripifier/stripifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Triangle = std::array<uint16_t, 3>;

// Rotated to start at the lowest index, which keeps the winding.
Triangle Canonical(uint16_t a, uint16_t b, uint16_t c) {
    Triangle t{a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

std::vector<Triangle> TrianglesOf(const std::vector<PrimitiveGroup>& groups) {
    std::vector<Triangle> out;
    for (const PrimitiveGroup& g : groups) {
        const std::vector<uint16_t>& i = g.indices;
        if (g.type == PT_LIST) {
            EXPECT_EQ(i.size() % 3, 0u);
            for (size_t k = 0; k + 2 < i.size(); k += 3) out.push_back(Canonical(i[k], i[k + 1], i[k + 2]));
            continue;
        }
        for (size_t k = 0; k + 2 < i.size(); ++k) {
            uint16_t a = i[k], b = i[k + 1], c = i[k + 2];
            if (a == b || b == c || a == c) continue;
            out.push_back(k & 1 ? Canonical(b, a, c) : Canonical(a, b, c));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A grid of quads, some lone triangles far from it, in a scrambled order.
std::vector<uint16_t> Mesh() {
    const int n = 9;
    std::vector<Triangle> tris;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint16_t v = static_cast<uint16_t>(y * (n + 1) + x), right = static_cast<uint16_t>(v + 1),
                     up = static_cast<uint16_t>(v + n + 1), diag = static_cast<uint16_t>(v + n + 2);
            tris.push_back({v, right, diag});
            tris.push_back({v, diag, up});
        }
    uint16_t base = static_cast<uint16_t>((n + 1) * (n + 1));
    for (uint16_t k = 0; k < 5; ++k)
        tris.push_back({static_cast<uint16_t>(base + 3 * k), static_cast<uint16_t>(base + 3 * k + 2),
                        static_cast<uint16_t>(base + 3 * k + 1)});
    std::vector<uint16_t> out;
    for (size_t k = 0; k < tris.size(); ++k) {
        const Triangle& t = tris[(k * 37) % tris.size()];  // 37 is prime to the count
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

std::vector<Triangle> InputTriangles(const std::vector<uint16_t>& indices) {
    return TrianglesOf({{PT_LIST, indices}});
}

struct Mode {
    const char* name;
    bool listsOnly, stitch;
    unsigned minStripSize;
};

TEST(Stripifier, EveryTriangleOnceWithItsWindingInEveryMode) {
    const std::vector<uint16_t> mesh = Mesh();
    ASSERT_EQ(mesh.size(), (2 * 81 + 5) * 3u);
    const std::vector<Triangle> expected = InputTriangles(mesh);
    for (const Mode& mode : std::vector<Mode>{{"lists only", true, true, 0},
                                              {"stitched strips", false, true, 0},
                                              {"separate strips", false, false, 0},
                                              {"short strips as a list", false, true, 4},
                                              {"everything too short", false, false, 100000}}) {
        Stripifier stripifier;
        stripifier.SetCacheSize(16);
        stripifier.SetListsOnly(mode.listsOnly);
        stripifier.SetStitchStrips(mode.stitch);
        stripifier.SetMinStripSize(mode.minStripSize);
        std::vector<PrimitiveGroup> groups;
        ASSERT_TRUE(stripifier.GenerateStrips(mesh.data(), mesh.size(), &groups)) << mode.name;
        EXPECT_EQ(TrianglesOf(groups), expected) << mode.name;

        size_t stripGroups = 0, listGroups = 0;
        for (const PrimitiveGroup& g : groups) (g.type == PT_STRIP ? stripGroups : listGroups)++;
        if (mode.listsOnly || mode.minStripSize >= 100000) {
            EXPECT_EQ(stripGroups, 0u) << mode.name;
            EXPECT_EQ(listGroups, 1u) << mode.name;
        } else if (mode.stitch) {
            EXPECT_EQ(stripGroups, 1u) << mode.name;
        } else {
            EXPECT_GT(stripGroups, 1u) << mode.name;  // the lone triangles are strips of their own
        }
        if (mode.minStripSize == 4) {
            EXPECT_EQ(listGroups, 1u) << mode.name;
        }

        std::vector<PrimitiveGroup> again;
        stripifier.GenerateStrips(mesh.data(), mesh.size(), &again);
        ASSERT_EQ(again.size(), groups.size()) << mode.name;
        for (size_t g = 0; g < groups.size(); ++g) EXPECT_EQ(again[g].indices, groups[g].indices) << mode.name;
    }
}

TEST(Stripifier, ListOrderImprovesTheCache) {
    const std::vector<uint16_t> mesh = Mesh();
    const size_t vertexCount = 100 + 15;
    Stripifier stripifier;
    stripifier.SetListsOnly(true);
    stripifier.SetCacheSize(8);
    std::vector<PrimitiveGroup> groups;
    ASSERT_TRUE(stripifier.GenerateStrips(mesh.data(), mesh.size(), &groups));
    ASSERT_EQ(groups.size(), 1u);
    float before = ComputeAverageCacheMissRatio(mesh.data(), mesh.size(), vertexCount, 8);
    float after = ComputeAverageCacheMissRatio(groups[0].indices.data(), groups[0].indices.size(), vertexCount, 8);
    EXPECT_GT(before, 1.5f);
    EXPECT_LT(after, before * 0.75f);
    EXPECT_GE(after, 0.5f);  // a grid cannot do better than about one vertex per two triangles
}

TEST(Stripifier, BadAndEmptyInput) {
    Stripifier stripifier;
    std::vector<PrimitiveGroup> groups{{PT_LIST, {1, 2, 3}}};
    const uint16_t indices[] = {0, 1, 2, 3};
    EXPECT_FALSE(stripifier.GenerateStrips(indices, 4, &groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(stripifier.GenerateStrips(indices, 0, &groups));
    EXPECT_TRUE(groups.empty());
    // Only degenerate triangles: nothing for a strip to draw.
    const uint16_t flat[] = {0, 0, 1, 2, 3, 3};
    EXPECT_TRUE(stripifier.GenerateStrips(flat, 6, &groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_FLOAT_EQ(ComputeAverageCacheMissRatio(indices, 0, 4, 16), 0.0f);
    EXPECT_FLOAT_EQ(ComputeAverageCacheMissRatio(indices, 3, 2, 16), 0.0f);  // index past the vertices
}

}  // namespace
