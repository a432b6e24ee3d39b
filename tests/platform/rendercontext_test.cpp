// The render context stand-ins: installation, material references, the
// bone-matrix lock and what the recording context keeps.
#include "platform/materialsystem/recordingrendercontext.h"

#include <gtest/gtest.h>

TEST(RenderContextTest, NoneIsInstalledByDefaultAndAScopePutsBackThePrevious) {
    EXPECT_EQ(GetInstalledRenderContext(), nullptr);
    CNullRenderContext outer;
    CRecordingRenderContext inner;
    const unsigned before = MaterialSystem_Get()->GetRenderContextSerial();
    {
        ScopedRenderContext a(&outer);
        {
            ScopedRenderContext b(&inner);
            EXPECT_EQ(GetInstalledRenderContext(), &inner);
            RenderContextRef held;
            EXPECT_EQ(held.Get(), &inner);
            held.Release();
            EXPECT_FALSE(held);
            held.Acquire(nullptr);  // no material system: no context
            EXPECT_FALSE(held);
            held.Acquire(MaterialSystem_Get());
            EXPECT_EQ(held.Get(), &inner);
        }
        EXPECT_EQ(GetInstalledRenderContext(), &outer);
    }
    EXPECT_EQ(GetInstalledRenderContext(), nullptr);
    EXPECT_NE(MaterialSystem_Get()->GetRenderContextSerial(), before);
}

TEST(RenderContextTest, AMaterialOutlivesItsContextWhileReferenced) {
    CTextureRef held;
    {
        CRecordingRenderContext context;
        RenderMaterialKeys keys{"wireframe", {{"$vertexcolor", 1}}};
        IMaterial* made = context.CreateMaterial("__test", keys);
        ASSERT_NE(made, nullptr);
        held.Assign(made);
        made->Release();
        held.Assign(made);  // the same pointer again changes nothing
    }
    ASSERT_NE(held.Get(), nullptr);
    EXPECT_STREQ(held.Get()->GetName(), "__test");
    EXPECT_STREQ(held.Get()->GetShaderName(), "wireframe");
    EXPECT_STREQ(held.Get()->FindParameter("$vertexcolor"), "1");
    EXPECT_EQ(held.Get()->FindParameter("$ignorez"), nullptr);
    held.Assign(nullptr);
}

TEST(RenderContextTest, TheBoneLockCommitsWhatItGotAndCancelsARefusal) {
    CRecordingRenderContext context;
    {
        RenderMatrixLock lock;
        ASSERT_NE(lock.Lock(&context, 3), nullptr);
    }
    RenderMatrixLock refused;
    EXPECT_EQ(refused.Lock(&context, 0), nullptr);
    refused.Unlock();
    const auto unlocks = context.CallsOf(RenderCall::UnlockBoneMatrices);
    ASSERT_EQ(unlocks.size(), 1u);
    EXPECT_EQ(unlocks[0]->value, 1);
}

TEST(RenderContextTest, TheRecorderTracksTheModelMatrixAndBoundMaterial) {
    CRecordingRenderContext context;
    RenderMatrix moved = RenderMatrix_Identity();
    moved.m[0][3] = 5.0f;
    context.PushMatrix();
    context.LoadMatrix(moved);
    IMaterial* material = context.CreateMaterial("__lines", RenderMaterialKeys{"wireframe", {}});
    context.Bind(material);
    material->Release();
    RenderVertex vertices[2];
    const int indices[2] = {0, 1};
    context.DrawDynamic(RENDER_LINES, vertices, 2, indices, 2, nullptr, 0);
    context.PopMatrix();
    context.PopMatrix();  // one pop too many keeps the bottom matrix
    context.DrawDynamic(RENDER_LINES, vertices, 2, indices, 2, nullptr, 0);
    const auto draws = context.CallsOf(RenderCall::DrawDynamic);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->matrix.m[0][3], 5.0f);
    EXPECT_EQ(draws[0]->materialName, "__lines");
    EXPECT_EQ(draws[0]->vertices.size(), 2u);
    EXPECT_EQ(draws[1]->matrix.m[0][3], 0.0f);
}
