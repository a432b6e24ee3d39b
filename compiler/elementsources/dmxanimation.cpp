// Clips of the root's "animationList": each channels clip is played frame by
// frame through the element framework and every node's transform recorded
// into a source animation of the clip's name.
#include "compiler/elementsources/dmxsource.h"

#include "compiler/state/sourcehelpers.h"
#include "datamodel/framework.h"
#include "datamodel/undo.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmetimeframe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <strings.h>

namespace {

// Turns a clip's time frame into an inclusive frame range, then samples the clip once per frame.
// For each sample the clip time is mapped to a local time, set on every channel, and the channels
// are run together with the operators they feed. The resulting transforms are copied out before
// the next sample overwrites them, so the order set time, operate, capture must hold. The element
// framework is shared global state: it is given the operators for one frame and emptied again
// afterwards.
constexpr int kMaxDmxAnimationFrames = 5000;
constexpr int64_t kTicksPerSecond = 10000;

// The frame of a time: (ticks × rate + rate) / 10000, a negative time
// taking 10000 off first, truncated towards zero.
int64_t FrameOfTime(int64_t ticks, int64_t rate) {
    // The extra `rate` is worth one tick and makes up for frame times rounded down to whole ticks.
    // At 30 fps frame 1 lies at 333 ticks: 9990 + 30 gives frame 1, where 9990 alone would give 0.
    int64_t numerator = ticks * rate + rate;
    if (ticks < 0) numerator -= kTicksPerSecond;
    return numerator / kTicksPerSecond;
}

// Appends the operator and, once each, the operators that own what it
// writes. An explicit stack: a file sets how far the chain goes.
void AddOperatorWithDependents(std::vector<IDmeOperator*>& ops, std::set<const void*>& added, CDmElement* first) {
    // `ops` and `added` are shared by all channels of a clip, so an operator fed by two channels
    // is listed once. The insert into `added` also ends the walk when operators form a cycle.
    std::vector<CDmElement*> stack{first};
    while (!stack.empty()) {
        CDmElement* element = stack.back();
        stack.pop_back();
        CDmeOperator* op = CastElement<CDmeOperator>(element);
        if (!op || !added.insert(op).second) continue;
        ops.push_back(op);
        CUtlVector<CDmAttribute*> outputs;
        op->GetOutputAttributes(outputs);
        for (int i = 0; i < outputs.Count(); ++i) {
            CDmElement* owner = outputs[i] ? outputs[i]->GetOwner() : nullptr;
            if (owner && owner != op && CastElement<CDmeOperator>(owner)) stack.push_back(owner);
        }
    }
}

void CaptureAnimationFrame(s_sourceanim_t* anim, int frame, float scale, const DmxNodeMap& map) {
    if ((int)anim->frames.size() < frame + 1) anim->frames.resize((size_t)frame + 1);
    std::vector<s_bone_t>& poses = anim->frames[(size_t)frame];
    // Nodes without a transform keep the default pose set here.
    poses.assign((size_t)map.nodeCount, s_bone_t());
    // "defaultRoot" has no transform: it stays at the origin.
    for (int n = 0; n < map.defaultRoot; ++n)
        if (const CDmeTransform* transform = map.transform[(size_t)n])
            poses[(size_t)n] = DmxTransformPose(transform, scale);
}

}  // namespace

void LoadDmxAnimations(s_loadedsource_t* source, CDmElement* list, const DmxNodeMap& map) {
    const CDmeAnimationList* animations = CastElement<CDmeAnimationList>(list);
    if (!animations) return;
    for (int a = 0; a < animations->GetAnimationCount(); ++a) {
        CDmeChannelsClip* clip = animations->GetAnimation(a);
        if (!clip) continue;
        if (strcasecmp(clip->GetName(), "BindPose") == 0)
            MdlError("Error: Cannot use \"BindPose\" as an animation name!\n");
        const CDmeTimeFrame* timeFrame = clip->GetTimeFrame();
        // A clip without a time frame has start and duration 0, which makes it a single frame,
        // number 0.
        const int64_t start = timeFrame ? timeFrame->GetStartTime().GetTenthsOfMS() : 0;
        const int64_t duration = timeFrame ? timeFrame->GetDuration().GetTenthsOfMS() : 0;
        const int64_t end = start + duration;
        int rate = clip->GetValueIntOr("frameRate", 30);
        // The rate is a divisor below, so zero must not get through.
        if (rate < 1 || rate > 65535) rate = 30;
        // Both ends count: a start of 0 and 10000 ticks at 30 fps give frames 0 to 30, which is 31
        // frames.
        const int64_t first = FrameOfTime(start, rate);
        const int64_t last = FrameOfTime(end, rate);
        const int64_t count = last - first + 1;
        if (count < 1 || count > kMaxDmxAnimationFrames)
            MdlError("Animation \"%s\" of %s: %lld frames (at most %d)\n", clip->GetName(), source->filename,
                     (long long)count, kMaxDmxAnimationFrames);

        s_sourceanim_t* anim = FindOrAddSourceAnimation(source, clip->GetName());
        anim->firstFrame = (int)first;
        anim->lastFrame = (int)last;
        anim->frameCount = (int)count;
        anim->frames.clear();
        anim->frames.reserve((size_t)count);

        std::vector<IDmeOperator*> ops;
        std::set<const void*> added;
        for (int c = 0; c < clip->GetChannelCount(); ++c) {
            CDmeChannel* channel = clip->GetChannel(c);
            if (!channel) continue;
            if (channel->GetMode() != CM_PLAY) channel->SetMode(CM_PLAY);
            AddOperatorWithDependents(ops, added, channel);
        }
        CUtlVector<IDmeOperator*> operators;
        for (IDmeOperator* op : ops) operators.AddToTail(op);

        const float offset = timeFrame ? (float)timeFrame->GetTimeOffset().GetTenthsOfMS() : 0.0f;
        const float timeScale = timeFrame ? timeFrame->GetTimeScale() : 1.0f;
        for (int64_t f = 0; f < count; ++f) {
            // Whole seconds are split off so that rounding doesn't build up: at 30 fps, f = 31
            // gives 10000 + 333 ticks.
            const int64_t t = start + kTicksPerSecond * (f / rate) +
                              (int64_t)std::floor((double)(f % rate) * (1.0 / rate) * kTicksPerSecond + 0.5);
            // The time within the clip is held to its duration, then offset, scaled and rounded.
            // With a duration of 9999 ticks at 30 fps, frame 30 falls on 10000 and is pulled back
            // to 9999. The inner max keeps the clamp's bounds in order.
            int64_t local = 0;
            if (timeFrame)
                local = (int64_t)std::floor(((double)std::clamp<int64_t>(t - start, 0, std::max<int64_t>(duration, 0)) +
                                             offset) * timeScale + 0.5);
            // Must come before the narrowing to 32 bits below.
            local = std::clamp<int64_t>(local, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks);
            for (int c = 0; c < clip->GetChannelCount(); ++c)
                if (CDmeChannel* channel = clip->GetChannel(c)) channel->SetCurrentTime(DmeTime_t((int32_t)local));
            {
                CUndoSuspendGuard guard;
                g_pDmElementFramework->SetOperators(operators);
                g_pDmElementFramework->Operate(true);
            }
            // Leaves the framework with no pointers to this clip's operators.
            g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
            CaptureAnimationFrame(anim, (int)f, g_compileState.currentScale, map);
        }
    }
}
