#include "support/compilehelper.h"

#include "compiler/driver/driver.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CaptureListener final : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

void MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ListFiles(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out) {
    DIR* dir = ::opendir((root + relative).c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = relative + name;
        struct stat st;
        if (::stat((root + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ListFiles(root, rel + "/", out);
        else
            out[rel] = ReadFile(root + rel);
    }
    ::closedir(dir);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

std::string MakeTempDirectory() {
    char pattern[] = "/tmp/tq_compile_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir ? std::string(dir) + "/" : std::string();
}

void RemoveTempDirectory(const std::string& dir) {
    if (dir.size() > 5 && dir.compare(0, 5, "/tmp/") == 0) ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void WriteTestFile(const std::string& dir, const std::string& relativePath, const std::string& contents) {
    std::string path = dir + relativePath;
    MakeDirectories(path);
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

CompileResult RunCompile(const std::map<std::string, std::string>& files, std::vector<std::string> args) {
    CompileResult result;
    std::string dir = MakeTempDirectory();
    result.directory = dir;
    bool hasGameInfo = false;
    for (const auto& [path, contents] : files) {
        WriteTestFile(dir, path, contents);
        if (EndsWithNoCase(path, "gameinfo.txt")) hasGameInfo = true;
    }
    if (!hasGameInfo) WriteTestFile(dir, "game/gameinfo.txt", "\"GameInfo\"\n{\n\t\"game\" \"test\"\n}\n");
    bool hasGame = false;
    for (const std::string& arg : args)
        if (strcasecmp(arg.c_str(), "-game") == 0 || strcasecmp(arg.c_str(), "-kproject") == 0) hasGame = true;
    if (!hasGame && !hasGameInfo) args.insert(args.begin(), {"-game", dir + "game"});

    std::map<std::string, std::string> before;
    ListFiles(dir, "", before);

    char cwd[4096];
    bool haveCwd = ::getcwd(cwd, sizeof(cwd)) != nullptr;
    if (::chdir(dir.c_str()) != 0) {
        result.status = -1;
        result.console = "cannot enter " + dir;
        return result;
    }

    Driver_RegisterLibraries();
    ResetProcessState();
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    std::vector<const char*> argv{"tarnquill"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        result.status = TarnQuillMain((int)argv.size(), argv.data());
    } catch (const ProcessExit& exit) {
        result.status = exit.Status();
    }
    LoggingSystem_UnregisterLoggingListener(&listener);
    ResetProcessState();
    if (haveCwd) (void)!::chdir(cwd);

    result.console = listener.text;
    std::map<std::string, std::string> after;
    ListFiles(dir, "", after);
    for (const auto& [path, contents] : after) {
        auto old = before.find(path);
        if (old == before.end() || old->second != contents) result.writtenFiles[path] = contents;
    }
    RemoveTempDirectory(dir);
    return result;
}

std::string ReadExample(const std::string& relative) {
    std::ifstream in(std::string(TQ_SOURCE_DIR) + "/examples/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
