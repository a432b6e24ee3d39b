/*
 * Checks how BuildBoneTable merges the nodes of the loaded sources into the one list g_bonetable.
 * A test adds sources, fills the command lists in g_compileState, builds, and then compares bone
 * names, parents and positions, or the nodeToBone and boneToNode maps that tie a source to the
 * table. A node earns its bone through a use such as a vertex or an attachment; renames, forced
 * parents and collapsing then shape the result. The input is global, so tests that build
 * repeatedly reset the state and the log in between.
 */
#include "compiler/process/bonetable.h"

#include "bonetable_test_util.h"

#include <cstring>
#include <functional>

namespace {

// root (mesh) -> spine (mesh) -> arm (mesh)
//                spine -> helper (no mesh) -> tag (an attachment's bone)
s_loadedsource_t& AddBody() {
    // Node positions are relative to the parent, vertex positions are in model space: arm at (5,
    // 0, 0) under spine at (0, 0, 10) has its vertex at (5, 0, 10). helper and tag have no vertex,
    // so something else must keep them.
    return AddTestSource("body.tqd",
                         {{"root", -1, {0, 0, 0}},
                          {"spine", 0, {0, 0, 10}},
                          {"arm", 1, {5, 0, 0}},
                          {"helper", 1, {0, 2, 0}},
                          {"tag", 3, {0, 1, 0}}},
                         {{0, {0, 0, 0}}, {1, {0, 0, 10}}, {2, {5, 0, 10}}});
}

void AddTagAttachment() {
    // The attachment gives tag a use, and helper stays as well because it is tag's parent.
    s_attachment_t& attachment = g_compileState.attachments.Append();
    std::strcpy(attachment.name, "tagpoint");
    std::strcpy(attachment.boneName, "tag");
    Mat34_SetIdentity(attachment.local);
}

// setup runs after the body and its attachment are added and before the build, so it can add
// commands or change g_source[0]. Parents are given by name, with an empty string for a root, as
// indices shift when bones are reordered.
struct BoneCase {
    const char* what;
    std::function<void()> setup;
    std::vector<std::string> names;
    std::vector<std::string> parents;
    const char* console;  // a line the console must hold, or null
};

TEST_F(BoneTest, BoneCommandsShapeTheTable) {
    const std::vector<BoneCase> cases = {
        {"no bone commands", [] {}, {"root", "spine", "arm", "helper", "tag"}, {"", "root", "spine", "spine", "helper"}, nullptr},
        {"renamebone",
         [] {
             s_renamebone_t& row = g_compileState.renameBones.Append();
             std::strcpy(row.from, "ARM");
             std::strcpy(row.to, "hand");
         },
         {"root", "spine", "hand", "helper", "tag"},
         {"", "root", "spine", "spine", "helper"},
         nullptr},
        {"renamebonesubstr",
         [] {
             s_renamebonesubstr_t& row = g_compileState.renameBoneSubstrings.Append();
             // The matching part alone is replaced, so helper becomes assister, and tag's parent
             // shows the new name.
             std::strcpy(row.pattern, "help");
             std::strcpy(row.replacement, "assist");
         },
         {"root", "spine", "arm", "assister", "tag"},
         {"", "root", "spine", "spine", "assister"},
         nullptr},
        // arm under tag, which comes later: the parents move ahead of it.
        {"hierarchy reorders",
         [] {
             s_forcedhierarchy_t& pair = g_compileState.forcedHierarchy.Append();
             std::strcpy(pair.childName, "arm");
             std::strcpy(pair.parentName, "tag");
         },
         {"root", "spine", "helper", "tag", "arm"},
         {"", "root", "spine", "helper", "tag"},
         nullptr},
        // helper holds no vertex: it goes and tag moves up to spine; tag
        // carries an attachment and stays.
        {"collapsebones",
         [] {
             g_compileState.collapseBones = true;
             g_options.collapseReport = true;
         },
         {"root", "spine", "arm", "tag"},
         {"", "root", "spine", "spine"},
         "[00000200] [collapsing]  [helper]\t\tflags: attachments,  \n"},
        {"collapse keeps a defined bone",
         [] {
             g_compileState.collapseBones = true;
             // helper has no vertex, but an imported definition counts as a reason to keep the
             // bone.
             s_importbone_t& entry = g_compileState.importBones.Append();
             std::strcpy(entry.name, "helper");
             std::strcpy(entry.parent, "spine");
             Mat34_SetIdentity(entry.localMatrix);
             Mat34_SetIdentity(entry.realignMatrix);
             entry.afterSources = true;
         },
         {"root", "spine", "arm", "helper", "tag"},
         {"", "root", "spine", "spine", "helper"},
         nullptr},
        // helper moves in an animation: it must stay to carry that motion.
        {"collapse keeps an animated bone",
         [] {
             g_compileState.collapseBones = true;
             g_options.collapseReport = true;
             s_sourceanim_t* wave = FindOrAddSourceAnimation(&g_source[0], "wave");
             // One entry per node of the body, so index 3 is helper. Its rotation in frame 2
             // differs from the other frames, and that is the motion that keeps it.
             std::vector<s_bone_t> pose(5);
             wave->frames = {pose, pose, pose};
             wave->frames[2][3].rot.z = 0.5f;
             s_compiledanim_t& animation = g_animation.Append();
             std::strcpy(animation.name, "wave");
             std::strcpy(animation.sourceAnimationName, "wave");
             animation.source = &g_source[0];
         },
         {"root", "spine", "arm", "helper", "tag"},
         {"", "root", "spine", "spine", "helper"},
         "[00000200] [keeping]     [helper]\t\tflags: attachments,  \n"},
        // An $alwayscollapse name goes even though an attachment names it;
        // the pass then also takes helper, which nothing needs.
        {"alwayscollapse",
         [] { g_compileState.alwaysCollapse.emplace_back("TAG"); },
         {"root", "spine", "arm"},
         {"", "root", "spine"},
         "Collapsed 2 bones\n"},
    };
    for (const BoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessState();
        log.text.clear();
        AddBody();
        AddTagAttachment();
        c.setup();
        BuildBoneTable();
        EXPECT_EQ(BoneNames(), c.names);
        EXPECT_EQ(ParentNames(), c.parents);
        if (c.console) {
            EXPECT_NE(log.text.find(c.console), std::string::npos) << log.text;
        }
        // Every node maps to a bone, and the bones map back to their nodes.
        const s_loadedsource_t& source = g_source[0];
        for (int n = 0; n < source.nodeCount; ++n) {
            const int bone = source.nodeToBone[(size_t)n];
            ASSERT_TRUE(g_bonetable.IsValidIndex(bone));
            // A collapsed node points to an ancestor's bone, whose boneToNode entry names the
            // ancestor's node. For helper under collapsebones the name lookup gives -1 and
            // nodeToBone gives spine, so the way back is checked just for nodes with a bone of
            // their own.
            if (FindFinalBoneIndex(source.nodes[(size_t)n].name) == bone) {
                EXPECT_EQ(source.boneToNode[(size_t)bone], n);
            }
        }
    }
}

TEST_F(BoneTest, CollapsedBoneKeepsItsChildInPlace) {
    AddBody();
    AddTagAttachment();
    g_compileState.collapseBones = true;
    BuildBoneTable();
    const int tag = FindFinalBoneIndex("tag");
    // A failed lookup gives -1, which must not reach the index below.
    ASSERT_GE(tag, 0);
    // Bind: spine (0,0,10) + helper (0,2,0) + tag (0,1,0); now straight under spine.
    EXPECT_FLOAT_EQ(g_bonetable[tag].pos.x, 0.0f);
    EXPECT_FLOAT_EQ(g_bonetable[tag].pos.y, 3.0f);
    EXPECT_FLOAT_EQ(g_bonetable[tag].pos.z, 0.0f);
    // The node of the collapsed bone stands for its parent's bone.
    EXPECT_EQ(g_source[0].nodeToBone[3], FindFinalBoneIndex("spine"));
}

TEST_F(BoneTest, NamesAreLookedUpThroughPrefixesAndRenames) {
    // Prefixes come off first and renames apply to what is left: x_pelvis becomes pelvis, which
    // matches Pelvis and gives hips. After a prefix is removed the list is tried again, so "Bip01
    // x_arm" loses both although x_ is listed first.
    g_compileState.stripBonePrefixes.Append(std::string("x_"));
    g_compileState.stripBonePrefixes.Append(std::string("Bip01 "));
    s_renamebone_t& row = g_compileState.renameBones.Append();
    std::strcpy(row.from, "Pelvis");
    std::strcpy(row.to, "hips");
    struct {
        const char* name;
        const char* lookedUp;
    } const cases[] = {
        {"x_arm", "arm"},
        {"x_x_arm", "arm"},          // stripped again after each prefix
        {"Bip01 x_arm", "arm"},      // any order of prefixes
        {"X_arm", "X_arm"},          // prefixes compare case-sensitively
        {"x_pelvis", "hips"},        // renames compare case-insensitively
        {"leg", "leg"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ApplyBoneRenames(c.name), c.lookedUp) << c.name;

    // A prefixed node becomes the bone its stripped name finds.
    AddTestSource("a.tqd", {{"x_root", -1, {}}, {"x_x_arm", 0, {1, 0, 0}}}, {{0, {}}, {1, {1, 0, 0}}});
    // After stripping, x_root and x_x_arm are root and arm, so the second source adds no bone.
    AddTestSource("b.tqd", {{"root", -1, {}}, {"arm", 0, {1, 0, 0}}}, {{0, {}}, {1, {1, 0, 0}}});
    BuildBoneTable();
    EXPECT_EQ(BoneNames(), (std::vector<std::string>{"root", "arm"}));
    // Lookup applies the same stripping and ignores case; -1 means no such bone.
    EXPECT_EQ(FindFinalBoneIndex("x_arm"), 1);
    EXPECT_EQ(FindFinalBoneIndex("ARM"), 1);
    EXPECT_EQ(FindFinalBoneIndex("leg"), -1);
}

// The part of the reference after the dot is compared with the name. Ending in the same letters is
// not enough, so bodyBone fails for want of a dot.
TEST_F(BoneTest, BoneNameMatchesQualifiedReferences) {
    struct {
        const char* name;
        const char* reference;
        bool matches;
    } const cases[] = {
        {"Bone", "bone", true},
        {"Bone", "body.Bone", true},
        {"Bone", "bodyBone", false},
        {"Bone", "body.Bone2", false},
        {"body.Bone", "body.Bone", false},  // a qualified reference matches only its tail
    };
    for (const auto& c : cases) EXPECT_EQ(BoneNameMatches(c.name, c.reference), c.matches) << c.name << " / " << c.reference;
}

// In b, arm hangs under mid at (4, 0, 0), but the table already has arm from a, under root at (1,
// 0, 0), and that entry stays. mid is new and goes to the end, after arm.
TEST_F(BoneTest, FirstSourceDecidesParentAndBindOfASharedBone) {
    AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {1, 0, 0}}}, {{1, {1, 0, 0}}});
    AddTestSource("b.tqd", {{"root", -1, {}}, {"mid", 0, {3, 0, 0}}, {"arm", 1, {4, 0, 0}}}, {{2, {7, 0, 0}}});
    g_compileState.boneAlwaysSetup.emplace_back("mid");
    BuildBoneTable();
    EXPECT_EQ(BoneNames(), (std::vector<std::string>{"root", "arm", "mid"}));
    EXPECT_EQ(ParentNames(), (std::vector<std::string>{"", "root", "root"}));
    EXPECT_FLOAT_EQ(g_bonetable[1].pos.x, 1.0f);
    EXPECT_TRUE(g_bonetable[1].usageFlags & BONE_USED_BY_VERTEX_LOD0);
    EXPECT_TRUE(g_bonetable[2].usageFlags & BONE_ALWAYS_SETUP);
    // b's arm stands for the one bone, its mid for the new one.
    EXPECT_EQ(g_source[1].nodeToBone[2], 1);
    EXPECT_EQ(g_source[1].nodeToBone[1], 2);
}

// spare has neither a vertex nor a child that needs it, so it is left out and arm, node 2, becomes
// bone 1.
TEST_F(BoneTest, UnusedNodeGivesNoBone) {
    AddTestSource("a.tqd", {{"root", -1, {}}, {"spare", 0, {1, 0, 0}}, {"arm", 0, {1, 0, 0}}}, {{2, {1, 0, 0}}});
    BuildBoneTable();
    EXPECT_EQ(BoneNames(), (std::vector<std::string>{"root", "arm"}));
    // The unused node stands for its nearest ancestor with a bone.
    EXPECT_EQ(g_source[0].nodeToBone[1], 0);
}

// spine under tag closes the loop spine, tag, helper, spine; arm under itself is a loop of one. A
// missing name stops the build whichever side of the pair it is on.
TEST_F(BoneTest, HierarchyErrorsAreFatal) {
    struct {
        const char* child;
        const char* parent;
        const char* message;
    } const cases[] = {
        {"spine", "tag", "Circular bone hierarchy\n"},
        {"arm", "arm", "Circular bone hierarchy\n"},
        {"nosuch", "root", "unknown bone: \"nosuch\" in forced hierarchy\n"},
        {"arm", "nosuch", "unknown bone: \"nosuch\" in forced hierarchy\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        ResetProcessState();
        log.text.clear();
        AddBody();
        AddTagAttachment();
        s_forcedhierarchy_t& pair = g_compileState.forcedHierarchy.Append();
        std::strcpy(pair.childName, c.child);
        std::strcpy(pair.parentName, c.parent);
        EXPECT_EQ(ExitStatusOf([] { BuildBoneTable(); }), 255);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

// A chain of `count` nodes, each with a vertex.
void AddChain(int count) {
    // b0 gets parent -1 and is the root, b1 hangs under b0, and so on. The vertex gives each node
    // a use, so none is left out and count equals the bones wanted.
    std::vector<TestNode> nodes;
    std::vector<TestVertex> vertices;
    for (int i = 0; i < count; ++i) {
        nodes.push_back({"b" + std::to_string(i), i - 1, {1, 0, 0}});
        vertices.push_back({i, {(float)i, 0, 0}});
    }
    AddTestSource("chain.tqd", nodes, vertices);
}

// 255 bones are accepted and 256 are refused, so the limit is exclusive. The chain of 300 reports
// 257, not 300: counting stops at the first bone past 256.
TEST_F(BoneTest, TableHoldsAtMost255Bones) {
    AddChain(255);
    EXPECT_EQ(ExitStatusOf([] { BuildBoneTable(); }), -1);
    EXPECT_EQ(g_bonetable.Count(), 255);

    ResetProcessState();
    log.text.clear();
    AddChain(256);
    EXPECT_EQ(ExitStatusOf([] { BuildBoneTable(); }), 255);
    EXPECT_NE(log.text.find("Too many bones used in model, used 256, max 256\n"), std::string::npos) << log.text;

    // Past the table's room the same limit is reported, not a table overflow.
    ResetProcessState();
    log.text.clear();
    AddChain(300);
    EXPECT_EQ(ExitStatusOf([] { BuildBoneTable(); }), 255);
    EXPECT_NE(log.text.find("Too many bones used in model, used 257, max 256\n"), std::string::npos) << log.text;
}

TEST_F(BoneTest, DefineBonesLinesReadBackAsTheSameBones) {
    s_importbone_t& entry = g_compileState.importBones.Append();
    std::strcpy(entry.name, "base");
    // base takes its place from this definition, not from the source, where it sits at zero. The
    // line written later gives name, parent, position and angles, so (1, 2, 3) and the 90 degree
    // turn must come back as entered.
    Mat34_FromAngles(QAngle(0, 90, 0), Vector(1, 2, 3), entry.localMatrix);
    Mat34_SetIdentity(entry.realignMatrix);
    AddTestSource("a.tqd", {{"base", -1, {}}, {"arm", 0, {4, 0, 0}}}, {{1, {4, 0, 0}}});
    BuildBoneTable();
    log.text.clear();
    WriteDefineBoneLines();
    EXPECT_NE(log.text.find("$definebone \"base\" \"\" 1.000000 2.000000 3.000000 0.000000 90.000000 0.000000"),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("$definebone \"arm\" \"base\" 4.000000 0.000000 0.000000"), std::string::npos) << log.text;
}

TEST_F(BoneTest, StaticPropBecomesOneBone) {
    g_compileState.staticProp = true;
    g_compileState.autoCenter = true;
    AddTestSource("prop.tqd", {{"root", -1, {}}, {"lid", 0, {0, 0, 4}}}, {{0, {0, 0, 0}}, {1, {2, 2, 4}}, {1, {2, 0, 0}}});
    // The build moves the source's own vertices. The centre of the box is (1, 1, 2), so the vertex
    // at (2, 2, 4) ends up at (1, 1, 2).
    BuildBoneTable();
    EXPECT_EQ(BoneNames(), (std::vector<std::string>{"static_prop"}));
    // Centred: the box (0,0,0)-(2,2,4) moves by (-1,-1,-2).
    EXPECT_EQ(g_source[0].vertices[1].position, Vector(1, 1, 2));
    // The build adds this attachment to record where the model's old origin went: (0, 0, 0) minus
    // the centre gives (-1, -1, -2).
    ASSERT_EQ(g_compileState.attachments.Count(), 1);
    EXPECT_STREQ(g_compileState.attachments[0].name, "placementOrigin");
    EXPECT_EQ(Mat34_GetOrigin(g_compileState.attachments[0].local), Vector(-1, -1, -2));
    // No animation was set up, so this one comes from the build as well.
    ASSERT_EQ(g_animation.Count(), 1);
    EXPECT_STREQ(g_animation[0].name, "BindPose");
}

}  // namespace
