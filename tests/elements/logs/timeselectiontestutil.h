// Small builders of the time-selection tests: a selection record and
// rotations about z.
#pragma once

#include <cmath>

#include "elements/logs/logtimeselection.h"

inline LogTimeSelectionParams TestSelection(int t0, int t1, int t2, int t3, int interval = 500) {
    LogTimeSelectionParams params;
    params.m_nFalloffStart = DmeTime_t(t0);
    params.m_nHoldStart = DmeTime_t(t1);
    params.m_nHoldEnd = DmeTime_t(t2);
    params.m_nFalloffEnd = DmeTime_t(t3);
    params.m_nResampleInterval = DmeTime_t(interval);
    return params;
}

inline Quaternion RotationAboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return Quaternion(0, 0, std::sin(h), std::cos(h));
}
