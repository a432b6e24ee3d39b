// Base runtime logging: named channels with severities, and listeners that
// receive every message. All console output of the program goes through here
// so that tests can capture it.
#pragma once

#include <cstdarg>

enum LoggingSeverity_t {
    LS_MESSAGE = 0,
    LS_WARNING = 1,
    LS_ASSERT = 2,
    LS_ERROR = 3,
    LS_HIGHEST_SEVERITY = 4,
};

using LoggingChannelID_t = int;
constexpr LoggingChannelID_t INVALID_LOGGING_CHANNEL_ID = -1;
// The channel of Msg, Warning and Error.
constexpr LoggingChannelID_t LOG_GENERAL = 0;

struct Color32 {
    unsigned char r, g, b, a;
};

struct LoggingContext_t {
    LoggingChannelID_t channelID;
    LoggingSeverity_t severity;
    // Highlight colour asked for by the caller; a = 0 means "default".
    Color32 color;
};

class ILoggingListener {
public:
    virtual ~ILoggingListener() = default;
    virtual void Log(const LoggingContext_t& context, const char* message) = 0;
};

// Registers a named channel (or returns the existing one of that name).
LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name,
                                                        LoggingSeverity_t minimumSeverity = LS_MESSAGE);
LoggingChannelID_t LoggingSystem_FindChannel(const char* name);
const char* LoggingSystem_GetChannelName(LoggingChannelID_t channel);
void LoggingSystem_SetChannelSeverity(LoggingChannelID_t channel, LoggingSeverity_t minimumSeverity);
bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t channel, LoggingSeverity_t severity);

void LoggingSystem_Log(LoggingChannelID_t channel, LoggingSeverity_t severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void LoggingSystem_LogColor(LoggingChannelID_t channel, LoggingSeverity_t severity, Color32 color,
                            const char* format, ...) __attribute__((format(printf, 4, 5)));
void LoggingSystem_LogV(LoggingChannelID_t channel, LoggingSeverity_t severity, Color32 color,
                        const char* format, va_list args);

// Listeners get every enabled message. With no listener registered the
// default one writes to stdout (messages) and stderr (warnings and errors),
// colouring only when the stream is a terminal.
void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener);
void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener);
// Forgets every listener and channel severity change (between tests).
void LoggingSystem_ResetState();

// Per-thread diversion: while set, every enabled message of the calling
// thread goes to this listener alone (a worker thread's output is held back
// so that it can be printed later in a fixed order). Null ends it.
void LoggingSystem_SetThreadListener(ILoggingListener* listener);
// Hands one message to the registered listeners (or the default output) as
// if it were logged now; for printing held-back messages.
void LoggingSystem_Dispatch(const LoggingContext_t& context, const char* message);

void Msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The base runtime's fatal error: logs at LS_ERROR and ends the compile with
// status 255 through ProcessExit (see exit.h). Never returns.
[[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
