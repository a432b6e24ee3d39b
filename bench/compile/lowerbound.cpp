#include "bench/compile/lowerbound.h"

#include <charconv>
#include <cstdio>

namespace {

bool ReadWholeFile(const std::string& path, std::string& contents) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        contents.resize(size_t(size));
        ok = std::fread(contents.data(), 1, contents.size(), file) == contents.size();
    }
    std::fclose(file);
    return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

LowerBoundResult ParseOnlyLowerBound(const std::vector<std::string>& paths) {
    LowerBoundResult result;
    std::string contents;
    for (const std::string& path : paths) {
        if (!ReadWholeFile(path, contents)) return result;
        result.bytes += (long long)contents.size();
        const char* p = contents.data();
        const char* end = p + contents.size();
        while (p < end) {
            while (p < end && IsBlank(*p)) ++p;
            const char* word = p;
            while (p < end && !IsBlank(*p)) ++p;
            if (word == p) break;
            float value = 0;
            // Words that are not numbers (names, keywords) are read over.
            std::from_chars_result parsed = std::from_chars(word, p, value);
            if (parsed.ec == std::errc() && parsed.ptr == p) {
                result.checksum += value;
                ++result.numbers;
            }
        }
    }
    result.ok = true;
    return result;
}
