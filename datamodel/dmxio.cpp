// The registry of DMX encodings and updaters, and the load/save entry:
// header handling, the choice of encoding, the file forms, and the external
// conversion of files in an older format.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/framework.h"
#include "datamodel/undomanager.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/procutils/procutils.h"

namespace {

// Holds the registry of encodings and updaters and drives loads and saves through it. A save runs
// from SaveToFile to Serialize, which writes the header line and hands the body to the encoding. A
// load runs from RestoreFromFile to Unserialize, which reads the header and then either lets the
// encoding read the buffer directly or has an external tool convert the data first. The binary
// encoding calls back into UpdateUnserializedElements before it reports success. The encodings
// must be registered by InstallDmxSerializers before the first load or save.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Encoding and format names reach the conversion tool's command line and
// file names: only plain identifiers are passed on.
bool IsPlainIdentifier(const char* text) {
    if (!text || !*text) return false;
    // The cast keeps bytes above 127 within the range isalnum accepts. A text such as "-o" fails
    // at its first character, so it cannot pass for an option of the tool.
    for (const char* p = text; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

// "a/b.dmx" gives "a" and "b.dmx" gives ".". "/b.dmx" gives an empty text, which still works
// because WriteUniqueTempFile adds the slash itself.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A directory or device of that name does not count as a file.
bool HostFileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes all bytes to a new unique file in `directory` whose name starts
// with `stem`; returns its path, empty on failure.
std::string WriteUniqueTempFile(const std::string& directory, const char* stem, const void* data, size_t size) {
    std::string pattern = directory + "/" + stem + "XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable copy with its own zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::string();
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    // One write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // SaveToFile renames this file over the old one, so the bytes should reach the disk first.
    // close is checked as well, since a write error may only show up there.
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    // The descriptor is already closed here, and the partial file is removed so that a failure
    // leaves nothing behind.
    if (!ok) {
        ::unlink(name.data());
        return std::string();
    }
    return std::string(name.data());
}

// Appends to what the buffer holds, so callers pass an empty one. A read error counts as failure
// even if some bytes have arrived.
bool ReadHostFile(const std::string& path, CUtlBuffer& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.Put(chunk, int(n));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok && out.IsValid();
}

// The host path of a file name: absolute names as given, else the file
// system's resolution of an existing file, else the first directory of the
// path id, else the current directory.
bool BuildFullPath(const char* fileName, const char* pathId, std::string& out) {
    if (!fileName || !*fileName) return false;
    if (fileName[0] == '/') {
        out = fileName;
        return true;
    }
    if (g_pFullFileSystem) {
        char full[4096];
        // Succeeds for a file that can be found. A file about to be created goes on to the search
        // path below.
        if (g_pFullFileSystem->RelativePathToFullPath(fileName, pathId, full, int(sizeof(full)))) {
            out = full;
            return true;
        }
        char paths[8192];
        // The list is separated by semicolons and only its first entry counts: with "/a;/b" and
        // "x.dmx" the result is "/a/x.dmx".
        if (pathId && g_pFullFileSystem->GetSearchPath(pathId, paths, int(sizeof(paths))) > 0) {
            std::string first(paths);
            const size_t semi = first.find(';');
            if (semi != std::string::npos) first.resize(semi);
            if (!first.empty()) {
                if (first.back() != '/' && first.back() != '\\') first += '/';
                out = first + fileName;
                return true;
            }
        }
    }
    char cwd[4096];
    if (!::getcwd(cwd, sizeof(cwd))) return false;
    out = std::string(cwd) + "/" + fileName;
    return true;
}

}  // namespace

// Registry ---------------------------------------------------------------------------------

bool CDmSerializers::AddSerializer(IDmSerializer* serializer) {
    if (!serializer) return false;
    // Encoding names are unique regardless of case. The first registration wins and a second one
    // is refused.
    if (FindSerializer(serializer->EncodingName())) {
        Warning("Attempted to add two serializers with the same file encoding (%s)!\n", serializer->EncodingName());
        return false;
    }
    // Only the pointer is kept, so the serializer must outlive its registration.
    m_Serializers.push_back(serializer);
    return true;
}

// Legacy updaters are found by the version text of a legacy header, format updaters by a plain
// format name. The two lists are separate, so the same name may appear in both.
bool CDmSerializers::AddLegacyUpdater(IDmLegacyUpdater* updater) {
    if (!updater) return false;
    if (FindLegacyUpdater(updater->Name())) {
        Warning("Attempted to add two legacy updaters with the same file format (%s)!\n", updater->Name());
        return false;
    }
    m_LegacyUpdaters.push_back(updater);
    return true;
}

bool CDmSerializers::AddFormatUpdater(IDmFormatUpdater* updater) {
    if (!updater) return false;
    if (FindFormatUpdater(updater->FormatName())) {
        Warning("Attempted to add two format updaters with the same file format (%s)!\n", updater->FormatName());
        return false;
    }
    m_FormatUpdaters.push_back(updater);
    return true;
}

// A null name matches nothing, because SameName refuses null.
IDmSerializer* CDmSerializers::FindSerializer(const char* encodingName) const {
    for (IDmSerializer* s : m_Serializers)
        if (SameName(s->EncodingName(), encodingName)) return s;
    return nullptr;
}
IDmLegacyUpdater* CDmSerializers::FindLegacyUpdater(const char* name) const {
    for (IDmLegacyUpdater* u : m_LegacyUpdaters)
        if (SameName(u->Name(), name)) return u;
    return nullptr;
}
IDmFormatUpdater* CDmSerializers::FindFormatUpdater(const char* formatName) const {
    for (IDmFormatUpdater* u : m_FormatUpdaters)
        if (SameName(u->FormatName(), formatName)) return u;
    return nullptr;
}
const char* CDmSerializers::GetSerializerName(int i) const {
    return i >= 0 && i < GetSerializerCount() ? m_Serializers[size_t(i)]->EncodingName() : nullptr;
}
const char* CDmSerializers::GetFormatUpdaterName(int i) const {
    return i >= 0 && i < GetFormatUpdaterCount() ? m_FormatUpdaters[size_t(i)]->FormatName() : nullptr;
}
// False means either a text encoding or an unknown one; only the warning tells them apart.
bool CDmSerializers::IsEncodingBinary(const char* encodingName) const {
    const IDmSerializer* s = FindSerializer(encodingName);
    if (!s) {
        Warning("Serialize: File encoding %s is undefined!\n", encodingName ? encodingName : "");
        return false;
    }
    return s->IsBinary();
}
bool CDmSerializers::DoesEncodingStoreVersionInFile(const char* encodingName) const {
    const IDmSerializer* s = FindSerializer(encodingName);
    if (!s) {
        Warning("Serialize: File encoding %s is undefined!\n", encodingName ? encodingName : "");
        return false;
    }
    return s->IsVersioned();
}
// -1 means that the format has no updater. Serialize writes this number into the header, and
// Unserialize relies on it when it compares versions.
int CDmSerializers::GetCurrentFormatVersion(const char* formatName) const {
    const IDmFormatUpdater* u = FindFormatUpdater(formatName);
    return u ? u->CurrentVersion() : -1;
}
// Forgets the pointers without deleting the objects, which the registry does not own.
void CDmSerializers::RemoveAll() {
    m_Serializers.clear();
    m_LegacyUpdaters.clear();
    m_FormatUpdaters.clear();
}

// Serialize -------------------------------------------------------------------------------

bool CDmSerializers::Serialize(CUtlBuffer& buf, const char* encodingName, const char* formatName,
                               DmElementHandle_t root) {
    // Without a name the buffer decides: a text buffer gets "keyvalues2", any other "binary".
    if (!encodingName || !*encodingName) encodingName = buf.IsText() ? "keyvalues2" : "binary";
    if (!formatName || !*formatName) formatName = "dmx";
    IDmSerializer* serializer = FindSerializer(encodingName);
    if (!serializer) {
        Warning("Serialize: File encoding '%s' is undefined!\n", encodingName);
        return false;
    }
    if (serializer->IsBinary() && buf.IsText() && !buf.ContainsCRLF()) {
        Warning("Serialize: Format %s expects to be written to a binary format, but the buffer is a text-format "
                "buffer\n",
                formatName);
        return false;
    }
    // An invalid handle gives a null element. The encoding still runs, and the binary one then
    // adds nothing after the header.
    CDmElement* rootElement = g_pDataModel->GetElement(root);

    if (!serializer->IsBinary() && !buf.IsText()) {
        // Text encodings write through a text buffer; its bytes then go into
        // the binary target.
        CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
        if (serializer->IsVersioned())
            WriteDMXHeader(text, encodingName, serializer->CurrentVersion(), formatName,
                           GetCurrentFormatVersion(formatName));
        const bool ok = serializer->Serialize(text, rootElement);
        if (text.TellPut() > 0) buf.Put(text.Base(), text.TellPut());
        return ok && text.IsValid() && buf.IsValid();
    }
    if (serializer->IsVersioned())
        WriteDMXHeader(buf, encodingName, serializer->CurrentVersion(), formatName,
                       GetCurrentFormatVersion(formatName));
    // The encoding's own result is not enough: a buffer that failed during a write must fail the
    // save too.
    const bool ok = serializer->Serialize(buf, rootElement);
    return ok && buf.IsValid();
}

// Unserialize -----------------------------------------------------------------------------

bool CDmSerializers::Unserialize(CUtlBuffer& buf, const char* encodingName, const char* expectedFormatName,
                                 const char* encodingHint, const char* fileName, DmConflictResolution_t mode,
                                 DmElementHandle_t* root) {
    // Set first, so that each early return leaves the caller with an invalid handle.
    if (root) *root = DMELEMENT_HANDLE_INVALID;
    // A load is not an edit: nothing of it is undoable, and older undo data
    // may refer to elements the load replaces.
    g_pUndoManager->WipeUndo();
    // Lasts until this call returns, so it covers the conversion path and the updaters run by the
    // encoding as well.
    CUndoSuspendGuard suspend;

    if (!encodingName || !*encodingName) encodingName = buf.IsText() ? "keyvalues2" : "binary";
    IDmSerializer* serializer = FindSerializer(encodingName);
    if (!serializer) {
        Warning("Unerialize: DMX file encoding %s is undefined!\n", encodingName);
        return false;
    }

    DmxHeader_t header;
    // An encoding without a version has no header line. The else branch fills in a header from
    // what the serializer says of itself, so the rest can treat both alike.
    if (serializer->IsVersioned()) {
        if (!ReadDMXHeader(buf, &header)) {
            Warning("Unserialize: unable to read DMX header!\n");
            return false;
        }
        const int current = GetCurrentFormatVersion(header.formatName);
        // A format without updater has no current version to compare with.
        if (current >= 0 && header.nFormatVersion > current) {
            Warning("Unserialize: file format newer than executable's!\n");
            return false;
        }
    } else {
        std::snprintf(header.encodingName, sizeof(header.encodingName), "%s", serializer->EncodingName());
        header.nEncodingVersion = serializer->CurrentVersion();
        const char* imported = serializer->ImportedFormatName();
        std::snprintf(header.formatName, sizeof(header.formatName), "%s", imported ? imported : "dmx");
        header.nFormatVersion = serializer->ImportedFormatVersion();
    }

    // A format without updater is saved with version -1 and looked up as -1, so such a file counts
    // as current. A legacy file also has -1 and must be ruled out by its flag.
    const bool current = !header.bLegacy && header.nFormatVersion == GetCurrentFormatVersion(header.formatName);
    // Older data is read directly only if that is allowed, and otherwise goes through the tool.
    // Encodings without a header are read directly in any case.
    if (m_bAllowInPlaceOlderLoad || current || !serializer->IsVersioned()) {
        // The encoding named in the file wins over the requested one, provided that both are
        // binary or both are text. The caller has set up the buffer for one kind and it cannot
        // serve the other.
        if (!SameName(header.encodingName, serializer->EncodingName())) {
            // The flat and nested text encodings share one reader.
            IDmSerializer* own = FindSerializer(header.encodingName);
            if (!own || own->IsBinary() != serializer->IsBinary()) {
                Warning("Unserialize: file encoding %s does not match the requested encoding %s\n",
                        header.encodingName, serializer->EncodingName());
                return false;
            }
            serializer = own;
        }
        return UnserializeDirect(buf, serializer, header, expectedFormatName, fileName, mode, root);
    }
    // The header has been consumed by now, which does no harm: the conversion takes the buffer
    // from its base, not from the get position.
    return UnserializeByConversion(buf, header, expectedFormatName, fileName, mode, root);
}

// Expects the get position just behind the header line. Both the normal load and a converted file
// end up here.
bool CDmSerializers::UnserializeDirect(CUtlBuffer& buf, IDmSerializer* serializer, const DmxHeader_t& headerIn,
                                       const char* expectedFormatName, const char* fileName,
                                       DmConflictResolution_t mode, DmElementHandle_t* root) {
    DmxHeader_t header = headerIn;
    // Changes only the local copy. headerIn keeps the version text, which is passed to the
    // encoding below to find the legacy updater.
    if (header.bLegacy) std::snprintf(header.formatName, sizeof(header.formatName), "%s", "dmx");
    // A different format is only reported; the load goes on.
    if (expectedFormatName && *expectedFormatName && !SameName(expectedFormatName, header.formatName))
        Warning("Unexpected format '%s' reading file '%s' - expected format '%s'\n", header.formatName,
                fileName ? fileName : "", expectedFormatName);

    if (serializer->IsBinary() && serializer->IsVersioned()) {
        // The header line is followed by the zero byte that ends its text.
        bool found = false;
        // Skips whatever stands between the header line and the zero, and leaves the position on
        // the first byte of the body.
        while (buf.GetBytesRemaining() > 0) {
            if (buf.GetChar() == '\0') {
                found = true;
                break;
            }
        }
        if (!found) {
            Warning("Unserialize: the binary body of '%s' is missing\n", fileName ? fileName : "");
            return false;
        }
    }

    // Needed before the read, because the elements are created under this file id.
    const DmFileId_t fileId = g_pDataModel->FindOrCreateFileId(fileName);
    g_pDataModel->SetUnserializing(true);
    CDmElement* rootElement = nullptr;
    // The legacy format name selects the legacy updater; the reader sees it
    // as the file's format.
    const bool ok = serializer->Unserialize(buf, header.encodingName, header.nEncodingVersion,
                                            headerIn.bLegacy ? headerIn.formatName : header.formatName,
                                            header.nFormatVersion, fileId, mode, &rootElement);
    // Comes before the result is checked, so the flag is cleared after a failed read too.
    g_pDataModel->SetUnserializing(false);
    if (!ok) {
        // A failed load must not leave its file registered in the data model.
        if (fileId != DMFILEID_INVALID) g_pDataModel->RemoveFileId(fileId);
        return false;
    }
    const DmElementHandle_t rootHandle = rootElement ? rootElement->GetHandle() : DMELEMENT_HANDLE_INVALID;
    if (root) *root = rootHandle;
    if (fileId != DMFILEID_INVALID) {
        // Only a starting value. RestoreFromFile puts in the time of the file on disk after this
        // returns.
        g_pDataModel->SetFileTime(fileId, 0);
        g_pDataModel->SetFileFormat(fileId, header.formatName);
        g_pDataModel->SetFileRoot(fileId, rootHandle);
    }
    return true;
}

// Has the tool rewrite the data as a binary file of the same format and then loads that file.
// Temporary files go beside the input and are removed again on each path after their creation.
bool CDmSerializers::UnserializeByConversion(CUtlBuffer& buf, const DmxHeader_t& header,
                                             const char* expectedFormatName, const char* fileName,
                                             DmConflictResolution_t mode, DmElementHandle_t* root) {
    const char* formatName = header.bLegacy ? "dmx" : header.formatName;
    // These two names come from the file itself and become arguments of the tool.
    if (!IsPlainIdentifier(header.encodingName) || !IsPlainIdentifier(formatName)) {
        Warning("Unserialize: refusing to convert a file of encoding '%s' and format '%s'\n", header.encodingName,
                formatName);
        return false;
    }
    if (m_ConversionTool.empty()) {
        Warning("Unerialize: Unable to start elmrecast process\n");
        return false;
    }
    // A buffer without a file name gets a made-up one, which places the temporary files in the
    // current directory.
    const std::string input = fileName && *fileName ? std::string(fileName) : std::string("./unnamed.dmx");
    const std::string directory = DirectoryOf(input);

    std::string inputPath = input;
    std::string tempInput;
    // When the named file exists, the tool reads it from disk and the contents of the buffer are
    // not used.
    if (!HostFileExists(input)) {
        // The tool reads a file: the buffer goes to a temporary one.
        tempInput = WriteUniqueTempFile(directory, "_temp_input_file_", buf.Base(), size_t(buf.TellMaxPut()));
        if (tempInput.empty()) {
            Warning("Unerialize: Unable to open temp file \"%s\"\n", (directory + "/_temp_input_file_.dmx").c_str());
            return false;
        }
        inputPath = tempInput;
    }
    // An empty file reserves a unique name for the tool's output.
    const std::string output = WriteUniqueTempFile(directory, "_temp_conversion_file_", "", 0);
    if (output.empty()) {
        // From here on each exit has to remove the temporary input if one was made.
        if (!tempInput.empty()) ::unlink(tempInput.c_str());
        Warning("Unerialize: Unable to open temp file \"%s\"\n", (directory + "/_temp_conversion_file_.dmx").c_str());
        return false;
    }
    // The output is asked for as "binary" whatever the input was, which is why the result is then
    // read with the binary serializer.
    const std::vector<std::string> argv = {m_ConversionTool, "-allowdebug", "-i", inputPath, "-ie",
                                           header.encodingName, "-o", output, "-oe", "binary", "-of", formatName};
    IProcessUtils* processes = ProcessUtils();
    const ProcessHandle_t process = processes ? processes->StartProcess(argv) : PROCESS_HANDLE_INVALID;
    bool ok = false;
    if (process == PROCESS_HANDLE_INVALID) {
        Warning("Unerialize: Unable to start elmrecast process\n");
    } else {
        // The output may only be read once the process has ended, as it could still be incomplete
        // before that.
        const int exitCode = processes->WaitForProcessCompletion(process);
        processes->CloseProcess(process);
        CUtlBuffer converted;
        // The output file exists from the start because it was reserved empty. Its presence proves
        // nothing, so a length of zero is treated as failure.
        if (exitCode != 0 || !ReadHostFile(output, converted) || converted.TellMaxPut() == 0) {
            Warning("Unerialize: Unable to open temp file \"%s\"\n", output.c_str());
        } else {
            DmxHeader_t convertedHeader;
            IDmSerializer* binary = FindSerializer("binary");
            // The result is loaded under the input's name, not the temporary one, so the elements
            // belong to the file the caller asked for.
            if (binary && ReadDMXHeader(converted, &convertedHeader))
                ok = UnserializeDirect(converted, binary, convertedHeader, expectedFormatName, input.c_str(), mode,
                                       root);
            else
                Warning("Unserialize: unable to read DMX header!\n");
        }
    }
    // Reached whether the tool failed to start, failed to convert or did its work.
    if (!tempInput.empty()) ::unlink(tempInput.c_str());
    ::unlink(output.c_str());
    return ok;
}

// Called by an encoding once its elements are read. A legacy updater runs first, and the outcome
// then counts as version 0 of "dmx" for the format updater.
bool CDmSerializers::UpdateUnserializedElements(const char* formatName, int formatVersion, DmFileId_t fileId,
                                                DmConflictResolution_t mode, CDmElement** root) {
    if (!root) return false;
    if (formatName && FindLegacyUpdater(formatName)) {
        // A failed legacy update ends the load. The format updater is not tried on elements in an
        // unknown state.
        if (!FindLegacyUpdater(formatName)->Update(root)) return false;
        formatName = "dmx";
        formatVersion = 0;
    } else if (formatName) {
        // A legacy name without an updater still reads as "dmx".
        for (const char* prefix : {"binary_v", "qmv_v", "keyvalues2_v", "keyvalues2_flat_v"})
            if (std::strncmp(formatName, prefix, std::strlen(prefix)) == 0) formatName = "dmx";
    }
    // A format without an updater needs no update, so this is a success.
    IDmFormatUpdater* updater = FindFormatUpdater(formatName);
    if (!updater) return true;
    return updater->Update(root, formatVersion);
}

// File forms -------------------------------------------------------------------------------

bool CDmSerializers::SaveToFile(const char* fileName, const char* pathId, const char* encodingName,
                                const char* formatName, CDmElement* root) {
    std::string path;
    if (!BuildFullPath(fileName, pathId, path)) {
        Warning("CDataModel: Unable to generate full path for file %s\n", fileName ? fileName : "");
        return false;
    }
    if (!encodingName || !*encodingName) encodingName = "keyvalues2";
    IDmSerializer* serializer = FindSerializer(encodingName);
    if (!serializer) {
        Warning("Serialize: File encoding '%s' is undefined!\n", encodingName);
        return false;
    }
    struct stat st;
    // Applies only to an existing file that cannot be written. It adds write permission for the
    // owner and checks again, since chmod alone does not prove access.
    if (::stat(path.c_str(), &st) == 0 && ::access(path.c_str(), W_OK) != 0) {
        if (::chmod(path.c_str(), st.st_mode | S_IWUSR) != 0 || ::access(path.c_str(), W_OK) != 0) {
            Warning("CDataModel: Unable to overwrite readonly file %s\n", path.c_str());
            return false;
        }
    }
    // The buffer has the kind the encoding wants, so Serialize writes into it directly and needs
    // no second buffer.
    CUtlBuffer buf(0, 0, serializer->IsBinary() ? 0 : CUtlBuffer::TEXT_BUFFER);
    // The whole file is built in memory before the disk is touched, so a failure here leaves the
    // old file unchanged.
    if (!Serialize(buf, encodingName, formatName, root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID))
        return false;
    // Written beside the target and renamed over it, so that a failed write
    // never leaves a half file where the old one was.
    const std::string temp = WriteUniqueTempFile(DirectoryOf(path), ".dmxsave_", buf.Base(), size_t(buf.TellPut()));
    if (temp.empty()) {
        Warning("CDataModel: Unable to open file \"%s\"\n", path.c_str());
        return false;
    }
    ::chmod(temp.c_str(), 0644);
    // The temporary file lies in the target's directory and so on the same file system, which
    // rename needs to replace the target in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        Warning("CDataModel: Unable to open file \"%s\"\n", path.c_str());
        return false;
    }
    // Looks the file up without registering it: saving to a name the data model does not know adds
    // no file id.
    const DmFileId_t fileId = g_pDataModel->FindFileId(path.c_str());
    if (fileId != DMFILEID_INVALID) g_pDataModel->SetFileTime(fileId, int32_t(std::time(nullptr)));
    return true;
}

// Finds the encoding from the header, or from the hint when there is none, and leaves the reading
// to Unserialize. The result is the file id, and the caller's header is filled in only on success.
DmFileId_t CDmSerializers::RestoreFromFile(const char* fileName, const char* pathId, const char* encodingHint,
                                           CDmElement** root, DmConflictResolution_t mode, DmxHeader_t* headerOut) {
    if (root) *root = nullptr;
    std::string path;
    if (!BuildFullPath(fileName, pathId, path)) {
        Warning("CDataModel: Unable to generate full path for file %s\n", fileName ? fileName : "");
        return DMFILEID_INVALID;
    }
    CUtlBuffer data;
    if (!ReadHostFile(path, data)) {
        Warning("CDataModel: Unable to open file %s\n", path.c_str());
        return DMFILEID_INVALID;
    }
    DmxHeader_t header;
    const char* encodingName = nullptr;
    if (ReadDMXHeader(data, &header)) {
        encodingName = header.encodingName;
        // This read was only to learn the encoding. Unserialize reads the header again and needs
        // it at the start.
        data.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
    } else {
        IDmSerializer* hinted = encodingHint ? FindSerializer(encodingHint) : nullptr;
        // A hint helps only for an encoding that has no header. A file of a versioned encoding
        // without a readable header is refused, even if the hint names it.
        if (hinted && !hinted->IsVersioned()) {
            encodingName = hinted->EncodingName();
            std::snprintf(header.encodingName, sizeof(header.encodingName), "%s", encodingName);
        } else if (encodingHint && *encodingHint) {
            Warning("CDataModel: Invalid DMX encoding hint '%s' for file %s\n", encodingHint, path.c_str());
            return DMFILEID_INVALID;
        } else {
            Warning("CDataModel: Unable to determine DMX encoding for file %s\n", path.c_str());
            return DMFILEID_INVALID;
        }
    }
    IDmSerializer* serializer = FindSerializer(encodingName);
    if (!serializer) {
        Warning("CDataModel: Unable to open file '%s'\n", path.c_str());
        return DMFILEID_INVALID;
    }
    // The bytes were loaded as binary. The mode must fit the encoding now, as Unserialize and the
    // encoding work with the buffer as they find it.
    data.SetBufferType(!serializer->IsBinary(), false);
    DmElementHandle_t rootHandle = DMELEMENT_HANDLE_INVALID;
    if (!Unserialize(data, encodingName, nullptr, encodingHint, path.c_str(), mode, &rootHandle))
        return DMFILEID_INVALID;
    // The load registered the file under this same full path, so the lookup uses the path and not
    // the name passed in.
    const DmFileId_t fileId = g_pDataModel->FindFileId(path.c_str());
    if (root) *root = g_pDataModel->GetElement(rootHandle);
    if (headerOut) *headerOut = header;
    // Replaces the 0 set during the load with the time of the file. If stat fails, the 0 stays.
    struct stat st;
    if (fileId != DMFILEID_INVALID && ::stat(path.c_str(), &st) == 0)
        g_pDataModel->SetFileTime(fileId, int32_t(st.st_mtime));
    return fileId;
}

// Shared helpers of the encodings ---------------------------------------------------------------

void CollectDmxElements(CDmElement* root, std::vector<CDmElement*>& list, std::vector<int>* reachCount) {
    // Old contents of both lists are dropped, even when there is no root. The result holds each
    // reached element once, with the root first, and reachCount runs parallel to it.
    list.clear();
    if (reachCount) reachCount->clear();
    if (!root) return;
    std::map<DmElementHandle_t, int> index;
    // An explicit stack keeps the walk's depth off the call stack; each frame
    // is an element and the position in its attribute list.
    struct Frame {
        CDmElement* element;
        CDmAttribute* attribute;
        // Matters only while attribute is an element array; it goes back to 0 when the array is
        // done.
        int arrayIndex;
    };
    std::vector<Frame> stack;
    // Adds a target on its first visit and counts it on later ones. An element used by two
    // attributes thus appears once with a count of 2.
    auto reach = [&](CDmElement* from, DmElementHandle_t handle) {
        CDmElement* target = g_pDataModel->GetElement(handle);
        // The walk stops at the border of the file, so elements of other files are neither listed
        // nor entered.
        if (!target || target->GetFileId() != from->GetFileId()) return;
        auto it = index.find(handle);
        if (it != index.end()) {
            if (reachCount) ++(*reachCount)[size_t(it->second)];
            return;
        }
        // Recorded before the target's attributes are walked, so a cycle back to it ends at the
        // lookup above.
        index.emplace(handle, int(list.size()));
        list.push_back(target);
        if (reachCount) reachCount->push_back(1);
        // Must come before FirstAttribute on the next line, so that attributes the element adds
        // while preparing are walked too.
        target->PrepareToSave();
        stack.push_back({target, target->FirstAttribute(), 0});
    };
    // The root is entered by hand, as there is no attribute leading to it. Its count starts at 1,
    // and a reference back to it adds to that.
    index.emplace(root->GetHandle(), 0);
    list.push_back(root);
    if (reachCount) reachCount->push_back(1);
    root->PrepareToSave();
    stack.push_back({root, root->FirstAttribute(), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        CDmAttribute* a = frame.attribute;
        if (!a) {
            stack.pop_back();
            continue;
        }
        if (a->IsFlagSet(FATTRIB_DONTSAVE)) {
            frame.attribute = a->NextAttribute();
            continue;
        }
        CDmElement* owner = frame.element;
        if (a->GetType() == AT_ELEMENT) {
            // Moves on before calling reach: reach may push onto the stack, which can reallocate
            // it and leave the frame reference dangling. The owner was copied for the same reason.
            frame.attribute = a->NextAttribute();
            reach(owner, a->GetValueElementHandle());
        } else if (a->GetType() == AT_ELEMENT_ARRAY) {
            const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
            if (frame.arrayIndex >= handles.Count()) {
                frame.attribute = a->NextAttribute();
                frame.arrayIndex = 0;
                continue;
            }
            // The position advances before the target is entered. When the walk returns to this
            // frame, it goes on with the next entry of the same array.
            const DmElementHandle_t h = handles[frame.arrayIndex++];
            reach(owner, h);
        } else {
            frame.attribute = a->NextAttribute();
        }
    }
}

// Ends the read for one element once its attributes are in. Notifications come back first, then
// attributes and element are told, and the dirty marks are cleared last.
void FinishDmxElementRead(CDmElement* element) {
    if (!element) return;
    element->SetAcceptNotifications(true);
    for (CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute()) a->OnUnserializationFinished();
    // Elements of other files may have pointed here before this one was loaded, so their
    // attributes are told as well. Those of the same file are left out, as they get the call when
    // their own element is finished.
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        CDmAttribute* a = g_pDataModel->GetAttribute(it);
        if (a && a->GetOwner() && a->GetOwner()->GetFileId() != element->GetFileId()) a->OnUnserializationFinished();
    }
    element->Unserialized();
    element->ResolveElement();
    // Stays behind Unserialized and ResolveElement, which may change attributes. A freshly loaded
    // element should not look edited.
    element->MarkDirty(false);
    for (CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute()) a->RemoveFlag(FATTRIB_MODIFIED);
}

// Called once after all elements are finished. By then their dirty marks are cleared, so they can
// be dropped from the list together.
void FinishDmxRead() { g_pDmElementFramework->RemoveCleanElementsFromDirtyList(); }

static CDmSerializers s_DmSerializers;
// The pointer is constant but the registry behind it is not; encodings and updaters are added at
// run time.
CDmSerializers* const g_pDmSerializers = &s_DmSerializers;

// Checks each name first, so a second call adds nothing and gives no warning. An encoding already
// registered under one of these names stays in place.
void InstallDmxSerializers() {
    CDmSerializers& r = *g_pDmSerializers;
    if (!r.FindSerializer("binary")) r.AddSerializer(GetBinarySerializer());
    if (!r.FindSerializer("keyvalues2")) r.AddSerializer(GetKeyValues2Serializer(false));
    if (!r.FindSerializer("keyvalues2_flat")) r.AddSerializer(GetKeyValues2Serializer(true));
    if (!r.FindSerializer("keyvalues")) r.AddSerializer(GetKeyValuesSerializer());
}
