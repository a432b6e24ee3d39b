/*
 * Maps lower-cased file extensions to reader functions and runs the chosen one on a new record at
 * the end of g_compileState.sources. Readers have to be registered before Load_Source is called,
 * because an extension without an entry ends in MdlError. OpenSourceFile and OpenSourceWindow
 * resolve a record's filename and fill a SourceText from it. The registry and the dependency hook
 * are process-wide.
 */
#include "compiler/state/sourcereader.h"

#include "compiler/state/compilestate.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Null gives an empty string and one leading dot is dropped, so ".SMD" and "smd" share the key
// "smd". Only A to Z are folded, independent of the locale.
std::string LowerExtension(const char* extension) {
    std::string lower = extension ? extension : "";
    if (!lower.empty() && lower[0] == '.') lower.erase(0, 1);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The map is built on first use, so registration during static initialisation does not depend on
// the order of the translation units.
std::map<std::string, SourceReaderFn>& Readers() {
    static std::map<std::string, SourceReaderFn> readers;
    return readers;
}

}  // namespace

void RegisterSourceReader(const char* extension, SourceReaderFn reader) {
    const std::string key = LowerExtension(extension);
    // Keeps null functions out of the map; Load_Source calls the entry it finds without checking
    // it.
    if (key.empty() || !reader) return;
    Readers()[key] = reader;
}

void ClearSourceReaders() { Readers().clear(); }

namespace {
void (*g_sourceDependencyHook)(const std::string&) = nullptr;
}  // namespace

void SetSourceDependencyHook(void (*hook)(const std::string& hostPath)) { g_sourceDependencyHook = hook; }

void AddSourceDependency(const std::string& hostPath) {
    if (g_sourceDependencyHook) g_sourceDependencyHook(hostPath);
}

SourceReaderFn FindSourceReader(const char* extension) {
    const auto found = Readers().find(LowerExtension(extension));
    return found == Readers().end() ? nullptr : found->second;
}

s_loadedsource_t* Load_Source(const char* name, const char* type, bool reverse, bool isActiveModel) {
    if (!name || !*name) MdlError("missing source file name\n");
    std::string extension = LowerExtension(type);
    if (extension.empty()) {
        const char* dot = K_FindExtension(name);
        extension = LowerExtension(dot);
    }
    const auto found = Readers().find(extension);
    if (found == Readers().end()) {
        MdlError("no reader for source \"%s\" (extension \"%s\")\n", name, extension.c_str());
    }
    // A name of exactly the array size is refused too, since the terminating zero needs the last
    // place.
    if (std::strlen(name) >= sizeof(s_loadedsource_t::filename)) MdlError("source name too long: \"%s\"\n", name);

    s_loadedsource_t& source = g_compileState.sources.Append();
    K_StrCopyBounded(source.filename, name, sizeof(source.filename));
    source.flipTriangles = reverse;
    source.isActiveModel = isActiveModel;
    // The result is looked up by this index after the reader has run, not through the reference
    // taken before.
    const int index = g_compileState.sources.Count() - 1;
    if (found->second(&source) != 1) {
        // Only a source that was read stays in the table.
        if (g_compileState.sources.Count() == index + 1) g_compileState.sources.Truncate(index);
        return nullptr;
    }
    return &g_compileState.sources[index];
}

// Writes fullPath only on success. Without a file system, existence means that the file can be
// opened for reading.
bool ResolveSourcePath(const char* name, std::string& fullPath) {
    if (!name || !*name) return false;
    if (g_pFullFileSystem) {
        char path[MAX_PATHNAME];
        if (!g_pFullFileSystem->RelativePathToFullPath(name, nullptr, path, sizeof(path))) return false;
        fullPath = path;
        return true;
    }
    FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    std::fclose(file);
    fullPath = name;
    return true;
}

namespace {
// A window of 0 selects reading the whole file. A path that does not resolve and a failed read end
// in the same warning, with contents reset to an empty text.
bool OpenSource(const s_loadedsource_t* source, SourceText& contents, size_t window) {
    std::string path;
    const bool read = ResolveSourcePath(source->filename, path) &&
                      (window ? contents.OpenWindow(path.c_str(), window) : contents.ReadFile(path.c_str()));
    if (!read) {
        contents = SourceText();
        Warning("reader: could not open file '%s'\n", source->filename);
    }
    return read;
}
}  // namespace

bool OpenSourceFile(const s_loadedsource_t* source, SourceText& contents) { return OpenSource(source, contents, 0); }
bool OpenSourceWindow(const s_loadedsource_t* source, SourceText& contents, size_t windowBytes) {
    // Raised to at least 1, because OpenSource takes 0 as a request for the whole file.
    return OpenSource(source, contents, windowBytes > 0 ? windowBytes : 1);
}
