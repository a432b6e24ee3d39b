// Field scanning of source lines with the rules of the C scanf family for
// %d, %f and %s (leading white space skipped, the longest number prefix
// taken), but in the C locale whatever the process locale, and over a
// string_view so lines of any length need no copy.
#pragma once

#include <string_view>

class FieldScanner {
public:
    explicit FieldScanner(std::string_view text) : m_text(text) {}

    bool Int(int& out);
    bool Float(float& out);
    // A run of non-white-space characters.
    bool Word(std::string_view& out);
    bool AtEnd();

private:
    void SkipSpace();
    std::string_view m_text;
    size_t m_position = 0;
};
