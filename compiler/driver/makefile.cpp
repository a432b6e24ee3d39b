// -makefile: the dependency makefile of the compile.
#include "compiler/driver/driver.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "platform/filesystem/filesystem.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Make splits words at blanks and treats '#' as a comment and '$' as a
// variable: those characters are escaped so every path stays one word.
std::string MakeEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

std::string ModelTarget() {
    std::string name = g_compileState.modelName;
    for (char& c : name)
        if (c == '\\') c = '/';
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return std::string(g_compileState.gameDir) + "models/" + name + ".mdl";
}

}  // namespace

bool WriteDependencyMakefile(const char* fileName) {
    // Sources loaded by any command's handler count, not only those whose
    // handler recorded them while reading.
    for (const s_loadedsource_t& source : g_compileState.sources) {
        std::string full;
        Script_AddDependency(ResolveSourcePath(source.filename, full) ? full : std::string(source.filename));
    }
    std::string text = "# dependencies of " + std::string(ScriptPath()) + "\n";
    text += MakeEscape(ModelTarget()) + ":";
    for (const std::string& dep : Script_Dependencies()) text += " \\\n\t" + MakeEscape(dep);
    text += "\n";

    char cwd[4096];
    std::string path = fileName;
    if (!path.empty() && path[0] != '/' && getcwd(cwd, sizeof(cwd))) path = std::string(cwd) + "/" + path;
    bool ok = false;
    if (g_pFullFileSystem) {
        FileHandle_t file = g_pFullFileSystem->Open(path.c_str(), "wb");
        if (file) {
            ok = g_pFullFileSystem->Write(text.data(), (int)text.size(), file) == (int)text.size();
            g_pFullFileSystem->Close(file);
        }
    } else if (FILE* file = std::fopen(path.c_str(), "wb")) {
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        ok = std::fclose(file) == 0 && ok;
    }
    return ok;
}
