// The registry of source readers behind Load_Source, and the opening of
// source files through the file system.
#pragma once

#include "compiler/state/sourcerecords.h"
#include "compiler/state/sourcetext.h"

#include <string>

// A reader fills a zeroed source whose filename is set; returns 1 when the
// file was read, 0 when it could not be opened.
using SourceReaderFn = int (*)(s_loadedsource_t* source);

// Registers the reader of an extension (without the dot, any case); a second
// registration of the same extension replaces the first.
void RegisterSourceReader(const char* extension, SourceReaderFn reader);
void ClearSourceReaders();
// The reader of an extension (without the dot, any case), or null.
SourceReaderFn FindSourceReader(const char* extension);

// Loads a source through the reader its extension selects (`type` overrides
// the file name's extension when non-empty) and appends it to the source
// table. Returns null (and appends nothing) when the reader fails. An
// extension without a reader is fatal.
s_loadedsource_t* Load_Source(const char* name, const char* type = nullptr, bool reverse = false,
                              bool isActiveModel = false);

// Full path of a source file: through the file system when one is connected,
// else the host path as given. False when the file does not exist.
bool ResolveSourcePath(const char* name, std::string& fullPath);

// Reads the whole source file into `contents`. Reports
// "reader: could not open file '%s'\n" and returns false when it cannot.
bool OpenSourceFile(const s_loadedsource_t* source, SourceText& contents);

// The files a compile depends on (the -makefile list), for readers that
// find more files than the one they read. The script layer sets the hook;
// without one the paths are dropped.
void SetSourceDependencyHook(void (*hook)(const std::string& hostPath));
void AddSourceDependency(const std::string& hostPath);
// The same for a text read a window of `windowBytes` at a time
// (SourceText::OpenWindow).
bool OpenSourceWindow(const s_loadedsource_t* source, SourceText& contents, size_t windowBytes);
