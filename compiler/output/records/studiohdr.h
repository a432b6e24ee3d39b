// The compiled model's two header records. Every .mdl begins with the
// 408-byte studiohdr_t, followed at once by the 256-byte studiohdr2_t at file
// offset 408; every other section is reached from these through count and
// offset pairs (offsets from the start of the file unless noted). The .ani
// file begins with a header of the same size and layout whose first two
// words are its own magic and version.
#pragma once

#include "compiler/output/records/recordbase.h"
#include "compiler/output/records/studiobones.h"
#include "foundation/mathlib.h"

#include <cstdint>

// Lays out the two fixed headers as plain structs whose members sit at the exact byte positions of
// the file, so a loaded image can be read through a pointer to its first byte. Each header has one
// field list that is used twice, for the struct members and for the data description. The
// hand-written accessors add a stored offset to the address of the record itself, so they need a
// header that still sits in front of its data, not a copy of the header alone. A reader starts at
// studiohdr_t and follows studiohdr2index to the extension header. The assertions after each
// struct stop the build when a checked member moves.
constexpr int32_t IDSTUDIOHEADER = RecordMagic('I', 'D', 'S', 'T');
// Both files share one header layout, so the word at offset 0 is what tells an animation-block
// file from a model.
constexpr int32_t IDSTUDIOANIMGROUPHEADER = RecordMagic('I', 'D', 'A', 'G');
constexpr int32_t STUDIO_VERSION = 49;
// name holds at most this many characters before its terminating zero.
constexpr int STUDIO_NAME_MAX_CHARS = 62;
// Has to equal sizeof(studiohdr_t), which is asserted below. The first byte after both headers is
// therefore 408 + 256 = 664.
constexpr int32_t STUDIOHDR2_FILE_OFFSET = 408;

// clang-format off
#define TQ_STUDIOHDR2_FIELDS(F, A, W, U, E)                      \
    F(INT,   int32_t, numsrcbonetransform, VAL)               \
    F(INT,   int32_t, srcbonetransformindex, OFS)             \
    F(INT,   int32_t, illumpositionattachmentindex, VAL)      \
    F(FLOAT, float,   flMaxEyeDeflection, VAL)                \
    F(INT,   int32_t, linearboneindex, OFS)                   \
    F(INT,   int32_t, sznameindex, OFS)                       \
    F(INT,   int32_t, m_nBoneFlexDriverCount, OFS)            \
    F(INT,   int32_t, m_nBoneFlexDriverIndex, OFS)            \
    F(INT,   int32_t, clothoffset, OFS)                       \
    F(INT,   int32_t, numbodygrouppresets, VAL)               \
    F(INT,   int32_t, bodygrouppresetindex, OFS)              \
    U(int32_t, unused3, 1)                                    \
    F(INT64, RecordInt64, virtualModel, VAL)                  \
    F(INT64, RecordInt64, animblockModel, VAL)                \
    F(INT64, RecordInt64, pVertexBase, VAL)                   \
    F(INT64, RecordInt64, pIndexBase, VAL)                    \
    A(INT,   int32_t, reserved, 44, VAL)
// clang-format on

// Extension header; its offsets count from its own start, except clothoffset,
// which counts from the clothoffset field itself.
struct studiohdr2_t {
    // The order of the field list is the order of the bytes in the file. Inserting, removing or
    // resizing an entry shifts whatever follows it, so new data has to come out of the reserved
    // words instead.
    TQ_RECORD_MEMBERS(TQ_STUDIOHDR2_FIELDS)

    TQ_RECORD_ARRAY(mstudiosrcbonetransform_t, pSrcBonetransform, numsrcbonetransform, srcbonetransformindex)
    TQ_RECORD_ARRAY(mstudioboneflexdriver_t, pBoneFlexDriver, m_nBoneFlexDriverCount, m_nBoneFlexDriverIndex)
    TQ_RECORD_STRING(pszName, sznameindex)

    // Null when the model has no linear bone table.
    const mstudiolinearbone_t* pLinearBones() const {
        // Zero has to be tested first, because adding it would return this header's own bytes as a
        // bone table. The cast to a byte pointer matters too: the offset counts bytes, while
        // arithmetic on a studiohdr2_t pointer would step 256 bytes at a time. An offset of 256
        // gives the first byte after this header, file offset 664.
        return linearboneindex ? reinterpret_cast<const mstudiolinearbone_t*>(
                                     reinterpret_cast<const uint8_t*>(this) + linearboneindex)
                               : nullptr;
    }
    // Null when the model has no cloth.
    const uint8_t* pClothData() const {
        // The base is the address of the field, not of the struct. The field sits at byte 32, so a
        // stored 224 leads to 32 + 224 = 256, the end of this header. Code that writes the offset
        // has to subtract the field's position in the same way.
        return clothoffset ? reinterpret_cast<const uint8_t*>(&clothoffset) + clothoffset : nullptr;
    }

};
// Takes the same list as the struct, so the description and the members cannot drift apart.
TQ_RECORD_DATADESC(studiohdr2_t, TQ_STUDIOHDR2_FIELDS)

static_assert(sizeof(studiohdr2_t) == 256);
// Five 4-byte fields come before it: 5 * 4 = 20.
static_assert(offsetof(studiohdr2_t, sznameindex) == 20);
// This position is part of the meaning of the stored value, since the cloth offset is measured
// from here. Moving the field would redirect the offset even if its value stayed the same.
static_assert(offsetof(studiohdr2_t, clothoffset) == 32);
// The body group presets keep the usual pair form, the count here and the offset in the next word.
static_assert(offsetof(studiohdr2_t, numbodygrouppresets) == 36);
static_assert(offsetof(studiohdr2_t, bodygrouppresetindex) == 40);
// The unused word at byte 44 fills the gap after bodygrouppresetindex, so the four 64-bit fields
// start at a multiple of eight.
static_assert(offsetof(studiohdr2_t, virtualModel) == 48);
// The last of the four 64-bit fields: 48 + 3 * 8 = 72.
static_assert(offsetof(studiohdr2_t, pIndexBase) == 72);
// The 44 reserved words take 44 * 4 = 176 bytes, and 80 + 176 = 256 completes the record. A new
// 4-byte field placed here has to shorten the array by one.
static_assert(offsetof(studiohdr2_t, reserved) == 80);

// clang-format off
#define TQ_STUDIOHDR_FIELDS(F, A, W, U, E)                       \
    F(INT,    int32_t, id, VAL)                               \
    F(INT,    int32_t, version, VAL)                          \
    F(INT,    int32_t, checksum, VAL)                         \
    A(CHAR,   char,    name, 64, VAL)                         \
    F(INT,    int32_t, length, VAL)                           \
    F(VECTOR, Vector,  eyeposition, VAL)                      \
    F(VECTOR, Vector,  illumposition, VAL)                    \
    F(VECTOR, Vector,  hull_min, VAL)                         \
    F(VECTOR, Vector,  hull_max, VAL)                         \
    F(VECTOR, Vector,  view_bbmin, VAL)                       \
    F(VECTOR, Vector,  view_bbmax, VAL)                       \
    F(INT,    int32_t, flags, VAL)                            \
    F(INT,    int32_t, numbones, VAL)                         \
    F(INT,    int32_t, boneindex, OFS)                        \
    F(INT,    int32_t, numbonecontrollers, VAL)               \
    F(INT,    int32_t, bonecontrollerindex, OFS)              \
    F(INT,    int32_t, numhitboxsets, VAL)                    \
    F(INT,    int32_t, hitboxsetindex, OFS)                   \
    F(INT,    int32_t, numlocalanim, VAL)                     \
    F(INT,    int32_t, localanimindex, OFS)                   \
    F(INT,    int32_t, numlocalseq, VAL)                      \
    F(INT,    int32_t, localseqindex, OFS)                    \
    F(INT,    int32_t, activitylistversion, VAL)              \
    F(INT,    int32_t, eventsindexed, VAL)                    \
    F(INT,    int32_t, numtextures, VAL)                      \
    F(INT,    int32_t, textureindex, OFS)                     \
    F(INT,    int32_t, numcdtextures, VAL)                    \
    F(INT,    int32_t, cdtextureindex, OFS)                   \
    F(INT,    int32_t, numskinref, VAL)                       \
    F(INT,    int32_t, numskinfamilies, VAL)                  \
    F(INT,    int32_t, skinindex, OFS)                        \
    F(INT,    int32_t, numbodyparts, VAL)                     \
    F(INT,    int32_t, bodypartindex, OFS)                    \
    F(INT,    int32_t, numlocalattachments, VAL)              \
    F(INT,    int32_t, localattachmentindex, OFS)             \
    F(INT,    int32_t, numlocalnodes, VAL)                    \
    F(INT,    int32_t, localnodeindex, OFS)                   \
    F(INT,    int32_t, localnodenameindex, OFS)               \
    F(INT,    int32_t, numflexdesc, VAL)                      \
    F(INT,    int32_t, flexdescindex, OFS)                    \
    F(INT,    int32_t, numflexcontrollers, VAL)               \
    F(INT,    int32_t, flexcontrollerindex, OFS)              \
    F(INT,    int32_t, numflexrules, VAL)                     \
    F(INT,    int32_t, flexruleindex, OFS)                    \
    F(INT,    int32_t, numikchains, VAL)                      \
    F(INT,    int32_t, ikchainindex, OFS)                     \
    F(INT,    int32_t, nummouths, VAL)                        \
    F(INT,    int32_t, mouthindex, OFS)                       \
    F(INT,    int32_t, numlocalposeparameters, VAL)           \
    F(INT,    int32_t, localposeparamindex, OFS)              \
    F(INT,    int32_t, surfacepropindex, OFS)                 \
    F(INT,    int32_t, keyvalueindex, OFS)                    \
    F(INT,    int32_t, keyvaluesize, VAL)                     \
    F(INT,    int32_t, numlocalikautoplaylocks, VAL)          \
    F(INT,    int32_t, localikautoplaylockindex, OFS)         \
    F(FLOAT,  float,   mass, VAL)                             \
    F(INT,    int32_t, contents, VAL)                         \
    F(INT,    int32_t, numincludemodels, VAL)                 \
    F(INT,    int32_t, includemodelindex, OFS)                \
    F(INT,    int32_t, unused_virtualModel, VAL)              \
    F(INT,    int32_t, szanimblocknameindex, OFS)             \
    F(INT,    int32_t, numanimblocks, VAL)                    \
    F(INT,    int32_t, animblockindex, OFS)                   \
    F(INT,    int32_t, unused_animblockModel, VAL)            \
    F(INT,    int32_t, bonetablebynameindex, OFS)             \
    F(INT,    int32_t, unused_pVertexBase, VAL)               \
    F(INT,    int32_t, unused_pIndexBase, VAL)                \
    F(CHAR,   uint8_t, constdirectionallightdot, VAL)         \
    F(CHAR,   uint8_t, rootLOD, VAL)                          \
    F(CHAR,   uint8_t, numAllowedRootLODs, VAL)               \
    F(CHAR,   uint8_t, unused, VAL)                           \
    F(INT,    int32_t, unused4, OFS)                          \
    F(INT,    int32_t, numflexcontrollerui, VAL)              \
    F(INT,    int32_t, flexcontrolleruiindex, OFS)            \
    F(FLOAT,  float,   flVertAnimFixedPointScale, VAL)        \
    F(INT,    int32_t, surfacepropLookup, VAL)                \
    F(INT,    int32_t, studiohdr2index, OFS)                  \
    F(INT,    int32_t, unused2, VAL)
// clang-format on

// Main header of a compiled model (and of an animation-block file).
struct studiohdr_t {
    // The struct may hold nothing but the listed fields. The member functions below take no room
    // in it, but a virtual function or an extra data member would change the size and break the
    // match with the file.
    TQ_RECORD_MEMBERS(TQ_STUDIOHDR_FIELDS)

    TQ_RECORD_ARRAY(mstudiobone_t, pBone, numbones, boneindex)
    TQ_RECORD_ARRAY(mstudiobonecontroller_t, pBonecontroller, numbonecontrollers, bonecontrollerindex)
    TQ_RECORD_ARRAY(mstudiohitboxset_t, pHitboxSet, numhitboxsets, hitboxsetindex)
    TQ_RECORD_ARRAY(mstudioattachment_t, pLocalAttachment, numlocalattachments, localattachmentindex)
    TQ_RECORD_ARRAY(mstudioikchain_t, pIKChain, numikchains, ikchainindex)
    TQ_RECORD_ARRAY(mstudiomouth_t, pMouth, nummouths, mouthindex)
    // String offsets (from the file start) of the texture search folders.
    TQ_RECORD_ARRAY(int32_t, pCdtextureIndex, numcdtextures, cdtextureindex)
    // String offsets (from the file start) of the transition-graph node names.
    TQ_RECORD_ARRAY(int32_t, pLocalNodeNameIndex, numlocalnodes, localnodenameindex)
    // Bone numbers sorted by bone name, one byte each.
    TQ_RECORD_ARRAY(uint8_t, pBonetableSortedByName, numbones, bonetablebynameindex)
    TQ_RECORD_STRING(pszSurfaceProp, surfacepropindex)
    TQ_RECORD_STRING(pszAnimBlockName, szanimblocknameindex)

    const char* pszName() const { return name; }

    // The skin table: numskinfamilies rows of numskinref texture numbers.
    const int16_t* pSkinref(int family) const {
        // The cast to int16_t happens before the row is added, so skinindex counts bytes while
        // family * numskinref counts table entries. With numskinref 3, family 2 starts six
        // entries, or 12 bytes, after the start of the table. The family is not range checked
        // here; callers keep it from 0 to numskinfamilies - 1.
        return reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(this) + skinindex) +
               family * numskinref;
    }
    // Key-value text of keyvaluesize bytes (its terminating zero included);
    // null when there is none.
    const char* KeyValueText() const {
        // The size decides, not the offset. Because the size includes the terminating zero, a text
        // that is present but empty has size 1 and still gives a pointer.
        return keyvaluesize ? reinterpret_cast<const char*>(this) + keyvalueindex : nullptr;
    }
    // There is no null result for a zero offset: it would give the main header's own first bytes
    // read as the extension header. Use it only where studiohdr2index has been set.
    const studiohdr2_t* pStudioHdr2() const {
        return reinterpret_cast<const studiohdr2_t*>(reinterpret_cast<const uint8_t*>(this) + studiohdr2index);
    }
    // Writable form for filling in the extension header. It also goes through studiohdr2index, so
    // that field has to be stored before the first call, and the buffer has to reach at least 256
    // bytes past that offset.
    studiohdr2_t* pStudioHdr2() {
        return reinterpret_cast<studiohdr2_t*>(reinterpret_cast<uint8_t*>(this) + studiohdr2index);
    }

    // Number of sequences of the model. A model with include models gets
    // further sequences from them at run time; the compiler never merges
    // include models, so only the model's own are counted.
    int SequenceCount() const { return numlocalseq; }

};
TQ_RECORD_DATADESC(studiohdr_t, TQ_STUDIOHDR_FIELDS)

static_assert(sizeof(studiohdr_t) == 408);
// The name fills bytes 12 to 75. The longest allowed name, 62 characters, takes 63 of its 64 bytes
// with the terminating zero.
static_assert(offsetof(studiohdr_t, name) == 12);
static_assert(offsetof(studiohdr_t, length) == 76);
// Six vectors of 12 bytes start here and take 72 bytes, which puts flags at 80 + 72 = 152.
static_assert(offsetof(studiohdr_t, eyeposition) == 80);
// The sixth vector of the run: 80 + 5 * 12 = 140.
static_assert(offsetof(studiohdr_t, view_bbmax) == 140);
static_assert(offsetof(studiohdr_t, flags) == 152);
// From here on the header is mostly counts, each followed by the offset of its array.
static_assert(offsetof(studiohdr_t, numbones) == 156);
static_assert(offsetof(studiohdr_t, numlocalseq) == 188);
static_assert(offsetof(studiohdr_t, localseqindex) == 192);
// Two plain words, activitylistversion and eventsindexed, separate the sequence pair from the
// texture pair, hence 192 + 4 + 8 = 204.
static_assert(offsetof(studiohdr_t, numtextures) == 204);
// The skin table has two dimensions, so two counts come before its single offset: numskinref at
// 220 and numskinfamilies at 224.
static_assert(offsetof(studiohdr_t, skinindex) == 228);
static_assert(offsetof(studiohdr_t, numbodyparts) == 232);
// The nodes have one count at 248 and two offsets, 252 for the node data and 256 for the names.
static_assert(offsetof(studiohdr_t, localnodenameindex) == 256);
static_assert(offsetof(studiohdr_t, surfacepropindex) == 308);
// Here the offset comes before the size: keyvalueindex is at 312.
static_assert(offsetof(studiohdr_t, keyvaluesize) == 316);
static_assert(offsetof(studiohdr_t, mass) == 328);
static_assert(offsetof(studiohdr_t, numincludemodels) == 336);
static_assert(offsetof(studiohdr_t, szanimblocknameindex) == 348);
// This offset has no count of its own. The table holds one byte for each bone, so numbones gives
// its length.
static_assert(offsetof(studiohdr_t, bonetablebynameindex) == 364);
// Four single-byte fields share this word, at bytes 376 to 379. Changing one of them to a wider
// type would move everything after it.
static_assert(offsetof(studiohdr_t, constdirectionallightdot) == 376);
static_assert(offsetof(studiohdr_t, unused) == 379);
static_assert(offsetof(studiohdr_t, unused4) == 380);
static_assert(offsetof(studiohdr_t, flVertAnimFixedPointScale) == 392);
static_assert(offsetof(studiohdr_t, surfacepropLookup) == 396);
// pStudioHdr2 reads its offset from here. For a file with the extension header directly behind
// this one the value is 408.
static_assert(offsetof(studiohdr_t, studiohdr2index) == 400);
// The last word: 404 + 4 = 408, so the record ends without padding.
static_assert(offsetof(studiohdr_t, unused2) == 404);
