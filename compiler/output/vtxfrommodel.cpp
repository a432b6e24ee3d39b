/*
 * Gathers the input of the optimised-mesh writer from three places that must describe the same
 * model: the .mdl buffer gives the mesh layout, the .vvd gives the vertices, and the compile state
 * gives the faces and LOD settings. Faces in the compile state refer to a model-wide vertex list,
 * so PlaceVertices works out again which mesh each vertex went to, and AddFace uses that to turn
 * corners into mesh-local indices. The .vvd must be on disk before this runs, because it is read
 * back. The result goes to WriteVtxFiles, and the model writer reaches all this through function
 * pointers set at registration.
 */
#include "compiler/output/vtxfrommodel.h"

#include "compiler/output/modelwriter.h"
#include "compiler/output/perfstats.h"
#include "compiler/output/byteswapfiles.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/vtxinput.h"
#include "compiler/output/vtxvvd.h"
#include "compiler/output/vtxwriter.h"
#include "foundation/cmdlib.h"

#include <cstring>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The vertices that a mesh's flexes move; their faces go to the flexed
// strip groups.
void MarkFlexedVertices(const mstudiomesh_t* mesh, VtxMesh& out) {
    // Leaving the list empty is how a mesh without flexes is represented.
    if (mesh->numflexes <= 0 || mesh->numvertices <= 0) return;
    out.flexed.assign(size_t(mesh->numvertices), 0);
    const uint8_t* meshBytes = reinterpret_cast<const uint8_t*>(mesh);
    for (int f = 0; f < mesh->numflexes; ++f) {
        // flexindex counts from the mesh record and vertindex from the flex record. The original
        // address is therefore kept beside the local copy, since an offset applied to the copy
        // would point into the stack.
        const uint8_t* flexBytes = meshBytes + mesh->flexindex + int64_t(f) * int64_t(sizeof(mstudioflex_t));
        mstudioflex_t flex;
        std::memcpy(&flex, flexBytes, sizeof(flex));
        // The two animation record types differ in size, but the code reads a 16-bit vertex index
        // from the start of either, so only the stride depends on the type. An index beyond the
        // mesh's vertices is ignored.
        const size_t stride = flex.vertanimtype == 1 ? sizeof(mstudiovertanim_wrinkle_t) : sizeof(mstudiovertanim_t);
        for (int i = 0; i < flex.numverts; ++i) {
            uint16_t index;
            std::memcpy(&index, flexBytes + flex.vertindex + int64_t(i) * int64_t(stride), sizeof(index));
            if (index < out.flexed.size()) out.flexed[index] = 1;
        }
    }
}

// A dot before the last separator belongs to a folder name: "models.v2/crate" comes back whole,
// while "models/crate.mdl" becomes "models/crate".
std::string DropExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Where each vertex of a model's vertex list went: the model writer stores
// one mesh per material in ascending material order, each mesh keeping its
// vertices in list order.
struct VertexPlace {
    // mesh is a slot in the model's mesh list, and local counts from that mesh's first vertex.
    int32_t mesh = -1;
    int32_t local = -1;
};

// The map sorts the materials, so numbering its entries in turn gives the ascending mesh slots; a
// second pass hands out local numbers in list order. Materials 5, 2, 5 give the places {1,0},
// {0,0}, {1,1} and the sizes {1, 2}. Slots are numbered from the current size of meshMaterials, so
// it should be passed in empty.
std::vector<VertexPlace> PlaceVertices(const std::vector<s_vertexinfo_t>& list, std::vector<int32_t>* meshMaterials,
                                       std::vector<int32_t>* meshSizes) {
    std::map<int32_t, int32_t> slotOf;
    for (const s_vertexinfo_t& v : list) slotOf.emplace(v.material, 0);
    for (auto& [material, slot] : slotOf) {
        slot = int32_t(meshMaterials->size());
        meshMaterials->push_back(material);
    }
    meshSizes->assign(meshMaterials->size(), 0);
    std::vector<VertexPlace> places(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t slot = slotOf[list[i].material];
        places[i] = {slot, (*meshSizes)[size_t(slot)]++};
    }
    return places;
}

// Adds base to each corner to get an index into the model's vertex list, then stores the local
// number found there. With base 100, corner 3 is looked up as vertex 103.
void AddFace(const std::vector<VertexPlace>& places, const s_face_t& face, int32_t base, VtxMesh* meshes,
             int32_t meshCount, int lod) {
    const int32_t corners[4] = {face.a, face.b, face.c, face.d};
    VtxFace out;
    int32_t* local[4] = {&out.a, &out.b, &out.c, &out.d};
    int32_t mesh = -1;
    for (int k = 0; k < 4; ++k) {
        // A negative fourth corner means a triangle, and out.d keeps its default of -1.
        if (k == 3 && corners[3] < 0) break;
        const int64_t index = int64_t(base) + corners[k];
        if (index < 0 || index >= int64_t(places.size()))
            MdlError("a LOD face names vertex %lld outside its model\n", (long long)index);
        const VertexPlace& place = places[size_t(index)];
        // All corners must share a mesh, because a VtxFace holds local indices and belongs to a
        // single mesh's list.
        if (mesh >= 0 && place.mesh != mesh) MdlError("a LOD face spans two materials\n");
        mesh = place.mesh;
        *local[k] = place.local;
    }
    if (mesh < 0 || mesh >= meshCount) return;
    meshes[mesh].lods[size_t(lod)].faces.push_back(out);
}

}  // namespace

void BuildVtxInputFromModel(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts,
                            const char* mdlPath, VtxModelInput* input) {
    *input = VtxModelInput{};
    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    input->checksum = header->checksum;
    input->quadPrimitives = (header->flags & 0x80000) != 0;

    // Vertices as the .vvd holds them.
    const std::string vvdPath = DropExtension(mdlPath) + ".vvd";
    void* vvd = nullptr;
    const int vvdSize = CmdLib_ReadWholeFile(vvdPath.c_str(), &vvd);
    int32_t numLODs = 1;
    std::string why;
    // A null buffer short-circuits the read, so a missing file and an unreadable one both end in
    // the error below. The file buffer is released before that check, on either path.
    const bool vvdRead = vvd && ReadVvdVertices(vvd, size_t(vvdSize), &input->vertices, &numLODs, nullptr, &why);
    CmdLib_FreeFileBuffer(vvd);
    if (!vvdRead) MdlError("can't read back \"%s\": %s\n", vvdPath.c_str(), why.c_str());
    // An LOD count out of range falls back to the root LOD alone. This number sizes the face lists
    // of every mesh further down.
    if (numLODs < 1 || numLODs > MAX_NUM_LODS) numLODs = 1;

    input->lods.resize(size_t(numLODs));
    for (int k = 0; k < numLODs; ++k) {
        // LOD 0 is the model itself; LOD k > 0 is the k-th $lod command.
        VtxLod& lod = input->lods[size_t(k)];
        // The command list does not include the root, so LOD 2 takes its settings from
        // g_lodcommand[1]. The root, and an LOD with no command, keep the VtxLod defaults.
        if (k == 0 || k - 1 >= g_lodcommand.Count()) continue;
        const s_lodcommand_t& command = g_lodcommand[k - 1];
        lod.switchPoint = command.switchPoint;
        lod.flexSwitch = command.flexSwitch;
        lod.removedMaterials = command.removedMaterials;
        for (const s_lodmaterialreplacement_t& r : command.materialReplacements)
            lod.replacements.push_back({r.materialIndex, r.replacementName});
    }

    const auto* textures = reinterpret_cast<const mstudiotexture_t*>(base + header->textureindex);
    for (int t = 0; t < header->numtextures; ++t) {
        input->textureNames.push_back(textures[t].pszName());
        input->textureFlags.push_back(textures[t].flags);
    }
    input->skinReferences = header->numskinref;
    // The table is flattened family by family, so reference r of family f lies at f * numskinref +
    // r.
    for (int family = 0; family < header->numskinfamilies; ++family)
        for (int r = 0; r < header->numskinref; ++r) input->skinTable.push_back(header->pSkinref(family)[r]);
    for (int b = 0; b < header->numbones; ++b) input->boneFlags.push_back(uint32_t(header->pBone(b)->flags));

    const auto* parts = reinterpret_cast<const mstudiobodyparts_t*>(base + header->bodypartindex);
    for (int p = 0; p < header->numbodyparts; ++p) {
        VtxBodyPart& part = input->bodyParts.emplace_back();
        for (int m = 0; m < parts[p].nummodels; ++m) {
            const mstudiomodel_t* record = parts[p].pModel(m);
            VtxModel& model = part.models.emplace_back();
            model.meshes.resize(size_t(record->nummeshes));
            for (int k = 0; k < record->nummeshes; ++k) {
                const mstudiomesh_t* mesh = record->pMesh(k);
                VtxMesh& out = model.meshes[size_t(k)];
                out.material = mesh->material;
                out.vertexOffset = record->vertexindex + mesh->vertexoffset;
                out.vertexCount = mesh->numvertices;
                MarkFlexedVertices(mesh, out);
                out.lods.resize(size_t(numLODs));
                // A mesh counts as an eyeball mesh when any eyeball of its model uses the mesh's
                // material as its texture.
                for (int e = 0; e < record->numeyeballs; ++e)
                    if (record->pEyeball(e)->texture == mesh->material) out.materialType = 1;
            }
            // A body part or model that the compile state does not list yields -1, which fails the
            // index check below. Its meshes then keep their layout but receive no faces.
            const int modelIndex =
                p < int(bodyParts.size()) && m < int(bodyParts[size_t(p)].models.size()) ? bodyParts[size_t(p)].models[size_t(m)] : -1;
            if (!g_model.IsValidIndex(modelIndex) || record->nummeshes == 0) continue;
            const s_model_t& source = g_model[modelIndex];

            // The faces of every LOD, placed on the meshes the writer laid out.
            const bool lodPass = !source.lodVertices.empty();
            // The LOD vertex list takes precedence over the source's own. The list chosen here
            // must be the one the meshes were laid out from, or every place computed from it would
            // be wrong.
            if (!lodPass && !source.source) continue;
            const std::vector<s_vertexinfo_t>& list = lodPass ? source.lodVertices : source.source->vertices;
            std::vector<int32_t> materials, sizes;
            const std::vector<VertexPlace> places = PlaceVertices(list, &materials, &sizes);
            // The places are recomputed, not read from the .mdl, so the number of meshes and the
            // size of each are compared before any face relies on them.
            bool matches = int(materials.size()) == record->nummeshes;
            for (int k = 0; matches && k < record->nummeshes; ++k)
                matches = record->pMesh(k)->numvertices == sizes[size_t(k)];
            if (!matches) MdlError("optimised-mesh writer: the meshes of model \"%s\" do not match its vertices\n", source.name);
            // Each mesh LOD's face list sized once: faces go to the mesh of
            // their first corner (a face spanning two is refused below).
            const auto forEachFace = [&](int lod, const auto& visit) {
                if (lodPass) {
                    // An LOD without face data of its own uses the faces of LOD 0: with a lodCount
                    // of 2, LOD 3 reads lod[0]. Faces on this path index the whole list already,
                    // hence their base of 0.
                    const int from = lod < MAX_NUM_LODS && lod < std::max(1, source.lodCount) ? lod : 0;
                    for (const s_lodmesh_t& lodMesh : source.lod[from].meshes)
                        for (const s_face_t& face : lodMesh.faces) visit(face, 0);
                } else {
                    const s_loadedsource_t& src = *source.source;
                    for (int i = 0; i < src.meshCount && i < MAXSOURCEMESHES; ++i) {
                        // Source faces count their corners from the first vertex of their mesh
                        // range, so that vertex is passed as the base.
                        const s_mesh_t& range = src.mesh[src.meshIndex[i]];
                        for (int f = 0; f < range.faceCount; ++f) {
                            const size_t at = size_t(range.firstFace) + size_t(f);
                            // A range that runs past the face array is cut short at the first face
                            // that does not exist.
                            if (range.firstFace < 0 || at >= src.faces.size()) break;
                            visit(src.faces[at], range.firstVertex);
                        }
                    }
                }
            };
            for (int lod = 0; lod < numLODs; ++lod) {
                std::vector<size_t> counts(size_t(record->nummeshes), 0);
                forEachFace(lod, [&](const s_face_t& face, int32_t base) {
                    const int64_t index = int64_t(base) + face.a;
                    // This pass only counts, so a bad corner is passed over here; AddFace reports
                    // it in the second pass.
                    if (index < 0 || index >= int64_t(places.size())) return;
                    const int32_t mesh = places[size_t(index)].mesh;
                    if (mesh >= 0 && mesh < record->nummeshes) ++counts[size_t(mesh)];
                });
                for (int k = 0; k < record->nummeshes; ++k)
                    model.meshes[size_t(k)].lods[size_t(lod)].faces.reserve(counts[size_t(k)]);
                forEachFace(lod, [&](const s_face_t& face, int32_t base) {
                    AddFace(places, face, base, model.meshes.data(), record->nummeshes, lod);
                });
            }
            // Emptiness can be judged only once every LOD has its faces, so this comes after the
            // loop. A mesh left without faces in an LOD is marked as removed there.
            for (VtxMesh& mesh : model.meshes)
                for (VtxMesh::Lod& lod : mesh.lods) lod.removed = lod.faces.empty();
        }
    }
}

// Passes on the path without its extension, so "models/crate.mdl" reaches WriteVtxFiles as
// "models/crate".
void WriteVtxFilesForModel(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts,
                           const char* mdlPath) {
    VtxModelInput input;
    BuildVtxInputFromModel(header, bodyParts, mdlPath, &input);
    WriteVtxFiles(input, DropExtension(mdlPath).c_str());
}

// Plain assignments replace whatever the four seams held, so this has to run before the model
// writer calls through them.
void VtxWriter_Register() {
    g_modelWriterSeams.writeVtxFiles = WriteVtxFilesForModel;
    g_modelWriterSeams.performanceStats = PerformanceStats;
    g_modelWriterSeams.writeXbox360Copies = WriteXbox360Copies;
    g_modelWriterSeams.byteswapAnimBlockFile = ByteswapAnimBlockFile;
}
