#include "compiler/state/plainfloat.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace

// Plain decimals ("-12.345678", "8", "1.5e3") the way source files write
// them, correctly rounded like from_chars: the digits form an exact integer
// below 2^53 and the power of ten is exact in double, so one division or
// multiplication rounds correctly (Clinger's fast path); the double is then
// rounded to float, which is exact unless the double sits on a float
// rounding midpoint or outside the normal float range. Anything else is
// left to a full conversion.
const char* ParsePlainFloat(const char* p, const char* end, float& out) {
    // Up to 19 digits cannot overflow the 64-bit accumulator; exactness needs
    // the value itself below 2^53, checked once at the end.
    uint64_t mantissa = 0;
    const char* wholeStart = p;
    while (p < end && (unsigned)(*p - '0') < 10u) mantissa = mantissa * 10 + (uint64_t)(*p++ - '0');
    int digits = (int)(p - wholeStart);
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        const char* fractionStart = ++p;
        while (p < end && (unsigned)(*p - '0') < 10u) mantissa = mantissa * 10 + (uint64_t)(*p++ - '0');
        fractionDigits = (int)(p - fractionStart);
        digits += fractionDigits;
    }
    if (digits == 0 || digits > 19 || mantissa > (1ull << 53)) return nullptr;
    int exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        if (q >= end || *q < '0' || *q > '9') return nullptr;
        while (q < end && *q >= '0' && *q <= '9') {
            exponent = exponent * 10 + (*q - '0');
            if (exponent > 100) return nullptr;
            ++q;
        }
        if (negative) exponent = -exponent;
        p = q;
    }
    if (p < end && (*p == 'x' || *p == 'X' || *p == 'p' || *p == 'P')) return nullptr;
    const int power = exponent - fractionDigits;
    double value;
    if (power >= 0 && power <= 22)
        value = (double)mantissa * kPowersOfTen[power];
    else if (power < 0 && power >= -22)
        value = (double)mantissa / kPowersOfTen[-power];
    else
        return nullptr;
    if (value != 0.0 && (value < 1.1754943508222875e-38 || value > 3.4028234663852886e38)) return nullptr;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & ((1ull << 29) - 1)) == (1ull << 28)) return nullptr;
    out = (float)value;
    return p;
}

