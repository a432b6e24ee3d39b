/*
 * Checks the optimised mesh files of a model, from input built in memory to bytes on disk. Small
 * helpers make the input, BuildOptimisedMeshFile turns it into one variant's bytes, and the tests
 * look at those bytes at fixed offsets or through ReadOptimisedMeshFile. RunCatching turns a fatal
 * exit into a status and hands over the console text. The last tests go through WriteVtxFiles,
 * which obeys the process-wide g_options, so their fixture resets the state before and after. The
 * thread limit is global too, and the test that changes it leaves it at 0.
 */
#include "compiler/output/optimize.h"
#include "compiler/output/records/optimisedmesh.h"
#include "compiler/output/vtxreader.h"
#include "compiler/output/vtxwriter.h"
#include "compiler/state/compileoptions.h"
#include "compiler/state/compilestate.h"
#include "compiler/state/parallel.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace OptimisedMesh;


namespace {

struct CaptureListener : ILoggingListener {
    std::string text;
    // Messages are joined without separators, so a test can search for text that spans several
    // calls.
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Runs fn and returns the exit status it ended with (-1 when it returned),
// with the console text.
int RunCatching(const std::function<void()>& fn, std::string* console = nullptr) {
    // The listener is local, so it must be unregistered before the function returns. Only
    // ProcessExit is caught; a normal return and an exit both go on to the unregistering below.
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    int status = -1;
    try {
        fn();
    } catch (const ProcessExit& exit) {
        status = exit.Status();
    }
    LoggingSystem_UnregisterLoggingListener(&listener);
    // Assigns instead of appending, so one string can serve several runs in a test and holds only
    // the last one's text.
    if (console) *console = listener.text;
    return status;
}

VtxVertex MakeVertex(float x, float y, std::vector<std::pair<int, float>> weights) {
    VtxVertex v;
    v.position = Vector(x, y, 0);
    // numbones follows from the list, and bone and weight are filled up to it, so the list must
    // fit those arrays. The tests pass at most three pairs.
    v.numbones = uint8_t(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        v.bone[i] = uint8_t(weights[i].first);
        v.weight[i] = weights[i].second;
    }
    return v;
}

// A model of one body part, one model and one mesh over all the vertices.
VtxModelInput OneMeshModel(std::vector<VtxVertex> vertices, std::vector<VtxFace> faces, int lods = 1) {
    VtxModelInput input;
    input.checksum = 0x12345678;
    input.lods.resize(size_t(lods));
    for (int l = 0; l < lods; ++l) input.lods[size_t(l)].switchPoint = float(l) * 10.0f;
    VtxMesh mesh;
    // The count is taken here because vertices is moved into the input further down and cannot be
    // relied on after that.
    mesh.vertexCount = int32_t(vertices.size());
    mesh.lods.resize(size_t(lods));
    // Every LOD starts with the same faces; a test that wants them to differ edits the input
    // afterwards.
    for (auto& lod : mesh.lods) lod.faces = faces;
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    input.vertices = std::move(vertices);
    input.textureNames = {"skin"};
    input.textureFlags = {0};
    input.skinReferences = 1;
    input.skinTable = {0};
    input.boneFlags.assign(64, 0x3FC00u);  // every bone used by every LOD
    return input;
}

template <class T>
T At(const std::vector<uint8_t>& file, size_t offset) {
    // The records are packed and may start at odd offsets such as 73, so the bytes are copied out
    // instead of being cast in place. The whole of T has to lie within the file.
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

// A triangle with its corners rotated so the smallest comes first (the
// winding is kept).
std::array<int, 3> Canonical(int a, int b, int c) {
    // For example (2, 0, 1) gives (0, 1, 2), while the reversed (2, 1, 0) gives (0, 2, 1), so a
    // flipped triangle is still told apart. The corners are expected to be distinct.
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

std::vector<std::array<int, 3>> SortedTriangles(const std::vector<VtxFace>& faces) {
    // Sorting takes the order of the faces out of the comparison, while a vector keeps repeats, so
    // a triangle written twice shows up. The fourth corner is left out, which makes this a check
    // for triangles only.
    std::vector<std::array<int, 3>> out;
    for (const VtxFace& f : faces) out.push_back(Canonical(f.a, f.b, f.c));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::array<int, 3>> SortedTriangles(const std::vector<VtxPrimitive>& prims) {
    std::vector<std::array<int, 3>> out;
    for (const VtxPrimitive& p : prims) out.push_back(Canonical(p.a, p.b, p.c));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Vtx, SingleTriangleOnOneBoneGivesTheExactDx90File) {
    // All three vertices hang on bone 5 alone, so one bone slot is enough, and the model's bone
    // number 5 cannot be mistaken for slot 0.
    VtxModelInput input = OneMeshModel(
        {MakeVertex(0, 0, {{5, 1.0f}}), MakeVertex(1, 0, {{5, 1.0f}}), MakeVertex(0, 1, {{5, 1.0f}})}, {{0, 1, 2}});
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    const std::vector<uint8_t>& f = built.file;

    // Sections in order with no gaps: header 36, body part 8, model 8, LOD 12,
    // mesh 9, strip group 33, strip 35, 3 vertices 27, 3 indices 6, one bone
    // change 8, no names or replacements, one list header 8, no topology.
    ASSERT_EQ(f.size(), 190u);
    const FileHeader_t h = At<FileHeader_t>(f, 0);
    // The unary plus yields a plain value: EXPECT_EQ binds references, and a field of a packed
    // record cannot be bound to one.
    EXPECT_EQ(+h.version, 7);
    EXPECT_EQ(+h.vertCacheSize, 24);
    EXPECT_EQ(+h.maxBonesPerStrip, 53);
    EXPECT_EQ(+h.maxBonesPerFace, 9);
    EXPECT_EQ(+h.maxBonesPerVert, 3);
    EXPECT_EQ(+h.checkSum, 0x12345678);
    EXPECT_EQ(+h.numLODs, 1);
    EXPECT_EQ(+h.numBodyParts, 1);
    EXPECT_EQ(+h.bodyPartOffset, 36);
    EXPECT_EQ(+h.materialReplacementListOffset, 182);

    // From here on an offset counts from the record that holds it: 36 + 8 = 44 for the model, 44 +
    // 8 = 52 for the LOD, 52 + 12 = 64 for the mesh and 64 + 9 = 73 for the strip group.
    const BodyPartHeader_t bp = At<BodyPartHeader_t>(f, 36);
    EXPECT_EQ(+bp.numModels, 1);
    EXPECT_EQ(+bp.modelOffset, 8);
    const ModelHeader_t model = At<ModelHeader_t>(f, 44);
    EXPECT_EQ(+model.numLODs, 1);
    EXPECT_EQ(+model.lodOffset, 8);
    const ModelLODHeader_t lod = At<ModelLODHeader_t>(f, 52);
    EXPECT_EQ(+lod.numMeshes, 1);
    EXPECT_EQ(+lod.meshOffset, 12);
    EXPECT_EQ(+lod.switchPoint, 0.0f);
    const MeshHeader_t mesh = At<MeshHeader_t>(f, 64);
    EXPECT_EQ(+mesh.numStripGroups, 1);
    EXPECT_EQ(+mesh.stripGroupHeaderOffset, 9);
    EXPECT_EQ(+mesh.flags, 0);

    const StripGroupHeader_t g = At<StripGroupHeader_t>(f, 73);
    EXPECT_EQ(+g.numVerts, 3);
    EXPECT_EQ(+g.vertOffset, 141 - 73);
    EXPECT_EQ(+g.numIndices, 3);
    EXPECT_EQ(+g.indexOffset, 168 - 73);
    EXPECT_EQ(+g.numStrips, 1);
    EXPECT_EQ(+g.stripOffset, 106 - 73);
    EXPECT_EQ(+g.flags, STRIPGROUP_IS_HWSKINNED);
    EXPECT_EQ(+g.numTopologyIndices, 0);
    // An empty section still gets a position, here the end of the file: 190 - 73 = 117.
    EXPECT_EQ(+g.topologyOffset, 190 - 73);

    const StripHeader_t s = At<StripHeader_t>(f, 106);
    EXPECT_EQ(+s.numIndices, 3);
    EXPECT_EQ(+s.indexOffset, 0);
    EXPECT_EQ(+s.numVerts, 3);
    EXPECT_EQ(+s.vertOffset, 0);
    EXPECT_EQ(+s.numBones, 1);
    EXPECT_EQ(+s.flags, STRIP_IS_TRILIST);
    EXPECT_EQ(+s.numBoneStateChanges, 1);
    EXPECT_EQ(+s.boneStateChangeOffset, 174 - 106);
    EXPECT_EQ(+s.numTopologyIndices, 0);
    EXPECT_EQ(+s.topologyOffset, 0);

    // The test leaves the vertex order open, so the file's indices are turned back into mesh
    // vertices before the triangle is compared. Canonical then accepts any rotation but not the
    // opposite winding.
    std::vector<int> seenMeshVertex;
    for (int i = 0; i < 3; ++i) {
        const Vertex_t v = At<Vertex_t>(f, 141 + 9 * size_t(i));
        EXPECT_EQ(+v.numBones, 1);
        EXPECT_EQ(+v.boneWeightIndex[0], 0);
        EXPECT_EQ(+v.boneWeightIndex[1], 1);
        EXPECT_EQ(+v.boneWeightIndex[2], 2);
        // Hardware slot 0 holds bone 5; unused slots are 0 in a hardware group.
        EXPECT_EQ(+v.boneID[0], 0);
        EXPECT_EQ(+v.boneID[1], 0);
        EXPECT_EQ(+v.boneID[2], 0);
        seenMeshVertex.push_back(v.origMeshVertID);
    }
    std::vector<int> triangle;
    for (int i = 0; i < 3; ++i) triangle.push_back(seenMeshVertex[At<uint16_t>(f, 168 + 2 * size_t(i))]);
    EXPECT_EQ(Canonical(triangle[0], triangle[1], triangle[2]), (std::array<int, 3>{0, 1, 2}));

    // This record links the two numberings: the vertices say slot 0, and slot 0 is loaded with
    // bone 5.
    const BoneStateChangeHeader_t change = At<BoneStateChangeHeader_t>(f, 174);
    EXPECT_EQ(+change.hardwareID, 0);
    EXPECT_EQ(+change.newBoneID, 5);
    const MaterialReplacementListHeader_t list = At<MaterialReplacementListHeader_t>(f, 182);
    EXPECT_EQ(+list.numReplacements, 0);
    EXPECT_EQ(+list.replacementOffset, 0);  // the (empty) end of the replacement headers

    EXPECT_EQ(built.sizes.bodyParts, 8);
    EXPECT_EQ(built.sizes.verts, 27);
    // This figure runs from the bone changes to the end of the file, so its 16 bytes are one
    // change of 8 and the list header of 8.
    EXPECT_EQ(built.sizes.boneChanges, 190 - 174);
    EXPECT_EQ(built.sizes.everything, 190);
}

TEST(Vtx, VariantHeadersCarryTheirLimits) {
    VtxModelInput input = OneMeshModel(
        {MakeVertex(0, 0, {{0, 1.0f}}), MakeVertex(1, 0, {{0, 1.0f}}), MakeVertex(0, 1, {{0, 1.0f}})}, {{0, 1, 2}});
    struct Case {
        const VtxVariant* variant;
        int cache, perStrip;
        uint8_t groupFlags;
    };
    // The software variant of a model with bones has no hardware group.
    for (const Case& c : {Case{&kVtxVariantSW, 512, 512, 0}, Case{&kVtxVariantDX80, 24, 16, STRIPGROUP_IS_HWSKINNED},
                          Case{&kVtxVariantDX90, 24, 53, STRIPGROUP_IS_HWSKINNED}}) {
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, *c.variant, &built);
        VtxReadFile read;
        std::string why;
        // The lines below index into read, so a failed read has to end the test here, with the
        // reader's reason.
        ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, &why)) << why;
        EXPECT_EQ(read.header.vertCacheSize, c.cache) << c.variant->suffix;
        EXPECT_EQ(read.header.maxBonesPerStrip, c.perStrip) << c.variant->suffix;
        const VtxReadMesh& mesh = read.bodyParts[0].models[0].lods[0].meshes[0];
        ASSERT_EQ(mesh.stripGroups.size(), 1u);
        EXPECT_EQ(mesh.stripGroups[0].flags, c.groupFlags) << c.variant->suffix;
        if (!c.groupFlags) {
            EXPECT_EQ(mesh.stripGroups[0].verts[0].boneID[1], 255);  // model bones, unused 255
        }
    }
}

// A grid of quads split into triangles, its bones laid out in bands so that
// the 16-bone strips of the older variant must split, some vertices on
// three bones, and the middle rows moved by a flex.
VtxModelInput GridModel(int side, int bones) {
    std::vector<VtxVertex> vertices;
    std::vector<VtxFace> faces;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            // Columns are shared out over the bones: with side 16 and 40 bones, x = 1 gives 40 /
            // 17 = 2 and x = 16 gives 640 / 17 = 37. Dividing by side + 1 keeps the result below
            // bones.
            const int bone = (x * bones) / (side + 1);
            // Tested first, so a vertex that fits both patterns, such as x + y = 15, gets three
            // bones. The modulo wraps the neighbours round to bone 0; with one or two bones it
            // repeats a bone on the same vertex.
            if ((x + y) % 5 == 0)
                vertices.push_back(MakeVertex(float(x), float(y), {{bone, 0.5f}, {(bone + 1) % bones, 0.3f}, {(bone + 2) % bones, 0.2f}}));
            else if ((x + y) % 3 == 0)
                vertices.push_back(MakeVertex(float(x), float(y), {{bone, 0.6f}, {(bone + 1) % bones, 0.4f}}));
            else
                vertices.push_back(MakeVertex(float(x), float(y), {{bone, 1.0f}}));
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // v is the corner with the lowest number. With side 2 and v = 0 the triangles are (0,
            // 1, 4) and (0, 4, 3), which share the diagonal and turn the same way.
            const int v = y * (side + 1) + x;
            faces.push_back({v, v + 1, v + side + 2});
            faces.push_back({v, v + side + 2, v + side + 1});
        }
    VtxModelInput input = OneMeshModel(vertices, faces);
    VtxMesh& mesh = input.bodyParts[0].models[0].meshes[0];
    // There is one entry per vertex, and only row side / 2 is marked: for side 16 that is row 8,
    // vertices 136 to 152. The triangles on either side of it touch flexed vertices and the others
    // do not.
    mesh.flexed.assign(vertices.size(), 0);
    for (int x = 0; x <= side; ++x) mesh.flexed[size_t((side / 2) * (side + 1) + x)] = 1;
    return input;
}

// The variants' meshes are built together on many threads, sharing what
// their builds have in common; each file and the console must come out as
// when its variant is built alone on one. The cases take the shared faces
// for every variant, for some, and for none.
TEST(Vtx, BuildingTheVariantsTogetherGivesEachFileAsAlone) {
    const auto twoMeshesTwoParts = [](VtxModelInput input) {
        // second is a copy with its own face list, so reversing it leaves the first mesh as it
        // was. The order of the faces is reversed, not their winding.
        VtxMesh second = input.bodyParts[0].models[0].meshes[0];
        std::reverse(second.lods[0].faces.begin(), second.lods[0].faces.end());
        input.bodyParts[0].models[0].meshes.push_back(second);
        input.bodyParts.push_back(input.bodyParts[0]);
        return input;
    };
    struct Case {
        const char* name;
        std::function<void(VtxModelInput&)> change;
    };
    const Case cases[] = {
        {"middle rows flexed", [](VtxModelInput&) {}},
        {"nothing flexed", [](VtxModelInput& in) { in.bodyParts[0].models[0].meshes[0].flexed.clear(); }},
        {"everything flexed",
         [](VtxModelInput& in) {
             std::vector<uint8_t>& flexed = in.bodyParts[0].models[0].meshes[0].flexed;
             std::fill(flexed.begin(), flexed.end(), uint8_t(1));
         }},
        {"boneless corners",
         [](VtxModelInput& in) {
             in.bodyParts[0].models[0].meshes[0].flexed.clear();
             // With the 289 vertices of this grid, the step picks 7, 104 and 201.
             for (size_t v = 7; v < in.vertices.size(); v += 97) in.vertices[v].numbones = 0;
         }},
    };
    const std::vector<const VtxVariant*> variants = {&kVtxVariantSW, &kVtxVariantDX80, &kVtxVariantDX90};
    for (const Case& c : cases) {
        VtxModelInput input = GridModel(16, 40);
        // The change has to come before the doubling, so that all four meshes carry it.
        c.change(input);
        input = twoMeshesTwoParts(input);
        SetParallelThreadLimit(1);
        std::vector<std::vector<uint8_t>> alone;
        std::vector<std::string> aloneConsole;
        for (const VtxVariant* variant : variants) {
            VtxBuildResult built;
            aloneConsole.emplace_back();
            RunCatching([&] { BuildOptimisedMeshFile(input, *variant, &built); }, &aloneConsole.back());
            alone.push_back(built.file);
        }
        EXPECT_NE(alone[1], alone[2]) << c.name;  // the bone limits tell the hardware variants apart
        for (unsigned threads : {1u, 3u, 16u}) {
            SetParallelThreadLimit(threads);
            // Run is called with no listener attached and Finish with one. Text has to come out of
            // Finish, for the variant asked for, or it would be missing from the comparison.
            VtxFilesBuild together;
            together.Run(input, variants);
            for (size_t v = 0; v < variants.size(); ++v) {
                std::vector<uint8_t> file;
                std::string console;
                RunCatching([&] { file = together.Finish(v).file; }, &console);
                // Compared inside EXPECT_TRUE, so a mismatch reports the case and the thread count
                // and not two whole files.
                EXPECT_TRUE(file == alone[v]) << c.name << ": " << variants[v]->suffix << " on " << threads << " threads";
                EXPECT_EQ(console, aloneConsole[v]) << c.name << ": " << variants[v]->suffix;
            }
        }
    }
    // The limit would otherwise stay at 16 for the tests after this one.
    SetParallelThreadLimit(0);
}

TEST(Vtx, ReadingBackGivesEveryTriangleOnceWithItsWindingAndTheRightBones) {
    VtxModelInput input = GridModel(24, 40);
    // 24 x 24 quads make 1152 triangles. The list is made once, since every variant has to hold
    // the same set however its strips are split.
    const std::vector<std::array<int, 3>> expected = SortedTriangles(input.bodyParts[0].models[0].meshes[0].lods[0].faces);
    for (const VtxVariant* variant : {&kVtxVariantSW, &kVtxVariantDX80, &kVtxVariantDX90}) {
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, *variant, &built);
        VtxReadFile read;
        std::string why;
        ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, &why)) << why;
        const VtxReadMesh& mesh = read.bodyParts[0].models[0].lods[0].meshes[0];
        EXPECT_EQ(SortedTriangles(VtxMeshPrimitives(mesh)), expected) << variant->suffix;

        // Every vertex of every strip names, through the strip's bone-state
        // changes (hardware) or directly, exactly the bones of its .vvd vertex.
        int strips = 0;
        for (const VtxReadStripGroup& g : mesh.stripGroups) {
            const bool hardware = g.flags & STRIPGROUP_IS_HWSKINNED;
            for (const VtxReadStrip& s : g.strips) {
                ++strips;
                if (hardware) {
                    EXPECT_LE(int(s.boneStateChanges.size()), int(read.header.maxBonesPerStrip));
                }
                // A strip covers a run of its group's index list, so the walk starts at
                // indexOffset and not at 0.
                for (int32_t i = s.indexOffset; i < s.indexOffset + s.numIndices; ++i) {
                    const Vertex_t& v = g.verts[g.indices[size_t(i)]];
                    // origMeshVertID counts within the mesh. It can index input.vertices directly
                    // because the only mesh starts at vertex 0.
                    const VtxVertex& w = input.vertices[v.origMeshVertID];
                    ASSERT_EQ(v.numBones, w.numbones);
                    for (int k = 0; k < v.numBones; ++k) {
                        int bone = v.boneID[k];
                        if (hardware) {
                            ASSERT_LT(size_t(bone), s.boneStateChanges.size());
                            // Entry n of the list must load slot n, which is what lets the slot
                            // number serve as the index.
                            EXPECT_EQ(s.boneStateChanges[size_t(bone)].hardwareID, bone);
                            bone = s.boneStateChanges[size_t(bone)].newBoneID;
                        }
                        // boneWeightIndex[k] says which of the source vertex's bones stands at
                        // place k, so the order in the file may differ from the input.
                        EXPECT_EQ(bone, w.bone[v.boneWeightIndex[k]]) << variant->suffix;
                    }
                }
            }
        }
        if (variant == &kVtxVariantDX80) {
            EXPECT_GT(strips, 2);  // 40 bones cannot fit 16 slots
        }
    }
}

TEST(Vtx, FlexedFacesGoToTheFlexedGroupAndOlderHardwareTakesOnlySingleBoneOnes) {
    // Triangles 0 and 1 touch flexed vertices; triangle 1 (and 2, 3) use
    // vertex 3, the only one on two bones.
    VtxModelInput input = OneMeshModel({MakeVertex(0, 0, {{0, 1.0f}}), MakeVertex(1, 0, {{0, 1.0f}}),
                                        MakeVertex(0, 1, {{0, 1.0f}}), MakeVertex(1, 1, {{0, 0.5f}, {1, 0.5f}}),
                                        MakeVertex(0, 2, {{1, 1.0f}}), MakeVertex(1, 2, {{1, 1.0f}})},
                                       {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}});
    input.bodyParts[0].models[0].meshes[0].flexed = {1, 1, 0, 0, 0, 0};
    struct Expect {
        const VtxVariant* variant;
        std::vector<uint8_t> groupFlags;
        bool manyBoneWarning;
    };
    const uint8_t HW = STRIPGROUP_IS_HWSKINNED, FLEX = STRIPGROUP_IS_FLEXED;
    // DX90 puts triangles 0 and 1 in the flexed hardware group and 2 and 3 in the plain one. DX80
    // keeps only triangle 0 in the flexed hardware group: triangle 1 has a corner on two bones and
    // goes to a third group, flexed but without hardware skinning.
    for (const Expect& e : {Expect{&kVtxVariantDX90, {uint8_t(FLEX | HW), HW}, true},
                            Expect{&kVtxVariantDX80, {uint8_t(FLEX | HW), HW, FLEX}, true}}) {
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, *e.variant, &built);
        VtxReadFile read;
        ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, nullptr));
        const VtxReadMesh& mesh = read.bodyParts[0].models[0].lods[0].meshes[0];
        std::vector<uint8_t> flags;
        for (const VtxReadStripGroup& g : mesh.stripGroups) {
            flags.push_back(g.flags);
            if (g.flags == (FLEX | HW) && e.variant == &kVtxVariantDX80) {
                for (const Vertex_t& v : g.verts) EXPECT_EQ(v.numBones, 1);
            }
        }
        EXPECT_EQ(flags, e.groupFlags) << e.variant->suffix;
        EXPECT_EQ(built.flexedVertsWithManyBones > 0, e.manyBoneWarning) << e.variant->suffix;
    }
    // A LOD whose flex switch is off has no flexed group.
    input.lods[0].flexSwitch = false;
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    VtxReadFile read;
    ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, nullptr));
    const VtxReadMesh& mesh = read.bodyParts[0].models[0].lods[0].meshes[0];
    ASSERT_EQ(mesh.stripGroups.size(), 1u);
    EXPECT_EQ(mesh.stripGroups[0].flags, HW);
}

TEST(Vtx, RemovedMeshKeepsItsHeaderAndReplacementNamesAreStoredOnce) {
    VtxModelInput input = OneMeshModel(
        {MakeVertex(0, 0, {{0, 1.0f}}), MakeVertex(1, 0, {{0, 1.0f}}), MakeVertex(0, 1, {{0, 1.0f}})}, {{0, 1, 2}}, 3);
    input.bodyParts[0].models[0].meshes[0].lods[1].removed = true;
    input.bodyParts[0].models[0].meshes[0].lods[1].faces.clear();
    input.lods[1].replacements = {{0, "shared"}, {0, "other"}};
    input.lods[2].replacements = {{0, "shared"}};
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    VtxReadFile read;
    std::string why;
    ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, &why)) << why;
    const VtxReadModel& model = read.bodyParts[0].models[0];
    ASSERT_EQ(model.lods.size(), 3u);
    EXPECT_EQ(model.lods[0].meshes[0].stripGroups.size(), 1u);
    // The header stays with no strip groups under it, so the mesh keeps its position in every LOD.
    ASSERT_EQ(model.lods[1].meshes.size(), 1u);
    EXPECT_EQ(model.lods[1].meshes[0].stripGroups.size(), 0u);
    EXPECT_EQ(model.lods[2].switchPoint, 20.0f);
    // There is one list per LOD, including LOD 0, whose list is empty.
    ASSERT_EQ(read.replacements.size(), 3u);
    EXPECT_TRUE(read.replacements[0].empty());
    ASSERT_EQ(read.replacements[1].size(), 2u);
    EXPECT_EQ(read.replacements[1][0].name, "shared");
    EXPECT_EQ(read.replacements[2][0].name, "shared");
    // "shared\0other\0": each distinct name once.
    const std::string file(built.file.begin(), built.file.end());
    // The first and last occurrence agree when the name is there once. They would agree as well if
    // it were missing, which the next check rules out.
    EXPECT_EQ(file.find("shared"), file.rfind("shared"));
    // The length 13 (6 + 1 + 5 + 1) is given because the literal holds zero bytes.
    EXPECT_NE(file.find(std::string("shared\0other\0", 13)), std::string::npos);
}

TEST(Vtx, QuadModelsWriteQuadListsWithTopology) {
    // 3x3 quads: only the middle one has all four corners on four quads.
    std::vector<VtxVertex> vertices;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) vertices.push_back(MakeVertex(float(x), float(y), {{0, 1.0f}}));
    std::vector<VtxFace> faces;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const int v = y * 4 + x;
            // The corners go round the quad: for v = 0 they are 0, 1, 5, 4. The middle quad is
            // number 4 and has v = 5.
            faces.push_back({v, v + 1, v + 5, v + 4});
        }
    VtxModelInput input = OneMeshModel(vertices, faces);
    input.quadPrimitives = true;
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    VtxReadFile read;
    ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, nullptr));
    const VtxReadMesh& mesh = read.bodyParts[0].models[0].lods[0].meshes[0];
    ASSERT_EQ(mesh.stripGroups.size(), 1u);
    const VtxReadStripGroup& g = mesh.stripGroups[0];
    EXPECT_EQ(g.flags, 0);  // quads take the software path
    ASSERT_EQ(g.strips.size(), 1u);
    EXPECT_EQ(g.strips[0].flags, STRIP_IS_QUADLIST_EXTRA);  // the corner quads are irregular
    // 9 quads of 4 corners give 36 indices. The topology has as many entries, one per quad edge,
    // with 0xFFFF where no quad lies across it.
    EXPECT_EQ(g.strips[0].numIndices, 36);
    EXPECT_EQ(g.topology.size(), 36u);
    EXPECT_EQ(g.strips[0].numTopologyIndices, 36);
    const std::vector<VtxPrimitive> prims = VtxMeshPrimitives(mesh);
    ASSERT_EQ(prims.size(), faces.size());
    // Nothing is sorted here: the quads have to come back in the order they went in. The fourth
    // corner is compared too, which SortedTriangles would not see.
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(prims[i].a, faces[i].a);
        EXPECT_EQ(prims[i].d, faces[i].d);
    }
    // The middle quad (4) has a neighbour across every edge.
    for (int e = 0; e < 4; ++e) EXPECT_NE(g.topology[4 * 4 + size_t(e)], 0xFFFF);
    EXPECT_EQ(g.topology[0], 0xFFFF);  // quad 0 has nothing below it
}

TEST(Vtx, TidyMergesRepeatedBonesAndMovesZeroWeightsToTheEnd) {
    struct Case {
        std::vector<std::pair<int, float>> in;
        std::vector<std::pair<int, float>> out;
    };
    // In the first case bone 3 gets 0.5 + 0.25 = 0.75 and bone 4 moves up to the second place. In
    // the second, bone 1 with weight 0 no longer counts, and numbones falls to 1.
    const std::vector<Case> cases = {
        {{{3, 0.5f}, {3, 0.25f}, {4, 0.25f}}, {{3, 0.75f}, {4, 0.25f}}},
        {{{1, 0.0f}, {2, 1.0f}}, {{2, 1.0f}}},
        {{{1, 0.5f}, {2, 0.0f}, {3, 0.5f}}, {{1, 0.5f}, {3, 0.5f}}},
        {{{7, 1.0f}}, {{7, 1.0f}}},
    };
    for (const Case& c : cases) {
        VtxVertex v = MakeVertex(0, 0, c.in);
        TidyVertexBoneWeights(&v);
        ASSERT_EQ(v.numbones, c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(v.bone[i], c.out[i].first);
            EXPECT_FLOAT_EQ(v.weight[i], c.out[i].second);
        }
        // A second pass must change nothing. The whole arrays are compared, including the places
        // past numbones.
        VtxVertex again = v;
        TidyVertexBoneWeights(&again);
        EXPECT_EQ(std::memcmp(again.weight, v.weight, sizeof v.weight), 0);
        EXPECT_EQ(std::memcmp(again.bone, v.bone, sizeof v.bone), 0);
        EXPECT_EQ(again.numbones, v.numbones);
    }
}

TEST(Vtx, InputTooLargeForTheFormatStopsTheCompile) {
    struct Case {
        const char* name;
        std::function<void(VtxModelInput&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"mesh past 16-bit indices",
         [](VtxModelInput& in) {
             // vertexCount is raised along with the vertices, so corner 69999 lies inside the mesh
             // and the 16-bit limit is what stops the build.
             in.vertices.resize(70000, in.vertices[0]);
             in.bodyParts[0].models[0].meshes[0].vertexCount = 70000;
             in.bodyParts[0].models[0].meshes[0].lods[0].faces = {{0, 1, 69999}};
         },
         "at most 65536 per mesh"},
        {"four bones on a vertex",
         [](VtxModelInput& in) { in.vertices[0].numbones = 4; },
         "too many bones/vert (4) : MAX_NUM_BONES_PER_VERT needs to be upped"},
        {"corner outside its mesh",
         [](VtxModelInput& in) { in.bodyParts[0].models[0].meshes[0].lods[0].faces = {{0, 1, 3}}; },
         "outside its mesh"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh model, so a rule broken by one case does not carry over to the
        // next.
        VtxModelInput input = OneMeshModel(
            {MakeVertex(0, 0, {{0, 1.0f}}), MakeVertex(1, 0, {{0, 1.0f}}), MakeVertex(0, 1, {{0, 1.0f}})},
            {{0, 1, 2}});
        c.spoil(input);
        std::string console;
        VtxBuildResult built;
        EXPECT_EQ(RunCatching([&] { BuildOptimisedMeshFile(input, kVtxVariantDX90, &built); }, &console), 255)
            << c.name;
        EXPECT_NE(console.find(c.message), std::string::npos) << c.name << ": " << console;
    }
}

TEST(Vtx, HostileFilesAreRefusedByTheReader) {
    VtxModelInput input = GridModel(4, 4);
    VtxBuildResult built;
    BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
    VtxReadFile read;
    // The intact file has to be accepted first, or the refusals below would prove nothing.
    ASSERT_TRUE(ReadOptimisedMeshFile(built.file.data(), built.file.size(), &read, nullptr));
    // Every truncation is refused, never read past.
    for (size_t size = 0; size < built.file.size(); size += 7)
        EXPECT_FALSE(ReadOptimisedMeshFile(built.file.data(), size, &read, nullptr)) << size;
    // A strip group index past its vertices.
    std::vector<uint8_t> bad = built.file;
    // The first strip group follows the header, one body part, one model, one LOD and one mesh,
    // which makes 73. indexOffset counts from there, so the two bytes overwrite the group's first
    // index.
    const int32_t groupAt = 36 + 8 + 8 + 12 + 9;
    const StripGroupHeader_t g = At<StripGroupHeader_t>(bad, size_t(groupAt));
    const uint16_t huge = 0xFFFF;
    std::memcpy(bad.data() + groupAt + g.indexOffset, &huge, 2);
    std::string why;
    EXPECT_FALSE(ReadOptimisedMeshFile(bad.data(), bad.size(), &read, &why));
    EXPECT_NE(why.find("index"), std::string::npos);
    // Body parts that all point at the same models many times over.
    bad = built.file;
    // 1048576 body part records of 8 bytes would take 8 MiB, far more than this small grid's file.
    const int32_t count = 1 << 20;
    std::memcpy(bad.data() + offsetof(FileHeader_t, numBodyParts), &count, 4);
    EXPECT_FALSE(ReadOptimisedMeshFile(bad.data(), bad.size(), &read, nullptr));
}

// --- files on disk

std::string ReadFile(const std::string& path, bool* exists) {
    // A missing file and an empty one both give an empty string; exists tells them apart.
    std::ifstream in(path, std::ios::binary);
    *exists = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VtxFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset before a test gives it known options to start from, and the one in TearDown
        // keeps its settings from reaching the next test.
        ResetProcessState();
        dir = MakeTempDirectory();
    }
    void TearDown() override {
        RemoveTempDirectory(dir);
        ResetProcessState();
    }
    std::string dir;
};

TEST_F(VtxFiles, VariantsAreWrittenExactlyWhenTheOptionsAskForThem) {
    struct Case {
        bool dx8, fastBuild;
        bool sw, dx80;
    };
    for (const Case& c : {Case{true, false, true, true}, Case{true, true, false, false}, Case{false, false, false, false}}) {
        // Clears the options of the case before, so it has to come ahead of the assignments below.
        ResetProcessState();
        g_options.supportsDX8 = c.dx8;
        g_options.fastBuild = c.fastBuild;
        g_options.quiet = true;
        VtxModelInput input = GridModel(3, 2);
        // The stem differs per case (m10, m11, m00), so a file left by an earlier case cannot pass
        // for output of this one.
        const std::string stem = dir + "m" + std::to_string(int(c.dx8)) + std::to_string(int(c.fastBuild));
        ASSERT_EQ(RunCatching([&] { WriteVtxFiles(input, stem.c_str()); }), -1);
        bool sw, dx80, dx90;
        ReadFile(stem + ".sw.vtx", &sw);
        ReadFile(stem + ".dx80.vtx", &dx80);
        const std::string bytes = ReadFile(stem + ".dx90.vtx", &dx90);
        EXPECT_EQ(sw, c.sw);
        EXPECT_EQ(dx80, c.dx80);
        EXPECT_TRUE(dx90);
        VtxBuildResult built;
        BuildOptimisedMeshFile(input, kVtxVariantDX90, &built);
        EXPECT_EQ(bytes, std::string(built.file.begin(), built.file.end()));
    }
}

TEST_F(VtxFiles, ReportLinesAndFatalChecks) {
    VtxModelInput input = GridModel(3, 2);
    std::string console;
    // With DX8 off only the .dx90 file is written, so the report has a single heading to look for.
    g_options.supportsDX8 = false;
    const std::string stem = dir + "model";
    ASSERT_EQ(RunCatching([&] { WriteVtxFiles(input, stem.c_str()); }, &console), -1);
    EXPECT_NE(console.find("---------------------\nGenerating optimized mesh \"" + stem + ".dx90.vtx\":\n"),
              std::string::npos);
    EXPECT_NE(console.find("body parts:         8 bytes\n"), std::string::npos);
    EXPECT_NE(console.find("everything:   "), std::string::npos);

    // A vertex on a bone its LOD does not mark.
    VtxModelInput mismarked = GridModel(3, 2);
    // This grid does put vertices on bone 1: x = 2 gives 2 * 2 / 4 = 1.
    mismarked.boneFlags[1] = 0;
    EXPECT_EQ(RunCatching([&] { WriteVtxFiles(mismarked, stem.c_str()); }, &console), 255);
    EXPECT_NE(console.find("Mismarked Bone flag"), std::string::npos);

    // A LOD removing a material the model does not have.
    VtxModelInput missing = GridModel(3, 2);
    missing.textureNames = {"Models/Skin"};
    // The first name differs from Models/Skin in case and in the slash and still counts as a
    // match, so only nosuch is reported.
    missing.lods[0].removedMaterials = {"models\\skin", "nosuch"};
    EXPECT_EQ(RunCatching([&] { WriteVtxFiles(missing, stem.c_str()); }, &console), 255);
    EXPECT_EQ(console.find("\"models\\skin\" doesn't match"), std::string::npos);
    EXPECT_NE(console.find("\"nosuch\" doesn't match any of the materals in the model\n"
                           "possible materials in model:\n\t\"Models/Skin\"\n"),
              std::string::npos);
    EXPECT_NE(console.find("Exiting due to errors"), std::string::npos);

    // An output that cannot be opened.
    const std::string blocked = dir + "no/such/folder/model";
    EXPECT_EQ(RunCatching([&] { WriteVtxFiles(input, blocked.c_str()); }, &console), 255);
    EXPECT_NE(console.find("Can't open \"" + blocked + ".dx90.vtx\" for writing!"), std::string::npos);
}

TEST_F(VtxFiles, DumpsWriteOneTriangleListPerLod) {
    g_options.supportsDX8 = false;
    g_options.dump = true;
    // The "writing" line is expected even though quiet is set.
    g_options.quiet = true;
    VtxModelInput input = GridModel(2, 1);
    const std::string stem = dir + "model";
    std::string console;
    ASSERT_EQ(RunCatching([&] { WriteVtxFiles(input, stem.c_str()); }, &console), -1);
    EXPECT_NE(console.find("writing " + stem + ".dx90.glview.lod0\n"), std::string::npos);
    bool exists;
    const std::string text = ReadFile(stem + ".dx90.glview.lod0", &exists);
    ASSERT_TRUE(exists);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 * 4);  // 8 triangles of 4 lines
    // rfind limited to position 0 tests the beginning of the text, which has to open with a line
    // holding the corner count 3.
    EXPECT_EQ(text.rfind("3\n", 0), 0u);
}

}  // namespace
