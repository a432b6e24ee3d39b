/*
 * Closes the seam of a looping animation by spreading the jump between the last and the first key
 * over the frames on both sides of it. Apply checks the target, fits the frame window to the
 * sequence, turns it into times and hands the clip's vector and quaternion logs to FixupLoopLog.
 * That works on copies of the keys and stores them as a new layer. Overloads of LoopDelta and
 * MoveKey let one template serve both value types.
 */
#include "elements/model/fixuploop.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "datamodel/factory.h"
#include "elements/model/elementdescription.h"
#include "elements/model/sequences.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"

IMPLEMENT_ELEMENT_FACTORY(DmeFixupLoop, CDmeFixupLoop)

void CDmeFixupLoop::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nStartFrame.Init(this, "startFrame", 0);
    m_nEndFrame.Init(this, "endFrame", 0);
}

namespace {

// Smooth(u) + Smooth(1 - u) is 1, and the seam closes because of it: the two sides of the window
// take complementary shares of the difference.
float Smooth(float u) { return 3.0f * u * u - 2.0f * u * u * u; }

Vector AddScaled(const Vector& value, const Vector& delta, float w) {
    return Vector(value.x + delta.x * w, value.y + delta.y * w, value.z + delta.z * w);
}

// The loop's difference and one key moved by a fraction of it.
Vector LoopDelta(const Vector& last, const Vector& first) {
    return Vector(last.x - first.x, last.y - first.y, last.z - first.z);
}
// Quaternion products depend on operand order, so this overload and the quaternion MoveKey have to
// be changed together.
Quaternion LoopDelta(const Quaternion& last, const Quaternion& first) {
    Quaternion delta;
    Quat_MultiplyScaled(last, first, -1.0f, delta);
    return delta;
}
Vector MoveKey(const Vector& delta, const Vector& value, float w) { return AddScaled(value, delta, w); }
Quaternion MoveKey(const Quaternion& delta, const Quaternion& value, float w) {
    Quaternion out;
    Quat_ScaleThenMultiply(delta, value, w, out);
    return out;
}

}  // namespace

template <class T>
void FixupLoopLog(CDmeTypedLog<T>* log, DmeTime_t startTime, DmeTime_t endTime) {
    if (!log) return;
    const int64_t tS = startTime.GetTenthsOfMS(), tE = endTime.GetTenthsOfMS();
    // Times count tenths of a millisecond, so 0.0001 turns them into seconds.
    const float duration = float(tE - tS) * 0.0001f;
    if (duration <= 0.0f || float(tS) * 0.0001f > 0.0f) return;

    CUtlVector<T> values;
    CUtlVector<DmeTime_t> times;
    CopyTopLayerKeys(values, times, log);
    const int n = times.Count();
    if (n < 1) return;
    // Taken before a key moves, since both blends below need the original difference.
    const T delta = LoopDelta(values[n - 1], values[0]);

    if (float(tS) * 0.0001f < 0.0f) {
        // With a window of -1..3 frames the last key gets u = 1/4 and gives up 0.15625 of delta,
        // while the first key gets u = 3/4 and gains 0.84375. The shares add up to 1, so both keys
        // end on the same value.
        const int64_t blendStart = int64_t(times[n - 1].GetTenthsOfMS()) + tS;
        for (int i = 0; i < n; ++i) {
            const int64_t t = times[i].GetTenthsOfMS();
            if (t < blendStart) continue;
            const float u = float(t - blendStart) * 0.0001f / duration;
            values[i] = MoveKey(delta, values[i], -Smooth(u));
        }
    }
    if (float(tE) * 0.0001f > 0.0f) {
        // The window is measured from the first key, as the weight is: a
        // clip that starts after 0 still blends its first tE ticks.
        const int64_t first = times[0].GetTenthsOfMS();
        // Stops at the first key beyond the window, so it relies on keys in time order.
        for (int i = 0; i < n && int64_t(times[i].GetTenthsOfMS()) - first <= tE; ++i) {
            const float u = float(tE - int64_t(times[i].GetTenthsOfMS()) + first) * 0.0001f / duration;
            values[i] = MoveKey(delta, values[i], Smooth(u));
        }
    }
    AddLayerWithKeys(log, times, values, false);
}

// The template is defined only in this file, so a further value type needs its own line here and
// its own LoopDelta and MoveKey.
template void FixupLoopLog<Vector>(CDmeTypedLog<Vector>*, DmeTime_t, DmeTime_t);
template void FixupLoopLog<Quaternion>(CDmeTypedLog<Quaternion>*, DmeTime_t, DmeTime_t);

bool CDmeFixupLoop::Apply(CDmElement* target) {
    CDmeChannelsClip* clip = nullptr;
    CDmeSequence* sequence = nullptr;
    if (!ValidateSequenceTarget(target, FormatElementDescription(this).c_str(), clip, sequence)) return false;

    const FrameRate_t rate = sequence->GetFrameRate(kAssemblyCommandDefaultRate);
    const int frameCount = sequence->GetFrameCount(kAssemblyCommandDefaultRate);
    int64_t s = m_nStartFrame.Get(), e = m_nEndFrame.Get();
    // The window may not be longer than the sequence. With 30 frames, -10..40 becomes -10..20;
    // -50..0 would become -50..-20, which misses the loop point, so it is replaced by -29..0. The
    // 64-bit values keep e - s from overflowing.
    if (e - s > frameCount) {
        e = s + frameCount;
        if (e < 0) {
            s = 1 - int64_t(frameCount);
            e = 0;
        }
    }
    DmeTime_t startTime, endTime;
    // Both conversions come before the channel loop, so a failure here leaves every log unchanged.
    if (!AssemblyFrameToTime(int(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX)), rate, startTime) ||
        !AssemblyFrameToTime(int(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX)), rate, endTime)) {
        ASSEMBLY_COMMAND_ERROR("%s: Sequence %s Has No Usable Frame Rate\n", FormatElementDescription(this).c_str(),
                               FormatElementDescription(sequence).c_str());
        return false;
    }

    for (int i = 0; i < clip->GetChannelCount(); ++i) {
        CDmeChannel* channel = clip->GetChannel(i);
        if (!channel) continue;
        CDmeLog* log = channel->GetLog();
        if (!log) continue;
        // A log of another type is skipped with a warning, and the command still succeeds.
        if (CDmeVector3Log* vectorLog = CastElement<CDmeVector3Log>(log))
            FixupLoopLog(vectorLog, startTime, endTime);
        else if (CDmeQuaternionLog* quaternionLog = CastElement<CDmeQuaternionLog>(log))
            FixupLoopLog(quaternionLog, startTime, endTime);
        else
            ASSEMBLY_COMMAND_WARNING("%s: Unsupported DmeLog Type: \"%s\"\n", FormatElementDescription(this).c_str(),
                                     FormatElementDescription(log).c_str());
    }
    return true;
}
