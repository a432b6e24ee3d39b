// The first line of a DMX file: "<!-- dmx encoding NAME N format NAME N -->"
// or one of the legacy "<!-- DMXVersion TEXT -->" lines.
#include <cstdio>
#include <cstring>

#include "datamodel/dmserializers.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"

namespace {

// The legacy version texts and the encoding each stands for.
struct LegacyEncoding {
    // Compared with the start of the version text only, so the number after the "v" may be
    // anything.
    const char* prefix;
    const char* encoding;
};
// With these rows "qmv_v1" gives the encoding "binary", and "keyvalues2_flat_v1" gives
// "keyvalues2_flat". No prefix is the start of another, so the order of the rows does not matter.
constexpr LegacyEncoding kLegacyEncodings[] = {
    {"binary_v", "binary"},
    {"qmv_v", "binary"},
    {"keyvalues2_flat_v", "keyvalues2_flat"},
    {"keyvalues2_v", "keyvalues2"},
};

// Keeps the whole version text as the format name, because the registry later looks up a legacy
// updater by it. The format version becomes -1, as the line has none.
bool ParseLegacyHeader(const char* line, DmxHeader_t* header) {
    static const char kLegacy[] = "<!-- DMXVersion";
    if (std::strncmp(line, kLegacy, sizeof(kLegacy) - 1) != 0) return false;
    char version[DMX_MAX_FORMAT_NAME_MAX_LENGTH] = {};
    if (std::sscanf(line + sizeof(kLegacy) - 1, " %63s", version) != 1) return false;
    for (const LegacyEncoding& legacy : kLegacyEncodings) {
        if (std::strncmp(version, legacy.prefix, std::strlen(legacy.prefix)) != 0) continue;
        std::snprintf(header->encodingName, sizeof(header->encodingName), "%s", legacy.encoding);
        std::snprintf(header->formatName, sizeof(header->formatName), "%s", version);
        header->nEncodingVersion = 0;
        header->nFormatVersion = -1;
        header->bLegacy = true;
        return true;
    }
    return false;
}

// Fills a local header first, so a line that matches only in part leaves the caller's header
// untouched. All four fields must be present.
bool ParseHeader(const char* line, DmxHeader_t* header) {
    static const char kPrefix[] = "<!-- dmx";
    if (std::strncmp(line, kPrefix, sizeof(kPrefix) - 1) != 0) return false;
    DmxHeader_t parsed;
    if (std::sscanf(line + sizeof(kPrefix) - 1, " encoding %63s %d format %63s %d", parsed.encodingName,
                    &parsed.nEncodingVersion, parsed.formatName, &parsed.nFormatVersion) != 4)
        return false;
    *header = parsed;
    return true;
}

}  // namespace

bool ReadDMXHeader(CUtlBuffer& buf, DmxHeader_t* header) {
    // On failure the position returns here, so a caller can try the same bytes in another way.
    const int start = buf.TellGet();
    const bool wasText = buf.IsText();
    const bool hadCRLF = buf.ContainsCRLF();
    // Text mode is only for the header. The caller's mode comes back at the end on both paths.
    buf.SetBufferType(true, hadCRLF);

    char line[DMX_MAX_HEADER_LENGTH + 1] = {};
    // The line is read by hand: a binary body may follow without a line end
    // and must not be consumed past the header's bound.
    const int available = buf.GetBytesRemaining();
    const char* text = available > 0 ? static_cast<const char*>(buf.PeekGet(available, 0)) : nullptr;
    int length = 0;
    bool ok = false;
    if (text) {
        while (length < available && length < DMX_MAX_HEADER_LENGTH && text[length] != '\n' && text[length] != '\0')
            ++length;
        std::memcpy(line, text, size_t(length));
        line[length] = '\0';
        DmxHeader_t parsed;
        // The comparison is case-sensitive, so "<!-- dmx" and "<!-- DMXVersion" cannot be
        // confused.
        if (ParseHeader(line, &parsed) || ParseLegacyHeader(line, &parsed)) {
            if (header) *header = parsed;
            ok = true;
        }
    }
    if (ok) {
        int consumed = length;
        // The line end belongs to the header and is skipped if present. A zero is left in place,
        // since a binary load looks for it next.
        if (consumed < available && text[consumed] == '\n') ++consumed;
        buf.SeekGet(CUtlBuffer::SEEK_HEAD, start + consumed);
    } else {
        buf.SeekGet(CUtlBuffer::SEEK_HEAD, start);
    }
    buf.SetBufferType(wasText, hadCRLF);
    return ok;
}

void WriteDMXHeader(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                    int formatVersion) {
    char line[2 * DMX_MAX_HEADER_LENGTH];
    const int n = std::snprintf(line, sizeof(line), "%s encoding %s %d format %s %d %s\n", "<!-- dmx", encodingName,
                                encodingVersion, formatName, formatVersion, "-->");
    // A binary target also gets a zero after the line. The reader searches for that byte to find
    // the start of the body.
    if (buf.IsText()) {
        buf.PutString(line);
    } else {
        // snprintf returns the length it wanted, not what it stored, so a cut line is limited to
        // the buffer less its terminator.
        buf.Put(line, n < int(sizeof(line)) ? n : int(sizeof(line)) - 1);
        buf.PutChar('\0');
    }
}
