#include "elements/model/matsyspreview.h"

#include "assemblytestutil.h"
#include "bones/mdlcachestandin.h"
#include "elements/model/mdllists.h"
#include "elements/scene/attachment.h"
#include "elements/scene/dmemdl.h"
#include "platform/filesystem/filesystem_stdio.h"
#include "platform/materialsystem/recordingrendercontext.h"
#include "platform/materialsystem/rendercontext.h"

namespace {

class MatSysPreviewTest : public AssemblyCommandTest {
protected:
    void SetUp() override {
        AssemblyCommandTest::SetUp();
        // The example model, compiled, under a game directory.
        FileSystemStdio_Reset();
        // Model names in the tests, such as models/example/crate_bot.mdl, are relative to this
        // folder.
        FileSystemStdio()->AddSearchPath((std::string(TQ_TEST_DATA_DIR) + "/elements/preview").c_str(), "GAME");
        g_pFullFileSystem = FileSystemStdio();
        ModelDataCache_Reset();
    }
    void TearDown() override {
        MDLCacheStandIn_Uninstall();
        ModelDataCache_Reset();
        g_pFullFileSystem = nullptr;
        FileSystemStdio_Reset();
        AssemblyCommandTest::TearDown();
    }
    // The shape is the one the node made for itself. With no cache installed the handle is left
    // untouched and the node is still returned, which the test without a cache relies on. The
    // check is EXPECT because ASSERT cannot be used in a function that returns a value.
    CDmeMatSysMDLDag* MakeMdlNode(const char* modelPath) {
        CDmeMatSysMDLDag* node = Make<CDmeMatSysMDLDag>("crate");
        CDmeMDL* mdl = CastElement<CDmeMDL>(node->GetShape());
        EXPECT_NE(mdl, nullptr);
        if (mdl && g_pMDLCache) mdl->SetMDLHandle(g_pMDLCache->FindMDL(modelPath));
        return node;
    }
};

TEST_F(MatSysPreviewTest, PanelSettingsAndTheRootsOwnCopy) {
    CDmeMatSysRoot* root = Make<CDmeMatSysRoot>("root");
    CDmeMatSysPanelSettings* settings = root->m_Settings.GetElement();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_BackgroundColor.Get(), Color(0, 0, 0, 0));
    EXPECT_EQ(settings->m_AmbientColor.Get(), Color(0, 0, 0, 0));
    EXPECT_TRUE(settings->m_bDrawGroundPlane.Get());
    EXPECT_TRUE(settings->m_bDrawOriginAxis.Get());
    // The settings belong to the root: they must be copied with it, and destroying the root
    // destroys them too.
    EXPECT_NE(root->m_Settings.GetAttribute()->GetFlags() & FATTRIB_MUSTCOPY, 0);
    // Taken before the root goes, since the settings pointer may not be used afterwards; a handle
    // can still be looked up and then gives null.
    const DmElementHandle_t handle = settings->GetHandle();
    g_pDataModel->DestroyElement(root->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
}

TEST_F(MatSysPreviewTest, AnMdlNodeListsAndSelectsTheCompiledSequences) {
    MDLCacheStandIn_Install();
    // Capitals and a backslash on purpose: the plain lower-case path further down must find the
    // same handle.
    CDmeMatSysMDLDag* node = MakeMdlNode("MODELS\\example/crate_bot.mdl");
    CDmeMDL* mdl = CastElement<CDmeMDL>(node->GetShape());
    ASSERT_NE(mdl, nullptr);
    EXPECT_STREQ(mdl->GetName(), "crateShape");
    EXPECT_TRUE(mdl->m_bWorldSpace);
    EXPECT_FALSE(g_pMDLCache->IsErrorModel(mdl->GetMDLHandle()));

    // Filled beforehand to show that the lists are replaced, not appended to. The activity list
    // has to come back empty, so an untouched vector would fail.
    std::vector<std::string> sequences{"stale"}, activities{"stale"};
    node->GetSequenceList(sequences);
    node->GetActivityList(activities);
    EXPECT_EQ(sequences, (std::vector<std::string>{"idle", "walk"}));
    EXPECT_TRUE(activities.empty());
    // walk.tqa has 31 frames.
    EXPECT_EQ(node->SelectSequence("WALK"), 30);
    // The default of -5 is no valid index, so a missing attribute cannot pass for a result. Walk
    // is second in the list, hence 1; its 31 frames gave a last frame of 30.
    EXPECT_EQ(mdl->GetValueIntOr("sequence", -5), 1);
    EXPECT_EQ(node->SelectSequence("run"), -1);
    // A name that is not found does not keep the earlier choice: the shape falls back from
    // sequence 1 to sequence 0.
    EXPECT_EQ(mdl->GetValueIntOr("sequence", -5), 0);
    EXPECT_EQ(node->SelectSequence(""), -1);
    EXPECT_EQ(node->SelectSequence(nullptr), -1);

    // Times count tenths of a millisecond, so 2500 is 0.25 seconds.
    node->SetTime(DmeTime_t(2500));
    EXPECT_FLOAT_EQ(mdl->GetValueFloat("time"), 0.25f);
    mdl->SetValueFloat("playbackrate", 20.0f);
    // The frame is turned into seconds by the shape's playback rate: 5 / 20 = 0.25.
    node->SetFrame(5.0f);
    EXPECT_FLOAT_EQ(mdl->GetValueFloat("time"), 0.25f);

    // The same name gives the same handle; a flushed name is read again
    // under a new handle, and the old handle keeps its image.
    const MDLHandle_t handle = mdl->GetMDLHandle();
    EXPECT_EQ(g_pMDLCache->FindMDL("models/example/crate_bot.mdl"), handle);
    g_pMDLCache->Flush(handle, MDLCACHE_FLUSH_ALL);
    const MDLHandle_t reread = g_pMDLCache->FindMDL("models/example/crate_bot.mdl");
    EXPECT_NE(reread, handle);
    EXPECT_NE(g_pMDLCache->GetStudioHdr(reread), nullptr);
    EXPECT_NE(g_pMDLCache->GetStudioHdr(handle), nullptr);
}

TEST_F(MatSysPreviewTest, WithoutACacheOrWithABadFileThereIsNoModel) {
    CDmeMatSysMDLDag* absent = MakeMdlNode("models/example/crate_bot.mdl");
    std::vector<std::string> sequences{"stale"};
    absent->GetSequenceList(sequences);
    EXPECT_TRUE(sequences.empty());
    EXPECT_EQ(absent->SelectSequence("walk"), -1);

    MDLCacheStandIn_Install();
    // Two ways to fail: a name with no file, and a path that leaves the search folder, comes back
    // into it and names a .vvd where an .mdl is expected. Both give the error model's handle.
    for (const char* path : {"models/missing.mdl", "../preview/models/example/crate_bot.vvd"}) {
        CDmeMatSysMDLDag* node = MakeMdlNode(path);
        CDmeMDL* mdl = CastElement<CDmeMDL>(node->GetShape());
        EXPECT_TRUE(g_pMDLCache->IsErrorModel(mdl->GetMDLHandle())) << path;
        EXPECT_EQ(node->SelectSequence("walk"), -1) << path;
    }
}

TEST_F(MatSysPreviewTest, AFileThatStoresTheShapeKeepsIt) {
    CDmeMatSysMDLDag* node = Make<CDmeMatSysMDLDag>("crate");
    const std::string bytes = Write("keyvalues2", node);
    // Reading over live elements of the same ids replaces them one for one,
    // which would hide a leak: read into an empty model instead.
    const int before = g_pDataModel->GetAllocatedElementCount();
    // The braced list is evaluated in full before the first pass, so the node is not asked for its
    // shape or transform once destruction has begun. The node itself goes last.
    for (DmElementHandle_t handle : {node->GetShape()->GetHandle(), node->GetTransform()->GetHandle(), node->GetHandle()})
        g_pDataModel->DestroyElement(handle);
    // Shows that the three calls removed exactly three elements; without this the later comparison
    // with the old count would prove nothing.
    ASSERT_EQ(g_pDataModel->GetAllocatedElementCount(), before - 3);
    CDmElement* read = Read(bytes, "keyvalues2", "preview.dmx");
    ASSERT_NE(read, nullptr);
    CDmeMatSysMDLDag* copy = CastElement<CDmeMatSysMDLDag>(read);
    ASSERT_NE(copy, nullptr);
    // The node, its transform and its shape: nothing more.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), before);
    // A new node makes its own shape. Had that one stayed beside the shape from the file, the
    // count above would be one too high.
    ASSERT_NE(CastElement<CDmeMDL>(copy->GetShape()), nullptr);
    EXPECT_STREQ(copy->GetShape()->GetName(), "crateShape");
}

class MppPreviewTest : public MatSysPreviewTest {
protected:
    // A model description: a root whose "sequenceList" holds walk (31
    // frames, activity ACT_WALK), Run (activity act_walk) and a
    // multi-sequence.
    CDmeMatSysMPPDag* MakeMppNode() {
        CDmElement* root = Create("DmElement", "root");
        CDmeSequenceList* list = Make<CDmeSequenceList>("sequences");
        root->SetValueElement("sequenceList", list);
        walk = MakeSequence("walk");
        walk->m_Activity.GetElement()->SetName("ACT_WALK");
        CDmeSequence* run = MakeSequence("Run", 5000);
        run->m_Activity.GetElement()->SetName("act_walk");
        // The multi-sequence goes in first although it is expected last, so the test can tell the
        // node's order from the order of insertion.
        list->m_Sequences.AddToTail(Make<CDmeMultiSequence>("blend"));
        list->m_Sequences.AddToTail(walk);
        list->m_Sequences.AddToTail(run);
        channelTarget = Make<CDmeTransform>("t");
        // The 31 keys hold the same value, so the position shows that the channel was played,
        // whatever the frame; the channel's current time shows which frame.
        AddChannel<Vector>(walk, "pos", channelTarget, FrameTimes(31), std::vector<Vector>(31, Vector(1, 2, 3)));
        CDmeMatSysMPPDag* node = Make<CDmeMatSysMPPDag>("mpp");
        node->m_MppRoot.Set(root);
        return node;
    }
    // Both pointers stay null until MakeMppNode has run.
    CDmeSequence* walk = nullptr;
    CDmeTransform* channelTarget = nullptr;
};

TEST_F(MppPreviewTest, SequencesComeFromTheRootsListAndPlayAtThirtyFps) {
    CDmeMatSysMPPDag* node = MakeMppNode();
    std::vector<std::string> sequences, activities;
    node->GetSequenceList(sequences);
    node->GetActivityList(activities);
    EXPECT_EQ(sequences, (std::vector<std::string>{"walk", "Run", "blend"}));
    // act_walk differs from ACT_WALK only in case, so it is left out and the first spelling is
    // kept.
    EXPECT_EQ(activities, (std::vector<std::string>{"ACT_WALK"}));

    // A multi-sequence is listed but cannot be selected.
    EXPECT_EQ(node->SelectSequence("BLEND"), -1);
    EXPECT_EQ(node->SelectSequence("WALK"), 31);
    EXPECT_EQ(node->GetSelectedSequence(), walk);
    IDmeMatSysModel* model = node;
    model->SetFrame(1.5f);
    // Frame 1.5 at 30 frames a second is 0.05 seconds, or 500 tenths of a millisecond.
    EXPECT_EQ(ClipOf(walk)->GetChannel(0)->GetCurrentTime().GetTenthsOfMS(), 500);
    EXPECT_EQ(channelTarget->GetValue<Vector>("position"), Vector(1, 2, 3));
    // Unlike the mdl node, which falls back to sequence 0, this node is left with no selection.
    EXPECT_EQ(node->SelectSequence("nothing"), -1);
    EXPECT_EQ(node->GetSelectedSequence(), nullptr);
}

TEST_F(MppPreviewTest, ADmxNodeAndAnEmptyMppNodeOfferNothing) {
    CDmeMatSysDMXDag* dmx = Make<CDmeMatSysDMXDag>("dmx");
    CDmeMatSysMPPDag* empty = Make<CDmeMatSysMPPDag>("mpp");
    // The casts give both pointers one type, which the braced list needs.
    for (IDmeMatSysModel* model : {static_cast<IDmeMatSysModel*>(dmx), static_cast<IDmeMatSysModel*>(empty)}) {
        std::vector<std::string> sequences{"stale"}, activities{"stale"};
        model->GetSequenceList(sequences);
        model->GetActivityList(activities);
        EXPECT_TRUE(sequences.empty());
        EXPECT_TRUE(activities.empty());
        EXPECT_EQ(model->SelectSequence("walk"), -1);
        // Nothing is selected here, so the call only has to return without a crash.
        model->SetFrame(3.0f);
    }
    EXPECT_EQ(dmx->m_DmxRoot.GetElement(), nullptr);
}

TEST_F(MppPreviewTest, TheDmxAndMppDrawsSwitchThePreviewStateAroundTheDag) {
    CDmeMatSysDMXDag* dmx = Make<CDmeMatSysDMXDag>("dmx");
    CDmeMatSysMPPDag* mpp = Make<CDmeMatSysMPPDag>("mpp");
    for (CDmeDag* node : {static_cast<CDmeDag*>(dmx), static_cast<CDmeDag*>(mpp)}) {
        SCOPED_TRACE(node->GetName());
        // The attachment gives the node something to draw: it accounts for the single DrawDynamic
        // call expected below.
        node->SetShape(Make<CDmeAttachment>("marker"));
        CRecordingRenderContext context;
        node->DrawHierarchy();  // no context: nothing to draw into, and no crash
        {
            ScopedRenderContext scope(&context);
            node->DrawHierarchy();
            const size_t visibleCalls = context.Calls().size();
            node->SetVisible(false);
            node->DrawHierarchy();
            EXPECT_EQ(context.Calls().size(), visibleCalls) << "a hidden node draws nothing";
        }
        const std::vector<RecordedRenderCall>& calls = context.Calls();
        // Switch on, draw, switch off make at least three calls. ASSERT stops the test here, as
        // front() and back() may not be called on an empty vector.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().call, RenderCall::SetPreviewState);
        EXPECT_EQ(calls.front().value, 1);
        EXPECT_EQ(calls.back().call, RenderCall::SetPreviewState);
        EXPECT_EQ(calls.back().value, 0);
        // The shape is drawn inside the switch.
        EXPECT_EQ(context.CallsOf(RenderCall::SetPreviewState).size(), 2u);
        EXPECT_EQ(context.CallsOf(RenderCall::DrawDynamic).size(), 1u);
    }
}

}  // namespace
