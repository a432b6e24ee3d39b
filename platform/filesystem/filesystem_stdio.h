// The stdio file-system module ("archivum_stdio.dll"): KFileSystem017 over
// the host's files, with search paths and case-insensitive path resolution.
#pragma once

#include "platform/base/modules.h"
#include "platform/filesystem/filesystem.h"

#include <string>

// The module's CreateInterface: answers FILESYSTEM_INTERFACE_VERSION.
void* FileSystemStdio_CreateInterface(const char* name, int* returnCode);

// Puts "archivum_stdio.dll" into the in-process module table.
void FileSystemStdio_RegisterModule();

// The one file-system object of the process (what the module hands out).
IFileSystem* FileSystemStdio();

// Forgets every search path and closes nothing (between tests).
void FileSystemStdio_Reset();

// Host-path helpers, usable without a file-system object.
// '\' becomes '/', repeated separators collapse.
std::string FS_NormalizeSlashes(const char* path);
// The existing host path that the path names, matching each component
// exactly first and then case-insensitively; empty when none exists.
std::string FS_ResolveExisting(const std::string& path);
// The host path to create for writing: the existing directories resolved
// case-insensitively, the rest as given. Missing directories are created when
// createDirectories is set.
std::string FS_ResolveForWrite(const std::string& path, bool createDirectories);
