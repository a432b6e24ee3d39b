/*
 * Turns the shared scratch lists into a source's final vertex, face and mesh tables. Face corners
 * are first merged into unified vertices, with one temporary face per input face; FinishSourceMesh
 * then sorts both by material, renumbers the face corners and derives the tangents last. A reader
 * may fill the unified vertices and temporary faces itself, as the TQD reader does, and call only
 * the finish step. Both steps work on one process-wide scratch object, and the finish step does
 * not empty it, so it has to be cleared or released between sources.
 */
#include "compiler/sources/sourcemesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

// Vector clear() keeps the capacity, so the next source refills the lists without allocating them
// again. The counts must go back to 0 too, because FinishSourceMesh decides from them which sets
// are in use.
void SourceMeshScratch::Clear() {
    positions.clear();
    normals.clear();
    for (int set = 0; set < MAXSTUDIOTEXCOORDS; ++set) {
        texCoords[set].clear();
        texCoordCount[set] = 0;
    }
    weights.clear();
    faces.clear();
    tempFaces.clear();
    unified.clear();
}

// Assigning a fresh object replaces the buffers themselves, which clear() would keep. The object
// stays in place, so references from g_sourceMesh() remain valid, though pointers into its lists
// do not.
void SourceMeshScratch::Release() { *this = SourceMeshScratch(); }

SourceMeshScratch& g_sourceMesh() {
    static SourceMeshScratch scratch;
    return scratch;
}

namespace {
void ClearScratchOnReset() { g_sourceMesh().Clear(); }
// Registers the hook from its constructor. It is used as a function-local static, so each function
// that holds one registers once, on its first call; a second registration is harmless because
// clearing empty lists changes nothing.
struct ResetRegistration {
    ResetRegistration() { RegisterProcessResetHook(ClearScratchOnReset); }
};
}  // namespace

void InitSourceFace(SourceFace* face) { *face = SourceFace(); }

void InsertSourceBoneWeights(std::vector<SourceBoneWeight>& list, int index, int count) {
    if (count <= 0) return;
    // An index outside the list is pulled to the nearest end: in a list of 4, index 10 appends and
    // index -2 inserts at the front.
    index = std::clamp(index, 0, (int)list.size());
    list.insert(list.begin() + index, (size_t)count, SourceBoneWeight());
}

void InsertSourceFaces(std::vector<SourceFace>& list, int index, int count) {
    if (count <= 0) return;
    index = std::clamp(index, 0, (int)list.size());
    list.insert(list.begin() + index, (size_t)count, SourceFace());
}

void UnifyFaceVertices() {
    static ResetRegistration registration;
    SourceMeshScratch& s = g_sourceMesh();
    s.unified.clear();
    s.tempFaces.clear();
    s.tempFaces.reserve(s.faces.size());
    // Chain heads by position index; chains keep insertion order so the
    // first match is the earliest vertex.
    std::vector<int32_t> heads(s.positions.size(), -1);
    std::vector<int32_t> tails(s.positions.size(), -1);

    for (const SourceFace& face : s.faces) {
        // The fourth position index alone tells a quad from a triangle; -1 there means three
        // corners.
        int corners = face.position[3] != -1 ? 4 : 3;
        int result[4] = {-1, -1, -1, -1};
        for (int c = 0; c < corners; ++c) {
            int32_t position = face.position[c];
            // Has to come before the position indexes heads and tails; it also catches a corner
            // still at its default of -1.
            if (position < 0 || position >= (int32_t)s.positions.size())
                MdlError("face corner refers to position %d of %d\n", position, (int)s.positions.size());
            int found = -1;
            // Only vertices with the same position are on this chain, so the position itself needs
            // no comparison. The cost of a corner grows with the number of variants at its
            // position, not with the whole vertex list.
            for (int32_t v = heads[position]; v != -1; v = s.unified[v].nextInChain) {
                const UnifiedVertex& u = s.unified[v];
                if (u.material != face.material || u.normal != face.normal[c]) continue;
                if (!std::equal(u.texCoord, u.texCoord + MAXSTUDIOTEXCOORDS, face.texCoord[c])) continue;
                found = v;
                break;
            }
            if (found == -1) {
                if ((int)s.unified.size() >= MAX_UNIFIED_VERTICES) MdlError("Too many unified vertices\n");
                UnifiedVertex u;
                u.refCount = 1;
                u.lastReference = -1;
                u.position = position;
                u.material = face.material;
                u.normal = face.normal[c];
                std::copy(face.texCoord[c], face.texCoord[c] + MAXSTUDIOTEXCOORDS, u.texCoord);
                // The index is taken before the push, when the size is still the new vertex's
                // place.
                found = (int)s.unified.size();
                s.unified.push_back(u);
                if (tails[position] == -1)
                    heads[position] = found;
                else
                    s.unified[tails[position]].nextInChain = found;
                tails[position] = found;
            } else {
                ++s.unified[found].refCount;
            }
            result[c] = found;
        }
        // One temporary face is added per input face, in the same order. FinishSourceMesh relies
        // on this when it looks up a face's material by index.
        s.tempFaces.push_back(s_face_t{result[0], result[1], result[2], corners == 4 ? result[3] : -1});
    }
}

namespace {

// Per-vertex tangent frames by the usual accumulation of per-face texture
// derivatives (Lengyel's method): the face tangents of every face using a
// vertex are summed, made orthogonal to the normal (Gram-Schmidt), and the
// fourth component gives the handedness of the bitangent.
void ComputeMeshTangents(s_loadedsource_t* source, const s_mesh_t& mesh, int meshFaceBegin) {
    // Both lists are indexed by vertex number within the mesh, as the face corners are, so the
    // faces must already be relative to firstVertex when this runs.
    std::vector<Vector> tangent((size_t)mesh.vertexCount, Vector(0, 0, 0));
    std::vector<Vector> bitangent((size_t)mesh.vertexCount, Vector(0, 0, 0));
    for (int f = 0; f < mesh.faceCount; ++f) {
        const s_face_t& face = source->faces[(size_t)(meshFaceBegin + f)];
        int corner[4] = {face.a, face.b, face.c, face.d};
        int triangles = face.d != -1 ? 2 : 1;
        for (int t = 0; t < triangles; ++t) {
            // A quad is split as a fan from corner 0, into (0,1,2) and (0,2,3); its corners 0 and
            // 2 therefore receive both triangles' sums.
            int i0 = corner[0], i1 = corner[t + 1], i2 = corner[t + 2];
            const s_vertexinfo_t& v0 = source->vertices[(size_t)(mesh.firstVertex + i0)];
            const s_vertexinfo_t& v1 = source->vertices[(size_t)(mesh.firstVertex + i1)];
            const s_vertexinfo_t& v2 = source->vertices[(size_t)(mesh.firstVertex + i2)];
            Vector e1 = v1.position - v0.position;
            Vector e2 = v2.position - v0.position;
            float s1 = v1.texCoord[0] - v0.texCoord[0], t1 = v1.texCoord[1] - v0.texCoord[1];
            float s2 = v2.texCoord[0] - v0.texCoord[0], t2 = v2.texCoord[1] - v0.texCoord[1];
            float det = s1 * t2 - s2 * t1;
            // The triangle has no area in texture space, so 1/det would be infinite or huge and
            // would swamp the sums of its vertices.
            if (std::fabs(det) < 1e-12f) continue;
            float r = 1.0f / det;
            Vector sdir((t2 * e1.x - t1 * e2.x) * r, (t2 * e1.y - t1 * e2.y) * r, (t2 * e1.z - t1 * e2.z) * r);
            Vector tdir((s1 * e2.x - s2 * e1.x) * r, (s1 * e2.y - s2 * e1.y) * r, (s1 * e2.z - s2 * e1.z) * r);
            for (int i : {i0, i1, i2}) {
                tangent[(size_t)i] = tangent[(size_t)i] + sdir;
                bitangent[(size_t)i] = bitangent[(size_t)i] + tdir;
            }
        }
    }
    for (int i = 0; i < mesh.vertexCount; ++i) {
        s_vertexinfo_t& v = source->vertices[(size_t)(mesh.firstVertex + i)];
        const Vector& n = v.normal;
        Vector t = tangent[(size_t)i];
        Vector ortho = t - n * DotProduct(n, t);
        float length = ortho.Length();
        if (length < 1e-12f) {
            // No usable texture derivative: any unit vector orthogonal to the normal.
            Vector axis = std::fabs(n.x) < 0.9f ? Vector(1, 0, 0) : Vector(0, 1, 0);
            // The axis is chosen away from the normal so that the remainder has some length: a
            // normal of (1,0,0) takes the y axis and gives (0,1,0).
            ortho = axis - n * DotProduct(n, axis);
            length = ortho.Length();
            if (length < 1e-12f) {
                ortho = Vector(1, 0, 0);
                length = 1.0f;
            }
        }
        ortho = ortho * (1.0f / length);
        // For normal (0,0,1), edges along x and y and u, v growing with them, the tangent is
        // (1,0,0), the cross product (0,1,0) and the sign +1. With u mirrored the tangent becomes
        // (-1,0,0), the cross product (0,-1,0) and the sign -1.
        float handedness = DotProduct(CrossProduct(n, ortho), bitangent[(size_t)i]) < 0.0f ? -1.0f : 1.0f;
        v.tangentS[0] = ortho.x;
        v.tangentS[1] = ortho.y;
        v.tangentS[2] = ortho.z;
        v.tangentS[3] = handedness;
    }
}

// Reorders `order` stably by key: by counting where the keys span little
// more than the list (materials, reference counters), else by comparison.
template <class Key>
void StableOrderBy(std::vector<int32_t>& order, const Key& key) {
    // Without this the untouched extremes would be subtracted below, which overflows.
    if (order.empty()) return;
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (int32_t i : order) {
        const int64_t k = key(i);
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    // Bounds the counting table by the list's length: 1000 entries are counted up to a key span of
    // 69536 and sorted by comparison beyond it.
    if (highest - lowest > int64_t(order.size()) * 4 + 65536) {
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
        return;
    }
    std::vector<uint32_t> start(size_t(highest - lowest) + 2, 0);
    // Counts are stored one slot up, so that after the running sum start[k] is the number of
    // smaller keys, the first output place for key k. Keys 7, 5, 7 give {0,1,1,3} and the order 1,
    // 0, 2.
    for (int32_t i : order) ++start[size_t(key(i) - lowest) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<int32_t> sorted(order.size());
    // Walking the list forwards while advancing each key's place keeps equal keys in their earlier
    // order, which the two-pass sort in FinishSourceMesh depends on.
    for (int32_t i : order) sorted[start[size_t(key(i) - lowest)]++] = i;
    order.swap(sorted);
}

}  // namespace

// The order of the steps matters: the mesh ranges need sorted vertices and faces, the relative
// corners need the ranges, and the tangents need the relative corners.
void FinishSourceMesh(s_loadedsource_t* source) {
    static ResetRegistration registration;
    SourceMeshScratch& s = g_sourceMesh();
    const int vertexCount = (int)s.unified.size();
    const int faceCount = (int)s.tempFaces.size();

    // Step 1: vertex order by material, then last reference; ties by unified
    // index so the order is the same everywhere.
    std::vector<int32_t> order((size_t)vertexCount);
    std::iota(order.begin(), order.end(), 0);
    // The lesser key goes first, since the stable pass by material keeps this order within each
    // material. Vertices with (material, last reference) of (1,5), (0,7), (1,2) become 2, 0, 1 and
    // then 1, 2, 0.
    StableOrderBy(order, [&](int32_t i) { return int64_t(s.unified[(size_t)i].lastReference); });
    StableOrderBy(order, [&](int32_t i) { return int64_t(s.unified[(size_t)i].material); });
    std::vector<int32_t> oldToNew((size_t)vertexCount);
    // Inverts the order: order gives the old index at a new place, oldToNew the new place of an
    // old index, which is what faces and animation frames need.
    for (int i = 0; i < vertexCount; ++i) oldToNew[(size_t)order[(size_t)i]] = i;

    // Step 2: faces by material of their first corner's mesh, ties by index.
    auto faceMaterial = [&](int f) {
        // A reader that leaves the face list empty, as the TQD reader does, gets the material from
        // the face's first unified corner.
        const SourceFace* sf = f < (int)s.faces.size() ? &s.faces[(size_t)f] : nullptr;
        if (sf && sf->material >= 0) return sf->material;
        return s.unified[(size_t)s.tempFaces[(size_t)f].a].material;
    };
    std::vector<int32_t> faceOrder((size_t)faceCount);
    std::iota(faceOrder.begin(), faceOrder.end(), 0);
    StableOrderBy(faceOrder, [&](int32_t f) { return int64_t(faceMaterial(f)); });

    // Steps 3 and 4: the vertices. Every vertex has the sets up to the
    // first the source leaves unused.
    int sets = 1;
    while (sets < MAXSTUDIOTEXCOORDS && s.texCoordCount[sets] != 0) ++sets;
    constexpr size_t kExtra = s_loadedsource_t::kExtraTexCoordSets;
    // The extra sets lie flat, kExtra entries per vertex, with set 1 first: set 3 of vertex 2 is
    // at 2 * kExtra + 2. With set counts 9, 9, 0, 9, sets is 2 and the last set is not carried
    // over.
    source->extraTexCoords.assign(sets > 1 ? (size_t)vertexCount * kExtra : 0, Vector2D());
    source->vertices.assign((size_t)vertexCount, s_vertexinfo_t());
    for (int n = 0; n < vertexCount; ++n) {
        const UnifiedVertex& u = s.unified[(size_t)order[(size_t)n]];
        s_vertexinfo_t& v = source->vertices[(size_t)n];
        v.material = u.material;
        // An index outside its list leaves the field at the default given by assign; the same
        // holds for normals, weights and texture coordinates.
        if (u.position >= 0 && u.position < (int)s.positions.size()) v.position = s.positions[(size_t)u.position];
        if (u.normal >= 0 && u.normal < (int)s.normals.size()) v.normal = s.normals[(size_t)u.normal];
        if (u.position >= 0 && u.position < (int)s.weights.size()) {
            const SourceBoneWeight& w = s.weights[(size_t)u.position];
            v.boneweight.numbones = w.count;
            for (int k = 0; k < MAXSTUDIOBONEWEIGHTS; ++k) {
                v.boneweight.bone[k] = w.bone[k];
                v.boneweight.weight[k] = w.weight[k];
            }
        }
        for (int set = 0; set < sets; ++set) {
            int index = u.texCoord[set];
            if (index < 0 || index >= (int)s.texCoords[set].size()) continue;
            const Vector2D& uv = s.texCoords[set][(size_t)index];
            if (set == 0) {
                v.texCoord[0] = uv.x;
                v.texCoord[1] = uv.y;
            } else {
                source->extraTexCoords[(size_t)n * kExtra + size_t(set - 1)] = uv;
            }
        }
        v.numTexCoords = sets;
    }

    // Step 5: the mesh table.
    for (int m = 0; m < MAXSOURCEMESHES; ++m) source->mesh[m] = s_mesh_t{0, vertexCount, 0, faceCount};
    // Each mesh starts with its first vertex at the total, so the minimum finds the real one. As
    // the vertices are sorted by material, first and count together describe one unbroken run.
    for (int n = 0; n < vertexCount; ++n) {
        int material = source->vertices[(size_t)n].material;
        if (material < 0 || material >= MAXSOURCEMESHES) MdlError("material ordinal %d out of range\n", material);
        s_mesh_t& mesh = source->mesh[material];
        ++mesh.vertexCount;
        mesh.firstVertex = std::min(mesh.firstVertex, n);
    }
    for (int i = 0; i < faceCount; ++i) {
        int material = faceMaterial(faceOrder[(size_t)i]);
        if (material < 0 || material >= MAXSOURCEMESHES) MdlError("material ordinal %d out of range\n", material);
        s_mesh_t& mesh = source->mesh[material];
        ++mesh.faceCount;
        mesh.firstFace = std::min(mesh.firstFace, i);
    }

    // Step 6: faces relative to their mesh's first vertex.
    source->faces.assign((size_t)faceCount, s_face_t());
    source->meshCount = 0;
    for (int m = 0; m < MAXSOURCEMESHES; ++m) {
        const s_mesh_t& mesh = source->mesh[m];
        // A material without faces gets no entry, so meshIndex lists the used ones densely and in
        // rising order: faces of materials 2 and 5 give {2, 5}.
        if (mesh.faceCount == 0) continue;
        source->meshIndex[source->meshCount++] = m;
        for (int i = mesh.firstFace; i < mesh.firstFace + mesh.faceCount; ++i) {
            const s_face_t& t = s.tempFaces[(size_t)faceOrder[(size_t)i]];
            s_face_t& out = source->faces[(size_t)i];
            // If old vertex 3 now stands at 12 and the mesh begins at 10, the corner becomes 2.
            out.a = oldToNew[(size_t)t.a] - mesh.firstVertex;
            out.b = oldToNew[(size_t)t.b] - mesh.firstVertex;
            out.c = oldToNew[(size_t)t.c] - mesh.firstVertex;
            // The -1 of a triangle must pass through unchanged: it is no index into oldToNew, and
            // ComputeMeshTangents tests for it.
            out.d = t.d != -1 ? oldToNew[(size_t)t.d] - mesh.firstVertex : -1;
        }
    }

    // Step 7: vertex-animation frames follow the new vertex order.
    for (s_sourceanim_t& animation : source->animations) {
        if (!animation.isVertexAnimation) continue;
        // Frames hold unified indices until this point, so each delta must be mapped exactly once;
        // deltas outside the vertex range are left as they are.
        for (auto& frame : animation.vertexAnimations)
            for (s_vertanim_t& delta : frame)
                if (delta.vertex >= 0 && delta.vertex < vertexCount) delta.vertex = oldToNew[(size_t)delta.vertex];
    }

    // Step 8: the per-mesh pass over each vertex's faces.
    for (int k = 0; k < source->meshCount; ++k) {
        const s_mesh_t& mesh = source->mesh[source->meshIndex[k]];
        ComputeMeshTangents(source, mesh, mesh.firstFace);
    }
}
