// An RGBA colour of four 8-bit channels, as stored in key values, attributes
// and files.
#pragma once

#include <cstdint>

// The channels lie in memory in the order r, g, b, a without padding, which the index operators
// rely on: [0] is r and [3] is a.
struct Color {
    uint8_t r, g, b, a;

    constexpr Color() : r(0), g(0), b(0), a(0) {}
    // Each int keeps only its low 8 bits and is not clamped, so 256 becomes 0 and -1 becomes 255.
    constexpr Color(int ir, int ig, int ib, int ia = 255)
        : r(static_cast<uint8_t>(ir)), g(static_cast<uint8_t>(ig)), b(static_cast<uint8_t>(ib)),
          a(static_cast<uint8_t>(ia)) {}

    void SetColor(int ir, int ig, int ib, int ia = 255) { *this = Color(ir, ig, ib, ia); }
    int GetR() const { return r; }
    int GetG() const { return g; }
    int GetB() const { return b; }
    int GetA() const { return a; }
    uint8_t& operator[](int i) { return (&r)[i]; }
    uint8_t operator[](int i) const { return (&r)[i]; }
    // Channels packed as r | g << 8 | b << 16 | a << 24.
    uint32_t GetRawColor() const {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
    // Inverse of GetRawColor: 0xFF000201 gives r 1, g 2, b 0 and a 255.
    void SetRawColor(uint32_t raw) {
        r = uint8_t(raw), g = uint8_t(raw >> 8), b = uint8_t(raw >> 16), a = uint8_t(raw >> 24);
    }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};
static_assert(sizeof(Color) == 4);
