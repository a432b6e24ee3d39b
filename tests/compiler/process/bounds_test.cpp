// Sequence boxes against a plain vertex-by-vertex, frame-by-frame walk:
// the boxes must come out bit for bit the same however the work is shared
// (repeated vertices, repeated frames, sequences on the same animations).
#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/state/parallel.h"
#include "compiler/state/sourcehelpers.h"

#include "bonetable_test_util.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct RefBox {
    Vector mins{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector maxs{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool empty = true;
    void Add(const Vector& p) {
        mins = mins.Min(p);
        maxs = maxs.Max(p);
        empty = false;
    }
};

void RefAddPose(RefBox& box, const std::vector<matrix3x4_t>& pose) {
    std::vector<matrix3x4_t> inverseBind((size_t)g_bonetable.Count());
    for (int b = 0; b < g_bonetable.Count(); ++b) Mat34_InvertOrthonormal(g_bonetable[b].boneToPose, inverseBind[(size_t)b]);
    for (const s_model_t& model : g_model)
        for (const s_vertexinfo_t& v : model.source->vertices) {
            Vector p;
            bool any = false;
            for (int w = 0; w < v.boneweight.numbones; ++w) {
                const int bone = model.source->nodeToBone[(size_t)v.boneweight.bone[w]];
                const Vector local = Mat34_VectorTransform(inverseBind[(size_t)bone], v.position);
                p += Mat34_VectorTransform(pose[(size_t)bone], local) * v.boneweight.weight[w];
                any = true;
            }
            if (any) box.Add(p);
        }
}

// The boxes of every sequence, walked the plain way.
std::vector<std::pair<Vector, Vector>> ReferenceBoxes() {
    std::vector<std::pair<Vector, Vector>> boxes;
    std::vector<matrix3x4_t> pose;
    for (const s_seqrecord_t& sequence : g_sequence) {
        RefBox box;
        for (int index : sequence.animations) {
            if (!g_animation.IsValidIndex(index) || (g_animation[index].animFlags & STUDIO_DELTA)) continue;
            for (int f = 0; f < (int)g_animation[index].frames.size(); ++f)
                if (ExtractAnimationFrame(g_animation[index], f, pose)) RefAddPose(box, pose);
        }
        if (box.empty) {
            std::vector<matrix3x4_t> bind;
            for (const s_finalbone_t& bone : g_bonetable) bind.push_back(bone.boneToPose);
            RefAddPose(box, bind);
        }
        boxes.emplace_back(box.mins, box.maxs);
    }
    return boxes;
}

bool SameBits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SequenceBoundsTest : public BoneTest {
protected:
    s_loadedsource_t& AddArm(const std::vector<TestVertex>& vertices) {
        s_loadedsource_t& source =
            AddTestSource("arm.tqd", {{"root", -1, {}}, {"arm", 0, {0, 0, 10}}, {"hand", 1, {0.3f, 0, 5}}}, vertices);
        AddTestModel("arm", source);
        return source;
    }
    // Frame f turns the arm by yaw(f) and moves the root by x(f).
    int AddAnimation(const char* name, const std::vector<std::pair<float, float>>& frames, int flags = 0) {
        s_compiledanim_t& animation = g_animation.Append();
        std::strcpy(animation.name, name);
        animation.animFlags = flags;
        for (const auto& [x, yaw] : frames) {
            std::vector<s_bone_t> pose(3);
            pose[0].pos = Vector(x, 0, 0);
            pose[1].pos = Vector(0, 0, 10);
            pose[1].rot = RadianEuler(0.1f * yaw, 0.0f, yaw);
            pose[2].pos = Vector(0.3f, 0, 5);
            animation.frames.push_back(pose);
        }
        animation.frameCount = (int)frames.size();
        return g_animation.Count() - 1;
    }
    void AddSequence(std::vector<int> animations) { g_sequence.Append().animations = std::move(animations); }
    void Finish() {
        BuildBoneTable();
        BuildFinalBindPose();
    }
    void ExpectReferenceBoxes() {
        const std::vector<std::pair<Vector, Vector>> expected = ReferenceBoxes();
        ComputeSequenceBounds();
        ASSERT_EQ(expected.size(), (size_t)g_sequence.Count());
        for (int s = 0; s < g_sequence.Count(); ++s) {
            EXPECT_TRUE(SameBits(g_sequence[s].bmin, expected[(size_t)s].first)) << "sequence " << s;
            EXPECT_TRUE(SameBits(g_sequence[s].bmax, expected[(size_t)s].second)) << "sequence " << s;
        }
    }
};

TEST_F(SequenceBoundsTest, SharedWorkGivesThePlainBoxes) {
    // Repeated vertices (some far apart in the list), weighted vertices and
    // one on three bones with uneven weights.
    s_loadedsource_t& source = AddArm({{1, {0, 0, 10}},
                                       {1, {1.7f, -0.2f, 12}, 2},
                                       {2, {0.1f, 0.9f, 15.5f}},
                                       {1, {0, 0, 10}},
                                       {2, {-2.5f, 0.4f, 16}, 1},
                                       {1, {1.7f, -0.2f, 12}, 2},
                                       {2, {0.1f, 0.9f, 15.5f}},
                                       {1, {3, 3, 11}}});
    s_vertexinfo_t& three = source.vertices[7];
    three.boneweight.numbones = 3;
    three.boneweight.bone[1] = 2;
    three.boneweight.bone[2] = 0;
    three.boneweight.weight[0] = 0.6f;
    three.boneweight.weight[1] = 0.3f;
    three.boneweight.weight[2] = 0.1f;
    Finish();
    const int walk = AddAnimation("walk", {{0, 0}, {0, 0}, {1.5f, 0.4f}, {1.5f, 0.4f}, {1.5f, 0.4f}, {-2, 1.1f}});
    const int turn = AddAnimation("turn", {{0.25f, -0.7f}, {0.5f, 2.9f}, {0.25f, -0.7f}});
    const int delta = AddAnimation("delta", {{40, 3}}, STUDIO_DELTA);
    AddSequence({walk});
    AddSequence({turn, walk});
    AddSequence({walk});          // the same animations as the first
    AddSequence({walk, delta});   // the delta adds nothing
    AddSequence({delta});         // no usable frame: the bind pose
    AddSequence({turn, walk});
    ExpectReferenceBoxes();
    EXPECT_TRUE(SameBits(g_sequence[0].bmin, g_sequence[3].bmin));
    EXPECT_FALSE(SameBits(g_sequence[0].bmax, g_sequence[1].bmax));
}

// After a NaN point the running box starts again from the next point, so
// which copy of a repeated vertex is kept, and where, shows in the box.
TEST_F(SequenceBoundsTest, RepeatedNaNVertexKeepsThePlainBox) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AddArm({{1, {nan, 0, 10}}, {1, {5, 0, 10}}, {2, {-3, 1, 14}}, {1, {nan, 0, 10}}, {2, {1, -4, 16}}, {1, {2, 2, 9}}});
    Finish();
    AddSequence({AddAnimation("idle", {{0, 0}, {1, 0.5f}})});
    ExpectReferenceBoxes();
}

// Frames are boxed in runs on several threads and the runs joined; the join
// must give the frame-by-frame box wherever the runs are cut, also when a
// frame puts the points at NaN (the box restarts there) or at infinity.
TEST_F(SequenceBoundsTest, RunsJoinToThePlainBoxAtAnyThreadCount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    AddArm({{1, {0, 0, 10}}, {1, {1.7f, -0.2f, 12}}, {2, {0.1f, 0.9f, 15.5f}}, {2, {-2.5f, 0.4f, 16}}});
    Finish();
    std::vector<std::pair<float, float>> early, late, far;
    for (int f = 0; f < 41; ++f) {
        const float x = 0.37f * float((f * 7) % 11) - 1.5f, yaw = 0.05f * float((f * 5) % 13);
        early.emplace_back(f == 9 ? nan : x, yaw);
        late.emplace_back(f == 40 ? nan : x, yaw);
        far.emplace_back(f == 3 ? inf : f == 20 ? -inf : x, yaw);
    }
    const int a = AddAnimation("early", early), b = AddAnimation("late", late), c = AddAnimation("far", far);
    AddSequence({a});
    AddSequence({b});
    AddSequence({c});
    AddSequence({a, c});
    AddSequence({c, b});
    for (unsigned threads : {1u, 2u, 3u, 7u, 64u}) {
        SCOPED_TRACE(threads);
        SetParallelThreadLimit(threads);
        ExpectReferenceBoxes();
    }
    SetParallelThreadLimit(0);
}

// Big enough a mesh that most of it is passed over as lying inside the box:
// blended grids on every bone, a flat patch whose side of the box is 0,
// several animations boxed in runs on several threads, and a set whose
// animation has a NaN frame (walked point by point, no inner box).
TEST_F(SequenceBoundsTest, PassingOverInnerClustersGivesThePlainBoxes) {
    std::vector<TestVertex> grid;
    for (int i = 0; i < 48; ++i)
        for (int j = 0; j < 40; ++j) {
            const float x = 0.25f * float(i) - 6.0f, z = 0.4f * float(j);
            if (j < 8)
                grid.push_back({0, {x, 0.0f, z}});  // on the root: y stays 0 in every pose
            else
                grid.push_back({j < 24 ? 1 : 2, {x, 0.1f * float(i % 7) + 0.5f, z}, j % 3 == 0 ? 0 : -1});
        }
    grid.push_back({0, {0.0f, 2.0f, 1.0f}});  // alone on three bones below: the top after the NaN frame
    s_loadedsource_t& source = AddArm(grid);
    s_vertexinfo_t& alone = source.vertices.back();
    alone.boneweight.numbones = 3;
    for (int w = 0; w < 3; ++w) {
        alone.boneweight.bone[w] = w;
        alone.boneweight.weight[w] = w == 0 ? 0.5f : 0.25f;
    }
    for (size_t v = 0; v + 1 < source.vertices.size(); v += 5) {
        s_vertexinfo_t& vertex = source.vertices[v];
        if (vertex.boneweight.numbones != 2) continue;
        vertex.boneweight.weight[0] = 0.125f * float(v % 8);
        vertex.boneweight.weight[1] = 1.0f - vertex.boneweight.weight[0];
    }
    Finish();
    std::vector<std::pair<float, float>> walk, turn, sway, broken;
    for (int f = 0; f < 30; ++f) {
        walk.emplace_back(0.1f * float(f % 9), 0.03f * float(f));
        turn.emplace_back(0.0f, -0.05f * float((f * 7) % 30));
        sway.emplace_back(-0.2f * float(f % 4), 0.4f * float((f * 3) % 5) - 0.8f);
        // Swung wide before the NaN frame, straight after it: the box after
        // it lies inside the box of the first frame.
        broken.emplace_back(0.0f, f == 17 ? std::numeric_limits<float>::quiet_NaN() : f < 17 ? -10.0f : 0.0f);
    }
    const int a = AddAnimation("walk", walk), b = AddAnimation("turn", turn), c = AddAnimation("sway", sway);
    const int d = AddAnimation("broken", broken);
    // Two first frames apart and every later frame between them: the runs
    // after the first frames pass over every cluster.
    const int e = AddAnimation("left", std::vector<std::pair<float, float>>(10, {0.0f, 0.3f}));
    const int g = AddAnimation("right", std::vector<std::pair<float, float>>(10, {0.0f, 0.3f}));
    g_animation[e].frames[0][0].pos = Vector(-1, -1, -1);
    g_animation[g].frames[0][0].pos = Vector(1, 1, 1);
    AddSequence({a});
    AddSequence({b, c});
    AddSequence({e, g});
    AddSequence({d});
    AddSequence({c, d});
    AddSequence({b});
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        SetParallelThreadLimit(threads);
        ExpectReferenceBoxes();
    }
    SetParallelThreadLimit(0);
}

}  // namespace
