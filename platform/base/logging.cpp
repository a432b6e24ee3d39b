/*
 * Carries a printf-style message from the logging calls to whoever listens. The calls meet in
 * LoggingSystem_LogV, which drops messages below their channel's threshold, formats the rest and
 * passes them to LoggingSystem_Dispatch. That picks one route: the calling thread's own listener,
 * else the registered listeners, else the default output. Channels and registered listeners share
 * one mutex, which is not recursive, so code holding it must not call back into the public
 * functions.
 */
#include "platform/base/logging.h"

#include "platform/base/exit.h"
#include "platform/base/plat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A channel's id is its index in LoggingState::channels. Entries are appended and never removed or
// reordered, so an id keeps its meaning.
struct Channel {
    std::string name;
    LoggingSeverity_t minimumSeverity;
};

struct LoggingState {
    std::mutex mutex;
    std::vector<Channel> channels;
    std::vector<ILoggingListener*> listeners;
};

// Each thread has its own copy, so it is read and set without the mutex.
thread_local ILoggingListener* t_threadListener = nullptr;

// Built on first use, so logging also works from the constructors of other static objects.
LoggingState& State() {
    static LoggingState state;
    return state;
}

// Runs with the mutex held, before any channel access, so that General takes index 0, the value of
// LOG_GENERAL, whatever is registered first.
void EnsureGeneralChannel(LoggingState& state) {
    if (state.channels.empty()) state.channels.push_back({"General", LS_MESSAGE});
}

// Folds ASCII letters alone, whatever the locale. Returns 0 on a match, otherwise the difference
// of the first unlike characters.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}

// Default output when nobody listens: plain text on stdout, warnings and
// errors on stderr, coloured only on a terminal.
void DefaultOutput(const LoggingContext_t& context, const char* message) {
    bool toErr = context.severity >= LS_WARNING;
    FILE* stream = toErr ? stderr : stdout;
    bool colour = context.color.a != 0 && (toErr ? Plat_IsStderrTerminal() : Plat_IsStdoutTerminal());
    // The escape sets a 24-bit text colour: Error's 255, 0, 0 gives 38;2;255;0;0. The reset after
    // the text keeps the colour from spilling into later output.
    if (colour) std::fprintf(stream, "\033[38;2;%d;%d;%dm", context.color.r, context.color.g, context.color.b);
    std::fputs(message, stream);
    if (colour) std::fputs("\033[0m", stream);
    std::fflush(stream);
}

}  // namespace

LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name, LoggingSeverity_t minimumSeverity) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureGeneralChannel(state);
    // A name already present, in any letter case, yields its old id and keeps its old threshold;
    // minimumSeverity is then ignored.
    for (size_t i = 0; i < state.channels.size(); ++i)
        if (CompareNoCase(state.channels[i].name.c_str(), name) == 0) return (LoggingChannelID_t)i;
    state.channels.push_back({name, minimumSeverity});
    return (LoggingChannelID_t)(state.channels.size() - 1);
}

LoggingChannelID_t LoggingSystem_FindChannel(const char* name) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureGeneralChannel(state);
    for (size_t i = 0; i < state.channels.size(); ++i)
        if (CompareNoCase(state.channels[i].name.c_str(), name) == 0) return (LoggingChannelID_t)i;
    return INVALID_LOGGING_CHANNEL_ID;
}

const char* LoggingSystem_GetChannelName(LoggingChannelID_t channel) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureGeneralChannel(state);
    if (channel < 0 || (size_t)channel >= state.channels.size()) return nullptr;
    return state.channels[channel].name.c_str();
}

void LoggingSystem_SetChannelSeverity(LoggingChannelID_t channel, LoggingSeverity_t minimumSeverity) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureGeneralChannel(state);
    if (channel >= 0 && (size_t)channel < state.channels.size()) state.channels[channel].minimumSeverity = minimumSeverity;
}

bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t channel, LoggingSeverity_t severity) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureGeneralChannel(state);
    // An id out of range counts as disabled, so logging to INVALID_LOGGING_CHANNEL_ID does
    // nothing.
    if (channel < 0 || (size_t)channel >= state.channels.size()) return false;
    return severity >= state.channels[channel].minimumSeverity;
}

void LoggingSystem_LogV(LoggingChannelID_t channel, LoggingSeverity_t severity, Color32 color, const char* format,
                        va_list args) {
    // Takes and releases the mutex itself, and comes first so that a disabled message costs no
    // formatting.
    if (!LoggingSystem_IsChannelEnabled(channel, severity)) return;
    char small[2048];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets the copy and args stays fresh
    // for a second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    std::string large;
    const char* text = small;
    // needed leaves out the closing 0 byte: 2047 characters just fit in small, while 2048 are
    // formatted again into 2049 bytes. A negative result is a formatting failure and is sent on as
    // empty text.
    if (needed >= (int)sizeof(small)) {
        large.resize((size_t)needed + 1);
        std::vsnprintf(large.data(), large.size(), format, args);
        text = large.c_str();
    } else if (needed < 0) {
        text = "";
    }
    LoggingSystem_Dispatch(LoggingContext_t{channel, severity, color}, text);
}

void LoggingSystem_SetThreadListener(ILoggingListener* listener) { t_threadListener = listener; }

void LoggingSystem_Dispatch(const LoggingContext_t& context, const char* text) {
    // The thread's listener takes the message alone; neither the registered listeners nor the
    // default output sees it.
    if (t_threadListener) {
        t_threadListener->Log(context, text);
        return;
    }
    std::vector<ILoggingListener*> listeners;
    {
        LoggingState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Listeners are called from a copy after the lock is released, so one that logs or
        // unregisters itself from Log does not deadlock.
        listeners = state.listeners;
    }
    if (listeners.empty()) {
        DefaultOutput(context, text);
        return;
    }
    for (ILoggingListener* listener : listeners) listener->Log(context, text);
}

void LoggingSystem_Log(LoggingChannelID_t channel, LoggingSeverity_t severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LoggingSystem_LogV(channel, severity, Color32{0, 0, 0, 0}, format, args);
    va_end(args);
}

void LoggingSystem_LogColor(LoggingChannelID_t channel, LoggingSeverity_t severity, Color32 color,
                            const char* format, ...) {
    va_list args;
    va_start(args, format);
    LoggingSystem_LogV(channel, severity, color, format, args);
    va_end(args);
}

void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Registering a listener twice has no further effect, so it gets each message once and one
    // unregister removes it.
    if (std::find(state.listeners.begin(), state.listeners.end(), listener) == state.listeners.end())
        state.listeners.push_back(listener);
}

void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.listeners.erase(std::remove(state.listeners.begin(), state.listeners.end(), listener), state.listeners.end());
}

// The channels themselves stay, so ids already handed out remain usable.
void LoggingSystem_ResetState() {
    LoggingState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.listeners.clear();
    for (Channel& channel : state.channels) channel.minimumSeverity = LS_MESSAGE;
}

void Msg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LoggingSystem_LogV(LOG_GENERAL, LS_MESSAGE, Color32{0, 0, 0, 0}, format, args);
    va_end(args);
}

void Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LoggingSystem_LogV(LOG_GENERAL, LS_WARNING, Color32{0, 0, 0, 0}, format, args);
    va_end(args);
}

void Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LoggingSystem_LogV(LOG_GENERAL, LS_ERROR, Color32{255, 0, 0, 255}, format, args);
    va_end(args);
    // Thrown whether or not the message was shown, so raising the threshold of General does not
    // stop Error from ending the compile.
    throw ProcessExit(255);
}

void Plat_ExitProcess(int code) { throw ProcessExit(code); }
