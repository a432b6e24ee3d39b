/*
 * Serves the file-system interface from the host's disk through stdio and POSIX calls. A name has
 * its slashes normalised, is joined to the directories of its search path id, and is then matched
 * on disk component by component without regard to case. Reading takes the first directory where
 * the name resolves; writing goes to the first directory of the id and creates missing parents.
 * The search path list is the only state the object keeps, and its mutex guards just that list.
 * File handles are plain FILE pointers, so each one stays open until the caller closes it.
 */
#include "platform/filesystem/filesystem_stdio.h"

#include "platform/base/logging.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An empty path counts as missing, so the empty string of a failed lookup can be passed straight
// in. stat follows symbolic links, so a dangling link is missing too.
bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Empty pieces are dropped: "/a//b/" gives "a" and "b". The leading slash is lost here, and
// ResolveComponents puts it back.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The entry of the directory whose name matches case-insensitively; among
// several, the smallest name, so the answer does not depend on readdir order.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
    // An empty directory is the start of a relative path, which means the working directory.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* entry = ::readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // Byte order puts capitals first, so "README" wins over "readme".
        if (!any || std::strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

// Resolves the components one by one. With forWrite, the first missing
// component and all after it are kept as given.
std::string ResolveComponents(const std::string& normalized, bool forWrite, bool createDirectories) {
    std::string current = IsAbsolute(normalized) ? "/" : "";
    std::vector<std::string> parts = SplitComponents(normalized);
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = Join(current, part);
        bool last = i + 1 == parts.size();
        // An exact name needs no directory scan. Once a component is missing, nothing below it can
        // be matched, so the scan stops for the rest. For example, writing "Maps/New.txt" where
        // only "maps" exists gives "maps/New.txt".
        if (!missing && !PathExists(candidate) && part != "." && part != "..") {
            std::string actual;
            if (FindNoCase(current, part, &actual)) {
                candidate = Join(current, actual);
            } else {
                if (!forWrite) return std::string();
                missing = true;
            }
        }
        // Going left to right means each parent is there before its child is made. The last
        // component is left alone because it is the file itself. The result of mkdir is ignored; a
        // failure shows when the caller opens the path.
        if (forWrite && !last && createDirectories && !IsDir(candidate)) ::mkdir(candidate.c_str(), 0777);
        current = candidate;
    }
    return current;
}

// The position in the vector is the search order.
struct SearchPath {
    std::string dir;  // host path ending in '/'
    std::string id;
};

// A null id matches no entry, so callers for which null means every path must test for it
// themselves.
bool SameId(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// "r+" has neither letter, so it takes the reading lookup and opens only a file that already
// exists.
bool IsWriteMode(const char* options) {
    return options && (std::strchr(options, 'w') || std::strchr(options, 'a'));
}

class CFileSystemStdio final : public IFileSystem {
public:
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.clear();
    }

    // The directory is made absolute now, so a later change of working directory does not move it.
    // One that does not exist yet is still added, spelled as given.
    void AddSearchPath(const char* path, const char* pathID, SearchPathAdd_t addType) override {
        if (!path || !*path) return;
        std::string dir = FS_NormalizeSlashes(path);
        if (!IsAbsolute(dir)) {
            char cwd[4096];
            if (getcwd(cwd, sizeof(cwd))) dir = Join(cwd, dir);
        }
        std::string resolved = FS_ResolveExisting(dir);
        if (!resolved.empty()) dir = resolved;
        // Resolving may have dropped the final slash. Every stored directory needs it, since
        // lookups append the name directly and FullPathToRelativePath compares prefixes: "/game/"
        // must not match "/game2/a.txt".
        if (dir.back() != '/') dir += '/';
        std::string id = pathID ? pathID : "";
        std::lock_guard<std::mutex> lock(m_mutex);
        // A path already present keeps its place, unless it is asked to the
        // head, where it moves.
        for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
            // The same directory under two ids makes two entries; under one id it appears once.
            if (it->dir != dir || strcasecmp(it->id.c_str(), id.c_str()) != 0) continue;
            if (addType != PATH_ADD_TO_HEAD) return;
            // Erasing invalidates the iterator, so the loop must end here; no second match can
            // exist.
            m_paths.erase(it);
            break;
        }
        if (addType == PATH_ADD_TO_HEAD)
            m_paths.insert(m_paths.begin(), SearchPath{dir, id});
        else
            m_paths.push_back(SearchPath{dir, id});
    }

    bool RemoveSearchPath(const char* path, const char* pathID) override {
        if (!path) return false;
        std::string dir = FS_NormalizeSlashes(path);
        if (!dir.empty() && dir.back() != '/') dir += '/';
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
            // A null pathID accepts an entry under any id. Only the first match goes, so a
            // directory held under two ids takes two calls.
            if ((pathID == nullptr || SameId(it->id, pathID)) && it->dir == dir) {
                m_paths.erase(it);
                return true;
            }
        }
        return false;
    }

    void RemoveSearchPaths(const char* pathID) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The remaining entries keep their order, and with it their search priority. A null pathID
        // removes nothing.
        m_paths.erase(std::remove_if(m_paths.begin(), m_paths.end(),
                                     [&](const SearchPath& p) { return SameId(p.id, pathID); }),
                      m_paths.end());
    }

    void RemoveAllSearchPaths() override { Reset(); }

    int GetSearchPath(const char* pathID, char* out, int maxLength) override {
        std::string joined;
        for (const std::string& dir : Dirs(pathID)) {
            if (!joined.empty()) joined += ';';
            joined += dir;
        }
        if (!out || maxLength <= 0) return 0;
        std::snprintf(out, (size_t)maxLength, "%s", joined.c_str());
        // snprintf cuts a long list to fit, so the count is capped as well: 20 characters with
        // maxLength 8 write and return 7.
        return (int)std::min<size_t>(joined.size(), (size_t)maxLength - 1);
    }

    FileHandle_t Open(const char* fileName, const char* options, const char* pathID) override {
        if (!fileName || !*fileName || !options) return FILESYSTEM_INVALID_HANDLE;
        bool write = IsWriteMode(options);
        std::string host = write ? WritePath(fileName, pathID, true) : FindExisting(fileName, pathID);
        // fopen can succeed on a directory opened for reading, so directories are turned away
        // first.
        if (host.empty() || (!write && IsDir(host))) return FILESYSTEM_INVALID_HANDLE;
        // Text and binary are the same on the host; keep the mode as given.
        FILE* file = std::fopen(host.c_str(), options);
        return (FileHandle_t)file;
    }

    void Close(FileHandle_t file) override {
        if (file) std::fclose((FILE*)file);
    }

    int Read(void* output, int size, FileHandle_t file) override {
        if (!file || !output || size <= 0) return 0;
        // With an item size of 1, the result is a byte count, exact even for a short read.
        return (int)std::fread(output, 1, (size_t)size, (FILE*)file);
    }

    int Write(const void* input, int size, FileHandle_t file) override {
        if (!file || !input || size <= 0) return 0;
        return (int)std::fwrite(input, 1, (size_t)size, (FILE*)file);
    }

    void Seek(FileHandle_t file, int position, FileSystemSeek_t seekType) override {
        if (!file) return;
        // An unknown seek type falls back to the start of the file.
        int whence = seekType == FILESYSTEM_SEEK_CURRENT ? SEEK_CUR : seekType == FILESYSTEM_SEEK_TAIL ? SEEK_END : SEEK_SET;
        std::fseek((FILE*)file, position, whence);
    }

    unsigned Tell(FileHandle_t file) override {
        if (!file) return 0;
        long position = std::ftell((FILE*)file);
        // ftell reports failure as -1, which would turn into a huge unsigned position.
        return position < 0 ? 0u : (unsigned)position;
    }

    unsigned Size(FileHandle_t file) override {
        if (!file) return 0;
        struct stat st;
        // Asking the descriptor leaves the stream position where it was.
        if (::fstat(fileno((FILE*)file), &st) != 0) return 0;
        return (unsigned)st.st_size;
    }

    unsigned Size(const char* fileName, const char* pathID) override {
        std::string host = FindExisting(fileName, pathID);
        struct stat st;
        if (host.empty() || ::stat(host.c_str(), &st) != 0) return 0;
        return (unsigned)st.st_size;
    }

    bool EndOfFile(FileHandle_t file) override {
        if (!file) return true;
        FILE* fp = (FILE*)file;
        // stdio sets its end flag only after a read has failed. Reading one character and pushing
        // it back reports the end as soon as the last byte has been consumed.
        int c = std::fgetc(fp);
        if (c == EOF) return true;
        std::ungetc(c, fp);
        return false;
    }

    char* ReadLine(char* output, int maxChars, FileHandle_t file) override {
        if (!file || !output || maxChars <= 0) return nullptr;
        // fgets stores at most maxChars - 1 characters, so a longer line arrives in pieces, and
        // only the last of them can hold the '\n'.
        return std::fgets(output, maxChars, (FILE*)file);
    }

    bool FileExists(const char* fileName, const char* pathID) override {
        return !FindExisting(fileName, pathID).empty();
    }

    bool IsDirectory(const char* fileName, const char* pathID) override {
        return IsDir(FindExisting(fileName, pathID));
    }

    int64_t GetFileTime(const char* fileName, const char* pathID) override {
        std::string host = FindExisting(fileName, pathID);
        struct stat st;
        if (host.empty() || ::stat(host.c_str(), &st) != 0) return 0;
        return (int64_t)st.st_mtime;
    }

    bool RemoveFile(const char* fileName, const char* pathID) override {
        std::string host = FindExisting(fileName, pathID);
        return !host.empty() && std::remove(host.c_str()) == 0;
    }

    bool RenameFile(const char* oldPath, const char* newPath, const char* pathID) override {
        std::string from = FindExisting(oldPath, pathID);
        if (from.empty()) return false;
        // The old file may come from any directory of the id, but the new name lands under the
        // first, so a rename can also move the file between search paths. An existing target file
        // is replaced.
        std::string to = WritePath(newPath, pathID, true);
        return !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
    }

    void CreateDirHierarchy(const char* path, const char* pathID) override {
        if (!path) return;
        std::string host = WritePath(path, pathID, true);
        // WritePath has made every directory but the last, which is made here.
        if (!host.empty() && !IsDir(host)) ::mkdir(host.c_str(), 0777);
    }

    bool RelativePathToFullPath(const char* fileName, const char* pathID, char* out, int maxLength) override {
        if (!out || maxLength <= 0) return false;
        out[0] = 0;
        std::string host = FindExisting(fileName, pathID);
        // A path that does not fit fails instead of being cut, as a shortened path would name
        // another file. Ten characters need a maxLength of 11 for the terminator.
        if (host.empty() || host.size() >= (size_t)maxLength) return false;
        std::snprintf(out, (size_t)maxLength, "%s", host.c_str());
        return true;
    }

    bool FullPathToRelativePath(const char* fullPath, const char* pathID, char* out, int maxLength) override {
        if (!fullPath || !out || maxLength <= 0) return false;
        out[0] = 0;
        std::string full = FS_NormalizeSlashes(fullPath);
        for (const std::string& dir : Dirs(pathID)) {
            // This compares text only and does not look at the disk, so the file need not exist.
            // With "/srv/game/" registered, "/srv/Game/maps/a.txt" gives "maps/a.txt". The
            // directory itself does not match, because something must remain after the prefix.
            if (full.size() > dir.size() && strncasecmp(full.c_str(), dir.c_str(), dir.size()) == 0) {
                std::string rest = full.substr(dir.size());
                if (rest.size() >= (size_t)maxLength) return false;
                std::snprintf(out, (size_t)maxLength, "%s", rest.c_str());
                return true;
            }
        }
        return false;
    }

    PlatModule* LoadModule(const char* fileName, const char* pathID) override {
        return fileName ? Plat_LoadModule(fileName) : nullptr;
    }

private:
    // Returns copies so that callers can touch the disk without holding the lock. The mutex is not
    // recursive, so this must not be called with it held.
    std::vector<std::string> Dirs(const char* pathID) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> dirs;
        // The program's own folder holds modules, not game files: it is
        // searched only when named.
        for (const SearchPath& p : m_paths)
            if ((pathID == nullptr && !SameId(p.id, "EXECUTABLE_PATH")) || SameId(p.id, pathID)) dirs.push_back(p.dir);
        return dirs;
    }

    std::string FindExisting(const char* fileName, const char* pathID) {
        if (!fileName || !*fileName) return std::string();
        std::string name = FS_NormalizeSlashes(fileName);
        if (IsAbsolute(name)) return FS_ResolveExisting(name);
        std::vector<std::string> dirs = Dirs(pathID);
        // Without any search path a relative name is relative to the
        // working directory.
        if (dirs.empty() && pathID == nullptr) return FS_ResolveExisting(name);
        for (const std::string& dir : dirs) {
            // Each directory is resolved fully before the next, so a match differing in case in an
            // earlier directory beats an exact one in a later directory.
            std::string host = FS_ResolveExisting(dir + name);
            if (!host.empty()) return host;
        }
        return std::string();
    }

    // Existing files in later directories are not considered: appending to a file present only in
    // the second directory starts a new one under the first. With no search paths and a null id,
    // the name stays relative to the working directory.
    std::string WritePath(const char* fileName, const char* pathID, bool createDirectories) {
        if (!fileName || !*fileName) return std::string();
        std::string name = FS_NormalizeSlashes(fileName);
        if (!IsAbsolute(name)) {
            std::vector<std::string> dirs = Dirs(pathID);
            if (!dirs.empty())
                name = dirs.front() + name;
            else if (pathID != nullptr)
                return std::string();
        }
        return FS_ResolveForWrite(name, createDirectories);
    }

    std::mutex m_mutex;
    std::vector<SearchPath> m_paths;
};

CFileSystemStdio& Instance() {
    // Built on first use, so it does not depend on the order in which other files' globals are
    // initialised.
    static CFileSystemStdio instance;
    return instance;
}

}  // namespace

// Runs of either slash become one '/', including at the start, while a single trailing slash, "."
// and ".." are kept. Null gives an empty string.
std::string FS_NormalizeSlashes(const char* path) {
    std::string out;
    if (!path) return out;
    for (const char* p = path; *p; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

std::string FS_ResolveExisting(const std::string& path) {
    if (path.empty()) return std::string();
    std::string normalized = FS_NormalizeSlashes(path.c_str());
    // The spelling as given wins if it exists, which also saves the walk through the components.
    if (PathExists(normalized)) return normalized;
    return ResolveComponents(normalized, false, false);
}

// The result need not exist; it is empty only for an empty path.
std::string FS_ResolveForWrite(const std::string& path, bool createDirectories) {
    if (path.empty()) return std::string();
    return ResolveComponents(FS_NormalizeSlashes(path.c_str()), true, createDirectories);
}

// The object is static, so callers must not delete it.
IFileSystem* FileSystemStdio() { return &Instance(); }

// Forgets the search paths only; open files stay open.
void FileSystemStdio_Reset() { Instance().Reset(); }

void* FileSystemStdio_CreateInterface(const char* name, int* returnCode) {
    if (name && std::strcmp(name, FILESYSTEM_INTERFACE_VERSION) == 0) {
        if (returnCode) *returnCode = IFACE_OK;
        // The pointer becomes void* from IFileSystem*, so the receiver must cast it back to
        // exactly that type.
        return FileSystemStdio();
    }
    if (returnCode) *returnCode = IFACE_FAILED;
    return nullptr;
}

void FileSystemStdio_RegisterModule() { Plat_RegisterModule(FILESYSTEM_MODULE_NAME, FileSystemStdio_CreateInterface); }
