#include "compiler/process/postprocess.h"

#include "compiler/process/animations.h"
#include "compiler/process/autolayers.h"
#include "compiler/process/boneside.h"
#include "compiler/process/bonetable.h"
#include "compiler/process/ikrules.h"
#include "compiler/process/lod.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

namespace {

constexpr int MODEL_FLAG_PREVIEW = 0x8000;

}  // namespace

void BuildFinalBindPose() { ComputeFinalBoneToPose(); }

void PostProcessModel() {
    if (g_sequence.IsEmpty() && g_compileState.includeModels.empty()) MdlError("model has no sequences\n");

    PrepareLodBones();
    BuildBoneTable();
    LinkIkChains();

    // Realignment changes the bind frames, so it comes before the bind pose
    // and the LOD tables that read it.
    ForceRealignBones();
    CollapseLodBoneTrees();

    if (g_options.defineBones) {
        WriteDefineBoneLines();
        Plat_ExitProcess(0);
    }

    BuildLodMeshes();
    BuildFinalBindPose();

    if (g_compileState.centerBonesOnVerts) CenterBonesOnVerts();

    if (g_options.printBones) {
        Msg("Hardware bone usage:\n");
        PrintLodBoneUsage();
    }
    MergeLodBoneUsage();
    if (g_options.printBones) {
        Msg("CPU bone usage:\n");
        PrintLodBoneUsage();
    }

    // Frame poses, animation commands, $limitrotation and knee directions.
    ProcessAnimations();
    MarkProceduralBoneControls();
    BuildTransitionGraph();

    ResolveAutoLayers();
    LinkBoneControllers();
    LinkAttachments();
    LinkMouths();
    CheckAttachmentMerge();
    // IK locks against animations, the two further IK passes, calcblend and
    // the dummy eyelid have no compile-state data to act on yet.
    BuildIkRules();
    BuildHitboxes();
    DumpBoneTable();
    ComputeSequenceBounds();
    ComputeModelCenter();

    if (g_options.preview) g_compileState.modelFlags |= MODEL_FLAG_PREVIEW;
}
