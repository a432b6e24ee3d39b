#include "compiler/state/mdlerror.h"

#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <cstdarg>
#include <cstdio>

// Minimal form; the driver fills in the script position, output clean-up
// and warning budget.
void MdlError(const char* format, ...) {
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LoggingSystem_LogColor(LOG_GENERAL, LS_ERROR, Color32{255, 0, 0, 255}, "ERROR: %s", message);
    throw ProcessExit(255);
}

void MdlWarning(const char* format, ...) {
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LoggingSystem_LogColor(LOG_GENERAL, LS_WARNING, Color32{255, 255, 0, 255}, "WARNING: %s", message);
}
