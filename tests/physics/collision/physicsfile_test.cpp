/*
 * Compiles small box models all the way to a .phy file and checks the bytes and text that come
 * out. The file is a 16-byte header, then a 4-byte length and a serialised blob for each solid,
 * then text sections closed by a zero byte. Each test goes through Parse and Finish, or Finish
 * alone where no model is wanted, before reading the output with PhyBytes. PhyText walks over the
 * blobs, so a wrong solid count or length also spoils the text checks.
 */
#include "physics/collision/collision_fixture.h"

#include <cstdlib>

namespace collisiontest {
namespace {

const std::vector<Node> kRoot = {{"root", -1, {0, 0, 0}}};

TEST_F(CollisionTest, SingleCubeGivesHeaderOneSolidAndDefaultText) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"), 0) << capture.text;
    ASSERT_EQ(Finish(0x51ed), 0) << capture.text;
    const std::string bytes = PhyBytes();
    // Room for the header (16), the first blob's length (4) and at least four bytes more, so the
    // fixed offsets read below exist.
    ASSERT_GE(bytes.size(), 24u);
    // Four little-endian integers: the header's own size, a zero, the number of solids, and the
    // checksum that was handed to Finish.
    EXPECT_EQ(Int32At(bytes, 0), 16);
    EXPECT_EQ(Int32At(bytes, 4), 0);
    EXPECT_EQ(Int32At(bytes, 8), 1);
    EXPECT_EQ(Int32At(bytes, 12), 0x51ed);

    // The blob is the module's serialised solid and reads back.
    const int blobSize = Int32At(bytes, 16);
    ASSERT_GT(blobSize, 0);
    IPhysicsCollision* physics = g_collisionModules.collision;
    // The blob begins at 20, after the 16-byte header and its 4-byte length. The solid read back
    // belongs to the test, which has to destroy it through the same interface.
    PhysSolid* back = physics->UnserializeSolid(bytes.data() + 20, blobSize);
    ASSERT_NE(back, nullptr);
    physics->DestroySolid(back);

    std::string text = PhyText(bytes);
    const size_t volumeAt = text.find("\"volume\" \"");
    ASSERT_NE(volumeAt, std::string::npos);
    // The searched text is 10 characters long, so adding 10 lands on the first digit; atof stops
    // at the closing quote.
    EXPECT_NEAR(std::atof(text.c_str() + volumeAt + 10), 1000.0, 1e-3);
    // Comparing the whole text also proves what is absent: no parent, drag or mass bias, and no
    // constraint or collision rule sections. The closing zero byte is added as a one-character
    // string, since appending the literal "\0" would add nothing.
    EXPECT_EQ(text,
              "solid {\n"
              "\"index\" \"0\"\n"
              "\"name\" \"cube\"\n"
              "\"mass\" \"1.000000\"\n"
              "\"surfaceprop\" \"default\"\n"
              "\"damping\" \"0.000000\"\n"
              "\"rotdamping\" \"0.000000\"\n"
              "\"inertia\" \"1.000000\"\n"
              "\"volume\" \"1000.000000\"\n"
              "}\n"
              "editparams {\n"
              "\"rootname\" \"\"\n"
              "\"totalmass\" \"1.000000\"\n"
              "}\n" +
                  std::string(1, '\0'));
    EXPECT_NE(capture.text.find("Model has 1 convex sub-parts\n"), std::string::npos);
    EXPECT_NE(capture.text.find("Collision model volume 1000.00 in^3\n"), std::string::npos);
}

// Three equal cubes share the 30 kg evenly, so each solid gets 10.
TEST_F(CollisionTest, RagdollWritesSolidsConstraintsAndPairsInListOrder) {
    const std::vector<Node> nodes = {{"pelvis", -1, {0, 0, 0}}, {"spine", 0, {0, 0, 10}}, {"head", 1, {0, 0, 10}}};
    AddFile("rag.tqd", TqdOfBoxes(nodes, {Cube(10, -5, -5, 0, 0), Cube(10, -5, -5, 10, 1), Cube(10, -5, -5, 20, 2)}));
    ASSERT_EQ(Parse("$collisionjoints \"@/rag.tqd\" {\n"
                    "  $mass 30\n"
                    "  $jointconstrain spine x limit -30 45 5\n"
                    "  $jointconstrain head z free 0 0\n"
                    "  $jointcollide pelvis head\n"
                    "  $jointcollide spine head\n"
                    "  $animatedfriction 2 5 0.5 1 1.5\n"
                    "}\n"),
              0)
        << capture.text;
    ASSERT_EQ(Finish(), 0) << capture.text;
    const std::string bytes = PhyBytes();
    EXPECT_EQ(Int32At(bytes, 8), 3);
    const std::string text = PhyText(bytes);
    // Returns the text from the first match of head through the next closing brace and its
    // newline, or an empty string when there is no match. Several blocks start with the same word,
    // so callers put the parent line into head to pick one.
    auto block = [&](const char* head) {
        const size_t at = text.find(head);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("}\n", at) + 2 - at);
    };
    EXPECT_NE(text.find("\"index\" \"0\"\n\"name\" \"pelvis\"\n\"mass\" \"10.000000\""), std::string::npos) << text;
    // The parent is written by name and follows the bone chain; the root solid above has no such
    // line, its mass comes straight after its name.
    EXPECT_NE(text.find("\"index\" \"1\"\n\"name\" \"spine\"\n\"parent\" \"pelvis\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"index\" \"2\"\n\"name\" \"head\"\n\"parent\" \"spine\"\n"), std::string::npos) << text;
    // Parent and child are solid indices. Only x was constrained, so y and z are written as zeros,
    // and the friction of 5 comes out as 1.
    EXPECT_EQ(block("ragdollconstraint {\n\"parent\" \"0\""),
              "ragdollconstraint {\n\"parent\" \"0\"\n\"child\" \"1\"\n"
              "\"xmin\" \"-30.000000\"\n\"xmax\" \"45.000000\"\n\"xfriction\" \"1.000000\"\n"
              "\"ymin\" \"0.000000\"\n\"ymax\" \"0.000000\"\n\"yfriction\" \"0.000000\"\n"
              "\"zmin\" \"0.000000\"\n\"zmax\" \"0.000000\"\n\"zfriction\" \"0.000000\"\n}\n");
    // For a free joint the script's limits of 0 0 are replaced by the full -360 to 360, and
    // leaving out the friction gives 0.2.
    EXPECT_EQ(block("ragdollconstraint {\n\"parent\" \"1\""),
              "ragdollconstraint {\n\"parent\" \"1\"\n\"child\" \"2\"\n"
              "\"xmin\" \"0.000000\"\n\"xmax\" \"0.000000\"\n\"xfriction\" \"0.000000\"\n"
              "\"ymin\" \"0.000000\"\n\"ymax\" \"0.000000\"\n\"yfriction\" \"0.000000\"\n"
              "\"zmin\" \"-360.000000\"\n\"zmax\" \"360.000000\"\n\"zfriction\" \"0.200000\"\n}\n");
    // The pair added last is written first: pelvis-head (0,2) came first in the script but follows
    // spine-head (1,2).
    EXPECT_EQ(block("collisionrules {"), "collisionrules {\n\"collisionpair\" \"1,2\"\n\"collisionpair\" \"0,2\"\n}\n");
    // The script gives min, max, time in, hold, time out, but the file puts time out before hold,
    // so 0.5 1 1.5 is written as 0.5, 1.5, 1.
    EXPECT_EQ(block("animatedfriction {"),
              "animatedfriction {\n\"animfrictionmin\" \"2.000000\"\n\"animfrictionmax\" \"5.000000\"\n"
              "\"animfrictiontimein\" \"0.500000\"\n\"animfrictiontimeout\" \"1.500000\"\n"
              "\"animfrictiontimehold\" \"1.000000\"\n}\n");
    EXPECT_NE(text.find("\"totalmass\" \"30.000000\""), std::string::npos);
    // Every final bone points at its own solid.
    for (int b = 0; b < g_bonetable.Count(); ++b)
        EXPECT_EQ(g_bonetable[b].physicsBone, FindCollisionSolid(g_bonetable[b].name)) << g_bonetable[b].name;
}

TEST_F(CollisionTest, NoSelfCollisionsAndSmallSharesOfMass) {
    const std::vector<Node> nodes = {{"a", -1, {0, 0, 0}}, {"b", 0, {0, 0, 0}}};
    // b is tiny: its share of 2 kg is below 1 kg and is raised to 1.
    AddFile("two.tqd", TqdOfBoxes(nodes, {Cube(10, 0, 0, 0, 0), Cube(1, 20, 0, 0, 1)}));
    // The volumes are 1000 and 1, so b's share would be 2 x 1 / 1001, about 0.002 kg. The script
    // also allows the pair a b, to show that $noselfcollisions wins over it.
    ASSERT_EQ(Parse("$collisionjoints \"@/two.tqd\" {\n $mass 2\n $jointcollide a b\n $noselfcollisions\n}\n"), 0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    const std::string text = PhyText(PhyBytes());
    EXPECT_EQ(text.find("collisionpair"), std::string::npos);
    EXPECT_NE(text.find("collisionrules {\n\"selfcollisions\" \"0\"\n}\n"), std::string::npos);
    EXPECT_NE(text.find("\"name\" \"b\"\n\"parent\" \"a\"\n\"mass\" \"1.000000\""), std::string::npos) << text;
}

TEST_F(CollisionTest, EditParamsCarryRootConcaveAndMerges) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    // No bone is called x or y, yet the merge is written with these names and the compile
    // succeeds.
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\" {\n $concave\n $rootbone root\n $jointmerge x y\n $drag 0.5\n}\n"), 0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    const std::string text = PhyText(PhyBytes());
    // Drag is an optional key that sits directly before the inertia.
    EXPECT_NE(text.find("\"drag\" \"0.500000\"\n\"inertia\""), std::string::npos) << text;
    EXPECT_NE(text.find("editparams {\n\"rootname\" \"root\"\n\"totalmass\" \"1.000000\"\n\"concave\" \"1\"\n"
                        "\"jointmerge\" \"x,y\"\n}\n"),
              std::string::npos)
        << text;
}

// No script is parsed, so there is no model to write; Finish must still succeed. A missing file
// reads back as an empty string.
TEST_F(CollisionTest, NothingIsWrittenWithoutACollisionModel) {
    ASSERT_EQ(Finish(), 0);
    EXPECT_TRUE(PhyBytes().empty());
}

TEST_F(CollisionTest, UnopenablePhyFileIsFatal) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    // A folder in the way of the file.
    AddFile("game/models/test.phy/blocker", "x");
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"), 0);
    // Parsing went through, so the fatal status comes from Finish, when the file can't be opened.
    EXPECT_EQ(Finish(), 255);
    EXPECT_NE(capture.text.find("Error writing"), std::string::npos) << capture.text;
}

TEST_F(CollisionTest, CollisionTextIsAppendedAfterTheSections) {
    AddFile("cube.tqd", TqdOfBoxes(kRoot, {Cube(10)}));
    ASSERT_EQ(Parse("$collisionmodel \"@/cube.tqd\"\n"
                    "$collisiontext {\n break { \"model\" \"gib1\"\n \"health\" 5 }\n}\n"),
              0);
    ASSERT_EQ(Finish(), 0) << capture.text;
    const std::string bytes = PhyBytes();
    // The block is written again from its tokens, without the outer braces: the bare 5 gains
    // quotes and the line break becomes a space. The leading brace closes editparams, which shows
    // that the text comes after the last section.
    const std::string tail = "}\nbreak {\"model\" \"gib1\" \"health\" \"5\"  }\n" + std::string(1, '\0');
    // Without this check a short file would make the subtraction below wrap around.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

}  // namespace
}  // namespace collisiontest
