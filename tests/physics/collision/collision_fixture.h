// Shared set-up of the collision tests: a temporary game, TQD boxes, the
// collision commands wired to the real script reader, and the steps of a
// compile that the collision model needs (bone table, finish, write).
#pragma once

#include "compiler/process/bonetable.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/sources/tqd.h"
#include "compiler/state/compilestate.h"
#include "physics/collision/collisionmodel.h"
#include "physics/collision/physicsfile.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/physics/physics_interface.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace collisiontest {

// Joins the messages in arrival order into one string and ignores the logging context, so a test
// can search for text but cannot tell a warning from a plain message.
struct Capture final : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Corners are absolute source coordinates; bone is an index into the node list passed to
// TqdOfBoxes.
struct Box {
    float min[3], max[3];
    int bone;
};

struct Node {
    const char* name;
    int parent;
    float pos[3];
};

// A TQD source of the nodes (bind pose at their positions) and the boxes,
// each box twelve triangles weighted fully to its bone.
inline std::string TqdOfBoxes(const std::vector<Node>& nodes, const std::vector<Box>& boxes) {
    std::ostringstream out;
    out << "version 1\nnodes\n";
    // A node's number is its position in the vector, so parent must be an index into the same
    // vector, or -1 for a root.
    for (size_t i = 0; i < nodes.size(); ++i) out << i << " \"" << nodes[i].name << "\" " << nodes[i].parent << "\n";
    out << "end\nskeleton\ntime 0\n";
    for (size_t i = 0; i < nodes.size(); ++i)
        out << i << " " << nodes[i].pos[0] << " " << nodes[i].pos[1] << " " << nodes[i].pos[2] << " 0 0 0\n";
    out << "end\ntriangles\n";
    // Corner numbers are bit masks: bit 0 picks max x, bit 1 max y, bit 2 max z, so corner 5 is
    // (max, min, max). Each quad runs counter-clockwise seen from outside; reordering one would
    // turn that face inward.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const Box& box : boxes) {
        float corners[8][3];
        for (int c = 0; c < 8; ++c) {
            corners[c][0] = (c & 1) ? box.max[0] : box.min[0];
            corners[c][1] = (c & 2) ? box.max[1] : box.min[1];
            corners[c][2] = (c & 4) ? box.max[2] : box.min[2];
        }
        for (const auto& q : quads) {
            // Splitting around the first corner keeps the winding: {0, 2, 3, 1} becomes 0-2-3 and
            // 0-3-1.
            const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (const auto& t : tris) {
                out << "skin\n";
                for (int v : t)
                    out << box.bone << " " << corners[v][0] << " " << corners[v][1] << " " << corners[v][2]
                        << " 0 0 1 0 0 1 " << box.bone << " 1\n";
            }
        }
    }
    out << "end\n";
    return out.str();
}

// The position is the minimum corner, not the centre: Cube(10, 30, 0, 0) spans 30 to 40 in x.
inline Box Cube(float size, float x = 0, float y = 0, float z = 0, int bone = 0) {
    return Box{{x, y, z}, {x + size, y + size, z + size}, bone};
}

// A file that can't be opened gives an empty string, not an error.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Builds a little-endian value byte by byte, so neither alignment nor host byte order matters. The
// caller must make sure four bytes exist at the offset.
inline int32_t Int32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

inline const char* TokenText() { return ScriptToken(); }

// A test calls AddFile, then Parse, then Finish if it needs the built model or the .phy, and
// finally looks at capture, g_JointedModel or PhyText. The compile state is global, hence the
// resets at both ends.
class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        ResetScriptReader();
        InstallScriptErrorPosition();
        RegisterModelCommands();
        PhysicsModule_Register();
        RegisterTqdReader();
        CollisionScriptHooks hooks;
        hooks.readToken = ReadScriptToken;
        hooks.tokenOnLine = ScriptTokenOnLine;
        hooks.ungetToken = UnGetToken;
        hooks.token = TokenText;
        hooks.registerCommand = RegisterScriptCommand;
        hooks.applyBoneRenames = ApplyBoneRenames;
        CollisionModel_Register(hooks);
        dir = MakeTempDirectory();
        // dir must end in a slash, here and wherever a name is appended to it. With this folder
        // and model name the output is game/models/test.phy, the path PhyBytes reads.
        std::snprintf(g_compileState.gameDir, sizeof(g_compileState.gameDir), "%sgame/", dir.c_str());
        std::snprintf(g_compileState.modelName, sizeof(g_compileState.modelName), "test.mdl");
        capture.text.clear();
        LoggingSystem_RegisterLoggingListener(&capture);
    }
    void TearDown() override {
        // The listener is a member of the fixture, so it has to be unregistered before the fixture
        // is destroyed.
        LoggingSystem_UnregisterLoggingListener(&capture);
        ResetScriptReader();
        ResetProcessState();
        PhysicsModule_Reset();
        RemoveTempDirectory(dir);
    }
    void AddFile(const std::string& name, const std::string& text) { WriteTestFile(dir, name, text); }
    // Parses the script (source names are relative to the temporary
    // directory: write them as "@/name"); the fatal status or 0.
    int Parse(std::string script) {
        // Replaces each "@/" until none is left, which ends only because dir itself doesn't
        // contain that pair.
        for (size_t at; (at = script.find("@/")) != std::string::npos;) script.replace(at, 2, dir);
        WriteTestFile(dir, "main.qc", script);
        EXPECT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
        try {
            ParseScript();
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return 0;
    }
    // Bone table, collision model and .phy; the fatal status or 0.
    int Finish(int32_t checksum = 0x1234) {
        // The steps build on each other in this order, and a fatal error in one skips the rest.
        try {
            BuildBoneTable();
            ComputeFinalBoneToPose();
            FinishCollisionModel();
            WritePhysicsFile(checksum);
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return 0;
    }
    std::string PhyBytes() { return ReadFile(dir + "game/models/test.phy"); }
    // The text section: after the header and every solid's blob.
    std::string PhyText(const std::string& bytes) {
        // Starts after the 16-byte header and steps over each solid's 4-byte length and blob: one
        // blob of 100 bytes puts the text at 16 + 4 + 100 = 120. The bytes must be a whole file;
        // the result keeps the closing zero byte.
        size_t at = 16;
        const int solids = Int32At(bytes, 8);
        for (int i = 0; i < solids; ++i) at += 4 + static_cast<size_t>(Int32At(bytes, at));
        return bytes.substr(at);
    }
    std::string dir;
    Capture capture;
};

}  // namespace collisiontest
