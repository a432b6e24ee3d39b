/*
 * Exercises the process-wide compile state: how many entries its tables take, whether entries stay
 * put in memory, what a reset brings back and when two constraints count as equal. The tests
 * change globals such as g_compileState and g_model directly and then read them back. A call that
 * may end the compile goes through ExitStatusOf, which yields a status to compare; -1 is expected
 * when nothing ended it. Message text is read from the fixture's log.
 */
#include "state_test_util.h"

#include <cstring>

namespace {

using CompileStateTest = StateTest;

// Each capacity is enforced at the append with a message naming the table.
TEST_F(CompileStateTest, TablesRefuseEntriesPastTheirLimit) {
    // The message spells its maximum out as a digit while limit uses the constant, so raising a
    // constant without updating its text makes the case fail.
    struct Case {
        const char* message;
        int limit;
        void (*append)();
    };
    const Case cases[] = {
        {"too many materials (max 32)\n", MAXSTUDIOSKINS, [] { g_compileState.materials.Append(); }},
        {"too many bones (max 256)\n", MAXSTUDIOBONES, [] { g_bonetable.Append(); }},
        {"too many flex descriptions (max 1024)\n", MAXSTUDIOFLEXDESC, [] { g_flexdesc.Append(); }},
        {"too many flex keys (max 512)\n", MAXSTUDIOFLEXKEYS, [] { g_flexkey.Append(); }},
        {"too many flex controllers (max 96)\n", MAXSTUDIOFLEXCTRL, [] { g_flexcontroller.Append(); }},
        {"too many weight lists (max 128)\n", MAXWEIGHTLISTS, [] { g_weightlist.Append(); }},
        {"too many lod commands (max 8)\n", MAX_NUM_LODS, [] { g_lodcommand.Append(); }},
        {"too many constraint bones (max 256)\n", MAXCONSTRAINTBONES,
         [] { g_compileState.constraintBones.Append(std::make_unique<CPointConstraint>()); }},
        {"too many twist bones (max 256)\n", MAXTWISTBONES, [] { g_compileState.twistBones.Append(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // An empty table is needed here, since the loop below counts its appends from zero.
        ResetProcessState();
        log.text.clear();
        EXPECT_EQ(ExitStatusOf([&] {
                      for (int i = 0; i < c.limit; ++i) c.append();
                  }),
                  -1);
        // The table is still full from the run above, so this is entry limit + 1: 32 materials fit
        // and the 33rd ends the compile with 255.
        EXPECT_EQ(ExitStatusOf(c.append), 255);
        EXPECT_NE(log.text.find(std::string("ERROR: ") + c.message), std::string::npos) << log.text;
    }
}

TEST_F(CompileStateTest, SourceTableHoldsItsDocumentedCount) {
    // Literals rather than the constants, so a changed limit shows up here.
    EXPECT_EQ(g_source.Limit(), 1524);
    EXPECT_EQ(g_bonetable.Limit(), 256);
}

TEST_F(CompileStateTest, EntriesKeepTheirAddressWhileTheTableGrows) {
    s_model_t* first = &g_model.Append();
    // Starts at 1 because the first entry is already in; the table ends exactly full, not one past
    // its limit.
    for (int i = 1; i < MAXSTUDIOMODELS; ++i) g_model.Append();
    EXPECT_EQ(first, &g_model[0]);
}

int s_hookCalls = 0;
void CountingHook() { ++s_hookCalls; }

TEST_F(CompileStateTest, ResetRestoresTheStartStateInPlace) {
    // Other code may hold pointers into the state, so a reset has to refill the same object
    // instead of replacing it.
    CompileState* before = &g_compileState;
    std::strcpy(g_compileState.modelName, "props/crate.mdl");
    g_compileState.currentScale = 2.5f;
    g_compileState.keyValueText = "mass 5";
    g_model.Append();
    g_source.Append().nodeCount = 3;
    AddMaterialName("wood", false);
    g_options.quiet = true;
    g_normalBlendCosine = 0.5f;
    RecordWrittenOutput("/tmp/never-written.mdl");
    MdlWarning("one\n");

    RegisterProcessResetHook(CountingHook);
    RegisterProcessResetHook(CountingHook);  // once only
    // Zeroed after registering and just before the reset, so the count covers the calls of that
    // one reset. Two registrations of the same hook must give 1, not 2.
    s_hookCalls = 0;
    ResetProcessState();

    EXPECT_EQ(&g_compileState, before);
    EXPECT_STREQ(g_compileState.modelName, "");
    // Start values are not all zero: the scale returns to 1, so clearing the memory would not be
    // enough.
    EXPECT_EQ(g_compileState.currentScale, 1.0f);
    EXPECT_TRUE(g_compileState.keyValueText.empty());
    EXPECT_EQ(g_model.Count(), 0);
    EXPECT_EQ(g_source.Count(), 0);
    EXPECT_EQ(g_compileState.materials.Count(), 0);
    EXPECT_FALSE(g_options.quiet);
    EXPECT_FLOAT_EQ(g_normalBlendCosine, 0.9993908f);
    EXPECT_STREQ(GetBoneSurfaceProp("any"), "default");
    // Starts at -1 so that a call leaving the count unwritten cannot pass for an empty list.
    int outputs = -1;
    WrittenOutputs(&outputs);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(MdlWarningCount(), 0);
    EXPECT_EQ(s_hookCalls, 1);
    // The table limits survive the reset.
    EXPECT_EQ(g_model.Limit(), MAXSTUDIOMODELS);
}

TEST_F(CompileStateTest, ConstraintBonesCompareByKindSlaveAndTargets) {
    // Takes the constraint by value, so the same slave and target can be put into either type and
    // the filled copy returned.
    auto make = [](auto constraint) {
        std::strcpy(constraint.slave.boneName, "hand");
        s_constraintbonetarget_t target;
        std::strcpy(target.boneName, "arm");
        target.weight = 1.0f;
        constraint.targets.push_back(target);
        return constraint;
    };
    CPointConstraint a = make(CPointConstraint{});
    CPointConstraint b = make(CPointConstraint{});
    COrientConstraint other = make(COrientConstraint{});
    EXPECT_TRUE(a.IsEqual(b));
    // Slave and target match here too; the kind of constraint is the sole difference.
    EXPECT_FALSE(a.IsEqual(other));
    // Changed after the equality check above, so the lowered weight alone accounts for the new
    // result.
    b.targets[0].weight = 0.5f;
    EXPECT_FALSE(a.IsEqual(b));
}

}  // namespace
