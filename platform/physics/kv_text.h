// A small tolerant reader of key-value text ("key" "value" pairs and named
// { } blocks, // comments, bare or quoted tokens). The platform layer cannot
// use the foundation's KeyValues, and the two stand-ins that read such text
// (surface properties, material files) need only flat blocks, so this reader
// hands out tokens and lets each caller pick what it knows.
#pragma once

#include <string_view>

enum class KvTokenType { End, String, OpenBrace, CloseBrace, Condition };

struct KvToken {
    KvTokenType type = KvTokenType::End;
    std::string_view text;  // without quotes; empty for braces and End
};

// Reads tokens in place from text that the caller keeps alive. A quoted
// token ends at its closing quote or at the end of its line, so one stray
// quote cannot swallow the rest of a file.
class KvTokenizer {
public:
    explicit KvTokenizer(std::string_view text) : m_text(text) {}
    KvToken Next();
    KvToken Peek();
    // Skips the rest of a block whose "{" was just read, however deeply it
    // nests; returns false when the text ends before the block does.
    bool SkipBlock();

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Case-insensitive ASCII comparison of two tokens.
bool KvEqualNoCase(std::string_view a, std::string_view b);
