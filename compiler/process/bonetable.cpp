/*
 * Turns the nodes of all sources and the script's bone definitions into the one final bone table.
 * BuildBoneTable drives it: nodes are flagged by use, flagged nodes become bones, the forced
 * hierarchy reorders them, and bones without a use are collapsed. Model-space poses are chained
 * once, before parents change, and the local transforms are derived from them afterwards. Swapping
 * and removing bones renumbers the table, so indices kept outside it, such as the source maps and
 * procedural bones, are resolved only after the last removal.
 */
#include "compiler/process/bonetable.h"

#include "compiler/process/boneside.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace {

constexpr int MAX_HIERARCHY_SWEEPS = 1000;
// Applied to position units and to radians alike; as an angle it is about 0.57 degrees.
constexpr float ANIMATED_TOLERANCE = 0.01f;
constexpr float PI = 3.14159265358979323846f;

matrix3x4_t Identity() {
    matrix3x4_t m;
    Mat34_SetIdentity(m);
    return m;
}

// Marks a pose as not yet computed: arithmetic with it yields NaN, where an identity would pass
// for a real pose.
matrix3x4_t NanMatrix() {
    matrix3x4_t m;
    for (auto& row : m.m)
        for (float& value : row) value = std::numeric_limits<float>::quiet_NaN();
    return m;
}

// Ignores case but applies no renames, so an entry has to match the name exactly as the caller
// holds it.
bool NameInList(const std::vector<std::string>& list, const char* name) {
    for (const std::string& entry : list)
        if (strcasecmp(entry.c_str(), name) == 0) return true;
    return false;
}

bool IsDefineBoneName(const char* name) {
    for (const s_importbone_t& entry : g_compileState.importBones)
        if (strcasecmp(entry.name, name) == 0) return true;
    return false;
}

// Both sides go through the renames, so a final bone's name can be found among nodes that still
// carry a prefix.
int FindNodeByName(const s_loadedsource_t& source, const char* name) {
    const char* wanted = ApplyBoneRenames(name);
    for (int n = 0; n < source.nodeCount; ++n) {
        if (strcasecmp(ApplyBoneRenames(source.nodes[(size_t)n].name), wanted) == 0) return n;
    }
    return -1;
}

// Walk guard: parents of a source precede their children, but a damaged
// source must not loop.
template <typename Fn>
void ForNodeAndAncestors(const s_loadedsource_t& source, int node, Fn fn) {
    for (int steps = 0; node >= 0 && node < source.nodeCount && steps <= source.nodeCount; ++steps) {
        fn(node);
        node = source.nodes[(size_t)node].parent;
    }
}

// Fills two flag sets: nodeOwnFlags for what uses a node directly, and nodeTreeFlags for what uses
// it or a descendant. It has to run before ApplySubstringRenames, because attachments, chains and
// mouths are compared with the names the source came with.
void MarkSourceUsage(s_loadedsource_t& source) {
    const size_t nodeCount = (size_t)source.nodeCount;
    source.nodeOwnFlags.assign(nodeCount, 0);
    source.nodeTreeFlags.assign(nodeCount, 0);
    std::vector<int32_t>& own = source.nodeOwnFlags;

    for (const s_vertexinfo_t& vertex : source.vertices) {
        const int count = std::min(vertex.boneweight.numbones, MAXSTUDIOBONEWEIGHTS);
        for (int w = 0; w < count; ++w) {
            const int node = vertex.boneweight.bone[w];
            if (node >= 0 && node < source.nodeCount) own[(size_t)node] |= (int32_t)BONE_USED_BY_VERTEX_LOD0;
        }
    }

    // Has to follow the vertex loop, since the rigid case looks for the LOD0 bits set there.
    for (const s_attachment_t& attachment : g_compileState.attachments) {
        for (int n = 0; n < source.nodeCount; ++n) {
            if (strcasecmp(source.nodes[(size_t)n].name, attachment.boneName) != 0) continue;
            if (!attachment.rigid) {
                own[(size_t)n] |= (int32_t)BONE_USED_BY_ATTACHMENT;
                continue;
            }
            // A rigid attachment rides on the first ancestor that moves the
            // mesh, keeping the defined bones on the way.
            bool marked = false;
            bool stop = false;
            ForNodeAndAncestors(source, n, [&](int node) {
                // The lambda cannot end the walk, so after a hit the remaining visits do nothing.
                if (stop) return;
                // For a rigid attachment on a fingertip without vertices, below a hand with
                // vertices, the hand gets the flag and the fingertip does not.
                if (own[(size_t)node] & (int32_t)BONE_USED_BY_VERTEX_LOD0) {
                    own[(size_t)node] |= (int32_t)BONE_USED_BY_ATTACHMENT;
                    marked = true;
                    stop = true;
                    return;
                }
                if (IsDefineBoneName(source.nodes[(size_t)node].name)) {
                    own[(size_t)node] |= (int32_t)BONE_USED_BY_ATTACHMENT;
                    marked = true;
                }
            });
            // Neither a vertex-bearing nor a defined bone lies on the way up, so the named node
            // itself must be kept.
            if (!marked) own[(size_t)n] |= (int32_t)BONE_USED_BY_ATTACHMENT;
        }
    }

    for (int n = 0; n < source.nodeCount; ++n) {
        const char* name = source.nodes[(size_t)n].name;
        for (const s_ikchain_t& chain : g_compileState.ikChains)
            if (strcasecmp(chain.boneName, name) == 0) own[(size_t)n] |= (int32_t)BONE_USED_BY_ATTACHMENT;
        for (const s_mouth_t& mouth : g_compileState.mouths)
            if (strcasecmp(mouth.boneName, name) == 0) own[(size_t)n] |= (int32_t)BONE_USED_BY_ATTACHMENT;
        if (NameInList(g_compileState.boneMerges, name)) own[(size_t)n] |= (int32_t)BONE_USED_BY_BONE_MERGE;
    }

    // Placed before the spread below so that flags it sets on driven nodes also reach their
    // ancestors.
    BindBoneFlexDriversToSource(source);

    for (int n = 0; n < source.nodeCount; ++n) {
        const int32_t flags = own[(size_t)n];
        if (!flags) continue;
        // The walk starts at the node itself, so nodeTreeFlags contains the node's own flags too.
        ForNodeAndAncestors(source, n, [&](int node) { source.nodeTreeFlags[(size_t)node] |= flags; });
    }

    // Set after the spread, so nodeTreeFlags does not carry this bit, neither for the node nor for
    // its ancestors.
    for (int n = 0; n < source.nodeCount; ++n) {
        if (NameInList(g_compileState.boneAlwaysSetup, source.nodes[(size_t)n].name))
            own[(size_t)n] |= (int32_t)BONE_ALWAYS_SETUP;
    }
}

// Rewrites the node names in place. Substring rows run in order, each on the result of the one
// before and on the first occurrence only; then at most one whole-name rename applies.
void ApplySubstringRenames(s_loadedsource_t& source) {
    for (int n = 0; n < source.nodeCount; ++n) {
        char* name = source.nodes[(size_t)n].name;
        for (const s_renamebonesubstr_t& row : g_compileState.renameBoneSubstrings) {
            if (!row.pattern[0]) continue;
            const char* found = std::strstr(name, row.pattern);
            // A name that already contains the replacement is left alone. With pattern "Arm" and
            // replacement "ArmUp", "ArmUp_L" stays as it is and does not become "ArmUpUp_L".
            if (!found || std::strstr(name, row.replacement)) continue;
            // found points into name, so the new text is assembled in a separate string before
            // name is overwritten.
            std::string renamed(name, (size_t)(found - name));
            renamed += row.replacement;
            renamed += found + std::strlen(row.pattern);
            K_StrCopyBounded(name, renamed.c_str(), MAX_NAME);
        }
        for (const s_renamebone_t& row : g_compileState.renameBones) {
            if (strcasecmp(name, row.from) == 0) {
                K_StrCopyBounded(name, row.to, MAX_NAME);
                break;
            }
        }
    }
}

s_finalbone_t& AppendBone(const char* name) {
    // The table cannot hold more: report it as the bone limit it is.
    if (g_bonetable.IsFull()) {
        // Printed first because MdlError ends the compile; the lines show the table as far as it
        // got.
        if (g_options.defineBones) WriteDefineBoneLines();
        MdlError("Too many bones used in model, used %d, max %d\n", g_bonetable.Count() + 1, MAXSTUDIOBONES);
    }
    s_finalbone_t& bone = g_bonetable.Append();
    K_StrCopyBounded(bone.name, name, sizeof(bone.name));
    bone.parent = -1;
    bone.linkIndex = 0;
    bone.originalLocal = Identity();
    bone.localMatrix = Identity();
    bone.realignMatrix = Identity();
    bone.boneToPose = NanMatrix();
    return bone;
}

// Only sets bits, so running it once per AddDefinedBones call does no harm.
void MarkNamedBones() {
    for (s_finalbone_t& bone : g_bonetable) {
        if (NameInList(g_compileState.boneMerges, bone.name)) bone.usageFlags |= BONE_USED_BY_BONE_MERGE;
        if (NameInList(g_compileState.boneAlwaysSetup, bone.name)) bone.usageFlags |= BONE_ALWAYS_SETUP;
    }
}

// Runs once before and once after the source bones, each time taking the entries whose
// afterSources matches. A bone already in the table keeps its parent and transform, and takes only
// the realign data and the defined mark from its entry.
void AddDefinedBones(bool afterSources) {
    for (const s_importbone_t& entry : g_compileState.importBones) {
        if (entry.afterSources != afterSources) continue;
        int index = FindFinalBoneIndex(entry.name);
        if (index < 0) {
            int parent = -1;
            if (entry.parent[0]) {
                parent = FindFinalBoneIndex(entry.parent);
                // An unknown parent is not fatal: the bone is added as a root.
                if (parent < 0) MdlWarning("Imported bone %s tried to access parent bone %s and failed!\n", entry.name, entry.parent);
            }
            s_finalbone_t& bone = AppendBone(entry.name);
            bone.parent = parent;
            bone.isPredefined = true;
            bone.localMatrix = entry.localMatrix;
            bone.originalLocal = entry.localMatrix;
            index = g_bonetable.Count() - 1;
        }
        s_finalbone_t& bone = g_bonetable[index];
        bone.realignMatrix = entry.realignMatrix;
        bone.hasRealign = entry.hasRealign;
        // CollapseBones never removes a bone with this mark.
        bone.isDefined = true;
    }
    MarkNamedBones();
}

// The first source to bring a bone decides its parent and transform; later sources that have the
// same bone only add usage flags.
void AddSourceBones(s_loadedsource_t& source) {
    if (source.nodeCount <= 0) return;
    BuildSourceBindPose(&source, "BindPose");
    const s_sourceanim_t* bind = FindEnabledSourceAnimation(&source, "BindPose");
    const bool aggressive = g_compileState.collapseBonesAggressive;
    for (int n = 0; n < source.nodeCount; ++n) {
        // Normal mode admits a node when it or a descendant is used, which keeps chains whole.
        // Aggressive mode admits only nodes used directly.
        const int32_t usage = aggressive ? source.nodeOwnFlags[(size_t)n] : source.nodeTreeFlags[(size_t)n];
        if (!usage) continue;
        const s_node_t& node = source.nodes[(size_t)n];
        const int existing = FindFinalBoneIndex(node.name);
        if (existing >= 0) {
            g_bonetable[existing].usageFlags |= (uint32_t)source.nodeOwnFlags[(size_t)n];
            continue;
        }
        const int parent = node.parent >= 0 && node.parent < source.nodeCount
                               ? FindFinalBoneIndex(source.nodes[(size_t)node.parent].name)
                               : -1;
        // Named as it is looked up (prefixes stripped), so that every later
        // FindFinalBoneIndex of this node finds this bone.
        s_finalbone_t& bone = AppendBone(ApplyBoneRenames(node.name));
        bone.parent = parent;
        // Tree flags decide only on entry to the table. The bone starts with its own flags, and
        // PropagateAncestorFlags adds those of its descendants once the hierarchy is final.
        bone.usageFlags = (uint32_t)source.nodeOwnFlags[(size_t)n];
        if (parent < 0 || !g_bonetable[parent].hasRealign) {
            s_bone_t pose;
            if (bind && !bind->frames.empty() && (size_t)n < bind->frames[0].size()) pose = bind->frames[0][(size_t)n];
            bone.localMatrix = BoneLocalMatrix(pose);
        } else {
            // Relative to the parent's realigned frame, so the child stays
            // where the source puts it.
            const int parentNode = node.parent;
            // parentNode is a valid index here: parent can be 0 or more only if node.parent passed
            // the range check above.
            matrix3x4_t parentFrame, inverse;
            Mat34_Concat(source.boneToWorld[(size_t)parentNode], g_bonetable[parent].realignMatrix, parentFrame);
            Mat34_InvertOrthonormal(parentFrame, inverse);
            // Solves parentFrame * local = the node's world matrix, so chaining the local onto the
            // realigned parent gives back the node's place.
            Mat34_Concat(inverse, source.boneToWorld[(size_t)n], bone.localMatrix);
        }
        bone.originalLocal = bone.localMatrix;
        if (IsDefineBoneName(node.name)) bone.isDefined = true;
    }
}

// Exchanges two bones and then the two indices in every parent field. For bone 2 with parent 5,
// the child moves to slot 5 and its parent field changes from 5 to 2.
void SwapBones(int a, int b) {
    std::swap(g_bonetable[a], g_bonetable[b]);
    for (s_finalbone_t& bone : g_bonetable) {
        if (bone.parent == a)
            bone.parent = b;
        else if (bone.parent == b)
            bone.parent = a;
    }
}

// Sets the new parents, then swaps bones until each parent comes before its children, the order
// that single passes over the table and RemoveBone depend on. boneToPose moves along with its bone
// and is not recomputed.
void ApplyForcedHierarchy() {
    for (const s_forcedhierarchy_t& pair : g_compileState.forcedHierarchy) {
        const int child = FindFinalBoneIndex(pair.childName);
        if (child < 0) {
            // A pair with an empty child name is ignored, while an empty parent name makes the
            // child a root.
            if (!pair.childName[0]) continue;
            MdlError("unknown bone: \"%s\" in forced hierarchy\n", pair.childName);
        }
        int parent = -1;
        if (pair.parentName[0]) {
            parent = FindFinalBoneIndex(pair.parentName);
            if (parent < 0) MdlError("unknown bone: \"%s\" in forced hierarchy\n", pair.parentName);
        }
        g_bonetable[child].parent = parent;
    }

    for (int sweep = 0;; ++sweep) {
        // A cycle never settles: two bones that are each other's parent are swapped again in every
        // sweep, and the cap turns that into an error.
        if (sweep > MAX_HIERARCHY_SWEEPS) MdlError("Circular bone hierarchy\n");
        bool swapped = false;
        for (int i = 0; i < g_bonetable.Count(); ++i) {
            const int p = g_bonetable[i].parent;
            if (p > i) {
                SwapBones(i, p);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    // A bone made its own parent survives the sweeps; it is a cycle too.
    for (int i = 0; i < g_bonetable.Count(); ++i)
        if (g_bonetable[i].parent == i) MdlError("Circular bone hierarchy\n");
}

// Needs the final hierarchy. The vertex bits it hands to ancestors are what makes CollapseBones
// keep the chain above a bone that moves the mesh.
void PropagateAncestorFlags() {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        const uint32_t flags = g_bonetable[i].usageFlags;
        for (int p = g_bonetable[i].parent, steps = 0; p >= 0 && steps < g_bonetable.Count(); p = g_bonetable[p].parent, ++steps)
            g_bonetable[p].usageFlags |= flags;
    }
}

float AngleDifference(float a, float b) {
    const float twoPi = 2.0f * PI;
    float da = std::fmod(a, twoPi);
    float db = std::fmod(b, twoPi);
    // fmod keeps the sign of its first argument, so negative angles are lifted into 0 to 2 pi
    // before the subtraction.
    if (da < 0) da += twoPi;
    if (db < 0) db += twoPi;
    float d = std::fabs(da - db);
    // Takes the shorter way round: 0.1 and 6.2 differ by 6.1, which is more than pi, so the result
    // is about 0.183.
    if (d > PI) d = twoPi - d;
    return d;
}

// A bone counts as animated when, in some animation, a frame differs from that animation's first
// used frame. A constant offset from the bind pose is not motion.
bool IsBoneAnimated(int boneIndex) {
    if (g_animation.IsEmpty()) return false;
    const s_finalbone_t& bone = g_bonetable[boneIndex];
    // Roots count as animated whenever there is an animation, so only the alwaysCollapse list can
    // have one collapsed.
    if (bone.parent < 0) return true;
    for (const s_compiledanim_t& animation : g_animation) {
        if (!animation.source) continue;
        const int node = FindNodeByName(*animation.source, bone.name);
        if (node < 0) continue;
        const char* animName = animation.sourceAnimationName[0] ? animation.sourceAnimationName : animation.name;
        const s_sourceanim_t* sourceAnim = FindEnabledSourceAnimation(animation.source, animName);
        if (!sourceAnim) continue;
        // Frames run from the script's range, or over the whole source
        // animation, as the animation pass will take them.
        const int available = (int)sourceAnim->frames.size();
        if (available <= 0) continue;
        int first = 0, last = available - 1;
        if (animation.hasFrameRange) {
            // Script frames are in the source's numbering. With firstFrame 10, 20 frames and a
            // range of 15 to 40, first is 5 and last is 30 clamped to 19.
            first = Clamp(animation.startFrame - sourceAnim->firstFrame, 0, available - 1);
            last = Clamp(animation.endFrame - sourceAnim->firstFrame, first, available - 1);
        }
        const std::vector<s_bone_t>& firstFrame = sourceAnim->frames[(size_t)first];
        if ((size_t)node >= firstFrame.size()) continue;
        // Comparing with the first frame, and not with the one before, also catches a slow drift
        // whose single steps stay under the tolerance.
        const s_bone_t& reference = firstFrame[(size_t)node];
        for (int f = first + 1; f <= last && (size_t)f < sourceAnim->frames.size(); ++f) {
            const std::vector<s_bone_t>& frame = sourceAnim->frames[(size_t)f];
            if ((size_t)node >= frame.size()) continue;
            const s_bone_t& pose = frame[(size_t)node];
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(pose.pos[k] - reference.pos[k]) > ANIMATED_TOLERANCE) return true;
                if (AngleDifference(pose.rot[k], reference.rot[k]) > ANIMATED_TOLERANCE) return true;
            }
        }
    }
    return false;
}

// The names tested are the bones the procedural definitions drive and the targets of the
// constraints. Quaternion, aim and constraint names may be qualified as "model.bone".
bool IsBoneReferenced(const char* name) {
    for (const s_axisinterpbone_t& bone : g_compileState.axisInterpBones)
        if (strcasecmp(bone.boneName, name) == 0) return true;
    for (const s_jigglebone_t& bone : g_compileState.jiggleBones)
        if (strcasecmp(bone.boneName, name) == 0) return true;
    for (const s_quatinterpbone_t& bone : g_compileState.quatInterpBones)
        if (BoneNameMatches(name, bone.boneName)) return true;
    for (const s_aimatbone_t& bone : g_compileState.aimAtBones)
        if (BoneNameMatches(name, bone.boneName)) return true;
    for (const auto& constraint : g_compileState.constraintBones) {
        if (!constraint) continue;
        for (const s_constraintbonetarget_t& target : constraint->targets)
            if (BoneNameMatches(name, target.boneName)) return true;
    }
    return false;
}

// The alwaysCollapse list overrides animation and every reference below, but not vertex use:
// CollapseBones tests the vertex bits before it asks.
bool ShouldCollapse(int boneIndex) {
    const char* name = g_bonetable[boneIndex].name;
    if (NameInList(g_compileState.alwaysCollapse, name)) return true;
    if (IsBoneAnimated(boneIndex) || IsBoneReferenced(name)) return false;
    for (const s_ikchain_t& chain : g_compileState.ikChains)
        if (strcasecmp(chain.boneName, name) == 0) return false;
    for (const s_attachment_t& attachment : g_compileState.attachments)
        if (strcasecmp(attachment.boneName, name) == 0) return false;
    if (NameInList(g_compileState.boneMerges, name)) return false;
    return true;
}

std::string CollapseReportLine(const s_finalbone_t& bone) {
    std::string line = " [";
    line += bone.name;
    if (bone.usageFlags & 0xFFF00) {
        line += "]\t\tflags: ";
        if (bone.usageFlags & BONE_USED_BY_ATTACHMENT) line += "attachments, ";
        if (bone.usageFlags & BONE_USED_BY_HITBOX) line += "hitboxes, ";
        if (bone.usageFlags & BONE_USED_BY_BONE_MERGE) line += "bonemerges, ";
        for (int k = 0; k < MAX_NUM_LODS; ++k) {
            // Relies on the LOD bits being consecutive, with LOD k at k places above LOD0.
            if (bone.usageFlags & (BONE_USED_BY_VERTEX_LOD0 << k)) line += "lod" + std::to_string(k) + ", ";
        }
        if (bone.usageFlags & BONE_ALWAYS_SETUP) line += "alwayssetup, ";
    } else {
        line += "] is unused.";
    }
    if (line.size() > 511) line.resize(511);  // the report buffer's width
    return line;
}

// Closes the gap and hands the removed bone's children to its parent. Removing bone 3, whose
// parent is 1: bone 4 with parent 3 moves to slot 3 with parent 1, and bone 6 with parent 5 moves
// to slot 5 with parent 4. Bones before the index need no change, since parents precede children
// and none of them can refer to it.
void RemoveBone(int index) {
    const int removedParent = g_bonetable[index].parent;
    const int count = g_bonetable.Count();
    for (int j = index; j + 1 < count; ++j) {
        g_bonetable[j] = g_bonetable[j + 1];
        int& parent = g_bonetable[j].parent;
        if (parent == index)
            parent = removedParent;
        else if (parent > index)
            --parent;
    }
    g_bonetable.Truncate(count - 1);
}

RadianEuler AnglesToRadianEuler(const QAngle& angles) {
    const float toRadians = PI / 180.0f;
    return RadianEuler(angles.z * toRadians, angles.x * toRadians, angles.y * toRadians);
}

// Requires a valid boneToPose for every bone and its parent. originalLocal is left alone and keeps
// the transform the bone was added with.
void DeriveLocalTransforms() {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        s_finalbone_t& bone = g_bonetable[i];
        matrix3x4_t local = bone.boneToPose;
        if (bone.parent >= 0) {
            matrix3x4_t inverse;
            Mat34_InvertOrthonormal(g_bonetable[bone.parent].boneToPose, inverse);
            Mat34_Concat(inverse, bone.boneToPose, local);
        }
        QAngle angles;
        Vector origin;
        Mat34_ToAngles(local, angles, origin);
        bone.pos = origin;
        bone.rot = AnglesToRadianEuler(angles);
        // Collapse can give a bone a new parent: keep its local matrix
        // relative to the parent it has now.
        bone.localMatrix = local;
    }
}

// Fills both directions for each source. The indices hold only as long as the table is not
// reordered or shortened afterwards.
void BuildSourceMaps() {
    for (s_loadedsource_t& source : g_source) {
        source.nodeToBone.assign((size_t)source.nodeCount, -1);
        source.boneToNode.assign((size_t)MAXSTUDIOBONES, -1);
        for (int n = 0; n < source.nodeCount; ++n) {
            const int bone = FindFinalBoneIndex(source.nodes[(size_t)n].name);
            source.nodeToBone[(size_t)n] = bone;
            // If two nodes of a source resolve to the same bone, the later node wins here, while
            // both keep their nodeToBone entry.
            if (bone >= 0) source.boneToNode[(size_t)bone] = n;
        }
        for (int n = 0; n < source.nodeCount; ++n) {
            if (source.nodeToBone[(size_t)n] >= 0) continue;
            int mapped = 0;
            int ancestor = source.nodes[(size_t)n].parent;
            for (int steps = 0; ancestor >= 0 && ancestor < source.nodeCount && steps < source.nodeCount; ++steps) {
                const int bone = FindFinalBoneIndex(source.nodes[(size_t)ancestor].name);
                if (bone >= 0) {
                    mapped = bone;
                    break;
                }
                ancestor = source.nodes[(size_t)ancestor].parent;
            }
            source.nodeToBone[(size_t)n] = mapped;
        }
    }
}

// Reduces every source to rigid geometry on node 0 and bakes the placement into vertices and
// attachments. It has to run before MarkSourceUsage, which then finds vertices and attachments on
// "static_prop" alone.
void ConvertStaticProp() {
    matrix3x4_t transform;
    RadianEuler_ToMat34(g_compileState.defaultRotation, transform);
    // A point p becomes R * p - defaultAdjust: the adjustment is subtracted after the rotation.
    Mat34_SetOrigin(transform, -g_compileState.defaultAdjust);

    bool haveBounds = false;
    Vector mins, maxs;
    for (s_loadedsource_t& source : g_source) {
        if (source.nodeCount <= 0) continue;
        K_StrCopyBounded(source.nodes[0].name, "static_prop", MAX_NAME);
        for (s_node_t& node : source.nodes) node.parent = -1;
        for (s_vertexinfo_t& vertex : source.vertices) {
            vertex.boneweight = s_boneweight_t{};
            vertex.boneweight.numbones = 1;
            vertex.boneweight.bone[0] = 0;
            vertex.boneweight.weight[0] = 1.0f;
            vertex.position = Mat34_VectorTransform(transform, vertex.position);
            // Directions are rotated only; the translation applies to positions.
            vertex.normal = Mat34_VectorRotate(transform, vertex.normal);
            const Vector tangent = Mat34_VectorRotate(transform, Vector(vertex.tangentS[0], vertex.tangentS[1], vertex.tangentS[2]));
            vertex.tangentS[0] = tangent.x, vertex.tangentS[1] = tangent.y, vertex.tangentS[2] = tangent.z;
            mins = haveBounds ? mins.Min(vertex.position) : vertex.position;
            maxs = haveBounds ? maxs.Max(vertex.position) : vertex.position;
            haveBounds = true;
        }
    }

    Vector shift;
    if (g_compileState.autoCenter && haveBounds) {
        // The box spans all sources, so they move together and keep their relative places. Bounds
        // from x = 2 to x = 10 give a shift of -6.
        shift = -(mins + maxs) * 0.5f;
        for (s_loadedsource_t& source : g_source)
            for (s_vertexinfo_t& vertex : source.vertices) vertex.position += shift;
    }
    matrix3x4_t attachmentTransform = transform;
    // Vertices were transformed first and shifted second; adding the shift to the origin does both
    // in one matrix for the attachments.
    Mat34_SetOrigin(attachmentTransform, Mat34_GetOrigin(transform) + shift);

    for (s_loadedsource_t& source : g_source) {
        if (source.nodeCount <= 0) continue;
        s_sourceanim_t* bind = FindOrAddSourceAnimation(&source, "BindPose");
        bind->firstFrame = 0;
        bind->lastFrame = 0;
        bind->frameCount = 1;
        bind->frames.assign(1, std::vector<s_bone_t>((size_t)source.nodeCount));
    }

    // The script's animations and sequences are dropped; one single-frame animation on the bind
    // pose takes their place.
    g_animation.Clear();
    s_compiledanim_t& animation = g_animation.Append();
    K_StrCopyBounded(animation.name, "BindPose", sizeof(animation.name));
    K_StrCopyBounded(animation.sourceAnimationName, "BindPose", sizeof(animation.sourceAnimationName));
    animation.source = g_source.IsEmpty() ? nullptr : &g_source[0];
    animation.frameCount = 1;
    g_sequence.Clear();

    for (s_attachment_t& attachment : g_compileState.attachments) {
        matrix3x4_t moved;
        Mat34_Concat(attachmentTransform, attachment.local, moved);
        attachment.local = moved;
        K_StrCopyBounded(attachment.boneName, "static_prop", sizeof(attachment.boneName));
    }
    if (g_compileState.autoCenter) {
        bool havePlacement = false;
        for (const s_attachment_t& attachment : g_compileState.attachments)
            if (strcasecmp(attachment.name, "placementOrigin") == 0) havePlacement = true;
        if (!havePlacement) {
            // Added after the loop that moves the attachments, so it is not transformed by it. It
            // marks where the point that was the origin before centering has gone: 0 plus shift.
            s_attachment_t& placement = g_compileState.attachments.Append();
            K_StrCopyBounded(placement.name, "placementOrigin", sizeof(placement.name));
            K_StrCopyBounded(placement.boneName, "static_prop", sizeof(placement.boneName));
            Mat34_SetIdentity(placement.local);
            Mat34_SetOrigin(placement.local, shift);
        }
    }
}

}  // namespace

// Strips prefixes, then applies at most one rename. The result points into name or into the rename
// row, so it is valid only while that text lives unchanged. A null name gives an empty string.
const char* ApplyBoneRenames(const char* name) {
    if (!name) return "";
    const char* rest = name;
    // Starts over after each hit, so stacked prefixes all go: with "a." and "b." listed, "b.a.hip"
    // ends as "hip". Prefixes match case exactly, unlike the renames below.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string& prefix : g_compileState.stripBonePrefixes) {
            // An empty prefix would match forever without advancing, so it is skipped.
            if (!prefix.empty() && std::strncmp(rest, prefix.c_str(), prefix.size()) == 0) {
                rest += prefix.size();
                stripped = true;
                break;
            }
        }
    }
    for (const s_renamebone_t& row : g_compileState.renameBones)
        if (strcasecmp(rest, row.from) == 0) return row.to;
    return rest;
}

int FindFinalBoneIndex(const char* name) {
    const char* renamed = ApplyBoneRenames(name);
    for (int i = 0; i < g_bonetable.Count(); ++i)
        if (strcasecmp(g_bonetable[i].name, renamed) == 0) return i;
    return -1;
}

// Accepts the plain name or a reference that ends in "." plus the name. For "hip" and "body.hip"
// the tail is "hip" and the character before it a dot, so they match; "body_hip" does not. A
// reference that contains a dot never matches as a whole.
bool BoneNameMatches(const char* name, const char* reference) {
    if (!reference) return false;
    const char* renamed = ApplyBoneRenames(name);
    if (strcasecmp(renamed, reference) == 0 && !std::strchr(reference, '.')) return true;
    const size_t nameLength = std::strlen(renamed);
    const size_t referenceLength = std::strlen(reference);
    // Guarantees at least one character before the tail, so tail[-1] stays inside the string.
    if (referenceLength <= nameLength) return false;
    const char* tail = reference + (referenceLength - nameLength);
    return tail[-1] == '.' && strcasecmp(tail, renamed) == 0;
}

// One pass is enough because a parent's pose is finished before its children need it. A parent
// index at or after the bone itself is treated as no parent.
void ComputeFinalBoneToPose() {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        s_finalbone_t& bone = g_bonetable[i];
        if (bone.parent < 0 || bone.parent >= i)
            bone.boneToPose = bone.localMatrix;
        else
            Mat34_Concat(g_bonetable[bone.parent].boneToPose, bone.localMatrix, bone.boneToPose);
    }
}

int CollapseBones() {
    int collapsed = 0;
    for (int i = 0; i < g_bonetable.Count();) {
        const s_finalbone_t& bone = g_bonetable[i];
        if (bone.isDefined) {
            ++i;
            continue;
        }
        const std::string line = CollapseReportLine(bone);
        // Vertex use is tested first: it is the cheaper test, and it protects a bone even from the
        // alwaysCollapse list.
        if (!(bone.usageFlags & BONE_USED_BY_VERTEX_MASK) && ShouldCollapse(i)) {
            if (g_options.collapseReport) Msg("[%08x] [collapsing] %s \n", bone.usageFlags, line.c_str());
            // The next bone slides into slot i, so i does not advance. bone refers to that slot,
            // so the report has to be printed before this call.
            RemoveBone(i);
            ++collapsed;
            continue;
        }
        if (g_options.collapseReport) Msg("[%08x] [keeping]    %s \n", bone.usageFlags, line.c_str());
        ++i;
    }
    if (!g_quiet && collapsed > 0) Msg("Collapsed %d bones\n", collapsed);
    return collapsed;
}

// Reads localMatrix and not pos and rot, which are filled only late in the build, so it can also
// be called on a table still growing.
void WriteDefineBoneLines() {
    for (const s_finalbone_t& bone : g_bonetable) {
        const char* parent = bone.parent >= 0 && bone.parent < g_bonetable.Count() ? g_bonetable[bone.parent].name : "";
        QAngle angles;
        Vector origin;
        Mat34_ToAngles(bone.localMatrix, angles, origin);
        std::string realign;
        if (bone.hasRealign) {
            QAngle realignAngles;
            Vector realignOrigin;
            Mat34_ToAngles(bone.realignMatrix, realignAngles, realignOrigin);
            char text[256];
            K_FormatBounded(text, sizeof(text), " %f %f %f %f %f %f", realignOrigin.x, realignOrigin.y, realignOrigin.z,
                            realignAngles.x, realignAngles.y, realignAngles.z);
            realign = text;
        }
        Msg("$definebone \"%s\" \"%s\" %f %f %f %f %f %f%s\n", bone.name, parent, origin.x, origin.y, origin.z,
            angles.x, angles.y, angles.z, realign.c_str());
    }
}

void BuildBoneTable() {
    if (g_compileState.staticProp)
        ConvertStaticProp();
    else if (g_compileState.autoCenter)
        MdlWarning("Ignoring option $autocenter.  Only supported on $staticprop models!!!\n");

    for (s_loadedsource_t& source : g_source) MarkSourceUsage(source);
    for (const s_model_t& model : g_model) {
        if (!model.source) continue;
        s_loadedsource_t& source = *model.source;
        for (int e = 0; e < model.numeyeballs && e < MAXEYEBALLS; ++e) {
            const int node = model.eyeball[e].bone;
            // Sets the bit only in nodeTreeFlags, which admits the node in normal mode; the bone's
            // usageFlags are taken from nodeOwnFlags and do not receive it.
            if (node >= 0 && node < source.nodeCount && (size_t)node < source.nodeTreeFlags.size())
                source.nodeTreeFlags[(size_t)node] |= (int32_t)BONE_USED_BY_ATTACHMENT;
        }
    }

    for (s_loadedsource_t& source : g_source) ApplySubstringRenames(source);

    g_bonetable.Clear();
    // Bones defined ahead of the sources take the first slots and keep the script's parent and
    // transform when a source has the same bone.
    AddDefinedBones(false);
    for (s_loadedsource_t& source : g_source) AddSourceBones(source);
    AddDefinedBones(true);

    ComputeFinalBoneToPose();
    ApplyForcedHierarchy();
    PropagateAncestorFlags();

    // Any $definebone entry or alwaysCollapse name starts the collapse too, even without a
    // collapse option.
    if (g_compileState.collapseBones || g_compileState.collapseBonesAggressive || !g_compileState.alwaysCollapse.empty() ||
        !g_compileState.importBones.IsEmpty()) {
        CollapseBones();
    }

    // Checked after the collapse, so a table that was too full can still pass. The count has to
    // end below the maximum; AppendBone has already stopped anything that would overrun the array.
    if (g_bonetable.Count() >= MAXSTUDIOBONES) {
        if (g_options.defineBones) WriteDefineBoneLines();
        MdlError("Too many bones used in model, used %d, max %d\n", g_bonetable.Count(), MAXSTUDIOBONES);
    }

    // boneToPose was chained before the forced hierarchy and the collapse, so
    // a re-parented bone keeps its place in the model; its local transform is
    // taken against the parent it has now.
    DeriveLocalTransforms();
    // From here on the numbering is final, so these three may store bone indices.
    CheckProceduralBones();
    BuildSourceMaps();
    BindBoneFlexDriversToBones();
}
