// Game and content directories: gameinfo.txt into search paths and options.
#include "compiler/driver/driver.h"
#include "compiler/driver/options.h"
#include "compiler/state/compilestate.h"
#include "foundation/keyvalues.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem_stdio.h"

#include <cstring>
#include <unistd.h>

namespace {

// Both folders stay empty until the setup functions below fill them, and the process reset hook
// empties them again between compiles.
std::string s_gameDirectory;
std::string s_contentDirectory;

// An empty path stays empty, because adding a slash would turn "no folder" into the root folder
// "/".
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string Absolute(const std::string& path) {
    std::string normalized = FS_NormalizeSlashes(path.c_str());
    if (!normalized.empty() && normalized[0] == '/') return normalized;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return normalized;
    return std::string(cwd) + "/" + normalized;
}

// Splits a search path key at '+' and adds the folder once per id: "game+mod" gives GAME, then
// MOD. Empty pieces, as in "game++mod", are skipped. Adding at the tail keeps the order of
// gameinfo.txt as the lookup order.
void AddSearchPathIds(const std::string& ids, const std::string& dir) {
    size_t start = 0;
    while (start <= ids.size()) {
        size_t plus = ids.find('+', start);
        if (plus == std::string::npos) plus = ids.size();
        std::string id = ids.substr(start, plus - start);
        if (!id.empty()) {
            for (char& c : id)
                if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
            g_pFullFileSystem->AddSearchPath(dir.c_str(), id.c_str(), PATH_ADD_TO_TAIL);
        }
        start = plus + 1;
    }
}

void ResetGameDirectories() {
    s_gameDirectory.clear();
    s_contentDirectory.clear();
}

}  // namespace

const std::string& DriverGameDirectory() { return s_gameDirectory; }
const std::string& DriverContentDirectory() { return s_contentDirectory; }

// Must run after the command line is parsed, since the -nox360 test below reads the parsed
// options. Error does not return, so the KeyValues tree is destroyed before each call to it.
void SetupGameDirectory(const std::string& gameDirectory) {
    RegisterProcessResetHook(ResetGameDirectories);
    std::string host = FS_ResolveExisting(Absolute(gameDirectory));
    if (host.empty()) Error("game directory '%s' does not exist\n", gameDirectory.c_str());
    host = WithSlash(host);
    std::string gameInfoPath = FS_ResolveExisting(host + "gameinfo.txt");
    KeyValues* gameInfo = new KeyValues("GameInfo");
    // Game paths are Windows paths; backslashes in them are not escapes.
    gameInfo->UsesEscapeSequences(false);
    if (gameInfoPath.empty() || !gameInfo->ReadFile(g_pFullFileSystem, gameInfoPath.c_str())) {
        gameInfo->Destroy();
        Error("could not read %sgameinfo.txt\n", host.c_str());
    }
    // The >= keeps room for the terminating null, which the copy below includes through size() +
    // 1.
    if (host.size() >= sizeof(g_compileState.gameDir)) {
        gameInfo->Destroy();
        Error("game directory path too long\n");
    }
    std::memcpy(g_compileState.gameDir, host.c_str(), host.size() + 1);
    s_gameDirectory = host;

    g_options.supportsDX8 = gameInfo->GetInt("SupportsDX8", 1) != 0;
    // The command line wins over gameinfo.txt: with -nox360 neither SupportsXBox360 nor an
    // explicit -x360 leaves x360 set.
    if (gameInfo->GetInt("SupportsXBox360", 0) != 0 && !g_options.nox360) g_options.x360 = true;
    if (g_options.nox360) g_options.x360 = false;

    bool anyPath = false;
    if (KeyValues* paths = gameInfo->FindKey("SearchPaths")) {
        for (KeyValues* entry = paths->GetFirstValue(); entry; entry = entry->GetNextValue()) {
            // With host "/g/mod/", an entry "base" becomes "/g/mod/base/", while "." or an empty
            // value means "/g/mod/" itself. Absolute entries are used as they are.
            std::string dir = FS_NormalizeSlashes(entry->GetString());
            if (dir.empty() || dir == ".") dir = host;
            else if (dir[0] != '/') dir = host + dir;
            AddSearchPathIds(entry->GetName(), WithSlash(dir));
            anyPath = true;
        }
    }
    gameInfo->Destroy();
    if (!anyPath) {
        g_pFullFileSystem->AddSearchPath(host.c_str(), "GAME", PATH_ADD_TO_TAIL);
        g_pFullFileSystem->AddSearchPath(host.c_str(), "MOD", PATH_ADD_TO_TAIL);
    }
}

// Keeps the final slash: "/g/src/a.qc" gives "/g/src/". A path without a slash leaves the
// directory empty and adds no search path.
void SetupContentDirectory(const std::string& scriptHostPath) {
    size_t slash = scriptHostPath.find_last_of('/');
    s_contentDirectory = slash == std::string::npos ? std::string() : scriptHostPath.substr(0, slash + 1);
    if (!s_contentDirectory.empty()) g_pFullFileSystem->AddSearchPath(s_contentDirectory.c_str(), "CONTENT");
}
