/*
 * Checks the big-endian copies made of compiled mesh, vertex, physics and model files. Most tests
 * build a little-endian image in memory, swap it, undo the swap through a plan made from the
 * original, and then look at chosen words, bytes and text in the copy. Images with impossible
 * sizes or offsets must be refused. The last test works on real files in a temporary folder and
 * shows which copies get written and how a refusal ends the compile. Log listeners are registered
 * by address, so each is unregistered before it goes out of scope.
 */
#include "compiler/output/byteswapfiles.h"
#include "compiler/output/optimize.h"
#include "compiler/output/records/optimisedmesh.h"
#include "compiler/output/records/physicsfile.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/records/studioprocbones.h"
#include "compiler/state/compileoptions.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Joins the logged messages into one string with nothing between them, so a test can search for a
// phrase.
struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Reads four bytes in host order. The memcpy allows an unaligned offset. Nothing checks the range,
// so at + 4 must not pass the end of the vector.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
// Reverses the four bytes: 0x01020304 becomes 0x04030201. A word read from the copy is compared
// with this form of the original value.
uint32_t Swapped(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// Swaps with the file's swapper, then applies the plan made from the
// little-endian image to the copy: it must give the original back.
std::vector<uint8_t> SwapAndCheckRoundTrip(const std::vector<uint8_t>& le, FileSwapper swapper,
                                           bool (*planner)(const void*, size_t, SwapPlan*, std::string*)) {
    std::vector<uint8_t> be(le.size() + 4096);
    const int size = swapper(be.data(), int(be.size()), le.data(), int(le.size()));
    EXPECT_EQ(size, int(le.size()));
    // A negative return cast to size_t would become a huge size, so it is raised to 0 first.
    be.resize(size_t(std::max(size, 0)));
    SwapPlan plan;
    std::string why;
    // The plan has to come from the little-endian image, because its counts and offsets are
    // readable in host order. This function returns a value, so the ASSERT macros, which need a
    // void function, cannot be used here.
    EXPECT_TRUE(planner(le.data(), le.size(), &plan, &why)) << why;
    std::vector<uint8_t> back(be.size());
    if (!be.empty()) ApplySwapPlan(plan, back.data(), be.data(), be.size());
    EXPECT_EQ(back, le);
    return be;
}

// Six vertices share three bones in the pairs 0-1, 1-2 and 2-0, with weights that add up to 1. LOD
// 0 draws four triangles over all six vertices; LOD 1 draws two and leaves vertex 5 out.
VtxModelInput TwoLodModel() {
    VtxModelInput input;
    input.checksum = 0x01020304;
    input.lods.resize(2);
    input.lods[1].switchPoint = 12.0f;
    input.lods[1].replacements = {{0, "lod1skin"}};
    VtxMesh mesh;
    for (int i = 0; i < 6; ++i) {
        VtxVertex v;
        v.numbones = 2;
        v.bone[0] = uint8_t(i % 3);
        v.bone[1] = uint8_t((i + 1) % 3);
        v.weight[0] = 0.75f;
        v.weight[1] = 0.25f;
        input.vertices.push_back(v);
    }
    mesh.vertexCount = 6;
    mesh.lods.resize(2);
    mesh.lods[0].faces = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}};
    mesh.lods[1].faces = {{0, 1, 2}, {2, 3, 4}};
    input.bodyParts.resize(1);
    input.bodyParts[0].models.resize(1);
    input.bodyParts[0].models[0].meshes.push_back(mesh);
    // One flag word per bone: the vertices use bone indices 0 to 2, so three are needed.
    input.boneFlags.assign(3, 0x3FC00u);
    return input;
}

TEST(X360, OptimisedMeshCopySwapsEveryRecordAndSwapsBack) {
    VtxBuildResult built;
    BuildOptimisedMeshFile(TwoLodModel(), kVtxVariantDX90, &built);
    const std::vector<uint8_t> be = SwapAndCheckRoundTrip(built.file, SwapOptimisedMeshFile, PlanOptimisedMeshSwap);
    // Stops here if the image is too short for the fixed offsets read below.
    ASSERT_GE(be.size(), 36u);
    EXPECT_EQ(Word(be, 0), Swapped(7));
    EXPECT_EQ(Word(be, 16), Swapped(0x01020304));
    // maxBonesPerStrip is 16 bits: 53 as 00 35.
    EXPECT_EQ(be[8], 0);
    // Swapping these bytes as part of a 32-bit word would put bytes 11 and 10 here instead, so the
    // check tells a 16-bit swap from a 32-bit one.
    EXPECT_EQ(be[9], 53);
    // The replacement name is text and stays as written.
    const std::string text(be.begin(), be.end());
    EXPECT_NE(text.find("lod1skin"), std::string::npos);
}

TEST(X360, VertexFileCopy) {
    // Header, one fix-up, two vertices, two tangents.
    std::vector<uint8_t> le(64 + 12 + 2 * 48 + 2 * 16, 0);
    const int32_t words[] = {RecordMagic('I', 'D', 'S', 'V'), 4, 0x11223344, 1, 2};
    std::memcpy(le.data(), words, sizeof words);
    const int32_t tail[] = {1, 64, 76, 76 + 96};
    std::memcpy(le.data() + 48, tail, sizeof tail);
    // Each float holds its own offset, so a word that ends up in the wrong place differs from its
    // neighbours.
    for (size_t i = 76; i < le.size(); i += 4) {
        const float f = float(i);
        std::memcpy(le.data() + i, &f, 4);
    }
    // These two bytes lie in one word, offsets 88 to 91. A word swap would bring the 1 to offset
    // 88, where the test expects the 7 to remain.
    le[76 + 12] = 7;  // bone byte of the first vertex
    le[76 + 15] = 1;  // numbones
    const std::vector<uint8_t> be = SwapAndCheckRoundTrip(le, SwapVertexFile, PlanVertexFileSwap);
    EXPECT_EQ(std::string(be.begin(), be.begin() + 4), "VSDI");
    EXPECT_EQ(be[76 + 12], 7);  // bytes stay
    EXPECT_EQ(Word(be, 76 + 16), Swapped(Word(le, 76 + 16)));
    // The last word of the last tangent, at offset 200, shows that the swap reaches the end of the
    // file.
    EXPECT_EQ(Word(be, le.size() - 4), Swapped(Word(le, le.size() - 4)));
}

TEST(X360, PhysicsFileCopyKeepsTheTextAndTheSolidMagic) {
    // Layout: a 16-byte header, a size and 56 solid bytes, a size of 0, then the text from offset
    // 80 and its closing zero. With 22 characters of text the file is 103 bytes long, not a
    // multiple of four.
    std::vector<uint8_t> le(16, 0);
    const int32_t header[] = {16, 0, 2, 0x55667788};
    std::memcpy(le.data(), header, 16);
    const int32_t solidBytes = 56;
    le.insert(le.end(), reinterpret_cast<const uint8_t*>(&solidBytes), reinterpret_cast<const uint8_t*>(&solidBytes) + 4);
    std::vector<uint8_t> solid(56, 0);
    std::memcpy(solid.data(), "TQPS", 4);
    // Puts a different number in the low byte of each word after the magic: 4, 8 and so on up to
    // 52.
    for (size_t i = 4; i < solid.size(); i += 4) solid[i] = uint8_t(i);
    le.insert(le.end(), solid.begin(), solid.end());
    const int32_t empty = 0;  // a solid written with no bytes
    le.insert(le.end(), reinterpret_cast<const uint8_t*>(&empty), reinterpret_cast<const uint8_t*>(&empty) + 4);
    const std::string text = "solid {\n\"index\" \"0\"\n}\n";
    le.insert(le.end(), text.begin(), text.end());
    le.push_back(0);
    const std::vector<uint8_t> be = SwapAndCheckRoundTrip(le, SwapPhysicsFile, PlanPhysicsFileSwap);
    EXPECT_EQ(Word(be, 8), Swapped(2));
    EXPECT_EQ(Word(be, 16), Swapped(56));
    EXPECT_EQ(std::string(be.begin() + 20, be.begin() + 24), "TQPS");
    EXPECT_EQ(Word(be, 24), Swapped(Word(le, 24)));
    // The end is moved back by one to leave out the closing zero byte.
    EXPECT_EQ(std::string(be.end() - 1 - long(text.size()), be.end() - 1), text);

    // A solid that claims more bytes than the file holds is refused.
    std::vector<uint8_t> bad = le;
    // 1048576 bytes against a file of 103; it replaces the first solid's size at offset 16.
    const int32_t huge = 1 << 20;
    std::memcpy(bad.data() + 16, &huge, 4);
    std::vector<uint8_t> out(bad.size() + 4096);
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    // A refusal returns 0. The output buffer is larger than the input, so lack of room for a
    // same-size copy is not the cause.
    EXPECT_EQ(SwapPhysicsFile(out.data(), int(out.size()), bad.data(), int(bad.size())), 0);
    LoggingSystem_UnregisterLoggingListener(&listener);
}

// A small model image: header, extension header, two bones (one jiggle),
// a hitbox set of two boxes, one animation with frames, a body part with
// one model and mesh, one texture and its skin table.
std::vector<uint8_t> SmallModel() {
    // The buffer starts as zeros, so a field not set below reads 0. The records end at byte 1712,
    // well inside the 4096, and the vector is cut to that length only after the last write through
    // the pointers into it.
    std::vector<uint8_t> f(4096, 0);
    auto* h = reinterpret_cast<studiohdr_t*>(f.data());
    h->id = IDSTUDIOHEADER;
    h->version = STUDIO_VERSION;
    h->checksum = 0x0A0B0C0D;
    std::strcpy(h->name, "x.mdl");
    h->studiohdr2index = 408;
    int32_t at = 408 + 256;
    // Hands out the next free offset without a bounds check. The sizes asked for are all multiples
    // of four, so each record starts on a word boundary.
    auto claim = [&](int32_t bytes) {
        const int32_t start = at;
        at += bytes;
        return start;
    };
    h->numbones = 2;
    h->boneindex = claim(2 * 216);
    auto* bones = reinterpret_cast<mstudiobone_t*>(f.data() + h->boneindex);
    bones[0].parent = -1;
    bones[1].parent = 0;
    bones[1].flags = 0x400;
    bones[1].proctype = STUDIO_PROC_JIGGLE;
    const int32_t jiggle = claim(120);
    // The offset counts from the bone's own record, not from the file start: the jiggle data at
    // 1096 less bone 1 at 880 gives 216.
    bones[1].procindex = jiggle - (h->boneindex + 216);
    reinterpret_cast<mstudiojigglebone_t*>(f.data() + jiggle)->flags = 3;
    h->numhitboxsets = 1;
    h->hitboxsetindex = claim(12);
    auto* set = reinterpret_cast<mstudiohitboxset_t*>(f.data() + h->hitboxsetindex);
    set->numhitboxes = 2;
    const int32_t boxes = claim(2 * 68);
    // Counted from the set record: 1228 - 1216 = 12. The animation, model and mesh offsets below
    // are likewise relative to the record that holds them.
    set->hitboxindex = boxes - h->hitboxsetindex;
    auto* box = reinterpret_cast<mstudiobbox_t*>(f.data() + boxes);
    box[0].bone = 1;
    box[0].boxwords[0] = 0x01020304;
    h->numlocalanim = 1;
    h->localanimindex = claim(48);
    auto* anim = reinterpret_cast<mstudioanimdesc_t*>(f.data() + h->localanimindex);
    anim->numframes = 2;
    anim->numbones = 2;
    anim->fps = 30.0f;
    // Four entries of 24 bytes, enough for 2 frames of 2 bones.
    const int32_t frames = claim(4 * 24);
    anim->animindex = frames - h->localanimindex;
    reinterpret_cast<float*>(f.data() + frames)[0] = 1.5f;
    h->numtextures = 1;
    h->textureindex = claim(64);
    h->numskinref = 1;
    h->numskinfamilies = 1;
    h->skinindex = claim(4);
    h->numbodyparts = 1;
    h->bodypartindex = claim(16);
    auto* part = reinterpret_cast<mstudiobodyparts_t*>(f.data() + h->bodypartindex);
    part->nummodels = 1;
    const int32_t model = claim(48);
    part->modelindex = model - h->bodypartindex;
    auto* m = reinterpret_cast<mstudiomodel_t*>(f.data() + model);
    m->nummeshes = 1;
    const int32_t mesh = claim(72);
    m->meshindex = mesh - model;
    reinterpret_cast<mstudiomesh_t*>(f.data() + mesh)->numvertices = 3;
    h->length = at;
    f.resize(size_t(at));
    return f;
}

TEST(X360, ModelCopyBeginsWithTheSwappedMagicAndKeepsTheHitboxWords) {
    const std::vector<uint8_t> le = SmallModel();
    const std::vector<uint8_t> be = SwapAndCheckRoundTrip(le, SwapModelFile, PlanModelFileSwap);
    ASSERT_EQ(be.size(), le.size());
    EXPECT_EQ(std::string(be.begin(), be.begin() + 4), "TSDI");
    EXPECT_EQ(Word(be, 4), Swapped(49));
    const auto* h = reinterpret_cast<const studiohdr_t*>(le.data());
    // The set's file offset plus its relative offset: 1216 + 12 = 1228.
    const size_t boxes = size_t(h->hitboxsetindex + reinterpret_cast<const mstudiohitboxset_t*>(le.data() + h->hitboxsetindex)->hitboxindex);
    EXPECT_EQ(Word(be, boxes), Swapped(1));                   // bone: swapped
    // The value 0x01020304 reads differently when reversed, so an unwanted swap here would show.
    EXPECT_EQ(Word(be, boxes + 36), Word(le, boxes + 36));    // box words: as written
    const size_t jiggle = size_t(h->boneindex + 216 + reinterpret_cast<const mstudiobone_t*>(le.data() + h->boneindex + 216)->procindex);
    EXPECT_EQ(Word(be, jiggle), Swapped(3));
    const auto* anim = reinterpret_cast<const mstudioanimdesc_t*>(le.data() + h->localanimindex);
    EXPECT_EQ(Word(be, size_t(h->localanimindex + anim->animindex)), Swapped(Word(le, size_t(h->localanimindex + anim->animindex))));

    // Counts that point outside the file are refused, never followed.
    struct Spoil {
        size_t offset;
        int32_t value;
    };
    // Each case damages one field in a new copy of the good model. With 1 << 24 bones of 216 bytes
    // the table would take 3623878656 bytes, more than a signed 32-bit size can hold, and an index
    // of -8 points before the image.
    for (const Spoil& s : {Spoil{offsetof(studiohdr_t, numbones), 1 << 24}, Spoil{offsetof(studiohdr_t, boneindex), -8},
                           Spoil{offsetof(studiohdr_t, length), 1 << 30}, Spoil{offsetof(studiohdr_t, numbodyparts), 9999}}) {
        std::vector<uint8_t> bad = le;
        std::memcpy(bad.data() + s.offset, &s.value, 4);
        SwapPlan plan;
        std::string why;
        EXPECT_FALSE(PlanModelFileSwap(bad.data(), bad.size(), &plan, &why)) << s.offset;
        // A refusal must also give a reason.
        EXPECT_FALSE(why.empty());
    }
}

class X360Files : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        // Set after the reset, so the flag is applied to the fresh state.
        g_options.quiet = true;
        dir = MakeTempDirectory();
    }
    void TearDown() override {
        RemoveTempDirectory(dir);
        ResetProcessState();
    }
    // The folder and name are joined as they are, so dir has to end with a separator.
    bool Exists(const std::string& name) { return bool(std::ifstream(dir + name)); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next call. Binary mode keeps newline bytes unchanged.
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    std::string dir;
};

TEST_F(X360Files, CopiesOnlyWhatExistsAndOnlyTheDx90Mesh) {
    VtxBuildResult built;
    BuildOptimisedMeshFile(TwoLodModel(), kVtxVariantDX90, &built);
    Write("m.mdl", SmallModel());
    Write("m.dx90.vtx", built.file);
    Write("m.dx80.vtx", built.file);
    Write("m.sw.vtx", built.file);
    // -1 means that no ProcessExit was thrown; the first run must leave it so.
    int status = -1;
    try {
        WriteXbox360Copies((dir + "m.mdl").c_str());
    } catch (const ProcessExit& exit) {
        status = exit.Status();
    }
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(Exists("m.360.mdl"));
    EXPECT_TRUE(Exists("m.360.vtx"));
    EXPECT_FALSE(Exists("m.360.phy"));  // no .phy, no copy, no message
    EXPECT_FALSE(Exists("m.360.vvd"));
    EXPECT_FALSE(Exists("m.dx80.360.vtx"));
    EXPECT_FALSE(Exists("m.360.dx80.vtx"));

    // A source its swapper refuses stops the compile.
    Write("m.vvd", {1, 2, 3});
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    try {
        WriteXbox360Copies((dir + "m.mdl").c_str());
    } catch (const ProcessExit& exit) {
        status = exit.Status();
    }
    // Placed after the catch, so it runs whether or not the exit was thrown.
    LoggingSystem_UnregisterLoggingListener(&listener);
    EXPECT_EQ(status, 255);
    EXPECT_NE(listener.text.find("Aborted byteswap on '" + dir + "m.vvd':"), std::string::npos);
}

}  // namespace
