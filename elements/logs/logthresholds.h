// Key-reduction thresholds: one process-wide float per log value type, read
// by the key reduction of that type's layers (append reduction, constant
// test, redundant-key removal). Start values: Vector 0.01 (distance),
// Quaternion and QAngle 0.001 (degrees), every other type 0. Types outside
// the twelve log value types have no threshold (get gives 0, set is ignored).
#pragma once

#include "datamodel/attributetypes.h"

float GetKeyReductionThreshold(DmAttributeType_t valueType);
void SetKeyReductionThreshold(DmAttributeType_t valueType, float threshold);
// Back to the start values, for the process reset between compiles.
void ResetKeyReductionThresholds();

template <class T>
float GetKeyReductionThreshold() {
    return GetKeyReductionThreshold(CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
}
template <class T>
void SetKeyReductionThreshold(float threshold) {
    SetKeyReductionThreshold(CDmAttributeInfo<T>::ATTRIBUTE_TYPE, threshold);
}

// Sets a type's threshold for the length of a scope and restores the value
// it had before, however the scope is left.
class CScopedKeyReductionThreshold {
public:
    CScopedKeyReductionThreshold(DmAttributeType_t valueType, float threshold)
        : m_Type(valueType), m_flSaved(GetKeyReductionThreshold(valueType)) {
        SetKeyReductionThreshold(valueType, threshold);
    }
    ~CScopedKeyReductionThreshold() { SetKeyReductionThreshold(m_Type, m_flSaved); }
    CScopedKeyReductionThreshold(const CScopedKeyReductionThreshold&) = delete;
    CScopedKeyReductionThreshold& operator=(const CScopedKeyReductionThreshold&) = delete;

private:
    DmAttributeType_t m_Type;
    float m_flSaved;
};

template <class T>
class CScopedKeyReductionThresholdFor : public CScopedKeyReductionThreshold {
public:
    explicit CScopedKeyReductionThresholdFor(float threshold)
        : CScopedKeyReductionThreshold(CDmAttributeInfo<T>::ATTRIBUTE_TYPE, threshold) {}
};
