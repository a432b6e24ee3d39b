/*
 * Checks the helpers used while loading and compiling sources: bone weight clean-up, material and
 * flex lookup, bone properties, pose building, mesh appending, reader choice and file reading.
 * Except for the weight table, the tests use a fixture and work on shared tables such as
 * g_compileState, g_bonetable, g_animation and g_source. Small builders add bones, a two-node
 * source and vertices, so the expected indices and positions can be worked out by hand. Calls that
 * must end the program go through ExitStatusOf, and their messages are then looked up in log.text.
 */
#include "state_test_util.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

using SourceHelpersTest = StateTest;

TEST(NormalizeBoneWeights, MergesSortsDropsKeepsThreeAndRenormalises) {
    struct Case {
        const char* what;
        std::vector<int> bones;
        std::vector<float> weights;
        std::vector<int> expectedBones;
        std::vector<float> expectedWeights;
    };
    // In the second row the weights sum to 0.8, so 0.6 becomes 0.75 and 0.2 becomes 0.25, heaviest
    // first. In the merge row bone 3 gathers 0.25 + 0.5 = 0.75. With four bones 0.1 is dropped and
    // the others are divided by the remaining 0.9. When no positive weight is left, the first bone
    // takes the full weight, so the result is not empty.
    const Case cases[] = {
        {"single", {4}, {1.0f}, {4}, {1.0f}},
        {"sorted and renormalised", {1, 2}, {0.2f, 0.6f}, {2, 1}, {0.75f, 0.25f}},
        {"equal bones merge", {3, 5, 3}, {0.25f, 0.25f, 0.5f}, {3, 5}, {0.75f, 0.25f}},
        {"zeros dropped", {1, 2, 3}, {0.0f, 1.0f, 0.0f}, {2}, {1.0f}},
        {"negative dropped", {1, 2}, {0.5f, -0.5f}, {1}, {1.0f}},
        {"four keep three", {1, 2, 3, 4}, {0.1f, 0.4f, 0.3f, 0.2f}, {2, 3, 4}, {4.0f / 9, 3.0f / 9, 2.0f / 9}},
        {"ties keep order", {7, 8}, {0.5f, 0.5f}, {7, 8}, {0.5f, 0.5f}},
        {"all zero keeps one", {9, 6}, {0.0f, 0.0f}, {9}, {1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function edits both arrays in place, so it gets copies and the table stays const.
        // Entries past the returned count are not checked.
        std::vector<int> bones = c.bones;
        std::vector<float> weights = c.weights;
        const int count = NormalizeBoneWeights(static_cast<int>(bones.size()), bones.data(), weights.data());
        // A wrong count has to stop the test, because the loop uses it to index the expected
        // vectors.
        ASSERT_EQ(count, static_cast<int>(c.expectedBones.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(bones[static_cast<size_t>(i)], c.expectedBones[static_cast<size_t>(i)]);
            EXPECT_NEAR(weights[static_cast<size_t>(i)], c.expectedWeights[static_cast<size_t>(i)], 1e-6f);
        }
    }
}

TEST_F(SourceHelpersTest, MaterialsMatchWithoutCaseAndSlashKindAndTakeSlotsInOrder) {
    EXPECT_EQ(AddMaterialName("models/Crate", true), 0);
    EXPECT_EQ(AddMaterialName("metal", false), 1);
    EXPECT_EQ(AddMaterialName("MODELS\\crate", false), 0);
    // Naming a material gives it an index but no slot; the slot stays -1 until AssignMaterialSlot
    // asks for it. Material 1 asks first and gets slot 0, material 0 gets slot 1, and asking again
    // returns the slot already held. materialOrder lists material indices by slot, hence {1, 0}.
    EXPECT_EQ(g_compileState.materials[0].slot, -1);
    EXPECT_EQ(AssignMaterialSlot(1), 0);
    EXPECT_EQ(AssignMaterialSlot(0), 1);
    EXPECT_EQ(AssignMaterialSlot(1), 0);
    EXPECT_EQ(g_compileState.materialOrder, (std::vector<int>{1, 0}));
}

TEST_F(SourceHelpersTest, MaterialBeyondTheLimitIsFatal) {
    char name[32];
    // Each name differs, so every call takes a new entry and the table is exactly full after the
    // loop.
    for (int i = 0; i < MAXSTUDIOSKINS; ++i) {
        std::snprintf(name, sizeof(name), "m%d", i);
        AddMaterialName(name, false);
    }
    EXPECT_EQ(AddMaterialName("m0", false), 0);  // known names still resolve
    EXPECT_EQ(ExitStatusOf([] { AddMaterialName("one too many", false); }), 255);
    EXPECT_NE(log.text.find("too many materials (max 32)"), std::string::npos);
}

TEST_F(SourceHelpersTest, FlexDescsAndSourceAnimationsAreFoundOrAdded) {
    EXPECT_EQ(FindOrAddFlexDesc("smile"), 0);
    EXPECT_EQ(FindOrAddFlexDesc("blink"), 1);
    EXPECT_EQ(FindOrAddFlexDesc("SMILE"), 0);

    s_loadedsource_t source;
    s_sourceanim_t* bind = FindOrAddSourceAnimation(&source, "BindPose");
    s_sourceanim_t* walk = FindOrAddSourceAnimation(&source, "walk");
    // The lookup ignores case and must return the very same pointer. Since bind was obtained
    // before walk was added, this also requires that adding an animation leaves earlier ones where
    // they are.
    EXPECT_EQ(FindOrAddSourceAnimation(&source, "bindpose"), bind);
    EXPECT_EQ(bind->frameCount, 0);
    EXPECT_EQ(FindEnabledSourceAnimation(&source, "WALK"), walk);
    // Disabling only sets a flag on the entry, yet the lookup must answer as it does for a name
    // that was never added.
    walk->disabled = true;
    EXPECT_EQ(FindEnabledSourceAnimation(&source, "walk"), nullptr);
    EXPECT_EQ(FindEnabledSourceAnimation(&source, "run"), nullptr);
}

// Appends to the global table, so a bone's index is the number of bones added before it. Parents
// are given as such indices, with -1 for a root.
void AddBone(const char* name, int parent) {
    s_finalbone_t& bone = g_bonetable.Append();
    std::strcpy(bone.name, name);
    bone.parent = parent;
}

TEST_F(SourceHelpersTest, SurfacePropAndContentsComeFromTheBoneOrItsNearestAncestor) {
    AddBone("pelvis", -1);
    AddBone("spine", 0);
    AddBone("head", 1);
    auto addProp = [](const char* joint, const char* prop) {
        s_jointsurfaceprop_t& entry = g_compileState.jointSurfaceProps.Append();
        std::strcpy(entry.jointName, joint);
        std::strcpy(entry.surfaceProp, prop);
    };
    EXPECT_STREQ(GetBoneSurfaceProp("head"), "default");
    addProp("pelvis", "flesh");
    addProp("spine", "metal");
    addProp("Spine", "wood");  // newest wins
    EXPECT_STREQ(GetBoneSurfaceProp("pelvis"), "flesh");
    // The head has no entry of its own, so the walk goes to its parent. The spine answers first
    // with its newest entry, and the pelvis's "flesh" is not reached.
    EXPECT_STREQ(GetBoneSurfaceProp("head"), "wood");
    EXPECT_STREQ(GetBoneSurfaceProp("unknown"), "default");

    s_jointcontents_t& contents = g_compileState.jointContents.Append();
    std::strcpy(contents.jointName, "pelvis");
    contents.contents = 0x40;
    // Contents use the same walk: head and spine have no entry, so the value comes from the pelvis
    // two steps up.
    EXPECT_EQ(GetBoneContents("head"), 0x40);
}

TEST_F(SourceHelpersTest, AncestorWalkSurvivesALoopedHierarchy) {
    // Bones 0 and 1 name each other as parent, so a walk that ends only at -1 would run forever.
    // The lookup has to give up and return the default.
    AddBone("a", 1);
    AddBone("b", 0);
    EXPECT_STREQ(GetBoneSurfaceProp("a"), "default");
}

// Builds a root at x = 1, turned by 90 degrees, with a child 2 units along the root's own x axis.
// The child's rotation and the root's parent keep their defaults.
s_loadedsource_t TwoNodeSource() {
    s_loadedsource_t source;
    ResizeSourceNodes(&source, 2);
    std::strcpy(source.nodes[0].name, "root");
    std::strcpy(source.nodes[1].name, "child");
    source.nodes[1].parent = 0;
    s_sourceanim_t* bind = FindOrAddSourceAnimation(&source, "BindPose");
    s_bone_t root;
    root.pos = Vector(1, 0, 0);
    root.rot = RadianEuler(0, 0, std::numbers::pi_v<float> / 2);  // yaw 90 degrees
    s_bone_t child;
    child.pos = Vector(2, 0, 0);
    bind->frames.push_back({root, child});
    // Pushing a frame does not update the count, so it is set by hand.
    bind->frameCount = 1;
    return source;
}

TEST_F(SourceHelpersTest, BindPoseConcatenatesParentsFromFrameZero) {
    s_loadedsource_t source = TwoNodeSource();
    BuildSourceBindPose(&source, "BindPose");
    // The child's offset (2, 0, 0) turns into (0, 2, 0) and is added to the root's (1, 0, 0),
    // giving (1, 2, 0). The checks allow a tolerance because a float cannot hold pi / 2 exactly.
    const Vector child = Mat34_GetOrigin(source.boneToWorld[1]);
    // The parent's yaw turns the child's x offset onto y.
    EXPECT_NEAR(child.x, 1.0f, 1e-5f);
    EXPECT_NEAR(child.y, 2.0f, 1e-5f);
    EXPECT_NEAR(child.z, 0.0f, 1e-5f);

    std::vector<matrix3x4_t> frame;
    // Only frame 0 exists, so frame 1 is refused with false, whereas a missing bind pose ends the
    // program.
    EXPECT_FALSE(BuildAnimFrameBoneToWorld(&source, &source.animations[0], 1, frame));
    EXPECT_EQ(ExitStatusOf([&] { BuildSourceBindPose(&source, "missing"); }), 255);
}

TEST_F(SourceHelpersTest, ExtractAnimationFrameWalksTheFinalBones) {
    AddBone("root", -1);
    AddBone("child", 0);
    s_compiledanim_t& anim = g_animation.Append();
    s_bone_t root;
    root.pos = Vector(0, 0, 1);
    s_bone_t child;
    child.pos = Vector(0, 0, 3);
    // Entries follow the order of g_bonetable, whose parents drive the concatenation here instead
    // of source nodes. The heights add up to 1 + 3 = 4.
    anim.frames.push_back({root, child});
    std::vector<matrix3x4_t> boneToWorld;
    ASSERT_TRUE(ExtractAnimationFrame(anim, 0, boneToWorld));
    EXPECT_NEAR(Mat34_GetOrigin(boneToWorld[1]).z, 4.0f, 1e-6f);
    EXPECT_FALSE(ExtractAnimationFrame(anim, 1, boneToWorld));
}

// Makes a vertex on the x axis bound wholly to one bone. Distinct x values let a test see where
// each vertex ended up.
s_vertexinfo_t VertexAt(int material, float x, int bone) {
    s_vertexinfo_t vertex;
    vertex.material = material;
    vertex.position = Vector(x, 0, 0);
    vertex.normal = Vector(0, 0, 1);
    vertex.boneweight.numbones = 1;
    vertex.boneweight.bone[0] = bone;
    vertex.boneweight.weight[0] = 1.0f;
    return vertex;
}

TEST_F(SourceHelpersTest, AppendSourceMeshKeepsFacesGroupedAndMapsBonesByName) {
    s_loadedsource_t target = TwoNodeSource();
    // material 0: one triangle; material 1: one triangle.
    for (int i = 0; i < 3; ++i) target.vertices.push_back(VertexAt(0, static_cast<float>(i), 1));
    for (int i = 0; i < 3; ++i) target.vertices.push_back(VertexAt(1, 10.0f + static_cast<float>(i), 0));
    // Face indices count from the first vertex of their mesh, so both triangles use 0 to 2
    // although the second mesh starts at vertex 3.
    target.faces = {{0, 1, 2, -1}, {0, 2, 1, -1}};
    target.mesh[0] = {3, 0, 1, 0};
    target.mesh[1] = {3, 3, 1, 1};
    target.meshCount = 2;
    target.meshIndex[0] = 0;
    target.meshIndex[1] = 1;

    s_loadedsource_t appended;
    ResizeSourceNodes(&appended, 1);
    std::strcpy(appended.nodes[0].name, "CHILD");  // the target's node 1
    for (int i = 0; i < 3; ++i) appended.vertices.push_back(VertexAt(0, 100.0f + static_cast<float>(i), 0));
    appended.faces = {{0, 1, 2, -1}};
    appended.mesh[0] = {3, 0, 1, 0};
    appended.meshCount = 1;

    matrix3x4_t shift;
    Mat34_SetIdentity(shift);
    Mat34_SetOrigin(shift, Vector(0, 5, 0));
    AppendSourceMesh(&target, &appended, shift);

    ASSERT_EQ(target.vertices.size(), 9u);
    EXPECT_EQ(target.nodeCount, 2);
    // Mesh 0 grows from 3 to 6 vertices and from 1 to 2 faces. The new data goes in before mesh 1,
    // which therefore moves to vertex 6 and face 2; otherwise a mesh would no longer be one
    // unbroken range.
    EXPECT_EQ(target.mesh[0].vertexCount, 6);
    EXPECT_EQ(target.mesh[0].faceCount, 2);
    EXPECT_EQ(target.mesh[1].firstVertex, 6);
    EXPECT_EQ(target.mesh[1].firstFace, 2);
    // Appended faces are relative to the mesh start, after the target's own.
    EXPECT_EQ(target.faces[1].a, 3);
    EXPECT_EQ(target.vertices[3].position.x, 100.0f);
    EXPECT_EQ(target.vertices[3].position.y, 5.0f);
    // The vertex was bound to bone 0 of the appended source. That node is "CHILD", which matches
    // the target's node 1 without case, so the index is rewritten and no node is added.
    EXPECT_EQ(target.vertices[3].boneweight.bone[0], 1);
    EXPECT_EQ(target.vertices[6].position.x, 10.0f);
    EXPECT_EQ(target.meshCount, 2);
}

// A reader receives nothing but the source, so the number of calls is passed back through this
// global.
int s_readerCalls = 0;
int ReadOk(s_loadedsource_t* source) {
    ++s_readerCalls;
    source->version = 7;
    return 1;
}
int ReadFails(s_loadedsource_t*) { return 0; }

TEST_F(SourceHelpersTest, LoadSourcePicksTheReaderByExtension) {
    RegisterSourceReader("tqd", ReadOk);
    RegisterSourceReader("phys", ReadFails);
    s_readerCalls = 0;
    s_loadedsource_t* source = Load_Source("models/Crate.TQD");
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->filename, "models/Crate.TQD");
    EXPECT_EQ(source->version, 7);
    EXPECT_EQ(g_source.Count(), 1);
    // The type argument overrides the name's extension.
    EXPECT_NE(Load_Source("anim.bin", "tqd"), nullptr);
    EXPECT_EQ(s_readerCalls, 2);

    EXPECT_EQ(Load_Source("crate.phys"), nullptr);
    // The failed read leaves no entry behind, so only the two successful loads count.
    EXPECT_EQ(g_source.Count(), 2);

    // An extension without a reader is fatal, while a reader that fails merely yields nullptr.
    EXPECT_EQ(ExitStatusOf([] { Load_Source("crate.xyz"); }), 255);
    EXPECT_NE(log.text.find("crate.xyz"), std::string::npos);
    ClearSourceReaders();
}

TEST_F(SourceHelpersTest, OpenSourceFileReadsTheWholeFileOrReports) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tq_state_open.tqd";
    s_loadedsource_t source;
    std::strcpy(source.filename, path.string().c_str());
    // Small files are read plainly, big ones into large-page memory.
    for (size_t size : {size_t(17), (size_t(4) << 20) - 1, (size_t(4) << 20) + 3}) {
        SCOPED_TRACE(size);
        // This text is exactly 17 characters, so the smallest size holds all of it. Its "\r\n"
        // would reveal any conversion of line ends.
        std::string text = "version 1\r\nnodes\n";
        text.resize(size, '.');
        // Marks 4093 bytes apart drift by three bytes against 4096-byte blocks, so a block read to
        // the wrong place shows up.
        for (size_t i = 0; i < size; i += 4093) text[i] = char('a' + i % 26);
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before it is read back.
        std::ofstream(path, std::ios::binary) << text;
        SourceText contents;
        ASSERT_TRUE(OpenSourceFile(&source, contents));
        // EXPECT_EQ would print both texts on a failure, and they can be megabytes long.
        EXPECT_TRUE(contents.view() == text);
        SourceText moved = std::move(contents);
        EXPECT_EQ(contents.size(), 0u);
        EXPECT_TRUE(moved.view() == text);
    }
    std::filesystem::remove(path);

    // Starting with text shows that a failed open clears the contents. The exact comparison of the
    // log also proves that the successful reads above printed nothing.
    SourceText contents("left over");
    EXPECT_FALSE(OpenSourceFile(&source, contents));
    EXPECT_EQ(contents.size(), 0u);
    EXPECT_EQ(log.text, "reader: could not open file '" + path.string() + "'\n");
}

}  // namespace
