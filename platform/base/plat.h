// Platform calls of the base runtime: time, working directory, random
// numbers, assertions.
#pragma once

#include <cstddef>
#include <cstdint>

// Seconds of a monotonic high-resolution clock, or of the source set below.
double Plat_FloatTime();

// Replaces the clock behind Plat_FloatTime, so tests can step time-dependent
// code (lagged values) exactly; null puts the real clock back.
using Plat_FloatTimeSourceFn = double (*)();
void Plat_SetFloatTimeSource(Plat_FloatTimeSourceFn source);

struct Plat_LocalTime {
    int year, month, day, hour, minute, second;
};
void Plat_GetLocalTime(Plat_LocalTime* out);

// The current working directory, bounded; false when it does not fit.
bool Plat_getwd(char* buffer, size_t size);

// Whether standard output / error is an interactive terminal.
bool Plat_IsStdoutTerminal();
bool Plat_IsStderrTerminal();
bool Plat_IsStdinTerminal();

// The standard library's random numbers: one seeded generator for the
// process, so runs are reproducible.
void RandomSeed(int seed);
int RandomInt(int minValue, int maxValue);
float RandomFloat(float minValue = 0.0f, float maxValue = 1.0f);

// Assertion handler: reports "%s (%d) : %s\n" (file, line, expression)
// on the assert severity of the general channel and carries on.
void Plat_AssertFailed(const char* file, int line, const char* expression);
int Plat_AssertFailureCount();

#define TQ_ASSERT(expr)                                   \
    do {                                                  \
        if (!(expr)) Plat_AssertFailed(__FILE__, __LINE__, #expr); \
    } while (0)
