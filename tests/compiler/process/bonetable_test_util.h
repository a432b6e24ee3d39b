// Shared bits of the bone, LOD and post-processing tests: a clean compile
// state with the console captured, and small sources built in code.
#pragma once

#include "support/compilestate_fixture.h"

#include <string>
#include <vector>

using BoneTest = CompileStateTest;

struct TestNode {
    std::string name;
    int parent;
    Vector pos;  // bind position relative to the parent
};

struct TestVertex {
    int node;
    Vector position;
    int node2 = -1;  // optional second bone, half and half
};

// Appends a source with the nodes (bind pose: positions, no rotation) and
// one material "skin" whose vertices are weighted as given; faces are the
// vertices in threes (the last face wraps around).
inline s_loadedsource_t& AddTestSource(const char* file, const std::vector<TestNode>& nodes,
                                       const std::vector<TestVertex>& vertices = {}) {
    s_loadedsource_t& source = g_source.Append();
    std::snprintf(source.filename, sizeof(source.filename), "%s", file);
    ResizeSourceNodes(&source, (int)nodes.size());
    s_sourceanim_t* bind = FindOrAddSourceAnimation(&source, "BindPose");
    bind->frameCount = 1;
    bind->frames.assign(1, std::vector<s_bone_t>(nodes.size()));
    for (size_t n = 0; n < nodes.size(); ++n) {
        std::snprintf(source.nodes[n].name, MAX_NAME, "%s", nodes[n].name.c_str());
        source.nodes[n].parent = nodes[n].parent;
        bind->frames[0][n].pos = nodes[n].pos;
    }
    if (!vertices.empty()) {
        source.materialCount = 1;
        source.materialMap[0] = AddMaterialName("skin", false);
        for (const TestVertex& v : vertices) {
            s_vertexinfo_t& vertex = source.vertices.emplace_back();
            vertex.position = v.position;
            vertex.normal = Vector(0, 0, 1);
            vertex.texCoord[0] = v.position.x;
            vertex.texCoord[1] = v.position.y;
            if (v.node2 >= 0) {
                vertex.boneweight.numbones = 2;
                vertex.boneweight.bone[0] = v.node;
                vertex.boneweight.weight[0] = 0.5f;
                vertex.boneweight.bone[1] = v.node2;
                vertex.boneweight.weight[1] = 0.5f;
            } else {
                vertex.boneweight.numbones = 1;
                vertex.boneweight.bone[0] = v.node;
                vertex.boneweight.weight[0] = 1.0f;
            }
        }
        const int count = (int)source.vertices.size();
        for (int i = 0; i < count; i += 3) source.faces.push_back(s_face_t{i, (i + 1) % count, (i + 2) % count, -1});
        source.meshCount = 1;
        source.meshIndex[0] = 0;
        source.mesh[0] = s_mesh_t{count, 0, (int)source.faces.size(), 0};
    }
    return source;
}

// A $model entry over the source.
inline s_model_t& AddTestModel(const char* name, s_loadedsource_t& source) {
    s_model_t& model = g_model.Append();
    std::snprintf(model.name, sizeof(model.name), "%s", name);
    model.source = &source;
    return model;
}

inline std::vector<std::string> BoneNames() {
    std::vector<std::string> names;
    for (const s_finalbone_t& bone : g_bonetable) names.emplace_back(bone.name);
    return names;
}

// Each bone's parent name, "" for a root.
inline std::vector<std::string> ParentNames() {
    std::vector<std::string> names;
    for (const s_finalbone_t& bone : g_bonetable)
        names.emplace_back(bone.parent >= 0 ? g_bonetable[bone.parent].name : "");
    return names;
}
