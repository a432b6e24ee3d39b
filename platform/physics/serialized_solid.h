// The serialised collision solid: the physics module's own little-endian
// (or, on request, big-endian) layout. Described in docs/formats.md.
//
//   SerializedSolidHeader
//   per hull: SerializedHullHeader, vertexCount x float[3],
//             faceCount x SerializedHullFace, indexCount x uint32
#pragma once

#include "platform/physics/convex_hull.h"

#include <cstddef>
#include <cstdint>

constexpr char SERIALIZED_SOLID_MAGIC[4] = {'T', 'Q', 'P', 'S'};
constexpr uint32_t SERIALIZED_SOLID_VERSION = 1;

struct SerializedSolidHeader {
    char magic[4];        // "TQPS"
    uint32_t version;     // 1; read in the wrong byte order it tells a swapped blob
    uint32_t size;        // bytes of the whole blob, this header included
    uint32_t hullCount;   // at least 1
    float massCenter[3];
    float boundsMin[3];
    float boundsMax[3];
};
static_assert(sizeof(SerializedSolidHeader) == 52);
static_assert(offsetof(SerializedSolidHeader, hullCount) == 12);
static_assert(offsetof(SerializedSolidHeader, massCenter) == 16);
static_assert(offsetof(SerializedSolidHeader, boundsMin) == 28);
static_assert(offsetof(SerializedSolidHeader, boundsMax) == 40);

struct SerializedHullHeader {
    int32_t tag;
    uint32_t vertexCount;  // at least 4
    uint32_t faceCount;    // at least 4
    uint32_t indexCount;   // sum of the faces' index counts
    float volume;
    float surfaceArea;
};
static_assert(sizeof(SerializedHullHeader) == 24);
static_assert(offsetof(SerializedHullHeader, volume) == 16);

struct SerializedHullFace {
    uint32_t firstIndex;  // into the hull's index list
    uint32_t indexCount;  // at least 3, counter-clockwise seen from outside
    float normal[3];      // outward unit normal
    float distance;       // normal . p on the face
};
static_assert(sizeof(SerializedHullFace) == 24);
static_assert(offsetof(SerializedHullFace, normal) == 8);
static_assert(offsetof(SerializedHullFace, distance) == 20);

// Byte size of the serialised solid (0 for a null solid, or one too large
// for 32-bit sizes).
uint32_t SerializedSolidBytes(const PhysSolid* solid);
void WriteSerializedSolid(char* destination, const PhysSolid* solid, bool bigEndian);
// Null, with the reason logged on the "Physics" channel, for bytes that are
// not a well-formed solid.
PhysSolid* ReadSerializedSolid(const void* data, size_t size);
