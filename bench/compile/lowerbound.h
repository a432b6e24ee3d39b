// The parse-only lower bound of a compile: what it costs just to read the
// inputs, on one thread. Text files are read in one piece and every number
// is converted with std::from_chars (in DMX keyvalues2 files the quotes
// around numbers count as blanks); a DMX binary file is read and every
// attribute walked, every array entry summed; a binary FBX file is read,
// every record walked and every array inflated and summed. Nothing is
// stored. A compile can not be cheaper than this, so compile time / lower
// bound says how much the compiler spends beyond reading.
#pragma once

#include <string>
#include <vector>

struct LowerBoundResult {
    bool ok = false;
    long long bytes = 0;
    long long numbers = 0;
    double checksum = 0;  // sum of the numbers, so the conversions are not optimised away
    std::string failed;   // the file that could not be read or walked
};

LowerBoundResult ParseOnlyLowerBound(const std::vector<std::string>& paths);

// The same walk of text files through a 1 MiB window instead of the whole
// file: the bound of N compiles side by side, where N whole copies of a
// source would cost fresh memory no compile spends.
LowerBoundResult StreamedTextLowerBound(const std::vector<std::string>& paths);
