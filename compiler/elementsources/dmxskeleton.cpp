/*
 * Builds the node table, jiggle bones, bind pose and attachments of a source from a DMX dag tree.
 * BuildDmxNodeTable has to run before LoadDmxBindPose: it numbers the dags, fills DmxNodeMap with
 * the links between nodes and model joints, and sizes the source's nodes. Jiggle bones are
 * gathered during that same walk and go to g_compileState, while nodes, poses and attachments go
 * to the source passed in. LoadDmxAttachments does its own walk and does not need the map.
 */
#include "compiler/elementsources/dmxsource.h"

#include "compiler/state/sourcehelpers.h"
#include "elements/model/proceduralbones.h"
#include "elements/scene/attachment.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>
#include <utility>

namespace {

// Cuts the name to fit and terminates it, which strncpy alone does not do when the name fills the
// buffer: with size 4, "abcdef" becomes "abc". A null name gives an empty string; size must be at
// least 1.
void CopyName(char* out, size_t size, const char* name) {
    std::strncpy(out, name ? name : "", size - 1);
    out[size - 1] = 0;
}

}  // namespace

s_bone_t DmxTransformPose(const CDmeTransform* transform, float scale) {
    s_bone_t pose;
    matrix3x4_t matrix;
    transform->GetMatrix(matrix);
    QAngle angles;
    Vector origin;
    Mat34_ToAngles(matrix, angles, origin);
    pose.pos = origin * scale;
    // The axes shift here: z goes to rot.x, x to rot.y and y to rot.z. Angles of (0, 90, 0)
    // degrees thus give a rot.z of about 1.571. The scale affects the position only.
    pose.rot.x = angles.z * DEG_TO_RAD;
    pose.rot.y = angles.x * DEG_TO_RAD;
    pose.rot.z = angles.y * DEG_TO_RAD;
    return pose;
}

// Does nothing for a dag that is not a jiggle bone, so BuildDmxNodeTable can call it for whatever
// node it accepts.
void AddDmxJiggleBone(CDmeDag* dag) {
    const CDmeJiggleBone* jiggle = CastElement<CDmeJiggleBone>(dag);
    if (!jiggle) return;
    // The first declaration of a name wins, ignoring case; the list lives in g_compileState, so
    // earlier calls count as well.
    for (const s_jigglebone_t& existing : g_compileState.jiggleBones) {
        if (strcasecmp(existing.boneName, jiggle->GetName()) == 0) {
            MdlWarning("2000: Jiggle Bone: %s already defined, ignoring additional declarations\n", jiggle->GetName());
            return;
        }
    }
    if (g_compileState.jiggleBones.IsFull()) {
        MdlWarning("Jiggle Bone %s: too many jiggle bones (max %d), ignoring\n", jiggle->GetName(), MAXJIGGLEBONES);
        return;
    }
    s_jigglebone_t bone;
    CopyName(bone.boneName, sizeof(bone.boneName), jiggle->GetName());
    // An attribute the file leaves out takes the fallback, which for many fields is the value
    // s_jigglebone_t starts with.
    auto f = [&](const char* name, float fallback) { return jiggle->GetValueFloatOr(name, fallback); };
    auto b = [&](const char* name) { return jiggle->GetValueBoolOr(name, false); };
    bone.length = f("length", bone.length);
    bone.tipMass = f("tipMass", bone.tipMass);
    if (b("lengthConstrained")) bone.flags |= JIGGLE_HAS_LENGTH_CONSTRAINT;
    if (b("yawConstrained")) bone.flags |= JIGGLE_HAS_YAW_CONSTRAINT;
    if (b("angleConstrained")) bone.flags |= JIGGLE_HAS_ANGLE_CONSTRAINT;
    // Limits are read in degrees and stored in radians, so 45 becomes about 0.785; a limit left
    // out becomes 0.
    bone.angleLimit = f("angleLimit", 0.0f) * DEG_TO_RAD;
    bone.minYaw = f("yawMin", 0.0f) * DEG_TO_RAD;
    bone.maxYaw = f("yawMax", 0.0f) * DEG_TO_RAD;
    bone.minPitch = f("pitchMin", 0.0f) * DEG_TO_RAD;
    bone.maxPitch = f("pitchMax", 0.0f) * DEG_TO_RAD;
    bone.yawFriction = f("yawFriction", bone.yawFriction);
    bone.yawBounce = f("yawBounce", bone.yawBounce);
    bone.pitchFriction = f("pitchFriction", bone.pitchFriction);
    bone.pitchBounce = f("pitchBounce", bone.pitchBounce);
    // Flexible takes precedence over rigid, and the pitch constraint is read only in this branch.
    // Stiffness is held to 0..1000 and damping to 0..10, so a yawStiffness of 1500 is stored as
    // 1000.
    if (b("flexible")) {
        if (b("rigid"))
            MdlWarning("2001: Jiggle Bone %s: Both flexible and rigid set, ignoring rigid\n", jiggle->GetName());
        bone.flags |= JIGGLE_IS_FLEXIBLE;
        if (b("pitchConstrained")) bone.flags |= JIGGLE_HAS_PITCH_CONSTRAINT;
        bone.yawStiffness = std::clamp(f("yawStiffness", bone.yawStiffness), 0.0f, 1000.0f);
        bone.pitchStiffness = std::clamp(f("pitchStiffness", bone.pitchStiffness), 0.0f, 1000.0f);
        bone.alongStiffness = std::clamp(f("alongStiffness", bone.alongStiffness), 0.0f, 1000.0f);
        bone.yawDamping = std::clamp(f("yawDamping", bone.yawDamping), 0.0f, 10.0f);
        bone.pitchDamping = std::clamp(f("pitchDamping", bone.pitchDamping), 0.0f, 10.0f);
        bone.alongDamping = std::clamp(f("alongDamping", bone.alongDamping), 0.0f, 10.0f);
    } else if (b("rigid")) {
        // A rigid bone gets the length constraint even when lengthConstrained is not set.
        bone.flags |= JIGGLE_IS_RIGID | JIGGLE_HAS_LENGTH_CONSTRAINT;
    }
    // Independent of the branch above: a base spring combines with flexible, rigid or neither.
    if (b("baseSpring")) {
        bone.flags |= JIGGLE_HAS_BASE_SPRING;
        bone.baseMass = f("baseMass", bone.baseMass);
        bone.baseStiffness = std::clamp(f("baseStiffness", bone.baseStiffness), 0.0f, 1000.0f);
        bone.baseDamping = std::clamp(f("baseDamping", bone.baseDamping), 0.0f, 10.0f);
        bone.baseMinLeft = f("baseYawMin", bone.baseMinLeft);
        bone.baseMaxLeft = f("baseYawMax", bone.baseMaxLeft);
        bone.baseLeftFriction = f("baseYawFriction", bone.baseLeftFriction);
        bone.baseMinUp = f("basePitchMin", bone.baseMinUp);
        bone.baseMaxUp = f("basePitchMax", bone.baseMaxUp);
        bone.baseUpFriction = f("basePitchFriction", bone.baseUpFriction);
        bone.baseMinForward = f("baseAlongMin", bone.baseMinForward);
        bone.baseMaxForward = f("baseAlongMax", bone.baseMaxForward);
        bone.baseForwardFriction = f("baseAlongFriction", bone.baseForwardFriction);
    }
    g_compileState.jiggleBones.Append(bone);
}

int BuildDmxNodeTable(CDmeDag* skeleton, CDmeModel* model, s_loadedsource_t* source, DmxNodeMap& map) {
    map = DmxNodeMap();
    map.transform.assign(MAX_DMX_NODES, nullptr);
    map.jointOfNode.assign(MAX_DMX_NODES, -1);
    map.nodeOfJoint.assign(model ? (size_t)model->GetJointCount() : 0, -1);
    std::vector<s_node_t> nodes;

    // Depth first in "children" order, on an explicit stack: a file controls
    // the depth. A dag met twice (a cycle or a shared child) is skipped.
    std::vector<std::pair<CDmeDag*, int>> stack;  // dag, parent node
    // The skeleton dag itself gets no node; its children become roots with parent -1.
    for (int i = skeleton->GetChildCount() - 1; i >= 0; --i)
        if (CDmeDag* child = skeleton->GetChild(i)) stack.emplace_back(child, -1);
    std::set<const CDmeDag*> seen{skeleton};
    while (!stack.empty()) {
        auto [dag, parent] = stack.back();
        stack.pop_back();
        if (!seen.insert(dag).second) {
            MdlWarning("Dag %s appears twice in the skeleton, ignoring the second\n", dag->GetName());
            continue;
        }
        // Children are not pushed either, so a dag without a transform also drops what hangs below
        // it, without a warning.
        if (!dag->GetTransform()) continue;
        // One place is held back for defaultRoot, which is appended after the walk.
        if ((int)nodes.size() >= MAX_DMX_NODES - 1) {
            MdlWarning("Ignoring Bone %s and children, too many bones [max can be %d]!\n", dag->GetName(),
                       MAX_DMX_NODES - 1);
            continue;
        }
        // Numbers follow the order of visiting, so a parent's number is lower than those of its
        // children.
        const int n = (int)nodes.size();
        map.transform[(size_t)n] = dag->GetTransform();
        if (model) {
            const int j = model->FindJointIndex(dag);
            if (j < 0) {
                MdlWarning("Joint %s doesn't appear in DmeModel[%s].jointList\n", dag->GetName(), model->GetName());
            } else {
                // Recorded in both directions; an entry left at -1 means a joint without a node or
                // a node without a joint.
                map.nodeOfJoint[(size_t)j] = n;
                map.jointOfNode[(size_t)n] = j;
            }
        }
        AddDmxJiggleBone(dag);
        s_node_t node;
        std::strncpy(node.name, dag->GetName(), sizeof(node.name) - 1);
        node.parent = parent;
        nodes.push_back(node);
        for (int i = dag->GetChildCount() - 1; i >= 0; --i)
            if (CDmeDag* child = dag->GetChild(i)) stack.emplace_back(child, n);
    }
    // Appended even when the skeleton is empty, so LoadDmxMesh has a node to fall back on. It
    // comes last, which lets loops over real bones stop at defaultRoot: three bones give nodes 0
    // to 2, defaultRoot 3 and nodeCount 4.
    s_node_t root;
    std::strncpy(root.name, "defaultRoot", sizeof(root.name) - 1);
    nodes.push_back(root);
    map.defaultRoot = (int)nodes.size() - 1;
    map.nodeCount = (int)nodes.size();
    ResizeSourceNodes(source, map.nodeCount);
    for (int i = 0; i < map.nodeCount; ++i) source->nodes[(size_t)i] = nodes[(size_t)i];
    return map.nodeCount;
}

void LoadDmxBindPose(CDmeModel* model, const DmxNodeMap& map, s_loadedsource_t* source) {
    s_sourceanim_t* anim = FindOrAddSourceAnimation(source, "BindPose");
    anim->firstFrame = 0;
    anim->lastFrame = 0;
    anim->frameCount = 1;
    anim->frames.assign(1, std::vector<s_bone_t>((size_t)source->nodeCount));
    const CDmeTransformList* bind = model ? model->FindBindBaseState() : nullptr;
    const float scale = g_compileState.currentScale;
    for (int n = 0; n < map.defaultRoot; ++n) {
        const int j = map.jointOfNode[(size_t)n];
        const CDmeTransform* transform = map.transform[(size_t)n];
        // A node tied to a joint takes its pose from the bind list, or from the joint dag when
        // there is no list; other nodes use the transform saved by BuildDmxNodeTable.
        if (j >= 0 && model) {
            if (bind)
                transform = bind->TransformAt(j);
            else if (const CDmeDag* joint = model->GetJoint(j))
                transform = joint->GetTransform();
            else
                transform = nullptr;
        }
        if (!transform) {
            MdlWarning("Cannot find DmeTransform for MDL Bone %d\n", n);
            continue;
        }
        anim->frames[0][(size_t)n] = DmxTransformPose(transform, scale);
    }
    // Has to follow the loop, since it is given the animation only by name and the frame must be
    // filled by then.
    BuildSourceBindPose(source, "BindPose");
}

void LoadDmxAttachments(CDmeDag* root, s_loadedsource_t* source, bool worldSpace) {
    std::vector<CDmeDag*> stack{root};
    std::set<const CDmeDag*> seen;
    while (!stack.empty()) {
        CDmeDag* dag = stack.back();
        stack.pop_back();
        // Stops cycles and shared children; repeats are skipped silently, unlike in
        // BuildDmxNodeTable.
        if (!seen.insert(dag).second) continue;
        // The root only starts the walk; an attachment shape on it is not recorded.
        if (dag != root) {
            if (const CDmeAttachment* attachment = CastElement<CDmeAttachment>(dag->GetShape())) {
                s_attachment_t record;
                CopyName(record.name, sizeof(record.name), attachment->GetName());
                CopyName(record.boneName, sizeof(record.boneName), dag->GetName());
                Mat34_SetIdentity(record.local);
                // In world space the dag's world matrix is stored and the rigid and world-aligned
                // settings are not read; otherwise the matrix stays identity and those settings
                // become bits in the record.
                if (worldSpace) {
                    dag->ComputeWorldMatrix(record.local);
                } else {
                    if (attachment->IsRigid()) record.flags |= 2;
                    if (attachment->IsWorldAligned()) record.type |= 0x10000;
                }
                source->attachments.push_back(record);
            }
        }
        for (int i = dag->GetChildCount() - 1; i >= 0; --i)
            if (CDmeDag* child = dag->GetChild(i)) stack.push_back(child);
    }
}
