/*
 * Finds models by name and hands out handles into the shared model data cache. A lookup normalises
 * the path, tries the name map, and only then reads the file and passes its bytes to the data
 * cache, remembering whatever handle comes back. The map is the only state kept here; header
 * queries go straight to the data cache.
 */
#include "bones/mdlcachestandin.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

IMDLCache* g_pMDLCache = nullptr;

namespace {

// Largest model file read: the writer's buffer is 32 MiB.
constexpr unsigned kMaxModelFileBytes = 64u << 20;

// Folds backslashes and ASCII capitals so that spellings of one path share a map entry:
// "Models\Box.MDL" becomes "models/box.mdl". Null gives an empty name.
std::string NormalisedName(const char* path) {
    std::string name = path ? path : "";
    for (char& c : name) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return name;
}

// The whole file through the GAME search path (the host file system when no
// file system is connected); false when it cannot be read.
bool ReadGameFile(const std::string& name, std::vector<uint32_t>& words, size_t& size) {
    std::vector<char> bytes;
    if (g_pFullFileSystem) {
        FileHandle_t file = g_pFullFileSystem->Open(name.c_str(), "rb", "GAME");
        if (!file) return false;
        const unsigned length = g_pFullFileSystem->Size(file);
        // Checked before the buffer is sized, which also keeps the length within the int that Read
        // takes.
        if (length > kMaxModelFileBytes) {
            g_pFullFileSystem->Close(file);
            return false;
        }
        bytes.resize(length);
        const int got = length ? g_pFullFileSystem->Read(bytes.data(), int(length), file) : 0;
        g_pFullFileSystem->Close(file);
        if (got != int(length)) return false;
    } else {
        FILE* file = std::fopen(name.c_str(), "rb");
        if (!file) return false;
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
            // Stops at most one buffer past the limit; the size test after the close then turns
            // this into a failure.
            if (bytes.size() > kMaxModelFileBytes) break;
        }
        std::fclose(file);
        if (bytes.size() > kMaxModelFileBytes) return false;
    }
    size = bytes.size();
    // Rounds up to whole words and zeroes the padding: 10 bytes take 3 words, while size stays 10.
    words.assign((size + 3) / 4, 0);
    if (size) std::memcpy(words.data(), bytes.data(), size);
    return true;
}

}  // namespace

CMDLCacheStandIn::CMDLCacheStandIn() = default;

MDLHandle_t CMDLCacheStandIn::FindMDL(const char* relativePath) {
    if (!relativePath || !*relativePath) return MDLHANDLE_INVALID;
    const std::string name = NormalisedName(relativePath);
    if (auto it = m_byName.find(name); it != m_byName.end()) return it->second;
    std::vector<uint32_t> words;
    size_t size = 0;
    // The error model stands unless the read succeeds. It is stored under the name as well, so a
    // missing file is tried and warned about once, not on each lookup, until it is flushed.
    MDLHandle_t handle = ModelDataCache().ErrorModel();
    if (ReadGameFile(name, words, size))
        handle = ModelDataCache().AddModel(name.c_str(), words.data(), size);
    else
        Warning("Cannot read model %s; using the error model\n", name.c_str());
    m_byName[name] = handle;
    return handle;
}

bool CMDLCacheStandIn::IsErrorModel(MDLHandle_t handle) { return ModelDataCache().IsErrorModel(handle); }

const CStudioHdr* CMDLCacheStandIn::GetStudioHdrView(MDLHandle_t handle) {
    return ModelDataCache().GetStudioHdrView(handle);
}

const studiohdr_t* CMDLCacheStandIn::GetStudioHdr(MDLHandle_t handle) { return ModelDataCache().GetStudioHdr(handle); }

// Both name tables must let go of the handle. If the data cache kept the name, AddModel would
// return the old handle and ignore the newly read bytes.
void CMDLCacheStandIn::Flush(MDLHandle_t handle, int flags) {
    if (flags != MDLCACHE_FLUSH_ALL) return;
    // A flushed model is read again on its next lookup (it may have been
    // compiled anew); shapes holding the old handle keep the old image.
    ModelDataCache().ForgetName(handle);
    // The whole map is walked because several names can share a handle: flushing the error model
    // drops every name that failed to load.
    for (auto it = m_byName.begin(); it != m_byName.end();) {
        if (it->second == handle)
            it = m_byName.erase(it);
        else
            ++it;
    }
}

void MDLCacheStandIn_Install() {
    MDLCacheStandIn_Uninstall();
    g_pMDLCache = new CMDLCacheStandIn();
}

void MDLCacheStandIn_Uninstall() {
    delete g_pMDLCache;
    g_pMDLCache = nullptr;
}
