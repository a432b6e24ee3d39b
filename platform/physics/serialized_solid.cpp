#include "platform/physics/serialized_solid.h"

#include "platform/base/logging.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

LoggingChannelID_t PhysicsChannel() {
    static LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("Physics");
    return channel;
}

class BlobWriter {
public:
    BlobWriter(char* out, bool bigEndian) : m_out(out), m_bigEndian(bigEndian) {}
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            int shift = m_bigEndian ? 8 * (3 - i) : 8 * i;
            m_out[m_pos++] = static_cast<char>((value >> shift) & 0xFF);
        }
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Vec(const PhysVec3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Bytes(const char* data, size_t count) {
        std::memcpy(m_out + m_pos, data, count);
        m_pos += count;
    }

private:
    char* m_out;
    bool m_bigEndian;
    size_t m_pos = 0;
};

class BlobReader {
public:
    BlobReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
    size_t Remaining() const { return m_size - m_pos; }
    bool U32(uint32_t* value) {
        if (Remaining() < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int shift = m_bigEndian ? 8 * (3 - i) : 8 * i;
            v |= static_cast<uint32_t>(m_data[m_pos + i]) << shift;
        }
        m_pos += 4;
        *value = v;
        return true;
    }
    bool I32(int32_t* value) {
        uint32_t bits;
        if (!U32(&bits)) return false;
        *value = static_cast<int32_t>(bits);
        return true;
    }
    // Non-finite values are refused: nothing the writer makes holds them.
    bool F32(float* value) {
        uint32_t bits;
        if (!U32(&bits)) return false;
        std::memcpy(value, &bits, 4);
        return std::isfinite(*value);
    }
    bool Vec(PhysVec3* v) { return F32(&v->x) && F32(&v->y) && F32(&v->z); }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_bigEndian = false;
};

PhysSolid* Reject(const char* why) {
    LoggingSystem_Log(PhysicsChannel(), LS_WARNING, "Bad serialized solid: %s\n", why);
    return nullptr;
}

}  // namespace

uint32_t SerializedSolidBytes(const PhysSolid* solid) {
    if (!solid) return 0;
    uint64_t size = sizeof(SerializedSolidHeader);
    for (const PhysHull* hull : solid->hulls)
        size += sizeof(SerializedHullHeader) + hull->vertices.size() * 12 +
                hull->faces.size() * sizeof(SerializedHullFace) + hull->faceIndices.size() * 4;
    return size > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(size);
}

void WriteSerializedSolid(char* destination, const PhysSolid* solid, bool bigEndian) {
    uint32_t size = SerializedSolidBytes(solid);
    if (!destination || size == 0) return;
    BlobWriter out(destination, bigEndian);
    out.Bytes(SERIALIZED_SOLID_MAGIC, 4);
    out.U32(SERIALIZED_SOLID_VERSION);
    out.U32(size);
    out.U32(static_cast<uint32_t>(solid->hulls.size()));
    out.Vec(solid->massCenter);
    out.Vec(solid->boundsMin);
    out.Vec(solid->boundsMax);
    for (const PhysHull* hull : solid->hulls) {
        out.I32(hull->tag);
        out.U32(static_cast<uint32_t>(hull->vertices.size()));
        out.U32(static_cast<uint32_t>(hull->faces.size()));
        out.U32(static_cast<uint32_t>(hull->faceIndices.size()));
        out.F32(hull->volume);
        out.F32(hull->surfaceArea);
        for (const PhysVec3& v : hull->vertices) out.Vec(v);
        for (const PhysHullFace& face : hull->faces) {
            out.U32(face.firstIndex);
            out.U32(face.indexCount);
            out.Vec(face.normal);
            out.F32(face.distance);
        }
        for (uint32_t index : hull->faceIndices) out.U32(index);
    }
}

PhysSolid* ReadSerializedSolid(const void* data, size_t size) {
    if (!data || size < sizeof(SerializedSolidHeader)) return Reject("shorter than its header");
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, SERIALIZED_SOLID_MAGIC, 4) != 0) return Reject("wrong magic");
    BlobReader in(bytes + 4, size - 4);
    uint32_t version = 0;
    in.U32(&version);
    if (version != SERIALIZED_SOLID_VERSION) {
        in = BlobReader(bytes + 4, size - 4);
        in.SetBigEndian(true);
        in.U32(&version);
        if (version != SERIALIZED_SOLID_VERSION) return Reject("unknown version");
    }
    uint32_t declaredSize = 0, hullCount = 0;
    in.U32(&declaredSize);
    in.U32(&hullCount);
    if (declaredSize != size) return Reject("size field does not match the bytes given");
    auto solid = std::make_unique<PhysSolid>();
    if (!in.Vec(&solid->massCenter) || !in.Vec(&solid->boundsMin) || !in.Vec(&solid->boundsMax))
        return Reject("bad header values");
    if (hullCount < 1 || hullCount > in.Remaining() / sizeof(SerializedHullHeader)) return Reject("bad hull count");
    solid->hulls.reserve(hullCount);
    for (uint32_t h = 0; h < hullCount; ++h) {
        auto hull = std::make_unique<PhysHull>();
        uint32_t vertexCount = 0, faceCount = 0, indexCount = 0;
        if (!in.I32(&hull->tag) || !in.U32(&vertexCount) || !in.U32(&faceCount) || !in.U32(&indexCount) ||
            !in.F32(&hull->volume) || !in.F32(&hull->surfaceArea))
            return Reject("truncated hull header");
        // Counts are checked against the bytes left before anything is reserved.
        uint64_t need = uint64_t(vertexCount) * 12 + uint64_t(faceCount) * sizeof(SerializedHullFace) +
                        uint64_t(indexCount) * 4;
        if (vertexCount < 4 || faceCount < 4 || need > in.Remaining()) return Reject("bad hull counts");
        hull->vertices.resize(vertexCount);
        for (PhysVec3& v : hull->vertices)
            if (!in.Vec(&v)) return Reject("bad vertex");
        hull->faces.resize(faceCount);
        for (PhysHullFace& face : hull->faces) {
            if (!in.U32(&face.firstIndex) || !in.U32(&face.indexCount) || !in.Vec(&face.normal) ||
                !in.F32(&face.distance))
                return Reject("bad face");
            if (face.indexCount < 3 || face.firstIndex > indexCount || face.indexCount > indexCount - face.firstIndex)
                return Reject("face outside the index list");
        }
        hull->faceIndices.resize(indexCount);
        for (uint32_t& index : hull->faceIndices) {
            if (!in.U32(&index)) return Reject("truncated index list");
            if (index >= vertexCount) return Reject("index outside the vertex list");
        }
        solid->hulls.push_back(hull.release());
    }
    if (in.Remaining() != 0) return Reject("bytes after the last hull");
    return solid.release();
}
