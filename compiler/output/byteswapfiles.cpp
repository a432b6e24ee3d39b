/*
 * Turns finished little-endian model files into byte-swapped Xbox 360 copies. For the .phy, .vvd,
 * .vtx and .mdl formats a planner walks the input through a Walker and collects steps in a
 * SwapPlan; only when the whole walk succeeds does ApplySwapPlan copy the file and swap the
 * planned runs. Counts and offsets are thus read from the input before anything is swapped. Bytes
 * that no step covers, such as strings, are copied unchanged. The animation-block file has a fixed
 * layout and gets its plan without a walk. WriteXbox360Copies drives the four planned formats for
 * one model.
 */
#include "compiler/output/byteswapfiles.h"

#include "compiler/output/records/optimisedmesh.h"
#include "compiler/output/records/physicsfile.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiobones.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/records/studioprocbones.h"
#include "compiler/output/records/vertexfile.h"
#include "compiler/output/vtxreader.h"
#include "compiler/output/vtxvvd.h"
#include "compiler/state/compileoptions.h"
#include "compiler/state/mdlerror.h"
#include "foundation/byteswap.h"
#include "foundation/cmdlib.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace OptimisedMesh;

namespace {

// Walks a little-endian image, reading values at checked positions and
// adding plan steps only for runs wholly inside it.
class Walker {
public:
    // The walker keeps only a pointer to the image and to the plan, so both must outlive it.
    Walker(const void* data, size_t size, SwapPlan* plan)
        : m_data(static_cast<const uint8_t*>(data)), m_size(int64_t(size)), m_plan(plan) {}

    // The room left is found by subtraction, after the position is known to be at most the size,
    // so no sum can overflow. In a file of 100 bytes, 10 bytes at 90 are inside, 11 are not, and
    // an empty run at 100 is.
    bool Inside(int64_t position, int64_t bytes) const {
        return position >= 0 && bytes >= 0 && position <= m_size && bytes <= m_size - position;
    }
    // Reads a record; false when it is not inside.
    template <class T>
    bool Read(int64_t position, T* out) {
        // Copied out instead of being read in place, because packed records such as the 9-byte
        // mesh headers lie at unaligned positions.
        if (!Inside(position, sizeof(T))) return Fail("a record lies outside the file");
        std::memcpy(static_cast<void*>(out), m_data + position, sizeof(T));
        return true;
    }
    // Plans count records of T described by description at position.
    template <class T>
    bool Records(int64_t position, int64_t count, const DataDescription& description) {
        // Bounding the count by the file size first keeps the product below from overflowing. An
        // empty array passes, but its position must still lie within the file, so an unused offset
        // has to be something like 0 and not a random value.
        if (count < 0 || count > m_size || !Inside(position, count * int64_t(sizeof(T))))
            return Fail("a record array lies outside the file");
        if (!Spend(count)) return false;
        m_plan->Records(position, description, int32_t(sizeof(T)), count);
        return true;
    }
    bool Values(int64_t position, int32_t unitSize, int64_t count) {
        if (count < 0 || count > m_size || !Inside(position, count * unitSize))
            return Fail("a value array lies outside the file");
        // A run of plain values costs one unit whatever its length, while Records pays for each
        // record.
        if (!Spend(1)) return false;
        m_plan->Values(position, unitSize, count);
        return true;
    }
    // Keeps only the first reason, which is nearest to the cause. It returns false so that callers
    // can fail and report in one expression.
    bool Fail(const char* why) {
        if (m_why.empty()) m_why = why;
        return false;
    }
    const std::string& Why() const { return m_why; }

private:
    // Records that point at the same children many times over could make
    // a plan far larger than the file; a well-formed file never needs more
    // steps than it has bytes.
    bool Spend(int64_t records) {
        // For a file of 1000 bytes the planners set a budget of 1064. If 20 records all pointed at
        // the same 60 children, they would ask for 1200 and the walk would stop, although each
        // single array lies inside the file.
        m_budget -= records;
        return m_budget >= 0 || Fail("records refer to each other more often than the file can hold");
    }
    const uint8_t* m_data;
    int64_t m_size;
    SwapPlan* m_plan;
    int64_t m_budget = 0;
    std::string m_why;

public:
    // Must be called before anything is planned: the budget starts at 0, so the first non-empty
    // array would otherwise be refused.
    void SetBudget(int64_t budget) { m_budget = budget; }
};

// Passes `ok` through, so a planner can end with it. The caller's text is written only on failure,
// and `why` may be null.
bool Finish(Walker& walker, bool ok, std::string* why) {
    if (!ok && why) *why = walker.Why().empty() ? "malformed file" : walker.Why();
    return ok;
}

// Returns the number of bytes written, or 0 on failure, in which case the output has not been
// touched. Swapping keeps the length, so a capacity equal to the input size is enough and the
// result is that size. An empty or refused input both come back as 0.
int SwapWithPlan(bool (*planner)(const void*, size_t, SwapPlan*, std::string*), void* output, int capacity,
                 const void* input, int size) {
    if (!output || !input || size < 0 || capacity < size) return 0;
    SwapPlan plan;
    std::string why;
    if (!planner(input, size_t(size), &plan, &why)) {
        Msg("%s\n", why.c_str());
        return 0;
    }
    ApplySwapPlan(plan, output, input, size_t(size));
    return size;
}

}  // namespace

// The two buffers must be either the same one or fully separate; only the first case is given a
// copy.
void ApplySwapPlan(const SwapPlan& plan, void* dest, const void* src, size_t size) {
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    // Steps may overlap (a record and a run inside it): always swap from an
    // untouched source.
    std::vector<uint8_t> copy;
    if (out == in) {
        copy.assign(in, in + size);
        in = copy.data();
    }
    // Copying everything first carries over the bytes that no step covers.
    std::memcpy(out, in, size);
    // Steps read from `in` and write to `out`, so bytes covered twice are swapped twice from the
    // original and not swapped back; the later step decides their final value. A step without a
    // description is a run of equal units, such as 2-byte indices.
    for (const SwapStep& step : plan.steps) {
        if (step.description)
            ByteSwap_SwapDataDescArray(BYTESWAP_FLAG_SWAP, out + step.position, in + step.position, *step.description,
                                       step.stride, int(step.count));
        else
            ByteSwap_SwapBuffer(BYTESWAP_FLAG_SWAP, out + step.position, in + step.position, step.unitSize,
                                int(step.count));
    }
}

// --- optimised-mesh file

bool PlanOptimisedMeshSwap(const void* data, size_t size, SwapPlan* plan, std::string* why) {
    // A plan that is used again must not keep the steps of an earlier file.
    plan->steps.clear();
    // The reader checks every count, offset and index range first.
    VtxReadFile read;
    // Only the outcome of this check is used; the walk below reads the headers again to find the
    // positions to swap.
    if (!ReadOptimisedMeshFile(data, size, &read, why)) return false;
    Walker w(data, size, plan);
    w.SetBudget(int64_t(size) + 64);
    FileHeader_t h;
    bool ok = w.Read(0, &h) && w.Records<FileHeader_t>(0, 1, TQ_DATADESC(FileHeader_t));
    ok = ok && w.Records<BodyPartHeader_t>(h.bodyPartOffset, h.numBodyParts, TQ_DATADESC(BodyPartHeader_t));
    // The nested loops follow the file's tree from body part through model, LOD, mesh and strip
    // group to strip. An offset is relative to the record that holds it, so the position of the
    // parent is carried down. Testing `ok` in each loop condition ends all levels at the first
    // failure.
    for (int32_t p = 0; ok && p < h.numBodyParts; ++p) {
        // The literal strides in this walk (8, 12, 9, 33 and 35) must equal the sizeof of the
        // packed record they step over, because Records plans with sizeof. Otherwise headers would
        // be read at places other than those swapped. Here body part 2 lies 16 bytes after the
        // first.
        const int64_t partAt = h.bodyPartOffset + int64_t(p) * 8;
        BodyPartHeader_t part;
        ok = w.Read(partAt, &part) &&
             w.Records<ModelHeader_t>(partAt + part.modelOffset, part.numModels, TQ_DATADESC(ModelHeader_t));
        for (int32_t m = 0; ok && m < part.numModels; ++m) {
            const int64_t modelAt = partAt + part.modelOffset + int64_t(m) * 8;
            ModelHeader_t model;
            ok = w.Read(modelAt, &model) &&
                 w.Records<ModelLODHeader_t>(modelAt + model.lodOffset, model.numLODs, TQ_DATADESC(ModelLODHeader_t));
            for (int32_t l = 0; ok && l < model.numLODs; ++l) {
                const int64_t lodAt = modelAt + model.lodOffset + int64_t(l) * 12;
                ModelLODHeader_t lod;
                ok = w.Read(lodAt, &lod) &&
                     w.Records<MeshHeader_t>(lodAt + lod.meshOffset, lod.numMeshes, TQ_DATADESC(MeshHeader_t));
                for (int32_t k = 0; ok && k < lod.numMeshes; ++k) {
                    const int64_t meshAt = lodAt + lod.meshOffset + int64_t(k) * 9;
                    MeshHeader_t mesh;
                    ok = w.Read(meshAt, &mesh) &&
                         w.Records<StripGroupHeader_t>(meshAt + mesh.stripGroupHeaderOffset, mesh.numStripGroups,
                                                       TQ_DATADESC(StripGroupHeader_t));
                    for (int32_t gi = 0; ok && gi < mesh.numStripGroups; ++gi) {
                        const int64_t groupAt = meshAt + mesh.stripGroupHeaderOffset + int64_t(gi) * 33;
                        StripGroupHeader_t g;
                        // Vertices and strips mix field sizes and need a description, while both
                        // index lists are plain 2-byte values.
                        ok = w.Read(groupAt, &g) &&
                             w.Records<Vertex_t>(groupAt + g.vertOffset, g.numVerts, TQ_DATADESC(Vertex_t)) &&
                             w.Values(groupAt + g.indexOffset, 2, g.numIndices) &&
                             w.Values(groupAt + g.topologyOffset, 2, g.numTopologyIndices) &&
                             w.Records<StripHeader_t>(groupAt + g.stripOffset, g.numStrips, TQ_DATADESC(StripHeader_t));
                        for (int32_t s = 0; ok && s < g.numStrips; ++s) {
                            const int64_t stripAt = groupAt + g.stripOffset + int64_t(s) * 35;
                            StripHeader_t strip;
                            ok = w.Read(stripAt, &strip) &&
                                 w.Records<BoneStateChangeHeader_t>(stripAt + strip.boneStateChangeOffset,
                                                                    strip.numBoneStateChanges,
                                                                    TQ_DATADESC(BoneStateChangeHeader_t));
                        }
                    }
                }
            }
        }
    }
    ok = ok && w.Records<MaterialReplacementListHeader_t>(h.materialReplacementListOffset, h.numLODs,
                                                         TQ_DATADESC(MaterialReplacementListHeader_t));
    // There is one replacement list per LOD, and its replacements are found relative to the list's
    // own record.
    for (int32_t l = 0; ok && l < h.numLODs; ++l) {
        const int64_t listAt = h.materialReplacementListOffset + int64_t(l) * 8;
        MaterialReplacementListHeader_t list;
        ok = w.Read(listAt, &list) &&
             w.Records<MaterialReplacementHeader_t>(listAt + list.replacementOffset, list.numReplacements,
                                                    TQ_DATADESC(MaterialReplacementHeader_t));
    }
    return Finish(w, ok, why);
}

// --- vertex file

bool PlanVertexFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why) {
    plan->steps.clear();
    Walker w(data, size, plan);
    w.SetBudget(int64_t(size) + 64);
    vertexFileHeader_t h;
    bool ok = w.Read(0, &h);
    // Identity and version are tested before any count or offset of the header is used, since
    // those mean nothing in another kind of file.
    if (ok && (h.id != MODEL_VERTEX_FILE_ID || h.version != MODEL_VERTEX_FILE_VERSION))
        ok = w.Fail("not an IDSV version 4 vertex file");
    // Every LOD's vertices are in the arrays, not only LOD 0's.
    std::string arrayWhy;
    // A negative count signals failure, with the reason in arrayWhy. It stays 0 when the header
    // was already refused, and the first reason is then kept.
    const int64_t count = ok ? VvdVertexArrayCount(h, size, &arrayWhy) : 0;
    if (ok && count < 0) ok = w.Fail(arrayWhy.c_str());
    // Tangents have four floats for each vertex, so 1000 vertices give 4000 values of 4 bytes.
    ok = ok && w.Records<vertexFileHeader_t>(0, 1, TQ_DATADESC(vertexFileHeader_t)) &&
         w.Records<vertexFileFixup_t>(h.fixupTableStart, h.numFixups, TQ_DATADESC(vertexFileFixup_t)) &&
         w.Records<mstudiovertex_t>(h.vertexDataStart, count, TQ_DATADESC(mstudiovertex_t)) &&
         w.Values(h.tangentDataStart, 4, count * 4);
    return Finish(w, ok, why);
}

// --- collision file

bool PlanPhysicsFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why) {
    plan->steps.clear();
    Walker w(data, size, plan);
    w.SetBudget(int64_t(size) + 64);
    phyheader_t h;
    bool ok = w.Read(0, &h) && w.Records<phyheader_t>(0, 1, TQ_DATADESC(phyheader_t));
    // The header's size field is also where the first solid begins, so a value smaller than the
    // header would make the walk swap header bytes as solid data.
    if (ok && (h.size < int32_t(sizeof h) || h.solidCount < 0)) ok = w.Fail("bad collision file header");
    int64_t at = h.size;
    for (int32_t s = 0; ok && s < h.solidCount; ++s) {
        // A solid is preceded by its length, which does not count itself. With a length of 100 at
        // position 16, the solid begins at 20 and the next length is at 120. A length of zero or
        // less has no data behind it, so only the length itself is planned.
        int32_t bytes = 0;
        ok = w.Read(at, &bytes) && w.Values(at, 4, 1);
        at += 4;
        if (!ok || bytes <= 0) continue;
        // A serialised solid is its 4-byte magic, then 4-byte values only
        // (counts, floats, indices).
        if (bytes % 4 != 0 || bytes < 52 || !w.Inside(at, bytes)) {
            ok = w.Fail("a collision solid lies outside the file");
            break;
        }
        // The magic keeps its byte order, so swapping starts 4 bytes in: a solid of 100 bytes
        // gives 24 values.
        ok = w.Values(at + 4, 4, (bytes - 4) / 4);
        at += bytes;
    }
    // The key-value text that follows is copied as it is.
    return Finish(w, ok, why);
}

// --- model file

namespace {

// Follows the offset that SetProcedure stored, relative to the bone's record; 0 means there is
// nothing to plan. The type decides which record lies there, so an unknown type fails the whole
// file, as its data could not be swapped correctly.
bool PlanProceduralBone(Walker& w, int64_t boneAt, const mstudiobone_t& bone) {
    if (!bone.procindex) return true;
    const int64_t at = boneAt + bone.procindex;
    switch (bone.proctype) {
        case STUDIO_PROC_AXISINTERP:
            return w.Records<mstudioaxisinterpbone_t>(at, 1, TQ_DATADESC(mstudioaxisinterpbone_t));
        case STUDIO_PROC_QUATINTERP: {
            mstudioquatinterpbone_t q;
            // The record is read first because it holds the count and offset of its triggers, and
            // that offset is relative to the record.
            return w.Read(at, &q) && w.Records<mstudioquatinterpbone_t>(at, 1, TQ_DATADESC(mstudioquatinterpbone_t)) &&
                   w.Records<mstudioquatinterpinfo_t>(at + q.triggerindex, q.numtriggers,
                                                      TQ_DATADESC(mstudioquatinterpinfo_t));
        }
        case STUDIO_PROC_AIMATBONE:
        case STUDIO_PROC_AIMATATTACH:
            return w.Records<mstudioaimatbone_t>(at, 1, TQ_DATADESC(mstudioaimatbone_t));
        case STUDIO_PROC_JIGGLE:
            return w.Records<mstudiojigglebone_t>(at, 1, TQ_DATADESC(mstudiojigglebone_t));
        case STUDIO_PROC_POINT_CONSTRAINT:
        case STUDIO_PROC_ORIENT_CONSTRAINT:
        case STUDIO_PROC_PARENT_CONSTRAINT: {
            mstudioconstraint_t c;
            return w.Read(at, &c) && w.Records<mstudioconstraint_t>(at, 1, TQ_DATADESC(mstudioconstraint_t)) &&
                   w.Records<mstudioconstrainttarget_t>(at + c.m_nTargetIndex, c.m_nTargetCount,
                                                        TQ_DATADESC(mstudioconstrainttarget_t));
        }
        // The aim constraint needs its own case because its record has more fields than the other
        // constraints; the target list has the same form.
        case STUDIO_PROC_AIM_CONSTRAINT: {
            mstudioaimconstraint_t c;
            return w.Read(at, &c) && w.Records<mstudioaimconstraint_t>(at, 1, TQ_DATADESC(mstudioaimconstraint_t)) &&
                   w.Records<mstudioconstrainttarget_t>(at + c.m_nTargetIndex, c.m_nTargetCount,
                                                        TQ_DATADESC(mstudioconstrainttarget_t));
        }
        default:
            return w.Fail("unknown procedural bone type");
    }
}

// Plans the sections that the main header points to. Offsets in that header count from the start
// of the file, while those in a nested record count from that record. The usual pattern is to plan
// an array whole and then read its records one by one to reach their children.
bool PlanModelSections(Walker& w, const studiohdr_t& h) {
    bool ok = true;
    // Bones and what hangs off them.
    ok = ok && w.Records<mstudiobone_t>(h.boneindex, h.numbones, TQ_DATADESC(mstudiobone_t));
    for (int32_t b = 0; ok && b < h.numbones; ++b) {
        const int64_t at = h.boneindex + int64_t(b) * int64_t(sizeof(mstudiobone_t));
        mstudiobone_t bone;
        ok = w.Read(at, &bone) && PlanProceduralBone(w, at, bone);
    }
    ok = ok && w.Records<mstudiobonecontroller_t>(h.bonecontrollerindex, h.numbonecontrollers,
                                                 TQ_DATADESC(mstudiobonecontroller_t));
    ok = ok && w.Records<mstudiohitboxset_t>(h.hitboxsetindex, h.numhitboxsets, TQ_DATADESC(mstudiohitboxset_t));
    for (int32_t s = 0; ok && s < h.numhitboxsets; ++s) {
        const int64_t at = h.hitboxsetindex + int64_t(s) * int64_t(sizeof(mstudiohitboxset_t));
        mstudiohitboxset_t set;
        ok = w.Read(at, &set) && w.Records<mstudiobbox_t>(at + set.hitboxindex, set.numhitboxes, TQ_DATADESC(mstudiobbox_t));
    }
    // Animations: frames in the .mdl only for block 0.
    ok = ok && w.Records<mstudioanimdesc_t>(h.localanimindex, h.numlocalanim, TQ_DATADESC(mstudioanimdesc_t));
    for (int32_t a = 0; ok && a < h.numlocalanim; ++a) {
        const int64_t at = h.localanimindex + int64_t(a) * int64_t(sizeof(mstudioanimdesc_t));
        mstudioanimdesc_t anim;
        ok = w.Read(at, &anim) &&
             w.Records<mstudiomovement_t>(at + anim.movementindex, anim.nummovements, TQ_DATADESC(mstudiomovement_t)) &&
             w.Records<mstudioikrule_t>(at + anim.ikruleindex, anim.numikrules, TQ_DATADESC(mstudioikrule_t));
        for (int32_t r = 0; ok && r < anim.numikrules; ++r) {
            const int64_t ruleAt = at + anim.ikruleindex + int64_t(r) * int64_t(sizeof(mstudioikrule_t));
            mstudioikrule_t rule;
            ok = w.Read(ruleAt, &rule) &&
                 w.Records<mstudioikerror_t>(ruleAt + rule.errorindex, rule.numerrors, TQ_DATADESC(mstudioikerror_t));
        }
        // Frames in a numbered block are in the .ani and are not part of this image, so only block
        // 0 is followed, and an offset of 0 means no frames. The product is taken in 64 bits: 1000
        // frames of 50 bones are 50000 records.
        if (ok && anim.animblock == 0 && anim.animindex != 0)
            ok = w.Records<mstudioanimframebone_t>(at + anim.animindex, int64_t(anim.numframes) * anim.numbones,
                                                   TQ_DATADESC(mstudioanimframebone_t));
    }
    ok = ok && w.Records<mstudioseqdesc_t>(h.localseqindex, h.numlocalseq, TQ_DATADESC(mstudioseqdesc_t));
    for (int32_t q = 0; ok && q < h.numlocalseq; ++q) {
        const int64_t at = h.localseqindex + int64_t(q) * int64_t(sizeof(mstudioseqdesc_t));
        mstudioseqdesc_t seq;
        // The blend table holds 2-byte animation numbers, hence a plain value run among the record
        // arrays.
        ok = w.Read(at, &seq) &&
             w.Records<mstudioevent_t>(at + seq.eventindex, seq.numevents, TQ_DATADESC(mstudioevent_t)) &&
             w.Values(at + seq.animindexindex, 2, seq.numblends) &&
             w.Records<mstudioiklock_t>(at + seq.iklockindex, seq.numiklocks, TQ_DATADESC(mstudioiklock_t)) &&
             w.Records<mstudioautolayer_t>(at + seq.autolayerindex, seq.numautolayers, TQ_DATADESC(mstudioautolayer_t));
    }
    // Textures and skins.
    ok = ok && w.Records<mstudiotexture_t>(h.textureindex, h.numtextures, TQ_DATADESC(mstudiotexture_t)) &&
         w.Values(h.cdtextureindex, 4, h.numcdtextures) &&
         w.Values(h.skinindex, 2, int64_t(h.numskinfamilies) * h.numskinref);
    // Body parts, models, meshes, eyeballs.
    ok = ok && w.Records<mstudiobodyparts_t>(h.bodypartindex, h.numbodyparts, TQ_DATADESC(mstudiobodyparts_t));
    for (int32_t p = 0; ok && p < h.numbodyparts; ++p) {
        const int64_t partAt = h.bodypartindex + int64_t(p) * int64_t(sizeof(mstudiobodyparts_t));
        mstudiobodyparts_t part;
        ok = w.Read(partAt, &part) &&
             w.Records<mstudiomodel_t>(partAt + part.modelindex, part.nummodels, TQ_DATADESC(mstudiomodel_t));
        for (int32_t m = 0; ok && m < part.nummodels; ++m) {
            const int64_t modelAt = partAt + part.modelindex + int64_t(m) * int64_t(sizeof(mstudiomodel_t));
            mstudiomodel_t model;
            ok = w.Read(modelAt, &model) &&
                 w.Records<mstudiomesh_t>(modelAt + model.meshindex, model.nummeshes, TQ_DATADESC(mstudiomesh_t)) &&
                 w.Records<mstudioeyeball_t>(modelAt + model.eyeballindex, model.numeyeballs,
                                             TQ_DATADESC(mstudioeyeball_t));
            for (int32_t k = 0; ok && k < model.nummeshes; ++k) {
                mstudiomesh_t mesh;
                ok = w.Read(modelAt + model.meshindex + int64_t(k) * int64_t(sizeof(mstudiomesh_t)), &mesh);
                const int64_t meshAt = modelAt + model.meshindex + int64_t(k) * int64_t(sizeof(mstudiomesh_t));
                // The flexes hang on the mesh, so their offset counts from the mesh record and not
                // from the model.
                ok = ok && w.Records<mstudioflex_t>(meshAt + mesh.flexindex, mesh.numflexes, TQ_DATADESC(mstudioflex_t));
                for (int32_t f = 0; ok && f < mesh.numflexes; ++f) {
                    const int64_t flexAt = meshAt + mesh.flexindex + int64_t(f) * int64_t(sizeof(mstudioflex_t));
                    mstudioflex_t flex;
                    ok = w.Read(flexAt, &flex);
                    // The type tells which of two record layouts the vertex animations use. Taking
                    // the wrong one would step through the data with the wrong description, so the
                    // flex must be read before its vertices are planned.
                    if (ok && flex.vertanimtype == 1)
                        ok = w.Records<mstudiovertanim_wrinkle_t>(flexAt + flex.vertindex, flex.numverts,
                                                                  TQ_DATADESC(mstudiovertanim_wrinkle_t));
                    else if (ok)
                        ok = w.Records<mstudiovertanim_t>(flexAt + flex.vertindex, flex.numverts,
                                                          TQ_DATADESC(mstudiovertanim_t));
                }
            }
        }
    }
    ok = ok && w.Records<mstudioattachment_t>(h.localattachmentindex, h.numlocalattachments,
                                             TQ_DATADESC(mstudioattachment_t));
    // The node-transition table is bytes; its name table int32 offsets.
    ok = ok && w.Values(h.localnodenameindex, 4, h.numlocalnodes);
    ok = ok && w.Records<mstudioflexdesc_t>(h.flexdescindex, h.numflexdesc, TQ_DATADESC(mstudioflexdesc_t)) &&
         w.Records<mstudioflexcontroller_t>(h.flexcontrollerindex, h.numflexcontrollers,
                                            TQ_DATADESC(mstudioflexcontroller_t)) &&
         w.Records<mstudioflexrule_t>(h.flexruleindex, h.numflexrules, TQ_DATADESC(mstudioflexrule_t));
    for (int32_t r = 0; ok && r < h.numflexrules; ++r) {
        const int64_t at = h.flexruleindex + int64_t(r) * int64_t(sizeof(mstudioflexrule_t));
        mstudioflexrule_t rule;
        // The operations of a rule are found relative to the rule's own record.
        ok = w.Read(at, &rule) && w.Records<mstudioflexop_t>(at + rule.opindex, rule.numops, TQ_DATADESC(mstudioflexop_t));
    }
    ok = ok && w.Records<mstudioikchain_t>(h.ikchainindex, h.numikchains, TQ_DATADESC(mstudioikchain_t));
    for (int32_t c = 0; ok && c < h.numikchains; ++c) {
        const int64_t at = h.ikchainindex + int64_t(c) * int64_t(sizeof(mstudioikchain_t));
        mstudioikchain_t chain;
        ok = w.Read(at, &chain) &&
             w.Records<mstudioiklink_t>(at + chain.linkindex, chain.numlinks, TQ_DATADESC(mstudioiklink_t));
    }
    ok = ok && w.Records<mstudiomouth_t>(h.mouthindex, h.nummouths, TQ_DATADESC(mstudiomouth_t)) &&
         w.Records<mstudioposeparamdesc_t>(h.localposeparamindex, h.numlocalposeparameters,
                                           TQ_DATADESC(mstudioposeparamdesc_t)) &&
         w.Records<mstudioiklock_t>(h.localikautoplaylockindex, h.numlocalikautoplaylocks,
                                    TQ_DATADESC(mstudioiklock_t)) &&
         w.Records<mstudiomodelgroup_t>(h.includemodelindex, h.numincludemodels, TQ_DATADESC(mstudiomodelgroup_t)) &&
         w.Records<mstudioanimblock_t>(h.animblockindex, h.numanimblocks, TQ_DATADESC(mstudioanimblock_t));
    if (ok && h.numflexcontrollerui != 0) ok = w.Fail("flex controller UI records have no byte-swap description yet");
    return ok;
}

// Works like PlanModelSections, but offsets in the second header count from that header's own
// position, which the main header supplies.
bool PlanModelHeader2(Walker& w, const studiohdr_t& h) {
    const int64_t at = h.studiohdr2index;
    studiohdr2_t h2;
    bool ok = w.Read(at, &h2) && w.Records<studiohdr2_t>(at, 1, TQ_DATADESC(studiohdr2_t));
    ok = ok && w.Records<mstudiosrcbonetransform_t>(at + h2.srcbonetransformindex, h2.numsrcbonetransform,
                                                   TQ_DATADESC(mstudiosrcbonetransform_t));
    // An offset of 0 means the model has no linear copy of its bones, as when WriteLinearBones ran
    // with no bones.
    if (ok && h2.linearboneindex) {
        const int64_t lat = at + h2.linearboneindex;
        mstudiolinearbone_t lb;
        ok = w.Read(lat, &lb) && w.Records<mstudiolinearbone_t>(lat, 1, TQ_DATADESC(mstudiolinearbone_t));
        // The counts below are in 4-byte values, so the number of bones is multiplied by the
        // values in one element: 50 bones give 150 for positions, 200 for quaternions and 600 for
        // the 3x4 matrices.
        const int64_t n = lb.numbones;
        // Per-bone arrays: all 4-byte values (ints, floats, vectors, matrices).
        ok = ok && w.Values(lat + lb.flagsindex, 4, n) && w.Values(lat + lb.parentindex, 4, n) &&
             w.Values(lat + lb.posindex, 4, n * 3) && w.Values(lat + lb.quatindex, 4, n * 4) &&
             w.Values(lat + lb.rotindex, 4, n * 3) && w.Values(lat + lb.posetoboneindex, 4, n * 12) &&
             w.Values(lat + lb.posscaleindex, 4, n * 3) && w.Values(lat + lb.rotscaleindex, 4, n * 3) &&
             w.Values(lat + lb.qalignmentindex, 4, n * 4);
    }
    ok = ok && w.Records<mstudioboneflexdriver_t>(at + h2.m_nBoneFlexDriverIndex, h2.m_nBoneFlexDriverCount,
                                                 TQ_DATADESC(mstudioboneflexdriver_t));
    for (int32_t d = 0; ok && d < h2.m_nBoneFlexDriverCount; ++d) {
        const int64_t dat = at + h2.m_nBoneFlexDriverIndex + int64_t(d) * int64_t(sizeof(mstudioboneflexdriver_t));
        mstudioboneflexdriver_t driver;
        ok = w.Read(dat, &driver) &&
             w.Records<mstudioboneflexdrivercontrol_t>(dat + driver.m_nControlIndex, driver.m_nControlCount,
                                                       TQ_DATADESC(mstudioboneflexdrivercontrol_t));
    }
    // A section copied without swapping would reach the target in the wrong byte order, so the
    // file is refused as a whole.
    if (ok && h2.numbodygrouppresets != 0) ok = w.Fail("body-group presets have no byte-swap description yet");
    if (ok && h2.clothoffset != 0) ok = w.Fail("compiled cloth has no byte-swap description yet");
    return ok;
}

}  // namespace

bool PlanModelFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why) {
    plan->steps.clear();
    Walker w(data, size, plan);
    w.SetBudget(int64_t(size) + 64);
    studiohdr_t h;
    bool ok = w.Read(0, &h);
    if (ok && (h.id != IDSTUDIOHEADER || h.version != STUDIO_VERSION)) ok = w.Fail("not an IDST version 49 model");
    // The first comparison also rejects negative lengths, so the cast to unsigned in the second
    // cannot turn one into a huge value. The file may be longer than the stated length, but not
    // shorter.
    if (ok && (h.length < int32_t(sizeof h) || uint64_t(h.length) > size)) ok = w.Fail("model length outside the file");
    ok = ok && w.Records<studiohdr_t>(0, 1, TQ_DATADESC(studiohdr_t));
    ok = ok && PlanModelSections(w, h) && PlanModelHeader2(w, h);
    return Finish(w, ok, why);
}

// The file begins with a studiohdr_t, and the rest is one run of 4-byte values, so no offset has
// to be followed. If 4003 bytes follow the header, 1000 values are swapped and the last 3 bytes
// are copied as they are. Returns the size, or 0 if the buffers do not fit.
int ByteswapAnimBlockFile(void* output, int capacity, const void* input, int size) {
    if (!output || !input || size < int(sizeof(studiohdr_t)) || capacity < size) return 0;
    SwapPlan plan;
    plan.Records(0, TQ_DATADESC(studiohdr_t), int32_t(sizeof(studiohdr_t)));
    // The blocks hold frame bones only: float values throughout.
    plan.Values(sizeof(studiohdr_t), 4, (size - int(sizeof(studiohdr_t))) / 4);
    ApplySwapPlan(plan, output, input, size_t(size));
    return size;
}

// This and the three functions below bind a planner to the signature that WriteSwappedCopy takes
// as its swapper.
int SwapOptimisedMeshFile(void* output, int capacity, const void* input, int size) {
    return SwapWithPlan(PlanOptimisedMeshSwap, output, capacity, input, size);
}
int SwapVertexFile(void* output, int capacity, const void* input, int size) {
    return SwapWithPlan(PlanVertexFileSwap, output, capacity, input, size);
}
int SwapPhysicsFile(void* output, int capacity, const void* input, int size) {
    return SwapWithPlan(PlanPhysicsFileSwap, output, capacity, input, size);
}
int SwapModelFile(void* output, int capacity, const void* input, int size) {
    return SwapWithPlan(PlanModelFileSwap, output, capacity, input, size);
}

namespace {

// Tests by opening the file for reading, through the engine's file system if one is set and
// through stdio otherwise. A file that exists but cannot be opened counts as absent.
bool SourceExists(const char* path) {
    if (IFileSystem* fs = g_pFullFileSystem) {
        FileHandle_t file = fs->Open(path, "rb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) return false;
        fs->Close(file);
        return true;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// A dot counts only after the last slash of either kind, so a dotted folder is not cut:
// "models/box.mdl" becomes "models/box", while "models/v1.2/box" stays as it is.
std::string DropExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

// A source that cannot be opened is skipped without a message, because not every model has all of
// its companion files. A source that opens but cannot be read or swapped is an error, and the
// target is written only after the swap has succeeded.
void WriteSwappedCopy(const char* sourcePath, const char* targetPath, FileSwapper swapper) {
    if (!SourceExists(sourcePath)) return;
    if (!g_options.quiet) {
        Msg("---------------------\n");
        Msg("Generating Xbox360 file format for \"%s\":\n", sourcePath);
    }
    void* input = nullptr;
    const int size = CmdLib_ReadWholeFile(sourcePath, &input);
    // The swappers refuse a buffer smaller than their input, so the output is at least that large.
    // The extra room does not reach the file, as only `swapped` bytes are written.
    std::vector<uint8_t> output(size_t(size) + 4096, 0);
    const int swapped = input ? swapper(output.data(), int(output.size()), input, size) : 0;
    // The input is released before the result is tested, so the error path does not keep it.
    CmdLib_FreeFileBuffer(input);
    if (swapped <= 0) MdlError("Aborted byteswap on '%s':\n", sourcePath);
    // The source-control handle has to see the target before it is written and again after it is
    // closed, so these calls must stay around the write.
    std::unique_ptr<IP4File> p4(CreateP4FileHandle(targetPath));
    p4->BeforeWrite();
    CmdLib_WriteWholeFile(targetPath, output.data(), swapped);
    RecordWrittenOutput(targetPath);
    p4->AfterClose();
}

// The new suffix goes between stem and extension: "box.mdl" gives "box.360.mdl". The .vtx differs,
// since its source is "box.dx90.vtx" but its target is "box.360.vtx", without the dx90 part. A
// model without a .phy simply gets no copy of it.
void WriteXbox360Copies(const char* mdlPath) {
    const std::string stem = DropExtension(mdlPath);
    WriteSwappedCopy((stem + ".phy").c_str(), (stem + ".360.phy").c_str(), SwapPhysicsFile);
    WriteSwappedCopy((stem + ".vvd").c_str(), (stem + ".360.vvd").c_str(), SwapVertexFile);
    WriteSwappedCopy((stem + ".dx90.vtx").c_str(), (stem + ".360.vtx").c_str(), SwapOptimisedMeshFile);
    WriteSwappedCopy((stem + ".mdl").c_str(), (stem + ".360.mdl").c_str(), SwapModelFile);
}
