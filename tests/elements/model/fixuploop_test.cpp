/*
 * Checks the command that closes a looping animation by blending the keys around its end and its
 * start towards each other. Each case builds a sequence with a simple log, applies a command whose
 * start and end frames span the loop point, and reads the keys back. Negative frames count back
 * from the last key and positive ones forward from the first. The blended keys go into a new layer
 * on top, so the layer count shows whether the command did anything and the original keys can
 * still be compared.
 */
#include "elements/model/fixuploop.h"

#include "assemblytestutil.h"
#include "datamodel/undomanager.h"

namespace {

class FixupLoopTest : public AssemblyCommandTest {
protected:
    // The 31-frame walk: key f at frame f holds (f, 0, 0).
    CDmeVector3Log* MakeRamp(CDmeSequence* sequence) {
        // With value f at key f, the last key is exactly 30 away from the first, so each expected
        // value is the ramp plus or minus a share of 30.
        std::vector<Vector> values;
        for (int f = 0; f <= 30; ++f) values.push_back(Vector(float(f), 0.0f, 0.0f));
        CDmeTransform* transform = CreateTypedElement<CDmeTransform>("t");
        return AddChannel<Vector>(sequence, "pos", transform, FrameTimes(31), values);
    }
    CDmeFixupLoop* MakeCommand(int start, int end) {
        CDmeFixupLoop* command = Make<CDmeFixupLoop>("loop");
        command->m_nStartFrame.Set(start);
        command->m_nEndFrame.Set(end);
        return command;
    }
};

TEST_F(FixupLoopTest, TheEndAndTheStartBlendTowardsEachOther) {
    struct Case {
        int start, end;
        std::vector<std::pair<int, float>> keys;  // key index, new x
    };
    // The share is smooth(u) = 3u^2 - 2u^3, with u running from 0 to 1 over the window. For -5 to
    // 0, key 28 has u = 3/5 and smooth 0.648, so it becomes 28 - 19.44, about 8.56. For -5 to 5
    // the window is ten frames long, so the loop point sits at u = 0.5 and keys 0 and 30 meet near
    // 15. Key 1 has u = 0.6 and gains the remaining 0.352 of 30, giving about 11.56.
    const Case cases[] = {
        // End blend only: keys 26..30 move, the last by the whole difference.
        {-5, 0, {{25, 25.0f}, {26, 22.887f}, {27, 16.435f}, {28, 8.565f}, {29, 2.130f}, {30, 0.0f}, {0, 0.0f}}},
        {-5, 5,
         {{0, 14.993f}, {1, 11.557f}, {2, 8.481f}, {3, 6.115f}, {4, 4.839f}, {5, 5.0f}, {26, 25.161f},
          {27, 23.877f}, {28, 21.519f}, {29, 18.443f}, {30, 14.993f}}},
        // A window longer than the clip is clamped to s = 1 - 31, e = 0.
        {-40, 0, {{15, 0.0f}, {30, 0.0f}, {0, 0.0f}}},
    };
    for (const Case& c : cases) {
        CDmeSequence* sequence = MakeSequence("walk");
        CDmeVector3Log* log = MakeRamp(sequence);
        ASSERT_TRUE(MakeCommand(c.start, c.end)->Apply(sequence));
        ASSERT_EQ(log->GetNumLayers(), 2) << c.start << " " << c.end;
        ASSERT_EQ(log->GetTopLayer()->GetKeyCount(), 31);
        for (const auto& [index, x] : c.keys) {
            EXPECT_NEAR(log->GetKeyValue(index).x, x, 0.002f) << c.start << " " << c.end << " key " << index;
            EXPECT_EQ(log->GetKeyTime(index), FrameTimes(31)[index]);
        }
        // The layer below keeps its keys.
        for (int f = 0; f <= 30; ++f) EXPECT_EQ(log->GetTypedLayer(0)->GetKeyValue(f).x, float(f));
    }
    // Only the end blend's keys change.
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeVector3Log* log = MakeRamp(sequence);
    ASSERT_TRUE(MakeCommand(-5, 0)->Apply(sequence));
    for (int f = 0; f <= 25; ++f) EXPECT_EQ(log->GetKeyValue(f).x, float(f)) << f;
}

TEST_F(FixupLoopTest, AWindowThatStartsAfterZeroOrIsEmptyChangesNothing) {
    struct Case {
        int start, end;
    };
    // The first window starts after zero, the second has no length and the third ends before it
    // starts. Apply still returns true, so having nothing to blend is not a failure, and no empty
    // layer is left behind.
    for (const Case& c : {Case{3, 5}, Case{0, 0}, Case{2, -4}}) {
        CDmeSequence* sequence = MakeSequence("walk");
        CDmeVector3Log* log = MakeRamp(sequence);
        EXPECT_TRUE(MakeCommand(c.start, c.end)->Apply(sequence));
        EXPECT_EQ(log->GetNumLayers(), 1) << c.start << " " << c.end;
    }
}

TEST_F(FixupLoopTest, KeysThatStartAfterZeroBlendTheSameWindow) {
    // The ramp's keys one second later: the start blend is measured from the
    // first key, so it moves the same five keys by the same amounts.
    CDmeSequence* sequence = MakeSequence("walk", 10000, 10000);
    std::vector<DmeTime_t> times;
    std::vector<Vector> values;
    for (int f = 0; f <= 30; ++f) {
        times.push_back(DmeTime_t(FrameTimes(31)[f].GetTenthsOfMS() + 10000));
        values.push_back(Vector(float(f), 0.0f, 0.0f));
    }
    CDmeVector3Log* log = AddChannel<Vector>(sequence, "pos", CreateTypedElement<CDmeTransform>("t"), times, values);
    ASSERT_TRUE(MakeCommand(-5, 5)->Apply(sequence));
    ASSERT_EQ(log->GetNumLayers(), 2);
    // Key 6 lies just beyond the five-frame start blend and must keep its value. Measured from
    // time zero instead of the first key, the start blend would miss all these keys, since the
    // first one is at one second.
    const std::pair<int, float> keys[] = {{0, 14.993f}, {1, 11.557f}, {2, 8.481f}, {3, 6.115f}, {4, 4.839f},
                                          {5, 5.0f},    {6, 6.0f},    {30, 14.993f}};
    for (const auto& [index, x] : keys) EXPECT_NEAR(log->GetKeyValue(index).x, x, 0.002f) << "key " << index;
}

TEST_F(FixupLoopTest, RotationsMeetTheFirstKeyAtTheEnd) {
    CDmeSequence* sequence = MakeSequence("turn");
    std::vector<Quaternion> values;
    for (int f = 0; f <= 30; ++f) values.push_back(YawQuat(3.0f * float(f)));
    CDmeQuaternionLog* log =
        AddChannel<Quaternion>(sequence, "rot", CreateTypedElement<CDmeTransform>("t"), FrameTimes(31), values);
    ASSERT_TRUE(MakeCommand(-5, 0)->Apply(sequence));
    ASSERT_EQ(log->GetNumLayers(), 2);
    ExpectSameRotation(log->GetKeyValue(30), log->GetKeyValue(0), 1e-5f, "last");
    ExpectSameRotation(log->GetKeyValue(0), YawQuat(0.0f), 1e-6f, "first");
    ExpectSameRotation(log->GetKeyValue(25), YawQuat(75.0f), 1e-5f, "window start");
    // Key 28 sits at u = 0.6 of the window: it loses smooth(0.6) of the
    // 90 degrees between the last key and the first.
    ExpectSameRotation(log->GetKeyValue(28), YawQuat(84.0f - 90.0f * (3 * 0.36f - 2 * 0.216f)), 1e-5f,
                       "key 28");
}

TEST_F(FixupLoopTest, UnsupportedLogsAreWarnedAndBadTargetsRefused) {
    CDmeSequence* sequence = MakeSequence("walk");
    // Named ramp because a local called log would hide the log whose text is checked below.
    CDmeVector3Log* ramp = MakeRamp(sequence);
    // A float log is not blended: it is named in a warning and left with one layer, while the ramp
    // in the same sequence is still processed and Apply succeeds.
    CDmeFloatLog* floats = AddChannel<float>(sequence, "weight", nullptr, FrameTimes(2), {0.0f, 1.0f});
    CDmeFixupLoop* command = MakeCommand(-5, 0);
    ASSERT_TRUE(command->Apply(sequence));
    EXPECT_EQ(ramp->GetNumLayers(), 2);
    EXPECT_EQ(floats->GetNumLayers(), 1);
    EXPECT_NE(log.text.find(FormatElementDescription(command) + ": Unsupported DmeLog Type: \"" +
                            FormatElementDescription(floats) + "\"\n"),
              std::string::npos)
        << log.text;

    // The comparison below covers the whole text, so the earlier warning has to go first. The
    // three messages then follow the order of the calls: no element, an element that is not a
    // sequence, and a sequence without a channels clip.
    log.text.clear();
    EXPECT_FALSE(command->Apply(nullptr));
    EXPECT_FALSE(command->Apply(Create("DmElement", "plain")));
    CDmeSequence* bare = Make<CDmeSequence>("bare");
    EXPECT_FALSE(command->Apply(bare));
    const std::string self = FormatElementDescription(command);
    EXPECT_EQ(log.text, self + ": No DmElement Specified specified\n" + self +
                            ": No DmeSequence Specified specified\n" + self + ": Specified Sequence " +
                            FormatElementDescription(bare) + " Has No DmeChannelsClip\n");
}

TEST_F(FixupLoopTest, OneUndoTakesTheCommandsLayersAway) {
    CDmeSequence* sequence = MakeSequence("walk");
    CDmeVector3Log* a = MakeRamp(sequence);
    CDmeVector3Log* b = MakeRamp(sequence);
    g_pDataModel->SetUndoEnabled(true);
    // Only Apply runs inside this undo scope. The sequence and its ramps are built before it, so
    // the single Undo removes both added layers but leaves the logs themselves.
    g_pDataModel->PushUndo("fixup", "fixup");
    ASSERT_TRUE(MakeCommand(-5, 5)->Apply(sequence));
    g_pDataModel->PopUndo();
    EXPECT_EQ(a->GetNumLayers(), 2);
    EXPECT_EQ(b->GetNumLayers(), 2);
    g_pUndoManager->Undo();
    EXPECT_EQ(a->GetNumLayers(), 1);
    EXPECT_EQ(b->GetNumLayers(), 1);
    // With the layer gone, the last key reads its original 30 again instead of the blended value
    // near 15.
    EXPECT_EQ(a->GetKeyValue(30).x, 30.0f);
    g_pDataModel->SetUndoEnabled(false);
}

}  // namespace
