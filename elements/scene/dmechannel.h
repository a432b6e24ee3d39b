// CDmeChannel moves one value from a source attribute to a target
// attribute: directly (pass), through an animation log it plays back
// (play), or recording the source into the log (record). Array attributes
// are read and written at "fromIndex" and "toIndex".
//
// ChannelRecordingState is the process-wide record a recording tool fills
// (the time selection, the recording entries, layer lists and control-layer
// key sets); with its time-selection flag clear, recording keys the
// interval from the previous to the current time.
#pragma once

#include <cstdint>

#include "datamodel/element.h"
#include "elements/logs/logtimeselection.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmeoperator.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"
#include "foundation/utlbuffer.h"

class CDmeLog;
class CDmeTransformControl;
class KeyValues;

enum ChannelMode_t : int {
    CM_OFF = 0,
    CM_PASS = 1,
    CM_RECORD = 2,
    CM_PLAY = 3,
};

class CDmeChannel : public CDmeOperator {
    DECLARE_ELEMENT(CDmeChannel, CDmeOperator)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;

    bool IsDirty() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    void SetCurrentTime(DmeTime_t time);
    DmeTime_t GetCurrentTime() const { return m_CurrentTime; }
    void SetMode(int mode);
    int GetMode() const { return m_Mode.Get(); }
    void SetInput(CDmElement* element, const char* attributeName, int index = 0);
    void SetOutput(CDmElement* element, const char* attributeName);
    CDmElement* GetFromElement() const { return m_FromElement.GetElement(); }
    CDmElement* GetToElement() const { return m_ToElement.GetElement(); }

    CDmAttribute* GetFromAttribute();
    CDmAttribute* GetToAttribute();
    CDmAttribute* ResolveFromAttribute();
    CDmAttribute* ResolveToAttribute();
    // Resolves the source first when nothing is cached and "log" is empty.
    CDmeLog* GetLog();
    // "log" as it stands, without resolving anything.
    CDmeLog* GetLogElement() const;
    void SetLog(CDmeLog* log);
    CDmeLog* CreateLog(DmAttributeType_t valueType);

    void Pass();
    void Play(bool force);
    void RecordToLog();

    int GetRecordingEntryIndex() const { return m_nRecordingEntry; }
    void SetRecordingEntryIndex(int index) { m_nRecordingEntry = index; }
    void SetNextKeyCurveType(int curveType) { m_nNextCurveType = curveType; }

private:
    void RecordOverTimeSelection(CDmAttribute* from, CDmeLog* log, DmeTime_t t);

    CDmMemberElement<CDmElement> m_FromElement;
    CDmMemberVar<CUtlSymbolLarge> m_FromAttribute;
    CDmMemberVar<int> m_FromIndex;
    CDmMemberElement<CDmElement> m_ToElement;
    CDmMemberVar<CUtlSymbolLarge> m_ToAttribute;
    CDmMemberVar<int> m_ToIndex;
    CDmMemberVar<int> m_Mode;
    CDmMemberElement<CDmElement> m_Log;

    DmAttributeHandle_t m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
    DmAttributeHandle_t m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
    DmeTime_t m_CurrentTime = DmeTime_t::InvalidTime();
    DmeTime_t m_PreviousTime = DmeTime_t::InvalidTime();
    int m_nRecordingEntry = -1;
    int m_nNextCurveType = 0;
};

// Recording state -----------------------------------------------------------------------

// Bits of ChannelRecordingState::m_nFlags.
enum ChannelRecordingFlags_t : uint8_t {
    RECORDSTATE_TIME_SELECTION = 0x02,   // a time selection is active
    RECORDSTATE_REFERENCE_IS_TO = 0x08,  // the to-attribute is the stamp's reference
    RECORDSTATE_STAMP_FLAG = 0x10,
    RECORDSTATE_INITIAL = 0x40,
};

// One recording channel: its clip stack (outermost first) and the mapping
// folded from it, the values captured around a stamp, and its stamp
// settings.
struct ChannelRecordingEntry {
    DmElementHandle_t m_hChannel = DMELEMENT_HANDLE_INVALID;
    CUtlVector<DmElementHandle_t> m_ClipStack;
    DmeClipStackMapping m_Mapping;
    CUtlBuffer m_FromValue;
    CUtlBuffer m_ToValue;
    matrix3x4_t m_Frame;
    Quaternion m_Rotation1;
    Quaternion m_Rotation2;
    Vector m_Position;
    DmeTime_t m_HeadTime;
    int32_t m_nBlendMode = 2;
    bool m_bUseHeadTime = false;
    int32_t m_nComponentMask = 7;
    CDmAttribute* m_pValueAttribute = nullptr;
    uintptr_t m_nPresetWord = 0;

    ChannelRecordingEntry();
    // The mapping, computed from the clip stack on first use.
    const DmeClipStackMapping& GetMapping();
};

struct ChannelRecordingEntryList {
    CUtlVector<ChannelRecordingEntry*> m_Entries;
    ~ChannelRecordingEntryList();
    ChannelRecordingEntry* Get(int index) const {
        return index >= 0 && index < m_Entries.Count() ? m_Entries[index] : nullptr;
    }
};

// The record a "ControlLayers" key set points to through its "LayerData"
// pointer key: the recording channel, the time offset of the layers (in
// ticks) and the segments, each a key and a log layer, in ascending key
// order.
struct ControlLayerData {
    struct Segment {
        float m_flKey;
        DmElementHandle_t m_hLayer;
    };
    DmElementHandle_t m_hChannel = DMELEMENT_HANDLE_INVALID;
    DmeTime_t m_TimeOffset;
    CUtlVector<Segment> m_Segments;
};

struct ChannelRecordingState {
    uint8_t m_nFlags = RECORDSTATE_INITIAL;
    ChannelRecordingEntryList* m_pEntries = nullptr;
    uintptr_t m_nStampWord = 0;
    LogTimeSelectionParams m_TimeSelection;
    int m_nOperationType = 0;
    DmAttributeHandle_t m_hLayerList = DmAttributeHandle_t(0);
    CUtlVector<KeyValues*> m_ControlLayerKeySets;
};

// The one state.
ChannelRecordingState& GetChannelRecordingState();
// Setters of the recording tool. The state does not own the entry list, the
// key sets or the layer data; the caller keeps them alive while they are set.
void ChannelRecordingState_SetFlags(uint8_t flags);
void ChannelRecordingState_SetTimeSelection(const LogTimeSelectionParams& params);
void ChannelRecordingState_SetOperationType(int op);
void ChannelRecordingState_SetStampWord(uintptr_t word);
void ChannelRecordingState_SetEntryList(ChannelRecordingEntryList* entries);
// A new entry for the channel with its clip stack (outermost first), owned
// by the list; sets the channel's entry index. -1 without a list or channel.
int ChannelRecordingState_AddEntry(CDmeChannel* channel, const CUtlVector<CDmeClip*>& clipStack);
void ChannelRecordingState_SetLayerList(CDmAttribute* layerList);
void ChannelRecordingState_AddControlLayers(KeyValues* keySet);
// Back to the start state (between tests).
void ChannelRecordingState_Reset();

// The state's time selection mapped into the entry's channel (the clip
// mapping, the entry's stamp settings, infinite edges held to the log);
// false when there is no entry list or the entry's channel is gone.
bool FillTimeSelectionForEntry(int entryIndex, LogTimeSelectionParams& params);
