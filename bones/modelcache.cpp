/*
 * Keeps validated model images in a table whose index is the handle. Loading from a path reads the
 * file and goes through the same add step as an image in memory, and each failure there ends in
 * the error model's handle. Lookups return null for handles without an image, which the sequence
 * bounds rely on.
 */
#include "bones/modelcache.h"

#include <cstdio>
#include <cstring>

#include "compiler/output/records/sections.h"
#include "platform/base/logging.h"

CModelDataCache::CModelDataCache() { Reset(); }

// Entry 0 is put back at once, since handle 0 must always be the error model. Handles and header
// pointers given out earlier no longer hold.
void CModelDataCache::Reset() {
    m_entries.clear();
    m_entries.push_back(std::make_unique<Entry>());
    m_entries.back()->name = "(error model)";
}

MDLHandle_t CModelDataCache::AddModel(const char* name, const void* data, size_t size) {
    const std::string key = name ? name : "";
    // A known name returns before the data is looked at, so new bytes are ignored until
    // ForgetName. Empty names never match, so each unnamed image gets its own entry.
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (!key.empty() && m_entries[i]->name == key) return MDLHandle_t(i);
    if (!data || size == 0) {
        Warning("Model %s is empty; using the error model\n", key.c_str());
        return ErrorModel();
    }
    // The next handle equals the table size, so the last one given is 0xFFFE and no model is ever
    // given MDLHANDLE_INVALID.
    if (m_entries.size() >= MDLHANDLE_INVALID) {
        Warning("Model cache is full; %s uses the error model\n", key.c_str());
        return ErrorModel();
    }
    auto entry = std::make_unique<Entry>();
    entry->name = key;
    entry->words.resize((size + 3) / 4, 0);
    std::memcpy(entry->words.data(), data, size);
    // Built over the entry's own copy, so the caller may free its data after the call.
    entry->view = CStudioHdr(entry->words.data(), size);
    if (!entry->view.IsValid()) {
        Warning("Model %s was refused; using the error model\n", key.c_str());
        return ErrorModel();
    }
    m_entries.push_back(std::move(entry));
    return MDLHandle_t(m_entries.size() - 1);
}

MDLHandle_t CModelDataCache::LoadModelFile(const char* path) {
    if (!path) return ErrorModel();
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        Warning("Cannot open model %s; using the error model\n", path);
        return ErrorModel();
    }
    std::vector<char> bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    // An empty file arrives with size 0 and is turned into the error model there.
    return AddModel(path, bytes.data(), bytes.size());
}

void CModelDataCache::ForgetName(MDLHandle_t handle) {
    if (handle != ErrorModel() && handle < m_entries.size()) m_entries[handle]->name.clear();
}

bool CModelDataCache::IsErrorModel(MDLHandle_t handle) const { return handle == ErrorModel(); }

const CStudioHdr* CModelDataCache::GetStudioHdrView(MDLHandle_t handle) const {
    if (handle == MDLHANDLE_INVALID || handle == ErrorModel() || handle >= m_entries.size()) return nullptr;
    // Entries are allocated singly, so this pointer survives growth of the table, but not a Reset.
    return &m_entries[handle]->view;
}

const studiohdr_t* CModelDataCache::GetStudioHdr(MDLHandle_t handle) const {
    const CStudioHdr* view = GetStudioHdrView(handle);
    return view ? view->GetRenderHdr() : nullptr;
}

CModelDataCache& ModelDataCache() {
    static CModelDataCache s_cache;
    return s_cache;
}

void ModelDataCache_Reset() { ModelDataCache().Reset(); }

void GetMdlSequenceBounds(Vector& minimum, Vector& maximum, MDLHandle_t handle, int sequence) {
    minimum = maximum = Vector(0, 0, 0);
    const CStudioHdr* view = ModelDataCache().GetStudioHdrView(handle);
    if (!view || sequence < 0 || sequence >= view->GetNumSeq()) return;
    const studiohdr_t* hdr = view->GetRenderHdr();
    const mstudioseqdesc_t* seq = view->Span().ElementAt<mstudioseqdesc_t>(hdr, hdr->localseqindex, sequence);
    // The corners are already zero, so each early return leaves a valid, empty box.
    if (!seq) return;
    minimum = seq->bbmin;
    maximum = seq->bbmax;
}
