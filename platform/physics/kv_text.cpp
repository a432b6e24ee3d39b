/*
 * Splits key-value text into tokens that are views into the caller's buffer, so nothing is copied
 * and escape sequences get no special treatment. One cursor, advanced by Next, carries all the
 * state; Peek and SkipBlock are built on Next. Malformed text raises no error: an unclosed token
 * just ends early, and a NUL ends the text.
 */
#include "platform/physics/kv_text.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool KvEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

KvToken KvTokenizer::Peek() {
    size_t saved = m_pos;
    KvToken token = Next();
    m_pos = saved;
    return token;
}

KvToken KvTokenizer::Next() {
    const size_t size = m_text.size();
    for (;;) {
        while (m_pos < size && IsSpace(m_text[m_pos])) ++m_pos;
        // The bound on m_pos + 1 keeps the lookahead inside the view; a lone slash falls through
        // and starts a bare token.
        if (m_pos + 1 < size && m_text[m_pos] == '/' && m_text[m_pos + 1] == '/') {
            while (m_pos < size && m_text[m_pos] != '\n') ++m_pos;
            continue;
        }
        break;
    }
    KvToken token;
    if (m_pos >= size || m_text[m_pos] == '\0') {
        // Jumping to the end makes End permanent, even when bytes follow the NUL.
        m_pos = size;
        return token;
    }
    char c = m_text[m_pos];
    if (c == '{' || c == '}') {
        ++m_pos;
        token.type = c == '{' ? KvTokenType::OpenBrace : KvTokenType::CloseBrace;
        return token;
    }
    if (c == '"') {
        size_t start = ++m_pos;
        while (m_pos < size && m_text[m_pos] != '"' && m_text[m_pos] != '\n' && m_text[m_pos] != '\0') ++m_pos;
        token.type = KvTokenType::String;
        // An empty pair of quotes gives a String with empty text, so the end must be detected by
        // type.
        token.text = m_text.substr(start, m_pos - start);
        if (m_pos < size && m_text[m_pos] == '"') ++m_pos;
        return token;
    }
    if (c == '[') {
        size_t start = m_pos;
        while (m_pos < size && m_text[m_pos] != ']' && m_text[m_pos] != '\n' && m_text[m_pos] != '\0') ++m_pos;
        if (m_pos < size && m_text[m_pos] == ']') ++m_pos;
        token.type = KvTokenType::Condition;
        // Unlike quotes, the brackets stay in the text.
        token.text = m_text.substr(start, m_pos - start);
        return token;
    }
    size_t start = m_pos;
    // Neither '[' nor "//" ends a bare token, so a//b is one token.
    while (m_pos < size && !IsSpace(m_text[m_pos]) && m_text[m_pos] != '"' && m_text[m_pos] != '{' &&
           m_text[m_pos] != '}' && m_text[m_pos] != '\0')
        ++m_pos;
    token.type = KvTokenType::String;
    token.text = m_text.substr(start, m_pos - start);
    return token;
}

bool KvTokenizer::SkipBlock() {
    // A counter rather than recursion: the text decides the depth.
    size_t depth = 1;
    for (;;) {
        KvToken token = Next();
        switch (token.type) {
            case KvTokenType::End: return false;
            case KvTokenType::OpenBrace: ++depth; break;
            case KvTokenType::CloseBrace:
                // After the opening brace, "a { b } }" takes depth through 1, 2, 1, 0; quoted
                // braces arrive as String and don't count.
                if (--depth == 0) return true;
                break;
            default: break;
        }
    }
}
