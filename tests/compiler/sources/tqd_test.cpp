/*
 * Tests the TQD reader by writing small text models, loading them through Load_Source and checking
 * the vertices, faces, meshes and weights that come out. Models are put together from kHeader,
 * which defines two nodes, and from the lines of Corner, normally three under a material name. A
 * fatal error ends a load as a ProcessExit that the fixture catches, with its message left in the
 * log listener. Loading fills process-wide state, so tests that go through a table of models reset
 * it and register the reader again for each. A second fixture varies thread limit and window size
 * and requires the result of reading in turn.
 */
#include "compiler/sources/sourcemesh.h"
#include "compiler/sources/tqd.h"
#include "compiler/state/parallel.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Capture : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

class TqdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        // Registration and the quiet option follow the reset; tests that reset again later repeat
        // both in this order.
        RegisterTqdReader();
        g_options.quiet = true;
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/tqdtestXXXXXX";
        dir_ = mkdtemp(pattern);
        LoggingSystem_RegisterLoggingListener(&log_);
    }
    void TearDown() override {
        // The list refers to a member of this fixture, so it must be taken off before the fixture
        // goes away.
        LoggingSystem_UnregisterLoggingListener(&log_);
        std::filesystem::remove_all(dir_);
        ResetProcessState();
    }

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        // Binary mode keeps carriage returns as given, which the texts with mixed line ends need.
        // The temporary stream is closed at the end of this statement, before the file is opened
        // for loading.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each text goes to the same m.tqd and replaces the one before, so tests that call this
    // several times reset the process state in between.
    s_loadedsource_t* Load(const std::string& text) { return Load_Source(Write("m.tqd", text).c_str()); }

    // Loads and expects a fatal error; returns the console text.
    std::string LoadFails(const std::string& text) {
        // Stays 0 if no exit is thrown, which then fails the check for 255.
        int status = 0;
        try {
            Load(text);
        } catch (const ProcessExit& e) {
            status = e.Status();
        }
        EXPECT_EQ(status, 255) << log_.text;
        return log_.text;
    }

    std::string dir_;
    Capture log_;
};

const char* kHeader =
    "version 1\n"
    "nodes\n"
    "0 \"root\" -1\n"
    "1 \"child\" 0\n"
    "end\n"
    "skeleton\n"
    "time 0\n"
    "0 0 0 0 0 0 0\n"
    "1 0 0 1 0 0 0\n"
    "end\n";

std::string Corner(int parent, float x, float y, float z, float nx, float ny, float nz, float u, float v,
                   const std::string& weights = "") {
    char line[256];
    std::snprintf(line, sizeof(line), "%d %g %g %g %g %g %g %g %g", parent, x, y, z, nx, ny, nz, u, v);
    return std::string(line) + (weights.empty() ? "" : " " + weights) + "\n";
}

// A unit cube, two triangles a face. With flat normals every face has its
// own four corners; with shared corner data the 8 corners unify.
std::string Cube(bool flat) {
    // One side of the cube: n is its flat normal and c its four corners as indices into p, in
    // order around the edge.
    struct Face {
        float n[3];
        int c[4];
    };
    const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const Face faces[6] = {{{0, 0, -1}, {0, 3, 2, 1}}, {{0, 0, 1}, {4, 5, 6, 7}}, {{0, -1, 0}, {0, 1, 5, 4}},
                           {{0, 1, 0}, {2, 3, 7, 6}},  {{-1, 0, 0}, {0, 4, 7, 3}}, {{1, 0, 0}, {1, 2, 6, 5}}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::string text = std::string(kHeader) + "triangles\n";
    for (const Face& f : faces) {
        for (int tri = 0; tri < 2; ++tri) {
            // Splits the square into the corners 0 1 2 and 0 2 3, a fan from its first corner.
            int idx[3] = {0, tri + 1, tri + 2};
            text += "crate\n";
            for (int k : idx) {
                int corner = f.c[k];
                const float* pos = p[corner];
                if (flat) {
                    text += Corner(0, pos[0], pos[1], pos[2], f.n[0], f.n[1], f.n[2], uv[k][0], uv[k][1]);
                } else {
                    // Every corner carries one normal and one uv wherever it is used.
                    Vector n(pos[0] - 0.5f, pos[1] - 0.5f, pos[2] - 0.5f);
                    // Until here n runs from the cube's centre to the corner, so it depends on the
                    // position alone; this gives it unit length.
                    n.Normalize();
                    text += Corner(0, pos[0], pos[1], pos[2], n[0], n[1], n[2], pos[0], pos[1]);
                }
            }
        }
    }
    return text + "end\n";
}

TEST_F(TqdTest, CubeWithFlatNormalsHasFourCornersPerFace) {
    s_loadedsource_t* source = Load(Cube(true));
    ASSERT_NE(source, nullptr);
    // 6 faces times 4 corners: the two triangles of a face share two of their six corner lines,
    // and nothing is shared between faces because their normals differ.
    EXPECT_EQ(source->vertices.size(), 24u);
    EXPECT_EQ(source->faces.size(), 12u);
    EXPECT_EQ(source->meshCount, 1);
    EXPECT_EQ(source->nodeCount, 2);
    // Every face index is inside its mesh.
    const s_mesh_t& mesh = source->mesh[source->meshIndex[0]];
    for (const s_face_t& face : source->faces) {
        for (int index : {face.a, face.b, face.c}) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, mesh.vertexCount);
        }
        // The fourth corner of a face stays -1 for a triangle.
        EXPECT_EQ(face.d, -1);
    }
}

TEST_F(TqdTest, CubeWithSharedCornersUnifiesToEightVertices) {
    s_loadedsource_t* source = Load(Cube(false));
    ASSERT_NE(source, nullptr);
    // The 36 corner lines name 8 positions, each with one normal and one uv throughout, so they
    // fold together while the 12 triangles remain.
    EXPECT_EQ(source->vertices.size(), 8u);
    EXPECT_EQ(source->faces.size(), 12u);
}

TEST_F(TqdTest, WindingIsReversedAndVIsFlipped) {
    std::string text = std::string(kHeader) + "triangles\nskin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) +
                       Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) + Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_EQ(source->faces.size(), 1u);
    const s_face_t& face = source->faces[0];
    // Stored as corner 0, corner 2, corner 1.
    EXPECT_EQ(source->vertices[(size_t)face.a].position, Vector(0, 0, 0));
    EXPECT_EQ(source->vertices[(size_t)face.b].position, Vector(0, 1, 0));
    EXPECT_EQ(source->vertices[(size_t)face.c].position, Vector(1, 0, 0));
    // The file's v of 0 is stored as 1 - 0.
    EXPECT_FLOAT_EQ(source->vertices[(size_t)face.a].texCoord[1], 1.0f);
    // No weight list: one full weight on the parent node.
    EXPECT_EQ(source->vertices[0].boneweight.numbones, 1);
    EXPECT_EQ(source->vertices[0].boneweight.bone[0], 0);
    EXPECT_FLOAT_EQ(source->vertices[0].boneweight.weight[0], 1.0f);
    // Tangent along +u in the plane of the face, right-handed.
    const s_vertexinfo_t& v = source->vertices[(size_t)face.a];
    // The sign of the direction is left open, and so is that of the fourth component, which has to
    // be exactly 1 or -1.
    EXPECT_NEAR(std::fabs(v.tangentS[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(v.tangentS[2], 0.0f, 1e-5f);
    EXPECT_TRUE(v.tangentS[3] == 1.0f || v.tangentS[3] == -1.0f);
}

TEST_F(TqdTest, NullMaterialsDegenerateTrianglesAndSharedNormals) {
    std::string tri = Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) + Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) +
                      Corner(0, 0, 1, 0, 0, 0, 1, 0, 1);
    std::string text = std::string(kHeader) + "triangles\n" +
                       "NULL.TGA\n" + tri +             // consumed, no face
                       "debug/DebugEmpty\n" + tri +     // likewise
                       "skin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) +
                       Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) +  // two equal corners: dropped
                       "skin\n" + tri +
                       // Same corner with a normal 1 degree off: shares the first vertex.
                       "skin\n" + Corner(0, 0, 0, 0, 0, std::sin(0.01745f), std::cos(0.01745f), 0, 0) +
                       Corner(0, 1, 1, 0, 0, 0, 1, 1, 1) + Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_NE(source, nullptr);
    // Of five triangles, the two with null materials and the one with equal corners leave nothing
    // behind. The plain one gives 3 vertices and the last adds just the corner at 1 1 0, since its
    // tilted first corner and the one at 0 1 0 match earlier vertices.
    EXPECT_EQ(source->faces.size(), 2u);
    EXPECT_EQ(source->vertices.size(), 4u);
    // Names of null materials are not entered in the material list.
    EXPECT_EQ(g_materials.Count(), 1);
    // The shared vertex keeps the first normal.
    for (const s_vertexinfo_t& v : source->vertices) {
        if (v.position == Vector(0, 0, 0)) {
            EXPECT_EQ(v.normal, Vector(0, 0, 1));
        }
    }
}

// A corner line written again gives the vertex it gave before, unless that
// corner matches nothing, not even itself (a NaN field, a zero normal), or
// the line stands under another material.
TEST_F(TqdTest, RepeatedCornerLinesShareOnlyVerticesThatMatch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Twelve pairs that all name bone 0 and merge into one weight, so this case differs from the
    // plain one in the length of its line, about 150 characters.
    std::string longWeights = "12";
    for (int k = 0; k < 12; ++k) longWeights += " 0 0.250000";
    struct Case {
        const char* what;
        std::string corner;
        const char* secondMaterial;
        size_t vertices;
    };
    // Two triangles have six corners. A count of 5 means that the second triangle found the first
    // vertex again, 6 that it made a new one; the remaining corners all differ.
    const Case cases[] = {
        {"plain", Corner(0, 0, 0, 0, 0, 0, 1, 0, 0), "skin", 5},
        {"NaN position", Corner(0, nan, 0, 0, 0, 0, 1, 0, 0), "skin", 6},
        {"NaN normal", Corner(0, 0, 0, 0, nan, 0, 1, 0, 0), "skin", 6},
        {"zero normal", Corner(0, 0, 0, 0, 0, 0, 0, 0, 0), "skin", 6},
        {"NaN u", Corner(0, 0, 0, 0, 0, 0, 1, nan, 0), "skin", 6},
        {"other material", Corner(0, 0, 0, 0, 0, 0, 1, 0, 0), "crate", 6},
        // Too long to be remembered as text: found again through the table.
        {"long line", Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, longWeights), "skin", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessState();
        RegisterTqdReader();
        g_options.quiet = true;
        const std::string text = std::string(kHeader) + "triangles\nskin\n" + c.corner +
                                 Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) + Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) +
                                 c.secondMaterial + "\n" + c.corner + Corner(0, 2, 0, 0, 0, 0, 1, 1, 0) +
                                 Corner(0, 0, 2, 0, 0, 0, 1, 0, 1) + "end\n";
        s_loadedsource_t* source = Load(text);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->faces.size(), 2u);
        EXPECT_EQ(source->vertices.size(), c.vertices);
    }
}

// Two long corner lines that differ only near their end are two vertices.
TEST_F(TqdTest, LongCornerLinesDifferingLateStayApart) {
    std::string shared = "12";
    for (int k = 0; k < 11; ++k) shared += " 0 0.250000";
    const std::string first = Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, shared + " 0 0.250000");
    const std::string second = Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, shared + " 1 0.250000");
    // With equal lengths the lines can be told apart by their contents alone: the one differing
    // character is the bone of the last pair.
    ASSERT_EQ(first.size(), second.size());
    const std::string text = std::string(kHeader) + "triangles\nskin\n" + first + Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) +
                             Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "skin\n" + second + Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) +
                             Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "skin\n" + first + Corner(0, 2, 0, 0, 0, 0, 1, 1, 0) +
                             Corner(0, 0, 2, 0, 0, 0, 1, 0, 1) + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_NE(source, nullptr);
    // Both originals, the shared second and third corners, and the third
    // triangle's two new ones; its first corner is the first line's vertex.
    EXPECT_EQ(source->vertices.size(), 6u);
}

TEST_F(TqdTest, WeightsAreMergedSortedAndRenormalised) {
    std::string text = std::string(kHeader) + "triangles\nskin\n" +
                       Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, "2 1 0.5 1 0.5") +
                       Corner(0, 1, 0, 0, 0, 0, 1, 1, 0, "2 0 0.25 1 0.75") +
                       Corner(0, 0, 1, 0, 0, 0, 1, 0, 1, "2 0 0 1 0") + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_EQ(source->vertices.size(), 3u);
    // Vertices are recognised by position, so the test does not depend on their order.
    for (const s_vertexinfo_t& v : source->vertices) {
        if (v.position == Vector(0, 0, 0)) {
            // Bone 1 is listed twice at 0.5 and becomes one entry of 1.0.
            EXPECT_EQ(v.boneweight.numbones, 1);
            EXPECT_EQ(v.boneweight.bone[0], 1);
            EXPECT_FLOAT_EQ(v.boneweight.weight[0], 1.0f);
        } else if (v.position == Vector(1, 0, 0)) {
            ASSERT_EQ(v.boneweight.numbones, 2);
            // The largest weight comes first: bone 1 with 0.75 stands before bone 0, though the
            // line lists bone 0 first.
            EXPECT_EQ(v.boneweight.bone[0], 1);
            EXPECT_FLOAT_EQ(v.boneweight.weight[0], 0.75f);
        } else {
            // All-zero weights become equal weights.
            ASSERT_GE(v.boneweight.numbones, 1);
            EXPECT_FLOAT_EQ(v.boneweight.weight[0], 1.0f / (float)v.boneweight.numbones);
        }
    }
}

TEST_F(TqdTest, VeryLongWeightLineIsReadWhole) {
    // 1024 pairs on one line: far past any fixed line buffer.
    std::string weights = "1024";
    // The pair that matters is the last. The 1023 before it add up to 0.001023 on bone 0, so bone
    // 1 ends with 1 / 1.001023, about 0.999. A line cut short would lose that pair and leave bone
    // 0 in front.
    for (int i = 0; i < 1024; ++i) weights += i == 1023 ? " 1 1.0" : " 0 0.000001";
    std::string text = std::string(kHeader) + "triangles\nskin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, weights) +
                       Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) + Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "end\n";
    ASSERT_GT(weights.size(), 4096u);
    s_loadedsource_t* source = Load(text);
    for (const s_vertexinfo_t& v : source->vertices) {
        if (v.position == Vector(0, 0, 0)) {
            EXPECT_EQ(v.boneweight.bone[0], 1);
            EXPECT_GT(v.boneweight.weight[0], 0.99f);
        }
    }
}

TEST_F(TqdTest, TwoMaterialsMakeTwoMeshesWithFacesGroupedByMaterial) {
    std::string text = std::string(kHeader) + "triangles\n" + "a\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) +
                       Corner(0, 1, 0, 0, 0, 0, 1, 1, 0) + Corner(0, 0, 1, 0, 0, 0, 1, 0, 1) + "b\n" +
                       Corner(0, 5, 0, 0, 0, 0, 1, 0, 0) + Corner(0, 6, 0, 0, 0, 0, 1, 1, 0) +
                       Corner(0, 5, 1, 0, 0, 0, 1, 0, 1) + "a\n" + Corner(0, 0, 0, 2, 0, 0, 1, 0, 0) +
                       Corner(0, 1, 0, 2, 0, 0, 1, 1, 0) + Corner(0, 0, 1, 2, 0, 0, 1, 0, 1) + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_EQ(source->meshCount, 2);
    EXPECT_EQ(source->meshIndex[0], 0);
    EXPECT_EQ(source->meshIndex[1], 1);
    // The third triangle returns to material a and is stored ahead of b's: mesh 0 has faces 0 and
    // 1 with vertices 0 to 5, and mesh 1 starts at face 2 and vertex 6.
    EXPECT_EQ(source->mesh[0].faceCount, 2);
    EXPECT_EQ(source->mesh[0].firstFace, 0);
    EXPECT_EQ(source->mesh[1].faceCount, 1);
    EXPECT_EQ(source->mesh[1].firstFace, 2);
    EXPECT_EQ(source->mesh[1].firstVertex, 6);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(source->vertices[(size_t)v].material, 0);
}

TEST_F(TqdTest, ExtraTextureCoordinatesInVersion3) {
    // The header's own version line is skipped and replaced. In the tails, 1 0 1.0 is one full
    // weight on bone 0, and what follows carries the extra pair, 0.5 and 0.25 for the first
    // corner.
    std::string text = std::string("version 3\n") + (kHeader + 10) + "triangles\nskin\n" +
                       Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, "1 0 1.0 2 0.5 0.25") +
                       Corner(0, 1, 0, 0, 0, 0, 1, 1, 0, "1 0 1.0 2 0.5 0.5") +
                       Corner(0, 0, 1, 0, 0, 0, 1, 0, 1, "1 0 1.0 2 0.5 0.75") + "end\n";
    s_loadedsource_t* source = Load(text);
    ASSERT_EQ(source->version, 3);
    ASSERT_EQ(source->vertices.size(), 3u);
    // Every vertex carries the second set, in the source's list beside the
    // vertices; the sets it lacks stay zero.
    constexpr size_t kExtra = s_loadedsource_t::kExtraTexCoordSets;
    // One flat list with a fixed stride: extra set s of vertex v is at v * kExtra + s. Extra set 0
    // is the vertex's second set, as the first lies in the vertex itself, which is why
    // numTexCoords is 2 with one pair added.
    ASSERT_EQ(source->extraTexCoords.size(), 3 * kExtra);
    std::vector<float> second;
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(source->vertices[v].numTexCoords, 2);
        EXPECT_FLOAT_EQ(source->extraTexCoords[v * kExtra].x, 0.5f);
        second.push_back(source->extraTexCoords[v * kExtra].y);
        for (size_t set = 1; set < kExtra; ++set) EXPECT_EQ(source->extraTexCoords[v * kExtra + set].x, 0.0f);
    }
    // Sorted, so that the comparison does not depend on the order of the vertices.
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

struct BadCase {
    const char* what;
    std::string text;
    std::string message;
};

TEST_F(TqdTest, MalformedFilesStopWithTheirMessage) {
    std::string tri = "skin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0) + Corner(0, 1, 0, 0, 0, 0, 1, 1, 0);
    // Versions 0 and 4 are refused on either side of the 1 and 3 used elsewhere. In the tail 2 0
    // 0.5 1 the second pair lacks its weight, and in 2 0 0.5 the pair is missing whole; the 1 in
    // both messages is its index, counted from 0.
    const BadCase cases[] = {
        {"version 4", "version 4\n", "bad version\n"},
        {"version 0", "version 0\n", "bad version\n"},
        {"truncated in a triangle", std::string(kHeader) + "triangles\n" + tri, "error on g_szLine"},
        {"missing weight", std::string(kHeader) + "triangles\nskin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, "2 0 0.5 1"),
         "Bone weight 1 not found\n13 "},
        {"missing bone id", std::string(kHeader) + "triangles\nskin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, "2 0 0.5"),
         "Bone ID 1 not found\n13 "},
        {"bogus parent", std::string(kHeader) + "triangles\nskin\n" + Corner(7, 0, 0, 0, 0, 0, 1, 0, 0),
         "bogus bone index\n13 "},
        {"bogus weight bone", std::string(kHeader) + "triangles\nskin\n" + Corner(0, 0, 0, 0, 0, 0, 1, 0, 0, "1 9 1"),
         "bogus bone index\n13 "},
        {"short vertex line", std::string(kHeader) + "triangles\nskin\n0 1 2 3 4 5\n", "(13): vertex line needs"},
    };
    for (const BadCase& c : cases) {
        log_.text.clear();
        ResetProcessState();
        RegisterTqdReader();
        g_options.quiet = true;
        std::string text = LoadFails(c.text);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(TqdTest, MissingFileReturnsNoSourceAndUnknownCommandWarns) {
    // A file that cannot be opened gives a null source and a log message, not a fatal exit.
    EXPECT_EQ(Load_Source((dir_ + "/absent.tqd").c_str()), nullptr);
    EXPECT_NE(log_.text.find("could not open file"), std::string::npos);
    log_.text.clear();
    // The unknown command costs a warning, but the load goes on and still returns a source, even
    // with no triangles in the file.
    ASSERT_NE(Load("version 1\nbogus 3\n"), nullptr);
    EXPECT_NE(log_.text.find("unknown studio command \"bogus\""), std::string::npos);
}

// Vertex lines are read ahead on other threads in windows; whatever the
// cuts, the source (and any failure) must be the one read line by line.
class TqdReadAheadTest : public TqdTest {
protected:
    void TearDown() override {
        // Put back so that later tests do not load with the limits chosen here.
        SetParallelThreadLimit(0);
        SetTqdReadAheadBytes(0);
        TqdTest::TearDown();
    }

    struct Result {
        std::string console;
        std::string vertices, faces;  // the source's records as bytes
        // Stands for a load that ended without an exit, so it cannot be mistaken for an exit
        // status of 0 or 255.
        int status = -1;
    };

    Result LoadWith(const std::string& text, unsigned threads, size_t windowBytes) {
        ResetProcessState();
        RegisterTqdReader();
        g_options.quiet = true;
        SetParallelThreadLimit(threads);
        SetTqdReadAheadBytes(windowBytes);
        log_.text.clear();
        Result result;
        try {
            // The records are copied out as bytes because the next call resets the process state
            // before it loads again.
            if (s_loadedsource_t* source = Load(text)) {
                result.vertices.assign(reinterpret_cast<const char*>(source->vertices.data()),
                                       source->vertices.size() * sizeof(s_vertexinfo_t));
                result.faces.assign(reinterpret_cast<const char*>(source->faces.data()),
                                    source->faces.size() * sizeof(s_face_t));
            }
        } catch (const ProcessExit& e) {
            result.status = e.Status();
        }
        // Reached after a normal load and after a failure alike, so warnings and fatal messages
        // are both compared.
        result.console = log_.text;
        return result;
    }

    void ExpectSameAsInTurn(const std::string& text) {
        // One thread gives the reading in turn, the reference for the runs below. Both sides write
        // to the same path, so messages that name the file can be compared as they are.
        const Result inTurn = LoadWith(text, 1, 0);
        // A window of 1 byte is shorter than any line and 97 bytes hold just a few, so cuts can
        // fall inside a triangle, while 4096 takes in many lines. The 0 is the value the reference
        // run passes too.
        for (size_t window : {size_t(1), size_t(97), size_t(4096), size_t(0)}) {
            SCOPED_TRACE(window);
            const Result ahead = LoadWith(text, 6, window);
            EXPECT_EQ(ahead.status, inTurn.status);
            EXPECT_EQ(ahead.console, inTurn.console);
            // Comparing bytes also tells 0 from -0. EXPECT_TRUE around the comparison keeps a
            // failure from printing the raw records.
            EXPECT_TRUE(ahead.vertices == inTurn.vertices);
            EXPECT_TRUE(ahead.faces == inTurn.faces);
        }
    }
};

// Many triangles with every kind of line: comments, null materials,
// repeated corners, weights to merge and renormalise, long weight lists,
// extra texture coordinates, and all three line ends.
std::string MixedVersion3Model(const std::string& badLine = "", int badAt = -1) {
    std::string text = std::string(kHeader);
    // Replaces the nine characters of version 1 and leaves the newline after them.
    text.replace(0, 9, "version 3");
    text += "triangles\n";
    const char* materials[] = {"skin", "null.bmp", "crate", "skin"};
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (int t = 0; t < 300; ++t) {
        text += materials[t % 4];
        text += ends[t % 3];
        if (t % 7 == 0) text += "// a comment between lines\n";
        for (int k = 0; k < 3; ++k) {
            const int id = t * 3 + k;
            // The bad line takes the place of one corner, counted over all triangles: 696 is 232 *
            // 3, the first corner of triangle 232. The default of -1 matches no corner.
            if (id == badAt) {
                text += badLine + "\n";
                continue;
            }
            // Every fifth triangle repeats corners of the one before.
            const int at = (t % 5 == 4) ? id - 3 : id;
            std::string weights;
            // The corner number chooses the weights. Case 2 names bone 1 at 0.5 and 0.25, to be
            // merged into 0.75; case 3 alternates two bones over twenty pairs that come to 0.5
            // each; the default writes no list and leaves the corner to its parent node.
            switch (at % 4) {
                case 1: weights = "2 1 0.25 0 0.75"; break;
                case 2: weights = "3 1 0.5 1 0.25 0 0.25"; break;
                case 3:
                    weights = "20";
                    for (int w = 0; w < 20; ++w) weights += w % 2 ? " 1 0.05" : " 0 0.05";
                    break;
                default: break;
            }
            // The extra floats follow the weight list, so a corner without weights first needs a
            // count of 0, or the 2 would be read as the number of weights.
            if (at % 6 == 0) weights += (weights.empty() ? "0 " : " ") + std::string("2 0.5 0.25");
            // The remainder and the quotient by 17 give each number a position of its own: 20
            // lands at x 1.5, y -2 and z 1. Corners therefore coincide just where the fifth
            // triangles repeat them.
            std::string line = Corner(at % 2, float(at % 17) * 0.5f, float(at % 5) - 2.0f, float(at / 17),
                                      0, 0, 1, float(at % 3) * 0.5f, 0.25f, weights);
            // Takes off the newline that Corner adds so that another line end can follow. The end
            // depends on at and k: the first corner of a triangle gets a newline, the second a
            // lone carriage return, the third both. A repeated corner is thus the same text down
            // to its end.
            line.pop_back();
            text += line + ends[(at + k) % 3];
        }
    }
    return text + "end\n";
}

TEST_F(TqdReadAheadTest, GivesTheSourceOfTheInTurnReading) {
    const std::string text = MixedVersion3Model();
    const Result inTurn = LoadWith(text, 1, 0);
    ASSERT_EQ(inTurn.status, -1) << inTurn.console;
    // Keeps two empty results from passing as equal.
    EXPECT_GT(inTurn.vertices.size(), 100 * sizeof(s_vertexinfo_t));
    ExpectSameAsInTurn(text);
}

// Stretches where nearly every line repeats an earlier one are read in
// turn, the others ahead; switching between them changes nothing.
TEST_F(TqdReadAheadTest, RepeatingAndUniqueStretchesGiveTheInTurnSource) {
    std::string text = std::string(kHeader) + "triangles\n";
    for (int stretch = 0; stretch < 3; ++stretch)
        for (int t = 0; t < 200; ++t) {
            text += stretch == 1 ? "crate\n" : "skin\n";
            for (int k = 0; k < 3; ++k) {
                // Repeating stretches walk a strip of 12 corners; the middle
                // one has a corner of its own on every line.
                const int id = stretch == 1 ? 3 * t + k : (t + k) % 12;
                text += Corner(id % 2, float(id % 7), float(id / 7) + float(stretch == 1) * 50, float(id % 3), 0, 0,
                               1, float(id % 5) * 0.25f, 0.5f, id % 4 == 1 ? "2 0 0.25 1 0.75" : "");
            }
        }
    text += "end\n";
    const Result inTurn = LoadWith(text, 1, 0);
    ASSERT_EQ(inTurn.status, -1) << inTurn.console;
    ExpectSameAsInTurn(text);
}

TEST_F(TqdReadAheadTest, BadLinesFailAsInTurn) {
    // Corners of triangles with a real material (every fourth from 1 is null).
    const std::pair<const char*, int> cases[] = {
        {"7 0 0 0 0 0 1 0 0", 696},                 // bogus parent
        {"0 0 0 0 0 0 1 0 0 2 0 0.5 9 0.5", 697},   // bogus weight bone
        {"0 0 0 0 0 0 1 0 0 2 0 0.5 1", 698},       // a weight missing
        {"0 0 0 0 0 0 1 0 0 0 4 0.5 0.5", 705},     // an extra float missing
        {"0 1 2 3 4 5", 706},                       // short line
        {"end", 500},                               // the block ends early
    };
    // Corner 500 is the last of triangle 166, so the word end closes the block there with a
    // triangle unfinished.
    for (const auto& [line, at] : cases) {
        SCOPED_TRACE(line);
        // Makes sure that the line does stop the reading in turn, since two loads that both
        // succeed would compare equal as well.
        EXPECT_EQ(LoadWith(MixedVersion3Model(line, at), 1, 0).status, 255);
        ExpectSameAsInTurn(MixedVersion3Model(line, at));
    }
}

}  // namespace
