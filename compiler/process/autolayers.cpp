/*
 * Turns the layer references of each sequence into sequence and pose parameter indices and
 * rescales blend ranges in place. Names are matched without regard to case and the first match
 * wins. The division overwrites the frame values, so the pass must run once, after the frame
 * counts in g_animation are final.
 */
#include "compiler/process/autolayers.h"

#include "compiler/state/compilestate.h"

#include <strings.h>

namespace {

int FindSequenceIndex(const char* name) {
    for (int i = 0; i < g_sequence.Count(); ++i)
        if (strcasecmp(g_sequence[i].name, name) == 0) return i;
    return -1;
}

int FindPoseParameter(const char* name) {
    const auto& params = g_compileState.poseParameters;
    for (int i = 0; i < params.Count(); ++i)
        if (strcasecmp(params[i].name, name) == 0) return i;
    return -1;
}

// Frames of the owning sequence's first animation; the run time plays
// layers on the owner's cycle, 0 at the first frame and 1 at the last.
int OwnerFrames(const s_seqrecord_t& seq) {
    if (seq.animations.empty()) return 1;
    const int anim = seq.animations[0];
    if (anim < 0 || anim >= g_animation.Count()) return 1;
    return g_animation[anim].frameCount;
}

}  // namespace

void ResolveAutoLayers() {
    for (s_seqrecord_t& seq : g_sequence) {
        const int frames = OwnerFrames(seq);
        // A cycle covers the gaps between frames, not the frames themselves: 31 frames give a span
        // of 30, so a start of 6 becomes 0.2. With one frame the divisor is 1, which avoids
        // dividing by zero.
        const float span = frames > 1 ? float(frames - 1) : 1.0f;
        for (s_autolayer_t& layer : seq.autoLayers) {
            // A negative index marks a reference still to be resolved; the search covers the whole
            // table, so a layer may name a sequence defined after its owner.
            if (layer.sequence < 0) layer.sequence = FindSequenceIndex(layer.sequenceName);
            if (layer.sequence < 0) {
                MdlError("sequence %s: unknown layer sequence \"%s\"\n", seq.name, layer.sequenceName);
            }
            if (layer.flags & STUDIO_AL_POSE) {
                if (layer.pose < 0) layer.pose = FindPoseParameter(layer.poseName);
                if (layer.pose < 0) {
                    MdlError("sequence %s: unknown pose parameter \"%s\" in layer %s\n", seq.name, layer.poseName,
                             layer.sequenceName);
                }
                continue;  // the range is already in the parameter's values
            }
            if (layer.flags & STUDIO_AL_NOBLEND) continue;
            layer.start /= span;
            layer.peak /= span;
            layer.tail /= span;
            layer.end /= span;
        }
    }
}
