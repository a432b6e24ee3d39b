// Records of the model-file sections beyond the header and the skeleton:
// animations (frames, movements, animation blocks), sequences with their
// events, body parts, models, meshes, eyeballs, textures, flexes, pose
// parameters, IK locks and include models. Each is the least that holds
// what the compile state has; docs/formats.md gives every layout. Offsets
// count from the start of the record that holds them unless noted, names are
// string-table offsets, every record is a multiple of 4 bytes.
#pragma once

#include "compiler/output/records/recordbase.h"
#include "compiler/output/records/studioseq.h"
#include "foundation/mathlib.h"

#include <cstdint>

constexpr int STUDIO_MAX_LODS = 8;

// clang-format off
#define TQ_MSTUDIOANIMFRAMEBONE_FIELDS(F, A, W, U, E)          \
    F(VECTOR, Vector,      pos, VAL)                           \
    W(FLOAT,  RadianEuler, rot, 3, VAL)

#define TQ_MSTUDIOMOVEMENT_FIELDS(F, A, W, U, E)               \
    F(INT,    int32_t,     endframe, VAL)                      \
    F(INT,    int32_t,     motionflags, VAL)                   \
    F(FLOAT,  float,       v0, VAL)                            \
    F(FLOAT,  float,       v1, VAL)                            \
    F(VECTOR, Vector,      vector, VAL)                        \
    F(VECTOR, Vector,      position, VAL)                      \
    W(FLOAT,  RadianEuler, angles, 3, VAL)

#define TQ_MSTUDIOANIMBLOCK_FIELDS(F, A, W, U, E)              \
    F(INT, int32_t, datastart, OFS)                            \
    F(INT, int32_t, dataend, OFS)

#define TQ_MSTUDIOANIMDESC_FIELDS(F, A, W, U, E)               \
    F(INT,   int32_t, sznameindex, OFS)                        \
    F(FLOAT, float,   fps, VAL)                                \
    F(INT,   int32_t, flags, VAL)                              \
    F(INT,   int32_t, numframes, VAL)                          \
    F(INT,   int32_t, numbones, VAL)                           \
    F(INT,   int32_t, nummovements, VAL)                       \
    F(INT,   int32_t, movementindex, OFS)                      \
    F(INT,   int32_t, animblock, VAL)                          \
    F(INT,   int32_t, animindex, OFS)                          \
    F(INT,   int32_t, numikrules, VAL)                         \
    F(INT,   int32_t, ikruleindex, OFS)                        \
    A(INT,   int32_t, unused, 1, VAL)

#define TQ_MSTUDIOIKERROR_FIELDS(F, A, W, U, E)                \
    F(VECTOR, Vector,     pos, VAL)                            \
    F(QUAT,   Quaternion, q, VAL)

#define TQ_MSTUDIOIKRULE_FIELDS(F, A, W, U, E)                 \
    F(INT,    int32_t,    index, VAL)                          \
    F(INT,    int32_t,    type, VAL)                           \
    F(INT,    int32_t,    slot, VAL)                           \
    F(INT,    int32_t,    bone, VAL)                           \
    F(FLOAT,  float,      height, VAL)                         \
    F(FLOAT,  float,      radius, VAL)                         \
    F(FLOAT,  float,      floor, VAL)                          \
    F(VECTOR, Vector,     pos, VAL)                            \
    F(QUAT,   Quaternion, q, VAL)                              \
    F(INT,    int32_t,    start, VAL)                          \
    F(INT,    int32_t,    peak, VAL)                           \
    F(INT,    int32_t,    tail, VAL)                           \
    F(INT,    int32_t,    end, VAL)                            \
    F(INT,    int32_t,    contact, VAL)                        \
    F(INT,    int32_t,    szattachmentindex, OFS)              \
    F(INT,    int32_t,    numerrors, VAL)                      \
    F(INT,    int32_t,    errorindex, OFS)                     \
    A(INT,    int32_t,    unused, 2, VAL)
// clang-format on

// The foot's offset and rotation from a rule's fixed target at one frame.
struct mstudioikerror_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOIKERROR_FIELDS)
};
TQ_RECORD_DATADESC(mstudioikerror_t, TQ_MSTUDIOIKERROR_FIELDS)
static_assert(sizeof(mstudioikerror_t) == 28);

// One IK rule of an animation: index is the IK chain, type its kind (1
// touch, 2 footstep, 3 attachment, 4 release, 5 unlatch, 6 ground), bone the
// final bone a touch follows (-1 otherwise). pos and q are the foot at the
// contact frame; the frame range start..end has numerrors = end - start + 1
// errors at errorindex from this record (none for release and unlatch).
struct mstudioikrule_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOIKRULE_FIELDS)
    TQ_RECORD_STRING(pszAttachment, szattachmentindex)
    TQ_RECORD_ARRAY(mstudioikerror_t, pError, numerrors, errorindex)
};
TQ_RECORD_DATADESC(mstudioikrule_t, TQ_MSTUDIOIKRULE_FIELDS)
static_assert(sizeof(mstudioikrule_t) == 96);
static_assert(offsetof(mstudioikrule_t, pos) == 28);
static_assert(offsetof(mstudioikrule_t, q) == 40);
static_assert(offsetof(mstudioikrule_t, errorindex) == 84);

// One bone at one frame: parent-space position and Euler rotation (radians).
struct mstudioanimframebone_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOANIMFRAMEBONE_FIELDS)
};
TQ_RECORD_DATADESC(mstudioanimframebone_t, TQ_MSTUDIOANIMFRAMEBONE_FIELDS)
static_assert(sizeof(mstudioanimframebone_t) == 24);

// One movement key of an animation's extracted motion.
struct mstudiomovement_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOMOVEMENT_FIELDS)
};
TQ_RECORD_DATADESC(mstudiomovement_t, TQ_MSTUDIOMOVEMENT_FIELDS)
static_assert(sizeof(mstudiomovement_t) == 52);

// One block of the .ani file: byte range [datastart, dataend) from the start
// of that file. Block 0 stands for the .mdl itself and is empty.
struct mstudioanimblock_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOANIMBLOCK_FIELDS)
};
TQ_RECORD_DATADESC(mstudioanimblock_t, TQ_MSTUDIOANIMBLOCK_FIELDS)
static_assert(sizeof(mstudioanimblock_t) == 8);

// One final animation. Its frames are numframes x numbones frame bones,
// frame-major. With animblock 0 they sit at animindex from this record; with
// animblock k > 0 they sit at animindex from the start of block k's data.
struct mstudioanimdesc_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOANIMDESC_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_ARRAY(mstudiomovement_t, pMovement, nummovements, movementindex)
    TQ_RECORD_ARRAY(mstudioikrule_t, pIkRule, numikrules, ikruleindex)
};
TQ_RECORD_DATADESC(mstudioanimdesc_t, TQ_MSTUDIOANIMDESC_FIELDS)
static_assert(sizeof(mstudioanimdesc_t) == 48);
static_assert(offsetof(mstudioanimdesc_t, animindex) == 32);
static_assert(offsetof(mstudioanimdesc_t, ikruleindex) == 40);

// clang-format off
#define TQ_MSTUDIOEVENT_FIELDS(F, A, W, U, E)                  \
    F(INT, int32_t, frame, VAL)                                \
    F(INT, int32_t, event, VAL)                                \
    F(INT, int32_t, szeventindex, OFS)                         \
    F(INT, int32_t, szoptionsindex, OFS)

#define TQ_MSTUDIOAUTOLAYER_FIELDS(F, A, W, U, E)              \
    F(SHORT, int16_t, iSequence, VAL)                          \
    F(SHORT, int16_t, iPose, VAL)                              \
    F(INT,   int32_t, flags, VAL)                              \
    F(FLOAT, float,   start, VAL)                              \
    F(FLOAT, float,   peak, VAL)                               \
    F(FLOAT, float,   tail, VAL)                               \
    F(FLOAT, float,   end, VAL)

#define TQ_MSTUDIOSEQDESC_FIELDS(F, A, W, U, E)                \
    F(INT,    int32_t, baseptr, OFS)                           \
    F(INT,    int32_t, szlabelindex, OFS)                      \
    F(INT,    int32_t, szactivitynameindex, OFS)               \
    F(INT,    int32_t, flags, VAL)                             \
    F(INT,    int32_t, actweight, VAL)                         \
    F(INT,    int32_t, numevents, VAL)                         \
    F(INT,    int32_t, eventindex, OFS)                        \
    F(VECTOR, Vector,  bbmin, VAL)                             \
    F(VECTOR, Vector,  bbmax, VAL)                             \
    F(INT,    int32_t, numblends, VAL)                         \
    F(INT,    int32_t, animindexindex, OFS)                    \
    A(INT,    int32_t, groupsize, 2, VAL)                      \
    A(INT,    int32_t, paramindex, 2, VAL)                     \
    A(FLOAT,  float,   paramstart, 2, VAL)                     \
    A(FLOAT,  float,   paramend, 2, VAL)                       \
    F(FLOAT,  float,   fadeintime, VAL)                        \
    F(FLOAT,  float,   fadeouttime, VAL)                       \
    F(INT,    int32_t, localentrynode, VAL)                    \
    F(INT,    int32_t, localexitnode, VAL)                     \
    F(INT,    int32_t, nodeflags, VAL)                         \
    F(INT,    int32_t, numautolayers, VAL)                     \
    F(INT,    int32_t, autolayerindex, OFS)                    \
    F(INT,    int32_t, numiklocks, VAL)                        \
    F(INT,    int32_t, iklockindex, OFS)                       \
    F(INT,    int32_t, keyvalueindex, OFS)                     \
    F(INT,    int32_t, keyvaluesize, VAL)                      \
    F(FLOAT,  float,   fps, VAL)                               \
    A(INT,    int32_t, unused, 18, VAL)
// clang-format on

// One event of a sequence at a frame of its first animation.
struct mstudioevent_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOEVENT_FIELDS)
    TQ_RECORD_STRING(pszEventName, szeventindex)
    TQ_RECORD_STRING(pszOptions, szoptionsindex)
};
TQ_RECORD_DATADESC(mstudioevent_t, TQ_MSTUDIOEVENT_FIELDS)
static_assert(sizeof(mstudioevent_t) == 16);

// One layer played on top of a sequence: iSequence is the layer's index in
// the written sequence order, iPose a pose parameter (-1 for none). The
// range is a cycle fraction of the owning sequence, or pose-parameter
// values when flags has 0x4000.
struct mstudioautolayer_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOAUTOLAYER_FIELDS)
};
TQ_RECORD_DATADESC(mstudioautolayer_t, TQ_MSTUDIOAUTOLAYER_FIELDS)
static_assert(sizeof(mstudioautolayer_t) == 24);

// One sequence. baseptr is the file start minus the record (so it is
// negative); the blend table holds numblends int16 animation numbers,
// groupsize[0] per row. keyvaluesize counts the text's terminating zero.
struct mstudioseqdesc_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOSEQDESC_FIELDS)
    TQ_RECORD_STRING(pszLabel, szlabelindex)
    TQ_RECORD_STRING(pszActivityName, szactivitynameindex)
    TQ_RECORD_ARRAY(mstudioevent_t, pEvent, numevents, eventindex)
    TQ_RECORD_ARRAY(int16_t, pAnimIndex, numblends, animindexindex)
    TQ_RECORD_ARRAY(mstudioautolayer_t, pAutolayer, numautolayers, autolayerindex)
    const char* KeyValueText() const {
        return keyvaluesize ? reinterpret_cast<const char*>(this) + keyvalueindex : nullptr;
    }
};
TQ_RECORD_DATADESC(mstudioseqdesc_t, TQ_MSTUDIOSEQDESC_FIELDS)
static_assert(sizeof(mstudioseqdesc_t) == STUDIO_SEQDESC_SIZE);
static_assert(offsetof(mstudioseqdesc_t, szlabelindex) == STUDIO_SEQDESC_LABEL_FIELD);
static_assert(offsetof(mstudioseqdesc_t, fps) == 136);

// clang-format off
#define TQ_MSTUDIOBODYPARTS_FIELDS(F, A, W, U, E)              \
    F(INT, int32_t, sznameindex, OFS)                          \
    F(INT, int32_t, nummodels, VAL)                            \
    F(INT, int32_t, base, VAL)                                 \
    F(INT, int32_t, modelindex, OFS)

#define TQ_MSTUDIOMODEL_FIELDS(F, A, W, U, E)                  \
    F(INT,   int32_t, sznameindex, OFS)                        \
    F(FLOAT, float,   boundingradius, VAL)                     \
    F(INT,   int32_t, nummeshes, VAL)                          \
    F(INT,   int32_t, meshindex, OFS)                          \
    F(INT,   int32_t, numvertices, VAL)                        \
    F(INT,   int32_t, vertexindex, VAL)                        \
    F(INT,   int32_t, numeyeballs, VAL)                        \
    F(INT,   int32_t, eyeballindex, OFS)                       \
    F(INT,   int32_t, numlods, VAL)                            \
    A(INT,   int32_t, unused, 3, VAL)

#define TQ_MSTUDIOMESH_FIELDS(F, A, W, U, E)                   \
    F(INT,    int32_t, material, VAL)                          \
    F(INT,    int32_t, modelindex, OFS)                        \
    F(INT,    int32_t, numvertices, VAL)                       \
    F(INT,    int32_t, vertexoffset, VAL)                      \
    F(INT,    int32_t, numflexes, VAL)                         \
    F(INT,    int32_t, flexindex, OFS)                         \
    F(INT,    int32_t, meshid, VAL)                            \
    F(VECTOR, Vector,  center, VAL)                            \
    A(INT,    int32_t, numLODVertexes, STUDIO_MAX_LODS, VAL)

#define TQ_MSTUDIOEYEBALL_FIELDS(F, A, W, U, E)                \
    F(INT,    int32_t, sznameindex, OFS)                       \
    F(INT,    int32_t, bone, VAL)                              \
    F(VECTOR, Vector,  org, VAL)                               \
    F(FLOAT,  float,   zoffset, VAL)                           \
    F(FLOAT,  float,   radius, VAL)                            \
    F(VECTOR, Vector,  up, VAL)                                \
    F(VECTOR, Vector,  forward, VAL)                           \
    F(INT,    int32_t, texture, VAL)                           \
    F(FLOAT,  float,   iris_scale, VAL)                        \
    A(INT,    int32_t, upperflexdesc, 3, VAL)                  \
    A(INT,    int32_t, lowerflexdesc, 3, VAL)                  \
    A(FLOAT,  float,   uppertarget, 3, VAL)                    \
    A(FLOAT,  float,   lowertarget, 3, VAL)                    \
    F(INT,    int32_t, upperlidflexdesc, VAL)                  \
    F(INT,    int32_t, lowerlidflexdesc, VAL)                  \
    A(INT,    int32_t, unused, 3, VAL)
// clang-format on

// One eyeball of a model; bone is a final bone number.
struct mstudioeyeball_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOEYEBALL_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudioeyeball_t, TQ_MSTUDIOEYEBALL_FIELDS)
static_assert(sizeof(mstudioeyeball_t) == 128);

// One mesh: the vertices of one material of a model. Its vertices are the
// .vvd vertices model.vertexindex + vertexoffset onwards; numLODVertexes[k]
// counts those LOD k uses. modelindex points back at the owning model
// (negative). meshid is the running mesh number over the whole file.
struct mstudiomesh_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOMESH_FIELDS)
};
TQ_RECORD_DATADESC(mstudiomesh_t, TQ_MSTUDIOMESH_FIELDS)
static_assert(sizeof(mstudiomesh_t) == 72);
static_assert(offsetof(mstudiomesh_t, meshid) == 24);

// One $model choice of a body part; vertexindex is its first vertex in the
// .vvd vertex array (a vertex number, not a byte offset).
struct mstudiomodel_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOMODEL_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_ARRAY(mstudiomesh_t, pMesh, nummeshes, meshindex)
    TQ_RECORD_ARRAY(mstudioeyeball_t, pEyeball, numeyeballs, eyeballindex)
};
TQ_RECORD_DATADESC(mstudiomodel_t, TQ_MSTUDIOMODEL_FIELDS)
static_assert(sizeof(mstudiomodel_t) == 48);

struct mstudiobodyparts_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOBODYPARTS_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
    TQ_RECORD_ARRAY(mstudiomodel_t, pModel, nummodels, modelindex)
};
TQ_RECORD_DATADESC(mstudiobodyparts_t, TQ_MSTUDIOBODYPARTS_FIELDS)
static_assert(sizeof(mstudiobodyparts_t) == 16);

// clang-format off
#define TQ_MSTUDIOTEXTURE_FIELDS(F, A, W, U, E)                \
    F(INT, int32_t, sznameindex, OFS)                          \
    F(INT, int32_t, flags, VAL)                                \
    F(INT, int32_t, used, VAL)                                 \
    F(INT, int32_t, unused1, VAL)                              \
    F(INT, int32_t, material, VAL)                             \
    F(INT, int32_t, clientmaterial, VAL)                       \
    A(INT, int32_t, unused, 10, VAL)

#define TQ_MSTUDIOFLEXDESC_FIELDS(F, A, W, U, E)               \
    F(INT, int32_t, szFACSindex, OFS)

#define TQ_MSTUDIOFLEXCONTROLLER_FIELDS(F, A, W, U, E)         \
    F(INT,   int32_t, sztypeindex, OFS)                        \
    F(INT,   int32_t, sznameindex, OFS)                        \
    F(INT,   int32_t, localToGlobal, VAL)                      \
    F(FLOAT, float,   min, VAL)                                \
    F(FLOAT, float,   max, VAL)

#define TQ_MSTUDIOFLEXOP_FIELDS(F, A, W, U, E)                 \
    F(INT,   int32_t, op, VAL)                                 \
    F(INT,   int32_t, index, VAL)                              \
    F(FLOAT, float,   value, VAL)

#define TQ_MSTUDIOFLEXRULE_FIELDS(F, A, W, U, E)               \
    F(INT, int32_t, flex, VAL)                                 \
    F(INT, int32_t, numops, VAL)                               \
    F(INT, int32_t, opindex, OFS)

#define TQ_MSTUDIOPOSEPARAMDESC_FIELDS(F, A, W, U, E)          \
    F(INT,   int32_t, sznameindex, OFS)                        \
    F(INT,   int32_t, flags, VAL)                              \
    F(FLOAT, float,   start, VAL)                              \
    F(FLOAT, float,   end, VAL)                                \
    F(FLOAT, float,   loop, VAL)

#define TQ_MSTUDIOIKLOCK_FIELDS(F, A, W, U, E)                 \
    F(INT,   int32_t, chain, VAL)                              \
    F(FLOAT, float,   flPosWeight, VAL)                        \
    F(FLOAT, float,   flLocalQWeight, VAL)                     \
    F(INT,   int32_t, flags, VAL)                              \
    A(INT,   int32_t, unused, 4, VAL)

// A mesh flex: the vertex animations of one flex key on one mesh, and the
// key's description, pair and targets. vertanimtype 1: the records carry a
// wrinkle (mstudiovertanim_wrinkle_t).
#define TQ_MSTUDIOFLEX_FIELDS(F, A, W, U, E)                   \
    F(INT,   int32_t, flexdesc, VAL)                           \
    A(FLOAT, float,   target, 4, VAL)                          \
    F(INT,   int32_t, numverts, VAL)                           \
    F(INT,   int32_t, vertindex, OFS)                          \
    F(INT,   int32_t, flexpair, VAL)                           \
    F(CHAR,  uint8_t, vertanimtype, VAL)                       \
    A(CHAR,  uint8_t, unusedchar, 3, VAL)                      \
    A(INT,   int32_t, unused, 6, VAL)

// One moved vertex of a mesh flex: the vertex within its mesh, speed and
// side in 1/255, and fixed-point deltas (× the header's
// flVertAnimFixedPointScale).
#define TQ_MSTUDIOVERTANIM_FIELDS(F, A, W, U, E)               \
    F(SHORT, uint16_t, index, VAL)                             \
    F(CHAR,  uint8_t,  speed, VAL)                             \
    F(CHAR,  uint8_t,  side, VAL)                              \
    A(SHORT, int16_t,  delta, 3, VAL)                          \
    A(SHORT, int16_t,  ndelta, 3, VAL)

#define TQ_MSTUDIOVERTANIM_WRINKLE_FIELDS(F, A, W, U, E)       \
    TQ_MSTUDIOVERTANIM_FIELDS(F, A, W, U, E)                   \
    F(SHORT, int16_t,  wrinkledelta, VAL)

#define TQ_MSTUDIOMODELGROUP_FIELDS(F, A, W, U, E)             \
    F(INT, int32_t, szlabelindex, OFS)                         \
    F(INT, int32_t, sznameindex, OFS)
// clang-format on

// One texture: its name (without folder); flags bit 0 marks a mouth
// material; used says the material has a client shader. material and
// clientmaterial are run-time slots.
struct mstudiotexture_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOTEXTURE_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudiotexture_t, TQ_MSTUDIOTEXTURE_FIELDS)
static_assert(sizeof(mstudiotexture_t) == 64);

struct mstudiovertanim_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOVERTANIM_FIELDS)
};
TQ_RECORD_DATADESC(mstudiovertanim_t, TQ_MSTUDIOVERTANIM_FIELDS)
static_assert(sizeof(mstudiovertanim_t) == 16);

struct mstudiovertanim_wrinkle_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOVERTANIM_WRINKLE_FIELDS)
};
TQ_RECORD_DATADESC(mstudiovertanim_wrinkle_t, TQ_MSTUDIOVERTANIM_WRINKLE_FIELDS)
static_assert(sizeof(mstudiovertanim_wrinkle_t) == 18);

struct mstudioflex_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOFLEX_FIELDS)
};
TQ_RECORD_DATADESC(mstudioflex_t, TQ_MSTUDIOFLEX_FIELDS)
static_assert(sizeof(mstudioflex_t) == 60);

struct mstudioflexdesc_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOFLEXDESC_FIELDS)
    TQ_RECORD_STRING(pszFACS, szFACSindex)
};
TQ_RECORD_DATADESC(mstudioflexdesc_t, TQ_MSTUDIOFLEXDESC_FIELDS)
static_assert(sizeof(mstudioflexdesc_t) == 4);

struct mstudioflexcontroller_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOFLEXCONTROLLER_FIELDS)
    TQ_RECORD_STRING(pszType, sztypeindex)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudioflexcontroller_t, TQ_MSTUDIOFLEXCONTROLLER_FIELDS)
static_assert(sizeof(mstudioflexcontroller_t) == 20);

// One operation of a flex rule's expression; index or value, by op.
struct mstudioflexop_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOFLEXOP_FIELDS)
};
TQ_RECORD_DATADESC(mstudioflexop_t, TQ_MSTUDIOFLEXOP_FIELDS)
static_assert(sizeof(mstudioflexop_t) == 12);

struct mstudioflexrule_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOFLEXRULE_FIELDS)
    TQ_RECORD_ARRAY(mstudioflexop_t, pOp, numops, opindex)
};
TQ_RECORD_DATADESC(mstudioflexrule_t, TQ_MSTUDIOFLEXRULE_FIELDS)
static_assert(sizeof(mstudioflexrule_t) == 12);

struct mstudioposeparamdesc_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOPOSEPARAMDESC_FIELDS)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudioposeparamdesc_t, TQ_MSTUDIOPOSEPARAMDESC_FIELDS)
static_assert(sizeof(mstudioposeparamdesc_t) == 20);

struct mstudioiklock_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOIKLOCK_FIELDS)
};
TQ_RECORD_DATADESC(mstudioiklock_t, TQ_MSTUDIOIKLOCK_FIELDS)
static_assert(sizeof(mstudioiklock_t) == 32);

// An included model: label (empty) and the model's path.
struct mstudiomodelgroup_t {
    TQ_RECORD_MEMBERS(TQ_MSTUDIOMODELGROUP_FIELDS)
    TQ_RECORD_STRING(pszLabel, szlabelindex)
    TQ_RECORD_STRING(pszName, sznameindex)
};
TQ_RECORD_DATADESC(mstudiomodelgroup_t, TQ_MSTUDIOMODELGROUP_FIELDS)
static_assert(sizeof(mstudiomodelgroup_t) == 8);
