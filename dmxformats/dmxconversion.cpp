// The converter's work, as a library function for the converter program,
// the tests and the fuzz target.
#include "dmxformats/dmxconversion.h"

#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "dmxformats/dmserializerssystem.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Untyped creation and in-place loading for the conversion, restored after.
class ConversionSettings {
public:
    // Both old values are read in the initialiser list, before the body overrides them.
    ConversionSettings()
        : m_bUntyped(g_pDataModel->IsCreatingUntypedElements()),
          m_bInPlace(g_pDmSerializers->AllowsInPlaceOlderLoad()) {
        g_pDataModel->SetAllowUnknownElementTypes(true);
        g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
    }
    // Runs on every way out of a conversion, the early failure returns included. Nested scopes
    // unwind in reverse order, so each puts back what it found.
    ~ConversionSettings() {
        g_pDataModel->SetAllowUnknownElementTypes(m_bUntyped);
        g_pDmSerializers->SetAllowInPlaceOlderLoad(m_bInPlace);
    }
    // A copy would restore the settings a second time, at the end of its own life.
    ConversionSettings(const ConversionSettings&) = delete;
    ConversionSettings& operator=(const ConversionSettings&) = delete;

private:
    bool m_bUntyped;
    bool m_bInPlace;
};

// A requested format wins, then the file's own, then "dmx": with an empty request, a file of
// format "model" gives "model". The result is borrowed from the request string or the data model,
// so callers use it while the string lives and before they remove the file.
const char* FormatOfFile(DmFileId_t fileId, const std::string& requested) {
    if (!requested.empty()) return requested.c_str();
    const char* own = g_pDataModel->GetFileFormat(fileId);
    return own && *own ? own : "dmx";
}

}  // namespace

// The libraries come before the factories, as in Connect. Init is called directly, without
// Connect, so no file system check is made here.
void InstallDmxConversion() {
    InitElementLibraries();
    InstallElementFactories();
    InstallDmxSerializers();
    g_pDmSerializersSystem->Init();
}

// The request is reset first, so nothing from an earlier parse remains. After a failure it may
// hold the options read up to that point.
bool ParseDmxConversionArguments(int argc, const char* const* argv, DmxConversionRequest& out) {
    out = DmxConversionRequest();
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Accepted without effect; it takes no value.
        if (std::strcmp(option, "-allowdebug") == 0) continue;
        std::string* target = nullptr;
        if (std::strcmp(option, "-i") == 0) target = &out.inputFile;
        else if (std::strcmp(option, "-ie") == 0) target = &out.inputEncoding;
        else if (std::strcmp(option, "-o") == 0) target = &out.outputFile;
        else if (std::strcmp(option, "-oe") == 0) target = &out.outputEncoding;
        else if (std::strcmp(option, "-of") == 0) target = &out.outputFormat;
        // Each remaining option needs an argument after it. With argc 3 and "-i" at index 2, i + 1
        // is 3 and the parse fails before argv is read past its last argument.
        if (!target || i + 1 >= argc) {
            Warning("elmrecast: unknown option or missing value '%s'\n"
                    "usage: elmrecast -i <input> [-ie <encoding>] -o <output> [-oe <encoding>] [-of <format>]\n",
                    option);
            return false;
        }
        *target = argv[++i];
    }
    // Tests the text, not whether the option was seen, so an empty argument after -i or -o counts
    // as missing too.
    if (out.inputFile.empty() || out.outputFile.empty()) {
        Warning("usage: elmrecast -i <input> [-ie <encoding>] -o <output> [-oe <encoding>] [-of <format>]\n");
        return false;
    }
    return true;
}

bool ConvertDmxFile(const DmxConversionRequest& request) {
    ConversionSettings settings;
    CDmElement* root = nullptr;
    const char* hint = request.inputEncoding.empty() ? nullptr : request.inputEncoding.c_str();
    const DmFileId_t fileId = g_pDmSerializers->RestoreFromFile(request.inputFile.c_str(), nullptr, hint, &root);
    if (fileId == DMFILEID_INVALID) {
        Warning("elmrecast: unable to read '%s'\n", request.inputFile.c_str());
        return false;
    }
    const char* encoding = request.outputEncoding.empty() ? "binary" : request.outputEncoding.c_str();
    // A file that loads without a root element skips the save and counts as a failure.
    const bool ok = root && g_pDmSerializers->SaveToFile(request.outputFile.c_str(), nullptr, encoding,
                                                         FormatOfFile(fileId, request.outputFormat), root);
    if (!ok) Warning("elmrecast: unable to write '%s'\n", request.outputFile.c_str());
    // Comes after the save, which still needs the root and perhaps the file's own format name, and
    // runs whether or not the save worked.
    g_pDataModel->RemoveFileId(fileId);
    return ok;
}

bool ConvertDmxBuffer(CUtlBuffer& input, const char* outputEncoding, const char* outputFormat, CUtlBuffer& output) {
    ConversionSettings settings;
    DmxHeader_t header;
    if (!ReadDMXHeader(input, &header)) {
        Warning("Unserialize: unable to read DMX header!\n");
        return false;
    }
    // Back to the start, so that Unserialize gets the input with its header.
    input.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
    IDmSerializer* serializer = g_pDmSerializers->FindSerializer(header.encodingName);
    if (!serializer) {
        Warning("Unerialize: DMX file encoding %s is undefined!\n", header.encodingName);
        return false;
    }
    // Text or binary mode is known only once the header has named the encoding, so it is set here,
    // before the body is read.
    input.SetBufferType(!serializer->IsBinary(), false);
    DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
    // The input has no file name of its own, so it is loaded under this fixed one; FindFileId uses
    // the same name below to get the file's id.
    static const char kFileName[] = "/dmxconversion/input.dmx";
    if (!g_pDmSerializers->Unserialize(input, serializer->EncodingName(), nullptr, nullptr, kFileName, CR_DELETE_OLD,
                                       &root))
        return false;
    const DmFileId_t fileId = g_pDataModel->FindFileId(kFileName);
    const std::string requested = outputFormat ? outputFormat : "";
    const bool ok = root != DMELEMENT_HANDLE_INVALID &&
                    g_pDmSerializers->Serialize(output, outputEncoding ? outputEncoding : "binary",
                                                FormatOfFile(fileId, requested), root);
    // The lookup may have found no file, so the id is checked before removal.
    if (fileId != DMFILEID_INVALID) g_pDataModel->RemoveFileId(fileId);
    return ok;
}
