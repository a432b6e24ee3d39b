/*
 * Turns the process command line into the compile's options record, the driver's own settings, the
 * normal blend cosine and the texture replacement list. One pass over the arguments sorts each
 * into a plain flag, an unavailable mode, an option with a value, or the script, which has to come
 * last. The first argument it cannot accept ends the pass with a warning and a false result, and
 * the caller then prints the usage. The game directory is chosen after the pass, so the order of
 * -game and -kproject does not matter. The help check stands apart and reads the raw argument
 * array, so it works before the command line object is filled.
 */
#include "compiler/driver/options.h"

#include "compiler/state/compilestate.h"
#include "platform/base/commandline.h"
#include "platform/base/logging.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

DriverOptions g_driverOptions;

namespace {

// Ties a switch to the bool it sets. A flag can only turn its target on, so the opposite needs a
// switch of its own, as with -x360 and -nox360.
struct FlagOption {
    const char* name;
    bool* target;
    const char* help;
};

// The whole text has to be a number: "2.5x" fails because the end pointer stops at the 'x'. The
// empty text needs its own test, since there the end pointer already rests on the terminator.
// isfinite turns away "inf" and "nan", which strtod accepts. The output is written only on
// success.
bool ParseFloat(const char* text, float* out) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (!*text || *end || errno || !std::isfinite(value)) return false;
    *out = (float)value;
    return true;
}

// Follows the same rules as ParseFloat, in base 10. The range test is made on the long before the
// cast, so a value too wide for int is refused instead of being cut; the lowest accepted value is
// -2147483647.
bool ParseInt(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || errno || value < -2147483647L || value > 2147483647L) return false;
    *out = (int)value;
    return true;
}

// Options that take a value, with their help text.
const char* const kValueOptions[][2] = {
    {"-game", "<dir>          game directory (holds gameinfo.txt)"},
    {"-kproject", "<dir>      game directory, when -game is not given"},
    {"-a", "<angle>           normal blend angle in degrees (default 2)"},
    {"-t", "<src>=<new>       replace texture name src by new (repeatable)"},
    {"-maxwarnings", "<n>     print at most n warnings"},
};

// These modes are recognized here but only refused later, in the application's Main, so they are
// not reported as unknown options.
const char* const kUnavailableModes[] = {"-stripmodel", "-stripvhv", "-vsi", "-mdlreport"};

}  // namespace

// Starts at 1 to skip the program name. The match is exact in case, unlike the compile options,
// which ignore case.
bool HelpRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) return true;
    return false;
}

void PrintUsage() {
    Msg("Bad or missing options\n");
    PrintUsageText();
}

void PrintUsageText() {
    Msg("usage: tarnquill [options] <file.qc>\n");
    Msg("options:\n");
    for (const auto& option : kValueOptions) Msg("  %s %s\n", option[0], option[1]);
    Msg("  -quiet -verbose -verify -parsecompletion -perf -x360 -nox360 -fastbuild -d\n"
        "  -definebones -printbones -printgraph -collapsereport -preview -nowarnings\n"
        "  -makefile -nop4 -pause -debugdad2uvu\n");
}

bool ParseCompileOptions() {
    // Clears only the driver's settings. g_options is not reset here, so its flags must already
    // hold their defaults when this runs.
    g_driverOptions = DriverOptions{};
    ICommandLine* cl = CommandLine();
    const FlagOption flags[] = {
        {"-quiet", &g_options.quiet, nullptr},
        {"-verbose", &g_options.verbose, nullptr},
        {"-verify", &g_options.verify, nullptr},
        {"-parsecompletion", &g_options.parseCompletion, nullptr},
        {"-perf", &g_options.perf, nullptr},
        {"-x360", &g_options.x360, nullptr},
        {"-nox360", &g_options.nox360, nullptr},
        {"-fastbuild", &g_options.fastBuild, nullptr},
        {"-d", &g_options.dump, nullptr},
        {"-definebones", &g_options.defineBones, nullptr},
        {"-printbones", &g_options.printBones, nullptr},
        {"-printgraph", &g_options.printGraph, nullptr},
        {"-collapsereport", &g_options.collapseReport, nullptr},
        {"-preview", &g_options.preview, nullptr},
        {"-nowarnings", &g_options.noWarnings, nullptr},
        {"-makefile", &g_options.makefileMode, nullptr},
        {"-debugdad2uvu", &g_options.debugDad2uvu, nullptr},
        {"-nop4", &g_driverOptions.noP4, nullptr},
        {"-pause", &g_driverOptions.pauseAtExit, nullptr},
    };

    const int count = cl->ParmCount();
    if (count < 2) return false;
    std::string gameFromOption, projectFromOption;
    for (int i = 1; i < count; ++i) {
        const char* arg = cl->GetParm(i);
        bool last = i == count - 1;
        // A lone "-" counts as a word, not as an option, so it follows the rules for the script
        // name.
        if (arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            // Only the last argument is the script; a stray word before it
            // is a mistake on the command line.
            if (!last) {
                Warning("unexpected argument '%s'\n", arg);
                return false;
            }
            g_driverOptions.script = arg;
            continue;
        }
        bool matched = false;
        for (const FlagOption& flag : flags) {
            if (strcasecmp(arg, flag.name) == 0) {
                *flag.target = true;
                matched = true;
            }
        }
        for (const char* mode : kUnavailableModes) {
            if (strcasecmp(arg, mode) == 0) {
                // Stores the table's spelling, not the user's, so a typed "-MDLREPORT" still
                // equals "-mdlreport" in the exact comparison made in Main. When several modes are
                // given, the last one stays.
                g_driverOptions.unavailableMode = mode;
                matched = true;
            }
        }
        if (matched) continue;

        bool takesValue = false;
        for (const auto& option : kValueOptions)
            if (strcasecmp(arg, option[0]) == 0) takesValue = true;
        if (!takesValue) {
            Warning("unknown option '%s'\n", arg);
            return false;
        }
        // The value may not be the script itself (the last argument).
        if (i + 1 >= count - 1) {
            Warning("option '%s' needs a value\n", arg);
            return false;
        }
        // Steps over the value so that the loop does not read it as an argument. For "tarnquill
        // -game dir a.qc" the count is 4: at i = 1 the test above compares 2 with 3 and passes.
        // Without "a.qc" it compares 2 with 2 and fails.
        const char* value = cl->GetParm(++i);
        if (strcasecmp(arg, "-game") == 0) {
            gameFromOption = value;
        } else if (strcasecmp(arg, "-kproject") == 0) {
            projectFromOption = value;
        } else if (strcasecmp(arg, "-a") == 0) {
            float degrees;
            if (!ParseFloat(value, &degrees)) {
                Warning("-a: '%s' is not an angle\n", value);
                return false;
            }
            // The angle is stored as its cosine: -a 60 gives 0.5, and -a 0 gives 1.
            g_normalBlendCosine = (float)std::cos((double)degrees * M_PI / 180.0);
        } else if (strcasecmp(arg, "-t") == 0) {
            // Splits at the first '=', so "a=b=c" replaces "a" by "b=c". Both sides have to be
            // non-empty.
            const char* equals = std::strchr(value, '=');
            if (!equals || equals == value || !equals[1]) {
                Warning("-t: expected <source>=<replacement>, got '%s'\n", value);
                return false;
            }
            std::string source(value, (size_t)(equals - value));
            std::string replacement(equals + 1);
            // Both names go into fixed buffers together with their terminator, so a length equal
            // to MAX_PATHNAME is already too long. The check comes before Append, so a refused
            // pair leaves no half-filled entry in the list.
            if (source.size() >= MAX_PATHNAME || replacement.size() >= MAX_PATHNAME) {
                Warning("-t: name too long\n");
                return false;
            }
            s_texturereplacement_t& entry = g_compileState.textureReplacements.Append();
            std::memcpy(entry.sourceName, source.c_str(), source.size() + 1);
            std::memcpy(entry.replacementName, replacement.c_str(), replacement.size() + 1);
        } else if (strcasecmp(arg, "-maxwarnings") == 0) {
            int maxWarnings;
            if (!ParseInt(value, &maxWarnings) || maxWarnings < 0) {
                Warning("-maxwarnings: '%s' is not a count\n", value);
                return false;
            }
            g_options.maxWarnings = maxWarnings;
        }
    }
    // Reached with an empty script when the last argument was an option, as in "tarnquill -quiet".
    if (g_driverOptions.script.empty()) return false;

    // The order of preference is -game, then -kproject, then the KProject environment variable. An
    // empty value counts as not given. When none is set the directory stays empty, and Main
    // searches upward from the script.
    if (!gameFromOption.empty()) {
        g_driverOptions.gameDirectory = gameFromOption;
    } else if (!projectFromOption.empty()) {
        g_driverOptions.gameDirectory = projectFromOption;
    } else if (const char* env = std::getenv("KProject"); env && *env) {
        g_driverOptions.gameDirectory = env;
    }
    return true;
}
