// The parse-only lower bound of a compile: what it costs just to read the
// inputs. Every byte of every file is read in one piece and every number is
// converted with std::from_chars; nothing is stored. A compile can not be
// cheaper than this, so compile time / lower bound says how much the
// compiler spends beyond reading.
#pragma once

#include <string>
#include <vector>

struct LowerBoundResult {
    bool ok = false;
    long long bytes = 0;
    long long numbers = 0;
    double checksum = 0;  // sum of the numbers, so the conversions are not optimised away
};

LowerBoundResult ParseOnlyLowerBound(const std::vector<std::string>& paths);
