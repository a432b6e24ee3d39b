// Cubic curve forms: Hermite segments (Catmull-Rom and Kochanek-Bartels
// tangents, Kochanek & Bartels, "Interpolating Splines with Local Tension,
// Continuity, and Bias Control", SIGGRAPH 1984), the uniform cubic B-spline,
// the cubic through four evenly spaced points (Lagrange form) and eased
// straight lines.
#include "foundation/curveinterp.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Rate of the exponential-decay curve: 1 - e^(-kt), scaled to reach 1 at t = 1.
constexpr float kDecayRate = 4.0f;

Vector Hermite(const Vector& p0, const Vector& m0, const Vector& p1, const Vector& m1, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
    const float h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    return p0 * h00 + m0 * h10 + p1 * h01 + m1 * h11;
}

Vector Lerp(const Vector& a, const Vector& b, float t) { return a + (b - a) * t; }

float Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Kochanek-Bartels tangent at b between a and c (tension, bias, continuity);
// outgoing selects the tangent that leaves b.
Vector KochanekTangent(const Vector& a, const Vector& b, const Vector& c, float tension, float bias,
                       float continuity, bool outgoing) {
    const float s = outgoing ? continuity : -continuity;
    const float wa = (1 - tension) * (1 + bias) * (1 + s) * 0.5f;
    const float wc = (1 - tension) * (1 - bias) * (1 - s) * 0.5f;
    return (b - a) * wa + (c - b) * wc;
}

Vector Kochanek(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t, float bias) {
    const float tension = 0.0f, continuity = 0.0f;
    const Vector m0 = KochanekTangent(a, b, c, tension, bias, continuity, true);
    const Vector m1 = KochanekTangent(b, c, d, tension, bias, continuity, false);
    return Hermite(b, m0, c, m1, t);
}

Vector CatmullRom(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    return Hermite(b, (c - a) * 0.5f, c, (d - b) * 0.5f, t);
}

// Catmull-Rom whose tangents keep their direction but take the length of
// the segment, so uneven neighbours do not overshoot.
Vector CatmullRomNormalize(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    const float segment = Length(c - b);
    Vector m0 = (c - a) * 0.5f, m1 = (d - b) * 0.5f;
    const float l0 = Length(m0), l1 = Length(m1);
    m0 = l0 > 0 ? m0 * (segment / l0) : m0;
    m1 = l1 > 0 ? m1 * (segment / l1) : m1;
    return Hermite(b, m0, c, m1, t);
}

// Catmull-Rom with tangents scaled by the first coordinate's spacing, so
// that segments of unequal length in time keep their slope.
Vector CatmullRomNormalizeX(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    const float span = c.x - b.x;
    const float left = c.x - a.x, right = d.x - b.x;
    const Vector m0 = left > 0 ? (c - a) * (span / left) : (c - a) * 0.5f;
    const Vector m1 = right > 0 ? (d - b) * (span / right) : (d - b) * 0.5f;
    return Hermite(b, m0, c, m1, t);
}

Vector BSpline(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float wa = (1 - t) * (1 - t) * (1 - t) / 6.0f;
    const float wb = (3 * t3 - 6 * t2 + 4) / 6.0f;
    const float wc = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6.0f;
    const float wd = t3 / 6.0f;
    return a * wa + b * wb + c * wc + d * wd;
}

// The cubic through a, b, c, d at parameters -1, 0, 1, 2.
Vector SimpleCubic(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    const float wa = -t * (t - 1) * (t - 2) / 6.0f;
    const float wb = (t + 1) * (t - 1) * (t - 2) / 2.0f;
    const float wc = -(t + 1) * t * (t - 2) / 2.0f;
    const float wd = (t + 1) * t * (t - 1) / 6.0f;
    return a * wa + b * wb + c * wc + d * wd;
}

// Hermite with the arriving chord as the tangent at b and the leaving chord at c.
Vector CatmullRomTangent(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t) {
    return Hermite(b, b - a, c, d - c, t);
}

Vector Evaluate(int type, const Vector& a, const Vector& b, const Vector& c, const Vector& d, float t,
                bool normalizeX) {
    switch (ClampCurveType(type)) {
    case INTERP_CATMULLROM_NORMALIZE_X:
        return normalizeX ? CatmullRomNormalizeX(a, b, c, d, t) : CatmullRom(a, b, c, d, t);
    case INTERP_EASE_IN:
    case INTERP_EASE_OUT:
    case INTERP_EASE_INOUT:
    case INTERP_LINEAR_INTERP:
    case INTERP_EXPONENTIAL_DECAY:
    case INTERP_HOLD:
        return Lerp(b, c, CurveEaseParameter(type, t));
    case INTERP_BSPLINE:
        return BSpline(a, b, c, d, t);
    case INTERP_KOCHANEK_BARTELS:
        return Kochanek(a, b, c, d, t, 0.0f);
    case INTERP_KOCHANEK_BARTELS_EARLY:
        return Kochanek(a, b, c, d, t, 1.0f);
    case INTERP_KOCHANEK_BARTELS_LATE:
        return Kochanek(a, b, c, d, t, -1.0f);
    case INTERP_SIMPLE_CUBIC:
        return SimpleCubic(a, b, c, d, t);
    case INTERP_CATMULLROM_NORMALIZE:
        return CatmullRomNormalize(a, b, c, d, t);
    case INTERP_CATMULLROM_TANGENT:
        return CatmullRomTangent(a, b, c, d, t);
    case INTERP_DEFAULT:
    case INTERP_CATMULLROM:
    default:
        return CatmullRom(a, b, c, d, t);
    }
}

}  // namespace

float CurveEaseParameter(int type, float t) {
    switch (ClampCurveType(type)) {
    case INTERP_EASE_IN:
        return 1.0f - std::cos(t * kPi * 0.5f);
    case INTERP_EASE_OUT:
        return std::sin(t * kPi * 0.5f);
    case INTERP_EASE_INOUT:
        return 0.5f - 0.5f * std::cos(t * kPi);
    case INTERP_SIMPLE_CUBIC:
        return t * t * (3.0f - 2.0f * t);
    case INTERP_EXPONENTIAL_DECAY:
        return (1.0f - std::exp(-kDecayRate * t)) / (1.0f - std::exp(-kDecayRate));
    case INTERP_HOLD:
        return 0.0f;
    default:
        return t;
    }
}

void Interpolate_CurvePoint(int type, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                            float t, Vector& out) {
    out = Evaluate(type, p1, p2, p3, p4, t, true);
}

void Interpolate_Points(int type, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                        Vector& out) {
    out = Evaluate(type, p1, p2, p3, p4, t, false);
}

void Interpolate_Quaternion(int type, const Quaternion& q1, const Quaternion& q2, float t, Quaternion& out) {
    Quat_Slerp(q1, q2, CurveEaseParameter(type, t), out);
}
