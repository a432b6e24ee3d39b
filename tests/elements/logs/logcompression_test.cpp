/*
 * Compresses short lists of vector and quaternion keys into binary blobs and checks both the exact
 * bytes and the decoded values. A blob has a 32-byte header with three steps, three base values
 * and two stream offsets, followed by three streams of run-length coded 16-bit samples. Helpers
 * take a blob apart into words, slices and runs, so a test can state the expected layout directly.
 * Later tests feed altered headers, cut blobs and flipped bits to the decoders, and compare
 * single, pair and sequential decoding with one another.
 */
#include "elements/logs/logcompression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datamodel/dmxtestutil.h"
#include "platform/base/logging.h"

namespace {

// Gives a separate copy, so a test can resize or alter the bytes without touching the blob.
std::vector<uint8_t> Bytes(const CUtlBinaryBlock& block) {
    const uint8_t* p = static_cast<const uint8_t*>(block.Get());
    return std::vector<uint8_t>(p, p + block.Length());
}

// Reads four bytes, lowest first: 00 01 80 3b gives 0x3b800100. The casts come before the shifts
// so that the top byte is not shifted into the sign bit of an int.
uint32_t Word(const std::vector<uint8_t>& b, int offset) {
    return uint32_t(b[size_t(offset)]) | uint32_t(b[size_t(offset + 1)]) << 8 | uint32_t(b[size_t(offset + 2)]) << 16 |
           uint32_t(b[size_t(offset + 3)]) << 24;
}

// The end is exclusive: Slice(b, 32, 40) gives eight bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, int from, int to) {
    return std::vector<uint8_t>(b.begin() + from, b.begin() + to);
}

// Runs as {valid, total, values...} groups, read back from a stream's bytes.
std::vector<std::vector<int>> Runs(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<int>> runs;
    size_t p = 0;
    // A run is a count of stored samples, a total count, then the stored samples as signed 16-bit
    // values. Bytes 02 04 00 00 05 00 give {2, 4, 0, 5} and move p on by 6. The loop checks that
    // the two count bytes are there and takes the samples on trust, so it is meant for streams the
    // compressor wrote.
    while (p + 2 <= stream.size()) {
        std::vector<int> run = {stream[p], stream[p + 1]};
        for (int v = 0; v < stream[p]; ++v)
            run.push_back(int16_t(uint16_t(stream[p + 2 + 2 * v]) | uint16_t(stream[p + 3 + 2 * v]) << 8));
        p += 2 + 2 * size_t(stream[p]);
        runs.push_back(run);
    }
    return runs;
}

// Blob of Vector keys whose x takes the given quantised steps of 128/32767
// (the step of any layer moving less than 128 units), y and z 0.
CUtlBinaryBlock BlobOfSteps(const std::vector<int>& steps) {
    // Kept as a product with the reciprocal, the same expression as in RunBuilding, where decoded
    // floats are compared exactly. Dividing directly could round the last bit differently.
    const float step = 128.0f * (1.0f / 32767.0f);
    std::vector<Vector> keys;
    // Half a step up so that truncation lands exactly on the wanted sample.
    for (int s : steps) keys.push_back(Vector((float(s) + 0.5f) * step, 0, 0));
    // Samples are offsets from the first key. With that key at 0 the others keep their half step;
    // had it kept its own half step, the two would cancel out.
    keys[0].x = 0;
    CUtlBinaryBlock blob;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(CompressVectorLayerValues(keys.data(), int(keys.size()), blob));
    return blob;
}

// Collects log messages for as long as it lives. Text from several messages is joined until a test
// clears it, and the destructor unregisters so that the logging system keeps no pointer to a dead
// listener.
class Capture : public ILoggingListener {
public:
    Capture() { LoggingSystem_RegisterLoggingListener(this); }
    ~Capture() override { LoggingSystem_UnregisterLoggingListener(this); }
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

// The 48-byte blob of x = 0, 1, 2.
CUtlBinaryBlock RampBlob() {
    const Vector keys[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0)};
    CUtlBinaryBlock blob;
    EXPECT_TRUE(CompressVectorLayerValues(keys, 3, blob));
    return blob;
}

}  // namespace

TEST(LogCompression, ThreeEqualVectorKeysMakeTheSmallestBlob) {
    const Vector keys[] = {Vector(1, 2, 3), Vector(1, 2, 3), Vector(1, 2, 3)};
    CUtlBinaryBlock blob;
    ASSERT_TRUE(CompressVectorLayerValues(keys, 3, blob));
    const std::vector<uint8_t> b = Bytes(blob);
    // 32 bytes of header plus three streams of 4 bytes, one run each.
    ASSERT_EQ(b.size(), 44u);
    // These are the float bits of 128/32767, about 0.0039064. Keys that do not move still get this
    // smallest step, not 0.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Word(b, 4 * c), 0x3b800100u) << c;
    float base[3];
    std::memcpy(base, &b[12], 12);
    EXPECT_EQ(base[0], 1.0f);
    EXPECT_EQ(base[1], 2.0f);
    EXPECT_EQ(base[2], 3.0f);
    // Only the starts of the second and third streams are stored, since the first one begins right
    // after the header at 32.
    EXPECT_EQ(Word(b, 24), 36u);
    EXPECT_EQ(Word(b, 28), 40u);
    // One stored sample for a total of three keys, and the sample is 0: the last stored value
    // repeats up to the total.
    const std::vector<uint8_t> run = {0x01, 0x03, 0x00, 0x00};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Slice(b, 32 + 4 * c, 36 + 4 * c), run) << c;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DecodeCompressedVector(blob, i), Vector(1, 2, 3));
}

TEST(LogCompression, RampStoresEveryValueAndDecodesWithinAStep) {
    const CUtlBinaryBlock blob = RampBlob();
    const std::vector<uint8_t> b = Bytes(blob);
    ASSERT_EQ(b.size(), 48u);
    // Three samples, three keys: 0, 255 and 511. 1 divided by the step is 255.99 and 2 divided by
    // it is 511.98, and both are truncated.
    EXPECT_EQ(Slice(b, 32, 40), (std::vector<uint8_t>{0x03, 0x03, 0x00, 0x00, 0xff, 0x00, 0xff, 0x01}));
    EXPECT_EQ(Word(b, 24), 40u);
    EXPECT_EQ(Word(b, 28), 44u);
    EXPECT_FLOAT_EQ(DecodeCompressedVector(blob, 1).x, 0.99612415f);
    const float step = 128.0f / 32767.0f;
    for (int i = 0; i < 3; ++i) {
        const Vector v = DecodeCompressedVector(blob, i);
        // Truncation puts a decoded value at or below the original here, by at most one step.
        EXPECT_LE(float(i) - v.x, step);
        EXPECT_GE(float(i) - v.x, 0.0f);
    }
    Vector first, second;
    DecodeCompressedVectorPair(blob, 1, first, second);
    EXPECT_EQ(first, DecodeCompressedVector(blob, 1));
    EXPECT_EQ(second, DecodeCompressedVector(blob, 2));
}

TEST(LogCompression, RunBuilding) {
    struct Case {
        std::vector<int> samples;
        std::vector<std::vector<int>> runs;
    };
    std::vector<int> equal300(300, 0);
    // Two equal samples in the middle are stored one by one, as in the first case; three become a
    // repeated tail, so {0, 5, 5, 5, 7} gives a run of 4 with 2 stored, then a new run for 7. The
    // total is one byte, so 300 equal samples split into 255 and 45.
    const Case cases[] = {
        {{0, 5, 5, 7}, {{4, 4, 0, 5, 5, 7}}},
        {{0, 5, 5, 5, 7}, {{2, 4, 0, 5}, {1, 1, 7}}},
        {equal300, {{1, 255, 0}, {1, 45, 0}}},
        // A repeat at the end opens a tail instead of being stored.
        {{0, 5, 5}, {{2, 3, 0, 5}}},
        // After a tail, a new value starts a new run.
        {{0, 0, 0, 3, 4}, {{1, 3, 0}, {2, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        const CUtlBinaryBlock blob = BlobOfSteps(c.samples);
        const std::vector<uint8_t> b = Bytes(blob);
        ASSERT_GE(b.size(), 32u);
        // The word at 24 is where the second stream starts, and so also where the x stream ends.
        EXPECT_EQ(Runs(Slice(b, 32, int(Word(b, 24)))), c.runs) << c.samples.size() << " samples";
        // Every key decodes to its own sample, by index and sequentially.
        CUtlVector<Vector> all;
        DecompressVectorLayerValues(blob, int(c.samples.size()), all);
        ASSERT_EQ(all.Count(), int(c.samples.size()));
        const float step = 128.0f * (1.0f / 32767.0f);
        for (int i = 0; i < all.Count(); ++i) {
            EXPECT_EQ(all[i], DecodeCompressedVector(blob, i)) << i;
            // Exact equality works because the base is 0 and the decoded value is just sample
            // times step.
            EXPECT_EQ(all[i].x, float(c.samples[size_t(i)]) * step) << i;
        }
    }
}

TEST(LogCompression, RefusalsLeaveTheLayerUncompressed) {
    Capture capture;
    CUtlBinaryBlock blob;
    const Vector far[] = {Vector(0, 0, 0), Vector(2000, 0, 0), Vector(4000, 0, 0)};
    EXPECT_FALSE(CompressVectorLayerValues(far, 3, blob));
    EXPECT_EQ(blob.Length(), 0);
    // The step would be 4000/32767 = 0.122074, which is refused, while the move of 3000 in the
    // range-edge test is accepted. The lower bound reads -128 although no key is negative, as the
    // range starts out at 128 units to either side.
    EXPECT_EQ(capture.text, "compression error would be too large 0.122074 [-128.000000 4000.000000]\n");

    capture.text.clear();
    const Vector two[] = {Vector(0, 0, 0), Vector(1, 0, 0)};
    EXPECT_FALSE(CompressVectorLayerValues(two, 2, blob));
    // Two keys are refused too, but without a message.
    EXPECT_EQ(capture.text, "");

    const float inf = INFINITY, nan = NAN;
    const Vector nonFinite[][3] = {
        {Vector(0, 0, 0), Vector(nan, 0, 0), Vector(0, 0, 0)},
        {Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, inf, 0)},
    };
    for (const auto& keys : nonFinite) {
        // One bad component in one key refuses the whole layer, whether it is in a middle or the
        // last key, and the blob stays empty.
        EXPECT_FALSE(CompressVectorLayerValues(keys, 3, blob));
        EXPECT_EQ(blob.Length(), 0);
    }
    const Quaternion badRotations[] = {Quaternion(), Quaternion(nan, 0, 0, 1), Quaternion(0, 0, inf, 1)};
    EXPECT_FALSE(CompressQuaternionLayerValues(badRotations, 3, blob));
    EXPECT_EQ(blob.Length(), 0);
}

TEST(LogCompression, SamplesAtTheRangeEdgesDoNotWrap) {
    // The widest negative move sets the step; the positive end quantises to
    // the top of the 16-bit range, never past it.
    const Vector keys[] = {Vector(0, 0, 0), Vector(-3000, 0, 0), Vector(2999.99f, 0, 0)};
    CUtlBinaryBlock blob;
    ASSERT_TRUE(CompressVectorLayerValues(keys, 3, blob));
    // The step is 3000/32767, about 0.0916, so the tolerance of 0.1 allows little more than one
    // step. A wrapped sample would come out thousands of units away.
    EXPECT_NEAR(DecodeCompressedVector(blob, 1).x, -3000.0f, 0.1f);
    EXPECT_NEAR(DecodeCompressedVector(blob, 2).x, 2999.99f, 0.1f);
}

TEST(LogCompression, QuaternionSignsGiveOneBlob) {
    const Quaternion a = Angles_ToQuat(QAngle(10, 20, 30));
    const Quaternion b = Angles_ToQuat(QAngle(-40, 170, 5));
    const Quaternion c = Angles_ToQuat(QAngle(80, -175, -60));
    const Quaternion keys[] = {a, b, c};
    // A quaternion and its negation are the same rotation. The first and last keys are negated and
    // the middle one is not, so the signs between neighbours change as well.
    const Quaternion negated[] = {Quaternion(-a.x, -a.y, -a.z, -a.w), b, Quaternion(-c.x, -c.y, -c.z, -c.w)};
    CUtlBinaryBlock one, other;
    ASSERT_TRUE(CompressQuaternionLayerValues(keys, 3, one));
    ASSERT_TRUE(CompressQuaternionLayerValues(negated, 3, other));
    EXPECT_EQ(Bytes(one), Bytes(other));
    EXPECT_LE(one.Length(), 12 * 3 + 40);

    // Decoded keys are the same rotations (either sign), within a step.
    CUtlVector<Quaternion> all;
    DecompressQuaternionLayerValues(one, 3, all);
    ASSERT_EQ(all.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Quaternion& k = keys[i];
        // The absolute value accepts either sign: equal rotations give a dot product of 1 or -1.
        const float dot = fabsf(k.x * all[i].x + k.y * all[i].y + k.z * all[i].z + k.w * all[i].w);
        EXPECT_NEAR(dot, 1.0f, 1e-5f) << i;
        const Quaternion single = DecodeCompressedQuaternion(one, i);
        EXPECT_EQ(single, all[i]) << i;
    }
    Quaternion first, second;
    DecodeCompressedQuaternionPair(one, 1, first, second);
    EXPECT_EQ(first, all[1]);
    EXPECT_EQ(second, all[2]);
}

class LogCompressionDmx : public DmxTest {};

TEST_F(LogCompressionDmx, BlobSurvivesBinaryAndKeyValues2) {
    const Quaternion keys[] = {Angles_ToQuat(QAngle(1, 2, 3)), Angles_ToQuat(QAngle(50, -20, 3)),
                               Angles_ToQuat(QAngle(1, 2, 3))};
    CUtlBinaryBlock blob;
    ASSERT_TRUE(CompressQuaternionLayerValues(keys, 3, blob));
    for (const char* encoding : {"binary", "keyvalues2"}) {
        CDmElement* root = Create("layer", g_pDataModel->FindOrCreateFileId("/tmp/logblob/a.dmx"));
        root->SetValueBinary("compressed", blob.Get(), blob.Length());
        const std::string bytes = Write(encoding, root);
        // Read back under a second file name, so the result stays apart from the element that was
        // written.
        CDmElement* back = Read(bytes, encoding, "/tmp/logblob/b.dmx");
        ASSERT_NE(back, nullptr) << encoding << log.text;
        const CDmAttribute* attribute = back->FindAttribute("compressed");
        ASSERT_NE(attribute, nullptr) << encoding;
        EXPECT_EQ(Bytes(attribute->GetValueBinary()), Bytes(blob)) << encoding;
    }
}

TEST(LogCompressionUntrusted, HeaderChecks) {
    const std::vector<uint8_t> good = Bytes(RampBlob());
    struct Case {
        const char* what;
        int length;
        int32_t first, second;
        bool valid;
    };
    // The two offsets replace those at 24 and 28. They must not lie before 32, be out of order or
    // go past the length; 48 and 48 is still valid and leaves the last two streams empty.
    const Case cases[] = {
        {"as written", 48, 40, 44, true},
        {"short", 31, 40, 44, false},
        {"first inside header", 48, 31, 44, false},
        {"out of order", 48, 44, 40, false},
        {"past the end", 48, 40, 49, false},
        {"negative", 48, -8, 44, false},
        {"empty streams at the end", 48, 48, 48, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b.resize(size_t(c.length));
        // Writing the second offset needs bytes 28 to 31, which the 31-byte case does not have.
        if (c.length >= 32) {
            std::memcpy(&b[24], &c.first, 4);
            std::memcpy(&b[28], &c.second, 4);
        }
        const CUtlBinaryBlock blob(b.data(), int(b.size()));
        EXPECT_EQ(IsValidCompressedLayerBlob(blob), c.valid) << c.what;
        if (!c.valid) {
            // A blob that fails the check decodes to default values, through the vector and the
            // quaternion decoder alike.
            EXPECT_EQ(DecodeCompressedVector(blob, 1), Vector()) << c.what;
            EXPECT_EQ(DecodeCompressedQuaternion(blob, 1), Quaternion()) << c.what;
        }
    }
}

TEST(LogCompressionUntrusted, ReadsPastAStreamReadZero) {
    // Stream 0 of the ramp holds 3 samples; asking for more keys than the
    // layer's blob covers (times longer than the values) reads 0 past them.
    const CUtlBinaryBlock blob = RampBlob();
    CUtlVector<Vector> all;
    DecompressVectorLayerValues(blob, 5, all);
    ASSERT_EQ(all.Count(), 5);
    // The ramp's base is 0, so a sample read as 0 decodes to the zero vector. A negative index
    // gets the same answer.
    EXPECT_EQ(all[3], Vector());
    EXPECT_EQ(all[4], Vector());
    EXPECT_EQ(DecodeCompressedVector(blob, 3), Vector());
    EXPECT_EQ(DecodeCompressedVector(blob, -1), Vector());
}

TEST(LogCompressionUntrusted, EveryPrefixAndFlipDecodesInBounds) {
    const std::vector<uint8_t> good = Bytes(RampBlob());
    auto decodeAll = [](const std::vector<uint8_t>& b) {
        const CUtlBinaryBlock blob(b.data(), int(b.size()));
        CUtlVector<Vector> vectors;
        CUtlVector<Quaternion> rotations;
        DecompressVectorLayerValues(blob, 8, vectors);
        DecompressQuaternionLayerValues(blob, 8, rotations);
        // Starts one below and ends one above the eight keys, and the pair decoders also take the
        // key after i. Pair results are not compared; those calls just have to stay within the
        // blob.
        for (int i = -1; i < 9; ++i) {
            Vector a, b2;
            DecodeCompressedVectorPair(blob, i, a, b2);
            Quaternion p, q;
            DecodeCompressedQuaternionPair(blob, i, p, q);
            // Single decodes and the sequential pass agree bit for bit (NaN included).
            if (i >= 0 && i < 8) {
                const Vector single = DecodeCompressedVector(blob, i);
                // Compared as bytes because a changed step or base can decode to NaN, which is not
                // equal to itself.
                EXPECT_EQ(std::memcmp(&single, &vectors[i], sizeof(Vector)), 0) << i;
            }
        }
    };
    Capture quiet;
    // Includes the empty blob and the complete one, so lengths 0 to 48 are tried.
    for (size_t length = 0; length <= good.size(); ++length)
        decodeAll(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(length)));
    // A fixed seed gives the same 2000 blobs on each run, so a failing round can be repeated.
    std::mt19937 random(25);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + int(random() % 4);
        // One to four bits are flipped per round. Two flips may hit the same bit and cancel out,
        // which leaves a valid blob and does no harm to the checks.
        for (int f = 0; f < flips; ++f) b[random() % b.size()] ^= uint8_t(1u << (random() % 8));
        decodeAll(b);
    }
}
