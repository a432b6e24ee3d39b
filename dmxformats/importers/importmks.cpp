// Make-sheet files ("mks"): line commands that describe texture sheets
// (sequences of frames, each frame a set of images shown for a time, packed
// in one channel mode), read into a "DmeAmalgamatedTexture" tree. A texture
// configuration file beside it (same name, extension "txt") is read too and
// attached as "textureCompileSettings".
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

namespace {

constexpr int kMaxLine = 4096;
constexpr size_t kMaxSettingsPath = 260;

enum PackMode_t { PACK_FLAT = 1, PACK_RGB_ALPHA = 2 };
enum SequenceType_t { SEQUENCE_RGBA = 0, SEQUENCE_RGB = 1, SEQUENCE_ALPHA = 2 };

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        const size_t end = line.find(' ', pos);
        const size_t stop = end == std::string::npos ? line.size() : end;
        if (stop > pos) words.push_back(line.substr(pos, stop - pos));
        pos = stop;
    }
    return words;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void Append(CDmAttribute* array, const CDmElement* element) {
    CDmArrayAttributeOp<DmElementHandle_t>(array).AddToTail(element->GetHandle());
}

bool SettingsFileExists(const char* path) {
    if (g_pFullFileSystem) return g_pFullFileSystem->FileExists(path, nullptr);
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

class CImportMKS final : public IDmSerializer {
public:
    const char* EncodingName() const override { return "mks"; }
    const char* Description() const override { return "Ostra Make Sheet File"; }
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return false; }
    int CurrentVersion() const override { return 0; }
    const char* ImportedFormatName() const override { return "mks"; }
    int ImportedFormatVersion() const override { return 1; }

    bool Serialize(CUtlBuffer& buf, CDmElement*) override {
        buf.PutString("{\n");
        buf.PutString("}\n");
        return true;
    }

    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t idConflictResolution,
                     CDmElement** root) override {
        if (!root) return false;
        *root = nullptr;
        // The settings file beside a make-sheet file may itself claim to be
        // one (by its header): a nested read would overwrite this read's
        // state and could go on without end.
        if (m_bReading) {
            Warning("Make-sheet file read while another is being read\n");
            return false;
        }
        m_bReading = true;
        const bool ok = Read(buf, formatName, formatVersion, fileId, idConflictResolution, root);
        m_bReading = false;
        m_Images.clear();
        return ok;
    }

private:
    bool Read(CUtlBuffer& buf, const char* formatName, int formatVersion, DmFileId_t fileId,
              DmConflictResolution_t mode, CDmElement** root) {
        m_FileId = fileId;
        m_pRoot = nullptr;
        m_pCurrentSequence = nullptr;
        m_nSequenceCount = 0;
        m_nLine = 0;
        m_Images.clear();

        m_pRoot = Create("DmeAmalgamatedTexture", "CDmeAmalgamatedTexture");
        if (!m_pRoot || !m_pRoot->AddAttribute("images", AT_ELEMENT_ARRAY) || !m_pRoot->SetValueInt("packmode", 1) ||
            !m_pRoot->SetValueInt("width", 0) || !m_pRoot->SetValueInt("height", 0))
            return false;
        *root = m_pRoot;
        if (!SetPackMode(PACK_FLAT)) return false;

        char raw[kMaxLine];
        while (buf.GetBytesRemaining() > 0 && buf.ReadLine(raw, kMaxLine)) {
            ++m_nLine;
            raw[std::strcspn(raw, "\n")] = '\0';
            if (char* comment = std::strstr(raw, "//")) *comment = '\0';
            const char* start = raw;
            while (*start == ' ' || *start == '\t') ++start;
            if (!*start) continue;
            std::string line(start);
            for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
            std::vector<std::string> words = SplitWords(line);
            if (words.size() == 4 && StartsWith(words[0], "ga_frame")) {
                const std::string& a = words[1];
                words =
                    SplitWords("frame " + a + "{r=0}," + a + "{g=a}," + a + "{b=0}," + words[2] + "{a=a} " + words[3]);
            }
            if (!RunCommand(line, words)) return false;
        }

        if (!ReadSettingsFile(fileId)) return false;
        return g_pDmSerializers->UpdateUnserializedElements(formatName, formatVersion, fileId, mode, root);
    }

    bool RunCommand(const std::string& line, const std::vector<std::string>& words) {
        if (words.size() == 1 && words[0] == "loop") {
            if (m_pCurrentSequence)
                m_pCurrentSequence->SetValueBool("clamp", false);
            else
                Warning("Attempting to set clamp when there is no current sequence!\n");
            return true;
        }
        if (words.size() == 2 && words[0] == "packmode") {
            int mode;
            if (words[1] == "flat" || words[1] == "rgba") {
                mode = PACK_FLAT;
            } else if (words[1] == "rgb+a") {
                mode = PACK_RGB_ALPHA;
            } else {
                Warning("*** line %d: invalid packmode specified, allowed values are 'rgba' or 'rgb+a'!\n", m_nLine);
                Warning("Unable to set packing mode.");
                return false;
            }
            if (!SetPackMode(mode)) {
                Warning("Unable to set packing mode.");
                return false;
            }
            return true;
        }
        if (words.size() == 2 && StartsWith(words[0], "sequence")) return AddSequence(words[0], words[1]);
        if (words.size() >= 3 && StartsWith(words[0], "frame")) return AddFrame(words);
        Warning("*** line %d: Bad command \"%s\"!\n", m_nLine, line.c_str());
        return false;
    }

    bool AddSequence(const std::string& command, const std::string& number) {
        if (ImportAtoL(number.c_str()) != m_nSequenceCount) Warning("Sequence number mismatch.\n");
        const std::string suffix = command.substr(std::strlen("sequence"));
        int type;
        if (suffix.empty() || suffix == "-rgba") {
            type = SEQUENCE_RGBA;
        } else if (suffix == "-rgb") {
            type = SEQUENCE_RGB;
        } else if (suffix == "-a") {
            type = SEQUENCE_ALPHA;
        } else {
            Warning(
                "*** line %d: invalid sequence type '%s', allowed 'sequence-rgba' or 'sequence-rgb' or "
                "'sequence-a'!\n",
                m_nLine, command.c_str());
            Warning("Invalid sequence type.\n");
            return false;
        }
        const int packMode = m_pRoot->GetValueInt("packmode");
        bool allowed = false;
        if (packMode == PACK_FLAT) {
            allowed = type == SEQUENCE_RGBA;
            if (!allowed)
                Msg("*** line error: invalid sequence type '%s', packing 'flat' allows only 'sequence-rgba'!\n",
                    command.c_str());
        } else if (packMode == PACK_RGB_ALPHA) {
            allowed = type == SEQUENCE_RGB || type == SEQUENCE_ALPHA;
        } else {
            Warning("Invalid packing mode!");
        }
        if (!allowed) {
            Warning("Invalid sequence type.\n");
            return false;
        }

        CDmElement* sequence = Create("DmeSheetSequence", "CDmeSheetSequence");
        if (!sequence || !sequence->SetValueInt("sequencenumber", 0) || !sequence->SetValueBool("clamp", true) ||
            !sequence->SetValueInt("mode", SEQUENCE_RGBA) || !sequence->AddAttribute("frames", AT_ELEMENT_ARRAY)) {
            Warning("Unable to create new sequence.\n");
            return false;
        }
        sequence->SetValueInt("sequencenumber", m_nSequenceCount++);
        sequence->SetValueInt("mode", type);
        m_pCurrentSequence = sequence;
        CDmAttribute* sequences = m_pRoot->AddAttribute("sequences", AT_ELEMENT_ARRAY);
        if (!sequences) {
            Warning("Unable to create new sequence.\n");
            return false;
        }
        Append(sequences, sequence);
        return true;
    }

    bool AddFrame(const std::vector<std::string>& words) {
        if (!m_pCurrentSequence) {
            Warning("Trying to add a frame when there is no current sequence.\n");
            return true;
        }
        CDmElement* frame = Create("DmeSheetSequenceFrame", "CDmeSheetSequenceFrame");
        CDmAttribute* images = frame ? frame->AddAttribute("sheetimages", AT_ELEMENT_ARRAY) : nullptr;
        CDmAttribute* frames = m_pCurrentSequence->FindTypedAttribute("frames", AT_ELEMENT_ARRAY);
        if (!images || !frames || !frame->SetValueFloat("displaytime", ImportAtoF(words.back().c_str()))) {
            Warning("Unable to create new frame.\n");
            return false;
        }
        for (size_t i = 1; i + 1 < words.size(); ++i) AddImage(images, words[i]);
        Append(frames, frame);
        return true;
    }

    void AddImage(CDmAttribute* frameImages, const std::string& name) {
        // Names are lowercased when the line is read, so the map's key is
        // the case-insensitive name.
        CDmElement* image = nullptr;
        auto found = m_Images.find(name);
        if (found != m_Images.end()) image = g_pDataModel->GetElement(found->second);
        if (!image) {
            image = Create("DmeSheetImage", name.c_str());
            CDmAttribute* rootImages = m_pRoot->FindTypedAttribute("images", AT_ELEMENT_ARRAY);
            if (!image || !rootImages) return;
            image->SetValueInt("xcoord", 0);
            image->SetValueInt("ycoord", 0);
            image->AddAttribute("mapsequences", AT_ELEMENT_ARRAY);
            Append(rootImages, image);
            m_Images[name] = image->GetHandle();
        }
        Append(frameImages, image);
        if (!ValidateImagePacking(image)) Warning("Image packing validation failed!");
        if (CDmAttribute* mapSequences = image->AddAttribute("mapsequences", AT_ELEMENT_ARRAY))
            Append(mapSequences, m_pCurrentSequence);
    }

    bool ValidateImagePacking(const CDmElement* image) {
        if (m_pRoot->GetValueInt("packmode") != PACK_RGB_ALPHA) return true;
        const CDmAttribute* mapSequences = image->FindTypedAttribute("mapsequences", AT_ELEMENT_ARRAY);
        if (!mapSequences) return true;
        const int currentMode = m_pCurrentSequence->GetValueInt("mode");
        for (DmElementHandle_t h : mapSequences->GetValue<CUtlVector<DmElementHandle_t>>()) {
            const CDmElement* sequence = g_pDataModel->GetElement(h);
            if (!sequence) continue;
            const int mode = sequence->GetValueInt("mode");
            if (mode != SEQUENCE_RGBA && mode != currentMode) {
                Msg("*** line error: 'rgb+a' packing cannot pack image '%s' belonging to sequences %d and %d!\n",
                    image->GetName(), sequence->GetValueInt("sequencenumber"),
                    m_pCurrentSequence->GetValueInt("sequencenumber"));
                return false;
            }
        }
        return true;
    }

    bool SetPackMode(int mode) {
        const CDmAttribute* sequences = m_pRoot->FindTypedAttribute("sequences", AT_ELEMENT_ARRAY);
        const int count = sequences ? sequences->GetValue<CUtlVector<DmElementHandle_t>>().Count() : 0;
        if (count > 0) {
            const int current = m_pRoot->GetValueInt("packmode");
            if (current != mode) {
                if (current == PACK_FLAT && mode == PACK_RGB_ALPHA) {
                    Warning(
                        "Warning changing packing mode when %d sequences already defined. This may not be "
                        "serialized correctly.\n",
                        count);
                } else {
                    Msg("*** line error: incompatible packmode change when %d sequences already defined!\n", count);
                    return false;
                }
            }
        }
        m_pRoot->SetValueInt("packmode", mode);
        return true;
    }

    bool ReadSettingsFile(DmFileId_t fileId) {
        const char* fileName = g_pDataModel->GetFileName(fileId);
        if (!fileName || !*fileName || std::strlen(fileName) >= kMaxSettingsPath) return true;
        char settingsName[kMaxSettingsPath];
        K_StrCopyBounded(settingsName, fileName, sizeof(settingsName));
        if (!K_ReplaceExtension(settingsName, "txt", sizeof(settingsName))) return true;
        // A make-sheet file named *.txt is its own settings name; reading it
        // again would reuse (and on failure remove) this very file.
        if (K_StrCompareNoCase(settingsName, fileName) == 0) return true;
        if (!SettingsFileExists(settingsName)) return true;

        // A file id that existed before the read belongs to another load.
        const bool settingsFileWasLoaded = g_pDataModel->FindFileId(settingsName) != DMFILEID_INVALID;
        CDmElement* settings = nullptr;
        const DmFileId_t settingsFile =
            g_pDmSerializers->RestoreFromFile(settingsName, nullptr, "tex_kiln1", &settings, CR_COPY_NEW);
        if (settingsFile == DMFILEID_INVALID) {
            Warning("Error reading texture compile settings file \"%s\"!\n", settingsName);
            return false;
        }
        if (settings) settings->SetFileIdRecursive(fileId);
        if (!settingsFileWasLoaded && settingsFile != fileId) g_pDataModel->RemoveFileId(settingsFile);
        m_pRoot->SetValueElement("textureCompileSettings", settings);
        return true;
    }

    CDmElement* Create(const char* typeName, const char* name) {
        CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement(typeName, name, m_FileId));
        if (!element) Warning("Element uses unknown element type %s\n", name);
        return element;
    }

    bool m_bReading = false;
    CDmElement* m_pRoot = nullptr;
    CDmElement* m_pCurrentSequence = nullptr;
    DmFileId_t m_FileId = DMFILEID_INVALID;
    int m_nSequenceCount = 0;
    int m_nLine = 0;
    std::map<std::string, DmElementHandle_t> m_Images;
};

}  // namespace

IDmSerializer* GetMKSImporter() {
    static CImportMKS s_Importer;
    return &s_Importer;
}
