// The big-endian copies of a whole compile: a model with bones, hitboxes,
// animations, a collision model and two LODs, compiled with and without
// -x360.
#include "compiler/output/byteswapfiles.h"
#include "compiler/output/records/vertexfile.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// All the sources share this chain of nodes, so a bone number means the same bone in each of them.
const char* kNodes =
    "version 1\n"
    "nodes\n"
    "0 \"root\" -1\n"
    "1 \"arm\" 0\n"
    "2 \"hand\" 1\n"
    "end\n";

// Offsets are relative to the parent: arm sits 10 above root and hand 5 above arm, at height 15,
// where Body puts its hand vertices. Only arm's last angle changes with the frame, 0.25 per frame,
// so a single frame is the rest pose.
std::string Skeleton(int frames) {
    std::ostringstream out;
    out << "skeleton\n";
    for (int f = 0; f < frames; ++f)
        out << "time " << f << "\n0 0 0 0 0 0 0\n1 0 0 10 0 0 " << 0.25f * float(f) << "\n2 0 0 5 0 0 0\n";
    out << "end\n";
    return out.str();
}

std::string Body() {
    // Vertices with a trailing "2 2 0.75 1 0.25" have two links: 0.75 on hand and 0.25 on arm. The
    // ones on hand are those the script's replacebone changes, which gives the second LOD vertices
    // of its own.
    return std::string(kNodes) + Skeleton(1) +
           "triangles\n"
           "skin\n"
           "1 0 0 10 0 0 1 0 0\n"
           "1 1 0 10 0 0 1 1 0\n"
           "2 0 0 15 0 0 1 0 1 2 2 0.75 1 0.25\n"
           "skin\n"
           "2 0 0 15 0 0 1 0 1 2 2 0.75 1 0.25\n"
           "2 1 0 15 0 0 1 1 1\n"
           "1 1 0 10 0 0 1 1 0\n"
           "end\n";
}

// A unit cube on the root bone, for the collision model.
std::string Cube() {
    std::ostringstream out;
    out << kNodes << Skeleton(1) << "triangles\n";
    // Corner numbers hold the coordinates in their bits, x in bit 0, y in bit 1 and z in bit 2, so
    // corner 5 is (1, 0, 1). Each quad is cut into two triangles from its first corner: 0, 2, 3, 1
    // becomes 0 2 3 and 0 3 1. The corner order makes every face point outward, so keep it when
    // editing.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : tris) {
            out << "skin\n";
            for (int c : t) out << "0 " << (c & 1) << " " << ((c >> 1) & 1) << " " << ((c >> 2) & 1) << " 0 0 1 0 0\n";
        }
    }
    out << "end\n";
    return out.str();
}

// The two kinds of run differ only in the -x360 argument, so any difference in the files written
// comes from that option.
CompileResult Compile(bool x360) {
    const std::string script =
        "$modelname \"test.mdl\"\n"
        "$body body \"body.tqd\"\n"
        "$hbox 0 arm 0 -1 -1 1 1 1\n"
        "$hbox 1 hand -0.5 -0.5 0 0.5 0.5 2\n"
        "$lod 10 {\n  replacebone hand arm\n}\n"
        "$sequence idle \"body.tqd\"\n"
        "$sequence wave \"wave.tqd\" loop fps 15\n"
        "$collisionmodel \"cube.tqd\" {\n  $mass 5\n}\n";
    std::vector<std::string> args;
    if (x360) args.push_back("-x360");
    args.push_back("test.qc");
    return RunCompile({{"test.qc", script},
                       {"body.tqd", Body()},
                       {"wave.tqd", std::string(kNodes) + Skeleton(3)},
                       {"cube.tqd", Cube()}},
                      args);
}

std::vector<uint8_t> Bytes(const CompileResult& result, const std::string& path) {
    const auto found = result.writtenFiles.find(path);
    if (found == result.writtenFiles.end()) {
        // ADD_FAILURE doesn't end the function, so the empty vector goes back to the caller, which
        // must check the size before reading from it.
        ADD_FAILURE() << path << " was not written";
        return {};
    }
    return std::vector<uint8_t>(found->second.begin(), found->second.end());
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    // Copies the bytes because the offset need not be aligned. There is no range check: at + 4
    // must not exceed the size.
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
uint32_t Swapped(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

std::vector<std::string> CopiesWritten(const CompileResult& result) {
    std::vector<std::string> copies;
    for (const auto& [path, bytes] : result.writtenFiles)
        if (path.find(".360.") != std::string::npos) copies.push_back(path);
    return copies;
}

TEST(X360Compile, CopiesSwapBackToTheWrittenFilesByteForByte) {
    const CompileResult result = Compile(true);
    ASSERT_EQ(result.status, 0) << result.console;
    // The comparison includes order, so it relies on writtenFiles being walked in path order.
    EXPECT_EQ(CopiesWritten(result), (std::vector<std::string>{"game/models/test.360.mdl", "game/models/test.360.phy",
                                                               "game/models/test.360.vtx", "game/models/test.360.vvd"}));
    // The other meshes are written, but only the dx90 one is copied.
    EXPECT_EQ(result.writtenFiles.count("game/models/test.dx80.vtx"), 1u);
    EXPECT_EQ(result.writtenFiles.count("game/models/test.sw.vtx"), 1u);

    using Planner = bool (*)(const void*, size_t, SwapPlan*, std::string*);
    const struct {
        const char* original;
        const char* copy;
        Planner plan;
    } files[] = {
        {"test.mdl", "test.360.mdl", PlanModelFileSwap},
        {"test.vvd", "test.360.vvd", PlanVertexFileSwap},
        {"test.dx90.vtx", "test.360.vtx", PlanOptimisedMeshSwap},
        {"test.phy", "test.360.phy", PlanPhysicsFileSwap},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.copy);
        const std::vector<uint8_t> le = Bytes(result, std::string("game/models/") + file.original);
        const std::vector<uint8_t> be = Bytes(result, std::string("game/models/") + file.copy);
        ASSERT_FALSE(le.empty());
        ASSERT_EQ(be.size(), le.size());
        // Copy and original must differ, since an empty plan applied to an unchanged copy would
        // pass the swap-back check below.
        EXPECT_NE(be, le);
        SwapPlan plan;
        std::string why;
        // The plan is made from the little-endian original, whose counts and offsets can be read
        // on this host, and is then applied to the copy. Reversing bytes twice restores them, so
        // the same plan turns the copy back.
        ASSERT_TRUE(file.plan(le.data(), le.size(), &plan, &why)) << why;
        std::vector<uint8_t> back(be.size());
        ApplySwapPlan(plan, back.data(), be.data(), be.size());
        EXPECT_TRUE(back == le) << "swapping the copy back does not give the original";
    }

    const std::vector<uint8_t> mdl = Bytes(result, "game/models/test.360.mdl");
    ASSERT_GE(mdl.size(), 8u);
    // The id's letters IDST come out reversed, and the version 49, 0x00000031, reads as
    // 0x31000000.
    EXPECT_EQ(std::string(mdl.begin(), mdl.begin() + 4), "TSDI");
    EXPECT_EQ(Word(mdl, 4), Swapped(49));

    // The vertex copy swaps the vertices LOD 1 adds after LOD 0's too.
    const std::vector<uint8_t> vvd = Bytes(result, "game/models/test.vvd");
    const std::vector<uint8_t> vvd360 = Bytes(result, "game/models/test.360.vvd");
    ASSERT_GE(vvd.size(), sizeof(vertexFileHeader_t));
    vertexFileHeader_t header;
    std::memcpy(&header, vvd.data(), sizeof header);
    ASSERT_EQ(header.numLODs, 2);
    const int64_t vertices = (header.tangentDataStart - header.vertexDataStart) / int64_t(sizeof(mstudiovertex_t));
    // Without vertices beyond LOD 0's, the check on the last vertex would prove nothing about the
    // ones LOD 1 adds.
    ASSERT_GT(vertices, header.numLODVertexes[0]);
    // Within the 48-byte vertex the position follows 16 bytes of bone weights, and z is 8 bytes
    // into it.
    const size_t lastPosition = size_t(header.vertexDataStart + (vertices - 1) * 48 + 16 + 8);  // its z
    EXPECT_EQ(Word(vvd360, lastPosition), Swapped(Word(vvd, lastPosition)));
    // The file's last word shows that the swap reaches the very end.
    EXPECT_EQ(Word(vvd360, vvd.size() - 4), Swapped(Word(vvd, vvd.size() - 4)));
}

TEST(X360Compile, NoCopiesWithoutTheOption) {
    const CompileResult result = Compile(false);
    ASSERT_EQ(result.status, 0) << result.console;
    // The collision file shows that the compile did write its output, so an empty list of copies
    // below means something.
    EXPECT_EQ(result.writtenFiles.count("game/models/test.phy"), 1u) << result.console;
    EXPECT_TRUE(CopiesWritten(result).empty());
}

}  // namespace
