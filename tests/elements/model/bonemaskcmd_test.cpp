/*
 * Checks the command that scales joint animation by the weights of a sequence's bone mask. Each
 * test hangs joints and weights on a sequence, calls Apply, and then looks at the layers of the
 * logs or at the logged text. A scaled joint shows as a second layer on its logs; joints that
 * cannot be processed show as messages.
 */
#include "elements/model/bonemaskcmd.h"

#include "assemblytestutil.h"
#include "elements/model/mdllists.h"

namespace {

class BoneMaskCmdTest : public AssemblyCommandTest {
protected:
    void SetUp() override {
        AssemblyCommandTest::SetUp();
        sequence = MakeSequence("walk");
        mask = Make<CDmeBoneMask>("mask");
        sequence->m_BoneMask.Set(mask);
    }
    // A joint moving to (4, 2, 0) and turning 90 degrees about Z.
    CDmeDag* MakeJoint(const char* name, CDmeVector3Log** translate = nullptr,
                       CDmeQuaternionLog** rotate = nullptr) {
        // The channels go into the clip of the current sequence member, so a test that replaces
        // the sequence must do so before it makes its joints.
        CDmeDag* dag = Make<CDmeDag>(name);
        CDmeVector3Log* t = AddChannel<Vector>(sequence, "pos", dag->GetTransform(), FrameTimes(2),
                                               {Vector(0, 0, 0), Vector(4, 2, 0)});
        CDmeQuaternionLog* r = AddChannel<Quaternion>(sequence, "rot", dag->GetTransform(), FrameTimes(2),
                                                      {YawQuat(0.0f), YawQuat(90.0f)});
        if (translate) *translate = t;
        if (rotate) *rotate = r;
        return dag;
    }
    void SetWeight(const char* bone, float weight) {
        CDmeBoneWeight* entry = Make<CDmeBoneWeight>(bone);
        entry->m_flWeight.Set(weight);
        mask->m_BoneWeightList.AddToTail(entry);
    }
    CDmeSequence* sequence = nullptr;
    CDmeBoneMask* mask = nullptr;
};

TEST_F(BoneMaskCmdTest, JointsAreScaledByTheirWeight) {
    struct Case {
        float weight;
        Vector position;
        Quaternion rotation;
    };
    // Weight 0.5 halves (4, 2, 0) to (2, 1, 0) and turns 90 degrees into 45, whose quaternion is
    // sin 22.5 = 0.3827 and cos 22.5 = 0.9239. Weight 0 gives the identity, and weight 2
    // extrapolates to 180 degrees, z = 1 and w = 0.
    const Case cases[] = {
        {0.5f, Vector(2, 1, 0), Quaternion(0, 0, 0.38268343f, 0.92387953f)},
        {0.0f, Vector(0, 0, 0), Quaternion(0, 0, 0, 1)},
        {2.0f, Vector(8, 4, 0), Quaternion(0, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        // Each case needs its own mask: SetWeight only appends, so a reused one would still hold
        // the earlier entries for this bone.
        sequence = MakeSequence("walk");
        mask = Make<CDmeBoneMask>("mask");
        sequence->m_BoneMask.Set(mask);
        CDmeVector3Log* translate = nullptr;
        CDmeQuaternionLog* rotate = nullptr;
        sequence->m_Skeleton.Set(MakeJoint("hip", &translate, &rotate));
        // The joint is called "hip"; the entry must be found although the case differs.
        SetWeight("HIP", c.weight);
        ASSERT_TRUE(Make<CDmeBoneMaskCmd>("mask cmd")->Apply(sequence));
        ASSERT_EQ(translate->GetNumLayers(), 2) << c.weight;
        ASSERT_EQ(rotate->GetNumLayers(), 2) << c.weight;
        ExpectNear(translate->GetValue(FrameTimes(2)[1]), c.position, 1e-5f);
        // The components are compared one by one, so the sign of the quaternion counts here,
        // although q and -q are the same rotation.
        const Quaternion q = rotate->GetValue(FrameTimes(2)[1]);
        EXPECT_NEAR(q.x, c.rotation.x, 1e-5f) << c.weight;
        EXPECT_NEAR(q.y, c.rotation.y, 1e-5f) << c.weight;
        EXPECT_NEAR(q.z, c.rotation.z, 1e-5f) << c.weight;
        EXPECT_NEAR(q.w, c.rotation.w, 1e-5f) << c.weight;
    }
    // Weight 0 makes every key the same: the thinned layer keeps its ends.
    EXPECT_EQ(log.text, "");
}

TEST_F(BoneMaskCmdTest, WeightOneAndUnmaskedJointsAreLeftAlone) {
    CDmeVector3Log* translateA = nullptr;
    CDmeVector3Log* translateB = nullptr;
    CDmeDag* a = MakeJoint("a", &translateA);
    CDmeDag* b = MakeJoint("b", &translateB);
    a->AddChild(b);
    sequence->m_Skeleton.Set(a);
    // Joint b gets no entry at all. It is left alone just as a weight of 1 is, and without a
    // message.
    SetWeight("a", 1.0f);
    ASSERT_TRUE(Make<CDmeBoneMaskCmd>("mask cmd")->Apply(sequence));
    EXPECT_EQ(translateA->GetNumLayers(), 1);
    EXPECT_EQ(translateB->GetNumLayers(), 1);
    EXPECT_EQ(log.text, "");
}

TEST_F(BoneMaskCmdTest, TheWalkVisitsEachDagOnceInTreeOrder) {
    // root -> (first, second); first -> (root) closes a cycle and second is
    // listed twice. Every joint without logs is reported in walk order.
    CDmeDag* root = Make<CDmeDag>("root");
    CDmeDag* first = Make<CDmeDag>("first");
    CDmeDag* second = Make<CDmeDag>("second");
    CDmeDag* leaf = Make<CDmeDag>("leaf");
    root->AddChild(first);
    root->AddChild(second);
    first->AddChild(leaf);
    first->AddChild(root);
    first->AddChild(second);
    sequence->m_Skeleton.Set(root);
    for (const char* name : {"root", "first", "second", "leaf"}) SetWeight(name, 0.5f);
    CDmeBoneMaskCmd* command = Make<CDmeBoneMaskCmd>("mask cmd");
    ASSERT_TRUE(command->Apply(sequence));
    std::string expected;
    // The walk is depth first, so second is reached through first, after leaf, before root gets to
    // its own entry for it. The link back to root adds no second message.
    for (CDmeDag* dag : {root, first, leaf, second})
        expected += FormatElementDescription(command) + ": Couldn't Find Translate & Rotate channels for DmeDag " +
                    FormatElementDescription(dag) + "\n";
    EXPECT_EQ(log.text, expected);
}

TEST_F(BoneMaskCmdTest, ASequenceWithoutSkeletonOrMaskIsRefused) {
    CDmeBoneMaskCmd* command = Make<CDmeBoneMaskCmd>("mask cmd");
    const std::string self = FormatElementDescription(command);
    const std::string described = FormatElementDescription(sequence);
    // The mask is set by SetUp but the skeleton is not; the next call has it the other way round.
    // Each refusal therefore logs exactly one message, and their order in the text is fixed.
    EXPECT_FALSE(command->Apply(sequence));
    sequence->m_Skeleton.Set(MakeJoint("hip"));
    sequence->m_BoneMask.Set(static_cast<CDmeBoneMask*>(nullptr));
    EXPECT_FALSE(command->Apply(sequence));
    EXPECT_EQ(log.text, self + ": Specified Sequence " + described + " Has No Skeleton\n" + self +
                            ": Specified Sequence " + described + " Has No Bone Mask\n");
}

}  // namespace
