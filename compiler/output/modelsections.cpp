// Body parts, models, meshes and eyeballs; flexes, IK chains, mouths, pose
// parameters, IK autoplay locks and include models.
#include "compiler/output/modelsections.h"
#include "compiler/output/meshflexes.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/vertexfile.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The vertices a model record carries: the LOD pass's list when it ran, else
// the LOD 0 vertices of the model's source with its node numbers turned into
// final bones.
void BuildModelLayout(const s_model_t* model, ModelVertexLayout& layout) {
    // A null model leaves the layout at its defaults, with no vertex list, no meshes and zero
    // LODs, and WriteBodyParts then writes an empty record for it.
    if (!model) return;
    if (!model->lodVertices.empty()) {
        // The list is only pointed at, not copied, so the model must outlive the layout:
        // BuildModelVertexFile still reads through this pointer after the sections are written.
        layout.vertices = &model->lodVertices;
        layout.lodCount = std::max(1, model->lodCount);
        layout.lodMask = model->lodVertexMask;
        // Vertices without a mask entry get 1, which means LOD 0 only. With 3 masks for 5
        // vertices, the last two become 1, and indexing the masks by vertex number stays in range.
        layout.lodMask.resize(model->lodVertices.size(), 1u);
    } else if (model->source) {
        const s_loadedsource_t& source = *model->source;
        // Copied because the bone numbers are rewritten below. The source keeps its node numbers,
        // so another model record that uses the same source can convert them again.
        layout.ownVertices = source.vertices;
        for (s_vertexinfo_t& vertex : layout.ownVertices) {
            s_boneweight_t& weights = vertex.boneweight;
            for (int k = 0; k < weights.numbones && k < MAXSTUDIOBONEWEIGHTS; ++k) {
                const int node = weights.bone[k];
                // A node outside the map, or one mapped to a negative bone, ends up on bone 0.
                // With a map of {4, -1}, node 0 becomes bone 4, while nodes 1 and 2 both become
                // bone 0.
                weights.bone[k] = node >= 0 && size_t(node) < source.nodeToBone.size() ? source.nodeToBone[size_t(node)] : 0;
                if (weights.bone[k] < 0) weights.bone[k] = 0;
            }
        }
        // This points into the layout itself, so moving or copying the layout afterwards would
        // leave the pointer on the old object. WriteBodyParts therefore builds it in place in the
        // context's deque, where adding at the end does not move earlier elements.
        layout.vertices = &layout.ownVertices;
        layout.lodCount = 1;
        layout.lodMask.assign(layout.ownVertices.size(), 1u);
    } else {
        return;
    }
    // One mesh per material, in material order; each keeps its vertices in
    // their list order.
    std::map<int, size_t> meshByMaterial;
    for (size_t v = 0; v < layout.vertices->size(); ++v) {
        const int material = (*layout.vertices)[v].material;
        meshByMaterial.emplace(material, 0);
    }
    // The map iterates in ascending material order, so slots can be numbered only once all
    // materials are known. Vertices with materials 7, 2, 7 give mesh 0 for material 2 with vertex
    // 1, and mesh 1 for material 7 with vertices 0 and 2.
    for (auto& [material, slot] : meshByMaterial) {
        slot = layout.meshes.size();
        layout.meshes.push_back(MeshVertexLayout{material, {}});
    }
    for (size_t v = 0; v < layout.vertices->size(); ++v) {
        layout.meshes[meshByMaterial[(*layout.vertices)[v].material]].vertices.push_back(int(v));
    }
    layout.vertexCount = int(layout.vertices->size());
}

// Appends the eyeball records at the cursor and links them to the model record. The clamp bounds
// how far model.eyeball is read, and the stored count is the clamped one.
void WriteEyeballs(ModelWriteContext& context, int32_t modelRecord, const s_model_t& model) {
    ModelBuffer& mdl = context.mdl;
    const int count = std::clamp(model.numeyeballs, 0, MAXEYEBALLS);
    int32_t first;
    auto* eyeball = mdl.AppendRecords<mstudioeyeball_t>(count, &first);
    mstudiomodel_t* out = mdl.As<mstudiomodel_t>(modelRecord);
    out->numeyeballs = count;
    // Offsets count from the owning record, not from the file start: a model record at 2000 with
    // eyeballs at 2600 stores 600.
    out->eyeballindex = first - modelRecord;
    for (int e = 0; e < count; ++e) {
        const s_eyeball_t& source = model.eyeball[e];
        mstudioeyeball_t& rec = eyeball[e];
        context.AddName(first + e * int32_t(sizeof(mstudioeyeball_t)), &rec.sznameindex, source.name);
        // The eyeball's bone is a node number of the model's source. Without a source, or for a
        // number outside the map, it is written unchanged, unlike vertex weights, which fall back
        // to bone 0.
        const int node = source.bone;
        rec.bone = model.source && node >= 0 && size_t(node) < model.source->nodeToBone.size()
                       ? model.source->nodeToBone[size_t(node)]
                       : node;
        rec.org = source.org;
        rec.zoffset = source.zOffset;
        rec.radius = source.radius;
        rec.up = source.up;
        rec.forward = source.forward;
        rec.texture = source.texture;
        rec.iris_scale = source.irisScale;
        for (int k = 0; k < 3; ++k) {
            rec.upperflexdesc[k] = source.upperflexdesc[k];
            rec.lowerflexdesc[k] = source.lowerflexdesc[k];
            rec.uppertarget[k] = source.uppertarget[k];
            rec.lowertarget[k] = source.lowertarget[k];
        }
        rec.upperlidflexdesc = source.upperlidflexdesc;
        rec.lowerlidflexdesc = source.lowerlidflexdesc;
    }
}

// Lays out all body part records first, then for each part its block of model records, followed by
// each model's meshes, flexes and eyeballs in turn. Records of one kind under one parent must stay
// contiguous, because the parent stores only the position of the first and a count.
void WriteBodyParts(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    const CompileState& state = g_compileState;
    const int32_t start = mdl.Cursor();
    studiohdr_t* header = context.Header();
    header->numbodyparts = state.bodyParts.Count();
    header->bodypartindex = mdl.Cursor();
    int32_t parts;
    mdl.AppendRecords<mstudiobodyparts_t>(state.bodyParts.Count(), &parts);
    int vertexBase = 0;
    int32_t modelBytes = 0, meshBytes = 0;
    // Files without flexes keep a zero scale.
    const float flexScale = VertAnimFixedPointScale();
    if (flexScale > 0.0f) header->flVertAnimFixedPointScale = flexScale;
    for (int p = 0; p < state.bodyParts.Count(); ++p) {
        const s_bodypart_t& part = state.bodyParts[p];
        const int32_t partRecord = parts + p * int32_t(sizeof(mstudiobodyparts_t));
        const int modelCount = int(part.models.size());
        const int32_t modelsAt = mdl.Cursor();
        mdl.AppendRecords<mstudiomodel_t>(modelCount);
        mstudiobodyparts_t* outPart = mdl.As<mstudiobodyparts_t>(partRecord);
        context.AddName(partRecord, &outPart->sznameindex, part.name);
        outPart->nummodels = modelCount;
        outPart->base = part.base;
        outPart->modelindex = modelsAt - partRecord;
        for (int m = 0; m < modelCount; ++m) {
            const int modelIndex = part.models[size_t(m)];
            // An invalid index still gets a record, named "blank" and without vertices, so the
            // part keeps its full number of choices.
            const s_model_t* model = state.models.IsValidIndex(modelIndex) ? &state.models[modelIndex] : nullptr;
            const int32_t modelRecord = modelsAt + m * int32_t(sizeof(mstudiomodel_t));
            context.models.emplace_back();
            ModelVertexLayout& layout = context.models.back();
            layout.model = model ? modelIndex : -1;
            BuildModelLayout(model, layout);
            // A running total over the models in write order: models of 100 and 50 vertices start
            // at 0 and 100. BuildModelVertexFile emits the models in this same order, so the two
            // must change together.
            layout.firstVertex = vertexBase;
            vertexBase += layout.vertexCount;

            mstudiomodel_t* outModel = mdl.As<mstudiomodel_t>(modelRecord);
            context.AddName(modelRecord, &outModel->sznameindex, model ? model->name : "blank");
            outModel->numvertices = layout.vertexCount;
            outModel->vertexindex = layout.firstVertex;
            outModel->numlods = layout.lodCount;
            // The largest distance of a vertex from the model's origin, not from its centre; it
            // stays 0 for a record without vertices.
            float radius = 0;
            if (layout.vertices) {
                for (const s_vertexinfo_t& vertex : *layout.vertices) {
                    radius = std::max(radius, std::sqrt(DotProduct(vertex.position, vertex.position)));
                }
            }
            outModel->boundingradius = radius;

            const int32_t before = mdl.Cursor();
            int32_t meshes;
            auto* mesh = mdl.AppendRecords<mstudiomesh_t>(int64_t(layout.meshes.size()), &meshes);
            outModel->nummeshes = int32_t(layout.meshes.size());
            outModel->meshindex = meshes - modelRecord;
            int offset = 0;
            for (size_t k = 0; k < layout.meshes.size(); ++k) {
                const MeshVertexLayout& source = layout.meshes[k];
                const int32_t meshRecord = meshes + int32_t(k * sizeof(mstudiomesh_t));
                // WriteCompiledModel numbers the meshes by their place in this list, so the order
                // of these pushes decides each meshid.
                context.meshRecords.push_back(meshRecord);
                mesh[k].material = source.material;
                // Negative, since the model record lies before its meshes: a model at 2000 and a
                // mesh at 2600 give -600.
                mesh[k].modelindex = modelRecord - meshRecord;
                mesh[k].numvertices = int32_t(source.vertices.size());
                // Counted from the model's first vertex in the material-grouped order of the
                // vertex file, not in the order of the model's own list. Meshes of 60 and 40
                // vertices get 0 and 60.
                mesh[k].vertexoffset = offset;
                // No flex data has been appended yet, so at this point all meshes of the model
                // refer to the same position, just past the mesh records.
                mesh[k].flexindex = mdl.Cursor() - meshRecord;
                offset += int(source.vertices.size());
                Vector center;
                for (int v : source.vertices) center = center + (*layout.vertices)[size_t(v)].position;
                if (!source.vertices.empty()) center = center * (1.0f / float(source.vertices.size()));
                mesh[k].center = center;
                for (int v : source.vertices) {
                    for (int lod = 0; lod < STUDIO_MAX_LODS; ++lod) {
                        // A vertex counts once for each LOD that uses it: mask 5 raises the counts
                        // of LOD 0 and LOD 2.
                        if (layout.lodMask[size_t(v)] & (1u << lod)) ++mesh[k].numLODVertexes[lod];
                    }
                }
            }
            WriteMeshFlexes(mdl, layout, meshes, flexScale);
            // Covers the mesh records and their flex data. Eyeballs are appended after this sum,
            // so they show up in the "bodyparts" figure, which is what remains once models and
            // meshes are subtracted.
            meshBytes += mdl.Cursor() - before;
            if (model) {
                WriteEyeballs(context, modelRecord, *model);
            } else {
                mdl.As<mstudiomodel_t>(modelRecord)->eyeballindex = mdl.Cursor() - modelRecord;
            }
        }
        modelBytes += int32_t(modelCount * sizeof(mstudiomodel_t));
    }
    mdl.Align(4);
    if (!g_options.quiet) {
        Msg("bodyparts  %7d bytes\n", mdl.Cursor() - start - modelBytes - meshBytes);
        Msg("models     %7d bytes\n", modelBytes);
        Msg("meshes     %7d bytes\n", meshBytes);
    }
}

// Appends flex descriptions, controllers and rules as three blocks. Each header index is the
// cursor just before its block is claimed, so an empty list gets a zero count and the position
// where the next data starts.
void WriteFlexes(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    const CompileState& state = g_compileState;
    const int32_t start = mdl.Cursor();
    studiohdr_t* header = context.Header();

    header->numflexdesc = state.flexDescs.Count();
    header->flexdescindex = mdl.Cursor();
    int32_t descs;
    auto* desc = mdl.AppendRecords<mstudioflexdesc_t>(state.flexDescs.Count(), &descs);
    for (int i = 0; i < state.flexDescs.Count(); ++i) {
        // The name offset is relative to its own record, so the record position is worked out for
        // each entry; passing the block's start would shift every name after the first.
        context.AddName(descs + i * int32_t(sizeof(mstudioflexdesc_t)), &desc[i].szFACSindex, state.flexDescs[i].name);
    }

    header->numflexcontrollers = state.flexControllers.Count();
    header->flexcontrollerindex = mdl.Cursor();
    int32_t controllers;
    auto* controller = mdl.AppendRecords<mstudioflexcontroller_t>(state.flexControllers.Count(), &controllers);
    for (int i = 0; i < state.flexControllers.Count(); ++i) {
        const s_flexcontroller_t& source = state.flexControllers[i];
        const int32_t record = controllers + i * int32_t(sizeof(mstudioflexcontroller_t));
        context.AddName(record, &controller[i].sztypeindex, source.type);
        context.AddName(record, &controller[i].sznameindex, source.name);
        // The buffer is zero-filled, so -1 has to be stored explicitly.
        controller[i].localToGlobal = -1;
        controller[i].min = source.min;
        controller[i].max = source.max;
    }

    header->numflexrules = state.flexRules.Count();
    header->flexruleindex = mdl.Cursor();
    int32_t rules;
    // The rules form one block and their op lists follow in rule order. Rules with 3 and 2 ops
    // give both rule records, then 3 ops, then 2; putting ops between the rules would break
    // indexing from flexruleindex.
    mdl.AppendRecords<mstudioflexrule_t>(state.flexRules.Count(), &rules);
    for (int i = 0; i < state.flexRules.Count(); ++i) {
        const s_flexrule_t& source = state.flexRules[i];
        const int32_t record = rules + i * int32_t(sizeof(mstudioflexrule_t));
        int32_t ops;
        auto* op = mdl.AppendRecords<mstudioflexop_t>(int64_t(source.ops.size()), &ops);
        mstudioflexrule_t* rule = mdl.As<mstudioflexrule_t>(record);
        rule->flex = source.flex;
        rule->numops = int32_t(source.ops.size());
        rule->opindex = ops - record;
        for (size_t k = 0; k < source.ops.size(); ++k) {
            op[k].op = source.ops[k].op;
            op[k].index = source.ops[k].index;
            op[k].value = source.ops[k].value;
        }
    }
    mdl.Align(4);
    if (!g_options.quiet) Msg("flexes     %7d bytes\n", mdl.Cursor() - start);
}

void WriteIkAndPoses(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    const CompileState& state = g_compileState;
    const int32_t start = mdl.Cursor();
    studiohdr_t* header = context.Header();

    header->numikchains = state.ikChains.Count();
    header->ikchainindex = mdl.Cursor();
    int32_t chains;
    mdl.AppendRecords<mstudioikchain_t>(state.ikChains.Count(), &chains);
    for (int i = 0; i < state.ikChains.Count(); ++i) {
        const s_ikchain_t& source = state.ikChains[i];
        const int32_t record = chains + i * int32_t(sizeof(mstudioikchain_t));
        // At most three links are written whatever the stored count, and a negative count gives
        // none. numlinks takes the clamped value, so it matches the records actually appended.
        const int links = std::clamp(source.linkCount, 0, 3);
        int32_t linksAt;
        auto* link = mdl.AppendRecords<mstudioiklink_t>(links, &linksAt);
        mstudioikchain_t* chain = mdl.As<mstudioikchain_t>(record);
        context.AddName(record, &chain->sznameindex, source.name);
        chain->linktype = source.axis;
        chain->numlinks = links;
        chain->linkindex = linksAt - record;
        for (int k = 0; k < links; ++k) {
            link[k].bone = source.link[k].bone;
            link[k].kneeDir = source.link[k].kneeDir;
        }
    }

    header->nummouths = state.mouths.Count();
    header->mouthindex = mdl.Cursor();
    // Mouths, like the autoplay locks below, have no names or sub-arrays here, so the block's
    // position is not needed beyond the header index.
    auto* mouth = mdl.AppendRecords<mstudiomouth_t>(state.mouths.Count());
    for (int i = 0; i < state.mouths.Count(); ++i) {
        mouth[i].bone = state.mouths[i].bone;
        mouth[i].forward = state.mouths[i].forward;
        mouth[i].flexdesc = state.mouths[i].flexdesc;
    }

    header->numlocalposeparameters = state.poseParameters.Count();
    header->localposeparamindex = mdl.Cursor();
    int32_t poses;
    auto* pose = mdl.AppendRecords<mstudioposeparamdesc_t>(state.poseParameters.Count(), &poses);
    for (int i = 0; i < state.poseParameters.Count(); ++i) {
        const s_poseparameter_t& source = state.poseParameters[i];
        context.AddName(poses + i * int32_t(sizeof(mstudioposeparamdesc_t)), &pose[i].sznameindex, source.name);
        pose[i].flags = source.flags;
        pose[i].start = source.min;
        pose[i].end = source.max;
        pose[i].loop = source.loop;
    }

    header->numlocalikautoplaylocks = state.ikAutoplayLocks.Count();
    header->localikautoplaylockindex = mdl.Cursor();
    auto* lock = mdl.AppendRecords<mstudioiklock_t>(state.ikAutoplayLocks.Count());
    for (int i = 0; i < state.ikAutoplayLocks.Count(); ++i) {
        lock[i].chain = state.ikAutoplayLocks[i].chain;
        lock[i].flPosWeight = state.ikAutoplayLocks[i].posWeight;
        lock[i].flLocalQWeight = state.ikAutoplayLocks[i].localQWeight;
    }

    header->numincludemodels = int32_t(state.includeModels.size());
    header->includemodelindex = mdl.Cursor();
    int32_t groups;
    auto* group = mdl.AppendRecords<mstudiomodelgroup_t>(int64_t(state.includeModels.size()), &groups);
    for (size_t i = 0; i < state.includeModels.size(); ++i) {
        const int32_t record = groups + int32_t(i * sizeof(mstudiomodelgroup_t));
        // An empty label still goes through the string table, so its offset leads to the table's
        // empty text instead of staying zero.
        context.AddName(record, &group[i].szlabelindex, "");
        context.AddName(record, &group[i].sznameindex, state.includeModels[i].c_str());
    }
    mdl.Align(4);
    if (!g_options.quiet) Msg("ik/pose    %7d bytes\n", mdl.Cursor() - start);
}

}  // namespace

// Flattens the models into one array: model by model, mesh by mesh, then in each mesh's list
// order. The firstVertex and vertexoffset values from WriteBodyParts hold only for this order, and
// that function must have filled context.models first.
std::vector<uint8_t> BuildModelVertexFile(const ModelWriteContext& context, int32_t checksum) {
    std::vector<VertexFileVertex> vertices;
    // Sized once: growing it by doubling faulted in and copied it again
    // and again.
    size_t total = 0;
    for (const ModelVertexLayout& model : context.models)
        for (const MeshVertexLayout& mesh : model.meshes) total += mesh.vertices.size();
    vertices.reserve(total);
    int lodCount = 1;
    for (const ModelVertexLayout& model : context.models) {
        // The file's LOD count is that of the model with the most, and at least 1: models with 1,
        // 4 and 2 LODs give 4.
        lodCount = std::max(lodCount, model.lodCount);
        for (const MeshVertexLayout& mesh : model.meshes) {
            for (int index : mesh.vertices) {
                // A blank model has a null vertex list but also no meshes, so the pointer is not
                // followed for it.
                const s_vertexinfo_t& source = (*model.vertices)[size_t(index)];
                VertexFileVertex& out = vertices.emplace_back();
                for (int c = 0; c < 3; ++c) {
                    out.position[c] = source.position[c];
                    out.normal[c] = source.normal[c];
                }
                out.texCoord[0] = source.texCoord[0];
                out.texCoord[1] = source.texCoord[1];
                for (int c = 0; c < 4; ++c) out.tangent[c] = source.tangentS[c];
                out.numbones = std::clamp(source.boneweight.numbones, 0, MAXSTUDIOBONEWEIGHTS);
                for (int k = 0; k < out.numbones; ++k) {
                    out.bone[k] = source.boneweight.bone[k];
                    out.weight[k] = source.boneweight.weight[k];
                }
                // Masks are indexed by place in the model's list, not by output position, because
                // grouping by material has reordered the vertices.
                out.lodMask = model.lodMask[size_t(index)];
            }
        }
    }
    return BuildVertexFile(vertices, lodCount, checksum);
}

// The call order is the file order. WriteBodyParts also leaves the mesh positions and vertex
// layouts in the context for the later mesh numbering and vertex file.
void WriteModelSections(ModelWriteContext& context) {
    WriteBodyParts(context);
    WriteFlexes(context);
    WriteIkAndPoses(context);
}
