#include "platform/base/logging.h"
#include "platform/base/modules.h"
#include "platform/physics/physics_interface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Pt {
    float v[3];
};

class PhysicsModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        int rc = IFACE_FAILED;
        collision = static_cast<IPhysicsCollision*>(
            PhysicsModule_CreateInterface(PHYSICS_COLLISION_INTERFACE_VERSION, &rc));
        EXPECT_EQ(rc, IFACE_OK);
        props = static_cast<IPhysicsSurfaceProps*>(
            PhysicsModule_CreateInterface(PHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr));
        ASSERT_NE(collision, nullptr);
        ASSERT_NE(props, nullptr);
        PhysicsModule_Reset();
    }
    void TearDown() override { PhysicsModule_Reset(); }

    PhysHull* Hull(const std::vector<Pt>& points) {
        std::vector<const float*> pointers;
        for (const Pt& p : points) pointers.push_back(p.v);
        return collision->HullFromPoints(pointers.data(), static_cast<int>(pointers.size()));
    }

    std::vector<char> Serialize(const PhysSolid* solid, bool swap = false) {
        std::vector<char> bytes(static_cast<size_t>(collision->SerializedSolidSize(solid)));
        collision->SerializeSolid(bytes.data(), solid, swap);
        return bytes;
    }

    IPhysicsCollision* collision = nullptr;
    IPhysicsSurfaceProps* props = nullptr;
};

std::vector<Pt> Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<Pt> out;
    for (int i = 0; i < 8; ++i)
        out.push_back({{(i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0}});
    return out;
}

const PhysSolidParams kParams = {{1, 1, 0, 1, 0, 0}, 0.25f, nullptr};

TEST_F(PhysicsModuleTest, FoundThroughTheModuleTable) {
    PhysicsModule_Register();
    PlatModule* module = Plat_LoadModule("bin/KPHYSICS.dll");
    ASSERT_NE(module, nullptr);
    CreateInterfaceFn factory = Plat_GetModuleFactory(module);
    EXPECT_EQ(factory(PHYSICS_COLLISION_INTERFACE_VERSION, nullptr), static_cast<void*>(collision));
    EXPECT_EQ(factory(PHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr), static_cast<void*>(props));
    int rc = IFACE_OK;
    EXPECT_EQ(PhysicsModule_CreateInterface("KPhysicsCollision006", &rc), nullptr);
    EXPECT_EQ(rc, IFACE_FAILED);
}

TEST_F(PhysicsModuleTest, VolumeAndAreaAreExactForBoxesAndTetrahedra) {
    struct Case {
        const char* what;
        std::vector<Pt> points;
        float volume, area;
    };
    std::vector<Pt> cubeWithExtras = Box(0, 0, 0, 10, 10, 10);
    // Duplicates, face centres, edge midpoints and an inner point add nothing.
    for (Pt p : std::vector<Pt>{{{0, 0, 0}}, {{10, 10, 10}}, {{5, 5, 0}}, {{5, 5, 10}}, {{0, 5, 5}},
                                {{5, 0, 0}}, {{10, 5, 10}}, {{3, 4, 5}}, {{0, 0, 0}}})
        cubeWithExtras.push_back(p);
    std::vector<Case> cases = {
        {"10-unit cube", Box(0, 0, 0, 10, 10, 10), 1000.0f, 600.0f},
        {"cube with duplicate and coplanar points", cubeWithExtras, 1000.0f, 600.0f},
        {"box far from the origin", Box(1000, -2000, 500, 1004, -1998, 501), 8.0f, 2 * (8.0f + 4.0f + 2.0f)},
        // Right tetrahedron 6-6-6: volume 36, area 3 * 18 + 18 * sqrt(3).
        {"tetrahedron", {{{0, 0, 0}}, {{6, 0, 0}}, {{0, 6, 0}}, {{0, 0, 6}}}, 36.0f, 54.0f + 31.17691454f},
    };
    for (const Case& c : cases) {
        PhysHull* hull = Hull(c.points);
        ASSERT_NE(hull, nullptr) << c.what;
        EXPECT_FLOAT_EQ(collision->HullVolume(hull), c.volume) << c.what;
        EXPECT_FLOAT_EQ(collision->HullSurfaceArea(hull), c.area) << c.what;
        collision->DestroyHull(hull);
    }
}

// Reads the faces of a one-hull solid back out of its serialised bytes.
struct HullView {
    std::vector<Pt> vertices;
    std::vector<std::pair<std::vector<uint32_t>, std::array<float, 4>>> faces;  // corners, plane
};

HullView ReadSingleHull(const std::vector<char>& bytes) {
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    HullView view;
    size_t at = 52;
    uint32_t vertexCount = u32(at + 4), faceCount = u32(at + 8);
    at += 24;
    for (uint32_t i = 0; i < vertexCount; ++i, at += 12)
        view.vertices.push_back({{f32(at), f32(at + 4), f32(at + 8)}});
    size_t indices = at + faceCount * 24;
    for (uint32_t f = 0; f < faceCount; ++f, at += 24) {
        std::vector<uint32_t> corners;
        for (uint32_t k = 0; k < u32(at + 4); ++k) corners.push_back(u32(indices + 4 * (u32(at) + k)));
        view.faces.push_back({corners, {f32(at + 8), f32(at + 12), f32(at + 16), f32(at + 20)}});
    }
    return view;
}

TEST_F(PhysicsModuleTest, HullOfACloudEnclosesItWithOutwardConsistentFaces) {
    std::vector<Pt> cloud;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 20.0f - 10.0f;
    };
    for (int i = 0; i < 400; ++i) cloud.push_back({{next(), next(), next() * 0.5f}});
    PhysHull* hull = Hull(cloud);
    ASSERT_NE(hull, nullptr);
    const float volume = collision->HullVolume(hull);
    PhysSolid* solid = collision->BuildSolidFromHulls(&hull, 1, &kParams);
    const HullView view = ReadSingleHull(Serialize(solid));
    collision->DestroySolid(solid);

    size_t edgeEnds = 0;
    for (const auto& [corners, plane] : view.faces) {
        edgeEnds += corners.size();
        // Winding agrees with the outward normal, and nothing lies outside.
        const float* a = view.vertices[corners[0]].v;
        const float* b = view.vertices[corners[1]].v;
        const float* c = view.vertices[corners[2]].v;
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        EXPECT_GT(n[0] * plane[0] + n[1] * plane[1] + n[2] * plane[2], 0.0);
        for (const Pt& p : cloud)
            EXPECT_LE(plane[0] * p.v[0] + plane[1] * p.v[1] + plane[2] * p.v[2], plane[3] + 1e-3f);
    }
    // A closed convex surface: V - E + F = 2.
    EXPECT_EQ(static_cast<long>(view.vertices.size()) - static_cast<long>(edgeEnds / 2) +
                  static_cast<long>(view.faces.size()),
              2);
    EXPECT_GT(volume, 0.0f);
    EXPECT_LT(volume, 20.0f * 20.0f * 10.0f);
}

TEST_F(PhysicsModuleTest, DegeneratePointSetsGiveNullAndPrintNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::pair<const char*, std::vector<Pt>>> cases = {
        {"empty", {}},
        {"three points", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}},
        {"one point four times", {{{1, 2, 3}}, {{1, 2, 3}}, {{1, 2, 3}}, {{1, 2, 3}}}},
        {"collinear", {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}, {{4, 4, 4}}}},
        {"coplanar square grid",
         {{{0, 0, 5}}, {{1, 0, 5}}, {{2, 0, 5}}, {{0, 1, 5}}, {{1, 1, 5}}, {{2, 2, 5}}, {{0, 2, 5}}}},
        {"three distinct points repeated", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, {{0, 0, 0}}}},
        {"not a number", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, nan}}}},
    };
    fflush(stdout);
    fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const auto& [what, points] : cases) EXPECT_EQ(Hull(points), nullptr) << what;
    EXPECT_EQ(collision->HullFromPoints(nullptr, 4), nullptr);
    fflush(stdout);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PhysicsModuleTest, SolidRoundTripIsByteStableInBothByteOrders) {
    PhysHull* a = Hull(Box(0, 0, 0, 10, 10, 10));
    PhysHull* b = Hull({{{20, 0, 0}}, {{26, 0, 0}}, {{20, 6, 0}}, {{20, 0, 6}}, {{21, 1, 1}}});
    ASSERT_TRUE(a && b);
    collision->SetHullTag(a, 3);
    collision->SetHullTag(b, 7);
    PhysHull* hulls[] = {a, b};
    PhysSolid* solid = collision->BuildSolidFromHulls(hulls, 2, &kParams);
    ASSERT_NE(solid, nullptr);

    float lo[3], hi[3];
    collision->SolidBounds(lo, hi, solid, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>(lo, lo + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(hi, hi + 3), (std::vector<float>{26, 10, 10}));

    std::vector<char> first = Serialize(solid);
    // Building again from the same points gives the same bytes.
    PhysHull* a2 = Hull(Box(0, 0, 0, 10, 10, 10));
    PhysHull* b2 = Hull({{{20, 0, 0}}, {{26, 0, 0}}, {{20, 6, 0}}, {{20, 0, 6}}, {{21, 1, 1}}});
    collision->SetHullTag(a2, 3);
    collision->SetHullTag(b2, 7);
    PhysHull* hulls2[] = {a2, b2};
    PhysSolid* again = collision->BuildSolidFromHulls(hulls2, 2, &kParams);
    EXPECT_EQ(Serialize(again), first);

    // Header: magic, version 1, own size, two hulls; then the first hull's tag.
    ASSERT_GT(first.size(), 56u);
    EXPECT_EQ(std::string(first.data(), 4), "TQPS");
    EXPECT_EQ(first[4], 1);
    uint32_t size = 0;
    std::memcpy(&size, first.data() + 8, 4);
    EXPECT_EQ(size, first.size());
    EXPECT_EQ(first[12], 2);
    EXPECT_EQ(first[52], 3);

    PhysSolid* loaded = collision->UnserializeSolid(first.data(), static_cast<int>(first.size()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Serialize(loaded), first);

    std::vector<char> swapped = Serialize(solid, true);
    ASSERT_EQ(swapped.size(), first.size());
    EXPECT_NE(swapped, first);
    EXPECT_EQ(swapped[7], 1);
    PhysSolid* fromSwapped = collision->UnserializeSolid(swapped.data(), static_cast<int>(swapped.size()));
    ASSERT_NE(fromSwapped, nullptr);
    EXPECT_EQ(Serialize(fromSwapped), first);

    for (PhysSolid* s : {solid, again, loaded, fromSwapped}) collision->DestroySolid(s);
}

TEST_F(PhysicsModuleTest, MassCenterDefaultsToCentroidAndCanBeSet) {
    PhysHull* cube = Hull(Box(0, 0, 0, 10, 10, 10));
    PhysSolid* solid = collision->BuildSolidFromHulls(&cube, 1, &kParams);
    ASSERT_NE(solid, nullptr);
    std::vector<char> bytes = Serialize(solid);
    float center[3];
    std::memcpy(center, bytes.data() + 16, 12);
    EXPECT_FLOAT_EQ(center[0], 5.0f);
    EXPECT_FLOAT_EQ(center[1], 5.0f);
    EXPECT_FLOAT_EQ(center[2], 5.0f);

    const float moved[3] = {1, 2, 3};
    collision->SetSolidMassCenter(solid, moved);
    bytes = Serialize(solid);
    std::memcpy(center, bytes.data() + 16, 12);
    EXPECT_EQ(std::vector<float>(center, center + 3), std::vector<float>(moved, moved + 3));
    collision->DestroySolid(solid);
}

TEST_F(PhysicsModuleTest, BoundsFollowOriginAndAngles) {
    PhysHull* box = Hull(Box(0, 0, 0, 10, 2, 1));
    PhysSolid* solid = collision->BuildSolidFromHulls(&box, 1, &kParams);
    ASSERT_NE(solid, nullptr);
    const float origin[3] = {100, 0, 0}, yaw90[3] = {0, 90, 0};
    float lo[3], hi[3];
    collision->SolidBounds(lo, hi, solid, origin, yaw90);
    // A quarter turn about z takes x onto y.
    EXPECT_NEAR(lo[0], 98, 1e-4);
    EXPECT_NEAR(hi[0], 100, 1e-4);
    EXPECT_NEAR(lo[1], 0, 1e-4);
    EXPECT_NEAR(hi[1], 10, 1e-4);
    EXPECT_NEAR(lo[2], 0, 1e-4);
    EXPECT_NEAR(hi[2], 1, 1e-4);
    collision->DestroySolid(solid);
}

TEST_F(PhysicsModuleTest, DamagedSolidBytesAreRefused) {
    PhysHull* cube = Hull(Box(0, 0, 0, 1, 1, 1));
    PhysSolid* solid = collision->BuildSolidFromHulls(&cube, 1, &kParams);
    ASSERT_NE(solid, nullptr);
    const std::vector<char> good = Serialize(solid);
    collision->DestroySolid(solid);

    struct Damage {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const size_t hull = 52, vertices = hull + 24;
    const std::vector<Damage> cases = {
        {"magic", 0, 0x5A5A5A5A},
        {"version", 4, 2},
        {"size", 8, 12345},
        {"no hulls", 12, 0},
        {"huge hull count", 12, 0x7FFFFFFF},
        {"huge vertex count", hull + 4, 0x40000000},
        {"too few faces", hull + 8, 3},
        {"NaN vertex", vertices, 0x7FC00000},
        {"face past the index list", vertices + 8 * 12, 0x7FFFFFF0},
        {"index past the vertices", good.size() - 4, 8},
    };
    // Corners only: 8 vertices, 6 quads of 4 indices.
    ASSERT_EQ(good.size(), 52u + 24 + 8 * 12 + 6 * 24 + 24 * 4);
    LoggingSystem_SetChannelSeverity(LoggingSystem_RegisterLoggingChannel("Physics"), LS_ERROR);
    for (const Damage& d : cases) {
        std::vector<char> bad = good;
        std::memcpy(bad.data() + d.offset, &d.value, 4);
        EXPECT_EQ(collision->UnserializeSolid(bad.data(), static_cast<int>(bad.size())), nullptr) << d.what;
    }
    for (size_t cut : {size_t(0), size_t(10), size_t(52), good.size() - 1})
        EXPECT_EQ(collision->UnserializeSolid(good.data(), static_cast<int>(cut)), nullptr) << "cut at " << cut;
    LoggingSystem_ResetState();
}

TEST_F(PhysicsModuleTest, SurfacePropertiesInheritFromBase) {
    const char* base =
        "// comment\n"
        "\"default\"\n{\n\t\"density\"\t\"2000\"\n\t\"friction\" \"0.8\"\n}\n"
        "metal { \"base\" \"default\" \"density\" \"2700\" \"thickness\" \"0.5\" }\n";
    const char* game =
        "\"Metal_Box\" { \"base\" \"METAL\" \"friction\" \"0.3\" \"sounds\" { \"hit\" \"x.wav\" } }\n"
        "\"metal\" { \"density\" \"1\" }\n"  // first definition wins
        "\"orphan\" { \"base\" \"nothere\" \"density\" \"5\" }\n"
        "\"broken\" { \"density\" \"12";
    LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("Physics");
    LoggingSystem_SetChannelSeverity(channel, LS_ERROR);
    EXPECT_EQ(props->LoadSurfaceScript("scripts/base.txt", base), 2);
    EXPECT_EQ(props->LoadSurfaceScript("scripts/game.txt", game), 3);
    LoggingSystem_ResetState();

    struct Expect {
        const char* name;
        float density, thickness, friction;
    };
    for (const Expect& e : std::vector<Expect>{{"default", 2000, 0, 0.8f},
                                               {"metal", 2700, 0.5f, 0.8f},
                                               {"metal_box", 2700, 0.5f, 0.3f},
                                               {"orphan", 5, 0, 0.8f},
                                               {"broken", 12, 0, 0.8f}}) {
        int index = props->FindSurfaceIndex(e.name);
        ASSERT_GE(index, 0) << e.name;
        float density = 0, thickness = -1, friction = 0;
        EXPECT_TRUE(props->SurfacePhysicalParams(index, &density, &thickness, &friction, nullptr));
        EXPECT_FLOAT_EQ(density, e.density) << e.name;
        EXPECT_FLOAT_EQ(thickness, e.thickness) << e.name;
        EXPECT_FLOAT_EQ(friction, e.friction) << e.name;
    }
    EXPECT_EQ(props->FindSurfaceIndex("sounds"), -1);
    EXPECT_EQ(props->FindSurfaceIndex("unknown"), -1);
    float density = 0;
    EXPECT_FALSE(props->SurfacePhysicalParams(-1, &density, nullptr, nullptr, nullptr));
    EXPECT_FLOAT_EQ(density, 2000);  // falls back to "default"
}

}  // namespace
