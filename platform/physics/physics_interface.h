// The physics module's interfaces as the collision-model code calls them:
// convex hulls, solids made of hulls with their serialised form, and surface
// properties. The module is found through the in-process module table under
// PHYSICS_MODULE_NAME; call PhysicsModule_Register() once at start-up.
//
// Points are plain 3-float arrays so callers can hand in their own vector
// types (anything laid out as x, y, z floats) by pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#define PHYSICS_MODULE_NAME "kphysics.dll"
#define PHYSICS_COLLISION_INTERFACE_VERSION "KPhysicsCollision007"
#define PHYSICS_SURFACEPROPS_INTERFACE_VERSION "KPhysicsSurfaceProps001"

struct PhysHull;   // one convex hull
struct PhysSolid;  // a collision solid: owns its hulls

// Options handed to BuildSolidFromHulls. The caller sets the six option
// bytes to 1, 1, 0, 1, 0, 0; this module keeps only the tolerance.
struct PhysSolidParams {
    uint8_t options[6];
    float tolerance;
    const void* reserved;  // always null
};
static_assert(offsetof(PhysSolidParams, tolerance) == 8, "tolerance follows the option bytes at a 4-byte boundary");

class IPhysicsCollision {
public:
    // The operations are declared in the order of the module's slots
    // (HullFromPoints is slot 1 … SetSolidMassCenter slot 25); the
    // operations after them are this module's own.

    // Convex hull of the points; null for fewer than 4 points that span a
    // volume, or for a non-finite coordinate. Duplicate and coplanar points
    // are fine: only the hull's corners become its vertices.
    virtual PhysHull* HullFromPoints(const float* const* points, int pointCount) = 0;
    virtual float HullVolume(const PhysHull* hull) = 0;       // cubic inches
    virtual float HullSurfaceArea(const PhysHull* hull) = 0;  // square inches
    virtual void SetHullTag(PhysHull* hull, int tag) = 0;
    virtual void DestroyHull(PhysHull* hull) = 0;
    // One solid that takes ownership of the hulls (the pointers must not be
    // used or destroyed afterwards). Null when hullCount < 1 or a hull is null;
    // the hulls are then destroyed all the same, since ownership passed.
    virtual PhysSolid* BuildSolidFromHulls(PhysHull* const* hulls, int hullCount, const PhysSolidParams* params) = 0;
    virtual int SerializedSolidSize(const PhysSolid* solid) = 0;
    // Writes exactly SerializedSolidSize bytes; big-endian when swap is true.
    virtual void SerializeSolid(char* destination, const PhysSolid* solid, bool swap) = 0;
    // Box of the solid placed at origin with the angles (pitch, yaw, roll in
    // degrees); either may be null for zero.
    virtual void SolidBounds(float* outMin, float* outMax, const PhysSolid* solid, const float* origin,
                             const float* angles) = 0;
    virtual void SetSolidMassCenter(PhysSolid* solid, const float* massCenter) = 0;

    // Reads back a serialised solid (either byte order); null, with a logged
    // reason, when the bytes are not a well-formed solid.
    virtual PhysSolid* UnserializeSolid(const void* data, int size) = 0;
    virtual void DestroySolid(PhysSolid* solid) = 0;

protected:
    ~IPhysicsCollision() = default;
};

class IPhysicsSurfaceProps {
public:
    // Reads the surface-property text of one file (NUL-terminated): named
    // blocks of "key" "value" pairs. "base" copies an already known entry;
    // "density" (kg/m^3), "thickness" (inches, 0 = solid), "friction" and
    // "elasticity" set values. Returns the number of entries added.
    virtual int LoadSurfaceScript(const char* fileName, const char* text) = 0;
    // Index of the named entry (case-insensitive), -1 when unknown.
    virtual int FindSurfaceIndex(const char* name) = 0;
    // The values of an entry. An unknown index gives the entry named
    // "default" when one is loaded, else the built-in defaults, and false.
    // Any out pointer may be null.
    virtual bool SurfacePhysicalParams(int index, float* density, float* thickness, float* friction,
                                       float* elasticity) = 0;

protected:
    ~IPhysicsSurfaceProps() = default;
};

// Adds the module to the in-process module table.
void PhysicsModule_Register();
// Forgets every loaded surface property (between compiles in one process).
void PhysicsModule_Reset();
// The module's CreateInterface, for callers that want it without the table.
void* PhysicsModule_CreateInterface(const char* name, int* returnCode);
