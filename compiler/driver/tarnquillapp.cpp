// Program entry: the outer application group (file system, console
// variables) around the compiler's own group, and the compile road.
#include "compiler/driver/appsystem.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/options.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "datamodel/dmserializers.h"
#include "foundation/convar.h"
#include "foundation/interface.h"
#include "platform/base/commandline.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"
#include "platform/cvar/icvar.h"
#include "platform/filesystem/filesystem_stdio.h"
#include "platform/procutils/procutils.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct CompileStep {
    std::string name;
    CompileStepFn step;
};

// A static inside the function is built on first use, so steps can be registered at any time, even
// while other globals are still being constructed.
std::vector<CompileStep>& CompileSteps() {
    static std::vector<CompileStep> steps;
    return steps;
}

// Modules the compiler's group adds; those that cannot exist on this host
// (studio rendering, model stripping) are optional and simply absent.
struct ModuleSystem {
    const char* module;
    const char* interfaceName;
    // Handed to AddSystem, so that a missing required module makes Create fail while a missing
    // optional one is tolerated.
    bool required;
};
const ModuleSystem kModuleSystems[] = {
    {PROCESS_UTILS_MODULE_NAME, PROCESS_UTILS_INTERFACE_VERSION, true},
    {"pigmentor.dll", "KMaterialSystem080", false},
    {"figurine.dll", "KStudioRender026", false},
    {"stripkit.dll", "KSTRIPKIT001", false},
};

// Systems implemented inside the program, reached through its own
// CreateInterface; each joins the group once its library registers it.
// They are wrapped as plain interfaces until they implement IAppSystem.
struct ProgramSystem {
    const char* interfaceName;
    bool isAppSystem;
};
const ProgramSystem kProgramSystems[] = {
    {"KDataModelVersion001", true},
    {"KDmElementFrameworkVersion001", false},
    {"KDmSerializers001", true},
    {"KStudioDataCache005", false},
};

// Returns the folder with its final slash: "/opt/t/bin/tarnquill" gives "/opt/t/bin/". The result
// is empty when the link cannot be read. readlink writes no terminator, hence the byte held back
// from the buffer size and the null stored at the returned length.
std::string ExecutableFolder() {
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return std::string();
    buffer[length] = 0;
    std::string path = buffer;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string AbsolutePath(const std::string& path) {
    std::string normalized = FS_NormalizeSlashes(path.c_str());
    if (!normalized.empty() && normalized[0] == '/') return normalized;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return normalized;
    return std::string(cwd) + "/" + normalized;
}

// The extension is given with its dot and compared without regard to case. A dot before the last
// slash belongs to a folder, so "/a.b/model" has no extension.
bool HasExtension(const std::string& path, const char* extension) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(path.c_str() + dot, extension) == 0;
}

bool HasAnyExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Without -game, -kproject or $KProject the game directory is the nearest
// folder at or above the script that holds gameinfo.txt.
std::string FindGameDirectoryAbove(const std::string& scriptHostPath) {
    // For "/g/mod/src/a.qc" the search tries "/g/mod/src/", "/g/mod/", "/g/" and "/". A path
    // without a slash gives an empty folder, because npos + 1 wraps to 0, and nothing is searched.
    std::string dir = scriptHostPath.substr(0, scriptHostPath.find_last_of('/') + 1);
    while (!dir.empty()) {
        if (!FS_ResolveExisting(dir + "gameinfo.txt").empty()) return dir;
        if (dir == "/") break;
        // The final slash has to go first; otherwise find_last_of would find that same slash again
        // and the loop would never move up.
        dir.pop_back();
        size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) break;
        dir.resize(slash + 1);
    }
    return std::string();
}

// A value that does not fit ends the compile instead of being cut, since a shortened path could
// name another file. The copy includes the terminator.
void CopyToField(char* field, size_t size, const std::string& value) {
    if (value.size() >= size) MdlError("path too long: %s\n", value.c_str());
    std::memcpy(field, value.c_str(), value.size() + 1);
}

// The inner group, which does the compile. Create parses the options and adds the systems, PreInit
// checks them and sets up the DMX serializers, and Main reads the script and runs the steps. The
// file system and the console variables are not added here: PreInit finds them through the parent
// group, so this group has to run inside one that holds them.
class CTarnQuillApp final : public CAppSystemGroup {
public:
    explicit CTarnQuillApp(CAppSystemGroup* parent) : CAppSystemGroup(parent) {}

protected:
    const char* GroupName() const override { return "TarnQuill"; }

    bool Create() override {
        // The console listener is the base runtime's default output; SSE2
        // is part of every x86-64 host and there is no crash filter to
        // install, so creation starts with the options.
        if (!ParseCompileOptions()) {
            PrintUsage();
            MarkFailed(APPSTAGE_CREATION);
            return false;
        }
        for (const ModuleSystem& system : kModuleSystems)
            if (!AddSystem(system.module, system.interfaceName, system.required, false)) return false;
        // Depends on the options parsed above: under -nop4 source control is never added, and
        // PreInit leaves it out of its check in the same way.
        if (!g_driverOptions.noP4 &&
            !AddSystem(SOURCECONTROL_MODULE_NAME, SOURCECONTROL_INTERFACE_VERSION, true, false))
            return false;
        // The results are ignored on purpose, as these systems are optional. The last argument
        // tells which of them are real application systems and which have to be wrapped.
        for (const ProgramSystem& system : kProgramSystems)
            AddSystem(PROGRAM_MODULE_NAME, system.interfaceName, false, system.isAppSystem);
        return true;
    }

    bool PreInit() override {
        bool present = FindSystem(FILESYSTEM_INTERFACE_VERSION) && FindSystem(PROCESS_UTILS_INTERFACE_VERSION) &&
                       FindSystem(CVAR_INTERFACE_VERSION) &&
                       (g_driverOptions.noP4 || FindSystem(SOURCECONTROL_INTERFACE_VERSION));
        if (!present) {
            Warning("TarnQuill is missing a required interface!\n");
            MarkFailed(APPSTAGE_PREINITIALIZATION);
            return false;
        }
        // Older DMX files go through the converter beside the program: read
        // in place, an old file's attributes would meet the element
        // classes' current ones.
        g_pDmSerializers->SetAllowInPlaceOlderLoad(false);
        // The converter is looked for next to the executable. If that folder is unknown, only the
        // bare name is passed.
        g_pDmSerializers->SetConversionTool((ExecutableFolder() + "elmrecast").c_str());
        return true;
    }

    // The order matters: the script is located first because the game directory may be searched
    // from it, and the search paths are set before the script is read. Each failure ends in
    // MdlError or Error, so the return statements are reached only on success.
    int Main() override {
        SourceControl()->SetEnabled(!g_driverOptions.noP4);
        // -mdlreport is refused before the script is looked up. The other unavailable modes are
        // refused only after the script and the game directory were found, so errors about those
        // come first.
        if (g_driverOptions.unavailableMode == "-mdlreport") UnavailableMode();

        const std::string& script = g_driverOptions.script;
        CopyToField(g_compileState.scriptFileName, sizeof(g_compileState.scriptFileName), script);
        std::string host = FS_ResolveExisting(AbsolutePath(script));
        // The name is tried as given before ".qc" is added: "hero" can find "hero.qc", but
        // "hero.v2" already has an extension and gets no second try.
        if (host.empty() && !HasAnyExtension(script)) host = FS_ResolveExisting(AbsolutePath(script + ".qc"));
        if (host.empty()) MdlError("could not open '%s'\n", script.c_str());

        std::string gameDirectory = g_driverOptions.gameDirectory;
        if (gameDirectory.empty()) gameDirectory = FindGameDirectoryAbove(host);
        if (gameDirectory.empty())
            MdlError("no game directory: give -game <dir> (the folder that holds gameinfo.txt)\n");
        SetupGameDirectory(gameDirectory);
        SetupContentDirectory(host);

        if (!g_driverOptions.unavailableMode.empty()) UnavailableMode();
        if (HasExtension(host, ".mdl")) MdlError("a compiled model is only read by -mdlreport and the strip modes\n");
        if (HasExtension(host, ".dmx")) MdlError("a DMX file is a model source: name it with $body in a .qc script\n");

        Msg("Building binary model files...\n");
        Msg("Working on \"%s\"\n", script.c_str());
        CopyToField(g_compileState.scriptFolder, sizeof(g_compileState.scriptFolder),
                    host.substr(0, host.find_last_of('/') + 1));

        if (!LoadScriptFile(host.c_str())) MdlError("could not read '%s'\n", host.c_str());
        ParseScript();

        // Tested after ParseScript because the makefile lists what reading the script collected.
        // No compile step runs in this mode, so no model is written.
        if (g_options.makefileMode) {
            if (!WriteDependencyMakefile()) MdlError("could not write makefile.tmp\n");
            return 0;
        }
        // Copied: a step may register another one.
        std::vector<CompileStep> steps = CompileSteps();
        // Because the loop works on the copy, a step added or removed by a running step takes
        // effect only in the next compile.
        for (const CompileStep& step : steps) step.step();

        Msg("Completed \"%s\"\n", script.c_str());
        if (g_options.parseCompletion) Msg("\nRESULT: SUCCESS\n");
        return 0;
    }

private:
    // Both paths end in Error, which does not return; callers rely on this and have no code for
    // continuing.
    [[noreturn]] static void UnavailableMode() {
        const char* mode = g_driverOptions.unavailableMode.c_str();
        if (strcasecmp(mode, "-mdlreport") == 0)
            Error("%s needs studio rendering (figurine.dll), which this build does not have\n", mode);
        Error("%s needs the model-stripping module (stripkit.dll), which this build does not have\n", mode);
    }
};

// The outer group: it provides the console variables and the file system, and runs the compiler's
// group within its own Main. Those two systems therefore outlive everything the inner group does.
class CDruneApplication final : public CAppSystemGroup {
protected:
    const char* GroupName() const override { return "DruneApplication"; }

    bool Create() override {
        return AddSystem(KSTDLIB_MODULE_NAME, CVAR_INTERFACE_VERSION, true, false) &&
               AddSystem(FILESYSTEM_MODULE_NAME, FILESYSTEM_INTERFACE_VERSION, true, false);
    }

    bool PreInit() override {
        // The global pointer has to be set before the inner group starts, since the setup of the
        // game directory and the script lookup work through it.
        g_pFullFileSystem = static_cast<IFileSystem*>(FindSystem(FILESYSTEM_INTERFACE_VERSION));
        if (!g_pFullFileSystem) return false;
        std::string exeFolder = ExecutableFolder();
        if (!exeFolder.empty()) g_pFullFileSystem->AddSearchPath(exeFolder.c_str(), "EXECUTABLE_PATH");
        ConVar_Register(0, static_cast<ICvar*>(FindSystem(CVAR_INTERFACE_VERSION)));
        return true;
    }

    int Main() override {
        // The inner group lives only for this call, so it is gone before the outer group shuts
        // down. Its status becomes the status of the outer group.
        CTarnQuillApp app(this);
        return app.Run();
    }

    // Undoes what PreInit set up: the console variables are unregistered and the global file
    // system pointer is dropped.
    void PostShutdown() override {
        ConVar_Unregister();
        g_pFullFileSystem = nullptr;
    }
    void Destroy() override { g_pFullFileSystem = nullptr; }
};

// Runs as a process reset hook between compiles. The list of compile steps is left alone, so
// registered steps stay valid for the next compile.
void ResetDriverState() {
    ResetScriptReader();
    FileSystemStdio_Reset();
    SourceControl_Reset();
    g_driverOptions = DriverOptions{};
}

// "\nPress any key to quit.\n" and one key; only on a terminal, and end of
// input ends the wait.
void PauseAtExit() {
    if (!g_driverOptions.pauseAtExit || !Plat_IsStdinTerminal()) return;
    Msg("\nPress any key to quit.\n");
    termios saved;
    bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    // Without ICANON the read returns on a single key instead of waiting for Enter, and without
    // ECHO the key is not shown. VMIN 1 with VTIME 0 blocks until one byte arrives. If the
    // terminal settings cannot be read, the wait still happens, but in line mode.
    if (raw) {
        termios single = saved;
        single.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
        single.c_cc[VMIN] = 1;
        single.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &single);
    }
    char key;
    (void)!::read(STDIN_FILENO, &key, 1);
    // Terminal settings outlast the process, so without this the user's shell would be left
    // without echo.
    if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

// Replacing a step keeps its place in the run order, while removing and registering it again moves
// it to the end: from A, B, C, taking out B and adding it back gives A, C, B.
void RegisterCompileStep(const char* name, CompileStepFn step) {
    if (!name) return;
    std::vector<CompileStep>& steps = CompileSteps();
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        if (it->name != name) continue;
        if (step)
            it->step = step;
        else
            steps.erase(it);
        // Names are unique in the list, so the search can stop here. It also has to, because erase
        // has invalidated the iterator.
        return;
    }
    // A null function for an unknown name does nothing, so RemoveCompilerSteps may be called when
    // the steps are already gone.
    if (step) steps.push_back(CompileStep{name, step});
}

// Has to run before the application groups, whose Create functions look these modules up by name.
void Driver_RegisterLibraries() {
    // Modules of the platform stand-ins, found by name as if loaded.
    FileSystemStdio_RegisterModule();
    KStdLib_RegisterModule();
    KStdLib_AddFactory(ProcessUtils_CreateInterface);
    SourceControl_RegisterModule();
    RegisterProgramModule();

    RegisterModelCommands();
    InstallScriptErrorPosition();
    RegisterProcessResetHook(ResetDriverState);
    RegisterCompilerLibraries();
}

int TarnQuillMain(int argc, const char* const* argv) {
    // Help is answered before the command line object is filled or any library is registered, so
    // it leaves no process state behind and never pauses.
    if (HelpRequested(argc, argv)) {
        PrintUsageText();
        return 0;
    }
    // Has to come before Run, because ParseCompileOptions reads the options back from this object.
    CommandLine()->CreateCmdLine(argc, argv);
    Driver_RegisterLibraries();
    int status = 0;
    // Fatal errors arrive here as ProcessExit from any depth of the groups, and its status
    // replaces the result of Run. Exceptions of other types are not caught.
    try {
        CDruneApplication application;
        status = application.Run();
    } catch (const ProcessExit& exit) {
        status = exit.Status();
    }
    // MdlError has removed the outputs already; a fatal Error has not.
    if (status != 0) DeleteWrittenOutputs();
    // A fatal error can leave the groups without their normal shutdown, so the pointer is cleared
    // here as well, once the outputs have been dealt with.
    g_pFullFileSystem = nullptr;
    // Reads g_driverOptions, so a reset of the process state may only follow after this call.
    PauseAtExit();
    return status;
}
