/*
 * Builds order-independent names for combination delta states by splitting at "_", sorting the
 * parts and joining them again.
 */
#include "elements/scene/deltastatename.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
std::vector<std::string> SplitParts(const char* name) {
    std::vector<std::string> parts;
    std::string current;
    for (const char* c = name; *c; ++c) {
        if (*c == '_') {
            // Empty parts are dropped, so "_jaw__open" splits into "jaw" and "open".
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}
std::string Join(std::vector<std::string>& parts) {
    // std::string compares as unsigned bytes (char_traits<char>::lt).
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += '_';
        joined += parts[i];
    }
    return joined;
}
}  // namespace

std::string ComputeCanonicalDeltaStateName(const char* name) {
    if (!name) return std::string();
    // A name without "_" skips the split and comes back unchanged; "_" alone has no parts and
    // gives "".
    if (!std::strchr(name, '_')) return name;
    std::vector<std::string> parts = SplitParts(name);
    return Join(parts);
}

std::string ComputeCaseFoldedDeltaStateKey(const char* name) {
    if (!name) return std::string();
    std::vector<std::string> parts = SplitParts(name);
    // Folding has to precede the sort in Join: "B_a" sorted first would give "b_a", while "b_a"
    // gives "a_b".
    for (std::string& part : parts)
        for (char& c : part) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Join(parts);
}
