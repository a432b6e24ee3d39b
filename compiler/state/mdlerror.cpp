/*
 * Reports errors and warnings and tracks the output files a failed compile has to remove. Both
 * message functions format first, then hand the text to the current parallel piece if there is
 * one; replaying that piece calls them again outside it, where the real reporting happens. An
 * error ends in a thrown ProcessExit, so callers' destructors run on the way out. The warning
 * count and output list are plain globals without a lock.
 */
#include "compiler/state/mdlerror.h"

#include "compiler/state/compilestate.h"
#include "compiler/state/parallel.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr Color32 kErrorColor{255, 0, 0, 255};
constexpr Color32 kWarningColor{255, 255, 0, 255};

ScriptPositionFn s_scriptPosition = nullptr;
void (*s_unloadDmxFiles)() = nullptr;
std::vector<std::string> s_writtenOutputs;
std::vector<const char*> s_writtenOutputNames;  // views of s_writtenOutputs for WrittenOutputs()
int s_warningCount = 0;
bool s_warningsSuppressed = false;
bool s_inError = false;

// Measures with a first pass over a copy of args, because vsnprintf uses up the list it is given
// and a long message needs a second pass. A 1500-character text returns 1500, is written into 1501
// bytes to make room for the terminator, and is then cut back to 1500.
void FormatMessage(std::string& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    int length = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0) {
        out.clear();
        return;
    }
    if (static_cast<size_t>(length) < sizeof(small)) {
        out.assign(small, static_cast<size_t>(length));
        return;
    }
    // Long messages (a whole source line quoted) are kept whole.
    out.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(length));
}

}  // namespace

void MdlError(const char* format, ...) {
    std::string message;
    va_list args;
    va_start(args, format);
    FormatMessage(message, format, args);
    va_end(args);
    // Inside a parallel piece the error waits until the piece is replayed,
    // where it is reported with the script position and cleaned up here.
    if (ParallelPieces::PieceLog* piece = CurrentPieceLog()) PieceLog_Fail(piece, message.c_str());

    // A clean-up step that fails again must not recurse through here.
    if (s_inError) throw ProcessExit(255);
    // The destructor clears the flag while ProcessExit unwinds, so a later compile in the same
    // process reports its errors in full again.
    struct InErrorScope {
        InErrorScope() { s_inError = true; }
        ~InErrorScope() { s_inError = false; }
    } inErrorScope;

    const char* fileName = nullptr;
    int line = 0;
    if (s_scriptPosition && s_scriptPosition(&fileName, &line) && fileName) {
        LoggingSystem_LogColor(LOG_GENERAL, LS_ERROR, kErrorColor, "ERROR: %s(%d): - %s", fileName, line,
                               message.c_str());
    } else {
        LoggingSystem_LogColor(LOG_GENERAL, LS_ERROR, kErrorColor, "ERROR: %s", message.c_str());
    }
    LoggingSystem_LogColor(LOG_GENERAL, LS_ERROR, kErrorColor, "ERROR: Aborted Processing on '%s'\n",
                           g_compileState.scriptFileName);

    DeleteWrittenOutputs();
    if (s_unloadDmxFiles) s_unloadDmxFiles();
    if (g_options.parseCompletion) Msg("\nRESULT: ERROR\n");
    throw ProcessExit(255);
}

void MdlWarning(const char* format, ...) {
    std::string message;
    va_list args;
    va_start(args, format);
    FormatMessage(message, format, args);
    va_end(args);
    // Inside a parallel piece the warning is counted when replayed.
    if (ParallelPieces::PieceLog* piece = CurrentPieceLog()) {
        PieceLog_Warn(piece, message.c_str());
        return;
    }
    if (g_options.noWarnings || s_warningsSuppressed) return;
    // With a maximum of 2, two warnings are printed, the third call prints the suppressing line
    // instead, and later calls return above. The count stays at 2.
    if (g_options.maxWarnings >= 0 && s_warningCount >= g_options.maxWarnings) {
        s_warningsSuppressed = true;
        LoggingSystem_LogColor(LOG_GENERAL, LS_WARNING, kWarningColor, "suppressing further warnings...\n");
        return;
    }
    ++s_warningCount;
    LoggingSystem_LogColor(LOG_GENERAL, LS_WARNING, kWarningColor, "WARNING: %s", message.c_str());
}

int MdlWarningCount() { return s_warningCount; }

void SetScriptPositionProvider(ScriptPositionFn provider) { s_scriptPosition = provider; }

void SetUnloadDmxFilesHook(void (*hook)()) { s_unloadDmxFiles = hook; }

void RecordWrittenOutput(const char* path) {
    if (!path || !*path) return;
    for (const std::string& existing : s_writtenOutputs) {
        if (existing == path) return;
    }
    s_writtenOutputs.emplace_back(path);
}

// The returned array and its strings belong to this file and hold until the list is next recorded
// to, deleted, reset or queried.
const char* const* WrittenOutputs(int* count) {
    s_writtenOutputNames.clear();
    for (const std::string& path : s_writtenOutputs) s_writtenOutputNames.push_back(path.c_str());
    if (count) *count = static_cast<int>(s_writtenOutputNames.size());
    return s_writtenOutputNames.data();
}

void DeleteWrittenOutputs() {
    for (const std::string& path : s_writtenOutputs) {
        if (g_pFullFileSystem) {
            g_pFullFileSystem->RemoveFile(path.c_str(), nullptr);
        } else {
            std::remove(path.c_str());
        }
    }
    s_writtenOutputs.clear();
    // These pointers refer into the strings just destroyed, so they must go too.
    s_writtenOutputNames.clear();
}

// Forgets the paths without removing the files, so a later compile that fails cannot delete the
// outputs of an earlier one.
void ResetMdlErrorState() {
    s_writtenOutputs.clear();
    s_writtenOutputNames.clear();
    s_warningCount = 0;
    s_warningsSuppressed = false;
    s_inError = false;
}
