#include "support/modeldigest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

int RealNodeCount(const s_loadedsource_t& s) {
    int count = s.nodeCount;
    if (count > 0 && std::strcmp(s.nodes[(size_t)count - 1].name, "defaultRoot") == 0) --count;
    return count;
}

// A vertex as the numbers that must agree, rounded to the tolerance so that
// a sort puts equal vertices side by side.
std::vector<double> VertexKey(const s_loadedsource_t& s, int index, float tolerance) {
    const s_vertexinfo_t& v = s.vertices[(size_t)index];
    std::vector<double> key;
    auto put = [&](float value) { key.push_back(std::round(value / tolerance)); };
    put(v.position.x), put(v.position.y), put(v.position.z);
    put(v.normal.x), put(v.normal.y), put(v.normal.z);
    put(v.texCoord[0][0]), put(v.texCoord[0][1]);
    key.push_back(v.boneweight.numbones);
    for (int k = 0; k < v.boneweight.numbones; ++k) {
        key.push_back(v.boneweight.bone[k]);
        put(v.boneweight.weight[k]);
    }
    return key;
}

// Each triangle as its three vertex keys, rotated to start at the least.
std::vector<std::vector<std::vector<double>>> Triangles(const s_loadedsource_t& s, float tolerance) {
    std::vector<std::vector<std::vector<double>>> out;
    for (int m = 0; m < s.meshCount; ++m) {
        const s_mesh_t& mesh = s.mesh[s.meshIndex[m]];
        for (int f = mesh.firstFace; f < mesh.firstFace + mesh.faceCount; ++f) {
            const s_face_t& face = s.faces[(size_t)f];
            std::vector<std::vector<double>> t = {VertexKey(s, mesh.firstVertex + face.a, tolerance),
                                                  VertexKey(s, mesh.firstVertex + face.b, tolerance),
                                                  VertexKey(s, mesh.firstVertex + face.c, tolerance)};
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            out.push_back(t);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string CompareModelDigests(const s_loadedsource_t& a, const s_loadedsource_t& b, float tolerance) {
    std::ostringstream why;
    const int nodes = RealNodeCount(a);
    if (nodes != RealNodeCount(b)) return "node counts differ";
    for (int n = 0; n < nodes; ++n) {
        if (std::strcmp(a.nodes[(size_t)n].name, b.nodes[(size_t)n].name) != 0 ||
            a.nodes[(size_t)n].parent != b.nodes[(size_t)n].parent) {
            why << "node " << n << ": " << a.nodes[(size_t)n].name << " / " << b.nodes[(size_t)n].name;
            return why.str();
        }
    }
    // The bind poses: frame 0 of "BindPose", node by node.
    const s_sourceanim_t* bindA = nullptr;
    const s_sourceanim_t* bindB = nullptr;
    for (const s_sourceanim_t& anim : a.animations)
        if (std::strcmp(anim.name, "BindPose") == 0) bindA = &anim;
    for (const s_sourceanim_t& anim : b.animations)
        if (std::strcmp(anim.name, "BindPose") == 0) bindB = &anim;
    if (!bindA || !bindB || bindA->frames.empty() || bindB->frames.empty()) return "no bind pose";
    for (int n = 0; n < nodes; ++n) {
        const s_bone_t& pa = bindA->frames[0][(size_t)n];
        const s_bone_t& pb = bindB->frames[0][(size_t)n];
        const float da[6] = {pa.pos.x, pa.pos.y, pa.pos.z, pa.rot.x, pa.rot.y, pa.rot.z};
        const float db[6] = {pb.pos.x, pb.pos.y, pb.pos.z, pb.rot.x, pb.rot.y, pb.rot.z};
        for (int k = 0; k < 6; ++k)
            if (std::fabs(da[k] - db[k]) > tolerance) {
                why << "bind pose of node " << a.nodes[(size_t)n].name << " differs in value " << k;
                return why.str();
            }
    }
    if (a.vertices.size() != b.vertices.size()) {
        why << "vertex counts " << a.vertices.size() << " / " << b.vertices.size();
        return why.str();
    }
    std::vector<std::vector<double>> va, vb;
    for (int i = 0; i < (int)a.vertices.size(); ++i) va.push_back(VertexKey(a, i, tolerance));
    for (int i = 0; i < (int)b.vertices.size(); ++i) vb.push_back(VertexKey(b, i, tolerance));
    std::sort(va.begin(), va.end());
    std::sort(vb.begin(), vb.end());
    if (va != vb) return "vertex multisets differ";
    if (a.meshCount != b.meshCount) return "mesh counts differ";
    if (Triangles(a, tolerance) != Triangles(b, tolerance)) return "triangles differ";
    return "";
}
