/*
 * Loads and stores whole files in one call, through g_pFullFileSystem when it is set and through C
 * stdio otherwise. Both read paths open, measure, allocate one byte more than the size, read and
 * close, and hand the buffer out only once the full count has arrived. Reading reports failure by
 * its return value, while writing reports it through Error.
 */
#include "foundation/cmdlib.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

namespace {

// Through new, so that a large file's buffer lands on large pages as the
// compiler's other big blocks do.
char* NewFileBuffer(size_t bytes) { return static_cast<char*>(::operator new(bytes, std::nothrow)); }

}  // namespace

// Pairs with the plain operator new in NewFileBuffer, so these buffers must not go to free or
// delete[].
void CmdLib_FreeFileBuffer(void* buffer) { ::operator delete(buffer); }

int CmdLib_ReadWholeFile(const char* path, void** outBuffer) {
    // Cleared first, so that each early return leaves null behind. An empty file also returns 0
    // but with a non-null buffer holding just the terminator, which tells it apart from a failure.
    if (outBuffer) *outBuffer = nullptr;
    if (!path || !outBuffer) return 0;

    if (IFileSystem* fileSystem = g_pFullFileSystem) {
        FileHandle_t file = fileSystem->Open(path, "rb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) return 0;
        const unsigned size = fileSystem->Size(file);
        // The size has to fit the int result, so 0x7FFFFFFE bytes is the largest file accepted.
        if (size >= 0x7FFFFFFFu) {
            fileSystem->Close(file);
            return 0;
        }
        char* buffer = NewFileBuffer(size_t(size) + 1);
        if (!buffer) {
            fileSystem->Close(file);
            return 0;
        }
        const int read = size ? fileSystem->Read(buffer, static_cast<int>(size), file) : 0;
        fileSystem->Close(file);
        if (read != static_cast<int>(size)) {
            CmdLib_FreeFileBuffer(buffer);
            return 0;
        }
        buffer[size] = '\0';
        *outBuffer = buffer;
        return static_cast<int>(size);
    }

    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    // Stays -1 when the seek to the end fails, so that case and a failing ftell are both caught by
    // the size < 0 test.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || size >= 0x7FFFFFFFL || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    char* buffer = NewFileBuffer(static_cast<size_t>(size) + 1);
    if (!buffer) {
        std::fclose(file);
        return 0;
    }
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (read != static_cast<size_t>(size)) {
        CmdLib_FreeFileBuffer(buffer);
        return 0;
    }
    buffer[size] = '\0';
    *outBuffer = buffer;
    return static_cast<int>(size);
}

void CmdLib_WriteWholeFile(const char* path, const void* data, int size) {
    if (!path) path = "";
    // A negative size counts as 0: the file is still created or truncated, and data is not read.
    if (size < 0) size = 0;
    if (IFileSystem* fileSystem = g_pFullFileSystem) {
        FileHandle_t file = fileSystem->Open(path, "wb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) Error("Error opening %s! (Check for write enable)\n", path);
        const int written = size ? fileSystem->Write(data, size, file) : 0;
        fileSystem->Close(file);
        if (written != size) Error("File write failure");
        return;
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) Error("Error opening %s! (Check for write enable)\n", path);
    const size_t written = size ? std::fwrite(data, 1, static_cast<size_t>(size), file) : 0;
    // A full disk may only show when the buffered bytes are flushed.
    const bool closed = std::fclose(file) == 0;
    if (written != static_cast<size_t>(size) || !closed) Error("File write failure");
}
