// Command-line options of the program into the compile's options record
// (g_options) and the driver's own settings.
#pragma once

#include <string>

struct DriverOptions {
    std::string script;         // the last argument
    std::string gameDirectory;  // -game, -kproject or $KProject; empty when none
    bool noP4 = false;          // -nop4
    bool pauseAtExit = false;   // -pause
    bool debugDad2Uvu = false;  // -debugdad2uvu: FBX sources also save their element tree
    // A mode that needs a module this build does not have (-stripmodel …);
    // empty when none was asked for.
    std::string unavailableMode;
};

extern DriverOptions g_driverOptions;

// Parses the process command line (CommandLine()). False when the options
// are bad or no script is given; the caller prints the usage.
bool ParseCompileOptions();

// "Bad or missing options\nusage: tarnquill [options] <file.qc>\n" and the
// list of options.
void PrintUsage();
// The usage line and the list of options alone, for a user who asked.
void PrintUsageText();

// True when an argument is "--help" or "-h": the program prints the usage
// and exits 0 without compiling.
bool HelpRequested(int argc, const char* const* argv);
