/*
 * Works out where a model's pose parameters rest by default and how many frames a sequence spans
 * at a given pose. A frame query goes from the sequence record to its grid of animation numbers,
 * turns the normalised pose values into a place on that grid, and blends the last frames of the
 * surrounding animations. Nothing is cached or changed in the model. Lookups that fail end in a
 * default value instead of an error.
 */
#include "bones/sequenceframes.h"

#include <algorithm>
#include <cmath>

#include "compiler/output/records/sections.h"
#include "compiler/output/records/studioseq.h"

namespace {

// The index check alone is not enough: the validator tests pose-parameter and animation sections
// at only four bytes per record, so the full record is fetched through the span and callers must
// expect null.
const mstudioposeparamdesc_t* PoseParameter(const CStudioHdr& studioHdr, int index) {
    const studiohdr_t* hdr = studioHdr.GetRenderHdr();
    if (!hdr || index < 0 || index >= hdr->numlocalposeparameters) return nullptr;
    return studioHdr.Span().ElementAt<mstudioposeparamdesc_t>(hdr, hdr->localposeparamindex, index);
}

const mstudioseqdesc_t* Sequence(const CStudioHdr& studioHdr, int index) {
    const studiohdr_t* hdr = studioHdr.GetRenderHdr();
    if (!hdr || index < 0 || index >= hdr->SequenceCount()) return nullptr;
    return studioHdr.Span().ElementAt<mstudioseqdesc_t>(hdr, hdr->localseqindex, index);
}

// The last frame of animation `index`; -1 when it is not in the file.
int AnimationLastFrame(const CStudioHdr& studioHdr, int index) {
    const studiohdr_t* hdr = studioHdr.GetRenderHdr();
    if (!hdr || index < 0 || index >= hdr->numlocalanim) return -1;
    const mstudioanimdesc_t* anim = studioHdr.Span().ElementAt<mstudioanimdesc_t>(hdr, hdr->localanimindex, index);
    if (!anim) return -1;
    // A count of zero or less is treated as one frame, so a present animation gives at least 0 and
    // -1 stays free to mean "missing".
    return std::max(anim->numframes, 1) - 1;
}

// The sequence's place on blend axis k: grid cell and the fraction towards
// the next one.
void BlendAxis(const CStudioHdr& studioHdr, const mstudioseqdesc_t& seq, int k, const float* poseParameters,
               int& cell, float& fraction) {
    cell = 0;
    fraction = 0.0f;
    const int size = seq.groupsize[k];
    // An axis with a single cell needs no pose parameter; cell 0 with fraction 0 puts the whole
    // weight on it.
    if (size < 2) return;
    const int index = seq.paramindex[k];
    const mstudioposeparamdesc_t* pose =
        (index >= 0 && index < kMaxStudioPoseParameters) ? PoseParameter(studioHdr, index) : nullptr;
    if (!pose) return;
    // The normalised pose value in the parameter's own units, then its place
    // in the sequence's range of that parameter.
    const float value = pose->start + poseParameters[index] * (pose->end - pose->start);
    const float range = seq.paramend[k] - seq.paramstart[k];
    float s = range != 0.0f ? (value - seq.paramstart[k]) / range : 0.0f;
    if (!(s >= 0.0f)) s = 0.0f;  // also NaN
    s = std::min(s, 1.0f);
    const float position = s * float(size - 1);
    // The cell stops at size - 2 so that a next cell exists. With size 3, s = 0.75 gives position
    // 1.5, cell 1, fraction 0.5; s = 1 gives position 2, cell 1, fraction 1, which is the last
    // column.
    cell = std::min(int(position), size - 2);
    fraction = position - float(cell);
}

}  // namespace

void GetDefaultPoseParameters(const CStudioHdr* studioHdr, float poseParameters[kMaxStudioPoseParameters]) {
    for (int i = 0; i < kMaxStudioPoseParameters; ++i) poseParameters[i] = 0.5f;
    if (!studioHdr || !studioHdr->IsValid()) return;
    for (int i = 0; i < kMaxStudioPoseParameters; ++i) {
        const mstudioposeparamdesc_t* pose = PoseParameter(*studioHdr, i);
        // Slots past the model's own parameters keep 0.5.
        if (!pose) break;
        const float lo = std::min(pose->start, pose->end), hi = std::max(pose->start, pose->end);
        // A range of -90 to 270 gives 90 / 360 = 0.25. The strict test on both sides also keeps
        // the divisor from being zero.
        if (lo < 0.0f && hi > 0.0f) poseParameters[i] = -pose->start / (pose->end - pose->start);
    }
}

int GetSequenceLastFrame(const CStudioHdr* studioHdr, int sequence,
                         const float poseParameters[kMaxStudioPoseParameters]) {
    if (!studioHdr || !studioHdr->IsValid() || !poseParameters) return 0;
    const mstudioseqdesc_t* seq = Sequence(*studioHdr, sequence);
    if (!seq) return 0;
    const int columns = std::max(seq->groupsize[0], 1), rows = std::max(seq->groupsize[1], 1);
    const RecordSpan& span = studioHdr->Span();
    // The grid must fit in the blend count and the whole list in the file before any entry is
    // read; the 64-bit product cannot wrap.
    if (int64_t(columns) * rows > seq->numblends || !span.ContainsArray(seq, seq->animindexindex, seq->numblends, 2, 2))
        return 0;
    const int16_t* blends = reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(seq) + seq->animindexindex);

    int cell[2];
    float fraction[2];
    BlendAxis(*studioHdr, *seq, 0, poseParameters, cell[0], fraction[0]);
    BlendAxis(*studioHdr, *seq, 1, poseParameters, cell[1], fraction[1]);
    double total = 0.0;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const float weight = (dx ? fraction[0] : 1.0f - fraction[0]) * (dy ? fraction[1] : 1.0f - fraction[1]);
            // Corners without weight are skipped before their lookup, so a bad animation number
            // there does not spoil the result.
            if (weight <= 0.0f) continue;
            const int x = std::min(cell[0] + dx, columns - 1), y = std::min(cell[1] + dy, rows - 1);
            const int last = AnimationLastFrame(*studioHdr, blends[y * columns + x]);
            if (last < 0) return 0;
            // The four weights sum to 1: last frames 10 and 30 at fractions 0.25 and 0 give 0.75 *
            // 10 + 0.25 * 30 = 15.
            total += double(weight) * double(last);
        }
    }
    return int(std::floor(total + 0.5));
}
