#include "bench/compile/timedroad.h"

#include "compiler/driver/driver.h"
#include "compiler/elementsources/dmxsource.h"
#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "compiler/output/modelwriter.h"
#include "compiler/output/vtxfrommodel.h"
#include "compiler/process/animations.h"
#include "compiler/process/animscript.h"
#include "compiler/process/bonetable.h"
#include "compiler/process/boneside.h"
#include "compiler/process/lod.h"
#include "compiler/process/postprocess.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/sources/tqd.h"
#include "compiler/state/compilestate.h"
#include "compiler/state/mdlerror.h"
#include "compiler/state/sourcereader.h"
#include "datamodel/datamodel.h"
#include "elements/scene/model.h"
#include "physics/collision/collisionmodel.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"

#include <cstring>

namespace {

struct RoadState {
    double compileStart = 0;
    PostProcessMode mode = PostProcessMode::TimedPasses;
    std::vector<PhaseTime> phases;
    bool reachedWriters = false;
    double meshLoad = 0, animationLoad = 0;
    int meshLoads = 0, animationLoads = 0;
};
RoadState g_road;

void AddPhase(const char* name, double seconds) {
    for (PhaseTime& phase : g_road.phases)
        if (phase.name == name) {
            phase.seconds += seconds;
            return;
        }
    g_road.phases.push_back(PhaseTime{name, seconds});
}

template <typename Fn>
void Timed(const char* name, Fn&& fn) {
    double start = Plat_FloatTime();
    fn();
    AddPhase(name, Plat_FloatTime() - start);
}

// Source loads, split into the mesh and the animations. The driver may
// register its own reader over these; then loads are simply not split out.
int TimedLoadTqd(s_loadedsource_t* source) {
    const char* dot = std::strrchr(source->filename, '.');
    bool animation = dot && std::strcmp(dot, ".tqa") == 0;
    double start = Plat_FloatTime();
    int result = Load_TQD(source);
    double seconds = Plat_FloatTime() - start;
    (animation ? g_road.animationLoad : g_road.meshLoad) += seconds;
    ++(animation ? g_road.animationLoads : g_road.meshLoads);
    return result;
}

// An FBX mesh the way a DMX one is read: the importer's element tree into
// the source, then the tree removed. Only while the driver has no reader of
// its own for the extension.
int BenchLoadFbx(s_loadedsource_t* source) {
    std::string path;
    if (!ResolveSourcePath(source->filename, path)) return 0;
    CDmFbxSerializer serializer;
    CDmElement* root = serializer.ReadFbx(path.c_str());
    if (!root) return 0;
    const DmFileId_t file = root->GetFileId();
    DmxNodeMap map;
    bool ok = LoadModelFromDmx(source, map, root->GetValueElement<CDmeDag>("skeleton"),
                               root->GetValueElement<CDmeModel>("model"), nullptr);
    g_pDataModel->RemoveFileId(file);
    return ok ? 1 : 0;
}

void RegisterTimedReaders() {
    RegisterSourceReader("tqd", TimedLoadTqd);
    RegisterSourceReader("tqa", TimedLoadTqd);
    RegisterSourceReader("phys", TimedLoadTqd);
    if (!FindSourceReader("fbx")) RegisterSourceReader("fbx", BenchLoadFbx);
}

// The passes of PostProcessModel in its order, each under the clock. Runs
// only for the plain case the generated models are (no -definebones,
// -printbones or -preview); anything else takes the compiler's own driver.
// -check compares the files of both ways, so a drift from PostProcessModel
// shows up as a difference rather than as a wrong figure.
void TimedPostProcess() {
    if (g_sequence.IsEmpty() && g_compileState.includeModels.empty()) MdlError("model has no sequences\n");
    Timed("post: LOD bones", PrepareLodBones);
    Timed("post: bone table", BuildBoneTable);
    Timed("post: IK chains", LinkIkChains);
    Timed("post: realign bones", ForceRealignBones);
    Timed("post: collapse LOD bones", CollapseLodBoneTrees);
    Timed("post: LOD meshes", BuildLodMeshes);
    Timed("post: bind pose", BuildFinalBindPose);
    if (g_compileState.centerBonesOnVerts) Timed("post: center bones", CenterBonesOnVerts);
    Timed("post: LOD bone usage", MergeLodBoneUsage);
    Timed("post: animations", ProcessAnimations);
    Timed("post: procedural bones", MarkProceduralBoneControls);
    Timed("post: transition graph", BuildTransitionGraph);
    Timed("post: controllers, attachments, mouths", [] {
        LinkBoneControllers();
        LinkAttachments();
        LinkMouths();
        CheckAttachmentMerge();
    });
    Timed("post: hitboxes", BuildHitboxes);
    Timed("post: bone dump", DumpBoneTable);
    Timed("post: sequence bounds", ComputeSequenceBounds);
    Timed("post: model center", ComputeModelCenter);
}

// The writer's seams, each wrapped so that its share of the writing shows.
ModelWriterSeams g_originalSeams;

void TimedPhysicsFile(int32_t checksum) {
    Timed("write: .phy", [&] { g_originalSeams.writePhysicsFile(checksum); });
}
void TimedVtxFiles(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts, const char* mdlPath) {
    Timed("write: .vtx", [&] { g_originalSeams.writeVtxFiles(header, bodyParts, mdlPath); });
}
bool TimedVertexSortFixup(const char* mdlPath) {
    bool ok = false;
    Timed("write: vertex sort fix-up", [&] { ok = g_originalSeams.vertexSortFixup(mdlPath); });
    return ok;
}
bool TimedRootLodShift(const char* mdlPath) {
    bool ok = false;
    Timed("write: root LOD shift", [&] { ok = g_originalSeams.rootLodShift(mdlPath); });
    return ok;
}
void TimedXbox360Copies(const char* mdlPath) {
    Timed("write: big-endian copies", [&] { g_originalSeams.writeXbox360Copies(mdlPath); });
}
void TimedPerformanceStats(const studiohdr_t* header, const char* mdlPath, int mode) {
    Timed("write: performance check", [&] { g_originalSeams.performanceStats(header, mdlPath, mode); });
}

void TimedWriteModel() {
    g_originalSeams = g_modelWriterSeams;
    ModelWriterSeams timed = g_originalSeams;
    if (timed.writePhysicsFile) timed.writePhysicsFile = TimedPhysicsFile;
    if (timed.writeVtxFiles) timed.writeVtxFiles = TimedVtxFiles;
    if (timed.vertexSortFixup) timed.vertexSortFixup = TimedVertexSortFixup;
    if (timed.rootLodShift) timed.rootLodShift = TimedRootLodShift;
    if (timed.writeXbox360Copies) timed.writeXbox360Copies = TimedXbox360Copies;
    if (timed.performanceStats) timed.performanceStats = TimedPerformanceStats;
    g_modelWriterSeams = timed;
    double start = Plat_FloatTime();
    size_t seamsBefore = g_road.phases.size();
    WriteCompiledModel();
    double total = Plat_FloatTime() - start;
    g_modelWriterSeams = g_originalSeams;
    // The writer's own share (.mdl layout, .vvd, file writes): the total
    // less the seams it called.
    for (size_t i = seamsBefore; i < g_road.phases.size(); ++i) total -= g_road.phases[i].seconds;
    g_road.phases.insert(g_road.phases.begin() + std::ptrdiff_t(seamsBefore), PhaseTime{"write: .mdl and .vvd", total});
}

void BenchRoadStep() {
    double now = Plat_FloatTime();
    AddPhase("script and sources", now - g_road.compileStart);
    if (g_road.meshLoads) AddPhase("  of which .tqd mesh load", g_road.meshLoad);
    if (g_road.animationLoads) AddPhase("  of which .tqa animation load", g_road.animationLoad);
    bool plain = !g_options.defineBones && !g_options.printBones && !g_options.preview;
    if (g_road.mode == PostProcessMode::TimedPasses && plain)
        TimedPostProcess();
    else
        Timed("post: whole", PostProcessModel);
    Timed("collision model", FinishCollisionModel);
    g_road.reachedWriters = true;
    TimedWriteModel();
    // A clean exit keeps the outputs and skips the driver's own steps,
    // which would run post-processing a second time.
    Plat_ExitProcess(0);
}

struct ConsoleCapture : ILoggingListener {
    std::string lastError;
    void Log(const LoggingContext_t& context, const char* message) override {
        if (context.severity >= LS_ERROR || std::strncmp(message, "ERROR", 5) == 0) lastError = message;
    }
};

}  // namespace

void InstallTimedRoad() {
    // Registered before the driver's own steps so that it runs first.
    RegisterCompileStep("bench: timed road", BenchRoadStep);
    Driver_RegisterLibraries();
}

TimedCompile RunTimedCompile(const std::string& script, const std::vector<std::string>& options,
                             PostProcessMode mode) {
    ResetProcessState();
    Driver_RegisterLibraries();
    RegisterTimedReaders();
    g_road = RoadState{};
    g_road.mode = mode;

    std::vector<const char*> argv = {"tarnquill"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(script.c_str());

    ConsoleCapture console;
    LoggingSystem_RegisterLoggingListener(&console);
    TimedCompile result;
    g_road.compileStart = Plat_FloatTime();
    result.status = TarnQuillMain(int(argv.size()), argv.data());
    result.seconds = Plat_FloatTime() - g_road.compileStart;
    LoggingSystem_UnregisterLoggingListener(&console);

    result.phases = g_road.phases;
    result.reachedWriters = g_road.reachedWriters;
    result.lastError = console.lastError;
    while (!result.lastError.empty() && (result.lastError.back() == '\n' || result.lastError.back() == '\r'))
        result.lastError.pop_back();
    return result;
}
