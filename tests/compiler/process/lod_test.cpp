/*
 * Exercises the passes that give each model its levels of detail, from the bone commands of a $lod
 * to the vertices, masks and faces stored on the model. A test fills the global tables with a
 * source, a model and LOD commands, runs the four passes in a fixed order, then reads back the
 * bone usage bits, the model's LOD arrays and the log text. Usage bits 0x400, 0x800 and 0x1000
 * stand for LOD 0, 1 and 2. The first g_lodcommand entry describes LOD 1, because LOD 0 is the
 * model as loaded.
 */
#include "compiler/process/lod.h"

#include "bonetable_test_util.h"
#include "compiler/process/bonetable.h"

#include <cstring>

namespace {

// root -> arm -> hand, two vertices on each; one $model over it.
s_model_t& AddArmModel() {
    s_loadedsource_t& source = AddTestSource("arm.tqd",
                                             {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"hand", 1, {0, 0, 5}}},
                                             {{0, {0, 0, 0}},
                                              {0, {1, 0, 0}},
                                              {1, {0, 0, 10}},
                                              {1, {1, 0, 10}},
                                              {2, {0, 0, 15}},
                                              {2, {1, 0, 15}}});
    return AddTestModel("arm", source);
}

// Call this once per replacement; the entries keep their order in the list, which matters when one
// bone is named twice.
void AddReplacement(s_lodcommand_t& lod, const char* from, const char* to) {
    s_lodreplacement_t entry;
    std::strcpy(entry.sourceName, from);
    std::strcpy(entry.replacementName, to);
    lod.boneReplacements.push_back(entry);
}

void RunLodPasses() {
    PrepareLodBones();
    BuildBoneTable();
    CollapseLodBoneTrees();
    BuildLodMeshes();
}

// The bone must be in the final table, since its index is used directly and a bone that was
// dropped gives -1.
uint32_t LodBits(const char* bone) { return g_bonetable[FindFinalBoneIndex(bone)].usageFlags & BONE_USED_BY_VERTEX_MASK; }

TEST_F(BoneTest, LodBoneReplacementMovesVerticesToTheReplacement) {
    s_model_t& model = AddArmModel();
    AddReplacement(g_lodcommand.Append(), "hand", "arm");
    RunLodPasses();

    ASSERT_EQ(model.lodCount, 2);
    EXPECT_EQ(model.lodSource[1], model.source);
    // LOD 1 uses root and arm only; hand stays a LOD 0 bone.
    EXPECT_EQ(LodBits("root"), 0x400u | 0x800u);
    EXPECT_EQ(LodBits("arm"), 0x400u | 0x800u);
    EXPECT_EQ(LodBits("hand"), 0x400u);

    // The four vertices LOD 1 leaves alone are shared; the hand's two come
    // again, weighted to arm.
    ASSERT_EQ(model.lodVertices.size(), 8u);
    EXPECT_EQ(model.lod[1].newVertexCount, 2);
    // Bit k of a mask says that LOD k uses the vertex. So 3 is a root or arm vertex used by both,
    // 1 is the hand's original and 2 its copy for LOD 1.
    const std::vector<uint32_t> masks = {3, 3, 3, 3, 1, 1, 2, 2};
    EXPECT_EQ(model.lodVertexMask, masks);
    const int arm = FindFinalBoneIndex("arm");
    for (size_t v = 6; v < 8; ++v) {
        EXPECT_EQ(model.lodVertices[v].boneweight.numbones, 1);
        EXPECT_EQ(model.lodVertices[v].boneweight.bone[0], arm);
        // The copies at 6 and 7 match the originals at 4 and 5: a replacement changes the weights
        // but leaves the position alone.
        EXPECT_EQ(model.lodVertices[v].position, model.lodVertices[v - 2].position);
    }
    // Each LOD's faces use only that LOD's vertices.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(model.lod[k].meshes.size(), 1u);
        for (const s_face_t& face : model.lod[k].meshes[0].faces)
            for (int corner : {face.a, face.b, face.c}) EXPECT_TRUE(model.lodVertexMask[(size_t)corner] & (1u << k));
    }
    EXPECT_NE(log.text.find("Lod 1: vertexes: 6 (2 new)\n"), std::string::npos) << log.text;

    // Bits go up the tree only in the merge step.
    g_bonetable[FindFinalBoneIndex("hand")].usageFlags |= 0x1000;
    MergeLodBoneUsage();
    EXPECT_EQ(LodBits("root") & 0x1000u, 0x1000u);
    EXPECT_EQ(CountLodBones()[1], 2);
}

TEST_F(BoneTest, BoneTreeCollapseReplacesEveryDescendant) {
    s_model_t& model = AddArmModel();
    g_lodcommand.Append().boneTreeCollapses.emplace_back("root");
    // LOD 2 names a bone that does not exist, so its collapse is skipped and it uses the full
    // skeleton. That arm and hand have 0x1000 but not 0x800 also shows that LOD 2 does not inherit
    // LOD 1's collapse.
    g_lodcommand.Append().boneTreeCollapses.emplace_back("nosuch");
    RunLodPasses();
    ASSERT_EQ(model.lodCount, 3);
    EXPECT_EQ(LodBits("root"), 0x400u | 0x800u | 0x1000u);
    EXPECT_EQ(LodBits("arm"), 0x400u | 0x1000u);
    EXPECT_EQ(LodBits("hand"), 0x400u | 0x1000u);
    EXPECT_NE(log.text.find("Couldn't find bone nosuch for bonetreecollapse, skipping\n"), std::string::npos);
}

TEST_F(BoneTest, LaterReplacementOfABoneWinsAndUnknownBonesWarn) {
    AddArmModel();
    s_lodcommand_t& lod = g_lodcommand.Append();
    AddReplacement(lod, "hand", "nosuch");
    AddReplacement(lod, "hand", "root");
    AddReplacement(lod, "ghost", "arm");
    RunLodPasses();
    // The earlier entry itself is rewritten to the later target, so "nosuch" is gone from the list
    // and hand's vertices go to root in LOD 1.
    EXPECT_STREQ(lod.boneReplacements[0].replacementName, "root");
    EXPECT_EQ(LodBits("hand"), 0x400u);
    EXPECT_EQ(LodBits("arm"), 0x400u | 0x800u);
    EXPECT_NE(log.text.find("Couldn't replace unknown bone \"ghost\" with \"arm\"\n"), std::string::npos) << log.text;
}

TEST_F(BoneTest, BlankModelHasNoLods) {
    s_loadedsource_t& source = AddTestSource("blank.tqd", {{"root", -1, {}}}, {{0, {}}});
    s_model_t& model = AddTestModel("blank", source);
    g_lodcommand.Append();
    RunLodPasses();
    // The count is 0 and not 1: even LOD 0 is left out, although the source has a vertex and a LOD
    // command is present.
    EXPECT_EQ(model.lodCount, 0);
    EXPECT_TRUE(model.lodVertices.empty());
}

TEST_F(BoneTest, LodMeshErrorsAreFatal) {
    s_model_t& model = AddArmModel();
    model.source->materialMap[0] = 7;  // no such material
    EXPECT_EQ(ExitStatusOf([] { RunLodPasses(); }), 255);
    EXPECT_NE(log.text.find("Unknown Texture for Material 0\n"), std::string::npos) << log.text;
}

TEST_F(BoneTest, PrintedBoneTreeShowsEachBonesUses) {
    AddArmModel();
    AddReplacement(g_lodcommand.Append(), "hand", "arm");
    RunLodPasses();
    // The passes write to the same log, so it is emptied here to let the whole printed tree be
    // compared exactly, including the space after each LOD name.
    log.text.clear();
    PrintLodBoneUsage();
    EXPECT_EQ(log.text,
              "0 \"root\" lod0 lod1 \n"
              "  1 \"arm\" lod0 lod1 \n"
              "    2 \"hand\" lod0 \n"
              "\t3 bones used in lod 0\n"
              "\t2 bones used in lod 1\n");
}

}  // namespace
