#include "elements/logs/logthresholds.h"

#include <atomic>

namespace {

// The log value types are the scalar codes int .. matrix except binary.
bool HasThreshold(DmAttributeType_t type) {
    return type >= AT_INT && type <= AT_MATRIX && type != AT_BINARY;
}

float StartValue(DmAttributeType_t type) {
    switch (type) {
        case AT_VECTOR3: return 0.01f;
        case AT_QUATERNION:
        case AT_QANGLE: return 0.001f;
        default: return 0.0f;
    }
}

// Relaxed atomics: the values are plain settings, but worker threads may read
// them while the main thread sets one.
std::atomic<float> g_Thresholds[AT_MATRIX + 1] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.01f, 0.0f, 0.001f, 0.001f, 0.0f,
};

}  // namespace

float GetKeyReductionThreshold(DmAttributeType_t valueType) {
    if (!HasThreshold(valueType)) return 0.0f;
    return g_Thresholds[valueType].load(std::memory_order_relaxed);
}

void SetKeyReductionThreshold(DmAttributeType_t valueType, float threshold) {
    if (!HasThreshold(valueType)) return;
    g_Thresholds[valueType].store(threshold, std::memory_order_relaxed);
}

void ResetKeyReductionThresholds() {
    for (int type = AT_INT; type <= AT_MATRIX; ++type) {
        if (HasThreshold(DmAttributeType_t(type))) SetKeyReductionThreshold(DmAttributeType_t(type), StartValue(DmAttributeType_t(type)));
    }
}
