/*
 * Moves values from an input attribute to an output attribute, directly or through a log of keys.
 * Operate picks the path by mode: Pass copies, RecordToLog writes keys and then plays them, Play
 * evaluates the log at the current time. SetCurrentTime has to run before Operate, since recording
 * and playback work at the stored time. Recording over a time selection also depends on one
 * process-wide state, whose entry list ties each channel to its clip stack and settings.
 */
#include "elements/scene/dmechannel.h"

#include <cmath>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"
#include "datamodel/undo.h"
#include "elements/logs/log.h"
#include "elements/logs/loglayer.h"
#include "elements/logs/typedlog.h"
#include "elements/scene/dmeattributereference.h"
#include "elements/scene/transformcontrol.h"
#include "foundation/keyvalues.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeChannel, CDmeChannel)

namespace {
// A channel may read one entry of an array, so the log's type is compared with the element type
// and not the array type.
DmAttributeType_t ScalarTypeOf(DmAttributeType_t type) {
    return IsArrayType(type) ? ArrayTypeToValueType(type) : type;
}

// Sets a value of the given type into the attribute (into the entry at the
// index for an array; an index outside the array does nothing), converting.
void SetConvertedValue(CDmAttribute* to, int toIndex, DmAttributeType_t type, const void* value) {
    if (to->IsArray()) GetAttributeOp(to->GetType())->SetArrayValue(to, toIndex, type, value);
    else to->SetValueFromType(type, value);
}

bool IsArrayIndexValid(CDmAttribute* attribute, int index) {
    // A scalar attribute accepts any index, because the index isn't used for it.
    if (!attribute->IsArray()) return true;
    return index >= 0 && index < CDmGenericArrayRef(attribute).Count();
}
}  // namespace

void CDmeChannel::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // The element and name attributes have callbacks so that NotifyAttributeChanged can drop the
    // cached handles. The indexes have none, as they are read at each use.
    m_FromElement.Init(this, "fromElement", FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY);
    m_FromAttribute.Init(this, "fromAttribute", "", FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL);
    m_FromIndex.Init(this, "fromIndex", 0, FATTRIB_TOPOLOGICAL);
    m_ToElement.Init(this, "toElement", FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY);
    m_ToAttribute.Init(this, "toAttribute", "", FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL);
    m_ToIndex.Init(this, "toIndex", 0, FATTRIB_TOPOLOGICAL);
    m_Mode.Init(this, "mode", int(CM_PASS));
    m_Log.Init(this, "log", "DmeLog");
    m_hFromAttribute = m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
    m_CurrentTime = m_PreviousTime = DmeTime_t::InvalidTime();
    // -1 means the channel has no entry in the recording list.
    m_nRecordingEntry = -1;
    m_nNextCurveType = 0;
}

void CDmeChannel::NotifyAttributeChanged(CDmAttribute* attribute) {
    // Only the handle is dropped; the next GetFromAttribute or GetToAttribute searches again.
    if (attribute == m_FromElement.GetAttribute() || attribute == m_FromAttribute.GetAttribute())
        m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
    if (attribute == m_ToElement.GetAttribute() || attribute == m_ToAttribute.GetAttribute())
        m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

void CDmeChannel::SetCurrentTime(DmeTime_t time) {
    // The old time is kept because RecordToLog starts its new stretch of keys there.
    m_PreviousTime = m_CurrentTime;
    m_CurrentTime = time;
}

void CDmeChannel::SetMode(int mode) {
    // Setting the same mode again must not lose the previous time, or a running recording would
    // start afresh.
    if (mode == m_Mode.Get()) return;
    m_Mode.Set(mode);
    // Makes the first recording step after a mode change start at its own time and not span the
    // time spent in the former mode.
    m_PreviousTime = DmeTime_t::InvalidTime();
}

void CDmeChannel::SetInput(CDmElement* element, const char* attributeName, int index) {
    m_FromElement.Set(element);
    m_FromAttribute.Set(attributeName ? attributeName : "");
    m_FromIndex.Set(index);
    // Resolving at once also gives the channel a log that fits the new input.
    ResolveFromAttribute();
}

void CDmeChannel::SetOutput(CDmElement* element, const char* attributeName) {
    m_ToElement.Set(element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID);
    m_ToAttribute.Set(attributeName ? attributeName : "");
    // The output index goes back to 0; unlike SetInput, this method takes no index.
    m_ToIndex.Set(0);
    ResolveToAttribute();
}

static CDmAttribute* FindNamedAttribute(CDmElement* element, CUtlSymbolLarge name) {
    if (!element || !name.IsValid() || !*g_pDataModel->GetString(name)) return nullptr;
    return element->FindAttribute(name);
}

// Finds the input by name and caches it. As a side effect it may create or replace the log, so
// that the log's type matches the input's.
CDmAttribute* CDmeChannel::ResolveFromAttribute() {
    m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
    CDmAttribute* from = FindNamedAttribute(m_FromElement.GetElement(), m_FromAttribute.Get());
    if (!from) return nullptr;
    m_hFromAttribute = from->GetHandle(true);
    const DmAttributeType_t valueType = ScalarTypeOf(from->GetType());
    CDmeLog* log = GetLogElement();
    // An input array of floats and a float log agree here, since both sides are reduced to the
    // element type.
    if (log && ScalarTypeOf(log->GetDataType()) == valueType) return from;
    // A keyed log (one read from a file, say) is kept unless the channel is
    // recording: replacing it would throw its keys away.
    if (log && !log->IsEmpty() && m_Mode.Get() != CM_RECORD) return from;
    // Reached without a log, with an empty log of another type, or while recording over a keyed
    // log of another type.
    CreateLog(valueType);
    return from;
}

CDmAttribute* CDmeChannel::ResolveToAttribute() {
    m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
    CDmAttribute* to = FindNamedAttribute(m_ToElement.GetElement(), m_ToAttribute.Get());
    if (!to) return nullptr;
    m_hToAttribute = to->GetHandle(true);
    return to;
}

CDmAttribute* CDmeChannel::GetFromAttribute() {
    if (CDmAttribute* cached = g_pDataModel->GetAttribute(m_hFromAttribute)) return cached;
    return ResolveFromAttribute();
}

CDmAttribute* CDmeChannel::GetToAttribute() {
    if (CDmAttribute* cached = g_pDataModel->GetAttribute(m_hToAttribute)) return cached;
    return ResolveToAttribute();
}

CDmeLog* CDmeChannel::GetLogElement() const { return GetElement<CDmeLog>(m_Log.GetHandle()); }

CDmeLog* CDmeChannel::GetLog() {
    CDmeLog* log = GetLogElement();
    // A cached input handle means ResolveFromAttribute has already had its chance to make a log,
    // so a missing one is reported as null without another search.
    if (log || m_hFromAttribute != DMATTRIBUTE_HANDLE_INVALID) return log;
    ResolveFromAttribute();
    return GetLogElement();
}

void CDmeChannel::SetLog(CDmeLog* log) { m_Log.Set(log); }

CDmeLog* CDmeChannel::CreateLog(DmAttributeType_t valueType) {
    // The log is created in the channel's own file.
    CDmeLog* log = CreateLogForAttributeType(valueType, GetFileId());
    // A refused change (the framework's phase, a read-only channel) would
    // leave the new log owned by nobody.
    if (!m_Log.Set(log ? log->GetHandle() : DMELEMENT_HANDLE_INVALID) && log && GetLogElement() != log)
        g_pDataModel->DestroyElement(log->GetHandle());
    // Returns what the channel holds now, which after a refused change is the former log and not
    // the new one.
    return GetLogElement();
}

void CDmeChannel::Pass() {
    CDmAttribute* from = GetFromAttribute();
    CDmAttribute* to = GetToAttribute();
    // Input and output being the same attribute ends the copy even if the two indexes differ.
    if (!from || !to || from == to) return;
    DmAttributeType_t type = AT_UNKNOWN;
    const void* value = GetAttributeValueAtIndex(from, m_FromIndex.Get(), type);
    // Null here means that the input index lies outside the array.
    if (!value) return;
    SetConvertedValue(to, m_ToIndex.Get(), type, value);
}

// Writes the log's value at the current time, clamped to the keyed range, into the output. A log
// without keys or default value hands over to Pass, unless force is set or there is no input.
void CDmeChannel::Play(bool force) {
    CDmAttribute* to = GetToAttribute();
    if (!to) return;
    CDmeLog* log = GetLog();
    if (!log) return;
    // The log's begin and end times and its emptiness in one walk over the
    // layers (the log's own getters walk them once each): playback runs per
    // channel and frame.
    DmeTime_t begin = DmeTime_t::MaxTime(), end = DmeTime_t::MinTime();
    bool keyed = false;
    for (int i = 0; i < log->GetNumLayers(); ++i) {
        const CDmeLogLayer* layer = log->GetLayer(i);
        if (!layer || layer->GetKeyCount() == 0) continue;
        const DmeTime_t first = layer->GetBeginTime(), last = layer->GetEndTime();
        if (first.IsValid() && (!keyed || first < begin)) begin = first;
        if (last.IsValid() && (!keyed || last > end)) end = last;
        keyed = true;
    }
    // Without keys the range is opened fully, so the clamp below leaves the time alone.
    if (!keyed) {
        begin = DmeTime_t::MinTime();
        end = DmeTime_t::MaxTime();
    }
    // With keys from 0 to 10000 ticks, a current time of 12000 plays the value at 10000.
    DmeTime_t t = m_CurrentTime;
    if (t < begin) t = begin;
    else if (t > end) t = end;
    if (!force && !keyed && !log->GetUseDefaultValue() && GetFromAttribute()) {
        Pass();
        return;
    }
    // An output index outside the array ends playback before the log is evaluated.
    if (!IsArrayIndexValid(to, m_ToIndex.Get())) return;
    log->GetValueIntoAttribute(t, to, m_ToIndex.Get());
}

// Adds the input's current value to the log as a key, then plays the log so that the output
// follows. A time selection takes the other path, which has its own call to Play.
void CDmeChannel::RecordToLog() {
    CDmAttribute* from = GetFromAttribute();
    if (!from) return;
    CDmeLog* log = GetLog();
    if (!log) return;
    if (!IsArrayIndexValid(from, m_FromIndex.Get())) return;
    const DmeTime_t t = m_CurrentTime;
    // On the first step both times agree, so just the key at the current time is written.
    if (!m_PreviousTime.IsValid()) m_PreviousTime = t;

    if (GetChannelRecordingState().m_nFlags & RECORDSTATE_TIME_SELECTION) {
        RecordOverTimeSelection(from, log, t);
        return;
    }
    CDmeLogLayer* top = log->GetNumLayers() > 0 ? log->GetLayerIfValid(log->GetNumLayers() - 1) : nullptr;
    // Looks for step segments from the key at the previous time to the last key of the top layer.
    // If there are some, the new key has to carry a segment kind as well as a value.
    if (top && top->GetKeyCount() > 0 && top->HasStepSegmentInKeyRange(top->FindKey(m_PreviousTime), top->GetKeyCount() - 1)) {
        // Stepping from 400 to 500 writes a key at 400 and then one at 500; with the time
        // unchanged the first is left out, as both would fall on the same time.
        if (m_PreviousTime != t) log->InsertKeyAtTime(m_PreviousTime, 0);
        log->AppendKeyFromAttribute(t, from, m_FromIndex.Get(), top->IsStepSegmentAtTime(t) ? 1 : 0, m_nNextCurveType);
    } else {
        if (m_PreviousTime != t) log->AppendKeyAtTime(m_PreviousTime);
        log->AppendKeyFromAttribute(t, from, m_FromIndex.Get(), 0, m_nNextCurveType);
    }
    // The curve type applies to a single recorded key and then returns to 0.
    m_nNextCurveType = 0;
    Play(false);
}

// Serializes the channel's input or output value into the matching buffer of the entry. The buffer
// is cleared first, so a missing attribute leaves it empty.
static void CaptureValue(CDmeChannel* channel, ChannelRecordingEntry* entry, bool to) {
    CUtlBuffer& buffer = to ? entry->m_ToValue : entry->m_FromValue;
    buffer.Clear();
    // The output is brought up to date first; forcing makes Play take the log's value and not fall
    // back to Pass.
    if (to) channel->Play(true);
    CDmAttribute* attribute = to ? channel->GetToAttribute() : channel->GetFromAttribute();
    if (!attribute) return;
    const int index = channel->GetValueInt(to ? "toIndex" : "fromIndex");
    if (attribute->IsArray()) attribute->SerializeElement(index, buffer);
    else attribute->Serialize(buffer);
    // The transform frame below belongs to the input side only.
    if (to) return;
    if (CDmeTransformControl* control = CastElement<CDmeTransformControl>(channel->GetFromElement())) {
        control->GetFrameMatrix(entry->m_Frame);
        control->GetFrameRotation(entry->m_Rotation1);
        control->GetFrameRotation2(entry->m_Rotation2);
        control->GetFramePosition(entry->m_Position);
    }
}

// The first "ControlLayers" key set whose layer data belongs to a channel
// recording into this log.
static ControlLayerData* FindControlLayerData(CDmeLog* log) {
    // GetLog below can create a log while it resolves a channel, so undo is suspended during the
    // search.
    CUndoSuspendGuard suspend;
    for (KeyValues* keys : GetChannelRecordingState().m_ControlLayerKeySets) {
        if (!keys || K_StrCompareNoCase(keys->GetName(), "ControlLayers") != 0) continue;
        ControlLayerData* data = static_cast<ControlLayerData*>(keys->GetPtr("LayerData"));
        CDmeChannel* channel = data ? GetElement<CDmeChannel>(data->m_hChannel) : nullptr;
        if (channel && channel->GetLog() == log) return data;
    }
    return nullptr;
}

// Applies the current operation to the log over the entry's time selection. Operation 9 blends a
// listed layer, 11 blends the log's last three layers, the control-layer group blends between
// stored segments, and the remaining numbers stamp the input's value.
void CDmeChannel::RecordOverTimeSelection(CDmAttribute* from, CDmeLog* log, DmeTime_t t) {
    ChannelRecordingState& state = GetChannelRecordingState();
    if (m_nRecordingEntry == -1) return;
    LogTimeSelectionParams params;
    params.Init();
    FillTimeSelectionForEntry(m_nRecordingEntry, params);
    int op = state.m_nOperationType;
    // A preset word on the entry turns the default operation 0 into 22, which leads to the
    // control-layer branch below.
    if (op == 0 && params.m_nPresetWord != 0) op = 22;

    const bool controlLayerOp = op == 8 || op == 10 || (op >= 12 && op <= 20) || op == 22;
    if (op == 9) {
        CDmArrayRef<DmElementHandle_t> layers;
        layers.Init(state.m_hLayerList);
        for (int i = 0; i < layers.Count(); ++i) {
            CDmeLogLayer* layer = GetElement<CDmeLogLayer>(layers[i]);
            // A listed layer belongs to this log if its "origLog" names it; the first match is
            // used and the search stops.
            if (layer && layer->GetValueElement<CDmElement>("origLog") == log) {
                log->BlendLayersUsingTimeSelection(params, layer);
                break;
            }
        }
    } else if (op == 11) {
        const int n = log->GetNumLayers();
        // Needs three layers: the third and second from the end are the sources, the last one
        // receives the blend.
        if (n >= 3)
            log->BlendIntoLayerUsingTimeSelection(log->GetLayer(n - 3), log->GetLayer(n - 2), log->GetLayer(n - 1),
                                                  params, true, false, false, DmeTime_t(0));
    } else if (controlLayerOp) {
        if (ControlLayerData* data = FindControlLayerData(log)) {
            LogTimeSelectionParams copy = params;
            const CUtlVector<ControlLayerData::Segment>& segments = data->m_Segments;
            int i = 0;
            if (segments.Count() >= 2) {
                // Finds the neighbouring keys around the intensity and rescales it to run from 0
                // to 1 between them. With keys 0, 0.5 and 1, an intensity of 0.75 picks the second
                // pair and becomes 0.25 / 0.5 = 0.5. Exactly 0.5 picks the first pair and becomes
                // 1. Outside the keys, the first pair is used with the intensity unchanged.
                for (int s = 0; s + 1 < segments.Count(); ++s) {
                    const float a = segments[s].m_flKey, b = segments[s + 1].m_flKey;
                    if (copy.m_flIntensity < a || copy.m_flIntensity > b) continue;
                    i = s;
                    // Two equal keys have no width to divide by, so the intensity becomes 1.
                    copy.m_flIntensity = a == b ? (copy.m_flIntensity >= a ? 1.0f : 0.0f) : (copy.m_flIntensity - a) / (b - a);
                    break;
                }
            }
            CDmeLogLayer* a = i < segments.Count() ? GetElement<CDmeLogLayer>(segments[i].m_hLayer) : nullptr;
            CDmeLogLayer* b = i + 1 < segments.Count() ? GetElement<CDmeLogLayer>(segments[i + 1].m_hLayer) : nullptr;
            // The two layers must have the same, non-zero number of keys; otherwise the log is
            // left as it is.
            if (a && b && a->GetKeyCount() == b->GetKeyCount() && a->GetKeyCount() != 0) {
                CDmeLogLayer* top = log->GetTopLayer();
                // The layers' time offset: the layer list is shifted in time,
                // and the blends take that shift.
                const DmeTime_t offset = data->m_TimeOffset;
                // Operations 16 to 19 work on key times. The others blend values: a pair beyond
                // the first cross-fades with the first segment's layer as a further input, while
                // the first pair blends directly.
                if (op >= 16 && op <= 19)
                    log->BlendKeyTimesTowardLayer(a, b, top, copy, offset, op == 16 || op == 19);
                else if (i != 0)
                    log->CrossFadeLayersUsingTimeSelection(GetElement<CDmeLogLayer>(segments[0].m_hLayer), a, b, top,
                                                           copy, false, offset);
                else
                    log->BlendIntoLayerUsingTimeSelection(a, b, top, copy, false, true, true, offset);
            }
        }
    } else {
        LogStampParams stamp;
        stamp.InitIdentity();
        stamp.m_nOperationType = op;
        // An input that is a transform control supplies its frame to the stamp; the identity set
        // above stands for other inputs.
        if (CDmeTransformControl* control = CastElement<CDmeTransformControl>(m_FromElement.GetElement())) {
            control->GetFrameMatrix(stamp.m_Frame);
            control->GetFrameRotation(stamp.m_Rotation1);
            control->GetFrameRotation2(stamp.m_Rotation2);
            control->GetFramePosition(stamp.m_Position);
            CDmeChannel* orientation = control->GetOrientationChannel();
            CDmeLog* rotationLog = orientation ? orientation->GetLog() : nullptr;
            // The rotation log is passed on only if it holds quaternions.
            if (rotationLog && rotationLog->GetDataType() == AT_QUATERNION) stamp.m_pRotationLog = rotationLog;
        } else {
            // Head time and resampling are switched off for inputs that aren't transform controls,
            // whatever the entry asked for.
            params.m_nFlags &= uint8_t(~TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE);
        }
        // The input value is captured before the stamp changes the log.
        if (ChannelRecordingEntry* entry = state.m_pEntries ? state.m_pEntries->Get(m_nRecordingEntry) : nullptr)
            CaptureValue(this, entry, false);
        // False only when the stamp word is set and RECORDSTATE_STAMP_FLAG is clear.
        const bool borderKeys = !(state.m_nStampWord != 0 && !(state.m_nFlags & RECORDSTATE_STAMP_FLAG));
        log->StampAttributeValueOverTimeSelection(t, m_PreviousTime, params, stamp, from, m_FromIndex.Get(),
                                                  borderKeys, -1);
    }
    Play(false);
}

bool CDmeChannel::IsDirty() {
    if (CDmElement::IsDirty()) return true;
    switch (m_Mode.Get()) {
        // Playback depends on the current time, which can move without the input attribute being
        // flagged.
        case CM_PLAY: return true;
        case CM_RECORD:
            // A channel with a recording entry runs each time, even if its input stands still;
            // without one, recording follows the same rule as passing.
            if (m_nRecordingEntry != -1) return true;
            [[fallthrough]];
        case CM_PASS: {
            CDmAttribute* from = GetFromAttribute();
            return from && from->IsFlagSet(FATTRIB_OPERATOR_DIRTY);
        }
        default: return false;
    }
}

void CDmeChannel::Operate() {
    switch (m_Mode.Get()) {
        case CM_PASS: Pass(); break;
        case CM_RECORD: RecordToLog(); break;
        case CM_PLAY: Play(false); break;
        default: break;
    }
}

void CDmeChannel::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    const int mode = m_Mode.Get();
    // Playback takes its values from the log, so the input isn't reported as a dependency.
    if (mode == CM_OFF || mode == CM_PLAY) return;
    if (CDmAttribute* from = GetFromAttribute()) attrs.AddToTail(from);
}

void CDmeChannel::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    const int mode = m_Mode.Get();
    if (mode == CM_OFF) return;
    CDmAttribute* to = GetToAttribute();
    // Pass copies nothing when both ends are the same attribute, and reporting it as both input
    // and output would make the channel depend on itself.
    if ((mode == CM_PASS || mode == CM_RECORD) && to && to == GetFromAttribute()) return;
    if (to) attrs.AddToTail(to);
}

// Recording state -----------------------------------------------------------------------

ChannelRecordingEntry::ChannelRecordingEntry() : m_FromValue(0, 0, 0), m_ToValue(0, 0, 0) {
    Mat34_SetIdentity(m_Frame);
    m_Rotation1 = m_Rotation2 = Quaternion(0, 0, 0, 1);
    m_Position = Vector(0, 0, 0);
}

// Computed on first use and kept, so the clip stack must be complete before the first call.
const DmeClipStackMapping& ChannelRecordingEntry::GetMapping() {
    if (!m_Mapping.m_bComputed) {
        CUtlVector<CDmeClip*> clips;
        for (DmElementHandle_t h : m_ClipStack) clips.AddToTail(GetElement<CDmeClip>(h));
        m_Mapping.Compute(clips);
    }
    return m_Mapping;
}

ChannelRecordingEntryList::~ChannelRecordingEntryList() {
    // The list owns its entries.
    for (ChannelRecordingEntry* entry : m_Entries) delete entry;
}

ChannelRecordingState& GetChannelRecordingState() {
    // Never freed: channels may consult it during static tear-down.
    static ChannelRecordingState* s_state = new ChannelRecordingState;
    return *s_state;
}

void ChannelRecordingState_SetFlags(uint8_t flags) { GetChannelRecordingState().m_nFlags = flags; }
void ChannelRecordingState_SetTimeSelection(const LogTimeSelectionParams& params) {
    GetChannelRecordingState().m_TimeSelection = params;
}
void ChannelRecordingState_SetOperationType(int op) { GetChannelRecordingState().m_nOperationType = op; }
void ChannelRecordingState_SetStampWord(uintptr_t word) { GetChannelRecordingState().m_nStampWord = word; }
void ChannelRecordingState_SetEntryList(ChannelRecordingEntryList* entries) {
    // The state only borrows the list: Reset forgets the pointer without deleting it.
    GetChannelRecordingState().m_pEntries = entries;
}

// Creates an entry, hands it to the current list and stores its index in the channel. Without a
// list or a channel it returns -1 and changes nothing, so the list has to be set first.
int ChannelRecordingState_AddEntry(CDmeChannel* channel, const CUtlVector<CDmeClip*>& clipStack) {
    ChannelRecordingEntryList* list = GetChannelRecordingState().m_pEntries;
    if (!list || !channel) return -1;
    ChannelRecordingEntry* entry = new ChannelRecordingEntry;
    entry->m_hChannel = channel->GetHandle();
    // A null clip is entered as the invalid handle, so the others keep their positions in the
    // stack.
    for (CDmeClip* clip : clipStack) entry->m_ClipStack.AddToTail(clip ? clip->GetHandle() : DMELEMENT_HANDLE_INVALID);
    const int index = list->m_Entries.AddToTail(entry);
    channel->SetRecordingEntryIndex(index);
    return index;
}

void ChannelRecordingState_SetLayerList(CDmAttribute* layerList) {
    GetChannelRecordingState().m_hLayerList = layerList ? layerList->GetHandle(true) : DmAttributeHandle_t(0);
}
void ChannelRecordingState_AddControlLayers(KeyValues* keySet) {
    GetChannelRecordingState().m_ControlLayerKeySets.AddToTail(keySet);
}

// Puts the shared state back to its defaults. The entry list and key sets are let go, not
// destroyed, and the channels' own entry indexes aren't touched.
void ChannelRecordingState_Reset() {
    ChannelRecordingState& state = GetChannelRecordingState();
    state.m_nFlags = RECORDSTATE_INITIAL;
    state.m_pEntries = nullptr;
    state.m_nStampWord = 0;
    state.m_TimeSelection.Init();
    state.m_nOperationType = 0;
    state.m_hLayerList = DmAttributeHandle_t(0);
    state.m_ControlLayerKeySets.RemoveAll();
}

// Builds one channel's selection from the shared one. On false, params are left as they came in.
bool FillTimeSelectionForEntry(int entryIndex, LogTimeSelectionParams& params) {
    const ChannelRecordingState& state = GetChannelRecordingState();
    ChannelRecordingEntry* entry = state.m_pEntries ? state.m_pEntries->Get(entryIndex) : nullptr;
    CDmeChannel* channel = entry ? GetElement<CDmeChannel>(entry->m_hChannel) : nullptr;
    if (!channel) return false;
    // The whole shared selection is copied first, so the entry's own settings below override it.
    params = state.m_TimeSelection;
    const DmeClipStackMapping& mapping = entry->GetMapping();
    // The four times are mapped through the clip stack before they are compared with the log's
    // times further down.
    for (DmeTime_t* t : {&params.m_nFalloffStart, &params.m_nHoldStart, &params.m_nHoldEnd, &params.m_nFalloffEnd})
        *t = mapping.Map(*t);
    params.m_pValueAttribute = entry->m_pValueAttribute;
    params.m_nPresetWord = entry->m_nPresetWord;
    params.m_nHeadTime = entry->m_HeadTime;
    params.m_nBlendMode = entry->m_nBlendMode;
    params.m_nComponentMask = entry->m_nComponentMask;
    if (entry->m_bUseHeadTime) params.m_nFlags |= TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE;
    else params.m_nFlags &= uint8_t(~TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE);
    if (CDmeLog* log = channel->GetLog()) {
        if (params.m_bInfiniteLeft) {
            const DmeTime_t begin = log->GetBeginTime();
            // An open left side starts at the earlier of the log's begin and the hold start, with
            // no falloff: begin 0 and hold 500 give 0 for both, begin 800 gives 500.
            params.m_nHoldStart = params.m_nFalloffStart = begin < params.m_nHoldStart ? begin : params.m_nHoldStart;
        }
        if (params.m_bInfiniteRight) {
            const DmeTime_t end = log->GetEndTime();
            // The right side mirrors this with the later of the two times.
            params.m_nHoldEnd = params.m_nFalloffEnd = end > params.m_nHoldEnd ? end : params.m_nHoldEnd;
        }
    }
    if (state.m_nFlags & RECORDSTATE_REFERENCE_IS_TO) {
        if (CDmAttribute* to = channel->GetToAttribute()) {
            params.m_pReferenceAttribute = to;
            // For a scalar output the reference index keeps the value from the shared selection.
            if (to->IsArray()) params.m_nReferenceIndex = channel->GetValueInt("toIndex");
        }
    }
    return true;
}
