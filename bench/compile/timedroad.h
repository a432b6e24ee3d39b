// The compile road of the benchmark: the program's own entry
// (TarnQuillMain) with a first compile step that runs post-processing and
// the writers pass by pass under a clock, then ends the compile cleanly.
//
// Why a step of its own: the driver's steps are opaque from outside, and
// their names may change while the road is being finished. A step that runs
// first and ends with a clean exit measures the same code whatever the
// driver registers after it. What the driver does not wire yet (the TQD
// reader, the animation and bone commands, the .vtx writer) is wired here,
// so the benchmark measures as much of the road as exists.
#pragma once

#include <string>
#include <vector>

struct PhaseTime {
    std::string name;
    double seconds = 0;
};

struct TimedCompile {
    int status = 0;
    double seconds = 0;              // the whole program, TarnQuillMain in to out
    std::vector<PhaseTime> phases;   // in road order; "script and sources" first
    std::string lastError;           // the last "ERROR" line of the console, if any
    bool reachedWriters = false;     // the road got past post-processing
};

// How the post-processing passes run: one by one under the clock, or as the
// compiler's own PostProcessModel (for checking that both give the same files).
enum class PostProcessMode { TimedPasses, Whole };

// Registers the bench's first compile step and wires the parts of the road
// the driver does not yet. Call once, before the first compile.
void InstallTimedRoad();

// Runs one compile of the script with the arguments before it (for example
// "-quiet"); ResetProcessState runs before it.
TimedCompile RunTimedCompile(const std::string& script, const std::vector<std::string>& options,
                             PostProcessMode mode);
