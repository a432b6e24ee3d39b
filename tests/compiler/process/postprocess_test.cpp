/*
 * Checks the post-processing step that follows loading, both as a whole through PostProcessModel
 * and pass by pass. Tests place sources, sequences, hitboxes, attachments and chains in the global
 * tables, run the passes, and compare what these wrote back into the same tables. The bone table
 * comes first, because the later passes look bones up by name in it, and the bind pose follows
 * where a test needs positions in bone space. Fatal errors are observed as an exit status of 255
 * together with the logged text.
 */
#include "compiler/process/postprocess.h"

#include "bonetable_test_util.h"
#include "compiler/process/bonetable.h"

#include <cstring>

namespace {

// root (no mesh) -> arm (mesh) -> hand (mesh)
s_model_t& AddHangingArm() {
    s_loadedsource_t& source = AddTestSource("arm.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"hand", 1, {0, 0, 5}}},
                                             {{1, {0, 0, 10}}, {1, {1, 0, 10}}, {2, {0, 0, 15}}});
    return AddTestModel("arm", source);
}

// A sequence without animations is enough to get past the check for missing sequences.
void AddEmptySequence(const char* name) {
    s_seqrecord_t& sequence = g_sequence.Append();
    std::strcpy(sequence.name, name);
}

TEST_F(BoneTest, ModelWithoutSequencesStops) {
    EXPECT_EQ(ExitStatusOf([] { PostProcessModel(); }), 255);
    EXPECT_NE(log.text.find("model has no sequences\n"), std::string::npos) << log.text;

    // The first run has left its state and log text behind; both are cleared so that the second
    // run is judged alone.
    ResetProcessState();
    log.text.clear();
    // An included model lifts the need for a sequence. The status -1 stands for a run that
    // returned without exiting.
    g_compileState.includeModels.emplace_back("other.mdl");
    EXPECT_EQ(ExitStatusOf([] { PostProcessModel(); }), -1);
    EXPECT_EQ(log.text.find("model has no sequences"), std::string::npos) << log.text;
}

TEST_F(BoneTest, DefineBonesPrintsTheBonesAndStopsCleanly) {
    AddHangingArm();
    AddEmptySequence("idle");
    g_options.defineBones = true;
    EXPECT_EQ(ExitStatusOf([] { PostProcessModel(); }), 0);
    EXPECT_NE(log.text.find("$definebone \"root\" \"\" 0.000000 0.000000 0.000000"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("$definebone \"hand\" \"arm\" 0.000000 0.000000 5.000000"), std::string::npos) << log.text;
    // Nothing after the bone table ran.
    EXPECT_TRUE(g_compileState.hitboxSets.IsEmpty());
    EXPECT_TRUE(g_model[0].lodVertices.empty());
}

TEST_F(BoneTest, PrintBonesShowsHardwareThenCpuUsage) {
    AddHangingArm();
    AddEmptySequence("idle");
    // A LOD with no bone commands keeps the full skeleton, so all three bones are counted for LOD
    // 1 after the merge.
    g_lodcommand.Append();
    g_options.printBones = true;
    EXPECT_EQ(ExitStatusOf([] { PostProcessModel(); }), -1);
    const size_t hardware = log.text.find("Hardware bone usage:\n");
    const size_t cpu = log.text.find("CPU bone usage:\n");
    ASSERT_NE(hardware, std::string::npos) << log.text;
    ASSERT_NE(cpu, std::string::npos) << log.text;
    EXPECT_LT(hardware, cpu);
    // LOD 1's vertices reach root's bits only in the merge between the two.
    const std::string before = log.text.substr(hardware, cpu - hardware);
    const std::string after = log.text.substr(cpu);
    EXPECT_NE(before.find("0 \"root\" lod0 \n"), std::string::npos) << before;
    EXPECT_NE(after.find("0 \"root\" lod0 lod1 \n"), std::string::npos) << after;
    EXPECT_NE(after.find("\t3 bones used in lod 1\n"), std::string::npos) << after;
}

// root at the origin with vertices around it; arm 10 up with vertices.
s_model_t& AddTwoBoneModel() {
    s_loadedsource_t& source = AddTestSource("two.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}},
                                             {{0, {1, 0, 0}},
                                              {0, {-1, 2, 0}},
                                              {0, {0, -3, 1}},
                                              {1, {0, 0, 12}},
                                              {1, {2, 1, 10}},
                                              {1, {0, 0, 11}, 0}});  // half root, half arm
    return AddTestModel("two", source);
}

TEST_F(BoneTest, AutomaticHitboxesEncloseTheVerticesOfEachBone) {
    AddTwoBoneModel();
    BuildBoneTable();
    // Automatic boxes are measured in bone space, so the bind pose must exist before
    // BuildHitboxes.
    BuildFinalBindPose();
    BuildHitboxes();
    ASSERT_EQ(g_compileState.hitboxSets.Count(), 1);
    const s_hitboxset_t& set = g_compileState.hitboxSets[0];
    EXPECT_STREQ(set.hitboxSetName, "default");
    ASSERT_EQ(set.hitboxes.size(), 2u);
    // In the bone's own space; the shared vertex counts for both bones.
    EXPECT_EQ(set.hitboxes[0].bone, 0);
    EXPECT_EQ(set.hitboxes[0].bmin, Vector(-1, -3, 0));
    // The top of 11 comes from the shared vertex at (0,0,11); root's own vertices reach only z 1.
    EXPECT_EQ(set.hitboxes[0].bmax, Vector(1, 2, 11));
    EXPECT_EQ(set.hitboxes[1].bone, 1);
    EXPECT_EQ(set.hitboxes[1].bmin, Vector(0, 0, 0));
    // Arm sits at z 10, so its vertices at z 12, 10 and 11 become 2, 0 and 1 in its space, and the
    // box runs from 0 to 2.
    EXPECT_EQ(set.hitboxes[1].bmax, Vector(2, 1, 2));
    EXPECT_TRUE(g_bonetable[1].usageFlags & BONE_USED_BY_HITBOX);
}

TEST_F(BoneTest, ScriptHitboxesNeedKnownBones) {
    AddTwoBoneModel();
    s_hitboxset_t& set = g_compileState.hitboxSets.Append();
    std::strcpy(set.hitboxSetName, "default");
    s_hitbox_t box;
    std::strcpy(box.name, "arm");
    // The corners are given the wrong way round on purpose: BuildHitboxes must put the smaller
    // values in bmin.
    box.bmin = Vector(1, 1, 1);
    box.bmax = Vector(-1, -1, -1);
    set.hitboxes.push_back(box);
    BuildBoneTable();
    BuildHitboxes();
    EXPECT_EQ(g_compileState.hitboxSets[0].hitboxes[0].bone, 1);
    EXPECT_EQ(g_compileState.hitboxSets[0].hitboxes[0].bmin, Vector(-1, -1, -1));

    // The box already holds bone 1 from the first run. The second run still fails, so the name is
    // looked up again each time.
    std::strcpy(g_compileState.hitboxSets[0].hitboxes[0].name, "ghost");
    EXPECT_EQ(ExitStatusOf([] { BuildHitboxes(); }), 255);
    EXPECT_NE(log.text.find("unknown bone \"ghost\" in $hbox\n"), std::string::npos) << log.text;
}

// An animation of the two bones: one pose per frame, {root position, arm position}.
int AddAnimation(const char* name, const std::vector<std::pair<Vector, Vector>>& frames) {
    s_compiledanim_t& animation = g_animation.Append();
    std::strcpy(animation.name, name);
    for (const auto& [root, arm] : frames) {
        std::vector<s_bone_t> pose(2);
        pose[0].pos = root;
        pose[1].pos = arm;
        animation.frames.push_back(pose);
    }
    // The count is stored apart from the frames and must be kept equal to their number.
    animation.frameCount = (int)frames.size();
    return g_animation.Count() - 1;
}

TEST_F(BoneTest, SequenceBoxesCoverEveryFrameAndCentreOnTheFirst) {
    AddTwoBoneModel();
    BuildBoneTable();
    BuildFinalBindPose();
    const int walk = AddAnimation("walk", {{{0, 0, 0}, {0, 0, 10}}, {{5, 0, 0}, {0, 0, 10}}});
    const int reach = AddAnimation("reach", {{{0, 0, 0}, {0, 0, 20}}});
    s_seqrecord_t& first = g_sequence.Append();
    first.animations = {walk};
    s_seqrecord_t& second = g_sequence.Append();
    second.animations = {reach};

    // The centre is taken from the first sequence's box, so the bounds have to be computed before
    // it.
    ComputeSequenceBounds();
    ComputeModelCenter();
    // walk: the bind box (-1,-3,0)-(2,2,12), and again moved 5 along x.
    EXPECT_EQ(g_sequence[0].bmin, Vector(-1, -3, 0));
    EXPECT_EQ(g_sequence[0].bmax, Vector(7, 2, 12));
    // reach: the arm's vertices 10 higher; the shared vertex halfway.
    EXPECT_EQ(g_sequence[1].bmin, Vector(-1, -3, 0));
    // Arm at 20 puts its highest vertex at 20 + 2 = 22. The shared vertex blends 11 from root with
    // 21 from arm to 16, so it does not set the limit.
    EXPECT_EQ(g_sequence[1].bmax, Vector(2, 2, 22));
    EXPECT_TRUE(g_compileState.modelCenterSet);
    // The middle of walk's box: (-1 + 7) / 2 = 3, (-3 + 2) / 2 = -0.5 and (0 + 12) / 2 = 6.
    // Including reach would have raised z to 11.
    EXPECT_EQ(g_compileState.modelCenter, Vector(3, -0.5f, 6));
}

TEST_F(BoneTest, AttachmentsLandInTheirBonesSpace) {
    AddTwoBoneModel();
    s_attachment_t& attachment = g_compileState.attachments.Append();
    std::strcpy(attachment.name, "tip");
    std::strcpy(attachment.boneName, "arm");
    Mat34_SetIdentity(attachment.local);
    Mat34_SetOrigin(attachment.local, Vector(0, 0, 13));
    // An absolute attachment gives its place in model space. Linking rewrites local in place: 13
    // minus arm's height of 10 leaves 3.
    attachment.absolute = true;
    BuildBoneTable();
    BuildFinalBindPose();
    LinkAttachments();
    EXPECT_EQ(attachment.bone, 1);
    EXPECT_EQ(Mat34_GetOrigin(attachment.local), Vector(0, 0, 3));

    std::strcpy(attachment.boneName, "ghost");
    EXPECT_EQ(ExitStatusOf([] { LinkAttachments(); }), 255);
    EXPECT_NE(log.text.find("unknown attachment link 'ghost'\n"), std::string::npos) << log.text;
}

TEST_F(BoneTest, RigidAttachmentRidesOnTheNearestBoneWithVertices) {
    // No vertex refers to tip, the last bone of the chain. No $model is added either; the bone
    // table is built from the source alone.
    AddTestSource("a.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"tip", 1, {0, 0, 5}}},
                  {{0, {}}, {1, {0, 0, 10}}});
    s_attachment_t& attachment = g_compileState.attachments.Append();
    std::strcpy(attachment.name, "muzzle");
    std::strcpy(attachment.boneName, "tip");
    Mat34_SetIdentity(attachment.local);
    Mat34_SetOrigin(attachment.local, Vector(1, 0, 0));
    attachment.rigid = true;
    BuildBoneTable();
    BuildFinalBindPose();
    // tip moves no vertex, so it gives no bone; the attachment sits on arm.
    EXPECT_EQ(FindFinalBoneIndex("tip"), -1);
    LinkAttachments();
    EXPECT_EQ(attachment.bone, FindFinalBoneIndex("arm"));
    // The offset (1,0,0) was relative to tip, which sits 5 above arm, so relative to arm it
    // becomes (1,0,5).
    EXPECT_EQ(Mat34_GetOrigin(attachment.local), Vector(1, 0, 5));
    EXPECT_TRUE(g_bonetable[attachment.bone].usageFlags & BONE_USED_BY_ATTACHMENT);
}

TEST_F(BoneTest, IkChainTakesTheFootAndItsTwoParents) {
    // Every bone has a vertex, so none is dropped from the table and the chain can find both
    // parents.
    AddTestSource("leg.tqd", {{"pelvis", -1, {}}, {"thigh", 0, {0, 0, -1}}, {"calf", 1, {0, 0, -10}}, {"foot", 2, {0, 0, -10}}},
                  {{0, {}}, {1, {}}, {2, {}}, {3, {}}});
    s_ikchain_t& chain = g_compileState.ikChains.Append();
    std::strcpy(chain.name, "rfoot");
    std::strcpy(chain.boneName, "foot");
    s_iklock_t& lock = g_compileState.ikAutoplayLocks.Append();
    // The lock spells the chain's name in capitals and must still find it, so the match ignores
    // case.
    std::strcpy(lock.name, "RFOOT");
    BuildBoneTable();
    LinkIkChains();
    EXPECT_EQ(chain.linkCount, 3);
    // Links run from the top down, with the named bone last. Pelvis is not part of the chain.
    EXPECT_EQ(chain.link[0].bone, FindFinalBoneIndex("thigh"));
    EXPECT_EQ(chain.link[1].bone, FindFinalBoneIndex("calf"));
    EXPECT_EQ(chain.link[2].bone, FindFinalBoneIndex("foot"));
    EXPECT_EQ(lock.chain, 0);

    std::strcpy(chain.boneName, "thigh");  // only one parent above it
    EXPECT_EQ(ExitStatusOf([] { LinkIkChains(); }), 255);
    EXPECT_NE(log.text.find("ikchain \"rfoot\": bone \"thigh\" needs two parent bones\n"), std::string::npos) << log.text;
}

}  // namespace
