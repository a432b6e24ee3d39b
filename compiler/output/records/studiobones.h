// Records of the skeleton and of what hangs on it: bones, the linear bone
// table, bone controllers, attachments, hitbox sets and boxes, source-bone
// transforms, bone flex drivers, IK chains and links, and mouths. Offsets
// inside a record count from the start of that record.
#pragma once

#include "compiler/output/records/recordbase.h"
#include "foundation/mathlib.h"

#include <cstdint>

// clang-format off
#define TQ_MSTUDIOBONE_FIELDS(F, A, W, U, E)                     \
    F(INT,    int32_t,     sznameindex, OFS)                  \
    F(INT,    int32_t,     parent, VAL)                       \
    A(INT,    int32_t,     bonecontroller, 6, VAL)            \
    F(VECTOR, Vector,      pos, VAL)                          \
    F(QUAT,   Quaternion,  quat, VAL)                         \
    W(FLOAT,  RadianEuler, rot, 3, VAL)                       \
    F(VECTOR, Vector,      posscale, VAL)                     \
    F(VECTOR, Vector,      rotscale, VAL)                     \
    W(FLOAT,  matrix3x4_t, poseToBone, 12, VAL)               \
    F(QUAT,   Quaternion,  qAlignment, VAL)                   \
    F(INT,    int32_t,     flags, VAL)                        \
    F(INT,    int32_t,     proctype, VAL)                     \
    F(INT,    int32_t,     procindex, OFS)                    \
    F(INT,    int32_t,     physicsbone, OFS)                  \
    F(INT,    int32_t,     surfacepropidx, OFS)               \
    F(INT,    int32_t,     contents, VAL)                     \
    F(INT,    int32_t,     surfacepropLookup, VAL)            \
    A(INT,    int32_t,     unused, 7, VAL)
// clang-format on

struct mstudiobone_t {
    // The one field list is expanded here into members and again below into the swap description,
    // so a field added, moved or resized in the list changes both together. List order is layout
    // order, and new data has to come out of unused if the record is to stay 216 bytes.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBONE_FIELDS)

    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_STRING(pszSurfaceProp, surfacepropidx)
    // The procedural data of proctype; null when the bone has none.
    const void* pProcedure() const {
        // procindex counts bytes from this bone, hence the cast to a byte pointer; adding it to
        // this directly would step in units of 216 bytes. Zero can mean "none" because offset 0 is
        // the bone record itself. For example, a bone at file byte 1000 with procindex 432 has its
        // data at byte 1432. The result is untyped, so the caller picks the type from proctype.
        // Call it on the bone in place: a bone copied elsewhere by value would point at unrelated
        // memory.
        return procindex ? reinterpret_cast<const uint8_t*>(this) + procindex : nullptr;
    }

};
TQ_RECORD_DATADESC(mstudiobone_t, TQ_MSTUDIOBONE_FIELDS)
static_assert(sizeof(mstudiobone_t) == 216);
// These asserts pin single fields because the size check alone would miss two fields of equal size
// trading places, such as posscale and rotscale. Two ints precede this array, giving 8.
static_assert(offsetof(mstudiobone_t, bonecontroller) == 8);
// Six controller slots of 4 bytes follow offset 8: 8 + 24 = 32.
static_assert(offsetof(mstudiobone_t, pos) == 32);
// 44 is not a multiple of 16, so a Quaternion type with 16-byte alignment would be padded to 48
// and stop the build here.
static_assert(offsetof(mstudiobone_t, quat) == 44);
// The quaternion takes 16 bytes, 44 + 16 = 60, while the Euler rotation after it takes 12.
static_assert(offsetof(mstudiobone_t, rot) == 60);
static_assert(offsetof(mstudiobone_t, posscale) == 72);
static_assert(offsetof(mstudiobone_t, rotscale) == 84);
// The matrix is 12 floats, three rows of four with no constant fourth row, so it covers bytes 96
// to 143.
static_assert(offsetof(mstudiobone_t, poseToBone) == 96);
static_assert(offsetof(mstudiobone_t, qAlignment) == 144);
static_assert(offsetof(mstudiobone_t, flags) == 160);
static_assert(offsetof(mstudiobone_t, proctype) == 164);
// pProcedure tests and adds this field, so it must be zero for a bone without procedural data.
static_assert(offsetof(mstudiobone_t, procindex) == 168);
static_assert(offsetof(mstudiobone_t, physicsbone) == 172);
// This is a byte offset to the surface property's name, read through pszSurfaceProp, whereas
// surfacepropLookup at 184 is a plain value.
static_assert(offsetof(mstudiobone_t, surfacepropidx) == 176);
static_assert(offsetof(mstudiobone_t, contents) == 180);
static_assert(offsetof(mstudiobone_t, surfacepropLookup) == 184);
// Seven spare ints fill the record from 188 to 216.
static_assert(offsetof(mstudiobone_t, unused) == 188);

// clang-format off
#define TQ_MSTUDIOLINEARBONE_FIELDS(F, A, W, U, E)               \
    F(INT, int32_t, numbones, VAL)                            \
    F(INT, int32_t, flagsindex, OFS)                          \
    F(INT, int32_t, parentindex, OFS)                         \
    F(INT, int32_t, posindex, OFS)                            \
    F(INT, int32_t, quatindex, OFS)                           \
    F(INT, int32_t, rotindex, OFS)                            \
    F(INT, int32_t, posetoboneindex, OFS)                     \
    F(INT, int32_t, posscaleindex, OFS)                       \
    F(INT, int32_t, rotscaleindex, OFS)                       \
    F(INT, int32_t, qalignmentindex, OFS)                     \
    A(INT, int32_t, unused, 6, VAL)
// clang-format on

// The bone fields again as one array per field, one entry per bone in bone
// order (reached through studiohdr2_t::linearboneindex).
struct mstudiolinearbone_t {
    // numbones is the one length shared by the nine arrays below, so they all need the same number
    // of entries. Entry i in one array belongs to the same bone as entry i in the others.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOLINEARBONE_FIELDS)

    TQ_RECORD_ARRAY(int32_t, pFlags, numbones, flagsindex)
    TQ_RECORD_ARRAY(int32_t, pParent, numbones, parentindex)
    TQ_RECORD_ARRAY(Vector, pPos, numbones, posindex)
    TQ_RECORD_ARRAY(Quaternion, pQuat, numbones, quatindex)
    TQ_RECORD_ARRAY(RadianEuler, pRot, numbones, rotindex)
    TQ_RECORD_ARRAY(matrix3x4_t, pPoseToBone, numbones, posetoboneindex)
    TQ_RECORD_ARRAY(Vector, pPosScale, numbones, posscaleindex)
    TQ_RECORD_ARRAY(Vector, pRotScale, numbones, rotscaleindex)
    TQ_RECORD_ARRAY(Quaternion, pQAlignment, numbones, qalignmentindex)

};
// This describes the 64-byte table head; the arrays it points to lie outside the record and are
// not among its fields.
TQ_RECORD_DATADESC(mstudiolinearbone_t, TQ_MSTUDIOLINEARBONE_FIELDS)
static_assert(sizeof(mstudiolinearbone_t) == 64);
// The ninth and last array offset: numbones is at 0 and the offsets run from 4 to 36 in steps of
// 4.
static_assert(offsetof(mstudiolinearbone_t, qalignmentindex) == 36);
static_assert(offsetof(mstudiolinearbone_t, unused) == 40);

// clang-format off
#define TQ_MSTUDIOBONECONTROLLER_FIELDS(F, A, W, U, E)           \
    F(INT,   int32_t, bone, VAL)                              \
    F(INT,   int32_t, type, VAL)                              \
    F(FLOAT, float,   start, VAL)                             \
    F(FLOAT, float,   end, VAL)                               \
    F(INT,   int32_t, rest, VAL)                              \
    F(INT,   int32_t, inputfield, VAL)                        \
    A(INT,   int32_t, unused, 8, VAL)
// clang-format on

struct mstudiobonecontroller_t {
    // bone is a number rather than a byte offset, as its VAL tag shows, so moving the record
    // leaves it valid.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBONECONTROLLER_FIELDS)
};
TQ_RECORD_DATADESC(mstudiobonecontroller_t, TQ_MSTUDIOBONECONTROLLER_FIELDS)
static_assert(sizeof(mstudiobonecontroller_t) == 56);
static_assert(offsetof(mstudiobonecontroller_t, inputfield) == 20);
// Six 4-byte fields come first, and eight spare ints bring the record to 24 + 32 = 56.
static_assert(offsetof(mstudiobonecontroller_t, unused) == 24);

// clang-format off
#define TQ_MSTUDIOATTACHMENT_FIELDS(F, A, W, U, E)               \
    F(INT,   int32_t,     sznameindex, OFS)                   \
    F(INT,   int32_t,     flags, VAL)                         \
    F(INT,   int32_t,     localbone, VAL)                     \
    W(FLOAT, matrix3x4_t, local, 12, VAL)                     \
    A(INT,   int32_t,     unused, 8, VAL)
// clang-format on

struct mstudioattachment_t {
    // The matrix is held inside the record, so the name is the one thing here reached through an
    // offset.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOATTACHMENT_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudioattachment_t, TQ_MSTUDIOATTACHMENT_FIELDS)
static_assert(sizeof(mstudioattachment_t) == 92);
// A matrix type with 16-byte alignment would be pushed from 12 to 16 and fail here.
static_assert(offsetof(mstudioattachment_t, local) == 12);
static_assert(offsetof(mstudioattachment_t, unused) == 60);

// clang-format off
#define TQ_MSTUDIOBBOX_FIELDS(F, A, W, U, E)                     \
    F(INT,    int32_t, bone, VAL)                             \
    F(INT,    int32_t, group, VAL)                            \
    F(VECTOR, Vector,  bbmin, VAL)                            \
    F(VECTOR, Vector,  bbmax, VAL)                            \
    F(INT,    int32_t, szhitboxnameindex, OFS)                \
    U(int32_t, boxwords, 4)                                   \
    A(INT,    int32_t, unused, 4, VAL)
// clang-format on

// One hitbox. boxwords are copied from the compile state as they stand and
// are not part of the swap description, so a big-endian copy keeps them as
// written.
struct mstudiobbox_t {
    // boxwords goes through U, which takes neither a base type nor a VAL or OFS tag, unlike the
    // other fields. It is still a real member and takes up 16 bytes of the layout.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBBOX_FIELDS)
    TQ_RECORD_STRING(pszHitboxName, szhitboxnameindex)
};
TQ_RECORD_DATADESC(mstudiobbox_t, TQ_MSTUDIOBBOX_FIELDS)
static_assert(sizeof(mstudiobbox_t) == 68);
static_assert(offsetof(mstudiobbox_t, bbmin) == 8);
static_assert(offsetof(mstudiobbox_t, bbmax) == 20);
static_assert(offsetof(mstudiobbox_t, szhitboxnameindex) == 32);
// The four words cover bytes 36 to 51. Changing their number moves unused and the record size,
// even though the swap description leaves them out.
static_assert(offsetof(mstudiobbox_t, boxwords) == 36);
static_assert(offsetof(mstudiobbox_t, unused) == 52);

// clang-format off
#define TQ_MSTUDIOHITBOXSET_FIELDS(F, A, W, U, E)                \
    F(INT, int32_t, sznameindex, OFS)                         \
    F(INT, int32_t, numhitboxes, VAL)                         \
    F(INT, int32_t, hitboxindex, OFS)
// clang-format on

struct mstudiohitboxset_t {
    // hitboxindex counts from its own set, not from the first one. If two sets stand side by side
    // with their boxes after them, and the first has two boxes, the first set's index is 24 and
    // the second's is 24 + 2 * 68 - 12 = 148.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOHITBOXSET_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_ARRAY(mstudiobbox_t, pHitbox, numhitboxes, hitboxindex)
};
TQ_RECORD_DATADESC(mstudiohitboxset_t, TQ_MSTUDIOHITBOXSET_FIELDS)
static_assert(sizeof(mstudiohitboxset_t) == 12);

// clang-format off
#define TQ_MSTUDIOSRCBONETRANSFORM_FIELDS(F, A, W, U, E)         \
    F(INT,   int32_t,     sznameindex, OFS)                   \
    W(FLOAT, matrix3x4_t, pretransform, 12, VAL)              \
    W(FLOAT, matrix3x4_t, posttransform, 12, VAL)
// clang-format on

struct mstudiosrcbonetransform_t {
    // Both matrices are stored inline as 12 floats, so the record is 4 + 48 + 48 = 100 bytes.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOSRCBONETRANSFORM_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudiosrcbonetransform_t, TQ_MSTUDIOSRCBONETRANSFORM_FIELDS)
static_assert(sizeof(mstudiosrcbonetransform_t) == 100);
// The second matrix follows the first directly, 4 + 48 = 52, which also rules out 16-byte
// alignment of the matrix type.
static_assert(offsetof(mstudiosrcbonetransform_t, posttransform) == 52);

// clang-format off
#define TQ_MSTUDIOBONEFLEXDRIVERCONTROL_FIELDS(F, A, W, U, E)    \
    F(INT,   int32_t, m_nBoneComponent, OFS)                  \
    F(INT,   int32_t, m_nFlexControllerIndex, VAL)            \
    F(FLOAT, float,   m_flMin, OFS)                           \
    F(FLOAT, float,   m_flMax, OFS)
// clang-format on

struct mstudioboneflexdrivercontrol_t {
    // Four 4-byte fields with no spare space, so any added field changes the 16-byte stride of the
    // control array.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBONEFLEXDRIVERCONTROL_FIELDS)
};
TQ_RECORD_DATADESC(mstudioboneflexdrivercontrol_t, TQ_MSTUDIOBONEFLEXDRIVERCONTROL_FIELDS)
static_assert(sizeof(mstudioboneflexdrivercontrol_t) == 16);

// clang-format off
#define TQ_MSTUDIOBONEFLEXDRIVER_FIELDS(F, A, W, U, E)           \
    F(INT, int32_t, m_nBoneIndex, OFS)                        \
    F(INT, int32_t, m_nControlCount, VAL)                     \
    F(INT, int32_t, m_nControlIndex, OFS)                     \
    A(INT, int32_t, unused, 3, VAL)
// clang-format on

struct mstudioboneflexdriver_t {
    // The controls lie outside this record: m_nControlCount gives their number and m_nControlIndex
    // their distance in bytes from this driver. Moving a driver without its controls means
    // recomputing that offset.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBONEFLEXDRIVER_FIELDS)
    TQ_RECORD_ARRAY(mstudioboneflexdrivercontrol_t, pBoneFlexDriverControl, m_nControlCount, m_nControlIndex)
};
TQ_RECORD_DATADESC(mstudioboneflexdriver_t, TQ_MSTUDIOBONEFLEXDRIVER_FIELDS)
static_assert(sizeof(mstudioboneflexdriver_t) == 24);

// clang-format off
#define TQ_MSTUDIOIKLINK_FIELDS(F, A, W, U, E)                   \
    F(INT,    int32_t, bone, VAL)                             \
    F(VECTOR, Vector,  kneeDir, VAL)                          \
    F(VECTOR, Vector,  unused0, VAL)
// clang-format on

struct mstudioiklink_t {
    // unused0 is a whole Vector, and its 12 bytes count towards the 28-byte stride by which a
    // chain steps through its links.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOIKLINK_FIELDS)
};
TQ_RECORD_DATADESC(mstudioiklink_t, TQ_MSTUDIOIKLINK_FIELDS)
static_assert(sizeof(mstudioiklink_t) == 28);

// clang-format off
#define TQ_MSTUDIOIKCHAIN_FIELDS(F, A, W, U, E)                  \
    F(INT, int32_t, sznameindex, OFS)                         \
    F(INT, int32_t, linktype, VAL)                            \
    F(INT, int32_t, numlinks, VAL)                            \
    F(INT, int32_t, linkindex, OFS)
// clang-format on

struct mstudioikchain_t {
    // linkindex is relative to its own chain. With two chains side by side, then three links for
    // each, the first chain's index is 32 and the second's is 32 + 3 * 28 - 16 = 100.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOIKCHAIN_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_ARRAY(mstudioiklink_t, pLink, numlinks, linkindex)
};
TQ_RECORD_DATADESC(mstudioikchain_t, TQ_MSTUDIOIKCHAIN_FIELDS)
static_assert(sizeof(mstudioikchain_t) == 16);

// clang-format off
#define TQ_MSTUDIOMOUTH_FIELDS(F, A, W, U, E)                    \
    F(INT,    int32_t, bone, VAL)                             \
    F(VECTOR, Vector,  forward, VAL)                          \
    F(INT,    int32_t, flexdesc, VAL)
// clang-format on

struct mstudiomouth_t {
    // Both bone and flexdesc are stored as values, and the record has no offsets, so it can be
    // copied or moved as it stands.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOMOUTH_FIELDS)
};
TQ_RECORD_DATADESC(mstudiomouth_t, TQ_MSTUDIOMOUTH_FIELDS)
static_assert(sizeof(mstudiomouth_t) == 20);
// The direction vector takes 12 bytes after the bone number: 4 + 12 = 16.
static_assert(offsetof(mstudiomouth_t, flexdesc) == 16);
