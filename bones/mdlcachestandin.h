// Stand-in for the model cache interface "MDLCache004": compiled models
// found by name through the file system's "GAME" search path. The images
// live in the model data cache (bones/modelcache.h), so a handle from here
// is the one DmeMDL shapes draw and measure with. A file that cannot be read
// or that fails ValidateStudioHeader is the error model. Nothing installs it
// by default: code that finds g_pMDLCache null treats the cache as absent
// and shows no model.
#pragma once

#include <map>
#include <string>

#include "bones/modelcache.h"
#include "bones/studiohdr_view.h"

#define MDLCACHE_INTERFACE_VERSION "MDLCache004"

// Flags of IMDLCache::Flush: -1 drops everything the cache holds for the
// handle.
constexpr int MDLCACHE_FLUSH_ALL = -1;

class IMDLCache {
public:
    virtual ~IMDLCache() = default;
    // The handle of the model file (a path relative to the GAME search path,
    // '\' or '/'); the same name gives the same handle until it is flushed.
    virtual MDLHandle_t FindMDL(const char* relativePath) = 0;
    virtual bool IsErrorModel(MDLHandle_t handle) = 0;
    // Null for the error model, an unknown handle or MDLHANDLE_INVALID.
    virtual const studiohdr_t* GetStudioHdr(MDLHandle_t handle) = 0;
    virtual const CStudioHdr* GetStudioHdrView(MDLHandle_t handle) = 0;
    // Forgets the handle's name (flags MDLCACHE_FLUSH_ALL): the next FindMDL
    // of it reads the file again and gives a new handle. The old image stays
    // in the data cache until that is reset, since shapes may still hold
    // the handle.
    virtual void Flush(MDLHandle_t handle, int flags) = 0;
};

class CMDLCacheStandIn : public IMDLCache {
public:
    CMDLCacheStandIn();
    MDLHandle_t FindMDL(const char* relativePath) override;
    bool IsErrorModel(MDLHandle_t handle) override;
    const studiohdr_t* GetStudioHdr(MDLHandle_t handle) override;
    const CStudioHdr* GetStudioHdrView(MDLHandle_t handle) override;
    void Flush(MDLHandle_t handle, int flags) override;

private:
    std::map<std::string, MDLHandle_t> m_byName;
};

// The installed cache, or null.
extern IMDLCache* g_pMDLCache;
// Installs a fresh stand-in (replacing one installed before) / removes it.
void MDLCacheStandIn_Install();
void MDLCacheStandIn_Uninstall();
