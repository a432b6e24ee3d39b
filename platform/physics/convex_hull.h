// Convex hulls and solids of the physics module. A hull keeps the input
// points that are its corners (exact copies, so volumes and areas of boxes
// come out exact), its faces as convex polygons wound counter-clockwise seen
// from outside, and each face's outward plane.
#pragma once

#include <cstdint>
#include <vector>

struct PhysVec3 {
    float x, y, z;
};

struct PhysHullFace {
    uint32_t firstIndex;  // into PhysHull::faceIndices
    uint32_t indexCount;  // at least 3
    PhysVec3 normal;      // outward, unit length
    float distance;       // normal . p == distance on the face
};

struct PhysHull {
    std::vector<PhysVec3> vertices;
    std::vector<PhysHullFace> faces;
    std::vector<uint32_t> faceIndices;
    int32_t tag = 0;
    float volume = 0.0f;
    float surfaceArea = 0.0f;
};

struct PhysSolid {
    std::vector<PhysHull*> hulls;  // owned
    PhysVec3 massCenter{0, 0, 0};
    PhysVec3 boundsMin{0, 0, 0};
    PhysVec3 boundsMax{0, 0, 0};
    float tolerance = 0.0f;

    PhysSolid() = default;
    PhysSolid(const PhysSolid&) = delete;
    PhysSolid& operator=(const PhysSolid&) = delete;
    ~PhysSolid();
};

// Quickhull through reentrant qhull; null for a degenerate or non-finite
// point set. qhull never prints and never ends the process: its messages go
// to a discarding stream and its errors return here through its setjmp.
PhysHull* BuildConvexHull(const float* const* points, int pointCount);

// Sets the hull's volume and surface area from its faces (in double).
void MeasureHull(PhysHull* hull);

// A solid over the hulls (takes ownership); bounds over every hull vertex,
// mass centre at the volume-weighted centroid of the hulls.
PhysSolid* BuildSolid(PhysHull* const* hulls, int hullCount, float tolerance);
