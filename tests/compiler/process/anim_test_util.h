// Shared fixture of the animation pass tests: a small bone table, animations
// built from per-frame values, and capture of the console and of fatal exits.
#pragma once

#include "compiler/process/animations.h"
#include "compiler/state/compilestate.h"
#include "support/compilestate_fixture.h"

#include <cstring>
#include <functional>
#include <string>

class AnimTest : public CompileStateTest {
protected:
    void SetUp() override {
        CompileStateTest::SetUp();
        g_options.quiet = true;
    }

    // Appends a final bone with its bind pose at `pos`; returns its index.
    int AddBone(const char* name, int parent, Vector pos = Vector()) {
        s_finalbone_t& bone = g_bonetable.Append();
        std::strcpy(bone.name, name);
        bone.parent = parent;
        Mat34_SetIdentity(bone.localMatrix);
        Mat34_SetOrigin(bone.localMatrix, pos);
        bone.originalLocal = bone.localMatrix;
        Mat34_SetIdentity(bone.realignMatrix);
        if (parent >= 0) Mat34_Concat(g_bonetable[parent].boneToPose, bone.localMatrix, bone.boneToPose);
        else bone.boneToPose = bone.localMatrix;
        return g_bonetable.Count() - 1;
    }

    // An animation of `frames` frames over every bone; pose(f, b) gives the values.
    s_compiledanim_t& AddAnim(const char* name, int frames, const std::function<s_bone_t(int, int)>& pose) {
        s_compiledanim_t& anim = g_animation.Append();
        std::strcpy(anim.name, name);
        anim.frameCount = frames;
        anim.frames.resize(static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f)
            for (int b = 0; b < g_bonetable.Count(); ++b) anim.frames[static_cast<size_t>(f)].push_back(pose(f, b));
        return anim;
    }

    static s_bone_t At(float x, float y = 0.0f, float z = 0.0f, float yaw = 0.0f) {
        s_bone_t pose;
        pose.pos = Vector(x, y, z);
        pose.rot = RadianEuler(0.0f, 0.0f, yaw);
        return pose;
    }
};

inline float PosX(const s_compiledanim_t& anim, int frame, int bone) {
    return anim.frames[static_cast<size_t>(frame)][static_cast<size_t>(bone)].pos.x;
}
