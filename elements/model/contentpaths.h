// The game tree and the content tree of a mod mirror each other: compiled
// files live under the "GAME" search path, their sources at the same place
// under "CONTENT". These helpers map between the two and find the mod
// directory, through the file system's search paths.
#pragma once

#include <cstddef>

// A path under a "GAME" search path rewritten to the same place under the
// first "CONTENT" search path; any other path is copied unchanged. False
// when the result does not fit (out is then "").
bool GamePathToContentPath(const char* path, char* out, size_t size);

// The first "MOD" search path with `relative` joined (may be null),
// separators made '\\'. False and "" when there is none or it does not fit.
bool GetModDirectory(const char* relative, char* out, size_t size);

// Normalises a path in place keeping its root ("\\", "\\\\", "C:\\"):
// doubled separators collapsed, "." segments removed, "dir\\.." resolved,
// separators made '\\'. False and "" when ".." climbs past the root.
bool NormalizeRootedPath(char* path, size_t size);
