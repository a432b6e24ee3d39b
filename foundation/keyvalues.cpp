/*
 * Reads, edits, converts and writes a text format of nested named keys. Loading runs a parser that
 * builds a list of top-level keys, applies conditions, includes and bases, and only then hands the
 * keys to the node, which becomes the first of them and takes the rest as peers. Nodes form a tree
 * through m_sub and m_peer: a node frees its children, and frees its peers only when m_ownsPeers
 * is set. Getters find a node, fall back along m_chain and convert its value on demand; setters
 * find or create the node and replace its content. Condition symbols are one process-wide list
 * shared by all loads.
 */
#include "foundation/keyvalues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <vector>

#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

namespace {

// Key names, directives and condition symbols all compare without regard to ASCII case, so "Foo"
// and "foo" are the same key.
bool NamesEqual(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Entries carry their leading '$', which NormalizeSymbol adds to names given without it. The
// starting pair must match the one in ResetConditionSymbols.
std::vector<std::string>& DefinedSymbols() {
    static std::vector<std::string> symbols = {"$WIN32", "$WINDOWS"};
    return symbols;
}

// "WIN32" and "$WIN32" both become "$WIN32"; null or empty text becomes a bare "$".
std::string NormalizeSymbol(const char* symbol) {
    std::string name = symbol ? symbol : "";
    if (name.empty() || name[0] != '$') name.insert(name.begin(), '$');
    return name;
}

// Reads a whole file through the file system (or the host when null);
// false when it cannot be opened or read.
bool ReadTextFile(IFileSystem* fileSystem, const char* fileName, const char* pathID, std::string& out) {
    out.clear();
    if (!fileName || !*fileName) return false;
    if (fileSystem) {
        FileHandle_t file = fileSystem->Open(fileName, "rb", pathID);
        if (file == FILESYSTEM_INVALID_HANDLE) return false;
        const unsigned size = fileSystem->Size(file);
        out.resize(size);
        // An empty file is a success with empty text, so the read is skipped for size 0. Any short
        // read counts as a failure, so a partial file is not parsed.
        const int read = size ? fileSystem->Read(out.data(), static_cast<int>(size), file) : 0;
        fileSystem->Close(file);
        if (read < 0 || static_cast<unsigned>(read) != size) return false;
        return true;
    }
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) out.append(chunk, got);
    // fread returns 0 both at the end and on an error, so the two are told apart here, before the
    // handle is closed.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Encodes one code point in one to four bytes, high bits first. U+00E9 takes the two-byte form:
// 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& out, wchar_t wc) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes leniently instead of failing: a sequence cut short yields the bits gathered so far, and
// a stray continuation byte is taken as its own value. 0xC3 0xA9 gives (3 << 6) | 0x29, which is
// 0xE9.
std::wstring WidenUtf8(const char* text) {
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        int extra = 0;
        if (c >= 0xF0) c &= 0x07, extra = 3;
        else if (c >= 0xE0) c &= 0x0F, extra = 2;
        else if (c >= 0xC0) c &= 0x1F, extra = 1;
        // The terminator is not a continuation byte, so a truncated sequence at the end of the
        // text cannot carry the pointer past it.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) c = (c << 6) | (*p++ & 0x3F);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// Digits with an optional sign, fraction and exponent: the only text taken
// as a number (no hex, inf or nan).
bool LooksDecimal(const char* p, const char** end, bool* hasFractionOrExponent) {
    // Set by digits on either side of the point, so ".5" and "5." pass while "." and "+" do not.
    bool digits = false;
    *hasFractionOrExponent = false;
    if (*p == '+' || *p == '-') ++p;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
    if (*p == '.') {
        ++p;
        *hasFractionOrExponent = true;
        while (*p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        // The exponent is tried with a second pointer and taken only if it has a digit. For "1e"
        // the end stays at the 'e', so callers that demand the whole text reject it.
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            p = q;
            *hasFractionOrExponent = true;
        }
    }
    *end = p;
    return true;
}

const char* SkipSpace(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser

class KeyValuesParser {
public:
    // Borrows the text, the resource name and the path ID without copying, so they must outlive
    // the parser. The text needs no terminator because scanning is bounded by m_end.
    KeyValuesParser(const char* resourceName, const char* begin, const char* end, IFileSystem* fileSystem,
                    const char* pathID, KeyValuesSymbolProc symbolProc, bool useEscapes, int includeDepth)
        : m_resource(resourceName ? resourceName : ""),
          m_p(begin),
          m_end(end),
          m_fileSystem(fileSystem),
          m_pathID(pathID),
          m_symbolProc(symbolProc),
          m_useEscapes(useEscapes),
          m_includeDepth(includeDepth) {
        // Skips a UTF-8 byte order mark, which would otherwise be read as the start of an unquoted
        // token.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
    }

    // The top-level keys of the text with its includes and bases applied,
    // in order. False (and every key freed) on a parse error.
    bool ParseFile(std::vector<KeyValues*>& keys);

private:
    enum TokenKind { TOKEN_END, TOKEN_STRING, TOKEN_OPEN, TOKEN_CLOSE, TOKEN_CONDITION, TOKEN_ERROR };
    struct Token {
        TokenKind kind = TOKEN_END;
        bool quoted = false;
        std::string text;
    };

    Token Next();
    Token ReadToken();
    bool PeekIsCondition();
    bool Fail(const char* message);
    bool ParseKeyBody(KeyValues* key, int depth, bool& accepted);
    bool EvaluateCondition(const std::string& text, bool& result);
    bool ParseOr(const char*& p, int depth, bool& result);
    bool ParseAnd(const char*& p, int depth, bool& result);
    bool ParseFactor(const char*& p, int depth, bool& result);
    bool IsSymbolDefined(const std::string& symbol) const;
    bool LoadReferencedFile(const std::string& fileName, std::vector<KeyValues*>& keys);
    static void FreeAll(std::vector<KeyValues*>& keys);
    static void MergeMissing(KeyValues* into, const KeyValues* from);

    // Used in messages and also as the base for relative #include and #base names.
    const char* m_resource;
    const char* m_p;
    const char* m_end;
    IFileSystem* m_fileSystem;
    const char* m_pathID;
    KeyValuesSymbolProc m_symbolProc;
    bool m_useEscapes;
    // Number of files between this one and the file first loaded; 0 for that file.
    int m_includeDepth;
    int m_line = 1;
    // Set by the first error, and also when an included file fails after reporting its own.
    bool m_failed = false;
    bool m_hasPeeked = false;
    // The single token of lookahead, valid only while m_hasPeeked is set.
    Token m_peeked;
};

// Prints only the first message, since later ones would be consequences of it. The constant false
// lets callers write "return Fail(...)".
bool KeyValuesParser::Fail(const char* message) {
    if (!m_failed) Warning("KeyValues: %s(%d): %s\n", m_resource, m_line, message);
    m_failed = true;
    return false;
}

KeyValuesParser::Token KeyValuesParser::Next() {
    if (m_hasPeeked) {
        m_hasPeeked = false;
        return std::move(m_peeked);
    }
    return ReadToken();
}

// Whatever token is read stays in m_peeked, so when it is not a condition the following Next
// returns it, usually as the next key name or a '}'.
bool KeyValuesParser::PeekIsCondition() {
    if (!m_hasPeeked) {
        m_peeked = ReadToken();
        m_hasPeeked = true;
    }
    return m_peeked.kind == TOKEN_CONDITION;
}

KeyValuesParser::Token KeyValuesParser::ReadToken() {
    Token token;
    // Spaces and comments can alternate, so skipping restarts after each comment. The comment's
    // newline is left in place for the loop above to count.
    for (;;) {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n' || *m_p == '\f' ||
                               *m_p == '\v')) {
            if (*m_p == '\n') ++m_line;
            ++m_p;
        }
        if (m_end - m_p >= 2 && m_p[0] == '/' && m_p[1] == '/') {
            while (m_p < m_end && *m_p != '\n') ++m_p;
            continue;
        }
        break;
    }
    // A new token has the kind TOKEN_END, so returning it untouched reports the end of the text.
    if (m_p >= m_end) return token;

    const char c = *m_p;
    if (c == '{' || c == '}') {
        ++m_p;
        token.kind = c == '{' ? TOKEN_OPEN : TOKEN_CLOSE;
        return token;
    }
    if (c == '"') {
        ++m_p;
        token.kind = TOKEN_STRING;
        token.quoted = true;
        // Quoted text may span lines; its newlines are kept and still counted for messages.
        while (m_p < m_end && *m_p != '"') {
            char ch = *m_p++;
            if (ch == '\n') ++m_line;
            // With escapes on, an unknown pair such as \q keeps both characters: the backslash is
            // added now and the q on the next round. With escapes off a backslash is ordinary, so
            // a quote right after it still ends the string.
            if (ch == '\\' && m_useEscapes && m_p < m_end) {
                switch (*m_p) {
                    case 'n': ch = '\n', ++m_p; break;
                    case 't': ch = '\t', ++m_p; break;
                    case '\\': ch = '\\', ++m_p; break;
                    case '"': ch = '"', ++m_p; break;
                    default: break;  // kept as written
                }
            }
            token.text += ch;
        }
        if (m_p >= m_end) {
            Fail("unterminated quoted string");
            token.kind = TOKEN_ERROR;
            return token;
        }
        ++m_p;  // closing quote
        return token;
    }
    if (c == '[') {
        // The closing ']' must be on the same line, so a forgotten bracket cannot swallow the rest
        // of the file. The brackets are left out of the token's text.
        const char* close = m_p;
        while (close < m_end && *close != ']' && *close != '\n') ++close;
        if (close >= m_end || *close != ']') {
            Fail("condition without closing ']'");
            token.kind = TOKEN_ERROR;
            return token;
        }
        token.kind = TOKEN_CONDITION;
        token.text.assign(m_p + 1, close);
        m_p = close + 1;
        return token;
    }
    token.kind = TOKEN_STRING;
    const char* start = m_p;
    // The first character has already been found to be none of these stoppers, so the token has at
    // least one character and scanning moves on. '[' and "//" end nothing here: a[1] and a//b are
    // each one token.
    while (m_p < m_end && *m_p != ' ' && *m_p != '\t' && *m_p != '\r' && *m_p != '\n' && *m_p != '\f' &&
           *m_p != '\v' && *m_p != '"' && *m_p != '{' && *m_p != '}')
        ++m_p;
    token.text.assign(start, m_p);
    return token;
}

bool KeyValuesParser::IsSymbolDefined(const std::string& symbol) const {
    // A supplied callback replaces the shared symbol list entirely; the list is not asked as a
    // fallback.
    if (m_symbolProc) return m_symbolProc(symbol.c_str());
    return KeyValues::IsConditionSymbolDefined(symbol.c_str());
}

// condition := and { "||" and };  and := factor { "&&" factor };
// factor := "!" factor | "(" condition ")" | $SYMBOL
bool KeyValuesParser::ParseOr(const char*& p, int depth, bool& result) {
    // '&&' binds tighter than '||' because each operand here is a whole ParseAnd: "$A || $B &&
    // !$C" means A or (B and not C).
    if (!ParseAnd(p, depth, result)) return false;
    for (;;) {
        p = SkipSpace(p);
        if (p[0] != '|' || p[1] != '|') return true;
        p += 2;
        bool rhs;
        // The right side is parsed even when the result is already known. The text must be
        // consumed, and an error in it must still be found.
        if (!ParseAnd(p, depth, rhs)) return false;
        result = result || rhs;
    }
}

bool KeyValuesParser::ParseAnd(const char*& p, int depth, bool& result) {
    if (!ParseFactor(p, depth, result)) return false;
    for (;;) {
        p = SkipSpace(p);
        if (p[0] != '&' || p[1] != '&') return true;
        p += 2;
        bool rhs;
        if (!ParseFactor(p, depth, rhs)) return false;
        result = result && rhs;
    }
}

bool KeyValuesParser::ParseFactor(const char*& p, int depth, bool& result) {
    // Each '!' and '(' goes one level deeper, so this bounds the recursion. The caller reports a
    // condition nested too deeply as malformed.
    if (depth > 32) return false;
    p = SkipSpace(p);
    if (*p == '!') {
        ++p;
        if (!ParseFactor(p, depth + 1, result)) return false;
        result = !result;
        return true;
    }
    if (*p == '(') {
        ++p;
        if (!ParseOr(p, depth + 1, result)) return false;
        p = SkipSpace(p);
        if (*p != ')') return false;
        ++p;
        return true;
    }
    const char* start = p;
    if (*p == '$') ++p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
    // Rejects a missing symbol and a lone '$'. The '$' itself is optional, since NormalizeSymbol
    // adds it.
    if (p == start || (p == start + 1 && *start == '$')) return false;
    result = IsSymbolDefined(NormalizeSymbol(std::string(start, p).c_str()));
    return true;
}

bool KeyValuesParser::EvaluateCondition(const std::string& text, bool& result) {
    const char* p = text.c_str();
    // The whole text must be used up, so "$A $B" is malformed even though "$A" alone parses. The
    // text comes from c_str(), and its terminator is what stops the scanning.
    if (!ParseOr(p, 0, result) || *SkipSpace(p) != '\0') {
        std::string message = "malformed condition [" + text + "]";
        return Fail(message.c_str());
    }
    return true;
}

// Reads what follows a key name: an optional condition, a value or block, and an optional trailing
// condition. A key whose condition is false is still parsed in full, so the text behind it stays
// in step; `accepted` then tells the caller to discard it. On failure the caller deletes the key,
// along with any children already linked to it.
bool KeyValuesParser::ParseKeyBody(KeyValues* key, int depth, bool& accepted) {
    accepted = true;
    Token token = Next();
    if (token.kind == TOKEN_CONDITION) {
        bool condition;
        if (!EvaluateCondition(token.text, condition)) return false;
        accepted = condition;
        token = Next();
    }
    if (token.kind == TOKEN_ERROR) return false;
    if (token.kind == TOKEN_STRING) {
        key->m_type = KeyValues::TYPE_STRING;
        key->m_string = std::move(token.text);
    } else if (token.kind == TOKEN_OPEN) {
        // Top-level keys come in at depth 1 and each block adds one. The limit protects the
        // recursion here and also the recursive saving, copying and deleting of the finished tree.
        if (depth > KEYVALUES_MAX_NESTING) return Fail("keys nested too deeply");
        // Remembers the last child so that appending keeps file order without walking the list
        // each time, as AddSubKey would.
        KeyValues* tail = nullptr;
        for (;;) {
            Token child = Next();
            if (child.kind == TOKEN_CLOSE) break;
            if (child.kind == TOKEN_ERROR) return false;
            if (child.kind == TOKEN_END) return Fail("end of text inside a block (missing '}')");
            if (child.kind != TOKEN_STRING) return Fail("expected a key name");
            KeyValues* sub = new KeyValues(child.text.c_str());
            sub->m_useEscapes = m_useEscapes;
            bool subAccepted;
            // The child is linked only after it has parsed and been accepted, so deleting it here
            // cannot leave a dangling pointer in the parent.
            if (!ParseKeyBody(sub, depth + 1, subAccepted)) {
                delete sub;
                return false;
            }
            if (!subAccepted) {
                delete sub;
                continue;
            }
            if (tail)
                tail->m_peer = sub;
            else
                key->m_sub = sub;
            tail = sub;
        }
    } else if (token.kind == TOKEN_END) {
        return Fail("key without a value at the end of the text");
    } else {
        return Fail("expected a value or '{' after a key name");
    }
    // Peeks because the token after a value may belong to the next key. If it is a condition, it
    // has to hold together with any condition before the value.
    if (PeekIsCondition()) {
        Token condition = Next();
        bool value;
        if (!EvaluateCondition(condition.text, value)) return false;
        accepted = accepted && value;
    }
    // The lookahead may have run into a bad token, which ends the parse now instead of at the next
    // key.
    if (m_hasPeeked && m_peeked.kind == TOKEN_ERROR) return false;
    return true;
}

void KeyValuesParser::FreeAll(std::vector<KeyValues*>& keys) {
    for (KeyValues* key : keys) delete key;
    keys.clear();
}

// Adds to `into` every sub-key of `from` that it lacks, recursing into
// blocks present in both.
void KeyValuesParser::MergeMissing(KeyValues* into, const KeyValues* from) {
    // Values already in `into` win. Merging { a 9, b { c 3, d 4 } } into { a 1, b { c 2 } } gives
    // { a 1, b { c 2, d 4 } }. A key added here is found by later rounds, so a value repeated in
    // `from` is added once.
    for (const KeyValues* sub = from->GetFirstSubKey(); sub; sub = sub->GetNextKey()) {
        KeyValues* existing = into->FindKey(sub->GetName());
        if (!existing) {
            // A copy is needed because `from` keeps its own children and is freed by the caller.
            into->AddSubKey(sub->MakeCopy());
        } else if (existing->GetDataType() == KeyValues::TYPE_NONE && sub->GetDataType() == KeyValues::TYPE_NONE) {
            MergeMissing(existing, sub);
        }
    }
}

bool KeyValuesParser::LoadReferencedFile(const std::string& fileName, std::vector<KeyValues*>& keys) {
    // A file that includes itself gets one level deeper each time, so this limit is what ends a
    // cycle.
    if (m_includeDepth + 1 > KEYVALUES_MAX_INCLUDE_DEPTH)
        return Fail("#include / #base nested too deeply (an include cycle?)");
    // Relative names are looked up beside the including file first.
    std::string joined;
    const bool absolute = !fileName.empty() && (fileName[0] == '/' || fileName[0] == '\\' ||
                                                (fileName.size() > 1 && fileName[1] == ':'));
    if (!absolute) {
        const char* slash = std::strrchr(m_resource, '/');
        const char* backslash = std::strrchr(m_resource, '\\');
        // Takes the later of the two separators. With resource "cfg/a.txt", the name "b.txt"
        // becomes "cfg/b.txt".
        if (!slash || (backslash && backslash > slash)) slash = backslash;
        if (slash) joined.assign(m_resource, slash + 1);
    }
    joined += fileName;
    std::string text;
    std::string used = joined;
    if (!ReadTextFile(m_fileSystem, joined.c_str(), m_pathID, text)) {
        // Second try with the name exactly as written, skipped when it equals the first. `used`
        // records which one opened, since it becomes the base for names inside that file.
        used = fileName;
        if (joined == fileName || !ReadTextFile(m_fileSystem, fileName.c_str(), m_pathID, text)) {
            // A file that cannot be read is only a warning: returning true lets the including file
            // load without it. An error in a file that was read fails the whole load.
            Warning("KeyValues: %s: cannot open included file '%s'\n", m_resource, fileName.c_str());
            return true;
        }
    }
    // The inner parser points into `text` and `used`, which both live until it is done.
    KeyValuesParser inner(used.c_str(), text.data(), text.data() + text.size(), m_fileSystem, m_pathID,
                          m_symbolProc, m_useEscapes, m_includeDepth + 1);
    if (!inner.ParseFile(keys)) {
        // The inner parser has already printed its message and freed every key in `keys`,
        // including those the including file had put there. The vector is then empty, so the
        // caller's FreeAll has nothing left to free.
        m_failed = true;
        return false;
    }
    return true;
}

bool KeyValuesParser::ParseFile(std::vector<KeyValues*>& keys) {
    // Collected first and applied after this file's own keys, wherever the directives stand in the
    // text. Own keys thus come first in the list and take precedence over bases.
    std::vector<std::string> includes, bases;
    for (;;) {
        Token token = Next();
        if (token.kind == TOKEN_END) break;
        if (token.kind == TOKEN_ERROR) {
            FreeAll(keys);
            return false;
        }
        if (token.kind != TOKEN_STRING) {
            Fail(token.kind == TOKEN_CLOSE ? "'}' without a matching '{'" : "expected a key name");
            FreeAll(keys);
            return false;
        }
        // Directives are recognised at the top level only; inside a block "#include" is an
        // ordinary key name.
        const bool isInclude = NamesEqual(token.text.c_str(), "#include");
        if (isInclude || NamesEqual(token.text.c_str(), "#base")) {
            Token file = Next();
            if (file.kind != TOKEN_STRING) {
                Fail("expected a file name after #include or #base");
                FreeAll(keys);
                return false;
            }
            (isInclude ? includes : bases).push_back(std::move(file.text));
            continue;
        }
        KeyValues* key = new KeyValues(token.text.c_str());
        key->m_useEscapes = m_useEscapes;
        bool accepted;
        if (!ParseKeyBody(key, 1, accepted)) {
            delete key;
            FreeAll(keys);
            return false;
        }
        if (accepted)
            keys.push_back(key);
        else
            delete key;
    }

    // Included keys are appended without merging, so a name present in both files appears twice.
    for (const std::string& include : includes) {
        if (!LoadReferencedFile(include, keys)) {
            FreeAll(keys);
            return false;
        }
    }
    for (const std::string& base : bases) {
        std::vector<KeyValues*> baseKeys;
        if (!LoadReferencedFile(base, baseKeys)) {
            FreeAll(keys);
            return false;
        }
        for (KeyValues*& baseKey : baseKeys) {
            // The first key of the same name takes the merge. Because base keys join `keys`, an
            // earlier base takes precedence over a later one.
            KeyValues* match = nullptr;
            for (KeyValues* key : keys)
                if (NamesEqual(key->GetName(), baseKey->GetName())) {
                    match = key;
                    break;
                }
            if (!match) {
                keys.push_back(baseKey);
                // Ownership has moved to `keys`; the null keeps FreeAll below from deleting the
                // key, as deleting null does nothing.
                baseKey = nullptr;
            } else if (match->GetDataType() == KeyValues::TYPE_NONE && baseKey->GetDataType() == KeyValues::TYPE_NONE) {
                MergeMissing(match, baseKey);
            }
        }
        FreeAll(baseKeys);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Nodes

KeyValues::KeyValues(const char* name) : m_name(name ? name : ""), m_uint64(0) {}

// Creates a child called firstKey; a null or empty firstKey gives the value to the node itself.
KeyValues::KeyValues(const char* name, const char* firstKey, const char* firstValue) : KeyValues(name) {
    SetString(firstKey, firstValue);
}

KeyValues::KeyValues(const char* name, const char* firstKey, int firstValue) : KeyValues(name) {
    SetInt(firstKey, firstValue);
}

KeyValues::~KeyValues() {
    ClearAll();
    FreePeers();
}

void KeyValues::FreePeers() {
    // A child's peers are its siblings and belong to the parent, so deleting one child must not
    // free them.
    if (!m_ownsPeers) return;
    KeyValues* peer = m_peer;
    m_peer = nullptr;
    m_ownsPeers = false;
    while (peer) {
        KeyValues* next = peer->m_peer;
        // Unhooks each peer before deleting it, so its destructor cannot reach the rest of the
        // list that this loop still has to walk.
        peer->m_peer = nullptr;
        delete peer;
        peer = next;
    }
}

void KeyValues::ClearValue() {
    m_type = TYPE_NONE;
    m_string.clear();
    m_wstring.clear();
    m_uint64 = 0;
}

// Frees the children and the value but keeps the name, the peers and the chain, so the node keeps
// its place in its list.
void KeyValues::ClearAll() {
    KeyValues* sub = m_sub;
    m_sub = nullptr;
    while (sub) {
        KeyValues* next = sub->m_peer;
        sub->m_peer = nullptr;
        // The sibling was read and the link cut first, since nothing may be read from `sub`
        // afterwards.
        delete sub;
        sub = next;
    }
    ClearValue();
}

bool KeyValues::LoadFromBuffer(const char* resourceName, const char* text, IFileSystem* fileSystem,
                               const char* pathID, KeyValuesSymbolProc symbolProc) {
    if (!text) return false;
    return LoadFromBuffer(resourceName, text, std::strlen(text), fileSystem, pathID, symbolProc);
}

bool KeyValues::LoadFromBuffer(const char* resourceName, const char* text, size_t length, IFileSystem* fileSystem,
                               const char* pathID, KeyValuesSymbolProc symbolProc) {
    if (!text) return false;
    // Text stops at an embedded zero.
    if (const void* zero = std::memchr(text, 0, length)) length = static_cast<const char*>(zero) - text;

    std::vector<KeyValues*> keys;
    KeyValuesParser parser(resourceName, text, text + length, fileSystem, pathID, symbolProc, m_useEscapes, 0);
    // Parsing fills a separate list, so on failure this node keeps its old content.
    if (!parser.ParseFile(keys)) return false;

    ClearAll();
    FreePeers();
    // Text without keys is a success: the node ends up without children or value but keeps its
    // name.
    if (keys.empty()) return true;

    // The node becomes the first key; the first key's shell is freed.
    KeyValues* first = keys[0];
    m_name = std::move(first->m_name);
    CopyValueFrom(*first);
    // The children are moved, not copied; clearing the old pointer is what keeps the delete below
    // from freeing them.
    m_sub = first->m_sub;
    first->m_sub = nullptr;
    delete first;

    std::vector<KeyValues*> peers(keys.begin() + 1, keys.end());
    AttachPeers(peers);
    return true;
}

bool KeyValues::LoadFromBuffer(const char* resourceName, CUtlBuffer& buffer, IFileSystem* fileSystem,
                               const char* pathID, KeyValuesSymbolProc symbolProc) {
    const int available = buffer.TellPut() - buffer.TellGet();
    // An empty buffer goes through the same path, so it clears the node and succeeds just as empty
    // text does.
    if (available <= 0) return LoadFromBuffer(resourceName, "", 0, fileSystem, pathID, symbolProc);
    const char* text = static_cast<const char*>(buffer.PeekGet(available, 0));
    if (!text) return false;
    return LoadFromBuffer(resourceName, text, static_cast<size_t>(available), fileSystem, pathID, symbolProc);
}

bool KeyValues::ReadFile(IFileSystem* fileSystem, const char* fileName, const char* pathID,
                         KeyValuesSymbolProc symbolProc) {
    std::string text;
    if (!ReadTextFile(fileSystem, fileName, pathID, text)) return false;
    return LoadFromBuffer(fileName, text.data(), text.size(), fileSystem, pathID, symbolProc);
}

// --- writing ---

namespace {

void AppendIndent(std::string& out, int indent) { out.append(static_cast<size_t>(indent > 0 ? indent : 0), '\t'); }

// With escapes on, it writes the same four pairs that ReadToken understands, so such text reads
// back unchanged.
void AppendQuoted(std::string& out, const std::string& text, bool escapes) {
    out += '"';
    for (char c : text) {
        if (escapes) {
            switch (c) {
                case '\n': out += "\\n"; continue;
                case '\t': out += "\\t"; continue;
                case '\\': out += "\\\\"; continue;
                case '"': out += "\\\""; continue;
                default: break;
            }
        }
        out += c;
    }
    out += '"';
}

}  // namespace

void KeyValues::SaveRecursive(std::string& out, int indent) const {
    if (m_type == TYPE_PTR) return;  // an address means nothing in a file
    AppendIndent(out, indent);
    AppendQuoted(out, m_name, m_useEscapes);
    // A node without a value is written as a block even when it has no children, so it loads back
    // as a block and not as an empty string.
    if (m_type == TYPE_NONE) {
        out += '\n';
        AppendIndent(out, indent);
        out += "{\n";
        for (const KeyValues* sub = m_sub; sub; sub = sub->m_peer) sub->SaveRecursive(out, indent + 1);
        AppendIndent(out, indent);
        out += "}\n";
        return;
    }
    out += "\t\t";
    // Every other type is written as its text form, so numbers and colours come back from a file
    // as strings; GetInferredType can tell numbers apart again.
    const std::string value = (m_type == TYPE_STRING) ? m_string : std::string(GetString());
    AppendQuoted(out, value, m_useEscapes);
    out += '\n';
}

void KeyValues::RecursiveSaveToFile(std::string& out, int indentLevel) const {
    SaveRecursive(out, indentLevel);
    // Peers are written only by the node that owns them. Saving a child therefore does not write
    // its siblings too.
    if (m_ownsPeers)
        for (const KeyValues* peer = m_peer; peer; peer = peer->m_peer) peer->SaveRecursive(out, indentLevel);
}

void KeyValues::RecursiveSaveToFile(CUtlBuffer& out, int indentLevel) const {
    std::string text;
    RecursiveSaveToFile(text, indentLevel);
    out.Put(text.data(), static_cast<int>(text.size()));
}

bool KeyValues::SaveToFile(IFileSystem* fileSystem, const char* fileName, const char* pathID) const {
    if (!fileName || !*fileName) return false;
    std::string text;
    RecursiveSaveToFile(text, 0);
    bool ok;
    if (fileSystem) {
        FileHandle_t file = fileSystem->Open(fileName, "wb", pathID);
        if (file == FILESYSTEM_INVALID_HANDLE) {
            Warning("KeyValues: cannot open '%s' for writing\n", fileName);
            return false;
        }
        ok = fileSystem->Write(text.data(), static_cast<int>(text.size()), file) == static_cast<int>(text.size());
        fileSystem->Close(file);
    } else {
        FILE* file = std::fopen(fileName, "wb");
        if (!file) {
            Warning("KeyValues: cannot open '%s' for writing\n", fileName);
            return false;
        }
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose flushes buffered data, so it can be the call that reports a full disk. It stands
        // first in the expression so that the file is closed even after a failed write.
        ok = (std::fclose(file) == 0) && ok;
    }
    if (!ok) Warning("KeyValues: failed writing '%s'\n", fileName);
    return ok;
}

// --- condition symbols ---

void KeyValues::DefineConditionSymbol(const char* symbol, bool defined) {
    const std::string name = NormalizeSymbol(symbol);
    std::vector<std::string>& symbols = DefinedSymbols();
    for (auto it = symbols.begin(); it != symbols.end(); ++it) {
        if (NamesEqual(it->c_str(), name.c_str())) {
            // Erasing invalidates the iterator, so the return must follow at once. Defining a
            // symbol twice changes nothing, which keeps each name in the list once.
            if (!defined) symbols.erase(it);
            return;
        }
    }
    if (defined) symbols.push_back(name);
}

bool KeyValues::IsConditionSymbolDefined(const char* symbol) {
    const std::string name = NormalizeSymbol(symbol);
    for (const std::string& defined : DefinedSymbols())
        if (NamesEqual(defined.c_str(), name.c_str())) return true;
    return false;
}

void KeyValues::ResetConditionSymbols() { DefinedSymbols() = {"$WIN32", "$WINDOWS"}; }

// --- structure ---

KeyValues* KeyValues::FindChild(const char* keyName) const {
    // With repeated names the first child in the list wins; the others can be reached by
    // iterating.
    for (KeyValues* sub = m_sub; sub; sub = sub->m_peer)
        if (NamesEqual(sub->m_name.c_str(), keyName)) return sub;
    return nullptr;
}

KeyValues* KeyValues::FindKey(const char* keyName, bool create) {
    // No name means the node itself. This is how the getters and setters act on a node's own value
    // when no key is given.
    if (!keyName || !*keyName) return this;
    if (KeyValues* found = FindChild(keyName)) return found;
    if (!create) return nullptr;
    KeyValues* sub = new KeyValues(keyName);
    // A created child takes over the escape setting, so the whole tree is written the same way.
    sub->m_useEscapes = m_useEscapes;
    AddSubKey(sub);
    return sub;
}

const KeyValues* KeyValues::FindKey(const char* keyName) const {
    if (!keyName || !*keyName) return this;
    return FindChild(keyName);
}

// A value look-up: the node itself or its child, then the chained node.
const KeyValues* KeyValues::Resolve(const char* keyName) const {
    // Caps the walk at 64 nodes, so a chain that loops back on itself still ends. A key found in a
    // nearer node hides the same key further along the chain.
    int guard = 0;
    for (const KeyValues* node = this; node && guard < 64; node = node->m_chain, ++guard)
        if (const KeyValues* found = node->FindKey(keyName)) return found;
    return nullptr;
}

KeyValues* KeyValues::FindOrCreate(const char* keyName) { return FindKey(keyName, true); }

// Names the new child one above the highest whole-number name: children "1", "3" and "abc" give
// "4", and no children give "1". Negative names are passed over because the search starts at 0.
KeyValues* KeyValues::CreateNewKey() {
    int highest = 0;
    for (const KeyValues* sub = m_sub; sub; sub = sub->m_peer) {
        int value;
        if (IsWholeInt(sub->GetName(), &value) && value > highest) highest = value;
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%d", highest + 1);
    return FindKey(name, true);
}

void KeyValues::AddSubKey(KeyValues* subKey) {
    if (!subKey) return;
    // The node takes ownership. The key must not still be linked in another list, because clearing
    // its peer would cut off the keys behind it there.
    subKey->m_peer = nullptr;
    if (!m_sub) {
        m_sub = subKey;
        return;
    }
    KeyValues* tail = m_sub;
    while (tail->m_peer) tail = tail->m_peer;
    tail->m_peer = subKey;
}

// Only unlinks; the caller then owns the key and has to delete it. A key that is not a child is
// left alone.
void KeyValues::RemoveSubKey(KeyValues* subKey) {
    if (!subKey) return;
    for (KeyValues** link = &m_sub; *link; link = &(*link)->m_peer) {
        if (*link == subKey) {
            *link = subKey->m_peer;
            subKey->m_peer = nullptr;
            return;
        }
    }
}

// A "true" sub-key is one of TYPE_NONE, a block as opposed to a value. Together with
// GetNextTrueSubKey it steps over the values in between.
KeyValues* KeyValues::GetFirstTrueSubKey() const {
    KeyValues* sub = m_sub;
    while (sub && sub->m_type != TYPE_NONE) sub = sub->m_peer;
    return sub;
}

KeyValues* KeyValues::GetNextTrueSubKey() const {
    KeyValues* peer = m_peer;
    while (peer && peer->m_type != TYPE_NONE) peer = peer->m_peer;
    return peer;
}

KeyValues* KeyValues::GetFirstValue() const {
    KeyValues* sub = m_sub;
    while (sub && sub->m_type == TYPE_NONE) sub = sub->m_peer;
    return sub;
}

KeyValues* KeyValues::GetNextValue() const {
    KeyValues* peer = m_peer;
    while (peer && peer->m_type == TYPE_NONE) peer = peer->m_peer;
    return peer;
}

// --- values ---

KeyValues::types_t KeyValues::GetDataType(const char* keyName) const {
    const KeyValues* node = Resolve(keyName);
    // TYPE_NONE is the answer both for a missing key and for a block.
    return node ? node->m_type : TYPE_NONE;
}

bool KeyValues::IsEmpty(const char* keyName) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return true;
    // A key holding a value is not empty, even when the value is an empty string.
    return node->m_type == TYPE_NONE && !node->m_sub;
}

// The returned pointer belongs to the node, either its string or m_conversion. The next conversion
// of the same node or a change to it can invalidate the text, so copy it to keep it. Blocks and
// pointers have no text form and give the default.
const char* KeyValues::GetString(const char* keyName, const char* defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    char text[64];
    switch (node->m_type) {
        case TYPE_STRING: return node->m_string.c_str();
        case TYPE_INT: std::snprintf(text, sizeof(text), "%d", node->m_int); break;
        // Six decimals are written, so 0.5 reads "0.500000" and digits beyond that are lost.
        case TYPE_FLOAT: std::snprintf(text, sizeof(text), "%f", static_cast<double>(node->m_float)); break;
        case TYPE_UINT64:
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(node->m_uint64));
            break;
        case TYPE_COLOR:
            std::snprintf(text, sizeof(text), "%d %d %d %d", node->m_color[0], node->m_color[1], node->m_color[2],
                          node->m_color[3]);
            break;
        case TYPE_WSTRING:
            node->m_conversion.clear();
            for (wchar_t wc : node->m_wstring) AppendUtf8(node->m_conversion, wc);
            return node->m_conversion.c_str();
        default: return defaultValue;
    }
    node->m_conversion = text;
    return node->m_conversion.c_str();
}

const wchar_t* KeyValues::GetWString(const char* keyName, const wchar_t* defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    if (node->m_type == TYPE_WSTRING) return node->m_wstring.c_str();
    // Handled before the conversion so that GetString is called only for types it can turn into
    // text, and its own default never gets mixed in.
    if (node->m_type == TYPE_NONE || node->m_type == TYPE_PTR) return defaultValue;
    node->m_wideConversion = WidenUtf8(node->GetString());
    return node->m_wideConversion.c_str();
}

int KeyValues::GetInt(const char* keyName, int defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    switch (node->m_type) {
        // Reads as far as the digits go: "12abc" gives 12, and text without a leading number gives
        // 0, not defaultValue. The default is for missing keys and types that do not convert.
        case TYPE_STRING: return static_cast<int>(std::strtol(node->m_string.c_str(), nullptr, 10));
        case TYPE_WSTRING: return static_cast<int>(std::wcstol(node->m_wstring.c_str(), nullptr, 10));
        case TYPE_INT: return node->m_int;
        case TYPE_FLOAT: {
            const float f = node->m_float;
            // Out of range (or NaN) has no int; keep it defined.
            if (!(f > -2147483648.0f && f < 2147483648.0f)) return defaultValue;
            return static_cast<int>(f);
        }
        // Keeps the low 32 bits, so 4294967297 reads as 1.
        case TYPE_UINT64: return static_cast<int>(node->m_uint64);
        default: return defaultValue;
    }
}

float KeyValues::GetFloat(const char* keyName, float defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    switch (node->m_type) {
        case TYPE_STRING: return std::strtof(node->m_string.c_str(), nullptr);
        case TYPE_WSTRING: return std::wcstof(node->m_wstring.c_str(), nullptr);
        case TYPE_INT: return static_cast<float>(node->m_int);
        case TYPE_FLOAT: return node->m_float;
        case TYPE_UINT64: return static_cast<float>(node->m_uint64);
        default: return defaultValue;
    }
}

uint64_t KeyValues::GetUint64(const char* keyName, uint64_t defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    switch (node->m_type) {
        case TYPE_STRING: return std::strtoull(node->m_string.c_str(), nullptr, 10);
        case TYPE_WSTRING: return std::wcstoull(node->m_wstring.c_str(), nullptr, 10);
        // Widened with its sign first, so -1 becomes 18446744073709551615.
        case TYPE_INT: return static_cast<uint64_t>(static_cast<int64_t>(node->m_int));
        case TYPE_FLOAT: {
            const float f = node->m_float;
            // Written as a positive range test so that NaN fails it too. The upper bound is 2^64,
            // exact as a float and itself excluded, since converting it would be undefined.
            if (!(f >= 0.0f && f < 18446744073709551616.0f)) return defaultValue;
            return static_cast<uint64_t>(f);
        }
        case TYPE_UINT64: return node->m_uint64;
        default: return defaultValue;
    }
}

void* KeyValues::GetPtr(const char* keyName, void* defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    // Pointers are not converted from or to any other type; anything else gives the default.
    return (node && node->m_type == TYPE_PTR) ? node->m_ptr : defaultValue;
}

void* KeyValues::ReadPointer(const char* keyName) const { return GetPtr(keyName, nullptr); }

Color KeyValues::GetColor(const char* keyName, Color defaultValue) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return defaultValue;
    if (node->m_type == TYPE_COLOR)
        return Color(node->m_color[0], node->m_color[1], node->m_color[2], node->m_color[3]);
    if (node->m_type == TYPE_STRING) {
        // "r g b [a]", each channel clamped to a byte.
        float channels[4] = {0, 0, 0, 255};
        const int count = std::sscanf(node->m_string.c_str(), "%f %f %f %f", &channels[0], &channels[1],
                                      &channels[2], &channels[3]);
        // Three channels are required; a missing alpha keeps its preset 255.
        if (count < 3) return defaultValue;
        int bytes[4];
        for (int i = 0; i < 4; ++i) {
            const float c = channels[i];
            // The negated test sends NaN to 0 along with negative values, before the cast. "300 -5
            // 12.9" gives 255, 0, 12 and alpha 255.
            bytes[i] = !(c > 0.0f) ? 0 : (c >= 255.0f ? 255 : static_cast<int>(c));
        }
        return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    return defaultValue;
}

void KeyValues::SetString(const char* keyName, const char* value) {
    KeyValues* node = FindOrCreate(keyName);
    std::string text = value ? value : "";  // value may point into this node
    // Frees the children as well, so setting a value turns a block into a plain value. The other
    // setters do the same, and without a key name they do it to this very node.
    node->ClearAll();
    node->m_type = TYPE_STRING;
    node->m_string = std::move(text);
}

void KeyValues::SetWString(const char* keyName, const wchar_t* value) {
    KeyValues* node = FindOrCreate(keyName);
    std::wstring text = value ? value : L"";
    node->ClearAll();
    node->m_type = TYPE_WSTRING;
    node->m_wstring = std::move(text);
}

void KeyValues::SetInt(const char* keyName, int value) {
    KeyValues* node = FindOrCreate(keyName);
    node->ClearAll();
    node->m_type = TYPE_INT;
    node->m_int = value;
}

void KeyValues::SetFloat(const char* keyName, float value) {
    KeyValues* node = FindOrCreate(keyName);
    node->ClearAll();
    node->m_type = TYPE_FLOAT;
    node->m_float = value;
}

void KeyValues::SetUint64(const char* keyName, uint64_t value) {
    KeyValues* node = FindOrCreate(keyName);
    node->ClearAll();
    node->m_type = TYPE_UINT64;
    node->m_uint64 = value;
}

void KeyValues::SetPtr(const char* keyName, void* value) {
    KeyValues* node = FindOrCreate(keyName);
    node->ClearAll();
    node->m_type = TYPE_PTR;
    node->m_ptr = value;
}

void KeyValues::SetColor(const char* keyName, Color value) {
    KeyValues* node = FindOrCreate(keyName);
    node->ClearAll();
    node->m_type = TYPE_COLOR;
    node->m_color[0] = value.r;
    node->m_color[1] = value.g;
    node->m_color[2] = value.b;
    node->m_color[3] = value.a;
}

// Accepts whole numbers with spaces around them, such as " -7 ", and rejects "4.0", "1e3" and
// "12abc". "2147483648" is rejected too, being one past the int range. *out is written only on
// success.
bool KeyValues::IsWholeInt(const char* text, int* out) {
    if (!text) return false;
    const char* start = SkipSpace(text);
    const char* end;
    bool fraction;
    if (!LooksDecimal(start, &end, &fraction) || fraction || *SkipSpace(end) != '\0') return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(start, nullptr, 10);
    if (errno == ERANGE || value < -2147483648LL || value > 2147483647LL) return false;
    if (out) *out = static_cast<int>(value);
    return true;
}

bool KeyValues::IsWholeFloat(const char* text, float* out) {
    if (!text) return false;
    const char* start = SkipSpace(text);
    const char* end;
    bool fraction;
    if (!LooksDecimal(start, &end, &fraction) || *SkipSpace(end) != '\0') return false;
    const float value = std::strtof(start, nullptr);
    // Text such as "1e99" has the right form but overflows to infinity, so it is refused here.
    if (!std::isfinite(value)) return false;
    if (out) *out = value;
    return true;
}

KeyValues::types_t KeyValues::GetInferredType(const char* keyName) const {
    const KeyValues* node = Resolve(keyName);
    if (!node) return TYPE_NONE;
    if (node->m_type != TYPE_STRING) return node->m_type;
    // Integers must be tested first because IsWholeFloat accepts them as well: "3" is an int,
    // "3.0" a float and "3 4" stays a string.
    if (IsWholeInt(node->m_string.c_str())) return TYPE_INT;
    if (IsWholeFloat(node->m_string.c_str())) return TYPE_FLOAT;
    return TYPE_STRING;
}

// --- copies ---

void KeyValues::CopyValueFrom(const KeyValues& source) {
    // Copies the type and value only; name, children, peers and escape setting are left to the
    // callers. For TYPE_PTR just the address is copied, so both nodes refer to the same object.
    m_type = source.m_type;
    m_string = source.m_string;
    m_wstring = source.m_wstring;
    m_uint64 = 0;
    switch (source.m_type) {
        case TYPE_INT: m_int = source.m_int; break;
        case TYPE_FLOAT: m_float = source.m_float; break;
        case TYPE_PTR: m_ptr = source.m_ptr; break;
        case TYPE_UINT64: m_uint64 = source.m_uint64; break;
        case TYPE_COLOR: std::memcpy(m_color, source.m_color, sizeof(m_color)); break;
        default: break;
    }
}

// Copies the node and everything below it, in order. The copy has no peers, and the caller owns
// it.
KeyValues* KeyValues::MakeCopy() const {
    KeyValues* copy = new KeyValues(m_name.c_str());
    copy->m_useEscapes = m_useEscapes;
    copy->CopyValueFrom(*this);
    KeyValues* tail = nullptr;
    for (const KeyValues* sub = m_sub; sub; sub = sub->m_peer) {
        KeyValues* subCopy = sub->MakeCopy();
        if (tail)
            tail->m_peer = subCopy;
        else
            copy->m_sub = subCopy;
        tail = subCopy;
    }
    return copy;
}

void KeyValues::DeepCopyFrom(const KeyValues& source) {
    if (&source == this) return;
    // Copy first: source may be one of our own children or peers.
    KeyValues* copy = source.MakeCopy();
    std::vector<KeyValues*> peers;
    // The source's following peers are copied too, whether it owns them or they are its siblings
    // in a list.
    for (const KeyValues* peer = source.m_peer; peer; peer = peer->m_peer) peers.push_back(peer->MakeCopy());

    // From here on `source` may already be gone, so only the copies are used.
    ClearAll();
    FreePeers();
    m_name = std::move(copy->m_name);
    m_useEscapes = copy->m_useEscapes;
    CopyValueFrom(*copy);
    m_sub = copy->m_sub;
    copy->m_sub = nullptr;
    delete copy;

    AttachPeers(peers);
}

// A node that sits in a list (its peer is a sibling it does not own) gets
// the new peers spliced in before that sibling, owned by the list's owner;
// a free-standing node owns them.
void KeyValues::AttachPeers(const std::vector<KeyValues*>& peers) {
    // Both callers run FreePeers first, so a node that owned its peers arrives with neither peers
    // nor the flag. A peer still present is therefore a sibling in someone else's list.
    KeyValues* sibling = m_ownsPeers ? nullptr : m_peer;
    KeyValues* tail = this;
    for (KeyValues* peer : peers) {
        tail->m_peer = peer;
        tail = peer;
    }
    // In the list A, B, attaching P and Q to A gives A, P, Q, B. With no peers to attach, the tail
    // is this node and its old link is simply restored.
    tail->m_peer = sibling;
    if (!sibling) m_ownsPeers = !peers.empty();
}
