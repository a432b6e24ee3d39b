/*
 * Runs $collisionmodel and $collisionjoints blocks through the real script reader and checks what
 * they leave in g_JointedModel and the log. Checks on keys need only Parse; those on hulls,
 * masses, bounds or solids call Finish first, because these come from the built model. Recoverable
 * mistakes show up as log messages with status 0, fatal ones as status 255. A test that needs a
 * second full compile calls TearDown and SetUp in between, which also deletes the temporary
 * sources, so they have to be written again.
 */
#include "physics/collision/collision_fixture.h"

#include "platform/base/modules.h"

#include <algorithm>
#include <cmath>

namespace collisiontest {
namespace {

const std::vector<Node> kRoot = {{"root", -1, {0, 0, 0}}};
// All three bones sit at the origin, so only their names and parents set them apart.
const std::vector<Node> kChain = {{"a", -1, {0, 0, 0}}, {"b", 0, {0, 0, 0}}, {"c", 1, {0, 0, 0}}};

// Mixes good keys with faulty ones. Status 0 shows that an unknown joint, joint type or command
// and a missing argument are only reported, and that the keys after them still take effect.
TEST_F(CollisionTest, BlockKeysSetTheModel) {
    AddFile("chain.tqd", TqdOfBoxes(kChain, {Cube(4)}));
    ASSERT_EQ(Parse("$collisionjoints \"@/chain.tqd\" {\n"
                    "  $automass\n $mass 7\n"
                    "  $maxconvexpieces 3\n $maxconvexpieces 9\n"
                    "  $jointcollidealltoall {\n a b\n c }\n"
                    "  $jointnocollide b a\n"
                    "  $jointconstrain b y limit -10 10 5\n"
                    "  $jointconstrain nosuch y limit -10 10\n"
                    "  $jointconstrain c x wobble 0 1\n"
                    "  $jointskip c\n $jointskip nosuch\n"
                    "  $rootbone b\n"
                    "  $jointmerge a b\n"
                    "  $damping 0.5\n"
                    "  $mass\n"
                    "  $bogus 1\n"
                    "}\n"),
              0)
        << capture.text;
    const s_collisionmodel_t& model = g_JointedModel;
    EXPECT_TRUE(model.jointed);
    EXPECT_FLOAT_EQ(model.totalMass, 7.0f);  // the missing argument left it alone
    // The key is given twice, 3 and then 9, and the later value wins.
    EXPECT_EQ(model.maxConvexPieces, 9);
    // Six ordered pairs, less a-b and b-a.
    ASSERT_EQ(model.collisionPairs.size(), 4u);
    // The script named the pair once, as b a, yet both orders have to be gone.
    for (const s_collisionpair_t& pair : model.collisionPairs)
        EXPECT_FALSE((pair.pName0 == "a" && pair.pName1 == "b") || (pair.pName0 == "b" && pair.pName1 == "a"));
    // Of the three $jointconstrain lines only the one for b is stored; the unknown joint and the
    // unknown type leave no entry.
    ASSERT_EQ(model.constraints.size(), 1u);
    // Axes count from x = 0, so y is 1.
    EXPECT_EQ(model.constraints[0].axis, 1);
    // The script's friction argument of 5 isn't stored as given; the model holds 1.
    EXPECT_FLOAT_EQ(model.constraints[0].friction, 1.0f);
    // One entry per joint in the order a, b, c: a keeps index 0, b is sent to a's index by the
    // merge, and the skipped c gets -1.
    EXPECT_EQ(model.jointRemap, (std::vector<int32_t>{0, 0, -1}));
    EXPECT_EQ(model.rootName, "b");
    ASSERT_EQ(model.jointMerges.size(), 1u);
    EXPECT_FLOAT_EQ(model.damping, 0.5f);
    for (const char* message : {"Can't find joint nosuch\n", "Unknown joint type wobble (must be free, fixed, or limit)\n",
                                "Can't skip joint nosuch, not found\n", "Missing argument to $mass in collision series\n",
                                "Unknown command $bogus in collision series\n"})
        EXPECT_NE(capture.text.find(message), std::string::npos) << message << capture.text;
}

// A bad axis letter (w) or a minimum above its maximum (10 and -10) stops the compile, unlike an
// unknown joint or joint type, which is only reported.
TEST_F(CollisionTest, InvalidConstraintsAreFatal) {
    AddFile("chain.tqd", TqdOfBoxes(kChain, {Cube(4)}));
    for (const char* line : {"$jointconstrain b w limit -10 10", "$jointconstrain b x limit 10 -10"}) {
        // The fatal error abandons the script midway, so the reader is reset before the next one.
        // Both lines give the same message, so without clearing the log the first would satisfy
        // the check for the second.
        ResetScriptReader();
        capture.text.clear();
        EXPECT_EQ(Parse(std::string("$collisionjoints \"@/chain.tqd\" {\n") + line + "\n}\n"), 255) << line;
        EXPECT_NE(capture.text.find("Invalid joint constraint for b"), std::string::npos) << capture.text;
    }
}

// SetUp has registered the module, so it is taken away again here. The failure comes from Parse,
// which means the module is already needed when the command is read, not only in Finish.
TEST_F(CollisionTest, MissingPhysicsModuleIsFatal) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    Plat_UnregisterModule(PHYSICS_MODULE_NAME);
    EXPECT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"), 255);
    EXPECT_NE(capture.text.find("physics module"), std::string::npos) << capture.text;
}

// Two cubes far apart: without $concave they become one hull around both.
TEST_F(CollisionTest, ConcaveDecidesTheHullCount) {
    AddFile("pair.tqd", TqdOfBoxes(kRoot, {Cube(10), Cube(10, 30, 0, 0)}));
    // The volume tells which hulls were built. The cubes span 0 to 10 and 30 to 40 in x, so one
    // hull around both is 40 x 10 x 10 = 4000, while two separate hulls hold 2 x 1000 = 2000.
    // Going over $maxconvexpieces falls back to the single hull unless the override allows the
    // extra parts.
    struct Case {
        const char* block;
        const char* message;
        float volume;
    } cases[] = {
        {"", "Model has 1 convex sub-parts\n", 4000.0f},
        {"{ $concave }", "Model has 2 convex sub-parts\n", 2000.0f},
        {"{ $concave\n $maxconvexpieces 1 }", "COSTLY COLLISION MODEL!!!! (2 parts - 1 allowed)\n", 4000.0f},
        {"{ $concave\n $maxconvexpieces 1\n $convexhullcountoverride 1 }",
         "Allowing costly collision model. Please be careful. (2 parts - 1 normally allowed)\n", 2000.0f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        AddFile("pair.tqd", TqdOfBoxes(kRoot, {Cube(10), Cube(10, 30, 0, 0)}));
        ASSERT_EQ(Parse(std::string("$collisionmodel \"@/pair.tqd\" ") + c.block + "\n"), 0) << c.block;
        ASSERT_EQ(Finish(), 0) << capture.text;
        EXPECT_NE(capture.text.find(c.message), std::string::npos) << c.block << "\n" << capture.text;
        ASSERT_EQ(g_JointedModel.solids.size(), 1u);
        EXPECT_NEAR(g_JointedModel.solids[0].volume, c.volume, 1e-2) << c.block;
    }
}

// A blank model has no main source, so all its geometry comes from $addconvexsrc.
TEST_F(CollisionTest, BlankModelFromExtraSourceAndTheSlotLimit) {
    AddFile("box.tqd", TqdOfBoxes(kRoot, {Cube(2)}));
    std::string script = "$collisionmodel blank {\n";
    // One line more than the 24 slots: the last is ignored with a message and the compile goes on.
    // The name has no extension, so this also covers finding box.tqd from "box".
    for (int i = 0; i < 25; ++i) script += " $addconvexsrc \"@/box\"\n";
    script += "}\n";
    ASSERT_EQ(Parse(script), 0) << capture.text;
    EXPECT_NE(capture.text.find("Cannot add more than 24 extra collision models. Ignoring $addconvexsrc"),
              std::string::npos)
        << capture.text;
    ASSERT_EQ(Finish(), 0) << capture.text;
    ASSERT_EQ(g_JointedModel.solids.size(), 1u);
    EXPECT_EQ(g_JointedModel.solids[0].name, "box");
    // The 24 copies lie on top of each other, so their common hull is still 2 x 2 x 2 = 8, not 24
    // times that.
    EXPECT_NEAR(g_JointedModel.solids[0].volume, 8.0f, 1e-4);
}

TEST_F(CollisionTest, ExtraSourceOffsetMovesIt) {
    AddFile("box.tqd", TqdOfBoxes(kRoot, {Cube(2)}));
    ASSERT_EQ(Parse("$collisionmodel blank {\n"
                    " $addconvexsrc \"@/box.tqd\" \"offset pos[ 100 0 0 ] angle[ 0 0 0 ]\"\n"
                    "}\n"),
              0)
        << capture.text;
    ASSERT_EQ(Finish(), 0) << capture.text;
    Vector mins, maxs;
    ExpandBoundsByCollisionModel(mins, maxs);
    // The offset is in the modelling tool's axes; the box lands 100 units out
    // along one horizontal axis, not at the origin.
    EXPECT_GT(std::max({std::fabs(maxs.x), std::fabs(maxs.y), std::fabs(mins.x), std::fabs(mins.y)}), 90.0f);
    ResetScriptReader();
    // pos[ ] has two numbers instead of three and angle[ ] is absent; a malformed offset is fatal,
    // while a source too many is not.
    EXPECT_EQ(Parse("$collisionmodel blank {\n $addconvexsrc \"@/box.tqd\" \"offset pos[ 1 2 ]\"\n}\n"), 255);
    EXPECT_NE(capture.text.find("Malformed offset parameters to $addconvexsrc."), std::string::npos);
}

TEST_F(CollisionTest, FlatGeometryWarnsOrIsRemoved) {
    // A one-sided square: flat, so no hull of it.
    AddFile("flat.tqd", TqdOfBoxes(kRoot, {Box{{0, 0, 0}, {10, 10, 0}, 0}, Cube(10, 30, 0, 0)}));
    // $concave asks for a hull per piece. The square has no thickness in z, so the compile reports
    // it and falls back to one hull around everything.
    ASSERT_EQ(Parse("$collisionmodel \"@/flat.tqd\" { $concave }\n"), 0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    EXPECT_NE(capture.text.find("Model has 2-dimensional geometry (less than 0.500 inches thick on any axis)!!!\n"),
              std::string::npos);
    EXPECT_NE(capture.text.find("Model has 1 convex sub-parts\n"), std::string::npos);  // the fallback
    // The next run checks that a message is absent, so it needs the log that SetUp clears.
    TearDown();
    SetUp();
    AddFile("flat.tqd", TqdOfBoxes(kRoot, {Box{{0, 0, 0}, {10, 10, 0}, 0}, Cube(10, 30, 0, 0)}));
    ASSERT_EQ(Parse("$collisionmodel \"@/flat.tqd\" {\n $concave\n $remove2d\n}\n"), 0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    EXPECT_EQ(capture.text.find("2-dimensional"), std::string::npos);
    // Only the 10 x 10 x 10 cube is left; a hull that still took in the square would be larger.
    EXPECT_NEAR(g_JointedModel.solids[0].volume, 1000.0f, 1e-2);
}

struct MassCase {
    const char* surfaceProp;
    const char* message;
};

// Mass is volume times density after conversion from cubic inches. With a thickness, the volume is
// surface area times thickness: 600 x 0.5 = 300 in^3, and 300 x 1.6387063e-5 x 2700 = 13.27. The
// thin entry has no density of its own and takes 2700 from its base.
TEST_F(CollisionTest, AutomassUsesDensityAndThickness) {
    const MassCase cases[] = {
        // 1000 in^3 x 1.6387063e-5 x 2700
        {"metal", "Computed Mass: 44.25 kg\n"},
        // area 600 in^2 x 0.5 in thick
        {"thinmetal", "Computed Mass: 13.27 kg\n"},
        // unknown: the "default" entry
        {"nosuch", "Computed Mass: 8.19 kg\n"},
    };
    for (const MassCase& c : cases) {
        TearDown();
        SetUp();
        AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
        // The manifest also lists a file that isn't there; the status of 0 from Finish shows that
        // this doesn't stop the compile.
        AddFile("game/scripts/surfaceproperties_manifest.txt",
                "\"surfaceproperties_manifest\"\n{\n \"file\" \"scripts/props.txt\"\n \"file\" \"scripts/missing.txt\"\n}\n");
        AddFile("game/scripts/props.txt",
                "\"default\" { \"density\" \"500\" }\n\"metal\" { \"density\" \"2700\" }\n"
                "\"thinmetal\" { \"base\" \"metal\" \"thickness\" \"0.5\" }\n");
        ASSERT_EQ(Parse(std::string("$surfaceprop ") + c.surfaceProp + "\n$collisionmodel \"@/cube.tqd\" { $automass }\n"),
                  0)
            << capture.text;
        ASSERT_EQ(Finish(), 0) << capture.text;
        EXPECT_NE(capture.text.find(c.message), std::string::npos) << c.surfaceProp << "\n" << capture.text;
    }
}

TEST_F(CollisionTest, WithoutAutomassTheMassIsKept) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"), 0);
    ASSERT_EQ(Finish(), 0);
    EXPECT_EQ(capture.text.find("Computed Mass"), std::string::npos);
    // 1 is the mass when the script gives neither $mass nor $automass.
    EXPECT_FLOAT_EQ(g_JointedModel.totalMass, 1.0f);
}

TEST_F(CollisionTest, BoundsGrowByThePaddedSolid) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"), 0);
    ASSERT_EQ(Finish(), 0);
    // The starting bounds lie inside the cube, so both ends have to move: 0 and 10 become -0.25
    // and 10.25, a padding of 0.25 on each side.
    Vector mins(2, 2, 2), maxs(3, 3, 3);
    ExpandBoundsByCollisionModel(mins, maxs);
    EXPECT_EQ(mins, Vector(-0.25f, -0.25f, -0.25f));
    EXPECT_EQ(maxs, Vector(10.25f, 10.25f, 10.25f));
}

TEST_F(CollisionTest, SkippedJointGetsNoSolid) {
    AddFile("chain.tqd", TqdOfBoxes(kChain, {Cube(4, 0, 0, 0, 0), Cube(4, 10, 0, 0, 1), Cube(4, 20, 0, 0, 2)}));
    // Each bone has its own cube, so c would get a solid if it weren't skipped. The mass bias is
    // checked twice, in the model and in the written text.
    ASSERT_EQ(Parse("$collisionjoints \"@/chain.tqd\" {\n $jointskip c\n $jointmassbias b 2\n}\n"), 0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    ASSERT_EQ(g_JointedModel.solids.size(), 2u);
    EXPECT_EQ(g_JointedModel.solids[0].name, "a");
    EXPECT_EQ(g_JointedModel.solids[1].name, "b");
    EXPECT_FLOAT_EQ(g_JointedModel.solids[1].massBias, 2.0f);
    EXPECT_NE(PhyText(PhyBytes()).find("\"massbias\" \"2.000000\""), std::string::npos);
}

}  // namespace
}  // namespace collisiontest
