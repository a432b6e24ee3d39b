// Assembly commands: elements that edit the animation of a sequence in
// place. A command is applied to a DmeSequence and rewrites the logs of the
// channels in the sequence's channels clip, each changed log getting one new
// (undoable) top layer so that the keys below stay as they were. This file
// holds the two bases, the message channel and the functions every command
// shares.
#pragma once

#include "datamodel/element.h"
#include "elements/logs/typedlog.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"
#include "platform/base/logging.h"

class CDmeChannelsClip;
class CDmeSequence;
class CDmeDag;

class CDmeAssemblyCommand : public CDmElement {
    DECLARE_ELEMENT(CDmeAssemblyCommand, CDmElement)
public:
    // Edits the target (a sequence); false, with the reason logged, when it
    // cannot. The bases edit nothing.
    virtual bool Apply(CDmElement* target) { return false; }
};

class CDmeAnimationAssemblyCommand : public CDmeAssemblyCommand {
    DECLARE_ELEMENT(CDmeAnimationAssemblyCommand, CDmeAssemblyCommand)
};

// The channel "DmeAnimationAssemblyCommand", registered on first use (the
// library's init calls it once).
LoggingChannelID_t AssemblyCommandLogChannel();

// Logs on the commands' channel; the arguments (element descriptions are
// built strings) are evaluated only when the severity is enabled.
#define ASSEMBLY_COMMAND_LOG(severity, ...)                                                        \
    do {                                                                                           \
        if (LoggingSystem_IsChannelEnabled(AssemblyCommandLogChannel(), severity))                 \
            LoggingSystem_Log(AssemblyCommandLogChannel(), severity, __VA_ARGS__);                 \
    } while (0)
#define ASSEMBLY_COMMAND_ERROR(...) ASSEMBLY_COMMAND_LOG(LS_ERROR, __VA_ARGS__)
#define ASSEMBLY_COMMAND_WARNING(...) ASSEMBLY_COMMAND_LOG(LS_WARNING, __VA_ARGS__)

// The rate every command falls back to: 30 frames per second.
constexpr FrameRate_t kAssemblyCommandDefaultRate = {30, 10000};

// floor(frame x denominator / numerator) ticks, in 64 bits and saturated to
// the valid times; false (nothing written) for a rate with a zero part.
bool AssemblyFrameToTime(int frame, FrameRate_t rate, DmeTime_t& out);

// The target as a sequence with a channels clip. Errors name the command by
// `commandText`; false leaves both outs null.
bool ValidateSequenceTarget(CDmElement* target, const char* commandText, CDmeChannelsClip*& clip,
                            CDmeSequence*& sequence);

// The first Vector and Quaternion logs of the clip's channels that drive the
// dag's transform; the walk stops once both are known. Further logs of a
// kind found before that are warned about and ignored.
bool FindTranslateRotateLogs(CDmeDag* dag, CDmeChannelsClip* clip, CDmeVector3Log*& translateLog,
                             CDmeQuaternionLog*& rotateLog);

// Every key time of a's top layer and of b's (b may be null), ascending,
// each once.
void CollectKeyTimesOfLogs(const CDmeLog* a, const CDmeLog* b, CUtlVector<DmeTime_t>& out);

// The keys of the log's top layer (both arrays emptied first).
template <class T>
void CopyTopLayerKeys(CUtlVector<T>& values, CUtlVector<DmeTime_t>& times, const CDmeTypedLog<T>* log);

// Pushes a new layer on the log and sets its keys; false (the log keeps the
// empty layer, as its own push recorded it) when the new layer is not of T.
template <class T>
bool AddLayerWithKeys(CDmeTypedLog<T>* log, const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values,
                      bool removeRedundantKeys);
