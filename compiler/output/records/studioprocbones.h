// Procedural-bone records: the data a bone's procindex points at, by its
// proctype. Offsets count from the start of the record that holds them.
#pragma once

#include "compiler/output/records/recordbase.h"
#include "foundation/mathlib.h"

#include <cstdint>

// Values of mstudiobone_t::proctype (11 is not used).
constexpr int32_t STUDIO_PROC_AXISINTERP = 1;
// These numbers are stored in compiled files as a bone's proctype, and the proctype selects the
// record that procindex is read as. An existing value must keep its meaning.
constexpr int32_t STUDIO_PROC_QUATINTERP = 2;
constexpr int32_t STUDIO_PROC_AIMATBONE = 3;
// Has the same record as STUDIO_PROC_AIMATBONE. Only the proctype tells whether the aim field
// indexes bones or attachments, so the record cannot be understood without it.
constexpr int32_t STUDIO_PROC_AIMATATTACH = 4;
constexpr int32_t STUDIO_PROC_JIGGLE = 5;
// Values 6 and 7 have no constant here. The gap has to stay, since renumbering would change how
// stored bones are read.
constexpr int32_t STUDIO_PROC_POINT_CONSTRAINT = 8;
constexpr int32_t STUDIO_PROC_ORIENT_CONSTRAINT = 9;
// The one constraint kind with the longer mstudioaimconstraint_t record; the kinds 8, 9 and 12 use
// mstudioconstraint_t.
constexpr int32_t STUDIO_PROC_AIM_CONSTRAINT = 10;
constexpr int32_t STUDIO_PROC_PARENT_CONSTRAINT = 12;

// clang-format off
#define TQ_MSTUDIOAXISINTERPBONE_FIELDS(F, A, W, U, E)           \
    F(INT,    int32_t,    control, VAL)                          \
    F(INT,    int32_t,    axis, VAL)                             \
    A(VECTOR, Vector,     pos, 6, VAL)                           \
    A(QUAT,   Quaternion, quat, 6, VAL)

// One trigger: 4 + 16 + 12 + 16 = 48 bytes, which is also the step from one trigger to the next in
// the array.
#define TQ_MSTUDIOQUATINTERPINFO_FIELDS(F, A, W, U, E)           \
    F(FLOAT,  float,      inv_tolerance, VAL)                    \
    F(QUAT,   Quaternion, trigger, VAL)                          \
    F(VECTOR, Vector,     pos, VAL)                              \
    F(QUAT,   Quaternion, quat, VAL)

// Only the fixed part of the rule; the triggers are stored elsewhere and found through
// triggerindex. With triggerindex 12 they follow directly, and trigger 1 starts at 12 + 48 = 60.
#define TQ_MSTUDIOQUATINTERPBONE_FIELDS(F, A, W, U, E)           \
    F(INT, int32_t, control, VAL)                                \
    F(INT, int32_t, numtriggers, VAL)                            \
    F(INT, int32_t, triggerindex, OFS)

// One flags word and 29 floats: 30 * 4 = 120 bytes. Swapping two floats keeps both the size and
// the asserted offset of the last field, so the build still passes while values land in the wrong
// parameters. Keep this order in step with the code that fills the record.
#define TQ_MSTUDIOJIGGLEBONE_FIELDS(F, A, W, U, E)               \
    F(INT,   int32_t, flags, VAL)                                \
    F(FLOAT, float,   length, VAL)                                    \
    F(FLOAT, float,   tipMass, VAL)                                   \
    F(FLOAT, float,   yawStiffness, VAL)                              \
    F(FLOAT, float,   yawDamping, VAL)                                \
    F(FLOAT, float,   pitchStiffness, VAL)                            \
    F(FLOAT, float,   pitchDamping, VAL)                              \
    F(FLOAT, float,   alongStiffness, VAL)                            \
    F(FLOAT, float,   alongDamping, VAL)                              \
    F(FLOAT, float,   angleLimit, VAL)                                \
    F(FLOAT, float,   minYaw, VAL)                                    \
    F(FLOAT, float,   maxYaw, VAL)                                    \
    F(FLOAT, float,   yawFriction, VAL)                               \
    F(FLOAT, float,   yawBounce, VAL)                                 \
    F(FLOAT, float,   minPitch, VAL)                                  \
    F(FLOAT, float,   maxPitch, VAL)                                  \
    F(FLOAT, float,   pitchFriction, VAL)                             \
    F(FLOAT, float,   pitchBounce, VAL)                               \
    F(FLOAT, float,   baseMass, VAL)                                  \
    F(FLOAT, float,   baseStiffness, VAL)                             \
    F(FLOAT, float,   baseDamping, VAL)                               \
    F(FLOAT, float,   baseMinLeft, VAL)                               \
    F(FLOAT, float,   baseMaxLeft, VAL)                               \
    F(FLOAT, float,   baseLeftFriction, VAL)                          \
    F(FLOAT, float,   baseMinUp, VAL)                                 \
    F(FLOAT, float,   baseMaxUp, VAL)                                 \
    F(FLOAT, float,   baseUpFriction, VAL)                            \
    F(FLOAT, float,   baseMinForward, VAL)                            \
    F(FLOAT, float,   baseMaxForward, VAL)                            \
    F(FLOAT, float,   baseForwardFriction, VAL)

// Two bone or attachment numbers and three vectors: 2 * 4 + 3 * 12 = 44 bytes.
#define TQ_MSTUDIOAIMATBONE_FIELDS(F, A, W, U, E)                \
    F(INT,    int32_t, parent, VAL)                              \
    F(INT,    int32_t, aim, VAL)                                 \
    F(VECTOR, Vector,  aimvector, VAL)                           \
    F(VECTOR, Vector,  upvector, VAL)                            \
    F(VECTOR, Vector,  basepos, VAL)

// 4 + 12 + 16 = 32 bytes. The size decides where the target count sits in both constraint records,
// because this part comes first in each.
#define TQ_MSTUDIOCONSTRAINTSLAVE_FIELDS(F, A, W, U, E)          \
    F(INT,    int32_t,    m_nBone, VAL)                          \
    F(VECTOR, Vector,     m_vBasePosition, VAL)                  \
    F(QUAT,   Quaternion, m_qBaseOrientation, VAL)

// 4 + 4 + 12 + 16 = 36 bytes for each target. The weight is stored per target, so one bone may
// follow several targets by different amounts.
#define TQ_MSTUDIOCONSTRAINTTARGET_FIELDS(F, A, W, U, E)         \
    F(INT,    int32_t,    m_nBone, VAL)                          \
    F(FLOAT,  float,      m_flWeight, VAL)                       \
    F(VECTOR, Vector,     m_vOffset, VAL)                        \
    F(QUAT,   Quaternion, m_qOffset, VAL)
// clang-format on

struct mstudioaxisinterpbone_t {
    // Both arrays have a fixed length of six, so this rule needs no count or offset and is
    // complete in its 176 bytes.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOAXISINTERPBONE_FIELDS)
};
TQ_RECORD_DATADESC(mstudioaxisinterpbone_t, TQ_MSTUDIOAXISINTERPBONE_FIELDS)
static_assert(sizeof(mstudioaxisinterpbone_t) == 176);
// 8 bytes of integers and six positions of 12 bytes come first: 8 + 72 = 80. The six rotations
// then add 96 and end the record at 176.
static_assert(offsetof(mstudioaxisinterpbone_t, quat) == 80);

// Element of the array behind mstudioquatinterpbone_t::pTrigger. It holds no offsets, so unlike
// its owner it can be copied on its own.
struct mstudioquatinterpinfo_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOQUATINTERPINFO_FIELDS)
};
TQ_RECORD_DATADESC(mstudioquatinterpinfo_t, TQ_MSTUDIOQUATINTERPINFO_FIELDS)
static_assert(sizeof(mstudioquatinterpinfo_t) == 48);

// Has to be used where it lies in the image. triggerindex counts from the start of this record, so
// a copy of the 12 bytes would lose its triggers.
struct mstudioquatinterpbone_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOQUATINTERPBONE_FIELDS)
    TQ_RECORD_ARRAY(mstudioquatinterpinfo_t, pTrigger, numtriggers, triggerindex)
};
TQ_RECORD_DATADESC(mstudioquatinterpbone_t, TQ_MSTUDIOQUATINTERPBONE_FIELDS)
static_assert(sizeof(mstudioquatinterpbone_t) == 12);

// A jiggle rule's flags and parameters, in the order of the compile
// state's jiggle bone.
struct mstudiojigglebone_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOJIGGLEBONE_FIELDS)
};
TQ_RECORD_DATADESC(mstudiojigglebone_t, TQ_MSTUDIOJIGGLEBONE_FIELDS)
static_assert(sizeof(mstudiojigglebone_t) == 120);
// The thirtieth and last 4-byte field: 29 * 4 = 116.
static_assert(offsetof(mstudiojigglebone_t, baseForwardFriction) == 116);

// aim is a bone for STUDIO_PROC_AIMATBONE, an attachment for
// STUDIO_PROC_AIMATATTACH.
struct mstudioaimatbone_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOAIMATBONE_FIELDS)
};
TQ_RECORD_DATADESC(mstudioaimatbone_t, TQ_MSTUDIOAIMATBONE_FIELDS)
static_assert(sizeof(mstudioaimatbone_t) == 44);

// The bone that a constraint drives, with its base position and orientation. Both constraint
// records embed it as their first member.
struct mstudioconstraintslave_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOCONSTRAINTSLAVE_FIELDS)
};
TQ_RECORD_DATADESC(mstudioconstraintslave_t, TQ_MSTUDIOCONSTRAINTSLAVE_FIELDS)
static_assert(sizeof(mstudioconstraintslave_t) == 32);

// Element of the target arrays of both constraint records, with a step of 36 bytes.
struct mstudioconstrainttarget_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOCONSTRAINTTARGET_FIELDS)
};
TQ_RECORD_DATADESC(mstudioconstrainttarget_t, TQ_MSTUDIOCONSTRAINTTARGET_FIELDS)
static_assert(sizeof(mstudioconstrainttarget_t) == 36);

// clang-format off
#define TQ_MSTUDIOCONSTRAINT_FIELDS(F, A, W, U, E)               \
    E(mstudioconstraintslave_t, m_slave)                         \
    F(INT, int32_t, m_nTargetCount, VAL)                         \
    F(INT, int32_t, m_nTargetIndex, OFS)

// The first three entries match those of the plain constraint, so the slave, count and offset lie
// at the same bytes in both records. What differs is the space after byte 40, which here holds the
// aim fields.
#define TQ_MSTUDIOAIMCONSTRAINT_FIELDS(F, A, W, U, E)            \
    E(mstudioconstraintslave_t, m_slave)                         \
    F(INT,    int32_t,    m_nTargetCount, VAL)                   \
    F(INT,    int32_t,    m_nTargetIndex, OFS)                   \
    F(QUAT,   Quaternion, m_qAimOffset, VAL)                     \
    F(VECTOR, Vector,     m_vUp, VAL)                            \
    F(SHORT,  int16_t,    m_nUpSpaceTarget, VAL)                 \
    F(CHAR,   uint8_t,    m_nUpType, VAL)                        \
    U(uint8_t, m_unused, 1)
// clang-format on

// Point, orient and parent constraints; the targets follow at byte 40.
struct mstudioconstraint_t {
    // With m_nTargetIndex 40 and two targets, target 1 starts at 40 + 36 = 76 and the whole block
    // ends at 112.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOCONSTRAINT_FIELDS)
    TQ_RECORD_ARRAY(mstudioconstrainttarget_t, pTarget, m_nTargetCount, m_nTargetIndex)
};
TQ_RECORD_DATADESC(mstudioconstraint_t, TQ_MSTUDIOCONSTRAINT_FIELDS)
static_assert(sizeof(mstudioconstraint_t) == 40);
// Equals the size of the embedded slave, which comes first.
static_assert(offsetof(mstudioconstraint_t, m_nTargetCount) == 32);

// Aim constraint; the targets follow at byte 72.
struct mstudioaimconstraint_t {
    // Targets are found through the stored offset, not by a fixed distance, so code that walks
    // them can treat both constraint records alike once it has the right type.
    TQ_RECORD_MEMBERS(TQ_MSTUDIOAIMCONSTRAINT_FIELDS)
    TQ_RECORD_ARRAY(mstudioconstrainttarget_t, pTarget, m_nTargetCount, m_nTargetIndex)
};
TQ_RECORD_DATADESC(mstudioaimconstraint_t, TQ_MSTUDIOAIMCONSTRAINT_FIELDS)
static_assert(sizeof(mstudioaimconstraint_t) == 72);
// In the plain constraint the targets may begin at this byte. Here it is the aim offset, so
// writing targets at 40 would overwrite it.
static_assert(offsetof(mstudioaimconstraint_t, m_qAimOffset) == 40);
// 40 plus the 16 bytes of the quaternion.
static_assert(offsetof(mstudioaimconstraint_t, m_vUp) == 56);
// 56 plus the 12 bytes of the vector. A 16-bit field is used here, so the target number has to fit
// in an int16_t.
static_assert(offsetof(mstudioaimconstraint_t, m_nUpSpaceTarget) == 68);
// One byte at 70 and the unused byte at 71 round the record up to 72, a multiple of four, so
// targets placed directly behind it keep their integers and floats aligned.
static_assert(offsetof(mstudioaimconstraint_t, m_nUpType) == 70);
