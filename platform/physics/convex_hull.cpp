// Convex hulls by Quickhull (Barber, Dobkin, Huhdanpaa 1996) through the
// reentrant qhull library; faces are re-wound and their planes recomputed
// here (Newell's method) so the result depends only on the hull's corners.
#include "platform/physics/convex_hull.h"

#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

namespace {

// qhull writes its diagnostics to a FILE*; this one swallows them.
ssize_t DiscardWrite(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

FILE* NullSink() {
    static FILE* sink = [] {
        cookie_io_functions_t functions{};
        functions.write = DiscardWrite;
        return fopencookie(nullptr, "w", functions);
    }();
    return sink;
}

struct Vec3d {
    double x, y, z;
};
Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d Cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3d a) { return std::sqrt(Dot(a, a)); }
Vec3d ToDouble(const PhysVec3& v) { return {v.x, v.y, v.z}; }

// Corners of one qhull facet, as indices into the hull's vertex list, in no
// particular order, with the facet's outward normal.
struct RawFace {
    std::vector<uint32_t> corners;
    Vec3d normal;
};

// Runs qhull and copies out what the hull needs. Only plain data lives in
// this frame, since qhull leaves through longjmp on error.
bool RunQhull(std::vector<coordT>& coordinates, int pointCount, std::vector<int>* usedPoints,
              std::vector<RawFace>* faces) {
    auto qhull = std::make_unique<qhT>();
    qhT* qh = qhull.get();
    FILE* sink = NullSink();
    if (!sink) return false;
    qh_zero(qh, sink);
    // Qs: search all points for the first simplex, so nearly flat sets with
    // a few points off the plane still start. Default merging (C-0) folds
    // coplanar facets into one polygon.
    char options[] = "qhull Qs";
    int status = qh_new_qhull(qh, 3, pointCount, coordinates.data(), False, options, nullptr, sink);
    bool ok = status == qh_ERRnone;
    if (ok) {
        facetT* facet;
        vertexT* vertex;
        vertexT** vertexp;
        FORALLvertices usedPoints->push_back(qh_pointid(qh, vertex->point));
        std::sort(usedPoints->begin(), usedPoints->end());
        FORALLfacets {
            RawFace face;
            face.normal = {facet->normal[0], facet->normal[1], facet->normal[2]};
            FOREACHvertex_(facet->vertices) {
                int id = qh_pointid(qh, vertex->point);
                auto it = std::lower_bound(usedPoints->begin(), usedPoints->end(), id);
                face.corners.push_back(static_cast<uint32_t>(it - usedPoints->begin()));
            }
            faces->push_back(std::move(face));
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int currentLong = 0, totalLong = 0;
    qh_memfreeshort(qh, &currentLong, &totalLong);
    return ok;
}

// Orders a face's corners counter-clockwise about its outward normal,
// starting at the lowest vertex index, so the same corners always give the
// same polygon.
void WindFace(const std::vector<PhysVec3>& vertices, RawFace* face) {
    std::vector<uint32_t>& corners = face->corners;
    Vec3d center{0, 0, 0};
    for (uint32_t c : corners) center = center + ToDouble(vertices[c]);
    center = center * (1.0 / static_cast<double>(corners.size()));
    Vec3d n = face->normal;
    Vec3d u = ToDouble(vertices[corners[0]]) - center;
    u = u - n * Dot(u, n);
    Vec3d w = Cross(n, u);
    std::vector<std::pair<double, uint32_t>> byAngle;
    byAngle.reserve(corners.size());
    for (uint32_t c : corners) {
        Vec3d d = ToDouble(vertices[c]) - center;
        byAngle.push_back({std::atan2(Dot(d, w), Dot(d, u)), c});
    }
    std::sort(byAngle.begin(), byAngle.end());
    for (size_t i = 0; i < byAngle.size(); ++i) corners[i] = byAngle[i].second;
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
}

// Volume, area and volume centroid from fan triangles of the faces; the
// tetrahedra are taken from the first vertex, which keeps the numbers small
// for hulls far from the origin.
void MeasureHullFaces(const PhysHull& hull, double* volumeOut, double* areaOut, double* centroidOut) {
    double volume = 0, area = 0;
    Vec3d moment{0, 0, 0};
    Vec3d origin = hull.vertices.empty() ? Vec3d{0, 0, 0} : ToDouble(hull.vertices[0]);
    for (const PhysHullFace& face : hull.faces) {
        const uint32_t* corners = &hull.faceIndices[face.firstIndex];
        Vec3d a = ToDouble(hull.vertices[corners[0]]) - origin;
        for (uint32_t i = 1; i + 1 < face.indexCount; ++i) {
            Vec3d b = ToDouble(hull.vertices[corners[i]]) - origin;
            Vec3d c = ToDouble(hull.vertices[corners[i + 1]]) - origin;
            area += 0.5 * Length(Cross(b - a, c - a));
            double tetra = Dot(a, Cross(b, c)) / 6.0;
            volume += tetra;
            moment = moment + (a + b + c) * (tetra / 4.0);
        }
    }
    Vec3d centroid = volume > 0 ? moment * (1.0 / volume) + origin : origin;
    *volumeOut = volume;
    *areaOut = area;
    centroidOut[0] = centroid.x;
    centroidOut[1] = centroid.y;
    centroidOut[2] = centroid.z;
}

}  // namespace

PhysSolid::~PhysSolid() {
    for (PhysHull* hull : hulls) delete hull;
}

PhysHull* BuildConvexHull(const float* const* points, int pointCount) {
    if (!points || pointCount < 4) return nullptr;
    std::vector<coordT> coordinates;
    coordinates.reserve(static_cast<size_t>(pointCount) * 3);
    for (int i = 0; i < pointCount; ++i) {
        if (!points[i]) return nullptr;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(points[i][k])) return nullptr;
            coordinates.push_back(points[i][k]);
        }
    }
    std::vector<int> usedPoints;
    std::vector<RawFace> rawFaces;
    if (!RunQhull(coordinates, pointCount, &usedPoints, &rawFaces)) return nullptr;
    if (usedPoints.size() < 4 || rawFaces.size() < 4) return nullptr;

    auto hull = std::make_unique<PhysHull>();
    hull->vertices.reserve(usedPoints.size());
    for (int id : usedPoints) {
        if (id < 0 || id >= pointCount) return nullptr;
        hull->vertices.push_back({points[id][0], points[id][1], points[id][2]});
    }
    for (RawFace& face : rawFaces) {
        if (face.corners.size() < 3) return nullptr;
        WindFace(hull->vertices, &face);
    }
    std::sort(rawFaces.begin(), rawFaces.end(),
              [](const RawFace& a, const RawFace& b) { return a.corners < b.corners; });
    for (const RawFace& face : rawFaces) {
        // Newell's normal of the wound polygon: exact for axis-aligned faces.
        Vec3d newell{0, 0, 0}, center{0, 0, 0};
        for (size_t i = 0; i < face.corners.size(); ++i) {
            Vec3d a = ToDouble(hull->vertices[face.corners[i]]);
            Vec3d b = ToDouble(hull->vertices[face.corners[(i + 1) % face.corners.size()]]);
            newell = newell + Vec3d{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
            center = center + a;
        }
        double length = Length(newell);
        if (!(length > 0)) return nullptr;
        newell = newell * (1.0 / length);
        center = center * (1.0 / static_cast<double>(face.corners.size()));
        PhysHullFace out;
        out.firstIndex = static_cast<uint32_t>(hull->faceIndices.size());
        out.indexCount = static_cast<uint32_t>(face.corners.size());
        out.normal = {static_cast<float>(newell.x), static_cast<float>(newell.y), static_cast<float>(newell.z)};
        out.distance = static_cast<float>(Dot(newell, center));
        hull->faces.push_back(out);
        hull->faceIndices.insert(hull->faceIndices.end(), face.corners.begin(), face.corners.end());
    }
    MeasureHull(hull.get());
    if (!(hull->volume > 0)) return nullptr;
    return hull.release();
}

void MeasureHull(PhysHull* hull) {
    double volume = 0, area = 0, centroid[3];
    MeasureHullFaces(*hull, &volume, &area, centroid);
    hull->volume = static_cast<float>(volume);
    hull->surfaceArea = static_cast<float>(area);
}

PhysSolid* BuildSolid(PhysHull* const* hulls, int hullCount, float tolerance) {
    auto solid = std::make_unique<PhysSolid>();
    solid->tolerance = tolerance;
    bool valid = hulls && hullCount >= 1;
    // Ownership passes even when the solid cannot be made; a hull handed in
    // twice is kept once so that it is freed once.
    std::set<PhysHull*> seen;
    for (int i = 0; hulls && i < hullCount; ++i) {
        if (!hulls[i] || hulls[i]->vertices.empty()) valid = false;
        if (hulls[i] && seen.insert(hulls[i]).second) solid->hulls.push_back(hulls[i]);
    }
    if (!valid) return nullptr;

    Vec3d moment{0, 0, 0};
    double totalVolume = 0;
    PhysVec3 lo = solid->hulls[0]->vertices[0], hi = lo;
    for (PhysHull* hull : solid->hulls) {
        for (const PhysVec3& v : hull->vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        double volume = 0, area = 0, centroid[3];
        MeasureHullFaces(*hull, &volume, &area, centroid);
        volume = std::max(0.0, volume);
        moment = moment + Vec3d{centroid[0], centroid[1], centroid[2]} * volume;
        totalVolume += volume;
    }
    solid->boundsMin = lo;
    solid->boundsMax = hi;
    Vec3d center = totalVolume > 0 ? moment * (1.0 / totalVolume)
                                   : (ToDouble(lo) + ToDouble(hi)) * 0.5;
    solid->massCenter = {static_cast<float>(center.x), static_cast<float>(center.y), static_cast<float>(center.z)};
    return solid.release();
}
