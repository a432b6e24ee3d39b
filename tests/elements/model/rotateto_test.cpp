/*
 * Checks the command that turns a walk so that its displacement points to a chosen heading. A test
 * builds a sequence whose channels drive a dag, sets the skeleton, applies the command and reads
 * the logs back; the result lies in a second layer on top of the original keys. The helpers that
 * merge key times and find a dag's logs are tested directly too. Warnings are compared as whole
 * strings through the captured console text, so their order and wording count.
 */
#include "elements/model/rotateto.h"

#include "assemblytestutil.h"
#include "elements/scene/axissystem.h"
#include "elements/scene/model.h"

namespace {

class RotateToTest : public AssemblyCommandTest {
protected:
    // A root dag walking from (0,0,0) to (0,100,0) over three keys, turned
    // 10 degrees of yaw at every key.
    CDmeDag* MakeWalker(CDmeSequence* sequence, const char* name) {
        // In a new sequence the translation becomes channel 0 and the rotation channel 1. The
        // tests pass these numbers to TranslateLog and RotateLog, so the two calls may not be
        // swapped.
        CDmeDag* dag = Make<CDmeDag>(name);
        AddChannel<Vector>(sequence, "pos", dag->GetTransform(), FrameTimes(3),
                           {Vector(0, 0, 0), Vector(0, 50, 0), Vector(0, 100, 0)});
        AddChannel<Quaternion>(sequence, "rot", dag->GetTransform(), FrameTimes(3),
                               {YawQuat(10.0f), YawQuat(10.0f), YawQuat(10.0f)});
        return dag;
    }
    // The index is the channel's place in the clip, and so depends on the order of the AddChannel
    // calls.
    static CDmeVector3Log* TranslateLog(CDmeSequence* sequence, int i) {
        return CastElement<CDmeVector3Log>(ClipOf(sequence)->GetChannel(i)->GetLog());
    }
    static CDmeQuaternionLog* RotateLog(CDmeSequence* sequence, int i) {
        return CastElement<CDmeQuaternionLog>(ClipOf(sequence)->GetChannel(i)->GetLog());
    }
};

TEST_F(RotateToTest, AZUpWalkIsTurnedToTheHeading) {
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeModel* model = Make<CDmeModel>("model");
    // The first argument is the up axis: 3 is Z, 2 is Y.
    ASSERT_TRUE(model->GetAxisSystem()->SetAxes(3, 1, 0));
    model->AddChild(MakeWalker(sequence, "root"));
    sequence->m_Skeleton.Set(model);
    CDmeRotateTo* command = Make<CDmeRotateTo>("rotate");
    ASSERT_TRUE(command->Apply(sequence));
    EXPECT_EQ(log.text, "");

    CDmeVector3Log* translate = TranslateLog(sequence, 0);
    CDmeQuaternionLog* rotate = RotateLog(sequence, 1);
    // The command adds a layer to each log and keeps the original keys below it.
    ASSERT_EQ(translate->GetNumLayers(), 2);
    ASSERT_EQ(rotate->GetNumLayers(), 2);
    // The walk runs along +Y, a heading of 90 degrees, and the command's angle is left at its
    // default, 0. The turn is therefore -90 degrees: (0,100,0) becomes (100,0,0), and the yaw of
    // 10 becomes -80.
    ExpectNear(translate->GetValue(translate->GetEndTime()), Vector(100, 0, 0), 1e-3f);
    ExpectNear(translate->GetValue(FrameTimes(3)[1]), Vector(50, 0, 0), 1e-3f);
    ExpectSameRotation(rotate->GetValue(FrameTimes(3)[2]), YawQuat(-80.0f), 1e-5f);
    // The constant rotation thins to its end keys.
    EXPECT_EQ(rotate->GetTopLayer()->GetKeyCount(), 2);
}

TEST_F(RotateToTest, AHeadingAndAYUpModel) {
    struct Case {
        int upAxis;
        float angle;
        Vector start, end, expectedEnd;
    };
    // First row: a displacement along +X has heading 0, so an angle of 90 turns (10,0,0) into
    // (0,10,0). Second row: atan2(0, 10) is 0, which is already the angle asked for. Third row:
    // start and end are equal, so there is no heading and the 45 is ignored.
    const Case cases[] = {
        // Z up: the heading is measured from +X towards +Y.
        {3, 90.0f, Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 0)},
        // Y up: the displacement's heading is atan2(x, z); it turns about the
        // first angle.
        {2, 0.0f, Vector(0, 0, 0), Vector(0, 0, 10), Vector(0, 0, 10)},
        // No displacement: no turn.
        {3, 45.0f, Vector(1, 2, 3), Vector(1, 2, 3), Vector(1, 2, 3)},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = MakeSequence("walk");
        CDmeModel* model = Make<CDmeModel>("model");
        ASSERT_TRUE(model->GetAxisSystem()->SetAxes(c.upAxis, 1, 0));
        CDmeDag* dag = Make<CDmeDag>("root");
        AddChannel<Vector>(sequence, "pos", dag->GetTransform(), FrameTimes(2), {c.start, c.end});
        AddChannel<Quaternion>(sequence, "rot", dag->GetTransform(), FrameTimes(2), {Quaternion(), Quaternion()});
        model->AddChild(dag);
        sequence->m_Skeleton.Set(model);
        CDmeRotateTo* command = Make<CDmeRotateTo>("rotate");
        command->m_flAngle.Set(c.angle);
        ASSERT_TRUE(command->Apply(sequence));
        CDmeVector3Log* translate = TranslateLog(sequence, 0);
        // Holds for the rows without a turn as well: the command still writes its layer.
        ASSERT_EQ(translate->GetNumLayers(), 2);
        ExpectNear(translate->GetValue(translate->GetEndTime()), c.expectedEnd, 1e-4f);
    }
}

TEST_F(RotateToTest, ASkeletonThatIsNoModelIsTakenAsZUp) {
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeDag* dag = MakeWalker(sequence, "root");
    // The dag itself is the skeleton here and has no children, so its own logs are the ones
    // turned. Under a model the children are turned.
    sequence->m_Skeleton.Set(dag);
    CDmeRotateTo* command = Make<CDmeRotateTo>("rotate");
    // An unknown up axis brings a warning, not a failure, and the end point is the same as for a Z
    // up model.
    ASSERT_TRUE(command->Apply(sequence));
    EXPECT_EQ(log.text, FormatElementDescription(command) + ": Cannot Determine If Sequence " +
                            FormatElementDescription(sequence) + " Is Y Or Z Up, Assuming Z Up\n");
    CDmeVector3Log* translate = TranslateLog(sequence, 0);
    ExpectNear(translate->GetValue(translate->GetEndTime()), Vector(100, 0, 0), 1e-3f);
}

TEST_F(RotateToTest, MissingSkeletonOrLogsAreReported) {
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeRotateTo* command = Make<CDmeRotateTo>("rotate");
    const std::string self = FormatElementDescription(command);
    // Without a skeleton there is nothing to turn, so here the command fails outright.
    EXPECT_FALSE(command->Apply(sequence));
    EXPECT_EQ(log.text, self + ": Specified Sequence " + FormatElementDescription(sequence) + " Has No Skeleton\n");

    // A child without logs is reported; the next child is still turned.
    log.text.clear();
    CDmeModel* model = Make<CDmeModel>("model");
    ASSERT_TRUE(model->GetAxisSystem()->SetAxes(3, 1, 0));
    CDmeDag* still = Make<CDmeDag>("still");
    // Added before the walker, so the walker is reached only if the command goes on after a child
    // it cannot turn.
    model->AddChild(still);
    model->AddChild(MakeWalker(sequence, "root"));
    sequence->m_Skeleton.Set(model);
    // Still true, although one child was skipped.
    EXPECT_TRUE(command->Apply(sequence));
    EXPECT_EQ(log.text, self + ": Couldn't Find Translate & Rotate channels for DmeDag " +
                            FormatElementDescription(still) + "\n");
    EXPECT_EQ(TranslateLog(sequence, 0)->GetNumLayers(), 2);
}

TEST_F(RotateToTest, KeyTimesOfBothLogsAreMergedAndExtraLogsIgnored) {
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeDag* dag = Make<CDmeDag>("root");
    CDmeVector3Log* a = AddChannel<Vector>(sequence, "pos", dag->GetTransform(),
                                           {DmeTime_t(0), DmeTime_t(20), DmeTime_t(30)}, std::vector<Vector>(3));
    // A second translate channel met before the rotation is warned about.
    AddChannel<Vector>(sequence, "pos2", dag->GetTransform(), FrameTimes(1), {Vector()});
    CDmeQuaternionLog* b = AddChannel<Quaternion>(sequence, "rot", dag->GetTransform(),
                                                  {DmeTime_t(-5), DmeTime_t(20), DmeTime_t(40)},
                                                  std::vector<Quaternion>(3));
    CUtlVector<DmeTime_t> times;
    // The 99 must be gone from the result: the function replaces what the vector held.
    times.AddToTail(DmeTime_t(99));
    CollectKeyTimesOfLogs(a, b, times);
    std::vector<int> ticks;
    for (DmeTime_t t : times) ticks.push_back(t.GetTenthsOfMS());
    // The lists 0, 20, 30 and -5, 20, 40 merge in ascending order, with the shared 20 kept once
    // and the negative time kept too.
    EXPECT_EQ(ticks, (std::vector<int>{-5, 0, 20, 30, 40}));
    // A null log adds nothing, which leaves the three times of the other log.
    CollectKeyTimesOfLogs(b, nullptr, times);
    EXPECT_EQ(times.Count(), 3);

    CDmeChannelsClip* clip = ClipOf(sequence);
    CDmeVector3Log* translate = nullptr;
    CDmeQuaternionLog* rotate = nullptr;
    EXPECT_TRUE(FindTranslateRotateLogs(dag, clip, translate, rotate));
    // The first translate channel wins. The warning names the log in use, but for the ignored one
    // it names the channel.
    EXPECT_EQ(translate, a);
    EXPECT_EQ(rotate, b);
    EXPECT_EQ(log.text, FormatElementDescription(dag) + ": Multiple Translate Channels Found For Dag, Using " +
                            FormatElementDescription(a) + ", Ignoring " +
                            FormatElementDescription(clip->GetChannel(1)) + "\n");
    // No channel drives this dag. Both variables still hold the logs found before, so the null
    // below shows that old results are cleared on failure.
    EXPECT_FALSE(FindTranslateRotateLogs(Make<CDmeDag>("other"), clip, translate, rotate));
    EXPECT_EQ(translate, nullptr);
}

}  // namespace
