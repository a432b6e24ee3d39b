/*
 * Turns a .vvd image into the writer's vertex list. ReadVvdVertices copies the header out, checks
 * its id and version, and has VvdVertexArrayCount derive the array length from the two data
 * offsets. The header checks all come before the first vertex is read.
 */
#include "compiler/output/vtxvvd.h"

#include <algorithm>
#include <cstring>

int64_t VvdVertexArrayCount(const vertexFileHeader_t& header, size_t size, std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return int64_t(-1);
    };
    const int64_t vertexAt = header.vertexDataStart, tangentAt = header.tangentDataStart;
    // Settling that vertexAt <= tangentAt <= size keeps the subtractions below from going negative
    // or wrapping round.
    if (vertexAt < int64_t(sizeof header) || tangentAt < vertexAt || uint64_t(tangentAt) > size ||
        (tangentAt - vertexAt) % int64_t(sizeof(mstudiovertex_t)) != 0)
        return fail("vertex array outside the vertex file");
    const int64_t count = (tangentAt - vertexAt) / int64_t(sizeof(mstudiovertex_t));
    // There is one tangent per vertex. Dividing the remaining room avoids a product that could
    // overflow.
    if (uint64_t(count) > (size - uint64_t(tangentAt)) / sizeof(Vector4D))
        return fail("tangent array outside the vertex file");
    // The clamp holds the loop to MAX_NUM_LODS entries and still checks the first one when the
    // header says 0.
    const int lods = std::clamp<int32_t>(header.numLODs, 1, MAX_NUM_LODS);
    for (int k = 0; k < lods; ++k)
        if (header.numLODVertexes[k] < 0 || header.numLODVertexes[k] > count)
            return fail("LOD vertex count outside the vertex array");
    return count;
}

bool ReadVvdVertices(const void* data, size_t size, std::vector<VtxVertex>* vertices, int32_t* numLODs,
                     int32_t* checksum, std::string* why) {
    vertices->clear();
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!data || size < sizeof(vertexFileHeader_t)) return fail("vertex file shorter than its header");
    vertexFileHeader_t header;
    std::memcpy(&header, data, sizeof header);
    if (header.id != MODEL_VERTEX_FILE_ID || header.version != MODEL_VERTEX_FILE_VERSION)
        return fail("not an IDSV version 4 vertex file");
    const int64_t count = VvdVertexArrayCount(header, size, why);
    // VvdVertexArrayCount has already stored the reason.
    if (count < 0) return false;
    vertices->resize(size_t(count));
    const uint8_t* at = static_cast<const uint8_t*>(data) + header.vertexDataStart;
    for (int64_t i = 0; i < count; ++i) {
        mstudiovertex_t v;
        // Copied out instead of read through a cast pointer, so the image needs no particular
        // alignment.
        std::memcpy(static_cast<void*>(&v), at + i * int64_t(sizeof v), sizeof v);
        VtxVertex& out = (*vertices)[size_t(i)];
        for (int k = 0; k < MAX_NUM_BONES_PER_VERT; ++k) {
            out.weight[k] = v.m_BoneWeights.weight[k];
            out.bone[k] = v.m_BoneWeights.bone[k];
        }
        out.numbones = v.m_BoneWeights.numbones;
        out.position = v.m_vecPosition;
    }
    if (numLODs) *numLODs = header.numLODs;
    if (checksum) *checksum = header.checksum;
    return true;
}
