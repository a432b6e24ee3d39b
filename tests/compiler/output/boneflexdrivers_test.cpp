/*
 * Sets two bone flex drivers in the compile state, writes the model and reads the records back
 * through the runtime header view. Each driver must carry its bone and its own controls with the
 * values that went in. The same bytes are then converted for the console, and the words of the
 * first driver and its first control must come out reversed.
 */
#include "writer_fixture.h"

#include "bones/studiohdr_view.h"
#include "compiler/output/byteswapfiles.h"

#include <cstring>

namespace {

// Reads four bytes at any offset and reverses them, so 0x11223344 becomes 0x44332211. The memcpy
// avoids an unaligned read.
uint32_t SwappedWord(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

TEST_F(WriterTest, BoneFlexDriversAreWrittenAsDriverRecordsFollowedByTheirControls) {
    BuildModel();
    // The drivers have different numbers of controls, two and one, so a wrong control offset in
    // the second record would show.
    g_compileState.boneFlexDrivers = {
        {1, {{0, 0, 0.0f, 2.0f}, {2, 1, -1.0f, 1.0f}}},
        {0, {{1, 1, 0.5f, 0.75f}}},
    };
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    CStudioHdr model(words.data(), bytes.size());
    const studiohdr2_t* h2 = model.GetStudioHdr2();
    ASSERT_NE(h2, nullptr);
    ASSERT_EQ(h2->m_nBoneFlexDriverCount, 2);

    for (int d = 0; d < 2; ++d) {
        const mstudioboneflexdriver_t* driver = h2->pBoneFlexDriver(d);
        const s_boneflexdriver_t& expected = g_compileState.boneFlexDrivers[size_t(d)];
        EXPECT_EQ(driver->m_nBoneIndex, expected.boneIndex);
        ASSERT_EQ(driver->m_nControlCount, int(expected.controls.size()));
        for (int c = 0; c < driver->m_nControlCount; ++c) {
            const mstudioboneflexdrivercontrol_t* control = driver->pBoneFlexDriverControl(c);
            EXPECT_EQ(control->m_nBoneComponent, expected.controls[size_t(c)].boneComponent);
            EXPECT_EQ(control->m_nFlexControllerIndex, expected.controls[size_t(c)].flexControllerIndex);
            EXPECT_EQ(control->m_flMin, expected.controls[size_t(c)].min);
            EXPECT_EQ(control->m_flMax, expected.controls[size_t(c)].max);
        }
    }

    // The console copy swaps every word of both records.
    const std::vector<uint8_t> le(bytes.begin(), bytes.end());
    std::vector<uint8_t> be(le.size());
    ASSERT_EQ(SwapModelFile(be.data(), int(be.size()), le.data(), int(le.size())), int(le.size()));
    const size_t first = size_t(reinterpret_cast<const uint8_t*>(h2->pBoneFlexDriver(0)) -
                                reinterpret_cast<const uint8_t*>(words.data()));
    // The control index is a byte offset from the driver record itself, not from the start of the
    // file.
    const size_t control = first + size_t(h2->pBoneFlexDriver(0)->m_nControlIndex);
    for (size_t at : {first, first + 4, first + 8, control, control + 4, control + 8, control + 12})
        EXPECT_EQ(SwappedWord(be, at), [&] {
            uint32_t v;
            std::memcpy(&v, le.data() + at, 4);
            return v;
        }()) << at;
}

}  // namespace
