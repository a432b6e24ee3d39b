/*
 * Reads the .vvd and .vtx files that share the model's path stem and reports through Msg where
 * they disagree with the model header in memory. PerformanceStats reads the vertex file first,
 * since its vertex count is needed to check the .vtx files, then takes each variant in turn and
 * walks body parts, models, LODs and meshes in step with the header. At each level the counts are
 * compared before the file's lists are indexed, so a mismatch skips that level rather than running
 * past a list. CountLod supplies the totals for the full report. Nothing is returned, so a problem
 * shows only as printed text.
 */
#include "compiler/output/perfstats.h"

#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/vtxreader.h"
#include "compiler/output/vtxvvd.h"
#include "foundation/cmdlib.h"
#include "platform/base/logging.h"
#include "platform/stripifier/stripifier.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Only a dot after the last slash or backslash counts as the start of an extension:
// "models/a.b/c.mdl" gives "models/a.b/c", while "models/a.b/c" comes back whole because its last
// dot belongs to the directory.
std::string DropExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// A whole file in the buffer it was read into: copying it into a list of
// our own would double the check's memory at the compile's end.
class WholeFile {
public:
    // The default member initialisers run before this body, so m_data is null and m_size 0 if the
    // read leaves them untouched.
    explicit WholeFile(const std::string& path) { m_size = CmdLib_ReadWholeFile(path.c_str(), &m_data); }
    ~WholeFile() { CmdLib_FreeFileBuffer(m_data); }
    // The destructor frees the buffer, so a copy would free the same pointer a second time.
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    bool exists() const { return m_data != nullptr; }
    const uint8_t* data() const { return static_cast<const uint8_t*>(m_data); }
    // A missing buffer or a negative m_size gives 0, so the cast cannot turn a negative value into
    // a huge size.
    size_t size() const { return m_data && m_size > 0 ? size_t(m_size) : 0; }

private:
    void* m_data = nullptr;
    int m_size = 0;
};

// Totals of one LOD over all its meshes. misses is a sum over triangles, not a ratio; the caller
// divides it by triangles.
struct LodCounts {
    int triangles = 0, vertices = 0, stripGroups = 0, strips = 0, boneChanges = 0;
    double misses = 0.0;
};

LodCounts CountLod(const VtxReadLod& lod) {
    LodCounts c;
    for (const VtxReadMesh& mesh : lod.meshes)
        for (const VtxReadStripGroup& g : mesh.stripGroups) {
            ++c.stripGroups;
            c.vertices += int(g.verts.size());
            for (const VtxReadStrip& s : g.strips) {
                ++c.strips;
                c.boneChanges += int(s.boneStateChanges.size());
                // indexOffset counts elements of the group's index list, so it is added to the
                // pointer without scaling.
                if (s.flags & OptimisedMesh::STRIP_IS_TRILIST) {
                    c.triangles += s.numIndices / 3;
                    // The strip's ratio is weighted by its triangles so that the final division
                    // gives a true average: 10 triangles at 1.0 and 30 at 0.6 sum to 28, or 0.7
                    // over 40.
                    c.misses += double(ComputeAverageCacheMissRatio(g.indices.data() + s.indexOffset,
                                                                    size_t(s.numIndices), g.verts.size(), 24)) *
                                (s.numIndices / 3);
                } else {
                    // Four indices make a quad and a quad counts as two triangles: 8 indices give
                    // 4. The division comes first, so an incomplete quad adds nothing.
                    c.triangles += (s.numIndices / 4) * 2;
                }
            }
        }
    return c;
}

}  // namespace

void PerformanceStats(const studiohdr_t* header, const char* mdlPath, int mode) {
    const std::string stem = DropExtension(mdlPath);
    int32_t vvdChecksum = 0;
    std::string why;
    size_t vertexCount = 0;  // all the check needs of the vertices
    {
        // The block ends the life of both the file buffer and the decoded vertices before any .vtx
        // file is loaded; only their count is kept.
        const WholeFile vvd(stem + ".vvd");
        if (!vvd.exists()) return;  // a model without body parts has no vertex data
        std::vector<VtxVertex> vertices;
        if (!ReadVvdVertices(vvd.data(), vvd.size(), &vertices, nullptr, &vvdChecksum, &why)) {
            Msg("ERROR: %s.vvd: %s\n", stem.c_str(), why.c_str());
            return;
        }
        vertexCount = vertices.size();
    }
    // A different checksum is reported but does not stop the remaining checks.
    if (vvdChecksum != header->checksum) Msg("ERROR: %s.vvd: checksum differs from the model's\n", stem.c_str());

    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    const auto* parts = reinterpret_cast<const mstudiobodyparts_t*>(base + header->bodypartindex);
    for (const char* suffix : {".dx90.vtx", ".dx80.vtx", ".sw.vtx"}) {
        const std::string path = stem + suffix;
        VtxReadFile file;
        {
            const WholeFile bytes(path);
            // A variant that is not on disk is skipped without a message.
            if (!bytes.exists()) continue;
            // The buffer is freed when this block ends while file is used long after it, so the
            // parsed result must not point into bytes.
            if (!ReadOptimisedMeshFile(bytes.data(), bytes.size(), &file, &why)) {
                Msg("ERROR: %s: %s\n", path.c_str(), why.c_str());
                continue;
            }
        }
        if (file.header.checkSum != header->checksum) Msg("ERROR: %s: checksum differs from the model's\n", path.c_str());
        // The loop below indexes file.bodyParts by the model's body part numbers, so unequal
        // counts end the work on this variant.
        if (file.header.numBodyParts != header->numbodyparts) {
            Msg("ERROR: %s: %d body parts, the model has %d\n", path.c_str(), file.header.numBodyParts,
                header->numbodyparts);
            continue;
        }
        if (mode >= 3) Msg("Performance report for \"%s\":\n", path.c_str());
        for (int p = 0; p < header->numbodyparts; ++p) {
            const VtxReadBodyPart& part = file.bodyParts[size_t(p)];
            if (int(part.models.size()) != parts[p].nummodels) {
                Msg("ERROR: %s: body part %d has %d models, the model has %d\n", path.c_str(), p,
                    int(part.models.size()), parts[p].nummodels);
                continue;
            }
            for (int m = 0; m < parts[p].nummodels; ++m) {
                const mstudiomodel_t* model = parts[p].pModel(m);
                for (size_t l = 0; l < part.models[size_t(m)].lods.size(); ++l) {
                    const VtxReadLod& lod = part.models[size_t(m)].lods[l];
                    // Skips this LOD only; the next one is still checked. The mesh loop below
                    // depends on the two counts being equal.
                    if (int(lod.meshes.size()) != model->nummeshes) {
                        Msg("ERROR: %s: model %d of body part %d has %d meshes in LOD %d, the model has %d\n",
                            path.c_str(), m, p, int(lod.meshes.size()), int(l), model->nummeshes);
                        continue;
                    }
                    // Every vertex must name one of its mesh's .vvd vertices.
                    for (int k = 0; k < model->nummeshes; ++k) {
                        const mstudiomesh_t* mesh = model->pMesh(k);
                        for (const VtxReadStripGroup& g : lod.meshes[size_t(k)].stripGroups)
                            for (const OptimisedMesh::Vertex_t& v : g.verts)
                                if (v.origMeshVertID >= mesh->numvertices ||
                                    size_t(model->vertexindex + mesh->vertexoffset + v.origMeshVertID) >= vertexCount) {
                                    Msg("ERROR: %s: a vertex of mesh %d lies outside it\n", path.c_str(), k);
                                    // Leaves only the loop over this group's vertices, so a bad
                                    // strip group prints one line and the next group is still
                                    // checked.
                                    break;
                                }
                    }
                    if (mode < 3) continue;
                    const LodCounts c = CountLod(lod);
                    // An LOD without triangles prints 0.000 instead of dividing by zero.
                    Msg("bodypart %d model %d lod %d: %d tris, %d verts, %d strip groups, %d strips, %d bone "
                        "changes, %.3f cache misses/tri\n",
                        p, m, int(l), c.triangles, c.vertices, c.stripGroups, c.strips, c.boneChanges,
                        c.triangles ? c.misses / c.triangles : 0.0);
                }
            }
        }
    }
}
