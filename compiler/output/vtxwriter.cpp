/*
 * Builds the optimised-mesh variants of one model and puts each on disk. WriteVtxFiles drives it:
 * material names are checked and weights tidied first, all variants are built in one run, and then
 * each is finished, written and reported in list order. Fatal problems go through MdlError, and
 * the code after such calls counts on it not returning. The optional dumps are made by reading the
 * finished bytes back, so they show what the file holds.
 */
#include "compiler/output/vtxwriter.h"

#include "compiler/output/vtxreader.h"
#include "compiler/state/compileoptions.h"
#include "compiler/state/mdlerror.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <cstdio>
#include <memory>

namespace {

// Case-insensitive, with '/' and '\\' equal.
bool SameMaterialName(const std::string& a, const std::string& b) {
    // Folding changes no lengths, so unequal sizes settle the answer and b[i] below stays in
    // range.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x == '\\') x = '/';
        if (y == '\\') y = '/';
        // Only A to Z are folded, whatever the locale; "Models\A" equals "models/a", while other
        // bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Goes through all LODs before failing, so that one run lists every unmatched name, followed by
// the names that would have matched.
void CheckRemovedMaterials(const VtxModelInput& input) {
    bool missed = false;
    for (const VtxLod& lod : input.lods)
        for (const std::string& name : lod.removedMaterials) {
            bool found = false;
            for (const std::string& texture : input.textureNames) found |= SameMaterialName(name, texture);
            if (!found) {
                Msg("\"%s\" doesn't match any of the materals in the model\n", name.c_str());
                missed = true;
            }
        }
    if (!missed) return;
    Msg("possible materials in model:\n");
    for (const std::string& texture : input.textureNames) Msg("\t\"%s\"\n", texture.c_str());
    MdlError("Exiting due to errors\n");
}

// Writes through the engine file system when there is one and through stdio otherwise. The
// source-control handle is told before the file is opened and again after it is closed, and the
// second call is reached only when the write succeeded.
void WriteFileOrDie(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<IP4File> p4(CreateP4FileHandle(path.c_str()));
    p4->BeforeWrite();
    const int size = int(bytes.size());
    bool ok;
    if (IFileSystem* fs = g_pFullFileSystem) {
        FileHandle_t file = fs->Open(path.c_str(), "wb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) MdlError("Can't open \"%s\" for writing!\n", path.c_str());
        // Recorded between opening and writing, so a file that a failed write leaves incomplete is
        // already on record.
        RecordWrittenOutput(path.c_str());
        // An empty file makes no Write call and counts as a success, 0 being the expected size.
        ok = (size ? fs->Write(bytes.data(), size, file) : 0) == size;
        fs->Close(file);
    } else {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) MdlError("Can't open \"%s\" for writing!\n", path.c_str());
        RecordWrittenOutput(path.c_str());
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts too, because buffered data may fail to reach the disk only at this point.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) MdlError("File write failure");
    p4->AfterClose();
}

// Every bone a vertex of LOD k leans on must be marked as used by LOD k,
// or the engine would not set it up when drawing that LOD.
void CheckBoneFlags(const VtxModelInput& input) {
    if (input.boneFree) return;
    for (size_t lod = 0; lod < input.lods.size(); ++lod)
        for (const VtxBodyPart& part : input.bodyParts)
            for (const VtxModel& model : part.models)
                for (const VtxMesh& mesh : model.meshes) {
                    // A mesh may have fewer LODs than the model; a missing or removed one has no
                    // faces to check.
                    if (lod >= mesh.lods.size() || mesh.lods[lod].removed) continue;
                    for (const VtxFace& f : mesh.lods[lod].faces) {
                        const int32_t corners[4] = {f.a, f.b, f.c, f.d};
                        for (int32_t c : corners) {
                            // A negative corner names no vertex, as with the unused fourth corner
                            // of a triangle.
                            if (c < 0) continue;
                            // Face corners count within their mesh; vertexOffset turns them into
                            // places in the model-wide vertex list.
                            const VtxVertex& w = input.vertices[size_t(mesh.vertexOffset + c)];
                            for (int s = 0; s < w.numbones && s < 3; ++s) {
                                const size_t bone = w.bone[s];
                                // The flag moves up one bit per LOD: LOD 0 tests 0x400 and LOD 2
                                // tests 0x1000. A bone index past the flag table is as fatal as a
                                // missing flag.
                                if (bone >= input.boneFlags.size() || !(input.boneFlags[bone] & (0x400u << lod)))
                                    MdlError("Mismarked Bone flag");
                            }
                        }
                    }
                }
}

}  // namespace

// The position in this list is also the index WriteVtxFiles passes to Finish, so the order must
// not change between Run and Finish. The last variant is added without a condition, so the list is
// never empty.
std::vector<const VtxVariant*> VtxVariantsToWrite() {
    std::vector<const VtxVariant*> variants;
    if (g_options.supportsDX8 && !g_options.fastBuild) {
        variants.push_back(&kVtxVariantSW);
        variants.push_back(&kVtxVariantDX80);
    }
    variants.push_back(&kVtxVariantDX90);
    return variants;
}

void PrintOptimizedStats(const VtxSectionSizes& z) {
    Msg("body parts:   %7d bytes\n", z.bodyParts);
    Msg("models:       %7d bytes\n", z.models);
    Msg("model LODs:   %7d bytes\n", z.modelLODs);
    Msg("meshes:       %7d bytes\n", z.meshes);
    Msg("strip groups: %7d bytes\n", z.stripGroups);
    Msg("strips:       %7d bytes\n", z.strips);
    Msg("verts:        %7d bytes\n", z.verts);
    Msg("indices:      %7d bytes\n", z.indices);
    Msg("bone changes: %7d bytes\n", z.boneChanges);
    Msg("everything:   %7d bytes\n", z.everything);
}

// Corner ids come from the file read back and positions from input, matched by body part, model
// and mesh number. A file that does not read back gives no dumps and no message, and the compile
// goes on.
void WriteGLViewFiles(const VtxModelInput& input, const std::vector<uint8_t>& file, const std::string& glviewPath) {
    VtxReadFile read;
    std::string why;
    if (!ReadOptimisedMeshFile(file.data(), file.size(), &read, &why)) return;
    size_t modelCount = 0;
    for (const VtxBodyPart& part : input.bodyParts) modelCount += part.models.size();
    // Colours cycle per strip group so that neighbouring groups differ.
    static const float kPalette[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    for (size_t p = 0; p < read.bodyParts.size() && p < input.bodyParts.size(); ++p)
        for (size_t m = 0; m < read.bodyParts[p].models.size() && m < input.bodyParts[p].models.size(); ++m)
            for (size_t l = 0; l < read.bodyParts[p].models[m].lods.size(); ++l) {
                // One model keeps the plain name; several get their place in
                // the name so that no dump overwrites another.
                char path[1024];
                // With several models, body part 1, model 0, LOD 2 ends in
                // ".bodypart1.model0.lod2".
                if (modelCount <= 1)
                    std::snprintf(path, sizeof path, "%s.lod%d", glviewPath.c_str(), int(l));
                else
                    std::snprintf(path, sizeof path, "%s.bodypart%d.model%d.lod%d", glviewPath.c_str(), int(p),
                                  int(m), int(l));
                Msg("writing %s\n", path);
                FILE* out = std::fopen(path, "w");
                if (!out) {
                    Msg("can't write glview file %s\n", path);
                    continue;
                }
                RecordWrittenOutput(path);
                const VtxReadLod& lod = read.bodyParts[p].models[m].lods[l];
                const VtxModel& model = input.bodyParts[p].models[m];
                // The count restarts with each dump file but runs on across its meshes; the
                // seventh strip group gets the first colour again.
                int colour = 0;
                for (size_t k = 0; k < lod.meshes.size() && k < model.meshes.size(); ++k)
                    for (const VtxReadStripGroup& g : lod.meshes[k].stripGroups) {
                        const float* rgb = kPalette[colour++ % 6];
                        // The group is wrapped in a mesh of its own so that VtxMeshPrimitives can
                        // be used while the colour still changes per group.
                        VtxReadMesh one;
                        one.stripGroups.push_back(g);
                        for (const VtxPrimitive& prim : VtxMeshPrimitives(one)) {
                            // A quad is split along its a-c diagonal. For a triangle the second
                            // row contains -1, and the loop below stops before it.
                            const int32_t tris[2][3] = {{prim.a, prim.b, prim.c}, {prim.a, prim.c, prim.d}};
                            for (int t = 0; t < (prim.d >= 0 ? 2 : 1); ++t) {
                                std::fprintf(out, "3\n");
                                for (int32_t v : tris[t]) {
                                    // A place outside the vertex list is drawn at the origin, so
                                    // the dump keeps its three lines per triangle.
                                    const size_t at = size_t(model.meshes[k].vertexOffset + v);
                                    const Vector pos = at < input.vertices.size() ? input.vertices[at].position
                                                                                  : Vector(0, 0, 0);
                                    std::fprintf(out, "%f %f %f %f %f %f\n", double(pos.x), double(pos.y),
                                                 double(pos.z), double(rgb[0]), double(rgb[1]), double(rgb[2]));
                                }
                            }
                        }
                    }
                std::fclose(out);
            }
}

void WriteVtxFiles(VtxModelInput& input, const char* outputStem) {
    CheckRemovedMaterials(input);
    // Has to come before Run and CheckBoneFlags, which both work from these vertices.
    for (VtxVertex& v : input.vertices) TidyVertexBoneWeights(&v);

    // The variants are built together; each is finished (its messages, its
    // failure, its file) in the order a one-by-one build would show them.
    const std::vector<const VtxVariant*> variants = VtxVariantsToWrite();
    VtxFilesBuild build;
    build.Run(input, variants);
    for (size_t v = 0; v < variants.size(); ++v) {
        const VtxVariant* variant = variants[v];
        const std::string path = std::string(outputStem) + variant->suffix;
        if (!g_options.quiet) {
            Msg("---------------------\n");
            Msg("Generating optimized mesh \"%s\":\n", path.c_str());
        }
        VtxBuildResult built = std::move(build.Finish(v));
        WriteFileOrDie(path, built.file);
        // The same for every variant: what the first passed, the others pass.
        if (v == 0) CheckBoneFlags(input);
        if (!g_options.quiet) PrintOptimizedStats(built.sizes);
        if (g_options.dump) WriteGLViewFiles(input, built.file, std::string(outputStem) + variant->glviewSuffix);
        // Not tied to the quiet option, unlike the messages above.
        if (built.flexedVertsWithManyBones != 0)
            Msg("!!!!WARNING!!!!: %d flexed verts had more than one bone influence. . will use SLOW path in "
                "engine\n",
                built.flexedVertsWithManyBones);
    }
}
