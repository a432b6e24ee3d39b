/*
 * Rewrites the keys of a target sequence as differences from one pose of a reference sequence.
 * Apply validates both sequences, turns the frame into a time and pairs channels by name. Each
 * matched log goes through a typed method into SubtractLog, which calls the virtual Combine
 * methods for the arithmetic. CDmePreSubtract overrides just those Combine methods, so both
 * commands share the same validation, matching and layering.
 */
#include "elements/model/subtract.h"

#include "datamodel/factory.h"
#include "elements/model/elementdescription.h"
#include "elements/model/sequences.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeSubtract, CDmeSubtract)
IMPLEMENT_ELEMENT_FACTORY(DmePreSubtract, CDmePreSubtract)

void CDmeSubtract::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // The flag keeps a copy of this command from following the link into the reference sequence.
    m_Sequence.Init(this, "sequence", FATTRIB_NEVERCOPY);
    m_nFrame.Init(this, "frame", 0);
}

void CDmeSubtract::CombineQuaternion(Quaternion& out, const Quaternion& key, const Quaternion& reference) const {
    // The scale of -1 turns the reference rotation into its inverse, so a key equal to the
    // reference becomes the identity rotation.
    Quat_ScaleThenMultiply(reference, key, -1.0f, out);
}

void CDmeSubtract::CombineVector(Vector& out, const Vector& key, const Vector& reference) const {
    out = Vector(key.x - reference.x, key.y - reference.y, key.z - reference.z);
}

void CDmePreSubtract::CombineQuaternion(Quaternion& out, const Quaternion& key, const Quaternion& reference) const {
    // The inverse is still taken of the reference; what changes from the base class is the side it
    // is multiplied on, which matters because quaternion products do not commute.
    Quat_MultiplyScaled(key, reference, -1.0f, out);
}

void CDmePreSubtract::CombineVector(Vector& out, const Vector& key, const Vector& reference) const {
    // The sign is the reverse of the base class: a key of 5 against a reference of 3 gives -2 here
    // and 2 there.
    out = Vector(reference.x - key.x, reference.y - key.y, reference.z - key.z);
}

namespace {

// The target's top-layer keys combined with one reference value, into a new
// layer of the target.
template <class T, class Combine>
void SubtractLog(CDmeTypedLog<T>* target, const CDmeTypedLog<T>* reference, DmeTime_t time, Combine combine) {
    // Sampled once, before the target gains a layer, so all keys are measured against the same
    // pose even if target and reference are the same log.
    const T referenceValue = reference->GetValue(time);
    CUtlVector<T> values;
    CUtlVector<DmeTime_t> times;
    CopyTopLayerKeys(values, times, target);
    // The key is passed as a copy because value is also the output. Without the copy, a combine
    // that writes out before it has finished reading key would read its own result.
    for (T& value : values) combine(value, T(value), referenceValue);
    // The times go back as they were read, so the new layer has its keys at the same moments as
    // the layer they came from.
    AddLayerWithKeys(target, times, values, false);
}

}  // namespace

void CDmeSubtract::SubtractVectorLog(CDmeVector3Log* target, const CDmeVector3Log* reference,
                                     DmeTime_t time) const {
    SubtractLog(target, reference, time,
                [this](Vector& out, const Vector& key, const Vector& ref) { CombineVector(out, key, ref); });
}

void CDmeSubtract::SubtractQuaternionLog(CDmeQuaternionLog* target, const CDmeQuaternionLog* reference,
                                         DmeTime_t time) const {
    SubtractLog(target, reference, time, [this](Quaternion& out, const Quaternion& key, const Quaternion& ref) {
        CombineQuaternion(out, key, ref);
    });
}

// The checks that can return false all come before the first log is changed. Once they pass the
// result is true, even when no channel finds a partner.
bool CDmeSubtract::Apply(CDmElement* target) {
    const std::string self = FormatElementDescription(this);
    CDmeChannelsClip* targetClip = nullptr;
    CDmeSequence* targetSequence = nullptr;
    if (!ValidateSequenceTarget(target, self.c_str(), targetClip, targetSequence)) return false;
    CDmeChannelsClip* referenceClip = nullptr;
    CDmeSequence* referenceSequence = nullptr;
    if (!ValidateSequenceTarget(m_Sequence.GetElement(), self.c_str(), referenceClip, referenceSequence))
        return false;

    // The rate comes from the reference sequence, not the target, because the frame number counts
    // frames of the reference.
    const FrameRate_t rate = referenceSequence->GetFrameRate(kAssemblyCommandDefaultRate);
    const int frame = m_nFrame.Get();
    DmeTime_t time;
    if (!AssemblyFrameToTime(frame, rate, time)) {
        ASSEMBLY_COMMAND_ERROR("%s: Sequence %s Has No Usable Frame Rate\n", self.c_str(),
                               FormatElementDescription(referenceSequence).c_str());
        return false;
    }
    // The sum is made in 64 bits so that a late start plus a long duration cannot wrap a 32-bit
    // count.
    const int64_t start = referenceClip->GetStartTime().GetTenthsOfMS();
    const int64_t end = start + int64_t(referenceClip->GetDuration().GetTenthsOfMS());
    // Used for the messages alone. The rate is frames per tenth of a millisecond, so 30 over 10000
    // gives 30 * 10000 / 10000 = 30 fps. The times are scaled the other way: 15000 tenths print as
    // 1.50s.
    const double fps = double(rate.numerator) * 10000.0 / double(rate.denominator);
    // A frame outside the clip is reported but does not stop the command; the same time is still
    // used for sampling. A time exactly on the start or end gives no warning.
    if (time.GetTenthsOfMS() < start)
        ASSEMBLY_COMMAND_WARNING("%s: .%s %d (%.2fs @ %g fps) < %s Start Time of %.2fs\n", self.c_str(), "frame", frame,
                                 double(time.GetTenthsOfMS()) * 0.0001, fps,
                                 FormatElementDescription(referenceSequence).c_str(), double(start) * 0.0001);
    else if (time.GetTenthsOfMS() > end)
        ASSEMBLY_COMMAND_WARNING("%s: .%s %d (%.2fs @ %g fps) > %s End Time of %.2fs\n", self.c_str(), "frame", frame,
                                 double(time.GetTenthsOfMS()) * 0.0001, fps,
                                 FormatElementDescription(referenceSequence).c_str(), double(end) * 0.0001);

    for (int i = 0; i < targetClip->GetChannelCount(); ++i) {
        CDmeChannel* channel = targetClip->GetChannel(i);
        if (!channel) continue;
        CDmeLog* log = channel->GetLog();
        if (!log) continue;
        // A log that is neither a vector nor a quaternion log leaves both pointers null, so it is
        // not changed and ends in the warning after the inner loop.
        CDmeVector3Log* vectorLog = CastElement<CDmeVector3Log>(log);
        CDmeQuaternionLog* quaternionLog = CastElement<CDmeQuaternionLog>(log);
        bool used = false;
        for (int r = 0; r < referenceClip->GetChannelCount(); ++r) {
            CDmeChannel* referenceChannel = referenceClip->GetChannel(r);
            // Channels pair by name, ignoring case, and not by index, so the two clips may list
            // them in different orders.
            if (!referenceChannel || K_StrCompareNoCase(referenceChannel->GetName(), channel->GetName()) != 0)
                continue;
            CDmeLog* referenceLog = referenceChannel->GetLog();
            if (!referenceLog) continue;
            if (vectorLog) {
                // A matching name is not enough: a position and a rotation channel may share one,
                // so the reference log must also have the target's value type before it counts as
                // used.
                if (const CDmeVector3Log* reference = CastElement<CDmeVector3Log>(referenceLog)) {
                    SubtractVectorLog(vectorLog, reference, time);
                    used = true;
                }
            } else if (quaternionLog) {
                if (const CDmeQuaternionLog* reference = CastElement<CDmeQuaternionLog>(referenceLog)) {
                    SubtractQuaternionLog(quaternionLog, reference, time);
                    used = true;
                }
            }
        }
        // Channels that are empty or have no log were skipped earlier and are not reported here.
        if (!used)
            ASSEMBLY_COMMAND_WARNING("%s: No Channel Found To Subtract From %s\n", self.c_str(),
                                     FormatElementDescription(channel).c_str());
    }
    return true;
}
