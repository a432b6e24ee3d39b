// Compile scripts of any shape through the whole program: the tokenizer,
// includes, macros, variables, conditions and command dispatch. The input
// is a small file table: the main script, then any number of files, each
// starting after a line "@@@ <name>". A fatal compile error is a normal end;
// a crash, hang or leak is a fault.
#include "compiler/driver/driver.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

const std::string& WorkDirectory() {
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzz_qcXXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

// File names stay flat inside the work directory, whatever the input says.
std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_')
            out += c;
    if (out.empty() || out[0] == '.') out = "f" + out;
    return out.substr(0, 64);
}

void WriteFile(const std::string& path, const std::string& contents) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;

    const std::string& work = WorkDirectory();
    nftw(work.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    mkdir(work.c_str(), 0700);
    std::string game = work + "/game";
    mkdir(game.c_str(), 0700);
    WriteFile(game + "/gameinfo.txt", "\"GameInfo\"\n{\n\t\"game\" \"fuzz\"\n}\n");

    std::string input(reinterpret_cast<const char*>(data), size);
    std::string name = "main.qc";
    size_t start = 0;
    while (true) {
        size_t marker = input.find("\n@@@ ", start);
        std::string contents = input.substr(start, marker == std::string::npos ? std::string::npos : marker - start);
        WriteFile(work + "/" + name, contents);
        if (marker == std::string::npos) break;
        size_t nameEnd = input.find('\n', marker + 5);
        name = SafeName(input.substr(marker + 5, nameEnd == std::string::npos ? std::string::npos : nameEnd - marker - 5));
        if (nameEnd == std::string::npos) {
            WriteFile(work + "/" + name, "");
            break;
        }
        start = nameEnd + 1;
    }

    std::string script = work + "/main.qc";
    const char* argv[] = {"tarnquill", "-nop4", "-quiet", "-game", game.c_str(), script.c_str()};
    Driver_RegisterLibraries();
    ResetProcessState();
    try {
        TarnQuillMain(6, argv);
    } catch (const ProcessExit&) {
    }
    ResetProcessState();
    return 0;
}
