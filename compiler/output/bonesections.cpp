// Bone records and what hangs on them: procedural bones, constraint bones,
// bone controllers, attachments, hitbox sets and the bone table by name.
#include "compiler/output/modelsections.h"
#include "compiler/output/records/studioprocbones.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

// Quaternion of Euler angles (radians: x roll, y pitch, z yaw), half angles.
Quaternion EulerQuaternion(const RadianEuler& angles) {
    // A yaw of 90 degrees alone gives sy = cy = 0.707, with the other sines 0 and cosines 1, so
    // the result is (0, 0, 0.707, 0.707).
    const float sr = std::sin(angles.x * 0.5f), cr = std::cos(angles.x * 0.5f);
    const float sp = std::sin(angles.y * 0.5f), cp = std::cos(angles.y * 0.5f);
    const float sy = std::sin(angles.z * 0.5f), cy = std::cos(angles.z * 0.5f);
    Quaternion q;
    q.x = sr * cp * cy - cr * sp * sy;
    q.y = cr * sp * cy + sr * cp * sy;
    q.z = cr * cp * sy - sr * sp * cy;
    q.w = cr * cp * cy + sr * sp * sy;
    return q;
}

// Inverse of a rotation-and-translation matrix.
matrix3x4_t InvertRigid(const matrix3x4_t& m) {
    // Holds only for a rotation without scale, whose inverse is its transpose. The new translation
    // is the old one turned by that transpose and negated, so the 3x3 part must be filled first.
    // With no rotation and a translation of (5, 0, 0) the result translates by (-5, 0, 0).
    matrix3x4_t out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = m[c][r];
    for (int r = 0; r < 3; ++r) {
        out[r][3] = -(out[r][0] * m[0][3] + out[r][1] * m[1][3] + out[r][2] * m[2][3]);
    }
    return out;
}

// Links a bone to its procedural record. The offset is relative to the bone's own record, which is
// the base PlanProceduralBone adds it to. The header's numbones must be set before this runs; a
// bone index outside it is ignored and the record stays unreferenced. When several rules name one
// bone, the last call wins.
void SetProcedure(ModelWriteContext& context, int32_t bonePosition, int bone, int32_t type, int32_t record) {
    if (bone < 0 || bone >= context.Header()->numbones) return;
    mstudiobone_t* target = context.mdl.As<mstudiobone_t>(bonePosition) + bone;
    target->proctype = type;
    target->procindex = record - context.mdl.PositionOf(target);
}

// Writes four kinds of rule in turn, each kind as its own array and only if it has rules. `bones`
// is the position of the bone array, which SetProcedure needs for the link. This must follow the
// loop that fills the bones, since that loop resets procindex to 0.
void WriteProceduralBones(ModelWriteContext& context, int32_t bones) {
    ModelBuffer& mdl = context.mdl;
    CompileState& state = g_compileState;

    if (!state.axisInterpBones.IsEmpty()) {
        int32_t first;
        auto* records = mdl.AppendRecords<mstudioaxisinterpbone_t>(state.axisInterpBones.Count(), &first);
        for (int i = 0; i < state.axisInterpBones.Count(); ++i) {
            const s_axisinterpbone_t& rule = state.axisInterpBones[i];
            SetProcedure(context, bones, rule.bone, STUDIO_PROC_AXISINTERP, first + i * int32_t(sizeof(*records)));
            mstudioaxisinterpbone_t& out = records[i];
            out.control = rule.control;
            out.axis = rule.axis;
            for (int k = 0; k < 6; ++k) {
                out.pos[k] = rule.pos[k];
                out.quat[k] = rule.quat[k];
            }
        }
        mdl.Align(4);
    }
    if (!state.quatInterpBones.IsEmpty()) {
        int32_t first;
        // The fixed-size records are appended together and the trigger lists after them, so a
        // record can be found by its index although the lists differ in length.
        mdl.AppendRecords<mstudioquatinterpbone_t>(state.quatInterpBones.Count(), &first);
        mdl.Align(4);
        for (int i = 0; i < state.quatInterpBones.Count(); ++i) {
            const s_quatinterpbone_t& rule = state.quatInterpBones[i];
            const int32_t record = first + i * int32_t(sizeof(mstudioquatinterpbone_t));
            SetProcedure(context, bones, rule.bone, STUDIO_PROC_QUATINTERP, record);
            const int count = int(rule.triggers.size());
            int32_t triggersAt;
            auto* triggers = mdl.AppendRecords<mstudioquatinterpinfo_t>(count, &triggersAt);
            for (int t = 0; t < count; ++t) {
                const s_quatinterptrigger_t& in = rule.triggers[size_t(t)];
                // The record holds the reciprocal: a tolerance of 0.5 is stored as 2.
                triggers[t].inv_tolerance = 1.0f / in.tolerance;
                triggers[t].trigger = in.trigger;
                triggers[t].pos = in.pos;
                triggers[t].quat = in.quat;
            }
            mstudioquatinterpbone_t* out = mdl.As<mstudioquatinterpbone_t>(record);
            out->control = rule.control;
            out->numtriggers = count;
            out->triggerindex = triggersAt - record;
        }
    }
    if (!state.jiggleBones.IsEmpty()) {
        int32_t first;
        auto* records = mdl.AppendRecords<mstudiojigglebone_t>(state.jiggleBones.Count(), &first);
        for (int i = 0; i < state.jiggleBones.Count(); ++i) {
            const s_jigglebone_t& rule = state.jiggleBones[i];
            SetProcedure(context, bones, rule.bone, STUDIO_PROC_JIGGLE, first + i * int32_t(sizeof(*records)));
            mstudiojigglebone_t& out = records[i];
            out.flags = int32_t(rule.flags);
            // The 29 floats from length to baseForwardFriction, in order.
            static_assert(sizeof(mstudiojigglebone_t) == 30 * 4);
            // A single copy stands for 29 assignments, so both structs must hold these floats in
            // the same order and without gaps. The assert covers only the size of the output
            // record, flags plus 29 floats, so the order of the fields in s_jigglebone_t has to be
            // kept in step by hand.
            std::memcpy(&out.length, &rule.length, 29 * sizeof(float));
        }
        mdl.Align(4);
    }
    if (!state.aimAtBones.IsEmpty()) {
        int32_t first;
        auto* records = mdl.AppendRecords<mstudioaimatbone_t>(state.aimAtBones.Count(), &first);
        for (int i = 0; i < state.aimAtBones.Count(); ++i) {
            const s_aimatbone_t& rule = state.aimAtBones[i];
            // An attachment of -1 marks a rule that aims at a bone. The choice sets both the
            // procedure type and the index stored in `aim`, so a reader needs the type to know
            // whether that index is a bone or an attachment.
            const bool atBone = rule.aimAttachment == -1;
            SetProcedure(context, bones, rule.bone, atBone ? STUDIO_PROC_AIMATBONE : STUDIO_PROC_AIMATATTACH,
                         first + i * int32_t(sizeof(*records)));
            records[i].parent = rule.parent;
            records[i].aim = atBone ? rule.aimBone : rule.aimAttachment;
            records[i].aimvector = rule.aimVector;
            records[i].upvector = rule.upVector;
            records[i].basepos = rule.basePos;
        }
        mdl.Align(4);
    }
}

// One constraint record; `targetsAt` is where its targets begin.
template <class Record>
int32_t WriteConstraintBone(ModelWriteContext& context, int32_t bones, const CConstraintBoneBase* constraint,
                            int32_t type) {
    // The record type is a template parameter because the aim constraint has further fields, and
    // the targets must begin behind the whole record. The target offset is relative to the record.
    // The returned position lets the caller fill the fields that are not common to all kinds.
    ModelBuffer& mdl = context.mdl;
    const int32_t record = mdl.Append(sizeof(Record));
    mdl.Align(4);
    const int count = int(constraint->targets.size());
    const int32_t targets = mdl.Append(int64_t(count) * int64_t(sizeof(mstudioconstrainttarget_t)));
    Record* out = mdl.As<Record>(record);
    out->m_slave.m_nBone = constraint->slave.bone;
    out->m_slave.m_vBasePosition = constraint->slave.basePosition;
    out->m_slave.m_qBaseOrientation = constraint->slave.baseOrientation;
    out->m_nTargetCount = count;
    out->m_nTargetIndex = targets - record;
    auto* target = mdl.As<mstudioconstrainttarget_t>(targets);
    for (int t = 0; t < count; ++t) {
        const s_constraintbonetarget_t& source = constraint->targets[size_t(t)];
        target[t].m_nBone = source.bone;
        target[t].m_flWeight = source.weight;
        target[t].m_vOffset = source.offset;
        target[t].m_qOffset = source.offsetRotation;
    }
    SetProcedure(context, bones, constraint->slave.bone, type, record);
    return record;
}

// The concrete class of an entry picks its procedure type. Null entries are skipped, and an entry
// of some other class is reported and left out, so its bone is not linked. As this runs after
// WriteProceduralBones, a constraint replaces a procedure set there for the same bone.
void WriteConstraintBones(ModelWriteContext& context, int32_t bones) {
    for (const auto& entry : g_compileState.constraintBones) {
        const CConstraintBoneBase* constraint = entry.get();
        if (!constraint) continue;
        if (dynamic_cast<const CPointConstraint*>(constraint)) {
            WriteConstraintBone<mstudioconstraint_t>(context, bones, constraint, STUDIO_PROC_POINT_CONSTRAINT);
        } else if (dynamic_cast<const COrientConstraint*>(constraint)) {
            WriteConstraintBone<mstudioconstraint_t>(context, bones, constraint, STUDIO_PROC_ORIENT_CONSTRAINT);
        } else if (const auto* aim = dynamic_cast<const CAimConstraint*>(constraint)) {
            // The shared writer has filled the slave and the targets by now, so only the aim
            // offset and the up settings remain. The target bone is narrowed to 16 bits and the up
            // type to 8.
            const int32_t record =
                WriteConstraintBone<mstudioaimconstraint_t>(context, bones, constraint, STUDIO_PROC_AIM_CONSTRAINT);
            auto* out = context.mdl.As<mstudioaimconstraint_t>(record);
            out->m_qAimOffset = aim->aimOffset;
            out->m_vUp = aim->upVector;
            out->m_nUpSpaceTarget = int16_t(aim->upSpaceTargetBone);
            out->m_nUpType = uint8_t(aim->upType);
        } else if (dynamic_cast<const CParentConstraint*>(constraint)) {
            WriteConstraintBone<mstudioconstraint_t>(context, bones, constraint, STUDIO_PROC_PARENT_CONSTRAINT);
        } else {
            Msg("Ignoring Constraint Bone: %s\n", constraint->slave.boneName);
        }
    }
    context.mdl.Align(4);
}

// The bone fields again, one array per field (reached from studiohdr2_t).
void WriteLinearBones(ModelWriteContext& context, int32_t bones, int boneCount) {
    // Copies from the finished bone records instead of the compile state, so both layouts hold the
    // same values. It must therefore run after everything that changes those fields. With no bones
    // nothing is appended and linearboneindex is not touched.
    if (boneCount == 0) return;
    ModelBuffer& mdl = context.mdl;
    const int32_t record = mdl.Append(sizeof(mstudiolinearbone_t));
    // Appends room for one element per bone and returns its offset from the linear-bone record,
    // the form in which the index fields are stored.
    auto array = [&](size_t elementSize) { return mdl.Append(int64_t(elementSize) * boneCount) - record; };
    mstudiolinearbone_t* linear = mdl.As<mstudiolinearbone_t>(record);
    linear->numbones = boneCount;
    linear->flagsindex = array(sizeof(int32_t));
    linear->parentindex = array(sizeof(int32_t));
    linear->posindex = array(sizeof(Vector));
    linear->quatindex = array(sizeof(Quaternion));
    linear->rotindex = array(sizeof(RadianEuler));
    linear->posetoboneindex = array(sizeof(matrix3x4_t));
    linear->posscaleindex = array(sizeof(Vector));
    linear->rotscaleindex = array(sizeof(Vector));
    linear->qalignmentindex = array(sizeof(Quaternion));
    for (int i = 0; i < boneCount; ++i) {
        const mstudiobone_t& bone = *(mdl.As<mstudiobone_t>(bones) + i);
        // Address of bone i's element in one of the arrays: with 12-byte vectors, bone 2 lies 24
        // bytes after the start of its array.
        auto at = [&](int32_t index, size_t size) { return mdl.At(record + index + int32_t(size) * i); };
        std::memcpy(at(linear->flagsindex, 4), &bone.flags, 4);
        std::memcpy(at(linear->parentindex, 4), &bone.parent, 4);
        std::memcpy(at(linear->posindex, sizeof(Vector)), &bone.pos, sizeof(Vector));
        std::memcpy(at(linear->quatindex, sizeof(Quaternion)), &bone.quat, sizeof(Quaternion));
        std::memcpy(at(linear->rotindex, sizeof(RadianEuler)), &bone.rot, sizeof(RadianEuler));
        std::memcpy(at(linear->posetoboneindex, sizeof(matrix3x4_t)), &bone.poseToBone, sizeof(matrix3x4_t));
        std::memcpy(at(linear->posscaleindex, sizeof(Vector)), &bone.posscale, sizeof(Vector));
        std::memcpy(at(linear->rotscaleindex, sizeof(Vector)), &bone.rotscale, sizeof(Vector));
        std::memcpy(at(linear->qalignmentindex, sizeof(Quaternion)), &bone.qAlignment, sizeof(Quaternion));
    }
    // This offset counts from the second header, not from the start of the file; PlanModelHeader2
    // adds it to that header's position.
    context.Header2()->linearboneindex = record - STUDIOHDR2_FILE_OFFSET;
    mdl.Align(4);
}

}  // namespace

// Ignores ASCII case and returns a negative, zero or positive value like strcmp. Bytes are
// compared as unsigned, so non-ASCII characters sort after ASCII ones even where char is signed.
// Letters are lowered, which puts '_' (95) before 'a' (97). A name sorts before its own
// extensions: "arm" against "Arm_L" gives 0 - 95.
int CompareBoneNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// The order matters: numbones is set first because SetProcedure checks against it, the bone
// records come before the rules and controllers that write into them, and the linear copy comes
// last, when the records are complete.
void WriteBoneSections(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    CompileState& state = g_compileState;
    const int boneCount = state.finalBones.Count();

    studiohdr_t* header = context.Header();
    header->numbones = boneCount;
    header->boneindex = mdl.Cursor();
    context.AddName(0, &header->surfacepropindex, state.defaultSurfaceProp[0] ? state.defaultSurfaceProp : "default");
    header->contents = state.defaultContents;

    int32_t bones;
    mdl.AppendRecords<mstudiobone_t>(boneCount, &bones);
    for (int i = 0; i < boneCount; ++i) {
        const s_finalbone_t& source = state.finalBones[i];
        mstudiobone_t* bone = mdl.As<mstudiobone_t>(bones) + i;
        const int32_t record = mdl.PositionOf(bone);
        context.AddName(record, &bone->sznameindex, source.name);
        bone->parent = source.parent;
        bone->pos = source.pos;
        bone->rot = source.rot;
        bone->poseToBone = InvertRigid(source.boneToPose);
        bone->qAlignment = source.limitQuat;
        Quaternion q = EulerQuaternion(source.rot);
        const Quaternion& a = bone->qAlignment;
        // A quaternion and its negative are the same rotation. `distance` and `sum` are the
        // squared distances from the alignment quaternion to q and to -q, and the nearer one is
        // kept. With an alignment of (0, 0, 0, 1) and q = (0, 0, 0, -1) they are 4 and 0, so q is
        // negated.
        float distance = 0, sum = 0;
        for (int c = 0; c < 4; ++c) {
            distance += (a[c] - q[c]) * (a[c] - q[c]);
            sum += (a[c] + q[c]) * (a[c] + q[c]);
        }
        if (distance > sum) q = Quaternion(-q.x, -q.y, -q.z, -q.w);
        bone->quat = q;
        bone->flags = int32_t(source.usageFlags);
        bone->physicsbone = source.physicsBone;
        // Zero means that the bone has no procedure; SetProcedure overwrites it for bones that
        // have one.
        bone->procindex = 0;
        context.AddName(record, &bone->surfacepropidx, GetBoneSurfaceProp(source.name));
        bone->contents = GetBoneContents(source.name);
    }
    mdl.Align(4);

    WriteProceduralBones(context, bones);
    WriteConstraintBones(context, bones);

    // Bone controllers: each axis picks one of the bone's six slots.
    for (int i = 0; i < boneCount; ++i) {
        // A free slot is marked by -1, since 0 is a valid controller number.
        mstudiobone_t* bone = mdl.As<mstudiobone_t>(bones) + i;
        for (int32_t& slot : bone->bonecontroller) slot = -1;
    }
    for (int i = 0; i < state.boneControllers.Count(); ++i) {
        const s_bonecontroller_t& controller = state.boneControllers[i];
        int slot;
        // Only the low 18 bits take part in the choice, while the record written below keeps the
        // full type. A single axis bit maps to its bit position: 1 to slot 0, 8 to slot 3, 32 to
        // slot 5. A combination such as 3 is an error.
        switch (controller.type & 0x3ffff) {
            case 1: slot = 0; break;
            case 2: slot = 1; break;
            case 4: slot = 2; break;
            case 8: slot = 3; break;
            case 16: slot = 4; break;
            case 32: slot = 5; break;
            default: MdlError("unknown g_bonecontroller type\n");
        }
        // A controller whose bone is out of range gets no slot, although its record is still
        // written. If two controllers share a bone and an axis, the later one takes the slot.
        if (controller.bone >= 0 && controller.bone < boneCount) {
            (mdl.As<mstudiobone_t>(bones) + controller.bone)->bonecontroller[slot] = i;
        }
    }
    header = context.Header();
    header->numbonecontrollers = state.boneControllers.Count();
    header->bonecontrollerindex = mdl.Cursor();
    auto* controllers = mdl.AppendRecords<mstudiobonecontroller_t>(state.boneControllers.Count());
    for (int i = 0; i < state.boneControllers.Count(); ++i) {
        const s_bonecontroller_t& source = state.boneControllers[i];
        controllers[i].bone = source.bone;
        controllers[i].type = source.type;
        controllers[i].start = source.start;
        controllers[i].end = source.end;
        controllers[i].inputfield = source.inputfield;
    }
    mdl.Align(4);

    header->numlocalattachments = state.attachments.Count();
    header->localattachmentindex = mdl.Cursor();
    int32_t attachments;
    auto* attachment = mdl.AppendRecords<mstudioattachment_t>(state.attachments.Count(), &attachments);
    for (int i = 0; i < state.attachments.Count(); ++i) {
        const s_attachment_t& source = state.attachments[i];
        context.AddName(attachments + i * int32_t(sizeof(mstudioattachment_t)), &attachment[i].sznameindex,
                        source.name);
        attachment[i].flags = int32_t(source.flags);
        attachment[i].localbone = source.bone;
        attachment[i].local = source.local;
    }
    mdl.Align(4);

    header->numhitboxsets = state.hitboxSets.Count();
    header->hitboxsetindex = mdl.Cursor();
    int32_t sets;
    // All set records come first, so they form an array, and the boxes of each set follow. A set
    // finds its boxes by an offset from its own record.
    mdl.AppendRecords<mstudiohitboxset_t>(state.hitboxSets.Count(), &sets);
    for (int s = 0; s < state.hitboxSets.Count(); ++s) {
        const s_hitboxset_t& source = state.hitboxSets[s];
        const int32_t setRecord = sets + s * int32_t(sizeof(mstudiohitboxset_t));
        const int count = int(source.hitboxes.size());
        int32_t boxes;
        mdl.AppendRecords<mstudiobbox_t>(count, &boxes);
        mstudiohitboxset_t* set = mdl.As<mstudiohitboxset_t>(setRecord);
        context.AddName(setRecord, &set->sznameindex, source.hitboxSetName);
        set->numhitboxes = count;
        set->hitboxindex = boxes - setRecord;
        for (int b = 0; b < count; ++b) {
            const s_hitbox_t& box = source.hitboxes[size_t(b)];
            const int32_t boxRecord = boxes + b * int32_t(sizeof(mstudiobbox_t));
            mstudiobbox_t* out = mdl.As<mstudiobbox_t>(boxRecord);
            out->bone = box.bone;
            out->group = box.group;
            out->bbmin = box.bmin;
            out->bbmax = box.bmax;
            context.AddName(boxRecord, &out->szhitboxnameindex, box.hitboxName);
            std::memcpy(out->boxwords, box.words, sizeof(out->boxwords));
        }
        mdl.Align(4);
    }

    header->bonetablebynameindex = mdl.Cursor();
    std::vector<int> order(static_cast<size_t>(boneCount));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps bones whose names differ only in case in bone order, so the table does
    // not depend on the library's sort. For bones Spine, arm, Head it holds 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareBoneNames(state.finalBones[a].name, state.finalBones[b].name) < 0;
    });
    // An entry is one byte, so the table can represent bone indices up to 255.
    const int32_t table = mdl.Append(boneCount);
    for (int i = 0; i < boneCount; ++i) *mdl.At(table + i) = uint8_t(order[size_t(i)]);
    mdl.Align(4);

    WriteLinearBones(context, bones, boneCount);
}
