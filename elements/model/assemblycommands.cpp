/*
 * Implements the steps an assembly command goes through: check the target, find the logs that move
 * a dag, read their keys and write edited keys back as a new layer. A command validates the
 * sequence first, since the clip it gets there is what the log search walks. It must read the old
 * keys before it adds a layer, because the readers look only at the top layer and the new one
 * takes that place.
 */
#include "elements/model/assemblycommands.h"

#include <algorithm>
#include <cstdint>

#include "datamodel/factory.h"
#include "elements/model/elementdescription.h"
#include "elements/model/sequences.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAssemblyCommand, CDmeAssemblyCommand)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimationAssemblyCommand, CDmeAnimationAssemblyCommand)

LoggingChannelID_t AssemblyCommandLogChannel() {
    // A function-local static: registration runs once, on the first call, and later calls return
    // the same id.
    static const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("DmeAnimationAssemblyCommand");
    return channel;
}

bool AssemblyFrameToTime(int frame, FrameRate_t rate, DmeTime_t& out) {
    if (rate.numerator == 0 || rate.denominator == 0) return false;
    // Widened before multiplying: at 30/10000, frame 300000 gives 3000000000, too large for 32
    // bits.
    const int64_t product = int64_t(frame) * int64_t(rate.denominator);
    const int64_t n = rate.numerator;
    int64_t ticks = product / n;
    // Integer division rounds toward zero, so a negative inexact result is moved down to the
    // floor. At 30/10000, frame 1 gives 333 ticks, while frame -1 gives -333 with a remainder and
    // becomes -334. This takes the numerator to be positive.
    if (product % n != 0 && product < 0) --ticks;
    // Clamped while still 64-bit; narrowing first could wrap a far frame to an unrelated time.
    out = DmeTime_t(int32_t(std::clamp<int64_t>(ticks, DmeTime_t::kMinTicks, DmeTime_t::kMaxTicks)));
    return true;
}

bool ValidateSequenceTarget(CDmElement* target, const char* commandText, CDmeChannelsClip*& clip,
                            CDmeSequence*& sequence) {
    clip = nullptr;
    sequence = nullptr;
    if (!target) {
        ASSEMBLY_COMMAND_ERROR("%s: No DmElement Specified specified\n", commandText);
        return false;
    }
    CDmeSequence* asSequence = CastElement<CDmeSequence>(target);
    if (!asSequence) {
        ASSEMBLY_COMMAND_ERROR("%s: No DmeSequence Specified specified\n", commandText);
        return false;
    }
    CDmeChannelsClip* channelsClip = asSequence->GetChannelsClip();
    if (!channelsClip) {
        ASSEMBLY_COMMAND_ERROR("%s: Specified Sequence %s Has No DmeChannelsClip\n", commandText,
                               FormatElementDescription(asSequence).c_str());
        return false;
    }
    // Both outs are set only after the last check, so a sequence without a clip is not handed back
    // half-validated.
    clip = channelsClip;
    sequence = asSequence;
    return true;
}

bool FindTranslateRotateLogs(CDmeDag* dag, CDmeChannelsClip* clip, CDmeVector3Log*& translateLog,
                             CDmeQuaternionLog*& rotateLog) {
    translateLog = nullptr;
    rotateLog = nullptr;
    const CDmeTransform* transform = dag ? dag->GetTransform() : nullptr;
    if (!transform || !clip) return false;
    for (int i = 0; i < clip->GetChannelCount(); ++i) {
        CDmeChannel* channel = clip->GetChannel(i);
        // Matches by identity: the channel must drive this very transform element, not one with
        // the same name.
        if (!channel || channel->GetToElement() != transform) continue;
        CDmeLog* log = channel->GetLog();
        if (!log) continue;
        if (CDmeVector3Log* vectorLog = CastElement<CDmeVector3Log>(log)) {
            if (!translateLog) {
                translateLog = vectorLog;
                // Ends the walk, so the channel order decides what is warned about. With position,
                // position, rotation the second position is reported; with position, rotation,
                // position the last is never looked at.
                if (rotateLog) break;
            } else {
                ASSEMBLY_COMMAND_WARNING("%s: Multiple Translate Channels Found For Dag, Using %s, Ignoring %s\n",
                                         FormatElementDescription(dag).c_str(),
                                         FormatElementDescription(translateLog).c_str(),
                                         FormatElementDescription(channel).c_str());
            }
        } else if (CDmeQuaternionLog* quaternionLog = CastElement<CDmeQuaternionLog>(log)) {
            if (!rotateLog) {
                rotateLog = quaternionLog;
                if (translateLog) break;
            } else {
                ASSEMBLY_COMMAND_WARNING("%s: Multiple Rotate Channels Found For Dag, Using %s, Ignoring %s\n",
                                         FormatElementDescription(dag).c_str(),
                                         FormatElementDescription(rotateLog).c_str(),
                                         FormatElementDescription(channel).c_str());
            }
        }
    }
    // On false one out may still be set, for example when only a position log exists; callers must
    // go by the return value.
    return translateLog && rotateLog;
}

void CollectKeyTimesOfLogs(const CDmeLog* a, const CDmeLog* b, CUtlVector<DmeTime_t>& out) {
    out.RemoveAll();
    const CDmeLogLayer* layers[2] = {a ? a->GetTopLayer() : nullptr, b ? b->GetTopLayer() : nullptr};
    int total = 0;
    for (const CDmeLogLayer* layer : layers)
        if (layer) total += layer->GetKeyCount();
    // The sum is an upper bound, reached when the layers share no time.
    out.EnsureCapacity(total);
    // Each layer's times ascend: a merge of the two runs gives the ordered
    // set without sorting.
    const CUtlVector<DmeTime_t> empty;
    // The empty array stands in for a missing log or layer, so the merge then just passes through
    // the other one's times.
    const CUtlVector<DmeTime_t>& x = layers[0] ? layers[0]->Times() : empty;
    const CUtlVector<DmeTime_t>& y = layers[1] ? layers[1]->Times() : empty;
    int i = 0, j = 0;
    // Input arrives in ascending order, so comparing with the last entry is enough to drop
    // repeats. For {0, 10, 20} and {10, 30}, the second 10 is skipped and the result is {0, 10,
    // 20, 30}.
    auto push = [&out](DmeTime_t t) {
        if (out.Count() == 0 || out.Tail() < t) out.AddToTail(t);
    };
    while (i < x.Count() || j < y.Count()) {
        if (j >= y.Count() || (i < x.Count() && x[i] <= y[j]))
            push(x[i++]);
        else
            push(y[j++]);
    }
}

template <class T>
void CopyTopLayerKeys(CUtlVector<T>& values, CUtlVector<DmeTime_t>& times, const CDmeTypedLog<T>* log) {
    values.RemoveAll();
    times.RemoveAll();
    const CDmeTypedLogLayer<T>* layer = log ? log->GetTypedTopLayer() : nullptr;
    // Leaves both arrays empty, which is how a caller recognizes that there is nothing to edit.
    if (!layer || layer->GetKeyCount() < 1) return;
    const int count = layer->GetKeyCount();
    times.CopyArray(layer->Times().Base(), count);
    values.SetCount(count);
    // The layer's own reader: a compressed layer or a short values array
    // still gives one value per key.
    for (int i = 0; i < count; ++i) values[i] = layer->GetKeyValue(i);
}

template <class T>
bool AddLayerWithKeys(CDmeTypedLog<T>* log, const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values,
                      bool removeRedundantKeys) {
    CDmeLogLayer* added = log ? log->AddNewLayer() : nullptr;
    CDmeTypedLogLayer<T>* layer = CastElement<CDmeTypedLogLayer<T>>(added);
    if (!layer) return false;
    // SetAllKeys ignores arrays of unequal length or times that do not increase, so true from this
    // function means the layer was added, not that it took the keys.
    layer->SetAllKeys(times, values);
    // Has to follow SetAllKeys, as it thins the keys just set; the argument keeps the first and
    // last key.
    if (removeRedundantKeys) layer->RemoveRedundantKeys(true);
    return true;
}

// The template bodies live in this source file, so other files can link only to the types
// instantiated here. Another value type needs its own pair of lines.
template void CopyTopLayerKeys<Vector>(CUtlVector<Vector>&, CUtlVector<DmeTime_t>&, const CDmeTypedLog<Vector>*);
template void CopyTopLayerKeys<Quaternion>(CUtlVector<Quaternion>&, CUtlVector<DmeTime_t>&,
                                           const CDmeTypedLog<Quaternion>*);
template bool AddLayerWithKeys<Vector>(CDmeTypedLog<Vector>*, const CUtlVector<DmeTime_t>&,
                                       const CUtlVector<Vector>&, bool);
template bool AddLayerWithKeys<Quaternion>(CDmeTypedLog<Quaternion>*, const CUtlVector<DmeTime_t>&,
                                           const CUtlVector<Quaternion>&, bool);
