/*
 * Keeps the shared tables of one compile step, merges and transforms source meshes, tidies bone
 * weights and turns local poses into bone-to-world matrices. The tables live in g_compileState and
 * g_bonetable; the add functions search first and append on a miss, so an index names the same
 * entry on later calls. Surface properties and contents are looked up for the bone itself and then
 * up its parents in g_bonetable, so inheritance works only once that table is filled. Both frame
 * builders check the frame, then hand their parents and local matrices to ChainBoneToWorld.
 */
#include "compiler/state/sourcehelpers.h"

#include "compiler/state/compilestate.h"
#include "foundation/strtools.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Material names compare without case, and '/' and '\' are the same.
bool SameMaterialName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        // Any two separators match here, so "Metal\Rust" equals "metal/rust". Runs are not
        // collapsed: "a//b" and "a/b" differ at the second slash.
        if (K_IsPathSeparator(ca) && K_IsPathSeparator(cb)) continue;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        // When one name ends first, its terminator differs from the other's character, so the loop
        // stops there and reads past neither string.
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

int FindFinalBoneByName(const char* name) {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        if (K_StrCompareNoCase(g_bonetable[i].name, name) == 0) return i;
    }
    return -1;
}

// Null means that this very bone has no entry; GetBoneSurfaceProp then goes on to its ancestors.
const s_jointsurfaceprop_t* FindJointSurfaceProp(const char* boneName) {
    const auto& table = g_compileState.jointSurfaceProps;
    for (int i = table.Count() - 1; i >= 0; --i) {
        if (K_StrCompareNoCase(table[i].jointName, boneName) == 0) return &table[i];
    }
    return nullptr;
}

const s_jointcontents_t* FindJointContents(const char* boneName) {
    const auto& table = g_compileState.jointContents;
    for (int i = table.Count() - 1; i >= 0; --i) {
        if (K_StrCompareNoCase(table[i].jointName, boneName) == 0) return &table[i];
    }
    return nullptr;
}

// Bone-to-world of `count` bones from their local matrices. Parents normally
// precede children; a forward parent is resolved first, and a parent chain
// that loops or leaves the table makes its bone a root, so hostile
// hierarchies cannot recurse or read out of range.
template <typename ParentFn, typename LocalFn>
void ChainBoneToWorld(int count, ParentFn parentOf, LocalFn localOf, std::vector<matrix3x4_t>& out) {
    out.assign(static_cast<size_t>(count), matrix3x4_t{});
    // A bone turns 2 only once its matrix is written, so the pass below may concatenate onto any
    // parent in state 2. Each bone is walked once, which keeps the cost linear however deep the
    // chains are.
    std::vector<char> state(static_cast<size_t>(count), 0);  // 0 new, 1 on the walk, 2 done
    std::vector<int> walk;
    for (int start = 0; start < count; ++start) {
        if (state[static_cast<size_t>(start)] == 2) continue;
        walk.clear();
        int bone = start;
        // Climb to the first finished ancestor or a root.
        while (bone >= 0 && bone < count && state[static_cast<size_t>(bone)] == 0) {
            // Marking the bone before climbing is what ends a loop: meeting it again finds state 1
            // and stops the walk.
            state[static_cast<size_t>(bone)] = 1;
            walk.push_back(bone);
            bone = parentOf(bone);
        }
        // The walk holds children before parents, so it is resolved backwards. With 0 under 1 and
        // 1 under the root 2, the walk is 0, 1, 2 and the matrices are made for 2, 1, 0.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            const int current = *it;
            const int parent = parentOf(current);
            const matrix3x4_t local = localOf(current);
            // In a loop 0 -> 1 -> 0 the walk is 0, 1. Bone 1 is resolved first, finds its parent 0
            // still in state 1 and becomes a root; bone 0 then chains onto it as usual.
            if (parent >= 0 && parent < count && state[static_cast<size_t>(parent)] == 2) {
                Mat34_Concat(out[static_cast<size_t>(parent)], local, out[static_cast<size_t>(current)]);
            } else {
                out[static_cast<size_t>(current)] = local;
            }
            state[static_cast<size_t>(current)] = 2;
        }
    }
}

matrix3x4_t IdentityMatrix() {
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    return identity;
}

}  // namespace

// A name already present keeps its entry unchanged, so `relative` counts only for the call that
// adds it. Slot -1 marks a material that AssignMaterialSlot has not yet placed in the order.
int AddMaterialName(const char* name, bool relative) {
    auto& materials = g_compileState.materials;
    for (int i = 0; i < materials.Count(); ++i) {
        if (SameMaterialName(materials[i].name, name)) return i;
    }
    // Checked before Append, so a name that is too long adds no entry; >= leaves room for the
    // terminator.
    if (std::strlen(name) >= sizeof(s_material_t::name)) MdlError("material name too long: \"%s\"\n", name);
    s_material_t& material = materials.Append();
    K_StrCopyBounded(material.name, name, sizeof(material.name));
    material.relative = relative;
    material.slot = -1;
    return materials.Count() - 1;
}

// Takes an index into the materials table. Slots follow first use, and materialOrder[slot] leads
// back to the material: if material 4 is assigned first and 2 next, they get slots 0 and 1, and
// asking for 4 again still gives 0.
int AssignMaterialSlot(int material) {
    s_material_t& entry = g_compileState.materials[material];
    if (entry.slot < 0) {
        entry.slot = static_cast<int>(g_compileState.materialOrder.size());
        g_compileState.materialOrder.push_back(material);
    }
    return entry.slot;
}

int FindOrAddFlexDesc(const char* name) {
    auto& descs = g_compileState.flexDescs;
    for (int i = 0; i < descs.Count(); ++i) {
        if (K_StrCompareNoCase(descs[i].name, name) == 0) return i;
    }
    if (std::strlen(name) >= sizeof(s_flexdesc_t::name)) MdlError("flex name too long: \"%s\"\n", name);
    s_flexdesc_t& desc = descs.Append();
    K_StrCopyBounded(desc.name, name, sizeof(desc.name));
    return descs.Count() - 1;
}

// A disabled animation matches too, so its name leads back to the same record instead of adding a
// second one; FindEnabledSourceAnimation skips such records.
s_sourceanim_t* FindOrAddSourceAnimation(s_loadedsource_t* source, const char* name) {
    for (s_sourceanim_t& animation : source->animations) {
        if (K_StrCompareNoCase(animation.name, name) == 0) return &animation;
    }
    if (std::strlen(name) >= sizeof(s_sourceanim_t::name)) MdlError("animation name too long: \"%s\"\n", name);
    s_sourceanim_t& animation = source->animations.emplace_back();
    K_StrCopyBounded(animation.name, name, sizeof(animation.name));
    return &animation;
}

s_sourceanim_t* FindEnabledSourceAnimation(s_loadedsource_t* source, const char* name) {
    for (s_sourceanim_t& animation : source->animations) {
        if (!animation.disabled && K_StrCompareNoCase(animation.name, name) == 0) return &animation;
    }
    return nullptr;
}

void TransformSourceVertices(const matrix3x4_t& matrix, s_loadedsource_t* source) {
    for (s_vertexinfo_t& vertex : source->vertices) {
        vertex.position = Mat34_VectorTransform(matrix, vertex.position);
        // A normal is a direction, so it takes no translation. It is normalised afterwards because
        // a matrix that scales would change its length.
        vertex.normal = Mat34_VectorRotate(matrix, vertex.normal);
        VectorNormalize(vertex.normal);
    }
}

// Builds new vertex and face arrays beside the old ones and moves them in at the end, since
// inserting into one mesh shifts the vertices of all later ones. In each mesh the target's own
// data comes first, then the appended data. The target's node list, by contrast, grows in place at
// the start.
void AppendSourceMesh(s_loadedsource_t* target, const s_loadedsource_t* appended, const matrix3x4_t& transform) {
    if (target == appended) {
        // Appending a source to itself works from a copy, so the data being read stays fixed while
        // the target changes.
        const s_loadedsource_t copy = *appended;
        AppendSourceMesh(target, &copy, transform);
        return;
    }
    // Weights of the appended vertices refer to its own nodes: map them onto
    // the target's nodes of the same name, adding the nodes it lacks.
    std::vector<int> nodeMap(static_cast<size_t>(appended->nodeCount), 0);
    // With target nodes root, arm and appended nodes arm, hand (parent 0), arm maps to 1, and hand
    // is added as node 2 under nodeMap[0], which is 1.
    for (int i = 0; i < appended->nodeCount; ++i) {
        const s_node_t& node = appended->nodes[static_cast<size_t>(i)];
        int found = -1;
        for (int j = 0; j < target->nodeCount; ++j) {
            if (K_StrCompareNoCase(target->nodes[static_cast<size_t>(j)].name, node.name) == 0) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            found = target->nodeCount;
            ResizeSourceNodes(target, target->nodeCount + 1);
            s_node_t& added = target->nodes[static_cast<size_t>(found)];
            added = node;
            // Only a parent earlier in the list has its nodeMap entry filled. A later one would
            // still read as 0 and hang the node under the wrong parent, so the node becomes a root
            // instead.
            added.parent = (node.parent >= 0 && node.parent < i) ? nodeMap[static_cast<size_t>(node.parent)] : -1;
        }
        nodeMap[static_cast<size_t>(i)] = found;
    }

    std::vector<s_vertexinfo_t> vertices;
    std::vector<s_face_t> faces;
    // The extra texture-coordinate sets follow their vertices when either
    // source has some (zero for a vertex of the other).
    constexpr size_t kExtra = s_loadedsource_t::kExtraTexCoordSets;
    const bool extras = !target->extraTexCoords.empty() || !appended->extraTexCoords.empty();
    std::vector<Vector2D> extraTexCoords;
    auto addExtras = [&](const s_loadedsource_t& from, size_t index) {
        if (!extras) return;
        // Vertex i owns the kExtra entries from i * kExtra on. Each pushed vertex adds exactly
        // kExtra entries, copied or zero, so this indexing holds for the merged array as well.
        if (from.extraTexCoords.size() >= (index + 1) * kExtra)
            extraTexCoords.insert(extraTexCoords.end(), from.extraTexCoords.begin() + std::ptrdiff_t(index * kExtra),
                                  from.extraTexCoords.begin() + std::ptrdiff_t((index + 1) * kExtra));
        else
            extraTexCoords.resize(extraTexCoords.size() + kExtra);
    };
    vertices.reserve(target->vertices.size() + appended->vertices.size());
    faces.reserve(target->faces.size() + appended->faces.size());
    std::vector<int> oldToNew(target->vertices.size(), -1);
    s_mesh_t meshes[MAXSOURCEMESHES];

    for (int m = 0; m < MAXSOURCEMESHES; ++m) {
        s_mesh_t& mesh = meshes[m];
        mesh.firstVertex = static_cast<int>(vertices.size());
        mesh.firstFace = static_cast<int>(faces.size());
        const s_mesh_t& own = target->mesh[m];
        for (int v = 0; v < own.vertexCount; ++v) {
            const size_t index = static_cast<size_t>(own.firstVertex + v);
            // A mesh range that overruns the vertex array is cut off here rather than read beyond
            // its end.
            if (index >= target->vertices.size()) break;
            oldToNew[index] = static_cast<int>(vertices.size());
            vertices.push_back(target->vertices[index]);
            addExtras(*target, index);
        }
        for (int f = 0; f < own.faceCount; ++f) {
            const size_t index = static_cast<size_t>(own.firstFace + f);
            // Face corners count from the mesh's first vertex. The target's own vertices stay at
            // the front of their mesh, so these faces need no change.
            if (index < target->faces.size()) faces.push_back(target->faces[index]);
        }
        // Number of the target's vertices now in this mesh, by which the appended corners move up:
        // after 4 own vertices, face 0, 1, 2 becomes 4, 5, 6.
        const int offset = static_cast<int>(vertices.size()) - mesh.firstVertex;
        const s_mesh_t& other = appended->mesh[m];
        for (int v = 0; v < other.vertexCount; ++v) {
            const size_t index = static_cast<size_t>(other.firstVertex + v);
            if (index >= appended->vertices.size()) break;
            s_vertexinfo_t vertex = appended->vertices[index];
            vertex.position = Mat34_VectorTransform(transform, vertex.position);
            vertex.normal = Mat34_VectorRotate(transform, vertex.normal);
            VectorNormalize(vertex.normal);
            for (int k = 0; k < vertex.boneweight.numbones && k < MAXSTUDIOBONEWEIGHTS; ++k) {
                const int bone = vertex.boneweight.bone[k];
                // A weight on a node outside the appended source falls back to node 0, so the
                // merged vertex never carries an index that nodeMap cannot translate.
                vertex.boneweight.bone[k] = (bone >= 0 && bone < appended->nodeCount) ? nodeMap[static_cast<size_t>(bone)] : 0;
            }
            vertices.push_back(vertex);
            addExtras(*appended, index);
        }
        for (int f = 0; f < other.faceCount; ++f) {
            const size_t index = static_cast<size_t>(other.firstFace + f);
            if (index >= appended->faces.size()) break;
            s_face_t face = appended->faces[index];
            face.a += offset;
            face.b += offset;
            face.c += offset;
            // A negative d is no corner and must stay negative; adding an offset of 4 would turn
            // -1 into vertex 3.
            if (face.d >= 0) face.d += offset;
            faces.push_back(face);
        }
        mesh.vertexCount = static_cast<int>(vertices.size()) - mesh.firstVertex;
        mesh.faceCount = static_cast<int>(faces.size()) - mesh.firstFace;
    }

    if (vertices.size() > static_cast<size_t>(MAXSTUDIOVERTS)) {
        MdlError("too many vertices in source \"%s\" (max %d)\n", target->filename, MAXSTUDIOVERTS);
    }
    target->vertices = std::move(vertices);
    target->extraTexCoords = std::move(extraTexCoords);
    target->faces = std::move(faces);
    target->meshCount = 0;
    for (int m = 0; m < MAXSOURCEMESHES; ++m) {
        target->mesh[m] = meshes[m];
        // meshIndex lists just the meshes that have faces, in rising order, and meshCount is its
        // length.
        if (meshes[m].faceCount > 0) target->meshIndex[target->meshCount++] = m;
    }
    // The target's own vertex animations follow their vertices.
    for (s_sourceanim_t& animation : target->animations) {
        for (auto& frame : animation.vertexAnimations) {
            for (s_vertanim_t& delta : frame) {
                // If mesh 0 had 3 vertices and gained 4, old vertex 3, the first of mesh 1, now
                // sits at 7, and its animation entries must name 7.
                if (delta.vertex >= 0 && static_cast<size_t>(delta.vertex) < oldToNew.size()) {
                    delta.vertex = oldToNew[static_cast<size_t>(delta.vertex)];
                }
            }
        }
    }
}

// An entry for the bone itself is found even when the bone is not in the final table; only the
// climb needs it there. With hand under arm and an entry on arm alone, hand gets arm's property.
const char* GetBoneSurfaceProp(const char* boneName) {
    if (const s_jointsurfaceprop_t* own = FindJointSurfaceProp(boneName)) return own->surfaceProp;
    int bone = FindFinalBoneByName(boneName);
    // Bounded walk: a damaged parent chain cannot loop.
    for (int steps = 0; bone >= 0 && steps < g_bonetable.Count(); ++steps) {
        bone = g_bonetable[bone].parent;
        if (bone < 0 || bone >= g_bonetable.Count()) break;
        if (const s_jointsurfaceprop_t* inherited = FindJointSurfaceProp(g_bonetable[bone].name)) {
            return inherited->surfaceProp;
        }
    }
    return g_compileState.defaultSurfaceProp[0] ? g_compileState.defaultSurfaceProp : "default";
}

int GetBoneContents(const char* boneName) {
    if (const s_jointcontents_t* own = FindJointContents(boneName)) return own->contents;
    int bone = FindFinalBoneByName(boneName);
    // An unknown bone gives -1, which skips the climb and leaves the default. The step limit ends
    // the climb if the parents form a loop.
    for (int steps = 0; bone >= 0 && steps < g_bonetable.Count(); ++steps) {
        bone = g_bonetable[bone].parent;
        if (bone < 0 || bone >= g_bonetable.Count()) break;
        if (const s_jointcontents_t* inherited = FindJointContents(g_bonetable[bone].name)) return inherited->contents;
    }
    return g_compileState.defaultContents;
}

namespace {

// The common case (a handful of weights per vertex) without allocation: the
// same merge and the same stable order as the general path below.
void MergeAndSortSmall(int count, int* bones, float* weights) {
    // A repeated bone is zeroed, not removed, so the count stays as it was and the sort moves it
    // back. Bones 3, 7, 3 with 0.25, 0.5, 0.25 become 0.5, 0.5, 0.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (bones[j] == bones[i]) {
                weights[i] += weights[j];
                weights[j] = 0.0f;
            }
    for (int i = 1; i < count; ++i) {
        const int bone = bones[i];
        const float weight = weights[i];
        int j = i - 1;
        // The strict comparison keeps equal weights in their order; with <= they would swap, and
        // the result would differ from the stable sort of MergeAndSortLarge.
        for (; j >= 0 && weights[j] < weight; --j) {
            bones[j + 1] = bones[j];
            weights[j + 1] = weights[j];
        }
        bones[j + 1] = bone;
        weights[j + 1] = weight;
    }
}

void MergeAndSortLarge(int count, int* bones, float* weights);

}  // namespace

int NormalizeBoneWeights(int count, int* bones, float* weights) {
    if (count <= 0) return 0;
    if (count <= 16)
        MergeAndSortSmall(count, bones, weights);
    else
        MergeAndSortLarge(count, bones, weights);

    // Merged duplicates now sit at the end with weight 0 and are cut here. The first entry stays
    // whatever its weight, so a vertex with any weights keeps at least one bone.
    int kept = count;
    while (kept > 1 && weights[kept - 1] <= 0.0f) --kept;
    kept = std::min(kept, MAXSTUDIOBONEWEIGHTS);

    // Summed after the cuts, so that the weights that remain add up to 1. A single bone of weight
    // 0 has no positive sum and gets 1 / 1 = 1.
    float sum = 0.0f;
    for (int i = 0; i < kept; ++i) sum += weights[i];
    for (int i = 0; i < kept; ++i) weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / static_cast<float>(kept);
    return kept;
}

namespace {

// Many weights (a line may carry 1024): sorts instead of comparing pairs.
void MergeAndSortLarge(int count, int* bones, float* weights) {
    // Equal bones merge into their first occurrence, summed in list order.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices rather than the data. Being stable, it puts the earliest occurrence of a bone
    // first in its run, and that one collects the weights of the others.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bones[a] < bones[b]; });
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && bones[order[j]] == bones[order[i]]) {
            weights[order[i]] += weights[order[j]];
            weights[order[j]] = 0.0f;
            ++j;
        }
        i = j;
    }

    // Largest weight first; equal weights keep their order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weights[a] > weights[b]; });
    std::vector<int> sortedBones(static_cast<size_t>(count));
    std::vector<float> sortedWeights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Gathered in separate arrays because writing straight into bones and weights would
        // overwrite entries that are still to be read.
        sortedBones[static_cast<size_t>(i)] = bones[order[static_cast<size_t>(i)]];
        sortedWeights[static_cast<size_t>(i)] = weights[order[static_cast<size_t>(i)]];
    }
    std::copy(sortedBones.begin(), sortedBones.end(), bones);
    std::copy(sortedWeights.begin(), sortedWeights.end(), weights);
}

}  // namespace

matrix3x4_t BoneLocalMatrix(const s_bone_t& pose) {
    matrix3x4_t local;
    RadianEuler_ToMat34(pose.rot, local);
    Mat34_SetOrigin(local, pose.pos);
    return local;
}

bool BuildAnimFrameBoneToWorld(const s_loadedsource_t* source, const s_sourceanim_t* animation, int frame,
                               std::vector<matrix3x4_t>& boneToWorld) {
    if (!animation || frame < 0 || static_cast<size_t>(frame) >= animation->frames.size()) return false;
    const std::vector<s_bone_t>& poses = animation->frames[static_cast<size_t>(frame)];
    const int count = source->nodeCount;
    ChainBoneToWorld(
        count,
        [&](int node) { return source->nodes[static_cast<size_t>(node)].parent; },
        [&](int node) {
            // A frame with fewer poses than the source has nodes gives the rest an identity local
            // matrix, which puts such a node exactly at its parent.
            return static_cast<size_t>(node) < poses.size() ? BoneLocalMatrix(poses[static_cast<size_t>(node)])
                                                            : IdentityMatrix();
        },
        boneToWorld);
    return true;
}

void BuildSourceBindPose(s_loadedsource_t* source, const char* animationName) {
    const s_sourceanim_t* animation = FindEnabledSourceAnimation(source, animationName);
    if (!animation) MdlError("no animation \"%s\" in source \"%s\"\n", animationName, source->filename);
    // Frame 0 is the first stored frame, not time 0 of the file: an animation that begins at "time
    // 5" binds at that pose. The animation is known to exist here, so false can only mean that it
    // has no frames.
    if (!BuildAnimFrameBoneToWorld(source, animation, 0, source->boneToWorld)) {
        MdlError("animation \"%s\" of source \"%s\" has no frames\n", animationName, source->filename);
    }
}

// Poses are indexed by final bone, not by source node as in BuildAnimFrameBoneToWorld. On false
// the output is left untouched.
bool ExtractAnimationFrame(const s_compiledanim_t& animation, int frame, std::vector<matrix3x4_t>& boneToWorld) {
    if (frame < 0 || static_cast<size_t>(frame) >= animation.frames.size()) return false;
    const std::vector<s_bone_t>& poses = animation.frames[static_cast<size_t>(frame)];
    ChainBoneToWorld(
        g_bonetable.Count(),
        [&](int bone) { return g_bonetable[bone].parent; },
        [&](int bone) {
            return static_cast<size_t>(bone) < poses.size() ? BoneLocalMatrix(poses[static_cast<size_t>(bone)])
                                                            : IdentityMatrix();
        },
        boneToWorld);
    return true;
}
