// The physics module stand-in: the collision and surface-property
// interfaces over the hull builder, the solid format and the property table.
#include "platform/base/modules.h"
#include "platform/physics/convex_hull.h"
#include "platform/physics/physics_interface.h"
#include "platform/physics/serialized_solid.h"
#include "platform/physics/surface_props.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Rotation by pitch (about y), yaw (about z) and roll (about x), in degrees,
// applied as yaw * pitch * roll; rows are the matrix rows.
void AnglesToMatrix(const float* angles, double m[3][3]) {
    const double toRadians = 3.14159265358979323846 / 180.0;
    double sp = std::sin(angles[0] * toRadians), cp = std::cos(angles[0] * toRadians);
    double sy = std::sin(angles[1] * toRadians), cy = std::cos(angles[1] * toRadians);
    double sr = std::sin(angles[2] * toRadians), cr = std::cos(angles[2] * toRadians);
    // The columns are the images of the x, y and z axes. With yaw 90 alone, cy is 0 and sy is 1,
    // so column 0 becomes (0, 1, 0): x turns onto y. A positive pitch makes m[2][0] negative,
    // tipping x downward.
    m[0][0] = cp * cy;
    m[0][1] = sr * sp * cy - cr * sy;
    m[0][2] = cr * sp * cy + sr * sy;
    m[1][0] = cp * sy;
    m[1][1] = sr * sp * sy + cr * cy;
    m[1][2] = cr * sp * sy - sr * cy;
    m[2][0] = -sp;
    m[2][1] = sr * cp;
    m[2][2] = cr * cp;
}

// Keeps no state of its own, so it needs no lock; everything lives in the hulls and solids passed
// in.
class PhysicsCollision final : public IPhysicsCollision {
public:
    PhysHull* HullFromPoints(const float* const* points, int pointCount) override {
        return BuildConvexHull(points, pointCount);
    }
    // Returns the figure stored when the hull was measured; nothing is recomputed here.
    float HullVolume(const PhysHull* hull) override { return hull ? hull->volume : 0.0f; }
    float HullSurfaceArea(const PhysHull* hull) override { return hull ? hull->surfaceArea : 0.0f; }
    void SetHullTag(PhysHull* hull, int tag) override {
        if (hull) hull->tag = tag;
    }
    void DestroyHull(PhysHull* hull) override { delete hull; }
    // Ownership of the hulls passes whether or not params is given; null params mean a tolerance
    // of 0.
    PhysSolid* BuildSolidFromHulls(PhysHull* const* hulls, int hullCount, const PhysSolidParams* params) override {
        return BuildSolid(hulls, hullCount, params ? params->tolerance : 0.0f);
    }
    int SerializedSolidSize(const PhysSolid* solid) override {
        return static_cast<int>(SerializedSolidBytes(solid));
    }
    void SerializeSolid(char* destination, const PhysSolid* solid, bool swap) override {
        WriteSerializedSolid(destination, solid, swap);
    }
    void SolidBounds(float* outMin, float* outMax, const PhysSolid* solid, const float* origin,
                     const float* angles) override {
        // Both outputs are needed; if either is null, neither is written.
        if (!outMin || !outMax) return;
        const float zero[3] = {0, 0, 0};
        if (!origin) origin = zero;
        // Without a solid the box shrinks to the single point at origin.
        if (!solid) {
            std::copy(origin, origin + 3, outMin);
            std::copy(origin, origin + 3, outMax);
            return;
        }
        if (!angles || (angles[0] == 0 && angles[1] == 0 && angles[2] == 0)) {
            // Unrotated: the stored box, exactly.
            const float lo[3] = {solid->boundsMin.x, solid->boundsMin.y, solid->boundsMin.z};
            const float hi[3] = {solid->boundsMax.x, solid->boundsMax.y, solid->boundsMax.z};
            for (int k = 0; k < 3; ++k) {
                outMin[k] = lo[k] + origin[k];
                outMax[k] = hi[k] + origin[k];
            }
            return;
        }
        double m[3][3];
        AnglesToMatrix(angles, m);
        bool first = true;
        // Turns the vertices, not the corners of the stored box, to keep the result tight. A
        // diamond with corners at 1 and -1 on x and y, yawed by 45 degrees, spans about 0.71 each
        // way; its turned box would span 1.41.
        for (const PhysHull* hull : solid->hulls) {
            for (const PhysVec3& v : hull->vertices) {
                for (int k = 0; k < 3; ++k) {
                    // The sum, origin included, is formed in double and rounded to float once.
                    float value = static_cast<float>(m[k][0] * v.x + m[k][1] * v.y + m[k][2] * v.z + origin[k]);
                    outMin[k] = first ? value : std::min(outMin[k], value);
                    outMax[k] = first ? value : std::max(outMax[k], value);
                }
                // Cleared only after all three axes, so the first vertex seeds each of them.
                // Starting from zero instead would stretch the box to the world origin.
                first = false;
            }
        }
    }
    void SetSolidMassCenter(PhysSolid* solid, const float* massCenter) override {
        // Replaces the computed centre only; bounds and hulls stay as they were.
        if (solid && massCenter) solid->massCenter = {massCenter[0], massCenter[1], massCenter[2]};
    }
    PhysSolid* UnserializeSolid(const void* data, int size) override {
        // Must come before the cast, which would turn a negative size into a huge unsigned one.
        if (size < 0) return nullptr;
        return ReadSerializedSolid(data, static_cast<size_t>(size));
    }
    void DestroySolid(PhysSolid* solid) override { delete solid; }
};

// Guards one property table with a mutex, which each method holds for its whole use of the table.
// Null arguments are turned away before locking.
class PhysicsSurfaceProps final : public IPhysicsSurfaceProps {
public:
    int LoadSurfaceScript(const char* fileName, const char* text) override {
        if (!text) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_table.Load(fileName, text);
    }
    int FindSurfaceIndex(const char* name) override {
        if (!name) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_table.Find(name);
    }
    bool SurfacePhysicalParams(int index, float* density, float* thickness, float* friction,
                               float* elasticity) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool known = false;
        // Get returns a reference, so the values are copied out while the lock is still held; a
        // concurrent load or reset could otherwise change the entry mid-read.
        const SurfaceProp& prop = m_table.Get(index, &known);
        if (density) *density = prop.density;
        if (thickness) *thickness = prop.thickness;
        if (friction) *friction = prop.friction;
        if (elasticity) *elasticity = prop.elasticity;
        // The outputs are filled in even when this is false, so callers can use the fallback
        // values without a separate path.
        return known;
    }
    // Not part of the interface, hence reachable only through the concrete type inside this
    // module.
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table.Clear();
    }

private:
    std::mutex m_mutex;
    SurfacePropTable m_table;
};

// Built on first use, which C++ makes safe across threads, and shared by all callers for the life
// of the process.
PhysicsCollision& Collision() {
    static PhysicsCollision collision;
    return collision;
}

PhysicsSurfaceProps& SurfaceProps() {
    static PhysicsSurfaceProps props;
    return props;
}

}  // namespace

void* PhysicsModule_CreateInterface(const char* name, int* returnCode) {
    void* result = nullptr;
    // The match is exact, including case and version digits. Each object is cast to its interface
    // before becoming void*, because the caller casts back to that interface type. The pointer is
    // borrowed: the interfaces' protected destructors keep callers from deleting it.
    if (name && std::strcmp(name, PHYSICS_COLLISION_INTERFACE_VERSION) == 0)
        result = static_cast<IPhysicsCollision*>(&Collision());
    else if (name && std::strcmp(name, PHYSICS_SURFACEPROPS_INTERFACE_VERSION) == 0)
        result = static_cast<IPhysicsSurfaceProps*>(&SurfaceProps());
    if (returnCode) *returnCode = result ? IFACE_OK : IFACE_FAILED;
    return result;
}

// Hands over only the factory function; the interface objects are not built until one is
// requested.
void PhysicsModule_Register() { Plat_RegisterModule(PHYSICS_MODULE_NAME, PhysicsModule_CreateInterface); }

// Empties the shared table, so interface pointers already handed out stay valid but see the
// properties gone.
void PhysicsModule_Reset() { SurfaceProps().Reset(); }
