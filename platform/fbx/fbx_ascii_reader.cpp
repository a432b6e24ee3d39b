// Reader of the ASCII FBX 7.x syntax: `Name: value, value {children}`, arrays
// as `*N { a: v, v, ... }`, texts in double quotes, ';' comments to the end
// of the line. A bare word not followed by ':' is a text value (T, Y flags).
#include "platform/fbx/fbx_records.h"

#include <charconv>
#include <cstring>

namespace fbxfile {
namespace {

// Bad stands for a character that starts no token and for a quoted text with no closing quote.
enum class Token { End, Word, Number, Text, Open, Close, Comma, Colon, Star, Bad };

// Recursive-descent parser over the bytes from p_ to end_. Next consumes a token, while Peek and
// NextIsRecordName look ahead without consuming one. A false return means Fail has recorded the
// reason, and callers pass it straight up.
class AsciiReader {
public:
    AsciiReader(const char* data, size_t size, std::string& error) : p_(data), end_(data + size), error_(error) {}

    bool Read(FbxFile& file) {
        file.binary = false;
        if (!ReadRecords(file.root, 0, true)) return false;
        // The version is an ordinary record in this syntax, so it can be checked only after the
        // whole tree has been read. On failure the caller's file may already hold records.
        const FbxRecord* header = file.root.Find("FBXHeaderExtension");
        const FbxRecordValue* version = header ? header->FindValue("FBXVersion") : nullptr;
        if (!version || !version->IsNumber()) return Fail("no FBXVersion in the header");
        int64_t v = version->AsInteger();
        // The range is tested before narrowing to 32 bits; otherwise 4294974796 would wrap round
        // to 7500. The message still shows the number as written.
        file.version = v > 0 && v < 100000 ? uint32_t(v) : 0;
        if (file.version < kMinVersion || file.version > kMaxVersion) return Fail("unsupported FBX version " + std::to_string(v));
        return true;
    }

private:
    bool Fail(const std::string& why) {
        // The first failure is kept, since it is closest to the cause. The line is the one the
        // scanner stands on, which can be later than the start of the faulty item.
        if (error_.empty()) error_ = why + " (line " + std::to_string(line_) + ")";
        return false;
    }

    void SkipSpace() {
        while (p_ < end_) {
            char c = *p_;
            // Every newline passed has to be counted, here and inside quoted texts, or the line
            // numbers in errors drift. A comment stops before its newline so that this branch
            // counts it.
            if (c == '\n') { ++line_; ++p_; }
            else if (c == ' ' || c == '\t' || c == '\r') ++p_;
            else if (c == ';') { while (p_ < end_ && *p_ != '\n') ++p_; }
            else break;
        }
    }

    static bool IsWordChar(char c) {
        // Signs and dots belong to words, so -1.5e-3 comes out as one token.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' || c == '.' || c == '-' || c == '+';
    }

    // Reads the next token into text_ (for words, numbers and texts).
    Token Next() {
        SkipSpace();
        if (p_ >= end_) return Token::End;
        char c = *p_;
        switch (c) {
        case '{': ++p_; return Token::Open;
        case '}': ++p_; return Token::Close;
        case ',': ++p_; return Token::Comma;
        case ':': ++p_; return Token::Colon;
        case '*': ++p_; return Token::Star;
        case '"': {
            const char* start = ++p_;
            // There are no escapes: the next double quote ends the text, and line breaks inside
            // are kept as part of it.
            while (p_ < end_ && *p_ != '"') { if (*p_ == '\n') ++line_; ++p_; }
            if (p_ >= end_) return Token::Bad;
            text_.assign(start, size_t(p_ - start));
            ++p_;
            return Token::Text;
        }
        default: break;
        }
        if (!IsWordChar(c)) return Token::Bad;
        const char* start = p_;
        while (p_ < end_ && IsWordChar(*p_)) ++p_;
        text_.assign(start, size_t(p_ - start));
        // The first character alone decides the kind. Something like 3abc is therefore a Number
        // here and is turned down later by ParseNumber.
        bool number = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        return number ? Token::Number : Token::Word;
    }

    Token Peek() {
        const char* saved = p_;
        int savedLine = line_;
        // text_ is saved along with the position because Next overwrites it, and a caller may
        // still need the token it read before peeking.
        std::string savedText = text_;
        Token t = Next();
        p_ = saved, line_ = savedLine;
        text_ = savedText;
        return t;
    }

    // The next token is a record name when it is a word directly followed by ':'.
    bool NextIsRecordName() {
        SkipSpace();
        // Scans with a copy of the pointer, so apart from skipped space nothing is consumed.
        // Spaces and tabs may stand before the ':', but a line break may not.
        const char* q = p_;
        if (q >= end_ || !IsWordChar(*q)) return false;
        while (q < end_ && IsWordChar(*q)) ++q;
        while (q < end_ && (*q == ' ' || *q == '\t')) ++q;
        return q < end_ && *q == ':';
    }

    bool ParseNumber(const std::string& text, FbxRecordValue& value) {
        const char* first = text.data();
        const char* last = first + text.size();
        // from_chars accepts a leading minus but not a plus.
        if (*first == '+') ++first;
        bool real = text.find_first_of(".eE") != std::string::npos;
        // Whole numbers stay exact 64-bit integers. One too large for int64_t, such as
        // 9223372036854775808, falls through and is read as a real.
        if (!real) {
            int64_t v = 0;
            auto result = std::from_chars(first, last, v);
            if (result.ec == std::errc() && result.ptr == last) {
                value.type = 'L', value.integer = v;
                return true;
            }
        }
        double d = 0;
        auto result = std::from_chars(first, last, d);
        // The parse must reach the end of the text, which refuses leftovers as in 1.2.3.
        if (result.ec != std::errc() || result.ptr != last) return Fail("bad number '" + text + "'");
        value.type = 'D', value.real = d;
        return true;
    }

    bool ReadArray(FbxRecordValue& value) {
        // The '*' has already been consumed, so the count comes next.
        if (Next() != Token::Number) return Fail("array without a count");
        FbxRecordValue count;
        if (!ParseNumber(text_, count) || count.type != 'L' || count.integer < 0) return Fail("bad array count");
        if (Next() != Token::Open) return Fail("array without '{'");
        // Every element takes at least two characters, so the count is
        // bounded by what remains before anything is reserved.
        size_t remaining = size_t(end_ - p_);
        // For `*3 {a:1,2,3}` 8 characters remain after the brace, which allows up to 5 elements.
        // The added 1 covers a last element without a comma.
        if (uint64_t(count.integer) > remaining / 2 + 1) return Fail("array count larger than the file allows");
        std::vector<double> reals;
        std::vector<int64_t> integers;
        bool anyReal = false;
        integers.reserve(size_t(count.integer));
        Token t = Next();
        if (t == Token::Word && text_ == "a") {
            if (Next() != Token::Colon) return Fail("array without 'a:'");
            for (;;) {
                t = Next();
                // Accepts an empty list, `a: }`. After a trailing comma one vector is no longer
                // empty, so the '}' is refused as a bad element.
                if (t == Token::Close && integers.empty() && reals.empty()) break;
                if (t != Token::Number) return Fail("bad array element");
                FbxRecordValue element;
                if (!ParseNumber(text_, element)) return false;
                // Elements are gathered as integers until the first real turns up; then those so
                // far move to reals and later integers are converted too. 1, 2.5, 3 ends as the
                // reals 1.0, 2.5, 3.0.
                if (element.type == 'D' && !anyReal) {
                    anyReal = true;
                    reals.reserve(size_t(count.integer));
                    for (int64_t v : integers) reals.push_back(double(v));
                    integers.clear();
                }
                if (anyReal) reals.push_back(element.AsReal());
                else integers.push_back(element.integer);
                t = Next();
                if (t == Token::Close) break;
                if (t != Token::Comma) return Fail("array elements not separated by ','");
            }
        } else if (t != Token::Close) {
            return Fail("array without 'a:'");
        }
        // Braces with nothing inside also arrive here, with zero values, and pass only if the
        // count was 0.
        size_t got = anyReal ? reals.size() : integers.size();
        if (got != uint64_t(count.integer)) return Fail("array holds " + std::to_string(got) + " values, not " + std::to_string(count.integer));
        // The same type letters as the binary reader's 64-bit arrays, so both readers fill a value
        // alike.
        if (anyReal) value.type = 'd', value.reals = std::move(reals);
        else value.type = 'l', value.integers = std::move(integers);
        return true;
    }

    // The caller has already consumed t, and text_ must still hold its characters. A bare word is
    // stored like a quoted text, so a flag T becomes the text "T".
    bool ReadValue(Token t, FbxRecordValue& value) {
        switch (t) {
        case Token::Number: return ParseNumber(text_, value);
        case Token::Text:
        case Token::Word: value.type = 'S'; value.text = text_; return true;
        case Token::Star: return ReadArray(value);
        default: return Fail("value expected");
        }
    }

    bool ReadRecords(FbxRecord& parent, int depth, bool topLevel) {
        if (depth > kMaxRecordDepth) return Fail("records nested too deeply");
        for (;;) {
            SkipSpace();
            if (p_ >= end_) {
                if (topLevel) return true;
                return Fail("'}' missing");
            }
            if (*p_ == '}') {
                if (topLevel) return Fail("unexpected '}'");
                ++p_;
                return true;
            }
            if (!NextIsRecordName()) return Fail("record name expected");
            Next();
            // The recursion below adds to record.children, never to parent.children, so this
            // reference stays valid throughout.
            FbxRecord& record = parent.children.emplace_back();
            record.name = text_;
            Next();  // the ':'
            bool wantValue = false;
            for (;;) {
                // Line breaks do not end a record; the next name does. In `A: 1, 2` followed by
                // `B: 3`, no comma follows the 2, so B with its ':' starts a new record. After a
                // comma this test is skipped and a value is demanded.
                if (!wantValue && NextIsRecordName()) break;
                Token t = Peek();
                if (t == Token::Open && wantValue) return Fail("value expected after ','");
                if (t == Token::Open) {
                    Next();
                    if (!ReadRecords(record, depth + 1, false)) return false;
                    // A block of children closes the record, so values cannot follow it.
                    break;
                }
                if (t == Token::Close || t == Token::End) {
                    if (wantValue) return Fail("value expected after ','");
                    // The '}' is only peeked at; the outer loop consumes it to close the parent.
                    break;
                }
                if (!wantValue && !record.values.empty()) return Fail("values not separated by ','");
                t = Next();
                if (!ReadValue(t, record.values.emplace_back())) return false;
                wantValue = false;
                if (Peek() == Token::Comma) {
                    Next();
                    wantValue = true;
                }
            }
        }
    }

    const char* p_;
    const char* end_;
    // Refers to the caller's string, which has to outlive the reader.
    std::string& error_;
    std::string text_;
    int line_ = 1;
};

}  // namespace

bool ReadAsciiFbx(const char* data, size_t size, FbxFile& file, std::string& error) {
    // Fail keeps an existing message, so an old one would hide the new failure.
    error.clear();
    AsciiReader reader(data, size, error);
    return reader.Read(file);
}

}  // namespace fbxfile
