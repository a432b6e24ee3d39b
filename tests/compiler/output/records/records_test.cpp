/*
 * Checks the binary model records from three sides: their field descriptions, the byte swapping
 * driven by those descriptions, and the accessors that turn stored offsets into pointers. The
 * description tests count how often each byte of a record is covered. The swap tests fill a record
 * in host order, swap it in place and read the result at fixed byte positions, so they pin the
 * layout as well as the swap; the expected bytes hold for a little-endian host. The accessor tests
 * build a small model in one buffer and then query it with and without a RecordSpan that bounds
 * the readable bytes.
 */
#include "compiler/output/records/optimisedmesh.h"
#include "compiler/output/records/physicsfile.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/records/studioprocbones.h"
#include "compiler/output/records/vertexfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Which bytes of a record its description covers, and how often.
std::vector<int> Coverage(const DataDescription& desc, size_t recordSize) {
    // A slot ends as 0 for a byte in no field, 1 for a byte in one field and 2 or more where
    // fields overlap.
    std::vector<int> covered(recordSize, 0);
    for (int i = 0; i < desc.fieldCount; ++i) {
        const FieldDescription& field = desc.fields[i];
        const size_t bytes = size_t(field.count) * size_t(field.byteSize);
        for (size_t b = 0; b < bytes; ++b) {
            const size_t at = size_t(field.offset) + b;
            // A byte past the end adds a slot instead of being dropped, so the returned vector is
            // longer than the record and the caller's size check sees the overrun.
            if (at < recordSize) {
                covered[at]++;
            } else {
                covered.push_back(-1);  // spills past the record
            }
        }
    }
    return covered;
}

// One row of the coverage table. The description is held by reference, so it must outlive the row.
struct DescCase {
    const char* record;
    const DataDescription& desc;
    size_t size;
    // Number of entries in the description, not of bytes: splitting one array field into two
    // changes this count while the byte coverage stays the same.
    int fields;
    // Bytes [first, end) that the swapper must leave as they are.
    std::vector<std::pair<size_t, size_t>> untouched;
};

// A gap would leave bytes in host order and an overlap would reverse bytes twice, so each byte
// must be covered exactly once unless its row lists it as untouched.
TEST(Records, DescriptionsCoverEachRecordOnceAndStayInside) {
    using namespace OptimisedMesh;
    // Sizes follow the structs through sizeof, but the field counts and the untouched ranges are
    // literals and must be updated by hand when a description changes.
    const std::vector<DescCase> cases = {
        {"studiohdr_t", studiohdr_t_DataDesc, sizeof(studiohdr_t), 78, {}},
        {"studiohdr2_t", studiohdr2_t_DataDesc, sizeof(studiohdr2_t), 16, {{44, 48}}},
        {"mstudiobone_t", mstudiobone_t_DataDesc, sizeof(mstudiobone_t), 18, {}},
        {"mstudiolinearbone_t", mstudiolinearbone_t_DataDesc, sizeof(mstudiolinearbone_t), 11, {}},
        {"mstudiobonecontroller_t", mstudiobonecontroller_t_DataDesc, sizeof(mstudiobonecontroller_t), 7, {}},
        {"mstudioattachment_t", mstudioattachment_t_DataDesc, sizeof(mstudioattachment_t), 5, {}},
        {"mstudiohitboxset_t", mstudiohitboxset_t_DataDesc, sizeof(mstudiohitboxset_t), 3, {}},
        {"mstudiobbox_t", mstudiobbox_t_DataDesc, sizeof(mstudiobbox_t), 6, {{36, 52}}},
        {"mstudiosrcbonetransform_t", mstudiosrcbonetransform_t_DataDesc, sizeof(mstudiosrcbonetransform_t), 3, {}},
        {"mstudioboneflexdriver_t", mstudioboneflexdriver_t_DataDesc, sizeof(mstudioboneflexdriver_t), 4, {}},
        {"mstudioboneflexdrivercontrol_t", mstudioboneflexdrivercontrol_t_DataDesc,
         sizeof(mstudioboneflexdrivercontrol_t), 4, {}},
        {"mstudioikchain_t", mstudioikchain_t_DataDesc, sizeof(mstudioikchain_t), 4, {}},
        {"mstudioiklink_t", mstudioiklink_t_DataDesc, sizeof(mstudioiklink_t), 3, {}},
        {"mstudiomouth_t", mstudiomouth_t_DataDesc, sizeof(mstudiomouth_t), 3, {}},
        {"mstudioaxisinterpbone_t", mstudioaxisinterpbone_t_DataDesc, sizeof(mstudioaxisinterpbone_t), 4, {}},
        {"mstudioquatinterpbone_t", mstudioquatinterpbone_t_DataDesc, sizeof(mstudioquatinterpbone_t), 3, {}},
        {"mstudioquatinterpinfo_t", mstudioquatinterpinfo_t_DataDesc, sizeof(mstudioquatinterpinfo_t), 4, {}},
        {"mstudiojigglebone_t", mstudiojigglebone_t_DataDesc, sizeof(mstudiojigglebone_t), 30, {}},
        {"mstudioaimatbone_t", mstudioaimatbone_t_DataDesc, sizeof(mstudioaimatbone_t), 5, {}},
        {"mstudioconstrainttarget_t", mstudioconstrainttarget_t_DataDesc, sizeof(mstudioconstrainttarget_t), 4, {}},
        {"mstudioconstraint_t", mstudioconstraint_t_DataDesc, sizeof(mstudioconstraint_t), 3, {}},
        {"mstudioaimconstraint_t", mstudioaimconstraint_t_DataDesc, sizeof(mstudioaimconstraint_t), 7, {{71, 72}}},
        {"FileHeader_t", FileHeader_t_DataDesc, sizeof(FileHeader_t), 10, {}},
        {"BodyPartHeader_t", BodyPartHeader_t_DataDesc, sizeof(BodyPartHeader_t), 2, {}},
        {"ModelHeader_t", ModelHeader_t_DataDesc, sizeof(ModelHeader_t), 2, {}},
        {"ModelLODHeader_t", ModelLODHeader_t_DataDesc, sizeof(ModelLODHeader_t), 3, {}},
        {"MeshHeader_t", MeshHeader_t_DataDesc, sizeof(MeshHeader_t), 3, {}},
        {"StripGroupHeader_t", StripGroupHeader_t_DataDesc, sizeof(StripGroupHeader_t), 9, {}},
        {"StripHeader_t", StripHeader_t_DataDesc, sizeof(StripHeader_t), 10, {}},
        {"Vertex_t", Vertex_t_DataDesc, sizeof(Vertex_t), 4, {}},
        {"BoneStateChangeHeader_t", BoneStateChangeHeader_t_DataDesc, sizeof(BoneStateChangeHeader_t), 2, {}},
        {"MaterialReplacementListHeader_t", MaterialReplacementListHeader_t_DataDesc,
         sizeof(MaterialReplacementListHeader_t), 2, {}},
        {"MaterialReplacementHeader_t", MaterialReplacementHeader_t_DataDesc, sizeof(MaterialReplacementHeader_t), 2,
         {}},
        {"vertexFileHeader_t", vertexFileHeader_t_DataDesc, sizeof(vertexFileHeader_t), 9, {}},
        {"vertexFileFixup_t", vertexFileFixup_t_DataDesc, sizeof(vertexFileFixup_t), 3, {}},
        {"mstudiovertex_t", mstudiovertex_t_DataDesc, sizeof(mstudiovertex_t), 4, {}},
        {"phyheader_t", phyheader_t_DataDesc, sizeof(phyheader_t), 4, {}},
    };
    for (const DescCase& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.desc.fieldCount, c.fields);
        const std::vector<int> covered = Coverage(c.desc, c.size);
        // ASSERT ends the whole test, so after an overrun the rows further down are not checked.
        ASSERT_EQ(covered.size(), c.size) << "a field runs past the end of the record";
        for (size_t b = 0; b < c.size; ++b) {
            bool skipped = false;
            // The ranges are half open: with {36, 52} for mstudiobbox_t, bytes 36 to 51 must have
            // count 0, while bytes 35 and 52 must have count 1.
            for (const auto& [first, end] : c.untouched) skipped |= b >= first && b < end;
            EXPECT_EQ(covered[b], skipped ? 0 : 1) << "byte " << b;
        }
    }
}

// The expected flag is spelled out per field because the name is no guide to it: unused4,
// physicsbone and m_flMin are expected with FIELDFLAG_OFFSET, numbones and parent with
// FIELDFLAG_DATA.
TEST(Records, OffsetFieldsCarryTheOffsetFlag) {
    struct FlagCase {
        const DataDescription& desc;
        const char* field;
        int flags;
    };
    const FlagCase cases[] = {
        {studiohdr_t_DataDesc, "boneindex", FIELDFLAG_OFFSET},
        {studiohdr_t_DataDesc, "numbones", FIELDFLAG_DATA},
        {studiohdr_t_DataDesc, "unused4", FIELDFLAG_OFFSET},
        {studiohdr_t_DataDesc, "studiohdr2index", FIELDFLAG_OFFSET},
        {studiohdr2_t_DataDesc, "m_nBoneFlexDriverCount", FIELDFLAG_OFFSET},
        {mstudiobone_t_DataDesc, "physicsbone", FIELDFLAG_OFFSET},
        {mstudiobone_t_DataDesc, "parent", FIELDFLAG_DATA},
        {mstudioboneflexdrivercontrol_t_DataDesc, "m_flMin", FIELDFLAG_OFFSET},
        {OptimisedMesh::StripHeader_t_DataDesc, "boneStateChangeOffset", FIELDFLAG_OFFSET},
    };
    for (const FlagCase& c : cases) {
        const FieldDescription* found = nullptr;
        for (int i = 0; i < c.desc.fieldCount; ++i) {
            // Wrapping one side in std::string compares the characters; two plain char pointers
            // would compare addresses.
            if (std::string(c.desc.fields[i].name) == c.field) found = &c.desc.fields[i];
        }
        // Must be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << c.field;
        EXPECT_EQ(found->flags, c.flags) << c.field;
    }
}

// Returns a copy of the object's bytes, so a snapshot taken before an in-place swap keeps the old
// contents.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

// Writes in host byte order, as a record in memory would hold the value. The caller must keep at +
// 4 within the vector; memcpy allows any alignment.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
// Reads the most significant byte first. On a little-endian host 0x01020304 is stored as 04 03 02
// 01, becomes 01 02 03 04 after the swap, and reads back here as 0x01020304. The casts come before
// the shifts because a byte of 0x80 or more, promoted to int, would reach the sign bit when
// shifted by 24.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(Records, HitboxSwapKeepsTheCopiedWordsAndStaysInsideTheRecord) {
    // Two boxes back to back, as a set lays them out: the second box must
    // not be touched by swapping the first.
    std::vector<uint8_t> boxes(2 * sizeof(mstudiobbox_t));
    // Since 7 is odd, i * 7 + 1 gives a different byte value for each of the 136 positions, so any
    // moved byte shows up.
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> original = boxes;

    // The results are read back from the same buffer that is passed in, with nullptr as the third
    // argument.
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, boxes.data(), nullptr, mstudiobbox_t_DataDesc);
    for (size_t word = 0; word < 68; word += 4) {
        // These are the same 16 bytes that the coverage table lists as untouched for
        // mstudiobbox_t.
        const bool copied = word >= 36 && word < 52;
        for (size_t b = 0; b < 4; ++b) {
            // In a swapped word byte 0 must hold the original byte 3; in a copied word, such as
            // the one at 36, each byte stays in place.
            EXPECT_EQ(boxes[word + b], original[word + (copied ? b : 3 - b)]) << "byte " << word + b;
        }
    }
    EXPECT_TRUE(std::equal(boxes.begin() + 68, boxes.end(), original.begin() + 68));

    // Reversing bytes is its own inverse, so a second swap must restore the buffer exactly.
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, boxes.data(), nullptr, mstudiobbox_t_DataDesc);
    EXPECT_EQ(boxes, original);
}

TEST(Records, ExtensionHeaderSwapStaysInsideItsBytes) {
    std::vector<uint8_t> bytes(sizeof(studiohdr2_t) + 16, 0);
    Put32(bytes, 0, 3);                                // numsrcbonetransform
    Put32(bytes, 32, 0x01020304);                      // cloth offset
    // Word 43 starts at byte 80 + 172 = 252 and ends right before the guard bytes at 256.
    Put32(bytes, 80 + 43 * 4, 0xa0b0c0d0);             // last reserved word
    // Guard bytes behind the record run from 0x55 to 0x64. They all differ, so a swap that reached
    // them would change them, which zeros would not reveal.
    for (size_t i = 256; i < bytes.size(); ++i) bytes[i] = uint8_t(0x55 + i);
    const std::vector<uint8_t> original = bytes;

    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, bytes.data(), nullptr, studiohdr2_t_DataDesc);
    EXPECT_EQ(BigEndian32(bytes, 0), 3u);
    EXPECT_EQ(BigEndian32(bytes, 32), 0x01020304u);
    EXPECT_EQ(BigEndian32(bytes, 80 + 43 * 4), 0xa0b0c0d0u);
    EXPECT_TRUE(std::equal(bytes.begin() + 256, bytes.end(), original.begin() + 256));
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, bytes.data(), nullptr, studiohdr2_t_DataDesc);
    EXPECT_EQ(bytes, original);
}

TEST(Records, BoneSwapGivesTheBigEndianBytes) {
    // Aligned for the record's four-byte fields and zeroed, so fields not set below have known
    // bytes.
    alignas(4) uint8_t storage[sizeof(mstudiobone_t)] = {};
    mstudiobone_t& bone = *reinterpret_cast<mstudiobone_t*>(storage);
    bone.sznameindex = 0x11223344;
    bone.parent = -1;
    bone.quat = Quaternion(1.0f, 0.0f, 0.0f, -2.0f);
    // Row 2, column 3 of rows of four floats is element 11, hence the check at byte 96 + 44 = 140.
    bone.poseToBone[2][3] = 0.5f;
    // The last word of the record: it sits at byte 212 and ends at 216, the bone size that
    // SmallModel also uses.
    bone.unused[6] = 0x0a0b0c0d;
    const std::vector<uint8_t> original = Bytes(bone);

    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &bone, nullptr, mstudiobone_t_DataDesc);
    const std::vector<uint8_t> swapped = Bytes(bone);
    EXPECT_EQ(BigEndian32(swapped, 0), 0x11223344u);
    // All four bytes of -1 are equal, so this shows that the value survives but not that its bytes
    // were reversed.
    EXPECT_EQ(BigEndian32(swapped, 4), 0xffffffffu);
    EXPECT_EQ(BigEndian32(swapped, 44), 0x3f800000u);        // quat.x = 1
    EXPECT_EQ(BigEndian32(swapped, 56), 0xc0000000u);        // quat.w = -2
    EXPECT_EQ(BigEndian32(swapped, 96 + 11 * 4), 0x3f000000u);  // poseToBone[2][3]
    EXPECT_EQ(BigEndian32(swapped, 212), 0x0a0b0c0du);

    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &bone, nullptr, mstudiobone_t_DataDesc);
    EXPECT_EQ(Bytes(bone), original);
}

TEST(Records, PackedStripSwapConvertsUnalignedFields) {
    // A plain byte array filled by memcpy, because the field at byte 19 is not aligned for direct
    // four-byte access.
    uint8_t bytes[sizeof(OptimisedMesh::StripHeader_t)] = {};
    const uint32_t numIndices = 0x01020304, boneStateChanges = 0x0a0b0c0d;
    const uint16_t numBones = 0x1122;
    std::memcpy(bytes + 0, &numIndices, 4);
    std::memcpy(bytes + 16, &numBones, 2);
    bytes[18] = 0x01;
    std::memcpy(bytes + 19, &boneStateChanges, 4);

    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, bytes, nullptr, OptimisedMesh::StripHeader_t_DataDesc);
    const std::vector<uint8_t> out(bytes, bytes + sizeof(bytes));
    EXPECT_EQ(BigEndian32(out, 0), numIndices);
    EXPECT_EQ(out[16], 0x11);
    EXPECT_EQ(out[17], 0x22);
    // The single byte between the two wider fields must keep its place; widening either neighbour
    // by mistake would move it.
    EXPECT_EQ(out[18], 0x01);
    EXPECT_EQ(BigEndian32(out, 19), boneStateChanges);
}

TEST(Records, VertexSwapConvertsWeightsButNotBoneBytes) {
    alignas(4) uint8_t storage[sizeof(mstudiovertex_t)] = {};
    mstudiovertex_t& vertex = *reinterpret_cast<mstudiovertex_t*>(storage);
    vertex.m_BoneWeights.weight[0] = 1.0f;
    vertex.m_BoneWeights.bone[0] = 7;
    vertex.m_BoneWeights.bone[2] = 9;
    vertex.m_BoneWeights.numbones = 2;
    vertex.m_vecTexCoord.y = 2.0f;
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &vertex, nullptr, mstudiovertex_t_DataDesc);
    const std::vector<uint8_t> out = Bytes(vertex);
    EXPECT_EQ(BigEndian32(out, 0), 0x3f800000u);
    // Bytes 12 to 15 hold 7, 0, 9, 2. If they were swapped as one word they would read 2, 9, 0, 7,
    // and these three checks would fail.
    EXPECT_EQ(out[12], 7);
    EXPECT_EQ(out[14], 9);
    EXPECT_EQ(out[15], 2);
    EXPECT_EQ(BigEndian32(out, 44), 0x40000000u);
}

TEST(Records, AimConstraintSwapsItsEmbeddedSlaveAndShortUpTarget) {
    alignas(4) uint8_t storage[sizeof(mstudioaimconstraint_t)] = {};
    mstudioaimconstraint_t& aim = *reinterpret_cast<mstudioaimconstraint_t*>(storage);
    aim.m_slave.m_nBone = 5;
    aim.m_slave.m_qBaseOrientation.w = 1.0f;
    aim.m_nTargetIndex = 72;
    aim.m_nUpSpaceTarget = 0x0102;
    aim.m_nUpType = 3;
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &aim, nullptr, mstudioaimconstraint_t_DataDesc);
    const std::vector<uint8_t> out = Bytes(aim);
    EXPECT_EQ(BigEndian32(out, 0), 5u);
    // The embedded slave is swapped field by field through the outer description: its bone number
    // is at byte 0 and the w of its quaternion at byte 28.
    EXPECT_EQ(BigEndian32(out, 28), 0x3f800000u);
    EXPECT_EQ(BigEndian32(out, 36), 72u);
    // The two-byte 0x0102 is stored as 02 01 and must become 01 02. Swapped as a four-byte field,
    // bytes 68 to 71 would turn from 02 01 03 00 into 00 03 01 02.
    EXPECT_EQ(out[68], 0x01);
    EXPECT_EQ(out[69], 0x02);
    EXPECT_EQ(out[70], 3);
}

// A header, two bones, a hitbox set of two boxes and a string area, laid
// out in one zeroed buffer as the writer does.
struct SmallModel {
    alignas(4) uint8_t bytes[2048] = {};
    studiohdr_t& hdr() { return *reinterpret_cast<studiohdr_t*>(bytes); }
    // Copies the text with its terminator, moves the cursor past it and returns the position from
    // the start of the buffer. Callers turn that into an offset from their own record. There is no
    // bounds check, so the strings must fit in the 2048 bytes.
    int32_t AddString(size_t& cursor, const char* text) {
        const size_t at = cursor;
        std::memcpy(bytes + at, text, std::strlen(text) + 1);
        cursor += std::strlen(text) + 1;
        return int32_t(at);
    }
    SmallModel() {
        studiohdr_t& h = hdr();
        h.id = IDSTUDIOHEADER;
        h.version = STUDIO_VERSION;
        h.studiohdr2index = STUDIOHDR2_FILE_OFFSET;
        h.numbones = 2;
        // The bones follow the extension header, which starts at 408 and takes 256 bytes: 408 +
        // 256 = 664.
        h.boneindex = 664;
        h.numhitboxsets = 1;
        h.hitboxsetindex = 664 + 2 * 216;
        // The accessors work from the stored offsets, so hitboxsetindex must be set before this
        // call, and hitboxindex before pHitbox is used below.
        mstudiohitboxset_t* set = h.pHitboxSet(0);
        set->numhitboxes = 2;
        // Counts from the start of the set, which itself takes 12 bytes, so the boxes follow
        // directly.
        set->hitboxindex = 12;
        // Strings begin after the two boxes: 664 + 432 + 12 + 136 = 1244.
        size_t cursor = 664 + 2 * 216 + 12 + 2 * 68;
        const char* names[] = {"root", "Spine"};
        for (int i = 0; i < 2; ++i) {
            mstudiobone_t* bone = h.pBone(i);
            // Name offsets count from the bone that holds them. Bone 0 at 664 stores 1244 - 664 =
            // 580; bone 1 at 880 stores 1249 - 880 = 369, as "root" took five bytes.
            bone->sznameindex = AddString(cursor, names[i]) - int32_t(reinterpret_cast<uint8_t*>(bone) - bytes);
            bone->parent = i - 1;
        }
        set->pHitbox(1)->szhitboxnameindex =
            AddString(cursor, "head") - int32_t(reinterpret_cast<uint8_t*>(set->pHitbox(1)) - bytes);
        // Set last, when the cursor has passed every string: 1244 + 5 + 6 + 5 = 1260.
        h.length = int32_t(cursor);
    }
};

TEST(Records, AccessorsResolveOffsetsFromTheirRecord) {
    SmallModel model;
    studiohdr_t& h = model.hdr();
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.pStudioHdr2()) - model.bytes, 408);
    EXPECT_STREQ(h.pBone(0)->pszName(), "root");
    EXPECT_STREQ(h.pBone(1)->pszName(), "Spine");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.pHitboxSet(0)->pHitbox(1)) - reinterpret_cast<uint8_t*>(h.pHitboxSet(0)),
              12 + 68);
    EXPECT_STREQ(h.pHitboxSet(0)->pHitbox(1)->pszHitboxName(), "head");

    // The cloth offset counts from its own field, not from the record.
    studiohdr2_t* h2 = h.pStudioHdr2();
    // The buffer starts zeroed, so the offset is 0 here, which means no cloth data and not a
    // pointer to the field itself.
    EXPECT_EQ(h2->pClothData(), nullptr);
    h2->clothoffset = 100;
    EXPECT_EQ(h2->pClothData() - model.bytes, 408 + 32 + 100);

    // The span ends at the used length of 1260, not at the 2048 bytes of the buffer.
    const RecordSpan span(model.bytes, size_t(h.length));
    EXPECT_EQ(h.pBone(1, span), h.pBone(1));
    EXPECT_STREQ(h.pBone(1, span)->pszName(span), "Spine");
    EXPECT_EQ(h.pBone(2, span), nullptr);   // past the count
    EXPECT_EQ(h.pBone(-1, span), nullptr);

    // A count that the buffer cannot hold, and a name that runs off its end.
    h.numbones = 4;
    // Index 3 passes the raised count, so the refusal has to come from the span: that bone would
    // start at 664 + 3 * 216 = 1312, beyond 1260.
    EXPECT_EQ(h.pBone(3, span), nullptr);
    h.pBone(1)->sznameindex = h.length;
    // The offset counts from bone 1, so the name would start at 880 + 1260 = 2140, outside the
    // span.
    EXPECT_EQ(h.pBone(1)->pszName(span), nullptr);
    // One byte less cuts off the terminator of "head", the last string in the buffer; its four
    // letters are still inside.
    const RecordSpan shortSpan(model.bytes, size_t(h.length) - 1);
    EXPECT_EQ(h.pHitboxSet(0)->pHitbox(1)->pszHitboxName(shortSpan), nullptr);
}

TEST(Records, RecordSpanRefusesWrappingAndMisalignedRuns) {
    alignas(4) uint8_t bytes[64] = {};
    const RecordSpan span(bytes, sizeof(bytes));
    // Four elements of 16 bytes fill the 64 bytes exactly; the same call with five needs 80 and is
    // refused below.
    EXPECT_TRUE(span.ContainsArray(bytes, 0, 4, 16, 4));
    EXPECT_TRUE(span.ContainsArray(bytes, 64, 0, 16, 4));  // empty run at the end
    EXPECT_FALSE(span.ContainsArray(bytes, 0, 5, 16, 4));
    // One four-byte element at offset 2 would fit, so only its alignment can refuse it.
    EXPECT_FALSE(span.ContainsArray(bytes, 2, 1, 4, 4));
    EXPECT_FALSE(span.ContainsArray(bytes, -4, 1, 4, 4));
    EXPECT_FALSE(span.ContainsArray(bytes, 0, -1, 4, 4));
    // 2^62 elements of 8 bytes make 2^65 bytes, which wraps to 0 in 64 bits, so a plain
    // multiplication would accept this run.
    EXPECT_FALSE(span.ContainsArray(bytes, 4, int64_t(1) << 62, 8, 4));
    // The start is 60 + 0x7fffffff, which no longer fits in a signed 32-bit integer, so the sum
    // needs a wider type or a check made before adding.
    EXPECT_FALSE(span.ContainsArray(bytes + 60, 0x7fffffff, 1, 4, 4));
    // Element 0 at byte 60 would fit; element 1 starts at byte 64, just past the end.
    EXPECT_EQ(span.ElementAt<int32_t>(bytes, 60, 1), nullptr);
    EXPECT_EQ(span.StringAt(bytes, 64), nullptr);
    bytes[63] = 'x';
    EXPECT_EQ(span.StringAt(bytes, 63), nullptr);  // not terminated
    bytes[62] = 'y';
    bytes[63] = 0;
    // The terminator may be the last byte of the span: 'y' is at 62 and the zero at 63.
    EXPECT_STREQ(span.StringAt(bytes, 62), "y");
}

}  // namespace
