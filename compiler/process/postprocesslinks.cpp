/*
 * Turns bone names kept from the script into indices of the final bone table, so the table has to
 * be complete before the link functions run; a separate function prints that table on request.
 */
#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"
#include "platform/base/logging.h"

void LinkBoneControllers() {
    for (s_bonecontroller_t& controller : g_bonecontroller) {
        controller.bone = FindFinalBoneIndex(controller.name);
        if (controller.bone < 0) MdlError("unknown bone \"%s\" in $controller\n", controller.name);
    }
}

void LinkMouths() {
    for (s_mouth_t& mouth : g_compileState.mouths) {
        mouth.bone = FindFinalBoneIndex(mouth.boneName);
        if (mouth.bone < 0) MdlError("unknown bone \"%s\" in $mouth\n", mouth.boneName);
        // The lookup result must be tested before this line, since a negative index would reach
        // outside the table.
        g_bonetable[mouth.bone].usageFlags |= BONE_USED_BY_ATTACHMENT;
    }
}

void DumpBoneTable() {
    if (!g_options.dump) return;
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        const s_finalbone_t& bone = g_bonetable[i];
        Msg("bone %d \"%s\" parent %d flags 0x%08x pos %f %f %f rot %f %f %f\n", i, bone.name, bone.parent,
            bone.usageFlags, bone.pos.x, bone.pos.y, bone.pos.z, bone.rot.x, bone.rot.y, bone.rot.z);
    }
}
