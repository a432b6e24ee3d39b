/*
 * Provides bounded string and path helpers that work on caller-owned buffers and accept null
 * arguments. The copying functions cut text that does not fit, terminate it and report the cut
 * through their bool result, and the path functions build on them. File name and extension lookups
 * return pointers into the given string, from which the callers here compute lengths.
 * K_CanonicalPath and K_RelativeTo are the largest users: they combine separator fixing, case
 * folding and bounded copying, with dot-segment removal in the former.
 */
#include "foundation/strtools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Folds ASCII letters only and ignores the locale, so other bytes compare by their raw value.
inline unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

// Null sorts before any string, and two nulls are equal. The result is the difference of the first
// unequal folded bytes: "abc" against "ABD" gives -1.
int K_StrCompareNoCase(const char* a, const char* b) {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        int ca = FoldCase(*pa), cb = FoldCase(*pb);
        if (ca != cb) return ca - cb;
        // The bytes are equal here, so a zero means that both strings ended together.
        if (!ca) return 0;
    }
}

int K_StrNCompareNoCase(const char* a, const char* b, int count) {
    if (count <= 0 || a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (int i = 0; i < count; ++i) {
        int ca = FoldCase(pa[i]), cb = FoldCase(pb[i]);
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
    return 0;
}

// Copying "abcdef" into 4 bytes stores "abc" and returns false. A null src counts as empty. The
// memmove lets src overlap dest.
bool K_StrCopyBounded(char* dest, const char* src, size_t destSize) {
    if (!dest || destSize == 0) return false;
    if (!src) src = "";
    size_t len = std::strlen(src);
    bool fits = len < destSize;
    size_t n = fits ? len : destSize - 1;
    std::memmove(dest, src, n);
    dest[n] = 0;
    return fits;
}

bool K_StrCatBounded(char* dest, const char* src, size_t destSize) {
    if (!dest || destSize == 0) return false;
    const char* end = static_cast<const char*>(std::memchr(dest, 0, destSize));
    // No terminator within destSize means there is no end to append at; the last byte is given up
    // to terminate the buffer.
    if (!end) {
        dest[destSize - 1] = 0;
        return false;
    }
    size_t used = size_t(end - dest);
    // With "ab" in a 5-byte buffer, 3 bytes remain, so adding "cdef" leaves "abcd" and returns
    // false.
    return K_StrCopyBounded(dest + used, src, destSize - used);
}

// Returns the length the full text needs, so a result of size or more means it was cut; a negative
// result means a formatting error and leaves the buffer empty. Without a buffer it only measures.
// The args are used up by the call.
int K_VFormatBounded(char* buffer, size_t size, const char* format, va_list args) {
    if (!buffer || size == 0) {
        char dummy;
        int n = std::vsnprintf(&dummy, 0, format ? format : "", args);
        return n;
    }
    int n = std::vsnprintf(buffer, size, format ? format : "", args);
    if (n < 0) buffer[0] = 0;
    buffer[size - 1] = 0;
    return n;
}

int K_FormatBounded(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = K_VFormatBounded(buffer, size, format, args);
    va_end(args);
    return n;
}

// The copy comes from malloc, so the caller releases it with free. Null comes back for null text
// or when memory runs out.
char* K_StrDup(const char* text) {
    if (!text) return nullptr;
    size_t len = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(len));
    if (copy) std::memcpy(copy, text, len);
    return copy;
}

const char* K_SkipPrefixNoCase(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    size_t len = std::strlen(prefix);
    // A text shorter than the prefix differs at its terminator, so the returned pointer never lies
    // past the end of text. An empty prefix returns text itself.
    if (K_StrNCompareNoCase(text, prefix, int(len)) != 0) return nullptr;
    return text + len;
}

const char* K_StrStrNoCase(const char* haystack, const char* needle) {
    if (!haystack || !needle) return nullptr;
    size_t len = std::strlen(needle);
    if (len == 0) return haystack;
    for (const char* p = haystack; *p; ++p)
        if (K_StrNCompareNoCase(p, needle, int(len)) == 0) return p;
    return nullptr;
}

// A path that ends in a separator yields a pointer to its terminator, an empty name rather than
// null.
const char* K_FileNamePart(const char* path) {
    if (!path || !*path) return path;
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (K_IsPathSeparator(*p)) last = p + 1;
    return last;
}

// The cast to const selects the other overload; without it this function would call itself.
char* K_FileNamePart(char* path) { return const_cast<char*>(K_FileNamePart(static_cast<const char*>(path))); }

// A separator resets the search, so "a.b/c" has no extension. "x.tar.gz" gives "gz", and "a."
// gives an empty string, not null.
const char* K_FindExtension(const char* fileName) {
    if (!fileName) return nullptr;
    const char* dot = nullptr;
    for (const char* p = fileName; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (K_IsPathSeparator(*p))
            dot = nullptr;
    }
    return dot ? dot + 1 : nullptr;
}

char* K_FindExtension(char* fileName) { return const_cast<char*>(K_FindExtension(static_cast<const char*>(fileName))); }

bool K_BareFileName(const char* path, char* out, size_t size) {
    if (!out || size == 0) return false;
    if (!path) {
        out[0] = 0;
        return true;
    }
    const char* name = K_FileNamePart(path);
    const char* ext = K_FindExtension(name);
    // ext points just after the dot, so ext - 1 is where the stem ends: "dir/a.tar.gz" gives
    // "a.tar".
    size_t len = ext ? size_t(ext - 1 - name) : std::strlen(name);
    bool fits = len < size;
    size_t n = fits ? len : size - 1;
    std::memmove(out, name, n);
    out[n] = 0;
    return fits;
}

bool K_DropExtension(const char* path, char* out, size_t size) {
    if (!out || size == 0) return false;
    if (!path) {
        out[0] = 0;
        return true;
    }
    const char* ext = K_FindExtension(path);
    size_t len = ext ? size_t(ext - 1 - path) : std::strlen(path);
    bool fits = len < size;
    size_t n = fits ? len : size - 1;
    std::memmove(out, path, n);  // out may be path
    out[n] = 0;
    return fits;
}

// Edits path in place, where size is the capacity of the whole buffer. One leading dot in
// extension is optional, and an empty extension just removes the old one.
bool K_ReplaceExtension(char* path, const char* extension, size_t size) {
    if (!path || size == 0) return false;
    if (!extension) extension = "";
    if (*extension == '.') ++extension;
    const char* ext = K_FindExtension(path);
    size_t stem = ext ? size_t(ext - 1 - path) : std::strlen(path);
    size_t extLen = std::strlen(extension);
    size_t total = stem + (extLen ? 1 + extLen : 0);
    // Checked before any write, so a failure leaves path unchanged. "a.txt" with "md" has total 4
    // and needs a size of at least 5.
    if (total >= size) return false;
    if (extLen) {
        path[stem] = '.';
        std::memmove(path + stem + 1, extension, extLen);
    }
    path[total] = 0;
    return true;
}

bool K_ExtractDirPart(const char* path, char* out, size_t size) {
    if (!out || size == 0) return false;
    // Emptied before path is read, so out must not be the same buffer as path.
    out[0] = 0;
    if (!path) return false;
    const char* name = K_FileNamePart(path);
    // The trailing separator is kept: "a/b/c.txt" gives "a/b/". A bare file name gives an empty
    // result and false.
    size_t len = size_t(name - path);
    size_t limit = size < size_t(K_MAX_PATH) ? size : size_t(K_MAX_PATH);
    bool fits = len < limit;
    size_t n = fits ? len : limit - 1;
    std::memmove(out, path, n);
    out[n] = 0;
    return fits && n > 0;
}

void K_FixSlashes(char* path, char separator) {
    if (!path) return;
    for (char* p = path; *p; ++p)
        if (K_IsPathSeparator(*p)) *p = separator;
}

bool K_StripTrailingSlash(char* path) {
    if (!path) return false;
    size_t len = std::strlen(path);
    // A lone separator stays, since removing it would turn the root into an empty path. At most
    // one is removed: "a//" becomes "a/".
    if (len > 1 && K_IsPathSeparator(path[len - 1])) {
        path[len - 1] = 0;
        return true;
    }
    return false;
}

bool K_IsAbsolutePath(const char* path) {
    if (!path || !*path) return false;
    if (K_IsPathSeparator(path[0])) return true;
    // A drive needs a separator after the colon, so "c:x" is not absolute. The tests run left to
    // right and stop at the terminator of a shorter string.
    return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':' &&
           K_IsPathSeparator(path[2]);
}

bool K_ComposePath(const char* directory, const char* fileName, char* out, size_t size) {
    if (!out || size == 0) return false;
    if (!directory) directory = "";
    if (!fileName) fileName = "";
    size_t limit = size < size_t(K_MAX_PATH) ? size : size_t(K_MAX_PATH);
    // Built in a local buffer, so out may be the same memory as directory or fileName.
    char result[K_MAX_PATH + 1];
    bool ok = K_StrCopyBounded(result, directory, limit);
    K_FixSlashes(result, K_PATH_SEPARATOR);
    size_t len = std::strlen(result);
    // The call stands before ok, so the append still runs after an earlier cut.
    if (len > 0 && result[len - 1] != K_PATH_SEPARATOR) ok = K_StrCatBounded(result, "\\", limit) && ok;
    ok = K_StrCatBounded(result, fileName, limit) && ok;
    K_FixSlashes(result, K_PATH_SEPARATOR);
    // Cannot cut anything: result is already shorter than limit, which is at most size.
    K_StrCopyBounded(out, result, size);
    return ok;
}

// Works in place on the part after any root, and drops leading separators. Runs of separators
// shrink to one: "a//b/./c" becomes "a/b/c".
bool K_CollapseDotSegments(char* path) {
    if (!path) return false;
    // Segments are copied down one at a time; `out` never passes `in`.
    const char* in = path;
    while (K_IsPathSeparator(*in)) ++in;
    char* out = path;
    bool ok = true;
    while (*in) {
        const char* seg = in;
        while (*in && !K_IsPathSeparator(*in)) ++in;
        size_t segLen = size_t(in - seg);
        char sep = *in;
        while (K_IsPathSeparator(*in)) ++in;
        if (segLen == 1 && seg[0] == '.') continue;
        if (segLen == 2 && seg[0] == '.' && seg[1] == '.') {
            // Nothing is left to climb out of. The ".." is dropped and the result is false, but
            // the rest is still processed.
            if (out == path) {
                ok = false;
                continue;
            }
            // Drop the previous segment and its separator.
            char* back = out - 1;  // the separator after the previous segment
            while (back > path && !K_IsPathSeparator(back[-1])) --back;
            // For "a/b/../c", out moves from offset 4 back to 2, and "c" then overwrites "b" to
            // give "a/c".
            out = back;
            continue;
        }
        std::memmove(out, seg, segLen);
        out += segLen;
        if (sep) *out++ = sep;
    }
    *out = 0;
    return ok;
}

// "C:/A//b/../c.TXT" becomes "c:\a\c.txt". A ".." that climbs above the root or the start of a
// relative path fails with out empty, while a result that was only cut is still stored and returns
// false. As out is cleared first, it must not be path.
bool K_CanonicalPath(const char* path, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    if (!path) return false;
    char work[K_MAX_PATH];
    bool ok = K_StrCopyBounded(work, path, sizeof(work));
    K_FixSlashes(work, K_PATH_SEPARATOR);
    // Keep a drive or a leading root; collapse what follows it.
    size_t keep = 0;
    if (((work[0] >= 'a' && work[0] <= 'z') || (work[0] >= 'A' && work[0] <= 'Z')) && work[1] == ':') keep = 2;
    if (work[keep] == K_PATH_SEPARATOR) ++keep;
    char* rest = work + keep;
    // Squash a run of root separators ("\\\\a" keeps one).
    char* firstNonSep = rest;
    while (*firstNonSep == K_PATH_SEPARATOR) ++firstNonSep;
    if (firstNonSep != rest) std::memmove(rest, firstNonSep, std::strlen(firstNonSep) + 1);
    if (!K_CollapseDotSegments(rest)) {
        return false;
    }
    for (char* p = work; *p; ++p) *p = char(FoldCase((unsigned char)*p));
    if (!K_StrCopyBounded(out, work, size)) ok = false;
    return ok;
}

// For "C:\a\b\f.txt" and base "c:\a\x" the common part is "C:\a", one base directory remains, and
// the result is "..\b\f.txt". Equal paths give an empty string and true. Dot segments are compared
// as plain text.
bool K_RelativeTo(const char* fullPath, const char* baseDirectory, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    if (!fullPath || !baseDirectory) return false;
    // Length of the common prefix made of whole segments (case-insensitive,
    // either separator).
    size_t common = 0;
    bool shared = false;
    for (size_t i = 0;; ++i) {
        char a = fullPath[i], b = baseDirectory[i];
        bool aEnd = !a || K_IsPathSeparator(a);
        bool bEnd = !b || K_IsPathSeparator(b);
        if (aEnd && bEnd) {
            if (i == 0 && (!a || !b)) break;  // an empty path shares nothing
            // Moves only where both paths end a segment, so "c:\ab" and "c:\a" share just "c:".
            common = i;
            shared = true;
            if (!a || !b) break;
            continue;
        }
        if (aEnd || bEnd || FoldCase((unsigned char)a) != FoldCase((unsigned char)b)) break;
    }
    if (!shared) return false;
    const char* restBase = baseDirectory + common;
    const char* restFull = fullPath + common;
    while (K_IsPathSeparator(*restFull)) ++restFull;
    char result[4 * K_MAX_PATH];
    result[0] = 0;
    size_t used = 0;
    // One "..\\" per remaining directory of the base.
    for (const char* p = restBase; *p;) {
        while (K_IsPathSeparator(*p)) ++p;
        // A trailing separator on the base is not another directory and adds no "..".
        if (!*p) break;
        while (*p && !K_IsPathSeparator(*p)) ++p;
        if (used + 3 >= sizeof(result)) return false;
        std::memcpy(result + used, "..\\", 3);
        used += 3;
        result[used] = 0;
    }
    if (!K_StrCatBounded(result, restFull, sizeof(result))) return false;
    K_FixSlashes(result, K_PATH_SEPARATOR);
    if (!K_StrCopyBounded(out, result, size)) {
        // A cut relative path would name a different file, so out is emptied instead.
        out[0] = 0;
        return false;
    }
    return true;
}
