/*
 * Walks an image from its file header down through body parts, models, LODs, meshes and strip
 * groups to strips, then through the replacement lists. One Reader carries the whole walk: it
 * copies records out after a bounds check, charges them to a shared budget and keeps the first
 * failure reason. Offsets count from the record that holds them, so the walk tracks each record's
 * address in the image beside its copied contents. VtxMeshPrimitives works on the finished result
 * and leans on the index checks made while reading.
 */
#include "compiler/output/vtxreader.h"

#include "compiler/output/records/recordspan.h"

#include <cstdio>
#include <cstring>

using namespace OptimisedMesh;

namespace {

class Reader {
public:
    // The budget counts records, not bytes: a 1000-byte image may yield 1064 copied records.
    // Records that are read once cannot reach that, since each takes at least one byte; strip
    // group headers are read twice but fill 33 bytes each.
    Reader(const void* data, size_t size) : m_span(data, size), m_budget(int64_t(size) + 64) {}

    // Copies count records of T at base + offset; false when they are not
    // inside the buffer or the work budget is spent.
    template <class T>
    bool Copy(const void* base, int64_t offset, int64_t count, std::vector<T>* out, const char* what) {
        // The range is tested before the resize, so a huge count fails here instead of asking for
        // memory.
        if (count < 0 || !m_span.ContainsArray(base, offset, count, sizeof(T))) return Fail(what);
        if (!Spend(count)) return false;
        out->resize(size_t(count));
        // An empty vector may have a null data pointer, so zero records skip the copy.
        if (count)
            std::memcpy(out->data(), m_span.Data() + m_span.PositionOf(base) + offset, size_t(count) * sizeof(T));
        return true;
    }
    template <class T>
    bool One(const void* base, int64_t offset, T* out, const char* what) {
        if (!m_span.ContainsArray(base, offset, 1, sizeof(T))) return Fail(what);
        if (!Spend(1)) return false;
        std::memcpy(out, m_span.Data() + m_span.PositionOf(base) + offset, sizeof(T));
        return true;
    }
    const uint8_t* At(int64_t position) const { return m_span.Data() + position; }
    const char* String(const void* base, int64_t offset) const { return m_span.StringAt(base, offset); }

    // Only the first reason is kept, the one nearest the cause. Returning false lets a caller
    // report and leave in one statement.
    bool Fail(const char* what) {
        if (m_why.empty()) m_why = what;
        return false;
    }
    const std::string& Why() const { return m_why; }

private:
    // The budget never rises, so once it is below zero even a copy of no records fails. Both
    // callers pass zero or more; a negative count would give budget back.
    bool Spend(int64_t records) {
        m_budget -= records;
        return m_budget >= 0 || Fail("records refer to each other more often than the file can hold");
    }
    RecordSpan m_span;
    int64_t m_budget;
    std::string m_why;
};

// record must point into the image, not at a copied header, because the vertex, index, topology
// and strip offsets count from it. The three lists are loaded before the strips, whose ranges are
// checked against them. On failure g keeps what was read so far.
bool ReadStripGroup(Reader& r, const uint8_t* record, VtxReadStripGroup* g) {
    StripGroupHeader_t h;
    if (!r.One(record, 0, &h, "strip group header outside the file")) return false;
    g->flags = h.flags;
    if (!r.Copy(record, h.vertOffset, h.numVerts, &g->verts, "strip group vertices outside the file")) return false;
    if (!r.Copy(record, h.indexOffset, h.numIndices, &g->indices, "strip group indices outside the file"))
        return false;
    if (!r.Copy(record, h.topologyOffset, h.numTopologyIndices, &g->topology, "topology outside the file"))
        return false;
    // With three vertices, indices 0 to 2 pass and 3 fails. VtxMeshPrimitives looks vertices up
    // without a test of its own and needs this.
    for (uint16_t index : g->indices)
        if (index >= g->verts.size()) return r.Fail("index past the strip group's vertices");
    std::vector<StripHeader_t> strips;
    if (!r.Copy(record, h.stripOffset, h.numStrips, &strips, "strip headers outside the file")) return false;
    for (int32_t i = 0; i < h.numStrips; ++i) {
        const StripHeader_t& s = strips[size_t(i)];
        VtxReadStrip out;
        out.flags = s.flags;
        out.indexOffset = s.indexOffset;
        out.numIndices = s.numIndices;
        out.vertOffset = s.vertOffset;
        out.numVerts = s.numVerts;
        out.numBones = s.numBones;
        out.topologyOffset = s.topologyOffset;
        out.numTopologyIndices = s.numTopologyIndices;
        // The sum is widened to 64 bits: two values of 2,000,000,000 would overflow 32 bits and
        // could slip past the comparison.
        const int64_t indexEnd = int64_t(s.indexOffset) + s.numIndices;
        if (s.indexOffset < 0 || s.numIndices < 0 || indexEnd > int64_t(g->indices.size()))
            return r.Fail("strip indices outside the strip group");
        const int64_t vertEnd = int64_t(s.vertOffset) + s.numVerts;
        if (s.vertOffset < 0 || s.numVerts < 0 || vertEnd > int64_t(g->verts.size()))
            return r.Fail("strip vertices outside the strip group");
        const int64_t topologyEnd = int64_t(s.topologyOffset) + s.numTopologyIndices;
        if (s.topologyOffset < 0 || s.numTopologyIndices < 0 || topologyEnd > int64_t(g->topology.size()))
            return r.Fail("strip topology outside the strip group");
        // Without the triangle-list flag a strip is read as four-corner primitives. Twelve indices
        // pass either way; ten fail both as triangles (remainder 1) and as quads (remainder 2).
        const int corners = (s.flags & STRIP_IS_TRILIST) ? 3 : 4;
        if (s.numIndices % corners != 0) return r.Fail("strip length is not a whole number of primitives");
        // The bone-state offset counts from the strip's own header, so that header's address in
        // the image is rebuilt here; s is only a copy elsewhere in memory.
        const uint8_t* stripRecord = record + h.stripOffset + int64_t(i) * int64_t(sizeof(StripHeader_t));
        if (!r.Copy(stripRecord, s.boneStateChangeOffset, s.numBoneStateChanges, &out.boneStateChanges,
                    "bone-state changes outside the file"))
            return false;
        g->strips.push_back(std::move(out));
    }
    return true;
}

}  // namespace

// Empties *out first and fills it along the way, so a false return can leave a partial result
// there. After the header checks, ok is the single stop signal: each loop tests it, and the reason
// is handed over once at the end. why may be null.
bool ReadOptimisedMeshFile(const void* data, size_t size, VtxReadFile* out, std::string* why) {
    *out = VtxReadFile{};
    Reader r(data, size);
    const uint8_t* file = static_cast<const uint8_t*>(data);
    auto fail = [&](const char* what) {
        r.Fail(what);
        if (why) *why = r.Why();
        return false;
    };
    if (!data || size < sizeof(FileHeader_t)) return fail("file shorter than its header");
    std::memcpy(&out->header, data, sizeof(FileHeader_t));
    const FileHeader_t& h = out->header;
    if (h.version != OPTIMIZED_MODEL_FILE_VERSION) return fail("not a version 7 optimised-mesh file");
    if (h.numLODs < 0 || h.numLODs > 8) return fail("LOD count outside 0..8");

    std::vector<BodyPartHeader_t> parts;
    bool ok = r.Copy(file, h.bodyPartOffset, h.numBodyParts, &parts, "body parts outside the file");
    for (int32_t p = 0; ok && p < h.numBodyParts; ++p) {
        // The literal stride has to equal the record size that Copy takes from sizeof. The same
        // holds for the other strides in this function.
        const uint8_t* partRecord = file + h.bodyPartOffset + int64_t(p) * 8;
        std::vector<ModelHeader_t> models;
        ok = r.Copy(partRecord, parts[size_t(p)].modelOffset, parts[size_t(p)].numModels, &models,
                    "models outside the file");
        VtxReadBodyPart part;
        for (int32_t m = 0; ok && m < int32_t(models.size()); ++m) {
            const uint8_t* modelRecord = partRecord + parts[size_t(p)].modelOffset + int64_t(m) * 8;
            // Equal counts let each LOD array be read with the file's count and keep LOD l lined
            // up with replacement list l.
            if (models[size_t(m)].numLODs != h.numLODs) {
                ok = r.Fail("model LOD count differs from the file's");
                break;
            }
            std::vector<ModelLODHeader_t> lods;
            ok = r.Copy(modelRecord, models[size_t(m)].lodOffset, h.numLODs, &lods, "LODs outside the file");
            VtxReadModel model;
            for (int32_t l = 0; ok && l < int32_t(lods.size()); ++l) {
                const uint8_t* lodRecord = modelRecord + models[size_t(m)].lodOffset + int64_t(l) * 12;
                std::vector<MeshHeader_t> meshes;
                ok = r.Copy(lodRecord, lods[size_t(l)].meshOffset, lods[size_t(l)].numMeshes, &meshes,
                            "meshes outside the file");
                VtxReadLod lod;
                lod.switchPoint = lods[size_t(l)].switchPoint;
                for (int32_t k = 0; ok && k < int32_t(meshes.size()); ++k) {
                    const uint8_t* meshRecord = lodRecord + lods[size_t(l)].meshOffset + int64_t(k) * 9;
                    const MeshHeader_t& mh = meshes[size_t(k)];
                    VtxReadMesh mesh;
                    mesh.flags = mh.flags;
                    std::vector<StripGroupHeader_t> groups;
                    ok = r.Copy(meshRecord, mh.stripGroupHeaderOffset, mh.numStripGroups, &groups,
                                "strip groups outside the file");
                    for (int32_t gi = 0; ok && gi < mh.numStripGroups; ++gi) {
                        VtxReadStripGroup g;
                        // The image address is passed instead of groups[gi], so the header is read
                        // again in place, where its offsets have meaning.
                        ok = ReadStripGroup(r, meshRecord + mh.stripGroupHeaderOffset + int64_t(gi) * 33, &g);
                        mesh.stripGroups.push_back(std::move(g));
                    }
                    lod.meshes.push_back(std::move(mesh));
                }
                model.lods.push_back(std::move(lod));
            }
            part.models.push_back(std::move(model));
        }
        out->bodyParts.push_back(std::move(part));
    }

    std::vector<MaterialReplacementListHeader_t> lists;
    // The lists have no count of their own: there is one per LOD, and a LOD without replacements
    // has a list of zero entries.
    if (ok) ok = r.Copy(file, h.materialReplacementListOffset, h.numLODs, &lists, "replacement lists outside the file");
    for (int32_t l = 0; ok && l < int32_t(lists.size()); ++l) {
        const uint8_t* listRecord = file + h.materialReplacementListOffset + int64_t(l) * 8;
        std::vector<MaterialReplacementHeader_t> entries;
        ok = r.Copy(listRecord, lists[size_t(l)].replacementOffset, lists[size_t(l)].numReplacements, &entries,
                    "replacements outside the file");
        std::vector<VtxReadReplacement> replacements;
        for (int32_t e = 0; ok && e < int32_t(entries.size()); ++e) {
            const uint8_t* entryRecord = listRecord + lists[size_t(l)].replacementOffset + int64_t(e) * 6;
            // The name offset counts from this six-byte entry, not from the list or the file
            // start.
            const char* name = r.String(entryRecord, entries[size_t(e)].replacementMaterialNameOffset);
            if (!name) {
                ok = r.Fail("replacement name outside the file");
                break;
            }
            replacements.push_back({entries[size_t(e)].materialID, name});
        }
        out->replacements.push_back(std::move(replacements));
    }
    if (!ok) {
        if (why) *why = r.Why();
        return false;
    }
    return true;
}

// Expects a mesh that passed ReadOptimisedMeshFile, since strip ranges and indices are used here
// without checks.
std::vector<VtxPrimitive> VtxMeshPrimitives(const VtxReadMesh& mesh) {
    std::vector<VtxPrimitive> out;
    for (const VtxReadStripGroup& g : mesh.stripGroups)
        for (const VtxReadStrip& s : g.strips) {
            const int corners = (s.flags & STRIP_IS_TRILIST) ? 3 : 4;
            for (int32_t i = 0; i + corners <= s.numIndices; i += corners) {
                int32_t c[4] = {-1, -1, -1, -1};
                // Two lookups: the strip's index picks a vertex of the group, and that vertex
                // gives its place in the .mdl mesh. A triangle fills three slots and leaves the
                // fourth at -1.
                for (int k = 0; k < corners; ++k) c[k] = g.verts[g.indices[size_t(s.indexOffset + i + k)]].origMeshVertID;
                out.push_back({c[0], c[1], c[2], c[3]});
            }
        }
    return out;
}
