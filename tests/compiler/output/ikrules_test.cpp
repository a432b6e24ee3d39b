// IK rules and sequence layers written by the model writer and read back
// out of the file image.
#include "writer_fixture.h"

#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"

#include "support/compilehelper.h"

#include <cstring>

namespace {

// The image is held as uint32_t words so that the records laid over it start on a 4-byte boundary,
// while file offsets count in bytes. This view lets an offset be added before the cast to a record
// type. The pointer borrows from the vector, which has to outlive it.
const uint8_t* Bytes(const std::vector<uint32_t>& words) { return reinterpret_cast<const uint8_t*>(words.data()); }
const studiohdr_t* Header(const std::vector<uint32_t>& words) { return reinterpret_cast<const studiohdr_t*>(words.data()); }

// localanimindex is a byte offset from the start of the file, so it is added to the byte pointer
// first; the + a after the cast then steps by whole descriptors. There is no range check, so a
// must be below numlocalanim.
const mstudioanimdesc_t* Anim(const std::vector<uint32_t>& words, int a) {
    return reinterpret_cast<const mstudioanimdesc_t*>(Bytes(words) + Header(words)->localanimindex) + a;
}
const mstudioseqdesc_t* Seq(const std::vector<uint32_t>& words, int s) {
    return reinterpret_cast<const mstudioseqdesc_t*>(Bytes(words) + Header(words)->localseqindex) + s;
}

// Peak equals start and tail equals end, so the rule has no ramp on either side. The errors
// argument is independent of the range: the caller picks a count that suits it, such as 3 for
// frames 0 to 2, and 0 leaves both error lists empty.
s_ikrule_t Rule(int type, int start, int end, int errors) {
    s_ikrule_t rule;
    rule.chain = 0;
    rule.type = type;
    rule.slot = 3;
    rule.height = 1.5f;
    rule.radius = 2.5f;
    rule.floor = -1.0f;
    rule.start = start;
    rule.peak = start;
    rule.tail = end;
    rule.end = end;
    rule.contact = start;
    rule.pos = Vector(1, 2, 3);
    rule.q = Quaternion(0, 0, 0.6f, 0.8f);
    // Sample e carries its own number, so a shifted or reordered sample shows on reading back:
    // sample 2 has position (2, 0.5, -2) and 0.2 in the quaternion's y. Both lists grow together
    // and keep the same length.
    for (int e = 0; e < errors; ++e) {
        rule.errorPos.push_back(Vector(float(e), 0.5f, -float(e)));
        rule.errorQ.push_back(Quaternion(0, 0.1f * float(e), 0, 1));
    }
    return rule;
}

}  // namespace

TEST_F(WriterTest, IkRulesAndTheirErrorsRoundTrip) {
    BuildModel();
    // Animation 0 gets no rules, which lets the test check an empty descriptor beside a filled
    // one. The reference is read again after Write() as the source of the expected values.
    s_compiledanim_t& anim = g_compileState.animations[1];
    anim.ikRules.push_back(Rule(IK_FOOTSTEP, 0, 2, 3));
    s_ikrule_t attach = Rule(IK_ATTACHMENT, 1, 1, 1);
    std::strcpy(attach.attachmentName, "hand");
    anim.ikRules.push_back(attach);
    anim.ikRules.push_back(Rule(IK_RELEASE, 2, 2, 0));
    // The fixup rule goes in front of the others, so leaving it out shifts the rest: source rules
    // 1, 2 and 3 become written rules 0, 1 and 2. At the end of the list, a writer that merely cut
    // the count would pass as well.
    s_ikrule_t fixup = Rule(IK_FOOTSTEP, 0, 0, 1);
    fixup.fixupOnly = true;
    anim.ikRules.insert(anim.ikRules.begin(), fixup);

    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<uint32_t> words = AlignedCopy(ReadOutput(MdlPath()));

    EXPECT_EQ(Anim(words, 0)->numikrules, 0);
    const mstudioanimdesc_t* desc = Anim(words, 1);
    ASSERT_EQ(desc->numikrules, 3);  // the fixup rule is not written
    // The rule records hold ints and floats that are read in place, so their offset has to be a
    // multiple of 4.
    EXPECT_EQ(desc->ikruleindex % 4, 0);
    // The frames still start where the descriptor says.
    const auto* frames = reinterpret_cast<const mstudioanimframebone_t*>(reinterpret_cast<const uint8_t*>(desc) + desc->animindex);
    // Frames are stored one after another with the model's two bones inside each, so entry 2 is
    // frame 1, bone 0 (1 * 2 + 0).
    EXPECT_EQ(frames[2].pos.y, anim.frames[1][0].pos.y);

    const int types[] = {IK_FOOTSTEP, IK_ATTACHMENT, IK_RELEASE};
    for (int r = 0; r < 3; ++r) {
        // The + 1 steps over the fixup rule at the front of the source list.
        const s_ikrule_t& source = anim.ikRules[size_t(r) + 1];
        const mstudioikrule_t* rule = desc->pIkRule(r);
        // Checks that the record begins inside the image before its fields are read. The size is
        // cast to a signed type because the pointer difference is signed.
        ASSERT_LT(reinterpret_cast<const uint8_t*>(rule) - Bytes(words), int64_t(words.size() * 4));
        EXPECT_EQ(rule->type, types[r]);
        EXPECT_EQ(rule->index, 0);
        EXPECT_EQ(rule->slot, 3);
        EXPECT_EQ(rule->height, 1.5f);
        EXPECT_EQ(rule->radius, 2.5f);
        EXPECT_EQ(rule->floor, -1.0f);
        EXPECT_EQ(rule->start, source.start);
        EXPECT_EQ(rule->end, source.end);
        EXPECT_EQ(rule->contact, source.contact);
        EXPECT_EQ(rule->pos.z, 3.0f);
        EXPECT_EQ(rule->q.w, 0.8f);
        // Rules without an attachment must still lead to a terminated empty string; a null pointer
        // would fail this comparison.
        EXPECT_STREQ(rule->pszAttachment(), r == 1 ? "hand" : "");
        // Fatal on a mismatch, because numerrors is the limit of the loop below. The expected
        // counts are 3, 1 and 0.
        ASSERT_EQ(rule->numerrors, int(source.errorPos.size()));
        // A rule without errors stores offset 0 instead of the place where its errors would have
        // gone.
        if (rule->numerrors == 0) {
            EXPECT_EQ(rule->errorindex, 0);
        }
        for (int e = 0; e < rule->numerrors; ++e) {
            EXPECT_EQ(rule->pError(e)->pos.x, float(e));
            EXPECT_EQ(rule->pError(e)->pos.z, -float(e));
            // Exact comparison works because the expected value comes from the same float
            // expression that filled the sample.
            EXPECT_EQ(rule->pError(e)->q.y, 0.1f * float(e));
        }
    }
}

TEST_F(WriterTest, AutoLayersRoundTripInScriptOrder) {
    BuildModel();
    s_autolayer_t layer;
    std::strcpy(layer.sequenceName, "idle");
    // Index of idle in the script. The order does not change in this test, so the same number is
    // expected in the file and no remapping line on the console.
    layer.sequence = 0;
    layer.pose = -1;
    layer.flags = STUDIO_AL_SPLINE | STUDIO_AL_LOCAL;
    layer.start = 0.0f;
    // These fractions are exact in binary, so they can be compared without a tolerance.
    layer.peak = 0.25f;
    layer.tail = 0.5f;
    layer.end = 1.0f;
    g_compileState.sequences[1].autoLayers.push_back(layer);

    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("Autolayer remapping"), std::string::npos);
    const std::vector<uint32_t> words = AlignedCopy(ReadOutput(MdlPath()));
    EXPECT_EQ(Seq(words, 0)->numautolayers, 0);
    const mstudioseqdesc_t* seq = Seq(words, 1);
    ASSERT_EQ(seq->numautolayers, 1);
    EXPECT_EQ(seq->autolayerindex % 4, 0);
    const mstudioautolayer_t* out = seq->pAutolayer(0);
    EXPECT_EQ(out->iSequence, 0);
    EXPECT_EQ(out->iPose, -1);
    EXPECT_EQ(out->flags, STUDIO_AL_SPLINE | STUDIO_AL_LOCAL);
    EXPECT_EQ(out->peak, 0.25f);
    EXPECT_EQ(out->tail, 0.5f);
    EXPECT_EQ(out->end, 1.0f);
}

// A recompile that keeps the old order must point a layer at the index its
// sequence is written at, not the one it had in the script.
TEST_F(WriterTest, AutoLayerFollowsTheKeptSequenceOrder) {
    BuildModel();
    // This write has to come before the sequences are replaced, since the second one takes the
    // order to keep from the file it leaves on disk.
    ASSERT_EQ(Write().status, 0);  // on disk: idle 0, walk 1

    // The script order is now the reverse of the one on disk: walk 0, idle 1.
    g_compileState.sequences.Clear();
    AddSequence("walk", 1);
    AddSequence("idle", 0);
    s_autolayer_t layer;
    std::strcpy(layer.sequenceName, "walk");
    // 0 is walk's index in the new script order. In the file walk stays at 1, so the writer has to
    // change the layer from 0 to 1.
    layer.sequence = 0;
    layer.flags = STUDIO_AL_NOBLEND;
    g_compileState.sequences[1].autoLayers.push_back(layer);  // idle layers walk

    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("       Autolayer remapping index 0 to 1.\n"), std::string::npos) << run.console;
    const std::vector<uint32_t> words = AlignedCopy(ReadOutput(MdlPath()));
    // idle is written at index 0 and its layer names walk at index 1.
    ASSERT_EQ(Seq(words, 0)->numautolayers, 1);
    // The script's sequence 1 (idle) lands at 0 and its layer's 0 (walk) becomes 1. An index
    // copied unchanged would make idle layer itself.
    EXPECT_EQ(Seq(words, 0)->pAutolayer(0)->iSequence, 1);
    EXPECT_EQ(Seq(words, 0)->pAutolayer(0)->flags, STUDIO_AL_NOBLEND);
    EXPECT_EQ(Seq(words, 1)->numautolayers, 0);
}

namespace {

// A leg of three bones over one triangle; the hip walks 4 units in x per
// frame over three frames.
const char* kLeg =
    "version 1\nnodes\n0 \"hip\" -1\n1 \"knee\" 0\n2 \"foot\" 1\nend\n"
    "skeleton\ntime 0\n0 0 0 40 0 0 0\n1 0 0 -20 0 0 0\n2 0 0 -20 0 0 0\nend\n"
    "triangles\nskin\n"
    "0 0 0 0 0 0 1 0 0 1 0 1\n0 1 0 0 0 0 1 1 0 1 0 1\n0 0 1 0 0 0 1 0 1 1 0 1\nend\n";
// Just the hip's x changes: 0, 4, 8. Knee and foot keep their offsets from their parents, so the
// foot is carried along at the same x, at height 40 - 20 - 20 = 0.
const char* kStep =
    "version 1\nnodes\n0 \"hip\" -1\n1 \"knee\" 0\n2 \"foot\" 1\nend\nskeleton\n"
    "time 0\n0 0 0 40 0 0 0\n1 0 0 -20 0 0 0\n2 0 0 -20 0 0 0\n"
    "time 1\n0 4 0 40 0 0 0\n1 0 0 -20 0 0 0\n2 0 0 -20 0 0 0\n"
    "time 2\n0 8 0 40 0 0 0\n1 0 0 -20 0 0 0\n2 0 0 -20 0 0 0\nend\n";

}  // namespace

// The whole road: script words, the IK rule pass on the final frames and
// the written records.
TEST(IkRuleCompileTest, FootstepRuleReachesTheModelFile) {
    // The map stands for the source files and the list after it for the command line. idle is
    // declared before step, so the layer can name it and it takes sequence index 0.
    const CompileResult result = RunCompile(
        {{"leg.qc", "$modelname \"test/leg.mdl\"\n$body body \"leg.tqd\"\n$ikchain lfoot foot\n"
                    "$sequence idle \"leg.tqd\"\n"
                    "$sequence step \"step.tqa\" addlayer idle ikrule lfoot footstep contact 1\n"},
         {"leg.tqd", kLeg},
         {"step.tqa", kStep}},
        {"leg.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    const auto file = result.writtenFiles.find("game/models/test/leg.mdl");
    ASSERT_NE(file, result.writtenFiles.end());
    const std::vector<uint32_t> words = AlignedCopy(file->second);
    const studiohdr_t* h = Header(words);
    // The animation is looked up by name so that the test does not depend on the order of the
    // table. If it is missing, step stays -1 and the assertion stops the test before that is used
    // as an index.
    int step = -1;
    for (int a = 0; a < h->numlocalanim; ++a)
        if (std::strcmp(Anim(words, a)->pszName(), "step") == 0) step = a;
    ASSERT_GE(step, 0);
    const mstudioanimdesc_t* desc = Anim(words, step);
    ASSERT_EQ(desc->numikrules, 1);
    const mstudioikrule_t* rule = desc->pIkRule(0);
    EXPECT_EQ(rule->type, IK_FOOTSTEP);
    // The script gives the rule no range, so it covers the whole animation, frames 0 to 2.
    EXPECT_EQ(rule->start, 0);
    EXPECT_EQ(rule->end, 2);
    // The rule's position is the foot at the contact frame: at frame 1 the foot is at x = 4. The
    // value comes out of bone transforms, hence the tolerance.
    EXPECT_NEAR(rule->pos.x, 4.0f, 1e-4f);
    ASSERT_EQ(rule->numerrors, 3);
    // Each error is the foot's place in that frame relative to the rule's position: 0 - 4 = -4, 4
    // - 4 = 0, 8 - 4 = 4.
    for (int f = 0; f < 3; ++f) EXPECT_NEAR(rule->pError(f)->pos.x, 4.0f * float(f) - 4.0f, 1e-4f) << f;
    ASSERT_EQ(Seq(words, 1)->numautolayers, 1);
    EXPECT_EQ(Seq(words, 1)->pAutolayer(0)->iSequence, 0);
}

// The big-endian copy swaps the IK rules, their errors and the layers too:
// a word of each, read at the same offset in both files, is byte-reversed.
TEST(IkRuleCompileTest, BigEndianCopySwapsRulesErrorsAndLayers) {
    // With -x360 the compile writes leg.360.mdl beside the usual file. The layer is given a ramp
    // here so that its end is not zero, which the last check needs.
    const CompileResult result = RunCompile(
        {{"leg.qc", "$modelname \"test/leg.mdl\"\n$body body \"leg.tqd\"\n$ikchain lfoot foot\n"
                    "$sequence idle \"leg.tqd\"\n"
                    "$sequence step \"step.tqa\" blendlayer idle 0 1 1 2 ikrule lfoot footstep contact 1\n"},
         {"leg.tqd", kLeg},
         {"step.tqa", kStep}},
        {"-x360", "leg.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    const auto le = result.writtenFiles.find("game/models/test/leg.mdl");
    const auto be = result.writtenFiles.find("game/models/test/leg.360.mdl");
    ASSERT_NE(le, result.writtenFiles.end());
    ASSERT_NE(be, result.writtenFiles.end());
    // Equal sizes are a first condition for reading both files at the same offsets, which are
    // worked out from the little-endian image alone.
    ASSERT_EQ(le->second.size(), be->second.size());
    const std::vector<uint32_t> words = AlignedCopy(le->second);
    // Copies the word out because a string's bytes need not be aligned for uint32_t. The caller
    // must keep at + 4 within the size.
    auto wordAt = [](const std::string& bytes, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    auto swapped = [](uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); };
    const uint8_t* base = Bytes(words);
    int step = -1;
    for (int a = 0; a < Header(words)->numlocalanim; ++a)
        if (std::strcmp(Anim(words, a)->pszName(), "step") == 0) step = a;
    ASSERT_GE(step, 0);
    const mstudioikrule_t* rule = Anim(words, step)->pIkRule(0);
    const size_t ruleAt = size_t(reinterpret_cast<const uint8_t*>(rule) - base);
    const size_t numErrorsAt = ruleAt + offsetof(mstudioikrule_t, numerrors);
    EXPECT_EQ(wordAt(be->second, numErrorsAt), swapped(wordAt(le->second, numErrorsAt)));
    // Error 2 is the frame after the contact, where the foot has moved on. Error 1 would not do:
    // its offset is zero, and a zero word looks the same swapped or not.
    const size_t errorAt = size_t(reinterpret_cast<const uint8_t*>(rule->pError(2)) - base);
    ASSERT_NE(wordAt(le->second, errorAt), 0u);
    EXPECT_EQ(wordAt(be->second, errorAt), swapped(wordAt(le->second, errorAt)));
    const mstudioautolayer_t* layer = Seq(words, 1)->pAutolayer(0);
    const size_t tailAt = size_t(reinterpret_cast<const uint8_t*>(&layer->end) - base);
    ASSERT_NE(wordAt(le->second, tailAt), 0u);
    EXPECT_EQ(wordAt(be->second, tailAt), swapped(wordAt(le->second, tailAt)));
}
