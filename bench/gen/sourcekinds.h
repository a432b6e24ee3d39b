// The benchmark model's mesh in the other source kinds the compiler reads:
// a DMX binary file, a DMX keyvalues2 file (both written by the data model's
// own serialisers from the TQD mesh) and a binary FBX file with zlib arrays
// (written by the FBX test writer from the same grid). Each kind has its own
// script; all of them share the TQA animations, so a kind's compile differs
// from its TQD twin only in the mesh source. Header-only like modelgen.h.
#pragma once

#include "bench/gen/modelgen.h"
#include "support/dmxmodel.h"
#include "tests/support/fbx_writer.h"

#include <string>
#include <vector>

namespace benchgen {

enum class SourceKind { Tqd, DmxBinary, DmxText, Fbx };
constexpr SourceKind kAllKinds[] = {SourceKind::Tqd, SourceKind::DmxBinary, SourceKind::DmxText, SourceKind::Fbx};

inline const char* KindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::Tqd: return "tqd";
        case SourceKind::DmxBinary: return "dmx";
        case SourceKind::DmxText: return "kv2";
        case SourceKind::Fbx: return "fbx";
    }
    return "?";
}

// Below content/: the mesh file and the script of a kind.
inline std::string MeshFile(SourceKind kind) {
    switch (kind) {
        case SourceKind::Tqd: return "mesh.tqd";
        case SourceKind::DmxBinary: return "mesh_bin.dmx";
        case SourceKind::DmxText: return "mesh_kv2.dmx";
        case SourceKind::Fbx: return "mesh.fbx";
    }
    return "";
}
inline std::string ScriptFile(SourceKind kind) {
    return kind == SourceKind::Tqd ? "model.qc" : std::string("model_") + KindName(kind) + ".qc";
}

// The kind's script: the TQD script with its own mesh and model name (so
// that the kinds' outputs do not overwrite each other).
inline std::string ScriptForKind(const ModelSpec& spec, SourceKind kind, const std::string& suffix = "") {
    std::string text = GenerateScript(spec);
    std::string name = ModelName(spec), mesh = "\"mesh.tqd\"";
    std::string ownName = name.substr(0, name.size() - 4);
    if (kind != SourceKind::Tqd) ownName += std::string("_") + KindName(kind);
    ownName += suffix + ".mdl";
    text.replace(text.find(name), name.size(), ownName);
    text.replace(text.find(mesh), mesh.size(), "\"" + MeshFile(kind) + "\"");
    return text;
}

// The grid of GenerateMesh as an FBX scene: one control point per unified
// vertex (per patch), normals and UVs by control point, one material per
// patch (by polygon), the bones as limb nodes with a skin cluster each.
inline std::string GenerateFbxMesh(const ModelSpec& spec) {
    using fbxtest::Record;
    using fbxtest::Scene;
    using fbxtest::Value;
    Scene s;
    Record& nodeTemplate = s.Template("Model", "FbxNode");
    Scene::P(nodeTemplate, "Lcl Scaling", "Lcl Scaling", "A", {Value::D(1), Value::D(1), Value::D(1)});

    const int64_t boneId = 1000, attributeId = 2000, clusterId = 3000, materialId = 4000;
    const int64_t bodyId = 10, meshId = 11, skinId = 12;
    for (int b = 0; b < spec.bones; ++b) {
        char name[32];
        std::snprintf(name, sizeof(name), "bone%03d", b);
        Record& bone = s.Object("Model", boneId + b, name, "LimbNode");
        Scene::P3(bone, "Lcl Translation", b == 0 ? 0.0 : 4.0, 0, 0);
        s.Object("NodeAttribute", attributeId + b, name, "LimbNode");
        s.OO(boneId + b, b == 0 ? 0 : boneId + BoneParent(b));
        s.OO(attributeId + b, boneId + b);
    }

    std::vector<PatchLayout> patches = LayoutPatches(spec.triangles);
    std::vector<double> points, normals, uvs;
    std::vector<int64_t> polygons, materials;
    std::vector<std::vector<int64_t>> clusterIndices(size_t(spec.bones));
    std::vector<std::vector<double>> clusterWeights(size_t(spec.bones));
    const int side = kPatchQuads + 1;
    for (size_t p = 0; p < patches.size(); ++p) {
        int rows = patches[p].fullRows() + (patches[p].lastRowQuads() ? 1 : 0);
        const int64_t first = int64_t(points.size() / 3);
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x < side; ++x) {
                const GridCorner g = CornerOfGrid(spec, p, x, y);
                points.insert(points.end(), {g.x, g.y, g.z});
                normals.insert(normals.end(), {g.nx, g.ny, g.nz});
                uvs.insert(uvs.end(), {g.u, g.v});
                int bone0 = g.bone0, bone1 = g.bone1;
                double weight = g.weight;
                int64_t point = int64_t(points.size() / 3) - 1;
                clusterIndices[size_t(bone0)].push_back(point);
                if (g.single) {
                    clusterWeights[size_t(bone0)].push_back(1.0);
                } else {
                    clusterWeights[size_t(bone0)].push_back(weight);
                    clusterIndices[size_t(bone1)].push_back(point);
                    clusterWeights[size_t(bone1)].push_back(1.0 - weight);
                }
            }
        for (int q = 0; q < patches[p].quads; ++q) {
            int64_t x = q % kPatchQuads, y = q / kPatchQuads;
            int64_t a = first + y * side + x, b = a + 1, d = a + side, c = d + 1;
            polygons.insert(polygons.end(), {a, b, ~c, a, c, ~d});
            materials.insert(materials.end(), {int64_t(p), int64_t(p)});
        }
    }

    Record& body = s.Object("Model", bodyId, "body", "Mesh");
    Scene::P3(body, "Lcl Translation", 0, 0, 0);
    s.OO(bodyId, 0);
    Record& mesh = s.Object("Geometry", meshId, "body", "Mesh");
    mesh.Add("Vertices", {Value::Doubles(std::move(points))});
    mesh.Add("PolygonVertexIndex", {Value::Ints(std::move(polygons))});
    Record& normalLayer = mesh.Add("LayerElementNormal", {Value::I(0)});
    normalLayer.Add("MappingInformationType", {Value::S("ByControlPoint")});
    normalLayer.Add("ReferenceInformationType", {Value::S("Direct")});
    normalLayer.Add("Normals", {Value::Doubles(std::move(normals))});
    Record& uvLayer = mesh.Add("LayerElementUV", {Value::I(0)});
    uvLayer.Add("Name", {Value::S("map1")});
    uvLayer.Add("MappingInformationType", {Value::S("ByControlPoint")});
    uvLayer.Add("ReferenceInformationType", {Value::S("Direct")});
    uvLayer.Add("UV", {Value::Doubles(std::move(uvs))});
    Record& materialLayer = mesh.Add("LayerElementMaterial", {Value::I(0)});
    materialLayer.Add("MappingInformationType", {Value::S("ByPolygon")});
    materialLayer.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    materialLayer.Add("Materials", {Value::Ints(std::move(materials))});
    s.OO(meshId, bodyId);
    for (size_t p = 0; p < patches.size(); ++p) {
        char name[32];
        std::snprintf(name, sizeof(name), "bench_mat%02d", int(p));
        Record& material = s.Object("Material", materialId + int64_t(p), name, "");
        Scene::P(material, "kmatPath", "KString", "U", {Value::S(name)});
        s.OO(materialId + int64_t(p), bodyId);
    }
    s.Object("Deformer", skinId, "Skin", "Skin");
    s.OO(skinId, meshId);
    for (int b = 0; b < spec.bones; ++b) {
        if (clusterIndices[size_t(b)].empty()) continue;
        char name[32];
        std::snprintf(name, sizeof(name), "Cluster bone%03d", b);
        Record& cluster = s.Object("Deformer", clusterId + b, name, "Cluster");
        cluster.Add("Mode", {Value::S("Normalize")});
        cluster.Add("Indexes", {Value::Ints(std::move(clusterIndices[size_t(b)]))});
        cluster.Add("Weights", {Value::Doubles(std::move(clusterWeights[size_t(b)]))});
        s.OO(clusterId + b, skinId);
        s.OO(boneId + b, clusterId + b);
    }
    std::vector<uint8_t> bytes = s.Binary(7500, true);
    return std::string(bytes.begin(), bytes.end());
}

// The mesh files and scripts of the other kinds, from the TQD mesh text.
// Runs the data model of the process (reset before and after).
inline std::vector<GeneratedFile> GenerateOtherKinds(const ModelSpec& spec, const std::string& tqdMesh,
                                                     const std::vector<SourceKind>& kinds) {
    std::vector<GeneratedFile> files;
    for (SourceKind kind : kinds) {
        if (kind == SourceKind::Tqd) continue;
        std::string mesh = kind == SourceKind::Fbx         ? GenerateFbxMesh(spec)
                           : kind == SourceKind::DmxBinary ? MakeDmxModelFromTqd(tqdMesh, "binary")
                                                           : MakeDmxModelFromTqd(tqdMesh, "keyvalues2");
        files.push_back({"content/" + MeshFile(kind), std::move(mesh)});
        files.push_back({"content/" + ScriptFile(kind), ScriptForKind(spec, kind)});
    }
    return files;
}

}  // namespace benchgen
