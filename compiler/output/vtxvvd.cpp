#include "compiler/output/vtxvvd.h"

#include "compiler/output/records/vertexfile.h"

#include <cstring>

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
    const int64_t count = header.numLODVertexes[0];
    if (count < 0 || header.vertexDataStart < int32_t(sizeof header) ||
        uint64_t(header.vertexDataStart) > size ||
        uint64_t(count) > (size - uint64_t(header.vertexDataStart)) / sizeof(mstudiovertex_t))
        return fail("vertex array outside the vertex file");
    vertices->resize(size_t(count));
    const uint8_t* at = static_cast<const uint8_t*>(data) + header.vertexDataStart;
    for (int64_t i = 0; i < count; ++i) {
        mstudiovertex_t v;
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
