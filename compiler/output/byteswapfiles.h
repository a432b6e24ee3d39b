// Big-endian copies of the written model files for the Xbox 360. Each file
// is walked through its records, little-endian as written, into a swap plan:
// every record (or run of plain values) at its position with its field
// description. Applying the plan to the little-endian bytes gives the
// big-endian copy; applying it again gives the original back. Bytes no
// record covers (strings, byte tables, padding, the physics text) are
// copied as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DataDescription;

struct SwapStep {
    int64_t position = 0;
    const DataDescription* description = nullptr;  // null: `count` plain values of `unitSize` bytes
    int32_t stride = 0;                            // record size, with a description
    int32_t unitSize = 4;
    int64_t count = 1;
};

struct SwapPlan {
    std::vector<SwapStep> steps;
    void Records(int64_t position, const DataDescription& description, int32_t stride, int64_t count = 1) {
        if (count > 0) steps.push_back({position, &description, stride, 0, count});
    }
    void Values(int64_t position, int32_t unitSize, int64_t count) {
        if (count > 0) steps.push_back({position, nullptr, 0, unitSize, count});
    }
};

// Plans for each file kind; false (with the reason) when the little-endian
// image is not well formed. Every step of a plan lies inside the image.
bool PlanOptimisedMeshSwap(const void* data, size_t size, SwapPlan* plan, std::string* why);
bool PlanVertexFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why);
bool PlanPhysicsFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why);
bool PlanModelFileSwap(const void* data, size_t size, SwapPlan* plan, std::string* why);

// Swaps every step of the plan from src into dest (both `size` bytes; dest
// may equal src); bytes outside the steps are copied.
void ApplySwapPlan(const SwapPlan& plan, void* dest, const void* src, size_t size);

// A file swapper: (output, output capacity, input, input size) -> size of
// the swapped file, 0 on failure.
using FileSwapper = int (*)(void* output, int outputCapacity, const void* input, int inputSize);
int SwapOptimisedMeshFile(void* output, int outputCapacity, const void* input, int inputSize);
int SwapVertexFile(void* output, int outputCapacity, const void* input, int inputSize);
int SwapPhysicsFile(void* output, int outputCapacity, const void* input, int inputSize);
int SwapModelFile(void* output, int outputCapacity, const void* input, int inputSize);
// The .ani image: its 408-byte header, then the blocks' frame values.
int ByteswapAnimBlockFile(void* output, int outputCapacity, const void* input, int inputSize);

// One copy: skipped silently when the source does not exist; fatal
// "Aborted byteswap on '%s':\n" when the swapper fails.
void WriteSwappedCopy(const char* sourcePath, const char* targetPath, FileSwapper swapper);

// The .360.phy, .360.vvd, .360.vtx (from the .dx90.vtx) and .360.mdl copies
// beside the .mdl, in that order.
void WriteXbox360Copies(const char* mdlPath);
