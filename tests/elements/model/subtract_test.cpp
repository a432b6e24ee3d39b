/*
 * Checks the command that turns a sequence's keys into differences from one frame of a reference
 * sequence. Channels are paired by name and type, and each pair puts a new layer on the target's
 * log, so the original keys stay in layer 0 while key reads give the result. The fixture supplies
 * a target, a reference and commands already bound to that reference. Tests that loop replace both
 * sequences on each pass, and must do so before calling MakeCommand, which reads the current
 * reference.
 */
#include "elements/model/subtract.h"

#include "assemblytestutil.h"

namespace {

class SubtractTest : public AssemblyCommandTest {
protected:
    // The base fixture is set up first, before its MakeSequence is used for the two members.
    void SetUp() override {
        AssemblyCommandTest::SetUp();
        target = MakeSequence("walk");
        reference = MakeSequence("idle");
    }
    template <class Command>
    Command* MakeCommand(int frame = 0) {
        Command* command = Make<Command>("sub");
        command->m_Sequence.Set(reference);
        command->m_nFrame.Set(frame);
        return command;
    }
    CDmeSequence* target = nullptr;
    CDmeSequence* reference = nullptr;
};

TEST_F(SubtractTest, KeysBecomeDifferencesFromTheReferencePose) {
    const Quaternion rest = YawQuat(30.0f);
    struct Case {
        bool pre;
        Vector expected;
    };
    for (const Case& c : {Case{false, Vector(4, 0, 0)}, Case{true, Vector(-4, 0, 0)}}) {
        // Fresh sequences on each pass keep the layers and channels of the previous one out of the
        // counts below.
        target = MakeSequence("walk");
        reference = MakeSequence("idle");
        CDmeVector3Log* position =
            AddChannel<Vector>(target, "Hips_pos", nullptr, FrameTimes(2), {Vector(5, 0, 0), Vector(1, 0, 0)});
        CDmeQuaternionLog* rotation =
            AddChannel<Quaternion>(target, "hips_rot", nullptr, FrameTimes(2), {rest, YawQuat(50.0f)});
        // Names match without regard to case; the reference pose is frame 0.
        AddChannel<Vector>(reference, "hips_pos", nullptr, FrameTimes(2), {Vector(1, 0, 0), Vector(9, 9, 9)});
        // The second reference key differs from the first, so reading any frame but 0 would change
        // the results.
        AddChannel<Quaternion>(reference, "HIPS_ROT", nullptr, FrameTimes(2), {rest, YawQuat(90.0f)});
        CDmeSubtract* command = c.pre ? MakeCommand<CDmePreSubtract>() : MakeCommand<CDmeSubtract>();
        ASSERT_TRUE(command->Apply(target));
        ASSERT_EQ(position->GetNumLayers(), 2);
        ASSERT_EQ(rotation->GetNumLayers(), 2);
        // Subtract gives key - reference, 5 - 1 = 4; pre-subtract gives reference - key, 1 - 5 =
        // -4.
        ExpectNear(position->GetKeyValue(0), c.expected, 1e-6f);
        ExpectNear(position->GetKeyValue(1), Vector(0, 0, 0), 1e-6f);
        ExpectSameRotation(rotation->GetKeyValue(0), Quaternion(0, 0, 0, 1), 1e-6f, "equal to the reference");
        // Both variants give 50 - 30 = 20 degrees. Unlike positions, rotations don't change sign
        // for pre-subtract, and turns about one axis give the same product in either order.
        ExpectSameRotation(rotation->GetKeyValue(1), YawQuat(20.0f), 1e-6f, "the difference");
        // The base layer still holds the original 5, so the subtraction did not overwrite it.
        EXPECT_EQ(position->GetTypedLayer(0)->GetKeyValue(0).x, 5.0f);
        EXPECT_EQ(log.text, "");
    }
}

TEST_F(SubtractTest, SubtractAndPreSubtractDifferInTheOrderOfRotations) {
    // A pitch key against a yaw reference: ref^-1 x q and q x ref^-1 differ.
    const Quaternion reference90 = YawQuat(90.0f);
    // A turn of 0.5 radians about x, stored as the sine and cosine of half the angle. Its axis
    // differs from the yaw's, so the order of the product shows.
    const Quaternion pitch(std::sin(0.25f), 0.0f, 0.0f, std::cos(0.25f));
    for (bool pre : {false, true}) {
        target = MakeSequence("walk");
        reference = MakeSequence("idle");
        CDmeQuaternionLog* rotation = AddChannel<Quaternion>(target, "rot", nullptr, FrameTimes(1), {pitch});
        AddChannel<Quaternion>(reference, "rot", nullptr, FrameTimes(1), {reference90});
        CDmeSubtract* command = pre ? MakeCommand<CDmePreSubtract>() : MakeCommand<CDmeSubtract>();
        ASSERT_TRUE(command->Apply(target));
        const Quaternion inverse = Quat_Conjugate(reference90);
        const Quaternion expected = pre ? Quat_Multiply(pitch, inverse) : Quat_Multiply(inverse, pitch);
        ExpectSameRotation(rotation->GetKeyValue(0), expected, 1e-6f, pre ? "pre" : "subtract");
    }
}

TEST_F(SubtractTest, EveryMatchingReferenceChannelAddsALayer) {
    CDmeVector3Log* position = AddChannel<Vector>(target, "pos", nullptr, FrameTimes(1), {Vector(5, 0, 0)});
    AddChannel<Vector>(reference, "pos", nullptr, FrameTimes(1), {Vector(1, 0, 0)});
    AddChannel<Vector>(reference, "POS", nullptr, FrameTimes(1), {Vector(2, 0, 0)});
    ASSERT_TRUE(MakeCommand<CDmeSubtract>()->Apply(target));
    ASSERT_EQ(position->GetNumLayers(), 3);
    // The layers build on each other: 5 - 1 = 4, then 4 - 2 = 2. Together with the base that makes
    // three layers.
    EXPECT_EQ(position->GetKeyValue(0).x, 2.0f);
}

TEST_F(SubtractTest, ChannelsWithoutAPartnerOfTheirTypeAreWarned) {
    CDmeFloatLog* weight = AddChannel<float>(target, "weight", nullptr, FrameTimes(1), {1.0f});
    // The float channel has a partner of the same name and type and is still warned about: the
    // command leaves float logs as they are.
    AddChannel<float>(reference, "weight", nullptr, FrameTimes(1), {0.5f});
    CDmeVector3Log* lonely = AddChannel<Vector>(target, "lonely", nullptr, FrameTimes(1), {Vector(1, 2, 3)});
    // Same name, other type.
    CDmeVector3Log* mixed = AddChannel<Vector>(target, "mixed", nullptr, FrameTimes(1), {Vector(1, 2, 3)});
    AddChannel<Quaternion>(reference, "mixed", nullptr, FrameTimes(1), {Quaternion()});
    CDmeSubtract* command = MakeCommand<CDmeSubtract>();
    // An unmatched channel gives a warning, not a failure, so Apply still returns true.
    ASSERT_TRUE(command->Apply(target));
    EXPECT_EQ(weight->GetNumLayers(), 1);
    EXPECT_EQ(lonely->GetNumLayers(), 1);
    EXPECT_EQ(mixed->GetNumLayers(), 1);
    const std::string self = FormatElementDescription(command);
    std::string expected;
    // One line is expected for each channel, in the order in which the channels were added to the
    // target's clip.
    for (int i = 0; i < 3; ++i)
        expected += self + ": No Channel Found To Subtract From " +
                    FormatElementDescription(ClipOf(target)->GetChannel(i)) + "\n";
    EXPECT_EQ(log.text, expected);
}

TEST_F(SubtractTest, AFrameOutsideTheReferenceIsWarnedAndStillUsed) {
    CDmeVector3Log* position = AddChannel<Vector>(target, "pos", nullptr, FrameTimes(1), {Vector(5, 0, 0)});
    // Held at the last key past the end.
    AddChannel<Vector>(reference, "pos", nullptr, FrameTimes(31), std::vector<Vector>(31, Vector(2, 0, 0)));
    CDmeSubtract* command = MakeCommand<CDmeSubtract>(40);
    ASSERT_TRUE(command->Apply(target));
    EXPECT_EQ(log.text, FormatElementDescription(command) + ": .frame 40 (1.33s @ 30 fps) > " +
                            FormatElementDescription(reference) + " End Time of 1.00s\n");
    // The last key's 2 stands in for the missing frame: 5 - 2 = 3.
    EXPECT_EQ(position->GetKeyValue(0).x, 3.0f);

    log.text.clear();
    // Frame -3 lies at -3 / 30 = -0.10 s, before the start, and is likewise accepted with a
    // warning.
    CDmeSubtract* early = MakeCommand<CDmeSubtract>(-3);
    ASSERT_TRUE(early->Apply(target));
    EXPECT_EQ(log.text, FormatElementDescription(early) + ": .frame -3 (-0.10s @ 30 fps) < " +
                            FormatElementDescription(reference) + " Start Time of 0.00s\n");
}

TEST_F(SubtractTest, EitherSequenceFailingRefusesTheCommand) {
    CDmeVector3Log* position = AddChannel<Vector>(target, "pos", nullptr, FrameTimes(1), {Vector(5, 0, 0)});
    // Made without MakeCommand, so no reference sequence is set on it.
    CDmeSubtract* command = Make<CDmeSubtract>("sub");
    EXPECT_FALSE(command->Apply(target));
    EXPECT_EQ(log.text, FormatElementDescription(command) + ": No DmElement Specified specified\n");
    EXPECT_FALSE(MakeCommand<CDmeSubtract>()->Apply(nullptr));
    // Both refusals come before any change to the target: its log has just the base layer.
    EXPECT_EQ(position->GetNumLayers(), 1);
}

}  // namespace
