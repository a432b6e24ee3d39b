// The file-system module's interface ("KFileSystem017"): files found through
// named search paths (GAME, MOD, CONTENT, EXECUTABLE_PATH …). Paths handed in
// may use '\' or '/' and any letter case; the stand-in resolves them on the
// host's case-sensitive file system.
#pragma once

#include <cstdint>

struct PlatModule;

#define FILESYSTEM_INTERFACE_VERSION "KFileSystem017"
#define FILESYSTEM_MODULE_NAME "archivum_stdio.dll"

using FileHandle_t = void*;
constexpr FileHandle_t FILESYSTEM_INVALID_HANDLE = nullptr;

enum SearchPathAdd_t { PATH_ADD_TO_HEAD, PATH_ADD_TO_TAIL };
enum FileSystemSeek_t { FILESYSTEM_SEEK_HEAD = 0, FILESYSTEM_SEEK_CURRENT = 1, FILESYSTEM_SEEK_TAIL = 2 };

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // Search paths: several directories may share one path id; a null path
    // id in the calls below means every search path, in order, except those
    // of EXECUTABLE_PATH (searched only when named). An absolute file name
    // ignores the search paths.
    virtual void AddSearchPath(const char* path, const char* pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) = 0;
    virtual bool RemoveSearchPath(const char* path, const char* pathID) = 0;
    virtual void RemoveSearchPaths(const char* pathID) = 0;
    virtual void RemoveAllSearchPaths() = 0;
    // The directories of a path id joined by ';', each ending in '/';
    // returns the length written (0 when there is none).
    virtual int GetSearchPath(const char* pathID, char* out, int maxLength) = 0;

    // Options as for fopen ("rb", "wb", "rt", "a" …). Opening for writing
    // creates the file under the first directory of the path id.
    virtual FileHandle_t Open(const char* fileName, const char* options, const char* pathID = nullptr) = 0;
    virtual void Close(FileHandle_t file) = 0;
    virtual int Read(void* output, int size, FileHandle_t file) = 0;
    virtual int Write(const void* input, int size, FileHandle_t file) = 0;
    virtual void Seek(FileHandle_t file, int position, FileSystemSeek_t seekType) = 0;
    virtual unsigned Tell(FileHandle_t file) = 0;
    virtual unsigned Size(FileHandle_t file) = 0;
    virtual unsigned Size(const char* fileName, const char* pathID = nullptr) = 0;
    virtual bool EndOfFile(FileHandle_t file) = 0;
    // Reads one line (with its '\n') into the buffer; null at the end.
    virtual char* ReadLine(char* output, int maxChars, FileHandle_t file) = 0;

    virtual bool FileExists(const char* fileName, const char* pathID = nullptr) = 0;
    virtual bool IsDirectory(const char* fileName, const char* pathID = nullptr) = 0;
    // Modification time in seconds since the epoch, 0 when missing.
    virtual int64_t GetFileTime(const char* fileName, const char* pathID = nullptr) = 0;
    virtual bool RemoveFile(const char* fileName, const char* pathID = nullptr) = 0;
    virtual bool RenameFile(const char* oldPath, const char* newPath, const char* pathID = nullptr) = 0;
    virtual void CreateDirHierarchy(const char* path, const char* pathID = nullptr) = 0;

    // Host path of an existing file found through the search paths.
    virtual bool RelativePathToFullPath(const char* fileName, const char* pathID, char* out, int maxLength) = 0;
    // The file name relative to the first directory of the path id that holds it.
    virtual bool FullPathToRelativePath(const char* fullPath, const char* pathID, char* out, int maxLength) = 0;

    // Loads a module by file name as if from the directories of the path id;
    // modules live in the in-process module table, so only the base name
    // counts. Null when there is no such module.
    virtual PlatModule* LoadModule(const char* fileName, const char* pathID = nullptr) = 0;
};

// The process's file system once the application has connected it; null
// before. Callers that find it null use the host file system directly.
extern IFileSystem* g_pFullFileSystem;
