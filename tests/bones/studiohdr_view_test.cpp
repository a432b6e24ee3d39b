/*
 * Checks that a model image is either refused with a logged reason or can be read through
 * CStudioHdr without leaving its buffer. The tests start from the sound image of TestModel, damage
 * it in place, and pass it to ValidateStudioHeader or to the view. Validate wraps the first of
 * these and captures the log, so a test can compare the reason as well as the result. The last
 * test does the same with pseudo-random damage and then walks the names that the view can reach.
 */
#include "bones/studiohdr_view.h"

#include "testmodel.h"

#include "compiler/output/records/studioseq.h"
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Joins all messages into one string, so a test can search it without knowing how the log text was
// split.
struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Runs the validation with the log captured.
const studiohdr_t* Validate(const void* data, size_t size, std::string* log = nullptr) {
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    const studiohdr_t* result = ValidateStudioHeader(data, size);
    // The listener lives on this stack frame, so it has to be unregistered before the function
    // returns.
    LoggingSystem_UnregisterLoggingListener(&listener);
    if (log) *log = listener.text;
    return result;
}

TEST(StudioHdr, SoundModelOpensAndReadsBack) {
    TestModel model;
    std::string log;
    // The result must be the address of the image itself: the header is checked in place, not
    // copied.
    ASSERT_EQ(Validate(model.Bytes(), model.Size(), &log), &model.hdr()) << log;
    EXPECT_EQ(log, "");

    CStudioHdr studio(model.Bytes(), model.Size());
    ASSERT_TRUE(studio.IsValid());
    EXPECT_STREQ(studio.pszName(), "test.mdl");
    EXPECT_EQ(studio.numbones(), 3);
    EXPECT_STREQ(studio.pBone(1)->pszName(), "Spine");
    // Bones are numbered 0 to 2, so 3 is the first index outside.
    EXPECT_EQ(studio.pBone(3), nullptr);
    EXPECT_STREQ(studio.pAttachment(0)->pszName(), "muzzle");
    EXPECT_STREQ(studio.pHitboxSet(0)->pHitbox(1)->pszHitboxName(), "head");
    EXPECT_STREQ(studio.GetStudioHdr2()->pszName(), "props/test.mdl");
    EXPECT_EQ(studio.GetNumSeq(), 2);
    EXPECT_STREQ(studio.pSeqLabel(0), "idle");
    EXPECT_STREQ(studio.pSeqLabel(1), "run");
    EXPECT_EQ(studio.pSeqLabel(2), nullptr);
    EXPECT_EQ(studio.pSeqLabel(-1), nullptr);
}

TEST(StudioHdr, SequenceCountIsTheModelsOwnSequences) {
    // The records of both sequences stay in the image; only the header field changes, and the
    // count must follow it.
    TestModel model;
    model.hdr().numlocalseq = 1;
    EXPECT_EQ(model.hdr().SequenceCount(), 1);
    model.hdr().numlocalseq = 0;
    EXPECT_EQ(model.hdr().SequenceCount(), 0);
}

TEST(StudioHdr, LabelOutsideTheFileReadsAsNull) {
    TestModel model;
    uint8_t* seq = model.Bytes() + model.hdr().localseqindex + STUDIO_SEQDESC_SIZE;
    const int32_t outside = int32_t(model.Size());
    // The label offset counts from the sequence record. Adding the whole file size to a record
    // inside the file therefore lands past the end, wherever the record is.
    std::memcpy(seq + STUDIO_SEQDESC_LABEL_FIELD, &outside, 4);
    CStudioHdr studio(model.Bytes(), model.Size());
    // A bad label does not refuse the file. It is caught when the label is read, so callers of
    // pSeqLabel have to expect null.
    ASSERT_TRUE(studio.IsValid());
    EXPECT_STREQ(studio.pSeqLabel(0), "idle");
    EXPECT_EQ(studio.pSeqLabel(1), nullptr);
}

TEST(StudioHdr, TruncatedFilesAreRefused) {
    TestModel model;
    // Every cut of the file, header included, is refused: the stored length
    // no longer fits.
    for (size_t size = 0; size < model.Size(); ++size) {
        EXPECT_EQ(Validate(model.Bytes(), size), nullptr) << "size " << size;
    }
    EXPECT_EQ(Validate(nullptr, 1000), nullptr);
    // A buffer larger than the file is fine; only `length` bytes count.
    std::vector<uint32_t> bigger(model.Size() / 4 + 16, 0xffffffffu);
    // The 16 or so extra words stay filled with 0xff, so a check that looked past length would
    // meet garbage there.
    std::memcpy(bigger.data(), model.Bytes(), model.Size());
    EXPECT_NE(Validate(bigger.data(), bigger.size() * 4), nullptr);
}

// One way to damage a sound model, with a part of the message that must be logged for it.
struct Corruption {
    const char* what;
    std::function<void(TestModel&)> apply;
    const char* reason;  // part of the logged reason
};

TEST(StudioHdr, CorruptHeadersAreRefusedWithAReason) {
    // Many values sit right at a limit. Bone parent 3 and bone table entry 3 are one past the last
    // bone, 2. The skin table has 0x10000 by 0x10000 entries, a product of 2^32 that wraps to 0 in
    // 32 bits, so it is caught only if each factor or a wider product is checked. Negative counts
    // and offsets must not pass as small numbers either.
    const std::vector<Corruption> cases = {
        {"magic", [](TestModel& m) { m.hdr().id = RecordMagic('I', 'D', 'S', 'V'); }, "bad magic"},
        {"version", [](TestModel& m) { m.hdr().version = 48; }, "version"},
        {"length too small", [](TestModel& m) { m.hdr().length = 100; }, "length"},
        {"length past buffer", [](TestModel& m) { m.hdr().length += 4; }, "length"},
        {"negative length", [](TestModel& m) { m.hdr().length = -1; }, "length"},
        {"bones past end", [](TestModel& m) { m.hdr().boneindex = m.hdr().length - 216; }, "bones"},
        {"negative bone count", [](TestModel& m) { m.hdr().numbones = -1; }, "bones"},
        {"huge bone count", [](TestModel& m) { m.hdr().numbones = 0x7fffffff; }, "bones"},
        {"negative bone index", [](TestModel& m) { m.hdr().boneindex = -216; }, "bones"},
        {"misaligned bones", [](TestModel& m) { m.hdr().boneindex += 2; }, "bones"},
        {"sequences past end", [](TestModel& m) { m.hdr().numlocalseq = 1000; }, "sequences"},
        {"textures past end", [](TestModel& m) { m.hdr().numtextures = 1, m.hdr().textureindex = m.hdr().length; },
         "textures"},
        {"skin table product", [](TestModel& m) { m.hdr().numskinref = 0x10000, m.hdr().numskinfamilies = 0x10000; },
         "skin table"},
        {"key values unterminated",
         [](TestModel& m) { m.Bytes()[m.hdr().keyvalueindex + m.hdr().keyvaluesize - 1] = 'x'; }, "key values"},
        {"key values past end", [](TestModel& m) { m.hdr().keyvaluesize = m.hdr().length; }, "key values"},
        {"bone table entry", [](TestModel& m) { m.hdr().pBonetableSortedByName(0)[2] = 3; }, "bone table by name"},
        {"bone name past end", [](TestModel& m) { m.hdr().pBone(2)->sznameindex = 0x40000000; }, "bone names"},
        {"bone name unterminated",
         [](TestModel& m) {
             // Name offsets count from the bone record, so its position is subtracted to reach the
             // last byte of the file. That byte then loses its terminator: the name starts inside
             // the file but never ends there.
             mstudiobone_t* bone = m.hdr().pBone(0);
             bone->sznameindex = m.hdr().length - 1 - m.Position(bone);
             m.Bytes()[m.hdr().length - 1] = 'x';
         },
         "bone names"},
        {"bone parent", [](TestModel& m) { m.hdr().pBone(1)->parent = 3; }, "bone parents"},
        {"procedural data outside", [](TestModel& m) { m.hdr().pBone(1)->procindex = -100000; },
         "procedural bones"},
        {"controller bone", [](TestModel& m) { m.hdr().pBonecontroller(0)->bone = 7; }, "bone controllers"},
        {"hitboxes past end", [](TestModel& m) { m.hdr().pHitboxSet(0)->numhitboxes = 100; }, "hitboxes"},
        {"hitbox name outside", [](TestModel& m) { m.hdr().pHitboxSet(0)->pHitbox(0)->szhitboxnameindex = -4000; },
         "hitbox names"},
        {"model name unterminated", [](TestModel& m) { std::memset(m.hdr().name, 'a', 64); }, "model name"},
        {"attachment name", [](TestModel& m) { m.hdr().pLocalAttachment(0)->sznameindex = 1 << 30; },
         "attachment names"},
        {"node table", [](TestModel& m) { m.hdr().numlocalnodes = 0x10000; }, "transition table"},
        {"extension header inside main header", [](TestModel& m) { m.hdr().studiohdr2index = 200; },
         "extension header"},
        {"extension header past end", [](TestModel& m) { m.hdr().studiohdr2index = m.hdr().length; },
         "extension header"},
        {"linear bone count", [](TestModel& m) { m.LinearBones().numbones = 2; }, "linear bones"},
        {"linear bone array", [](TestModel& m) { m.LinearBones().posetoboneindex = m.hdr().length; },
         "linear bones"},
        {"flex driver controls",
         [](TestModel& m) { m.hdr().pStudioHdr2()->pBoneFlexDriver(0)->m_nControlCount = 999; },
         "bone flex drivers"},
        {"cloth outside", [](TestModel& m) { m.hdr().pStudioHdr2()->clothoffset = m.hdr().length; }, "cloth"},
        {"full name outside", [](TestModel& m) { m.hdr().pStudioHdr2()->sznameindex = -409; }, "full model name"},
    };
    for (const Corruption& c : cases) {
        // A fresh model for each case, so that one damage cannot cause the refusal expected of the
        // next.
        TestModel model;
        c.apply(model);
        std::string log;
        EXPECT_EQ(Validate(model.Bytes(), model.Size(), &log), nullptr) << c.what;
        EXPECT_NE(log.find("Model file refused"), std::string::npos) << c.what << ": " << log;
        // Comparing the reason shows that the intended check refused the file and not some other
        // one that also tripped.
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
        CaptureListener quiet;
        LoggingSystem_RegisterLoggingListener(&quiet);
        // The view must reach the same verdict as the validation called directly.
        EXPECT_FALSE(CStudioHdr(model.Bytes(), model.Size()).IsValid()) << c.what;
        LoggingSystem_UnregisterLoggingListener(&quiet);
    }
}

TEST(StudioHdr, EmptySectionsMayPointAtTheEndOfTheFile) {
    TestModel model;
    model.hdr().numtextures = 0;
    // The length is the first offset outside the file. With a count of 0 nothing is read there, so
    // it is allowed; the corruption table has the same offset with one texture, and that is
    // refused.
    model.hdr().textureindex = model.hdr().length;
    model.hdr().numikchains = 0;
    model.hdr().ikchainindex = model.hdr().length;
    EXPECT_NE(Validate(model.Bytes(), model.Size()), nullptr);
}

// Flipping bytes of a sound file must give a refusal or a file whose every
// reachable record is inside the buffer (run under the sanitizers).
TEST(StudioHdr, DamagedFilesNeverReadOutside) {
    TestModel pristine;
    const std::vector<uint8_t> original(pristine.Bytes(), pristine.Bytes() + pristine.Size());
    // A fixed seed makes the rounds repeat exactly, so a failing one can be run again.
    uint32_t seed = 12345;
    // A linear congruential generator that relies on 32-bit wrap-around. The low bits of such a
    // generator repeat after short periods, so the lowest 8 are dropped.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Words rather than bytes, to keep the copy aligned for the records read from it. Nothing
        // is lost in the division, since TestModel rounds its size to a multiple of 4.
        std::vector<uint32_t> words(original.size() / 4);
        std::memcpy(words.data(), original.data(), original.size());
        uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
        // One to four bytes are overwritten. A new value may equal the old one, so a round can
        // also leave the file sound.
        for (int flips = 1 + int(next() % 4); flips > 0; --flips) {
            bytes[next() % original.size()] = uint8_t(next());
        }
        CaptureListener quiet;
        LoggingSystem_RegisterLoggingListener(&quiet);
        CStudioHdr studio(bytes, original.size());
        LoggingSystem_UnregisterLoggingListener(&quiet);
        if (!studio.IsValid()) continue;
        ++accepted;
        size_t total = 0;
        // strlen reads each name up to its terminator, so a name that ran out of the buffer would
        // be touched here and reported by the sanitizers.
        for (int i = 0; i < studio.numbones(); ++i) total += std::strlen(studio.pBone(i)->pszName());
        for (int i = 0; i < studio.GetNumAttachments(); ++i) total += std::strlen(studio.pAttachment(i)->pszName());
        for (int s = 0; s < studio.numhitboxsets(); ++s) {
            const mstudiohitboxset_t* set = studio.pHitboxSet(s);
            for (int b = 0; b < set->numhitboxes; ++b) total += std::strlen(set->pHitbox(b)->pszHitboxName());
        }
        for (int i = 0; i < studio.GetNumSeq(); ++i) {
            // Labels are not part of the header validation, so an accepted file can still have one
            // that reads as null.
            if (const char* label = studio.pSeqLabel(i)) total += std::strlen(label);
        }
        EXPECT_LT(total, original.size() * 64);
    }
    // If all rounds were refused, the walk above would never have run and the test would prove
    // nothing.
    EXPECT_GT(accepted, 0);
}

}  // namespace
