// Bounded string and path helpers. Every function that writes takes the
// size of its output buffer, always zero-terminates it (when the size is at
// least 1) and reports truncation through its return value, never silently.
// Paths in data use '\\' as the separator wherever a helper says it unifies
// separators; turning them into '/' happens only at the file-system edge.
#pragma once

#include <cstdarg>
#include <cstddef>

constexpr int K_MAX_PATH = 260;
constexpr char K_PATH_SEPARATOR = '\\';

inline bool K_IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// 0 when equal with A-Z folded to a-z, else the difference of the first
// differing folded characters. The same pointer twice gives 0; a null
// string sorts before any non-null one.
int K_StrCompareNoCase(const char* a, const char* b);
// As above over at most `count` characters (count <= 0 compares nothing).
int K_StrNCompareNoCase(const char* a, const char* b, int count);

// Copies src (null = "") into dest; false when it had to be cut.
bool K_StrCopyBounded(char* dest, const char* src, size_t destSize);
// Appends src to the text in dest; false when it had to be cut (or when dest
// holds no terminator within destSize).
bool K_StrCatBounded(char* dest, const char* src, size_t destSize);

// printf into a bounded buffer: at most size - 1 characters and a
// terminator. Returns the length the full text would have (so a result
// >= size means it was cut), or -1 when the format could not be expanded
// (the buffer is then empty).
int K_FormatBounded(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int K_VFormatBounded(char* buffer, size_t size, const char* format, va_list args);

// A malloc'd copy (release with free()); null for null text or no memory.
char* K_StrDup(const char* text);

// Pointer just after `prefix` when `text` starts with it (case-insensitive),
// else null.
const char* K_SkipPrefixNoCase(const char* text, const char* prefix);
// First case-insensitive occurrence of needle in haystack, or null. An
// empty needle matches at the start.
const char* K_StrStrNoCase(const char* haystack, const char* needle);

// The part after the last '\\' or '/'; null or empty input comes back as is.
const char* K_FileNamePart(const char* path);
char* K_FileNamePart(char* path);
// The text after the last '.', or null when there is none or a separator
// follows that '.'.
const char* K_FindExtension(const char* fileName);
char* K_FindExtension(char* fileName);
// The file name without directory and extension; false when cut.
bool K_BareFileName(const char* path, char* out, size_t size);
// Copies the path without its extension (cut at the last '.' after the last
// separator). out may equal path. False when cut.
bool K_DropExtension(const char* path, char* out, size_t size);
// Replaces (or adds) the extension of the path in place; the extension may
// be given with or without its leading '.'. False when the result did not
// fit (the path is then left unchanged).
bool K_ReplaceExtension(char* path, const char* extension, size_t size);
// The directory part of a path including its last separator ("a\\b\\c.txt"
// gives "a\\b\\"), at most size - 1 characters. True when it is non-empty
// and was not cut; a path without separator gives "" and false.
bool K_ExtractDirPart(const char* path, char* out, size_t size);

// Turns every '\\' and '/' into `separator`, in place.
void K_FixSlashes(char* path, char separator = K_PATH_SEPARATOR);
// Removes one trailing separator (not the root separator of "\\" alone).
// True when one was removed.
bool K_StripTrailingSlash(char* path);
// "\\x", "/x", "C:\\x", "C:/x" and "\\\\server" are absolute.
bool K_IsAbsolutePath(const char* path);

// Joins directory and file name with one '\\' (added when the directory
// does not end in a separator; none for an empty directory), separators
// made '\\'. The directory is taken up to 259 characters, the result up to
// min(size, 260) - 1. False when anything was cut.
bool K_ComposePath(const char* directory, const char* fileName, char* out, size_t size);

// Normalises a path in place (separators as they are, '\\' and '/' both
// recognised): drops a leading separator, collapses doubled separators,
// removes "." segments and resolves "dir\\.." pairs. False (path left in an
// unspecified but terminated state) when ".." would climb past the root.
bool K_CollapseDotSegments(char* path);
// Copies the path (at most 259 characters), turns separators into '\\',
// collapses "." and ".." segments, squashes doubled separators and
// lower-cases the text. A drive ("c:") or leading "\\" is kept. False when
// the input was cut or ".." climbs past the root (out is then "").
bool K_CanonicalPath(const char* path, char* out, size_t size);

// The relative path from baseDirectory to fullPath: case-insensitive common
// prefix of whole directory segments, then one "..\\" per remaining
// directory of the base, then the rest of the full path; separators in the
// result are '\\'. Empty result and false when the two share no root (no
// common first segment, e.g. different drives), or when out is too small.
bool K_RelativeTo(const char* fullPath, const char* baseDirectory, char* out, size_t size);
