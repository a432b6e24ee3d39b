// A model compiled by the program, loaded into the model data cache and
// shown through the preview element: the whole road the preview tools use.
#include <gtest/gtest.h>

#include <map>

#include "bones/modelcache.h"
#include "compiler/driver/driver.h"
#include "compiler/output/records/sections.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/dmemdl.h"
#include "elements/scene/elementsscene.h"
#include "platform/materialsystem/recordingrendercontext.h"
#include "support/compilehelper.h"

TEST(DmeMdlEndToEnd, TheCompiledExampleAimsAtItsFirstSequenceAndDrawsEveryBone) {
    Driver_RegisterLibraries();
    std::map<std::string, std::string> files;
    // The map keys are the same relative paths the command line uses, so content/example.qc and
    // the game directory resolve among these files.
    for (const char* name : {"content/example.qc", "content/crate_bot.tqd", "content/idle.tqa", "content/walk.tqa",
                             "game/gameinfo.txt", "game/materials/models/example/crate_skin.kmat"})
        files[name] = ReadExample(name);
    const CompileResult result = RunCompile(files, {"-game", "game", "content/example.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    auto mdl = result.writtenFiles.find("game/models/example/crate_bot.mdl");
    ASSERT_NE(mdl, result.writtenFiles.end());

    ElementsScene_Init();
    InstallElementFactories();
    ResetDataModel();
    // The cache gets the compiled bytes from memory, under a name without the models directory the
    // compiler wrote it to.
    const MDLHandle_t handle = ModelDataCache().AddModel("crate_bot.mdl", mdl->second.data(), mdl->second.size());
    ASSERT_FALSE(ModelDataCache().IsErrorModel(handle));
    const CStudioHdr* hdr = ModelDataCache().GetStudioHdrView(handle);
    const studiohdr_t* studio = hdr->GetRenderHdr();
    // localseqindex is a byte offset from the header, so element 0 there is the record of the
    // first sequence.
    const mstudioseqdesc_t* idle = hdr->Span().ElementAt<mstudioseqdesc_t>(studio, studio->localseqindex, 0);
    ASSERT_NE(idle, nullptr);

    CDmeMDL* preview = CreateTypedElement<CDmeMDL>("preview");
    preview->SetMDLHandle(handle);
    // No sequence is chosen here: setting the handle alone must aim the preview, at the height of
    // the upper corner of sequence 0.
    EXPECT_EQ(preview->GetViewTarget().z, idle->bbmax.z);
    CRecordingRenderContext context;
    {
        // Draw takes no context, so this scope is what routes its calls into the recorder.
        ScopedRenderContext scope(&context);
        matrix3x4_t world;
        Mat34_SetIdentity(world);
        preview->Draw(world);
    }
    const auto draws = context.CallsOf(RenderCall::DrawStudioModel);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(int(draws[0]->bones.size()), hdr->numbones());
    // Without this a model with no bones would pass the comparison above as 0 == 0.
    EXPECT_GT(hdr->numbones(), 0);
    ModelDataCache_Reset();
    ResetDataModel();
}
