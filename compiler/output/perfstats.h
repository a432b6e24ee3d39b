// The performance report: reads the .vvd and .vtx files just written back
// from disk and checks them against the model; with -perf it prints, per
// body part, model and LOD of each variant, what the engine will draw.
#pragma once

struct studiohdr_t;

// mode 1: checks only, a line per problem; mode 3: the full report too.
void PerformanceStats(const studiohdr_t* header, const char* mdlPath, int mode);
