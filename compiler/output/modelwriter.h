// The model writer: the last step of a compile. WriteCompiledModel lays the
// .mdl out in one buffer section after section, writes the .ani when
// animation blocks are in use, prints the size report, writes the .mdl and
// then drives the other writers (.phy, .vvd, .vtx, their fix-ups).
//
// The driver runs it as a compile step:
//     RegisterCompileStep("write model", WriteCompiledModel);
#pragma once

#include "compiler/output/modelbuffer.h"
#include "compiler/state/compilestate.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

struct studiohdr_t;
class CAuthPhysFx;
class ClothBuildContext;

void WriteCompiledModel();

// What the writer needs that the compile state does not hold (yet): filled
// by the script front end before the writer runs, cleared by
// ResetProcessState.
struct ModelWriterInputs {
    // $cdmaterials folders in script order, '/' separated, each ending in '/'.
    std::vector<std::string> textureFolders;
    // The script's cloth, when it defined one; null otherwise.
    CAuthPhysFx* cloth = nullptr;
    ClothBuildContext* clothContext = nullptr;
    QAngle clothAngles;  // pitch, yaw, roll in degrees
};
extern ModelWriterInputs g_modelWriterInputs;

// The writers the model writer drives; each plugs in here (the collision
// model's two are set from the start). A null seam writes nothing and, for
// the fix-ups, counts as success.
struct ModelWriterSeams {
    // Grows a box by the collision model's bounds.
    void (*expandBoundsByCollisionModel)(Vector& mins, Vector& maxs) = nullptr;
    // The .phy writer, given the model checksum.
    void (*writePhysicsFile)(int32_t checksum) = nullptr;
    // The .vtx writer: the finished header and one body part per header body part.
    void (*writeVtxFiles)(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts,
                          const char* mdlPath) = nullptr;
    // Rewrite the .vvd/.vtx just written; false on failure.
    bool (*vertexSortFixup)(const char* mdlPath) = nullptr;
    bool (*rootLodShift)(const char* mdlPath) = nullptr;
    // The big-endian .ani (-x360): returns the swapped size, below 1 on failure.
    int (*byteswapAnimBlockFile)(void* out, int capacity, const void* in, int size) = nullptr;
    // The big-endian copies (-x360) and the performance report.
    void (*writeXbox360Copies)(const char* mdlPath) = nullptr;
    void (*performanceStats)(const studiohdr_t* header, const char* mdlPath, int mode) = nullptr;
};
extern ModelWriterSeams g_modelWriterSeams;

// Registers the writer's reset hook (inputs back to empty, the prompt back
// to standard input). Idempotent.
void ModelWriter_Register();

// Output names. A model, internal or physics name is refused (false, with
// the reason in *why) when it is absolute or has a ".." component, so that
// every output stays inside the game's models/ tree. The script checks the
// names at their lines; the writer checks again before it opens anything.
bool IsSafeModelRelativeName(const char* name, const char** why = nullptr);

// Makes sure the folder of a file path exists (creating missing parents).
void EnsureOutputFolder(const char* path);
// Appends a suffix to a path buffer of K_MAX_PATH characters, cutting the
// suffix so that the result keeps at most K_MAX_PATH - 1 characters.
void AppendBounded(char* text, const char* suffix);

// The header checksum over `bytes` (a multiple of 4) from `data`:
// checksum = 2 * checksum + bit 27 of checksum + word, unsigned 32-bit.
int32_t ComputeModelChecksum(const void* data, int32_t bytes);

// Where the sequence prompt reads its answers (standard input by default):
// returns the next character or EOF. Tests set a scripted source.
void SetSequencePromptInput(int (*readChar)());
