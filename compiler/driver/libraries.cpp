// Wiring of the compiler's libraries into the program: source readers,
// script commands, platform modules and the steps of the compile road after
// the script. The pass and writer libraries sit above the script layer, so
// they receive the tokenizer and command table as hooks.
#include "compiler/driver/driver.h"
#include "compiler/output/modelwriter.h"
#include "compiler/output/vtxfrommodel.h"
#include "compiler/process/animscript.h"
#include "compiler/process/bonetable.h"
#include "compiler/elementsources/fbx/fbxsystem.h"
#include "compiler/process/postprocess.h"
#include "compiler/script/clothcommand.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/script/scriptsettings.h"
#include "compiler/elementsources/dmxsource.h"
#include "compiler/elementsources/fbxsource.h"
#include "compiler/sources/tqd.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "datamodel/datamodelsystem.h"
#include "datamodel/factory.h"
#include "dmxformats/dmserializerssystem.h"
#include "elements/logs/logthresholds.h"
#include "elements/model/elementsmodel.h"
#include "elements/scene/draw/drawstate.h"
#include "elements/scene/elementsscene.h"
#include "physics/cloth/authphysfx.h"
#include "physics/collision/collisionmodel.h"
#include "platform/base/plat.h"
#include "platform/materialsystem/materialsystem.h"
#include "platform/physics/physics_interface.h"

namespace {

// The writer looks materials up in the $cdmaterials folders.
void PassWriterInputs() { g_modelWriterInputs.textureFolders = g_scriptSettings.cdMaterials; }

// After a fatal error every loaded DMX file goes, with its elements.
void RemoveAllDmxFiles() {
    for (int i = g_pDataModel->NumFileIds() - 1; i >= 0; --i) {
        DmFileId_t file = g_pDataModel->GetFileId(i);
        if (file != DMFILEID_INVALID) g_pDataModel->RemoveFileId(file);
    }
}

}  // namespace

void RegisterCompilerLibraries() {
    PhysicsModule_Register();
    MaterialSystem_Register();
    RegisterProcessResetHook(PhysicsModule_Reset);
    RegisterProcessResetHook(MaterialSystem_Reset);
    Cloth_RegisterLoggingChannel();

    RegisterDataModelInterface();
    // Keeps the element classes in the link, then installs their factories
    // (once per process; a later install does nothing).
    ElementsScene_Init();
    ElementsModel_Init();
    InstallElementFactories();
    RegisterDmSerializersInterface();
    SetUnloadDmxFilesHook(RemoveAllDmxFiles);
    RegisterProcessResetHook(ResetDataModel);
    RegisterProcessResetHook(SceneElements_ResetDraw);
    RegisterProcessResetHook(ResetKeyReductionThresholds);
    RegisterProcessResetHook(FbxSystem_Reset);
    RegisterProcessResetHook([] { Plat_SetFloatTimeSource(nullptr); });

    RegisterTqdReader();
    RegisterDmxReader();
    SetSourceDependencyHook(Script_AddDependency);
    RegisterFbxReader();
    RegisterClothCommand();

    AnimScriptHooks hooks;
    hooks.registerCommand = RegisterScriptCommand;
    hooks.readToken = ReadScriptToken;
    hooks.tokenOnLine = ScriptTokenOnLine;
    hooks.unGetToken = UnGetToken;
    hooks.token = ScriptToken;
    hooks.resolvePath = [](const char* name) { return ResolveScriptPath(name); };
    hooks.addDependency = Script_AddDependency;
    RegisterAnimationCommands(hooks);
    RegisterPostProcessCommands(hooks);

    CollisionScriptHooks collision;
    collision.readToken = ReadScriptToken;
    collision.tokenOnLine = ScriptTokenOnLine;
    collision.ungetToken = UnGetToken;
    collision.token = ScriptToken;
    collision.registerCommand = RegisterScriptCommand;
    collision.applyBoneRenames = ApplyBoneRenames;
    CollisionModel_Register(collision);

    ModelWriter_Register();
    VtxWriter_Register();

    // The steps are registered once per process, so that a caller that
    // removed them (the driver's own tests) keeps them removed.
    static bool stepsRegistered = false;
    if (!stepsRegistered) {
        stepsRegistered = true;
        RegisterCompilerSteps();
    }
}

void RegisterCompilerSteps() {
    RegisterCompileStep("post-processing", PostProcessModel);
    RegisterCompileStep("collision model", FinishCollisionModel);
    RegisterCompileStep("writer inputs", PassWriterInputs);
    RegisterCompileStep("write model", WriteCompiledModel);
}

void RemoveCompilerSteps() {
    for (const char* name : {"post-processing", "collision model", "writer inputs", "write model"})
        RegisterCompileStep(name, nullptr);
}
