// A model image built in memory for the bones tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler/output/records/studiohdr.h"
#include "compiler/output/records/studioseq.h"

// A small but complete model image: both headers, three bones with their
// name table, a bone controller, an attachment, a hitbox set of two boxes,
// two sequence records with labels, key values, a linear bone table, a
// bone flex driver and the string area.
class TestModel {
public:
    // Lays out the records in file order in a zeroed buffer of 2048 words (8192 bytes). The buffer
    // never grows, so the references taken below stay valid across later Alloc calls, but the
    // image has to fit. Fields not set here stay 0, which leaves the other sections empty.
    TestModel() : m_words(2048, 0) {
        Alloc(sizeof(studiohdr_t) + sizeof(studiohdr2_t));
        hdr().id = IDSTUDIOHEADER;
        hdr().version = STUDIO_VERSION;
        hdr().studiohdr2index = STUDIOHDR2_FILE_OFFSET;
        std::strcpy(hdr().name, "test.mdl");

        hdr().numbones = 3;
        hdr().boneindex = Alloc(3 * sizeof(mstudiobone_t));
        hdr().numbonecontrollers = 1;
        hdr().bonecontrollerindex = Alloc(sizeof(mstudiobonecontroller_t));
        hdr().numlocalattachments = 1;
        hdr().localattachmentindex = Alloc(sizeof(mstudioattachment_t));
        hdr().numhitboxsets = 1;
        hdr().hitboxsetindex = Alloc(sizeof(mstudiohitboxset_t));
        const int32_t boxes = Alloc(2 * sizeof(mstudiobbox_t));
        hdr().pHitboxSet(0)->numhitboxes = 2;
        // Hitboxes are found relative to their set, not to the start of the file.
        hdr().pHitboxSet(0)->hitboxindex = boxes - hdr().hitboxsetindex;
        hdr().numlocalseq = 2;
        hdr().localseqindex = Alloc(2 * STUDIO_SEQDESC_SIZE);
        hdr().bonetablebynameindex = Alloc(4);
        const char* kv = "mdlkeyvalue\n{\n}\n";
        // The size includes the terminator, which the validation expects as the last byte: 16
        // characters give 17, and Alloc reserves 20.
        hdr().keyvaluesize = int32_t(std::strlen(kv) + 1);
        hdr().keyvalueindex = Alloc(size_t(hdr().keyvaluesize));
        std::memcpy(Bytes() + hdr().keyvalueindex, kv, size_t(hdr().keyvaluesize));

        studiohdr2_t& h2 = *hdr().pStudioHdr2();
        // Offsets in the second header count from that header, so its file position is subtracted
        // here and added back wherever the record is looked up.
        h2.linearboneindex = Alloc(sizeof(mstudiolinearbone_t)) - STUDIOHDR2_FILE_OFFSET;
        mstudiolinearbone_t& linear = *Record<mstudiolinearbone_t>(STUDIOHDR2_FILE_OFFSET + h2.linearboneindex);
        linear.numbones = 3;
        const int32_t linearAt = STUDIOHDR2_FILE_OFFSET + h2.linearboneindex;
        // The arrays are found relative to the linear bone record. Each holds three elements, one
        // per bone: 4 bytes for a flag or parent, 12 for a vector, 16 for a quaternion and 48 for
        // a 3x4 matrix.
        linear.flagsindex = Alloc(3 * 4) - linearAt;
        linear.parentindex = Alloc(3 * 4) - linearAt;
        linear.posindex = Alloc(3 * 12) - linearAt;
        linear.quatindex = Alloc(3 * 16) - linearAt;
        linear.rotindex = Alloc(3 * 12) - linearAt;
        linear.posetoboneindex = Alloc(3 * 48) - linearAt;
        linear.posscaleindex = Alloc(3 * 12) - linearAt;
        linear.rotscaleindex = Alloc(3 * 12) - linearAt;
        linear.qalignmentindex = Alloc(3 * 16) - linearAt;
        h2.m_nBoneFlexDriverCount = 1;
        h2.m_nBoneFlexDriverIndex = Alloc(sizeof(mstudioboneflexdriver_t)) - STUDIOHDR2_FILE_OFFSET;
        mstudioboneflexdriver_t* driver = h2.pBoneFlexDriver(0);
        driver->m_nControlCount = 2;
        // The controls are found relative to their own driver, a third base besides the two
        // headers.
        driver->m_nControlIndex = Alloc(2 * sizeof(mstudioboneflexdrivercontrol_t)) - Position(driver);

        // String area.
        hdr().surfacepropindex = String(&hdr(), "default");
        // Each string offset counts from the record that holds it, so the base passed to String
        // must be that same record.
        h2.sznameindex = String(&h2, "props/test.mdl");
        const char* boneNames[] = {"root", "Spine", "arm"};
        // Bone numbers sorted by name without regard to case: arm is 2, root is 0, Spine is 1. A
        // plain byte comparison would put Spine first.
        const uint8_t byName[] = {2, 0, 1};
        for (int i = 0; i < 3; ++i) {
            mstudiobone_t* bone = hdr().pBone(i);
            bone->sznameindex = String(bone, boneNames[i]);
            bone->surfacepropidx = String(bone, "default");
            // Gives the chain -1, 0, 1: bone 0 is the root and each parent comes before its child.
            bone->parent = i - 1;
            hdr().pBonetableSortedByName(0)[i] = byName[i];
        }
        hdr().pBonecontroller(0)->bone = 1;
        hdr().pLocalAttachment(0)->sznameindex = String(hdr().pLocalAttachment(0), "muzzle");
        hdr().pHitboxSet(0)->sznameindex = String(hdr().pHitboxSet(0), "default");
        // Only the second box gets a name; the first keeps offset 0.
        hdr().pHitboxSet(0)->pHitbox(1)->szhitboxnameindex = String(hdr().pHitboxSet(0)->pHitbox(1), "head");
        const char* labels[] = {"idle", "run"};
        for (int i = 0; i < 2; ++i) {
            uint8_t* seq = Bytes() + hdr().localseqindex + i * STUDIO_SEQDESC_SIZE;
            const int32_t label = String(seq, labels[i]);
            // The label offset is copied in as bytes at its field position, since the record is
            // addressed as raw memory here.
            std::memcpy(seq + STUDIO_SEQDESC_LABEL_FIELD, &label, 4);
        }
        // Set last, so that it covers the strings too.
        hdr().length = m_cursor;
    }

    studiohdr_t& hdr() { return *reinterpret_cast<studiohdr_t*>(Bytes()); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_words.data()); }
    // The bytes really laid out. This does not follow hdr().length, so a test can falsify the
    // stored length and still pass the true size.
    size_t Size() const { return size_t(m_cursor); }
    // Turns a pointer into a file offset; p has to point into this image.
    int32_t Position(const void* p) { return int32_t(static_cast<const uint8_t*>(p) - Bytes()); }
    template <class T>
    T* Record(int32_t at) {
        return reinterpret_cast<T*>(Bytes() + at);
    }
    // Follows the offset in the second header on each call, so it finds the record only while that
    // offset is intact.
    mstudiolinearbone_t& LinearBones() {
        return *Record<mstudiolinearbone_t>(STUDIOHDR2_FILE_OFFSET + hdr().pStudioHdr2()->linearboneindex);
    }

private:
    int32_t Alloc(size_t bytes) {
        // The cursor moves on in steps of 4, so each block starts aligned for the 32-bit fields of
        // the records.
        const int32_t at = m_cursor;
        m_cursor += int32_t((bytes + 3) & ~size_t(3));
        return at;
    }
    // Appends a string and returns its offset from base.
    int32_t String(const void* base, const char* text) {
        const int32_t at = Alloc(std::strlen(text) + 1);
        std::memcpy(Bytes() + at, text, std::strlen(text) + 1);
        return at - Position(base);
    }

    // Words instead of bytes, to give the whole image 4-byte alignment.
    std::vector<uint32_t> m_words;
    int32_t m_cursor = 0;
};
