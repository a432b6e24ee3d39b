#include "foundation/utlmemory.h"

#include <climits>

int CUtlMemory_ComputeGrownCount(int growSize, int allocationCount) {
    long long next;
    if (growSize > 0)
        next = (long long)allocationCount + growSize;
    else
        next = allocationCount < 2 ? 4 : (long long)allocationCount * 2;
    if (next < 4) next = 4;
    if (next > INT_MAX) {
        // Last step: take what is left of the int range, if anything.
        if (allocationCount >= INT_MAX) return 0;
        next = INT_MAX;
    }
    return int(next);
}
