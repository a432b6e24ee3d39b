// The compile's options, filled by the driver from the command line and the
// game's configuration; read everywhere.
#pragma once

struct CompileOptions {
    bool quiet = false;             // -quiet
    bool verbose = false;           // -verbose
    bool verify = false;            // -verify: write nothing
    bool parseCompletion = false;   // -parsecompletion: closing RESULT line
    bool perf = false;              // -perf
    bool x360 = false;              // -x360
    bool nox360 = false;            // -nox360
    bool fastBuild = false;         // -fastbuild
    bool dump = false;              // -d
    bool defineBones = false;       // -definebones
    bool printBones = false;        // -printbones
    bool printGraph = false;        // -printgraph
    bool collapseReport = false;    // -collapsereport
    bool preview = false;           // -preview
    bool noWarnings = false;        // -nowarnings
    bool makefileMode = false;      // -makefile
    bool debugDad2uvu = false;      // -debugdad2uvu: an FBX source is also saved as DMX beside it
    bool supportsDX8 = true;        // the game's SupportsDX8
    int maxWarnings = -1;           // -maxwarnings; -1 for no limit
    // Cosine of the -a angle; the cosine of 2 degrees without it.
    float normalBlendCosine = 0.9993908f;
};

extern CompileOptions g_options;

inline bool& g_quiet = g_options.quiet;
inline bool& g_verbose = g_options.verbose;
inline float& g_normalBlendCosine = g_options.normalBlendCosine;
