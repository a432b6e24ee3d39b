// Read view of a compiled model held in memory. A CStudioHdr is only made
// over a buffer that passed ValidateStudioHeader, so its accessors can
// follow the file's offsets; out-of-range indices give null, never a read
// outside the buffer.
#pragma once

#include "compiler/output/records/recordspan.h"
#include "compiler/output/records/studiohdr.h"

#include <cstddef>
#include <cstdint>

// Checks an untrusted .mdl image: magic "IDST", version 49, a length that
// fits in size, and every section that the header and the extension header
// name (counts, offsets, names, nested runs such as hitbox sets' boxes)
// inside the first `length` bytes, records 4-byte aligned. Returns the
// header, or null (with the reason logged) when the file is refused. The
// buffer must start on a 4-byte boundary.
const studiohdr_t* ValidateStudioHeader(const void* data, size_t size);

class CStudioHdr {
public:
    CStudioHdr() = default;
    // Validates data; IsValid() is false when the file was refused.
    CStudioHdr(const void* data, size_t size);

    bool IsValid() const { return m_hdr != nullptr; }
    const studiohdr_t* GetRenderHdr() const { return m_hdr; }
    // Null when the model has no extension header.
    const studiohdr2_t* GetStudioHdr2() const;
    // The file's bytes (its `length`, not the whole buffer it came in).
    const RecordSpan& Span() const { return m_span; }

    const char* pszName() const { return m_hdr ? m_hdr->pszName() : nullptr; }
    int numbones() const { return m_hdr ? m_hdr->numbones : 0; }
    const mstudiobone_t* pBone(int i) const { return m_hdr ? m_hdr->pBone(i, m_span) : nullptr; }
    int numbonecontrollers() const { return m_hdr ? m_hdr->numbonecontrollers : 0; }
    const mstudiobonecontroller_t* pBonecontroller(int i) const {
        return m_hdr ? m_hdr->pBonecontroller(i, m_span) : nullptr;
    }
    int GetNumAttachments() const { return m_hdr ? m_hdr->numlocalattachments : 0; }
    const mstudioattachment_t* pAttachment(int i) const {
        return m_hdr ? m_hdr->pLocalAttachment(i, m_span) : nullptr;
    }
    int numhitboxsets() const { return m_hdr ? m_hdr->numhitboxsets : 0; }
    const mstudiohitboxset_t* pHitboxSet(int i) const { return m_hdr ? m_hdr->pHitboxSet(i, m_span) : nullptr; }

    int GetNumSeq() const { return m_hdr ? m_hdr->SequenceCount() : 0; }
    // Label of sequence i, read through its sequence record; null when i is
    // out of range or the label does not lie in the file.
    const char* pSeqLabel(int i) const;
    // Flags of sequence i; false when i is out of range or its record does
    // not lie in the file.
    bool GetSeqFlags(int i, int& flags) const;
    // Activity name of sequence i; null as for the label.
    const char* pSeqActivityName(int i) const;

private:
    const studiohdr_t* m_hdr = nullptr;
    RecordSpan m_span{nullptr, 0};
};
