#include "anim_test_util.h"

#include <cmath>

namespace {

// A source whose "arm" hangs under "root", read onto final bones where
// "arm" is a root of its own and "bindonly" has no node in the source.
class AnimFramesTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        s_loadedsource_t& source = g_source.Append();
        std::strcpy(source.filename, "walk.tqa");
        ResizeSourceNodes(&source, 3);
        const char* names[] = {"root", "arm", "extra"};
        const int parents[] = {-1, 0, 1};
        for (int n = 0; n < 3; ++n) {
            std::strcpy(source.nodes[n].name, names[n]);
            source.nodes[n].parent = parents[n];
        }
        s_sourceanim_t* bind = FindOrAddSourceAnimation(&source, "BindPose");
        bind->frameCount = 3;
        bind->lastFrame = 2;
        for (int f = 0; f < 3; ++f) {
            // Frame 1 turns the root a quarter turn about z.
            bind->frames.push_back({At(static_cast<float>(f), 0, 0, f == 1 ? M_PI_F / 2 : 0.0f), At(0, 5, 0), At(1, 1, 1)});
        }
        AddBone("root", -1);
        AddBone("arm", -1);
        AddBone("bindonly", 0, Vector(0, 0, 7));
        s_compiledanim_t& anim = g_animation.Append();
        std::strcpy(anim.name, "a");
        anim.source = &source;
        std::strcpy(anim.sourceAnimationName, "BindPose");
    }
};

TEST_F(AnimFramesTest, SourceFramesLandOnTheFinalBones) {
    BuildAnimationFramePoses();
    const s_compiledanim_t& anim = g_animation[0];
    ASSERT_EQ(anim.frameCount, 3);
    ASSERT_EQ(anim.frames.size(), 3u);
    // Root: copied as written. Arm: its world pose, since its parent changed.
    // Bindonly: its bind pose under the root.
    const Vector arm[] = {Vector(0, 5, 0), Vector(-4, 0, 0), Vector(2, 5, 0)};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(anim.frames[f].size(), 3u);
        EXPECT_EQ(anim.frames[f][0].pos, Vector(static_cast<float>(f), 0, 0));
        EXPECT_NEAR(anim.frames[f][1].pos.x, arm[f].x, 1e-4f);
        EXPECT_NEAR(anim.frames[f][1].pos.y, arm[f].y, 1e-4f);
        EXPECT_NEAR(anim.frames[f][1].rot.z, f == 1 ? M_PI_F / 2 : 0.0f, 1e-4f);
        EXPECT_NEAR(anim.frames[f][2].pos.z, 7.0f, 1e-5f);
        EXPECT_NEAR(anim.frames[f][2].pos.x, 0.0f, 1e-5f);
    }
}

TEST_F(AnimFramesTest, FrameRangeSelectsSourceFrames) {
    s_compiledanim_t& anim = g_animation[0];
    anim.hasFrameRange = true;
    anim.startFrame = 1;
    anim.endFrame = 2;
    BuildAnimationFramePoses();
    ASSERT_EQ(anim.frameCount, 2);
    EXPECT_EQ(anim.frames[0][0].pos.x, 1.0f);
    EXPECT_EQ(anim.frames[1][0].pos.x, 2.0f);
}

TEST_F(AnimFramesTest, MissingSourceAnimationIsFatal) {
    std::strcpy(g_animation[0].sourceAnimationName, "nothere");
    EXPECT_EQ(ExitStatusOf([] { BuildAnimationFramePoses(); }), 255);
    EXPECT_NE(log.text.find("animation \"a\" has no frames"), std::string::npos) << log.text;
}

}  // namespace
