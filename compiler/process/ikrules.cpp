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
