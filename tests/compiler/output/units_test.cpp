// The writer's building blocks: the bounded buffer, the string table, the
// byte-swap descriptions of the section records and the texture materials.
#include "writer_fixture.h"

#include "compiler/output/modelbuffer.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "platform/base/exit.h"
#include "platform/materialsystem/materialsystem.h"

#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

std::string Fatal(const std::function<void()>& body, int* status) {
    WriterCapture capture;
    // The listener is a local object, so it is registered just around the body and removed after a
    // return as well as after a ProcessExit. A status of 0 means that the body came back.
    LoggingSystem_RegisterLoggingListener(&capture);
    *status = 0;
    try {
        body();
    } catch (const ProcessExit& exit) {
        *status = exit.Status();
    }
    LoggingSystem_UnregisterLoggingListener(&capture);
    return capture.text;
}

int32_t Field(const ModelBuffer& buffer, int32_t position) {
    int32_t value;
    std::memcpy(&value, buffer.Start() + position, 4);
    return value;
}

// Every section record is made of 4-byte values only, so its big-endian copy
// is each 4-byte word reversed: a description that missed or doubled a
// field would show here.
template <class T>
void ExpectEveryWordSwapped(const char* name, const DataDescription& description) {
    uint8_t source[sizeof(T)], swapped[sizeof(T)];
    // The four bytes of a word always differ, even where the values wrap from 255 to 0, so a wrong
    // order shows.
    for (size_t i = 0; i < sizeof(T); ++i) source[i] = uint8_t(i + 1);
    // A field that the description leaves out stays zero and fails the comparison.
    std::memset(swapped, 0, sizeof(swapped));
    ByteSwap_SwapDataDesc(1, swapped, source, description);
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Byte i is matched with its mirror in the same word: for i = 5 the word starts at 4, so
        // the index is 4 + 3 - 1 = 6.
        ASSERT_EQ(swapped[i], source[(i & ~size_t(3)) + 3 - (i & 3)]) << name << " byte " << i;
    }
}

#define EXPECT_WORDS_SWAPPED(T) ExpectEveryWordSwapped<T>(#T, TQ_DATADESC(T))

}  // namespace

TEST(ModelBufferTest, StartIsAlignedAndAppendsAreBounded) {
    ModelBuffer buffer(".mdl", 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Start()) % 512, 0u);
    EXPECT_EQ(buffer.Append(10), 0);
    // 10 rounds up to 12, and 12 + 52 fills the 64 bytes exactly, which is still allowed.
    buffer.Align(4);
    EXPECT_EQ(buffer.Cursor(), 12);
    EXPECT_EQ(buffer.Append(52), 12);
    EXPECT_EQ(buffer.Room(), 0);

    int status;
    std::string console = Fatal([&] { buffer.Append(1); }, &status);
    EXPECT_EQ(status, 255);
    EXPECT_NE(console.find(".mdl output buffer overflow: 1 more bytes at 64 do not fit in 64"), std::string::npos);
    // A negative size is fatal too, and must not move the cursor back.
    console = Fatal([&] { buffer.Append(-4); }, &status);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(buffer.Cursor(), 64);
}

TEST(ModelStringTableTest, EqualTextsShareOneCopyAndEmptyPointsAtTheStart) {
    ModelBuffer buffer(".mdl", 256);
    buffer.Append(32);  // four records of 8 bytes, one name field each
    ModelStringTable table;
    table.Reset();
    // Each name field is the first thing in its record, so both positions are equal. The stored
    // offset counts from the record, which is why the same text gives 33 at record 0 and 33 - 16 =
    // 17 at record 16.
    table.Add(0, 0, "bone");
    table.Add(8, 8, "");
    table.Add(16, 16, "bone");
    table.Add(24, 24, nullptr);
    const int32_t end = table.Write(buffer);
    EXPECT_EQ(end % 4, 0);
    // Layout: the empty text at 32, then "bone" once at 33.
    EXPECT_EQ(Field(buffer, 0), 33);
    EXPECT_EQ(Field(buffer, 8), 32 - 8);
    EXPECT_EQ(Field(buffer, 16), 33 - 16);
    EXPECT_EQ(Field(buffer, 24), 32 - 24);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.Start()) + 33, "bone");
    // "bone" and its terminator take bytes 33 to 37, and the end at 38 is rounded up to 40.
    EXPECT_EQ(end, 40);
}

// Only records made wholly of 4-byte values belong here: a correctly swapped 2-byte field would
// not match a reversed word.
TEST(SectionRecordsTest, ByteSwapDescriptionsCoverEveryWord) {
    EXPECT_WORDS_SWAPPED(mstudioanimframebone_t);
    EXPECT_WORDS_SWAPPED(mstudiomovement_t);
    EXPECT_WORDS_SWAPPED(mstudioanimblock_t);
    EXPECT_WORDS_SWAPPED(mstudioanimdesc_t);
    EXPECT_WORDS_SWAPPED(mstudioevent_t);
    EXPECT_WORDS_SWAPPED(mstudioseqdesc_t);
    EXPECT_WORDS_SWAPPED(mstudiobodyparts_t);
    EXPECT_WORDS_SWAPPED(mstudiomodel_t);
    EXPECT_WORDS_SWAPPED(mstudiomesh_t);
    EXPECT_WORDS_SWAPPED(mstudioeyeball_t);
    EXPECT_WORDS_SWAPPED(mstudiotexture_t);
    EXPECT_WORDS_SWAPPED(mstudioflexdesc_t);
    EXPECT_WORDS_SWAPPED(mstudioflexcontroller_t);
    EXPECT_WORDS_SWAPPED(mstudioflexop_t);
    EXPECT_WORDS_SWAPPED(mstudioflexrule_t);
    EXPECT_WORDS_SWAPPED(mstudioposeparamdesc_t);
    EXPECT_WORDS_SWAPPED(mstudioiklock_t);
    EXPECT_WORDS_SWAPPED(mstudiomodelgroup_t);
}

class TextureMaterialTest : public WriterTest {};

TEST_F(TextureMaterialTest, ClientShaderSetsFlagsAndUsed) {
    BuildModel();
    // Three textures: a mouth material, another client shader, no material file.
    for (const char* name : {"mouth", "missing"}) {
        s_material_t& material = g_compileState.materials.Append();
        std::snprintf(material.name, sizeof(material.name), "%s", name);
        // The order list holds positions in materials, so the entry just appended is Count() - 1.
        g_compileState.materialOrder.push_back(g_compileState.materials.Count() - 1);
    }
    // The key has a capital S here and is in lower case in the next file; both spellings have to
    // be found.
    WriteTestFileAt(m_dir + "game/materials/models/test/crate_skin.kmat",
                    "\"VertexLitGeneric\"\n{\n\"$clientShader\" \"EyeShader\"\n}\n");
    WriteTestFileAt(m_dir + "game/materials/models/test/mouth.kmat",
                    "\"VertexLitGeneric\"\n{\n\"$clientshader\" \"MouthShader\"\n}\n");
    // Material files are looked up from the current directory, so the write runs inside the game
    // folder. The old directory is restored before the status is asserted, because a failed ASSERT
    // leaves the test at once and later tests would start in the wrong place.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(::chdir((m_dir + "game").c_str()), 0);
    MaterialSystem_Reset();
    const WriterRun run = Write();
    MaterialSystem_Reset();
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_EQ(run.status, 0) << run.console;

    const std::string bytes = ReadOutput(MdlPath());
    std::vector<uint32_t> words = AlignedCopy(bytes);
    const auto* h = reinterpret_cast<const studiohdr_t*>(words.data());
    ASSERT_EQ(h->numtextures, 3);
    const auto* texture = reinterpret_cast<const mstudiotexture_t*>(reinterpret_cast<const uint8_t*>(h) + h->textureindex);
    // The mouth shader sets both values, the other client shader sets only used, and the texture
    // without a material file sets neither.
    const int expectedFlags[] = {0, 1, 0}, expectedUsed[] = {1, 1, 0};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(texture[t].flags, expectedFlags[t]) << t;
        EXPECT_EQ(texture[t].used, expectedUsed[t]) << t;
    }
    EXPECT_STREQ(texture[1].pszName(), "mouth");
}
