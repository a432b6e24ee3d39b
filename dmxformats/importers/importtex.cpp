// Texture configuration ("tex_kiln1"): one option per line ("nomip 1"),
// read into a "DmePrecompiledTexture" element with processor elements. No
// writer: the format is only read.
#include <cstring>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Turns lines of option text into one texture element. ReadToken takes a key and a value off each
// line, and ApplyOption writes them either to the texture or to member variables. Those members
// wait until the last line is read, because the mipmap processor they configure is built only
// then. A single static object does all the reading, so the members are reset at the start of each
// read, and reads must not overlap.
constexpr int kMaxLine = 2048;

// A token: quoted text to the next quote, or a run up to a space or tab.
// Empty or unterminated tokens count as none.
bool ReadToken(const char*& p, std::string& token) {
    token.clear();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '"') {
        // The quoted form is the way to get spaces into a token. An unterminated quote returns
        // false.
        const char* close = std::strchr(p + 1, '"');
        if (!close) return false;
        token.assign(p + 1, close);
        // Reading resumes right behind the closing quote, so "nomip"1 yields nomip and then 1
        // without a space between them.
        p = close + 1;
    } else {
        // A quote inside an unquoted run is an ordinary character, so nomip"1" is one token and
        // leaves no value.
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        token.assign(start, p);
    }
    return !token.empty();
}

class CImportTex final : public IDmSerializer {
public:
    const char* EncodingName() const override { return "tex_kiln1"; }
    const char* Description() const override { return "Ostra Texture Configuration File"; }
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return false; }
    int CurrentVersion() const override { return 0; }
    const char* ImportedFormatName() const override { return "tex"; }
    int ImportedFormatVersion() const override { return 1; }

    bool Serialize(CUtlBuffer&, CDmElement*) override { return false; }

    // With a non-null root, each failure leaves *root null; the texture is handed over only after
    // the whole text has been read.
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t idConflictResolution,
                     CDmElement** root) override {
        if (!root) return false;
        *root = nullptr;
        // The object outlives the read, so options of the previous file would otherwise carry over
        // into this one.
        m_bNoNice = false;
        m_bAlphaTest = false;
        m_flAlphaThreshold = 0.0f;
        m_flAlphaHiFreqThreshold = 0.0f;
        // Must be set before the first Create, which puts its elements into this file.
        m_FileId = fileId;

        CDmElement* texture = Create("DmePrecompiledTexture", "root");
        if (!texture) return false;
        // No option writes this attribute; it starts and stays a placeholder while the options are
        // applied.
        texture->SetValueString("imageFileName", "__unspecified_texture");

        std::string error;
        char line[kMaxLine];
        while (buf.GetBytesRemaining() > 0 && buf.ReadLine(line, kMaxLine)) {
            // strcspn gives the index of the first #, line end or terminator, so the write stays
            // inside the string. Quotes do not protect # or //, since both cuts come before the
            // tokens are read.
            line[std::strcspn(line, "#\n\r")] = '\0';
            if (char* comment = std::strstr(line, "//")) *comment = '\0';
            const char* p = line;
            std::string key, value;
            // Blank lines and lines holding just a comment end here without an error.
            if (!ReadToken(p, key)) continue;
            // A key without a value stops the reading and fails the whole import, unlike an
            // unknown key, which is only warned about. Text after the second token is ignored.
            if (!ReadToken(p, value)) {
                error = "parameter " + key + " has no value";
                break;
            }
            ApplyOption(texture, key.c_str(), value.c_str());
        }
        if (!error.empty()) {
            Warning("Error importing txt file! %s\n", error.c_str());
            return false;
        }

        // Decided after the loop because the options may come in any order. Both flags are needed
        // to drop the mipmaps: nomip 1 with nolod 0 still gets the processor. It also lands behind
        // any processor that numchannels added.
        if (!(texture->GetValueBool("noMip") && texture->GetValueBool("noLod"))) {
            CDmElement* mipmaps = AddProcessor(texture, "DmeTP_ComputeMipmaps", "computeMipmaps");
            if (mipmaps) {
                mipmaps->SetValueBool("noNiceFiltering", m_bNoNice);
                mipmaps->SetValueBool("alphaTestDownsampling", m_bAlphaTest);
                mipmaps->SetValueFloat("alphaTestDownsampleThreshhold", m_flAlphaThreshold);
                mipmaps->SetValueFloat("alphaTestDownsampleHiFreqThreshhold", m_flAlphaHiFreqThreshold);
            }
        }

        *root = texture;
        if (!g_pDmSerializers->UpdateUnserializedElements(formatName, formatVersion, fileId, idConflictResolution,
                                                          root)) {
            *root = nullptr;
            return false;
        }
        return true;
    }

private:
    CDmElement* Create(const char* typeName, const char* name) {
        return g_pDataModel->GetElement(g_pDataModel->CreateElement(typeName, name, m_FileId));
    }

    // The array is obtained first, so no processor is created that nothing refers to. The result
    // may be null, and callers check it.
    CDmElement* AddProcessor(CDmElement* texture, const char* typeName, const char* name) {
        CDmAttribute* processors = texture->AddAttribute("processors", AT_ELEMENT_ARRAY);
        CDmElement* processor = processors ? Create(typeName, name) : nullptr;
        if (processor) CDmArrayAttributeOp<DmElementHandle_t>(processors).AddToTail(processor->GetHandle());
        return processor;
    }

    // Keys match in any letter case. A repeated key overwrites its earlier value, except
    // numchannels, which adds another processor each time.
    void ApplyOption(CDmElement* texture, const char* key, const char* value) {
        const int v = int(ImportAtoL(value));
        auto is = [key](const char* name) { return K_StrCompareNoCase(key, name) == 0; };
        if (is("startframe")) {
            texture->SetValueInt("startFrame", v);
        } else if (is("endframe")) {
            texture->SetValueInt("endFrame", v);
        } else if (is("cubemap")) {
            texture->SetValueInt("textureType", v != 0 ? 1 : 0);
        } else if (is("volumetexture")) {
            texture->SetValueInt("volumeTextureDepth", v);
        } else if (is("clamps")) {
            texture->SetValueBool("clamps", v != 0);
        } else if (is("clampt")) {
            texture->SetValueBool("clampt", v != 0);
        } else if (is("clampu")) {
            texture->SetValueBool("clampu", v != 0);
        } else if (is("nodebug")) {
            texture->SetValueBool("noDebugOverride", v != 0);
        } else if (is("pointsample")) {
            // The three filter options share one attribute, and a zero leaves it alone. So
            // trilinear 1 followed by pointsample 1 ends as 4, and a later pointsample 0 does not
            // undo that.
            if (v != 0) texture->SetValueInt("filterType", 4);
        } else if (is("trilinear")) {
            if (v != 0) texture->SetValueInt("filterType", 2);
        } else if (is("anisotropic")) {
            if (v != 0) texture->SetValueInt("filterType", 1);
        } else if (is("nomip")) {
            texture->SetValueBool("noMip", v != 0);
        } else if (is("nolod")) {
            texture->SetValueBool("noLod", v != 0);
        } else if (is("nonice")) {
            // Kept in a member because the mipmap processor does not exist yet.
            m_bNoNice = v != 0;
        } else if (is("alphatest")) {
            m_bAlphaTest = v != 0;
        } else if (is("alphatest_threshhold")) {
            // Parsed from the text again, as v has already lost the fraction.
            m_flAlphaThreshold = ImportAtoF(value);
        } else if (is("alphatest_hifreq_threshhold")) {
            m_flAlphaHiFreqThreshold = ImportAtoF(value);
        } else if (is("dxt5")) {
            texture->SetValueBool("hintDxt5Compression", v != 0);
        } else if (is("nocompress")) {
            texture->SetValueBool("noCompression", v != 0);
        } else if (is("numchannels")) {
            if (CDmElement* channels = AddProcessor(texture, "DmeTP_ChangeColorChannels", "changeColorChannels"))
                channels->SetValueInt("maxChannels", v);
        } else {
            Warning("unrecognized option in text file - %s\n", key);
        }
    }

    bool m_bNoNice = false;
    bool m_bAlphaTest = false;
    float m_flAlphaThreshold = 0.0f;
    float m_flAlphaHiFreqThreshold = 0.0f;
    DmFileId_t m_FileId = DMFILEID_INVALID;
};

}  // namespace

// Every call returns the same object, built on the first call; the caller does not own it.
IDmSerializer* GetTexImporter() {
    static CImportTex s_Importer;
    return &s_Importer;
}
