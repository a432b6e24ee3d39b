// The model data cache: compiled model images held in memory and found by a
// 16-bit handle. Every image is validated before it gets a handle; a refused
// image (or a full cache) gives the error model, a handle with no studio
// header, so callers draw and measure nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bones/studiohdr_view.h"
#include "foundation/mathlib.h"

using MDLHandle_t = uint16_t;
constexpr MDLHandle_t MDLHANDLE_INVALID = 0xFFFF;

class CModelDataCache {
public:
    CModelDataCache();
    // Copies the image. The same name again gives the handle it already has.
    MDLHandle_t AddModel(const char* name, const void* data, size_t size);
    // Reads a .mdl file from the host (whole, in one piece).
    MDLHandle_t LoadModelFile(const char* path);
    bool IsErrorModel(MDLHandle_t handle) const;
    // Null for the error model, an unknown handle or MDLHANDLE_INVALID.
    const studiohdr_t* GetStudioHdr(MDLHandle_t handle) const;
    const CStudioHdr* GetStudioHdrView(MDLHandle_t handle) const;
    MDLHandle_t ErrorModel() const { return 0; }
    // The handle's image stays (holders may still use it), but its name no
    // longer finds it: adding the name again reads the new image.
    void ForgetName(MDLHandle_t handle);
    // Forgets every model (between compiles and tests in one process).
    void Reset();

private:
    struct Entry {
        std::string name;
        std::vector<uint32_t> words;  // the image, 4-byte aligned
        CStudioHdr view;
    };
    std::vector<std::unique_ptr<Entry>> m_entries;  // index = handle; 0 is the error model
};

CModelDataCache& ModelDataCache();
void ModelDataCache_Reset();

// The bounding box of a sequence (its record's bbmin and bbmax); zero
// corners for MDLHANDLE_INVALID, a handle without a model or a sequence
// outside the model.
void GetMdlSequenceBounds(Vector& minimum, Vector& maximum, MDLHandle_t handle, int sequence);
