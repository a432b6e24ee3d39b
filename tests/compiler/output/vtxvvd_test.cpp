// Reading back the .vvd: the vertex array holds every LOD's vertices, and a
// header whose arrays do not fit the image is refused.
#include "compiler/output/vtxvvd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Header plus `count` vertices and tangents; LOD 0 uses the first `lod0`.
std::vector<uint8_t> VertexFile(int32_t count, int32_t lod0) {
    std::vector<uint8_t> file(sizeof(vertexFileHeader_t) + size_t(count) * (48 + 16), 0);
    vertexFileHeader_t h{};
    h.id = MODEL_VERTEX_FILE_ID;
    h.version = MODEL_VERTEX_FILE_VERSION;
    h.checksum = 99;
    h.numLODs = 2;
    h.numLODVertexes[0] = lod0;
    h.numLODVertexes[1] = count - lod0;
    // The fixup table starts where the vertices do, so it takes up no bytes.
    h.fixupTableStart = h.vertexDataStart = int32_t(sizeof h);
    h.tangentDataStart = h.vertexDataStart + count * 48;
    std::memcpy(file.data(), &h, sizeof h);
    for (int32_t i = 0; i < count; ++i) {
        mstudiovertex_t v{};
        v.m_BoneWeights.numbones = 1;
        // Bone and x position both carry the vertex's index, so a vertex read from the wrong place
        // shows itself. The bone is a byte and would wrap from index 256 on.
        v.m_BoneWeights.bone[0] = uint8_t(i);
        v.m_BoneWeights.weight[0] = 1.0f;
        v.m_vecPosition = Vector(float(i), 0, 0);
        std::memcpy(file.data() + h.vertexDataStart + i * 48, &v, sizeof v);
    }
    return file;
}

// Six vertices with four in LOD 0 show that the count comes from the array's extent, (352 - 64) /
// 48 = 6, and not from LOD 0's count. Vertex 5 belongs to the second LOD.
TEST(VvdReadBack, GivesTheVerticesOfEveryLod) {
    const std::vector<uint8_t> file = VertexFile(6, 4);
    std::vector<VtxVertex> vertices;
    int32_t lods = 0, checksum = 0;
    std::string why;
    ASSERT_TRUE(ReadVvdVertices(file.data(), file.size(), &vertices, &lods, &checksum, &why)) << why;
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[5].bone[0], 5);
    EXPECT_EQ(vertices[5].position.x, 5.0f);
    EXPECT_EQ(lods, 2);
    EXPECT_EQ(checksum, 99);
}

// Each case spoils one thing in a valid image of 448 bytes: header to 64, vertices to 352,
// tangents to the end. The first tangent offset, 16, gives a span of -48, a whole multiple of the
// vertex size, so a remainder check alone would let it through. Offset 0x7ffffff0 also gives a
// whole number of vertices, and only the image's size rules it out.
TEST(VvdReadBack, RefusesArraysOutsideTheImage) {
    const struct {
        const char* what;
        size_t field;  // byte offset of the header word to change
        int32_t value;
        size_t cut;    // bytes dropped from the end
        const char* why;
    } cases[] = {
        {"tangents before the vertices", 60, 64 - 48, 0, "vertex array outside the vertex file"},
        {"a part of a vertex", 60, 64 + 6 * 48 - 4, 0, "vertex array outside the vertex file"},
        {"tangent array past the end", 60, 64 + 6 * 48, 4, "tangent array outside the vertex file"},
        {"vertices before the header ends", 56, 32, 0, "vertex array outside the vertex file"},
        {"tangent offset past the end", 60, 0x7ffffff0, 0, "vertex array outside the vertex file"},
        {"LOD 0 larger than the array", 16, 7, 0, "LOD vertex count outside the vertex array"},
        {"negative LOD count", 20, -1, 0, "LOD vertex count outside the vertex array"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = VertexFile(6, 4);
        // Patches one 32-bit header word. Bytes 16 and 20 are the first two LOD counts, 56 is the
        // vertex offset and 60 the tangent offset.
        std::memcpy(file.data() + c.field, &c.value, 4);
        file.resize(file.size() - c.cut);
        std::vector<VtxVertex> vertices;
        std::string why;
        EXPECT_FALSE(ReadVvdVertices(file.data(), file.size(), &vertices, nullptr, nullptr, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // A refused file must leave the output empty, not partly filled.
        EXPECT_TRUE(vertices.empty()) << c.what;
    }
}

}  // namespace
