/*
 * Decides whether a block of memory can be read as a compiled model, and provides the view's
 * lookups that need more than a plain field read. The fixed header is tested first, then a
 * validator walks the sections, bones, hitboxes, names, transition nodes and extension header,
 * stopping at the first fault, whose label goes into the log. The order matters, because later
 * passes index arrays that earlier ones have bounded. A view keeps pointers into the caller's
 * buffer, so that buffer must outlive it and stay unchanged.
 */
#include "bones/studiohdr_view.h"

#include "compiler/output/records/sections.h"
#include "compiler/output/records/studioseq.h"
#include "platform/base/logging.h"

#include <cstring>

namespace {

// Records whose layout belongs to section writers that have not fixed their
// size yet are checked as runs of at least one 32-bit word each.
constexpr size_t kMinRecordBytes = 4;

// One pass over one file. It holds the span by reference, so it must not outlive it; the labels it
// returns are string literals and can be kept after it is gone.
class StudioValidator {
public:
    StudioValidator(const studiohdr_t* hdr, const RecordSpan& span) : m_hdr(hdr), m_span(span) {}

    // The first failure, or null when the file is sound.
    const char* Run();

private:
    // Offsets count from the record that holds them, not from the file's start, so the base must
    // be that very record. Passing the header for a nested run would test the wrong bytes.
    bool Array(const void* base, int32_t offset, int64_t count, size_t stride, size_t align = 4) const {
        return m_span.ContainsArray(base, offset, count, stride, align);
    }
    // Zero stands for "no text".
    bool OptionalString(const void* base, int32_t offset) const {
        return offset == 0 || m_span.StringAt(base, offset) != nullptr;
    }
    const char* Sections();
    const char* Bones();
    const char* Hitboxes();
    const char* Names();
    const char* Nodes();
    const char* ExtensionHeader();

    const studiohdr_t* m_hdr;
    const RecordSpan& m_span;
};

// Sections must come first: the other passes loop over counts and follow offsets that it has
// checked. A new check that reads a section's records belongs after it.
const char* StudioValidator::Run() {
    if (const char* why = Sections()) return why;
    if (const char* why = Bones()) return why;
    if (const char* why = Hitboxes()) return why;
    if (const char* why = Names()) return why;
    if (const char* why = Nodes()) return why;
    return ExtensionHeader();
}

const char* StudioValidator::Sections() {
    const studiohdr_t* h = m_hdr;
    struct Section {
        const char* name;
        int32_t count;
        int32_t index;
        size_t stride;
    };
    // Each row is one array hanging off the header, and its name completes the log line, as in
    // "bad hitbox sets". Rows that use kMinRecordBytes prove only four bytes per record, so
    // readers of those sections, such as the frame count code, still have to check the full
    // record.
    const Section sections[] = {
        {"bones", h->numbones, h->boneindex, sizeof(mstudiobone_t)},
        {"bone controllers", h->numbonecontrollers, h->bonecontrollerindex, sizeof(mstudiobonecontroller_t)},
        {"hitbox sets", h->numhitboxsets, h->hitboxsetindex, sizeof(mstudiohitboxset_t)},
        {"animations", h->numlocalanim, h->localanimindex, kMinRecordBytes},
        {"sequences", h->numlocalseq, h->localseqindex, size_t(STUDIO_SEQDESC_SIZE)},
        {"textures", h->numtextures, h->textureindex, kMinRecordBytes},
        {"texture folders", h->numcdtextures, h->cdtextureindex, sizeof(int32_t)},
        {"body parts", h->numbodyparts, h->bodypartindex, kMinRecordBytes},
        {"attachments", h->numlocalattachments, h->localattachmentindex, sizeof(mstudioattachment_t)},
        {"flex descriptors", h->numflexdesc, h->flexdescindex, kMinRecordBytes},
        {"flex controllers", h->numflexcontrollers, h->flexcontrollerindex, kMinRecordBytes},
        {"flex rules", h->numflexrules, h->flexruleindex, kMinRecordBytes},
        {"IK chains", h->numikchains, h->ikchainindex, sizeof(mstudioikchain_t)},
        {"mouths", h->nummouths, h->mouthindex, sizeof(mstudiomouth_t)},
        {"pose parameters", h->numlocalposeparameters, h->localposeparamindex, kMinRecordBytes},
        {"IK locks", h->numlocalikautoplaylocks, h->localikautoplaylockindex, kMinRecordBytes},
        {"include models", h->numincludemodels, h->includemodelindex, kMinRecordBytes},
        {"animation blocks", h->numanimblocks, h->animblockindex, kMinRecordBytes},
        {"flex controller UI", h->numflexcontrollerui, h->flexcontrolleruiindex, kMinRecordBytes},
    };
    for (const Section& section : sections) {
        if (!Array(h, section.index, section.count, section.stride)) return section.name;
    }
    // Both factors are 32-bit, so the product is taken in 64 bits. The signs are tested apart from
    // it because two negative counts, say -2 and -3, would give a plausible 6.
    const int64_t skinEntries = int64_t(h->numskinref) * int64_t(h->numskinfamilies);
    if (h->numskinref < 0 || h->numskinfamilies < 0 || !Array(h, h->skinindex, skinEntries, 2, 2)) {
        return "skin table";
    }
    if (h->keyvaluesize < 0) return "key values";
    if (h->keyvaluesize > 0) {
        if (!Array(h, h->keyvalueindex, h->keyvaluesize, 1, 1)) return "key values";
        const char* text = reinterpret_cast<const char*>(h) + h->keyvalueindex;
        // The block has to end in a zero byte so that reading it as text stops inside the file.
        if (text[h->keyvaluesize - 1] != 0) return "key values";
    }
    // The table holds one byte per bone, each a bone number. Every entry is tested here so that a
    // search by name can use it as an index directly; a model without bones needs no table.
    if (h->numbones > 0) {
        if (!Array(h, h->bonetablebynameindex, h->numbones, 1, 1)) return "bone table by name";
        const uint8_t* table = h->pBonetableSortedByName(0);
        for (int i = 0; i < h->numbones; ++i) {
            if (table[i] >= h->numbones) return "bone table by name";
        }
    }
    return nullptr;
}

// Checks what the bone records point to; the records themselves were bounded by Sections. The
// name, surface property and procedural data offsets are all relative to the bone.
const char* StudioValidator::Bones() {
    for (int i = 0; i < m_hdr->numbones; ++i) {
        const mstudiobone_t* bone = m_hdr->pBone(i);
        if (!OptionalString(bone, bone->sznameindex) || !OptionalString(bone, bone->surfacepropidx)) {
            return "bone names";
        }
        // -1 marks a bone without a parent, so it is the one negative value let through.
        if (bone->parent < -1 || bone->parent >= m_hdr->numbones) return "bone parents";
        // Zero means no procedural data. Otherwise only the first word is proved to be in the
        // file, as the size of the data is not known here.
        if (bone->procindex != 0 && !Array(bone, bone->procindex, 1, kMinRecordBytes)) return "procedural bones";
    }
    for (int i = 0; i < m_hdr->numbonecontrollers; ++i) {
        const int32_t bone = m_hdr->pBonecontroller(i)->bone;
        // With no bones in the model this refuses any controller, since no bone number can be in
        // range.
        if (bone < 0 || bone >= m_hdr->numbones) return "bone controllers";
    }
    return nullptr;
}

// Goes down two levels: each set's box array is bounded before its boxes are visited, and the
// names are measured from the set or box that holds them.
const char* StudioValidator::Hitboxes() {
    for (int i = 0; i < m_hdr->numhitboxsets; ++i) {
        const mstudiohitboxset_t* set = m_hdr->pHitboxSet(i);
        if (!OptionalString(set, set->sznameindex)) return "hitbox set names";
        if (!Array(set, set->hitboxindex, set->numhitboxes, sizeof(mstudiobbox_t))) return "hitboxes";
        for (int b = 0; b < set->numhitboxes; ++b) {
            const mstudiobbox_t* box = set->pHitbox(b);
            if (!OptionalString(box, box->szhitboxnameindex)) return "hitbox names";
        }
    }
    return nullptr;
}

const char* StudioValidator::Names() {
    const studiohdr_t* h = m_hdr;
    // The model name sits in a fixed array inside the header, so it needs a zero within that
    // array; without one a reader would run on into the fields that follow.
    if (std::memchr(h->name, 0, sizeof(h->name)) == nullptr) return "model name";
    if (!OptionalString(h, h->surfacepropindex) || !OptionalString(h, h->szanimblocknameindex)) {
        return "header names";
    }
    for (int i = 0; i < h->numcdtextures; ++i) {
        // The section is an array of offsets rather than records, and the strings they lead to are
        // measured from the header.
        if (!OptionalString(h, *h->pCdtextureIndex(i))) return "texture folders";
    }
    for (int i = 0; i < h->numlocalattachments; ++i) {
        const mstudioattachment_t* attachment = h->pLocalAttachment(i);
        if (!OptionalString(attachment, attachment->sznameindex)) return "attachment names";
    }
    for (int i = 0; i < h->numikchains; ++i) {
        const mstudioikchain_t* chain = h->pIKChain(i);
        if (!OptionalString(chain, chain->sznameindex)) return "IK chain names";
        // The link array hangs off its chain, so it can only be checked here, once the chain
        // records are known to be in the file.
        if (!Array(chain, chain->linkindex, chain->numlinks, sizeof(mstudioiklink_t))) return "IK links";
    }
    return nullptr;
}

const char* StudioValidator::Nodes() {
    const studiohdr_t* h = m_hdr;
    if (h->numlocalnodes < 0) return "transition nodes";
    if (h->numlocalnodes == 0) return nullptr;
    // The table has one byte for every pair of nodes: 3 nodes take 9 bytes. The square is taken in
    // 64 bits, since 70000 nodes would already overflow 32.
    const int64_t cells = int64_t(h->numlocalnodes) * int64_t(h->numlocalnodes);
    if (!Array(h, h->localnodeindex, cells, 1, 1)) return "transition table";
    if (!Array(h, h->localnodenameindex, h->numlocalnodes, sizeof(int32_t))) return "transition node names";
    for (int i = 0; i < h->numlocalnodes; ++i) {
        if (!OptionalString(h, *h->pLocalNodeNameIndex(i))) return "transition node names";
    }
    return nullptr;
}

// Handles the optional second header. Once that header is bounded, its offsets are measured from
// it and not from the main header.
const char* StudioValidator::ExtensionHeader() {
    if (m_hdr->studiohdr2index == 0) return nullptr;
    // An offset smaller than the main header would lay the second header over the first one's
    // fields. This also turns away negative offsets.
    if (m_hdr->studiohdr2index < int32_t(sizeof(studiohdr_t)) ||
        !Array(m_hdr, m_hdr->studiohdr2index, 1, sizeof(studiohdr2_t))) {
        return "extension header";
    }
    const studiohdr2_t* h2 = m_hdr->pStudioHdr2();
    if (!Array(h2, h2->srcbonetransformindex, h2->numsrcbonetransform, sizeof(mstudiosrcbonetransform_t))) {
        return "source bone transforms";
    }
    for (int i = 0; i < h2->numsrcbonetransform; ++i) {
        const mstudiosrcbonetransform_t* transform = h2->pSrcBonetransform(i);
        if (!OptionalString(transform, transform->sznameindex)) return "source bone transforms";
    }
    if (!OptionalString(h2, h2->sznameindex)) return "full model name";
    if (h2->linearboneindex != 0) {
        if (!Array(h2, h2->linearboneindex, 1, sizeof(mstudiolinearbone_t))) return "linear bones";
        const mstudiolinearbone_t* linear = h2->pLinearBones();
        const int32_t n = linear->numbones;
        // The linear copy holds the same bones as separate arrays, so its count must match the
        // header's. That lets a reader use one bone number for both forms.
        if (n != m_hdr->numbones) return "linear bones";
        const struct {
            int32_t index;
            size_t stride;
        } arrays[] = {
            {linear->flagsindex, sizeof(int32_t)},       {linear->parentindex, sizeof(int32_t)},
            {linear->posindex, sizeof(Vector)},          {linear->quatindex, sizeof(Quaternion)},
            {linear->rotindex, sizeof(RadianEuler)},     {linear->posetoboneindex, sizeof(matrix3x4_t)},
            {linear->posscaleindex, sizeof(Vector)},     {linear->rotscaleindex, sizeof(Vector)},
            {linear->qalignmentindex, sizeof(Quaternion)},
        };
        // All these arrays have n elements and start at offsets from the linear record; they
        // differ only in element size.
        for (const auto& array : arrays) {
            if (!Array(linear, array.index, n, array.stride)) return "linear bones";
        }
    }
    if (!Array(h2, h2->m_nBoneFlexDriverIndex, h2->m_nBoneFlexDriverCount, sizeof(mstudioboneflexdriver_t))) {
        return "bone flex drivers";
    }
    // Each driver has a control array of its own, measured from that driver, so bounding the
    // driver list alone would not cover it.
    for (int i = 0; i < h2->m_nBoneFlexDriverCount; ++i) {
        const mstudioboneflexdriver_t* driver = h2->pBoneFlexDriver(i);
        if (!Array(driver, driver->m_nControlIndex, driver->m_nControlCount,
                   sizeof(mstudioboneflexdrivercontrol_t))) {
            return "bone flex drivers";
        }
    }
    // This offset is measured from its own field, unlike its neighbours, and no alignment is asked
    // of the data.
    if (h2->clothoffset != 0 && !Array(&h2->clothoffset, h2->clothoffset, 1, kMinRecordBytes, 1)) return "cloth";
    if (!Array(h2, h2->bodygrouppresetindex, h2->numbodygrouppresets, kMinRecordBytes)) return "body-group presets";
    return nullptr;
}

// Called only when a file is refused, so a good file does no logging work.
LoggingChannelID_t ModelReadChannel() {
    return LoggingSystem_RegisterLoggingChannel("ModelRead", LS_MESSAGE);
}

}  // namespace

// The tests form a chain in which each makes the next possible: the size comes before any field is
// read, the alignment before the header is dereferenced, and the length before a span is built
// from it. The result is the caller's own pointer, not a copy.
const studiohdr_t* ValidateStudioHeader(const void* data, size_t size) {
    const char* why = nullptr;
    const studiohdr_t* hdr = static_cast<const studiohdr_t*>(data);
    if (data == nullptr || size < sizeof(studiohdr_t)) {
        why = "too short for a model header";
    } else if (reinterpret_cast<uintptr_t>(data) % alignof(studiohdr_t) != 0) {
        why = "buffer is not 4-byte aligned";
    } else if (hdr->id != IDSTUDIOHEADER) {
        why = "not a model file (bad magic)";
    } else if (hdr->version != STUDIO_VERSION) {
        // Testing the lower bound first also removes negative lengths, which would turn into huge
        // values in the size_t cast. A buffer longer than the stated length is accepted.
        why = "unsupported version";
    } else if (hdr->length < int32_t(sizeof(studiohdr_t)) || size_t(hdr->length) > size) {
        why = "length does not match the file";
    } else {
        // The span covers the stated length only, so an offset into spare bytes at the buffer's
        // end counts as outside the file.
        const RecordSpan span(data, size_t(hdr->length));
        if (const char* section = StudioValidator(hdr, span).Run()) {
            LoggingSystem_Log(ModelReadChannel(), LS_WARNING, "Model file refused: bad %s\n", section);
            return nullptr;
        }
        return hdr;
    }
    LoggingSystem_Log(ModelReadChannel(), LS_WARNING, "Model file refused: %s\n", why);
    return nullptr;
}

// After a refusal the header stays null and the span empty, and the accessors then answer null,
// zero or false.
CStudioHdr::CStudioHdr(const void* data, size_t size) {
    m_hdr = ValidateStudioHeader(data, size);
    if (m_hdr) m_span = RecordSpan(data, size_t(m_hdr->length));
}

const studiohdr2_t* CStudioHdr::GetStudioHdr2() const {
    return m_hdr && m_hdr->studiohdr2index ? m_hdr->pStudioHdr2() : nullptr;
}

namespace {
// Shared by the flag and activity lookups. It takes the header and span separately and accepts a
// null header, so a view without a model needs no test of its own in the callers.
const mstudioseqdesc_t* SequenceRecord(const studiohdr_t* hdr, const RecordSpan& span, int i) {
    if (!hdr || i < 0 || i >= hdr->numlocalseq) return nullptr;
    return span.ElementAt<mstudioseqdesc_t>(hdr, hdr->localseqindex, i);
}
}  // namespace

// On failure flags is left as the caller set it, so the return value must be tested before it is
// used.
bool CStudioHdr::GetSeqFlags(int i, int& flags) const {
    const mstudioseqdesc_t* seq = SequenceRecord(m_hdr, m_span, i);
    if (!seq) return false;
    flags = seq->flags;
    return true;
}

const char* CStudioHdr::pSeqActivityName(int i) const {
    const mstudioseqdesc_t* seq = SequenceRecord(m_hdr, m_span, i);
    return seq ? m_span.StringAt(seq, seq->szactivitynameindex) : nullptr;
}

const char* CStudioHdr::pSeqLabel(int i) const {
    if (!m_hdr || i < 0 || i >= m_hdr->numlocalseq) return nullptr;
    // The record's place is worked out by hand in 64 bits: sequence 2 lies two record sizes past
    // the section start. Only the label field is then fetched, not the whole record.
    const int64_t record = int64_t(m_hdr->localseqindex) + int64_t(i) * STUDIO_SEQDESC_SIZE;
    const int32_t* labelIndex = m_span.ElementAt<int32_t>(m_hdr, record + STUDIO_SEQDESC_LABEL_FIELD, 0);
    if (!labelIndex) return nullptr;
    // The label offset is relative to the start of the sequence record, not to the field that
    // holds it.
    return m_span.StringAt(reinterpret_cast<const uint8_t*>(m_hdr) + record, *labelIndex);
}
