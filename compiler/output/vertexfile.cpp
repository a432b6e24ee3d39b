/*
 * Builds the vertex file as a single block of bytes whose size is known from the vertex count
 * before anything is written. One pass fills the vertex and tangent arrays side by side, so input
 * vertex i has index i in both. The same pass counts the vertices of each LOD, which is why the
 * header is copied in last.
 */
#include "compiler/output/vertexfile.h"

#include "compiler/output/narrow.h"
#include "compiler/output/records/vertexfile.h"
#include "compiler/state/mdlerror.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> BuildVertexFile(const std::vector<VertexFileVertex>& vertices, int lodCount, int32_t checksum) {
    lodCount = std::clamp(lodCount, 1, MAX_NUM_LODS);
    const int64_t count = int64_t(vertices.size());
    const int64_t vertexBytes = count * int64_t(sizeof(mstudiovertex_t));
    const int64_t size = int64_t(sizeof(vertexFileHeader_t)) + vertexBytes + count * int64_t(sizeof(Vector4D));
    // The header stores its offsets as int32, so the whole image has to stay within that range.
    if (size > 0x7fffffff) MdlError(".vvd output too large: %lld bytes\n", static_cast<long long>(size));

    std::vector<uint8_t> file(size_t(size), 0);
    vertexFileHeader_t header{};
    header.id = MODEL_VERTEX_FILE_ID;
    header.version = MODEL_VERTEX_FILE_VERSION;
    header.checksum = checksum;
    header.numLODs = lodCount;
    header.numFixups = 0;
    header.fixupTableStart = int32_t(sizeof(vertexFileHeader_t));
    header.vertexDataStart = int32_t(sizeof(vertexFileHeader_t));
    header.tangentDataStart = int32_t(sizeof(vertexFileHeader_t) + vertexBytes);

    for (int64_t i = 0; i < count; ++i) {
        const VertexFileVertex& source = vertices[size_t(i)];
        for (int lod = 0; lod < lodCount; ++lod) {
            // A mask of 5 counts the vertex in LODs 0 and 2; bits at or above lodCount are
            // ignored.
            if (source.lodMask & (1u << lod)) ++header.numLODVertexes[lod];
        }
        mstudiovertex_t vertex{};
        // Clamping keeps the copy inside the fixed weight arrays; slots past the count stay zero.
        const int bones = std::clamp(source.numbones, 0, MAX_NUM_BONES_PER_VERT);
        for (int k = 0; k < bones; ++k) {
            vertex.m_BoneWeights.weight[k] = source.weight[k];
            vertex.m_BoneWeights.bone[k] = NarrowToByte(source.bone[k]);
        }
        vertex.m_BoneWeights.numbones = uint8_t(bones);
        vertex.m_vecPosition = Vector(source.position[0], source.position[1], source.position[2]);
        vertex.m_vecNormal = Vector(source.normal[0], source.normal[1], source.normal[2]);
        vertex.m_vecTexCoord.x = source.texCoord[0];
        vertex.m_vecTexCoord.y = source.texCoord[1];
        std::memcpy(file.data() + header.vertexDataStart + i * int64_t(sizeof(vertex)), &vertex, sizeof(vertex));
        std::memcpy(file.data() + header.tangentDataStart + i * int64_t(sizeof(Vector4D)), source.tangent,
                    sizeof(Vector4D));
    }
    std::memcpy(file.data(), &header, sizeof(header));
    return file;
}
