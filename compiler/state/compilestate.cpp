/*
 * Puts the process back to its start state between compiles, sizes a source's per-node arrays and
 * compares constraint bones. A reset replaces the state and options first and runs the hooks last,
 * so a hook sees fresh tables and default options. The hook list lives outside the state being
 * replaced, which is why it survives.
 */
#include "compiler/state/compilestate.h"

#include <cstring>
#include <typeinfo>

CompileState g_compileState;
CompileOptions g_options;

namespace {

// A function-local static is built on first use, so static initialisers elsewhere can register
// hooks whatever order they run in.
std::vector<void (*)()>& ResetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

}  // namespace

void ResetProcessState() {
    g_compileState = CompileState{};
    g_options = CompileOptions{};
    ResetMdlErrorState();
    // Copied: a hook may register another one.
    std::vector<void (*)()> hooks = ResetHooks();
    for (void (*hook)() : hooks) hook();
}

void RegisterProcessResetHook(void (*hook)()) {
    if (!hook) return;
    for (void (*existing)() : ResetHooks()) {
        if (existing == hook) return;
    }
    ResetHooks().push_back(hook);
}

void ResizeSourceNodes(s_loadedsource_t* source, int nodeCount) {
    // MdlError does not return, so a negative count never reaches the cast below.
    if (nodeCount < 0 || nodeCount > MAXSTUDIOSRCBONES) {
        MdlError("too many nodes in source \"%s\" (%d, max %d)\n", source->filename, nodeCount, MAXSTUDIOSRCBONES);
    }
    const size_t count = static_cast<size_t>(nodeCount);
    source->nodeCount = nodeCount;
    source->nodes.resize(count);
    // Growing fills just the new entries: from 3 nodes to 5, nodeToBone[0..2] keep their values
    // and [3] and [4] become -1.
    source->nodeOwnFlags.resize(count, 0);
    source->nodeTreeFlags.resize(count, 0);
    source->nodeToBone.resize(count, -1);
    source->boneToNode.resize(MAXSTUDIOBONES, -1);
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    source->boneToWorld.resize(count, identity);
}

namespace {

bool SameTarget(const s_constraintbonetarget_t& a, const s_constraintbonetarget_t& b) {
    return std::strcmp(a.boneName, b.boneName) == 0 && a.weight == b.weight && a.offset == b.offset &&
           a.offsetRotation == b.offsetRotation;
}

}  // namespace

// Targets are compared by position, so the same ones in another order count as different. Resolved
// bone indices take no part.
bool CConstraintBoneBase::IsEqual(const CConstraintBoneBase& other) const {
    if (typeid(*this) != typeid(other)) return false;
    if (std::strcmp(slave.boneName, other.slave.boneName) != 0) return false;
    if (!(slave.basePosition == other.slave.basePosition) ||
        !(slave.baseOrientation == other.slave.baseOrientation)) {
        return false;
    }
    if (targets.size() != other.targets.size()) return false;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!SameTarget(targets[i], other.targets[i])) return false;
    }
    if (const auto* aim = dynamic_cast<const CAimConstraint*>(this)) {
        const auto& otherAim = static_cast<const CAimConstraint&>(other);
        if (!(aim->aimOffset == otherAim.aimOffset) || !(aim->upVector == otherAim.upVector) ||
            std::strcmp(aim->upSpaceTargetName, otherAim.upSpaceTargetName) != 0 || aim->upType != otherAim.upType) {
            return false;
        }
    }
    return true;
}
