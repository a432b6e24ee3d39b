/*
 * Checks the default pose parameters and the last frame of a blended sequence, both computed from
 * a model header. FramesModel builds a small image in memory from lists of frame counts, pose
 * ranges and blend grids, and View wraps it for the functions under test. Expected values are
 * worked out by hand from those lists. A test that needs a broken record changes it through
 * Seqdesc before it takes the view.
 */
#include "bones/sequenceframes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/output/records/sections.h"

namespace {

// A header-only model with the animations (frame counts), pose parameters
// (start, end) and sequences (blend grids) a test asks for.
class FramesModel {
public:
    // The range of one pose parameter in its own units; start may be larger than end, as in {5,
    // -15}.
    struct Pose {
        float start, end;
    };
    // One sequence with a grid of columns by rows animation numbers in blends. Each axis names a
    // pose parameter, with -1 for none, and the stretch of it that the axis covers, in the
    // parameter's units rather than 0..1.
    struct Seq {
        int columns, rows;
        std::vector<int16_t> blends;
        int param[2];
        float paramStart[2], paramEnd[2];
    };
    // Lays the records out one after another in a zeroed buffer of 4096 words (16384 bytes). The
    // buffer never grows, so references into it stay valid across Alloc, but all that a test asks
    // for has to fit. The header is allocated first because hdr() reads it at offset 0.
    FramesModel(const std::vector<int>& frames, const std::vector<Pose>& poses, const std::vector<Seq>& seqs)
        : m_words(4096, 0) {
        Alloc(sizeof(studiohdr_t));
        hdr().id = IDSTUDIOHEADER;
        hdr().version = STUDIO_VERSION;
        hdr().numlocalanim = int32_t(frames.size());
        hdr().localanimindex = Alloc(frames.size() * sizeof(mstudioanimdesc_t));
        for (size_t i = 0; i < frames.size(); ++i) Anim(int(i)).numframes = frames[i];
        hdr().numlocalposeparameters = int32_t(poses.size());
        hdr().localposeparamindex = Alloc(poses.size() * sizeof(mstudioposeparamdesc_t));
        for (size_t i = 0; i < poses.size(); ++i) {
            auto* pose = reinterpret_cast<mstudioposeparamdesc_t*>(Bytes() + hdr().localposeparamindex) + i;
            pose->start = poses[i].start;
            pose->end = poses[i].end;
        }
        hdr().numlocalseq = int32_t(seqs.size());
        hdr().localseqindex = Alloc(seqs.size() * sizeof(mstudioseqdesc_t));
        for (size_t i = 0; i < seqs.size(); ++i) {
            const int32_t blends = Alloc(seqs[i].blends.size() * 2);
            mstudioseqdesc_t& seq = Seqdesc(int(i));
            seq.numblends = int32_t(seqs[i].blends.size());
            // The blend table is found relative to its sequence record, not to the start of the
            // file.
            seq.animindexindex = blends - Position(&seq);
            std::memcpy(Bytes() + blends, seqs[i].blends.data(), seqs[i].blends.size() * 2);
            seq.groupsize[0] = seqs[i].columns;
            seq.groupsize[1] = seqs[i].rows;
            for (int k = 0; k < 2; ++k) {
                seq.paramindex[k] = seqs[i].param[k];
                seq.paramstart[k] = seqs[i].paramStart[k];
                seq.paramend[k] = seqs[i].paramEnd[k];
            }
        }
        // Set last, when the cursor stands behind the final blend table.
        hdr().length = m_cursor;
    }
    CStudioHdr View() { return CStudioHdr(Bytes(), size_t(m_cursor)); }
    studiohdr_t& hdr() { return *reinterpret_cast<studiohdr_t*>(Bytes()); }
    mstudioanimdesc_t& Anim(int i) {
        return reinterpret_cast<mstudioanimdesc_t*>(Bytes() + hdr().localanimindex)[i];
    }
    mstudioseqdesc_t& Seqdesc(int i) {
        return *reinterpret_cast<mstudioseqdesc_t*>(Bytes() + hdr().localseqindex + i * sizeof(mstudioseqdesc_t));
    }

private:
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_words.data()); }
    int32_t Position(const void* p) { return int32_t(static_cast<const uint8_t*>(p) - Bytes()); }
    // Rounds each block up to 4 bytes so that the next record stays aligned: three blend numbers
    // take 6 bytes and reserve 8.
    int32_t Alloc(size_t bytes) {
        const int32_t at = m_cursor;
        m_cursor += int32_t((bytes + 3) & ~size_t(3));
        return at;
    }
    std::vector<uint32_t> m_words;
    int32_t m_cursor = 0;
};

TEST(SequenceFramesTest, DefaultPoseParametersPlaceZeroInRangesThatSpanIt) {
    FramesModel model({10}, {{-90, 90}, {0, 1}, {-1, 3}, {5, -15}, {-2, 0}}, {});
    const CStudioHdr view = model.View();
    ASSERT_TRUE(view.IsValid());
    float pose[kMaxStudioPoseParameters];
    GetDefaultPoseParameters(&view, pose);
    // Zero sits at (0 + 90) / 180 = 0.5 in the first range and at 1 / 4 = 0.25 in the third. The
    // reversed range gives (0 - 5) / (-15 - 5) = 0.25. Where zero is only an end of the range, as
    // in {0, 1} and {-2, 0}, the middle is expected, not 0 or 1.
    const float expected[] = {0.5f, 0.5f, 0.25f, 0.25f, 0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(pose[i], expected[i]) << i;
    for (int i = 5; i < kMaxStudioPoseParameters; ++i) EXPECT_EQ(pose[i], 0.5f) << i;
    GetDefaultPoseParameters(nullptr, pose);
    // The slot held 0.25 from the call before, so 0.5 shows that a null header still fills the
    // array.
    EXPECT_EQ(pose[2], 0.5f);
}

TEST(SequenceFramesTest, TheLastFrameBlendsTheGridAtThePose) {
    // Animations of 31, 11, 21 and 41 frames; pose parameter 0 over -1..1,
    // 1 over 0..10.
    FramesModel model({31, 11, 21, 41, 0}, {{-1, 1}, {0, 10}},
                      {
                          {1, 1, {0}, {-1, -1}, {0, 0}, {0, 0}},
                          // One axis of three animations over the whole range.
                          {3, 1, {1, 0, 3}, {0, -1}, {-1, 0}, {1, 0}},
                          // Two by two.
                          {2, 2, {0, 1, 2, 3}, {0, 1}, {-1, 0}, {1, 10}},
                          // An animation without frames has last frame 0.
                          {1, 1, {4}, {-1, -1}, {0, 0}, {0, 0}},
                      });
    const CStudioHdr view = model.View();
    ASSERT_TRUE(view.IsValid());
    struct Case {
        int sequence;
        float pose0, pose1;
        int expected;
    };
    // The last frame is the frame count minus one, blended by weight. Sequence 1 has last frames
    // 10, 30 and 40 along its axis: pose 0.25 is halfway between the first two and gives 20, pose
    // 0.75 gives 35. The centre of sequence 2 averages 30, 10, 20 and 40 to 25. Sequences 4 and -1
    // do not exist and give 0.
    const Case cases[] = {
        {0, 0.5f, 0.5f, 30},  {1, 0.0f, 0.5f, 10},  {1, 0.5f, 0.5f, 30}, {1, 1.0f, 0.5f, 40},
        {1, 0.25f, 0.5f, 20}, {1, 0.75f, 0.5f, 35}, {2, 0.0f, 0.0f, 30}, {2, 1.0f, 1.0f, 40},
        {2, 0.5f, 0.5f, 25},  {3, 0.5f, 0.5f, 0},   {4, 0.5f, 0.5f, 0},  {-1, 0.5f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        float pose[kMaxStudioPoseParameters];
        GetDefaultPoseParameters(&view, pose);
        pose[0] = c.pose0;
        pose[1] = c.pose1;
        EXPECT_EQ(GetSequenceLastFrame(&view, c.sequence, pose), c.expected)
            << c.sequence << " " << c.pose0 << " " << c.pose1;
    }
}

TEST(SequenceFramesTest, RecordsOutsideTheFileGiveZero) {
    FramesModel model({31}, {}, {{1, 1, {0}, {-1, -1}, {0, 0}, {0, 0}}, {1, 1, {0}, {-1, -1}, {0, 0}, {0, 0}}});
    // An animation number past the animations, a blend table past the end
    // of the file, a grid larger than its table.
    model.Seqdesc(0).animindexindex = 0x7fff0000;
    // Five columns with a table of one entry, so the grid no longer fits numblends.
    model.Seqdesc(1).groupsize[0] = 5;
    const CStudioHdr view = model.View();
    // The header still validates with both sequences damaged, so GetSequenceLastFrame has to check
    // these fields itself.
    ASSERT_TRUE(view.IsValid());
    float pose[kMaxStudioPoseParameters];
    GetDefaultPoseParameters(&view, pose);
    EXPECT_EQ(GetSequenceLastFrame(&view, 0, pose), 0);
    EXPECT_EQ(GetSequenceLastFrame(&view, 1, pose), 0);
    FramesModel stray({31}, {}, {{1, 1, {7}, {-1, -1}, {0, 0}, {0, 0}}});
    const CStudioHdr strayView = stray.View();
    EXPECT_EQ(GetSequenceLastFrame(&strayView, 0, pose), 0);
}

}  // namespace
