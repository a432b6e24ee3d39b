#include "compiler/process/ikrules.h"

#include "compiler/process/animations.h"
#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"

#include <strings.h>

namespace {

int FindIkChain(const char* name) {
    for (int i = 0; i < g_compileState.ikChains.Count(); ++i)
        if (strcasecmp(g_compileState.ikChains[i].name, name) == 0) return i;
    return -1;
}

void LinkLocks(CompileTable<s_iklock_t>& locks, const char* command) {
    for (s_iklock_t& lock : locks) {
        lock.chain = FindIkChain(lock.name);
        if (lock.chain < 0) MdlError("unknown ikchain \"%s\" in %s\n", lock.name, command);
    }
}

}  // namespace

// A chain is the foot bone and its two parents (hip, knee, foot); the knee
// direction given in the script rides on the knee link.
void LinkIkChains() {
    for (s_ikchain_t& chain : g_compileState.ikChains) {
        const int foot = FindFinalBoneIndex(chain.boneName);
        if (foot < 0) MdlError("unknown bone \"%s\" in ikchain \"%s\"\n", chain.boneName, chain.name);
        const int knee = g_bonetable[foot].parent;
        const int hip = knee >= 0 ? g_bonetable[knee].parent : -1;
        if (hip < 0) MdlError("ikchain \"%s\": bone \"%s\" needs two parent bones\n", chain.name, chain.boneName);
        chain.linkCount = 3;
        chain.link[0].bone = hip;
        chain.link[1].bone = knee;
        chain.link[2].bone = foot;
        for (s_iklink_t& link : chain.link) link.kneeDir = Vector();
        chain.link[1].kneeDir = chain.kneeDir;
        g_bonetable[foot].usageFlags |= BONE_USED_BY_ATTACHMENT;
    }
    LinkLocks(g_compileState.ikAutoplayLocks, "$ikautoplaylock");
    LinkLocks(g_compileState.ikLocks, "$iklock");
}

namespace {

int FindAttachment(const char* name) {
    for (int i = 0; i < g_compileState.attachments.Count(); ++i)
        if (strcasecmp(g_compileState.attachments[i].name, name) == 0) return i;
    return -1;
}

// The space a rule holds the foot in at one frame: the animation's own
// space (identity) for footstep and ground, the followed bone or attachment
// for touch and attachment.
matrix3x4_t RuleSpace(const s_ikrule_t& rule, int attachment, const std::vector<matrix3x4_t>& world) {
    matrix3x4_t space;
    Mat34_SetIdentity(space);
    if (rule.type == IK_TOUCH) {
        space = world[size_t(rule.bone)];
    } else if (rule.type == IK_ATTACHMENT) {
        const s_attachment_t& a = g_compileState.attachments[attachment];
        if (a.absolute || a.bone < 0) space = a.local;
        else Mat34_Concat(world[size_t(a.bone)], a.local, space);
    }
    return space;
}

void SettleRange(s_ikrule_t& rule, const s_compiledanim_t& anim) {
    const int last = anim.frameCount - 1;
    if (rule.start < 0) {
        rule.start = 0;
        rule.peak = 0;
        rule.tail = last;
        rule.end = last;
    }
    if (rule.end > last) {
        MdlError("ikrule %s in animation %s: range end %d is past the last frame %d\n", rule.chainName, anim.name,
                 rule.end, last);
    }
    if (rule.contact < 0) rule.contact = rule.peak;
    if (rule.contact > last) {
        MdlError("ikrule %s in animation %s: contact frame %d is past the last frame %d\n", rule.chainName, anim.name,
                 rule.contact, last);
    }
}

void BuildRule(s_ikrule_t& rule, const s_compiledanim_t& anim) {
    rule.chain = FindIkChain(rule.chainName);
    if (rule.chain < 0) MdlError("unknown ikchain \"%s\" in ikrule of animation %s\n", rule.chainName, anim.name);
    if (rule.slot < 0) rule.slot = rule.chain;
    int attachment = -1;
    if (rule.type == IK_TOUCH) {
        rule.bone = FindAnimationBone(rule.boneName);
        if (rule.bone < 0) MdlError("unknown bone \"%s\" in ikrule of animation %s\n", rule.boneName, anim.name);
    } else if (rule.type == IK_ATTACHMENT) {
        attachment = FindAttachment(rule.attachmentName);
        if (attachment < 0) {
            MdlError("unknown attachment \"%s\" in ikrule of animation %s\n", rule.attachmentName, anim.name);
        }
    }
    rule.errorPos.clear();
    rule.errorQ.clear();
    if (anim.frameCount <= 0) MdlError("ikrule %s in animation %s: the animation has no frames\n", rule.chainName, anim.name);
    SettleRange(rule, anim);
    // Release and unlatch only end what an earlier rule began: no target.
    if (rule.type == IK_RELEASE || rule.type == IK_UNLATCH) return;

    const s_ikchain_t& chain = g_compileState.ikChains[rule.chain];
    const size_t foot = size_t(chain.link[2].bone);
    std::vector<matrix3x4_t> world;
    auto footInSpace = [&](int frame) {
        GetAnimationBoneToWorld(anim, nullptr, frame, world);
        matrix3x4_t inverse, local;
        Mat34_InvertOrthonormal(RuleSpace(rule, attachment, world), inverse);
        Mat34_Concat(inverse, world[foot], local);
        return local;
    };
    Mat34_ToQuaternionAndOrigin(footInSpace(rule.contact), rule.q, rule.pos);
    const Quaternion fixedInverse = Quat_Invert(rule.q);
    for (int f = rule.start; f <= rule.end; ++f) {
        Quaternion q;
        Vector pos;
        Mat34_ToQuaternionAndOrigin(footInSpace(f), q, pos);
        // Rotation from the fixed orientation, kept on the identity's side
        // so that a small error reads as small.
        Quaternion error;
        Quat_Align(Quaternion(), Quat_Multiply(fixedInverse, q), error);
        rule.errorPos.push_back(pos - rule.pos);
        rule.errorQ.push_back(error);
    }
}

}  // namespace

// A footstep keeps the foot where it stood at the contact frame: the writer
// stores that position and orientation and, per frame of the range, how far
// the animated foot is from it, which the run time corrects towards zero.
void BuildIkRules() {
    for (s_compiledanim_t& anim : g_compileState.animations)
        for (s_ikrule_t& rule : anim.ikRules) BuildRule(rule, anim);
}
