/*
 * Decides whether two models agree and names the first difference in words, with an empty string
 * meaning agreement. One comparison works on loaded sources, the other on compiled file images
 * read as raw records at checked offsets. Counts are tested before the data they cover, so that
 * one counter can walk both sides. Since vertex order may differ, each vertex becomes a flat list
 * of numbers and both lists are sorted. The source comparison rounds those numbers and then wants
 * exact equality, while the compiled one rounds only for sorting and applies its tolerance to the
 * unrounded values.
 */
#include "support/modeldigest.h"
#include "compiler/output/records/vertexfile.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/output/records/studiobones.h"
#include "compiler/output/records/sections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Only a last node of that name is dropped, so the indices and parent numbers of the other nodes
// stay valid.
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
    // Values agree when they round to the same multiple of the tolerance, which must be above
    // zero: with 0.01, both 0.498 and 0.502 give 50. A small negative value rounds to -0.0, which
    // compares equal to 0.0.
    auto put = [&](float value) { key.push_back(std::round(value / tolerance)); };
    put(v.position.x), put(v.position.y), put(v.position.z);
    put(v.normal.x), put(v.normal.y), put(v.normal.z);
    put(v.texCoord[0]), put(v.texCoord[1]);
    // Bone count and bone numbers go in unrounded, since a neighbouring index is a different bone.
    // The same influences listed in another order make another key.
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
            // Keys replace the indices here because two readers may number the same vertices
            // differently.
            std::vector<std::vector<double>> t = {VertexKey(s, mesh.firstVertex + face.a, tolerance),
                                                  VertexKey(s, mesh.firstVertex + face.b, tolerance),
                                                  VertexKey(s, mesh.firstVertex + face.c, tolerance)};
            // Rotation evens out the starting corner but keeps the winding: B, C, A becomes A, B,
            // C, while the flipped A, C, B stays different.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            out.push_back(t);
        }
    }
    // Repeated triangles stay in the list, so how often one occurs counts too.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string CompareModelDigests(const s_loadedsource_t& a, const s_loadedsource_t& b, float tolerance) {
    std::ostringstream why;
    const int nodes = RealNodeCount(a);
    if (nodes != RealNodeCount(b)) return "node counts differ";
    for (int n = 0; n < nodes; ++n) {
        // Nodes are matched by index, so the same nodes in another order count as a difference.
        if (std::strcmp(a.nodes[(size_t)n].name, b.nodes[(size_t)n].name) != 0 ||
            a.nodes[(size_t)n].parent != b.nodes[(size_t)n].parent) {
            why << "node " << n << ": " << a.nodes[(size_t)n].name << " / " << b.nodes[(size_t)n].name;
            return why.str();
        }
    }
    // The bind poses: frame 0 of "BindPose", node by node.
    const s_sourceanim_t* bindA = nullptr;
    const s_sourceanim_t* bindB = nullptr;
    // The search does not stop at a match, so the last animation of that name is used.
    for (const s_sourceanim_t& anim : a.animations)
        if (std::strcmp(anim.name, "BindPose") == 0) bindA = &anim;
    for (const s_sourceanim_t& anim : b.animations)
        if (std::strcmp(anim.name, "BindPose") == 0) bindB = &anim;
    // A missing or empty pose is reported even when both sides lack it.
    if (!bindA || !bindB || bindA->frames.empty() || bindB->frames.empty()) return "no bind pose";
    for (int n = 0; n < nodes; ++n) {
        const s_bone_t& pa = bindA->frames[0][(size_t)n];
        const s_bone_t& pb = bindB->frames[0][(size_t)n];
        // The value number in the message indexes this list: 0 to 2 are position and 3 to 5
        // rotation, so 4 means rot.y. Angles are compared as plain numbers, so a full turn apart
        // counts as different.
        const float da[6] = {pa.pos.x, pa.pos.y, pa.pos.z, pa.rot.x, pa.rot.y, pa.rot.z};
        const float db[6] = {pb.pos.x, pb.pos.y, pb.pos.z, pb.rot.x, pb.rot.y, pb.rot.z};
        for (int k = 0; k < 6; ++k)
            if (std::fabs(da[k] - db[k]) > tolerance) {
                why << "bind pose of node " << a.nodes[(size_t)n].name << " differs in value " << k;
                return why.str();
            }
    }
    // Tested ahead of the keys so that the message can give both counts.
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
    // Equal vertex sets can still be joined into different faces, which this step notices.
    if (Triangles(a, tolerance) != Triangles(b, tolerance)) return "triangles differ";
    return "";
}

namespace {

template <class T>
const T* RecordAt(const std::string& bytes, int64_t offset) {
    if (offset < 0 || offset + (int64_t)sizeof(T) > (int64_t)bytes.size()) return nullptr;
    return reinterpret_cast<const T*>(bytes.data() + offset);
}

std::string StringAt(const std::string& bytes, int64_t offset) {
    if (offset < 0 || offset >= (int64_t)bytes.size()) return "";
    // Reads up to the next zero byte; a name that reaches the end of the file stops at the
    // terminator c_str() adds.
    return std::string(bytes.c_str() + offset);
}

bool Near(const Vector& a, const Vector& b, float tolerance) {
    // Each axis has its own inclusive limit. A NaN fails the test and so counts as a difference.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// One vertex as plain numbers: position, normal, uv, then bone, weight pairs.
std::vector<float> VertexKey(const mstudiovertex_t& v) {
    std::vector<float> key = {v.m_vecPosition.x, v.m_vecPosition.y, v.m_vecPosition.z, v.m_vecNormal.x,
                              v.m_vecNormal.y,   v.m_vecNormal.z,   v.m_vecTexCoord.x, v.m_vecTexCoord.y};
    // The cap keeps a large bone count in the file from reading past the fixed arrays. A key has 8
    // numbers plus 2 per bone, so two bones make 12.
    for (int k = 0; k < v.m_BoneWeights.numbones && k < MAX_NUM_BONES_PER_VERT; ++k) {
        key.push_back(float(v.m_BoneWeights.bone[k]));
        key.push_back(v.m_BoneWeights.weight[k]);
    }
    return key;
}

}  // namespace

std::string CompareCompiledModels(const std::string& mdlA, const std::string& vvdA, const std::string& mdlB,
                                  const std::string& vvdB, float tolerance, float boxTolerance) {
    const studiohdr_t* a = RecordAt<studiohdr_t>(mdlA, 0);
    const studiohdr_t* b = RecordAt<studiohdr_t>(mdlB, 0);
    if (!a || !b) return "a model file is too short";
    if (a->numbones != b->numbones) return "bone counts differ";
    for (int i = 0; i < a->numbones; ++i) {
        // Widened to 64 bits before multiplying, so that a large index does not overflow before
        // RecordAt checks the offset.
        const int64_t atA = a->boneindex + int64_t(i) * int64_t(sizeof(mstudiobone_t));
        const int64_t atB = b->boneindex + int64_t(i) * int64_t(sizeof(mstudiobone_t));
        const mstudiobone_t* boneA = RecordAt<mstudiobone_t>(mdlA, atA);
        const mstudiobone_t* boneB = RecordAt<mstudiobone_t>(mdlB, atB);
        if (!boneA || !boneB) return "a bone lies outside its file";
        // The name offset counts from the start of the bone record, not of the file.
        const std::string name = StringAt(mdlA, atA + boneA->sznameindex);
        if (name != StringAt(mdlB, atB + boneB->sznameindex)) return "bone " + std::to_string(i) + ": names differ";
        if (boneA->parent != boneB->parent) return "bone " + name + ": parents differ";
        if (!Near(boneA->pos, boneB->pos, tolerance)) return "bone " + name + ": positions differ";
        // q and -q are one rotation.
        const Quaternion& qa = boneA->quat;
        const Quaternion& qb = boneB->quat;
        const float dot = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
        // For unit quaternions the dot product is the cosine of half the angle between the
        // rotations: 90 degrees apart gives about 0.707 and fails. The cosine is flat near 1, so a
        // tolerance of 1e-5 still accepts about half a degree.
        if (std::fabs(std::fabs(dot) - 1.0f) > tolerance) return "bone " + name + ": rotations differ";
    }
    if (!Near(a->hull_min, b->hull_min, boxTolerance) || !Near(a->hull_max, b->hull_max, boxTolerance) ||
        !Near(a->view_bbmin, b->view_bbmin, boxTolerance) || !Near(a->view_bbmax, b->view_bbmax, boxTolerance))
        return "boxes differ";
    if (a->numbodyparts != b->numbodyparts) return "body part counts differ";
    for (int p = 0; p < a->numbodyparts; ++p) {
        const int64_t partA = a->bodypartindex + int64_t(p) * int64_t(sizeof(mstudiobodyparts_t));
        const int64_t partB = b->bodypartindex + int64_t(p) * int64_t(sizeof(mstudiobodyparts_t));
        const mstudiobodyparts_t* pa = RecordAt<mstudiobodyparts_t>(mdlA, partA);
        const mstudiobodyparts_t* pb = RecordAt<mstudiobodyparts_t>(mdlB, partB);
        // A record that lies outside its file gives this same message.
        if (!pa || !pb || pa->nummodels != pb->nummodels) return "model counts differ";
        for (int m = 0; m < pa->nummodels; ++m) {
            // Offsets nest: modelindex counts from its body part and meshindex from its model, so
            // the parent's file offset is added at each level.
            const int64_t modelA = partA + pa->modelindex + int64_t(m) * int64_t(sizeof(mstudiomodel_t));
            const int64_t modelB = partB + pb->modelindex + int64_t(m) * int64_t(sizeof(mstudiomodel_t));
            const mstudiomodel_t* ma = RecordAt<mstudiomodel_t>(mdlA, modelA);
            const mstudiomodel_t* mb = RecordAt<mstudiomodel_t>(mdlB, modelB);
            if (!ma || !mb || ma->nummeshes != mb->nummeshes) return "mesh counts differ";
            for (int k = 0; k < ma->nummeshes; ++k) {
                const mstudiomesh_t* ka = RecordAt<mstudiomesh_t>(mdlA, modelA + ma->meshindex + k * int64_t(sizeof(mstudiomesh_t)));
                const mstudiomesh_t* kb = RecordAt<mstudiomesh_t>(mdlB, modelB + mb->meshindex + k * int64_t(sizeof(mstudiomesh_t)));
                if (!ka || !kb || ka->numvertices != kb->numvertices || ka->material != kb->material)
                    return "meshes differ";
            }
        }
    }

    const vertexFileHeader_t* va = RecordAt<vertexFileHeader_t>(vvdA, 0);
    const vertexFileHeader_t* vb = RecordAt<vertexFileHeader_t>(vvdB, 0);
    // The count of LOD 0 must match because it bounds the loop over both files.
    if (!va || !vb || va->numLODVertexes[0] != vb->numLODVertexes[0]) return "vertex counts differ";
    std::vector<std::vector<float>> keysA, keysB;
    for (int i = 0; i < va->numLODVertexes[0]; ++i) {
        const mstudiovertex_t* x = RecordAt<mstudiovertex_t>(vvdA, va->vertexDataStart + i * int64_t(sizeof(mstudiovertex_t)));
        const mstudiovertex_t* y = RecordAt<mstudiovertex_t>(vvdB, vb->vertexDataStart + i * int64_t(sizeof(mstudiovertex_t)));
        if (!x || !y) return "a vertex lies outside its file";
        keysA.push_back(VertexKey(*x));
        keysB.push_back(VertexKey(*y));
    }
    // Sorted on values rounded well above the tolerance, so that two
    // readers' nearly equal vertices sort alike.
    auto rounded = [](const std::vector<float>& key) {
        std::vector<long long> out;
        // In steps of 0.001, both 0.500001 and 0.500004 become 500.
        for (float value : key) out.push_back(std::llround(double(value) * 1000.0));
        return out;
    };
    // Comparing whole numbers gives std::sort a consistent order, which a nearly-equal test on the
    // floats would not.
    auto order = [&](const std::vector<float>& x, const std::vector<float>& y) { return rounded(x) < rounded(y); };
    std::sort(keysA.begin(), keysA.end(), order);
    std::sort(keysB.begin(), keysB.end(), order);
    // Here i is a place in the sorted lists, not the vertex's number in either file.
    for (size_t i = 0; i < keysA.size(); ++i) {
        // Must come before the inner loop, which reads both keys with one index.
        if (keysA[i].size() != keysB[i].size()) return "vertex " + std::to_string(i) + ": bone counts differ";
        for (size_t c = 0; c < keysA[i].size(); ++c)
            if (std::fabs(keysA[i][c] - keysB[i][c]) > tolerance) return "vertex " + std::to_string(i) + " differs";
    }
    return "";
}
