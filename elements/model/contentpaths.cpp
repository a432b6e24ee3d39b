/*
 * Maps game paths to content paths, finds the mod directory and normalises rooted paths. The first
 * two ask the file system for its search paths on each call, so they follow changes to them. On
 * failure each function that has a usable buffer leaves it as an empty string.
 */
#include "elements/model/contentpaths.h"

#include <cctype>
#include <cstring>
#include <string>

#include "foundation/strtools.h"
#include "platform/filesystem/filesystem.h"

namespace {
// The directories of a search path id, in order.
std::string SearchPathList(const char* pathId) {
    if (!g_pFullFileSystem) return {};
    char list[8 * K_MAX_PATH];
    list[0] = 0;
    if (g_pFullFileSystem->GetSearchPath(pathId, list, int(sizeof(list))) <= 0) return {};
    return list;
}

std::string FirstEntry(const std::string& list) { return list.substr(0, list.find(';')); }

// The length of `root` when it is a leading run of whole segments of
// `path` (case-insensitive, either separator), else 0.
size_t RootPrefixLength(const char* path, const std::string& root) {
    // Trailing separators are dropped so that the length ends on a segment. Root "C:\game\"
    // becomes "C:\game", and "c:/game/models" then matches with length 7.
    std::string base = root;
    while (!base.empty() && K_IsPathSeparator(base.back())) base.pop_back();
    if (base.empty()) return 0;
    for (size_t i = 0; i < base.size(); ++i) {
        char a = path[i], b = base[i];
        if (!a) return 0;
        if (K_IsPathSeparator(a) && K_IsPathSeparator(b)) continue;
        if (std::tolower((unsigned char)a) != std::tolower((unsigned char)b)) return 0;
    }
    // The match must end at a separator or at the end of the path; otherwise "C:\game2" would
    // count as lying under "C:\game".
    const char next = path[base.size()];
    return (!next || K_IsPathSeparator(next)) ? base.size() : 0;
}
}  // namespace

bool GamePathToContentPath(const char* path, char* out, size_t size) {
    if (!out || size == 0) return false;
    // The output is emptied before path is read, so the two must not share a buffer.
    out[0] = 0;
    if (!path) return false;
    const std::string content = FirstEntry(SearchPathList("CONTENT"));
    std::string games = SearchPathList("GAME");
    if (!content.empty()) {
        size_t start = 0;
        // Search paths are tried in order and the first that contains the path wins. An empty
        // entry has prefix length 0 and is passed over.
        while (start < games.size()) {
            size_t end = games.find(';', start);
            if (end == std::string::npos) end = games.size();
            const std::string game = games.substr(start, end - start);
            start = end + 1;
            const size_t length = RootPrefixLength(path, game);
            if (length == 0) continue;
            std::string mapped = content;
            while (!mapped.empty() && K_IsPathSeparator(mapped.back())) mapped.pop_back();
            // The remainder is empty or begins with its own separator, so none is added between
            // the two.
            mapped += path + length;
            if (!K_StrCopyBounded(out, mapped.c_str(), size)) {
                out[0] = 0;
                return false;
            }
            return true;
        }
    }
    if (!K_StrCopyBounded(out, path, size)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool GetModDirectory(const char* relative, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    const std::string mod = FirstEntry(SearchPathList("MOD"));
    if (mod.empty()) return false;
    // A null or empty relative path asks for the mod directory itself.
    const bool ok = relative && *relative ? K_ComposePath(mod.c_str(), relative, out, size)
                                          : K_StrCopyBounded(out, mod.c_str(), size);
    if (!ok) {
        out[0] = 0;
        return false;
    }
    K_FixSlashes(out, K_PATH_SEPARATOR);
    return true;
}

bool NormalizeRootedPath(char* path, size_t size) {
    if (!path || size == 0) return false;
    // Separators are unified first because the root tests below look only for a backslash.
    K_FixSlashes(path, K_PATH_SEPARATOR);
    // The root is kept as it stands; only what follows it is collapsed
    // (the collapse alone would drop a leading separator).
    size_t root = 0;
    if (std::isalpha((unsigned char)path[0]) && path[1] == ':') root = 2;
    // "C:\a" gets a root of 3 characters, "C:a" one of 2, "\a" one of 1 and "a" none.
    if (path[root] == '\\') ++root;
    if (root == 1 && path[1] == '\\') root = 2;  // "\\\\server"
    if (!K_CollapseDotSegments(path + root)) {
        path[0] = 0;
        return false;
    }
    return true;
}
