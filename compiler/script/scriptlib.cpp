/*
 * Turns script text into the tokens that command handlers see. The shared state holds a stack of
 * frames, and reading happens in the top one: includes and macro calls push a frame, and a frame
 * is popped when a read finds its text used up. ReadRawToken cuts words and quoted strings out of
 * the frames, and ReadScriptToken runs directives, expands macros and substitutes variables on top
 * of it. Conditions have a stack of their own, tied to the frames by a recorded depth, so each $if
 * must close in the frame that opened it. LoadScriptFile has to succeed before there are tokens to
 * read.
 */
#include "compiler/script/scriptlib.h"

#include "compiler/state/mdlerror.h"
#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/filesystem_stdio.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <strings.h>

// Holds its text until the next successful read; a failed read leaves the old token here, so
// callers must test the result first. UnGetToken relies on this text staying unchanged.
std::string g_token;

namespace {

// Includes and macro expansions nest; the limit stops a file that includes
// itself or a macro that invokes itself.
constexpr int kMaxFrameDepth = 64;
// Counts open conditions over all frames together. Conditions inside a skipped branch are counted
// by SkipBranch alone and do not use up this limit.
constexpr int kMaxConditionDepth = 64;

// One text being read. pos and line move together: code that steps over a newline must also
// advance line, or error positions drift.
struct Frame {
    std::string text;
    size_t pos = 0;
    std::string file;    // host path of the file, or of the file that invoked the macro
    std::string folder;  // folder for relative names, ending in '/'
    int line = 1;        // line within text
    bool isMacro = false;
    int reportLine = 0;  // macros report the invoking line
    // Number of conditions open when the frame was pushed. Entries above this count belong to this
    // frame, which is how $else and $endif are kept from closing an $if of an outer frame.
    size_t conditionDepth = 0;
};

// An open $if with the position to blame when its $endif never comes.
struct Condition {
    bool inElse = false;
    std::string file;
    int line = 0;
};

// Parameter names are kept in lower case, because Substitute looks names up that way. The body
// stays unexpanded until the macro is called.
struct Macro {
    std::vector<std::string> params;
    std::string body;
};

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

struct ReaderState {
    std::vector<Frame> frames;
    std::vector<Condition> conditions;
    std::map<std::string, Macro> macros;         // by lower-case name
    std::map<std::string, std::string> variables;  // by lower-case name
    std::string scriptPath;
    std::string scriptFolder;
    std::string cdFolder;
    std::vector<std::string> dependencies;
    bool quoted = false;
    // Set while g_token is to be delivered again; the next read then returns lastResult and
    // touches no frame.
    bool ungot = false;
    bool lastResult = false;
    bool lastQuoted = false;
};

// The one reader instance, built on first use. Everything here shares it, so two scripts cannot be
// read side by side.
ReaderState& R() {
    static ReaderState state;
    return state;
}

// Keeps the slash so that a relative name can be appended directly: "a/b.qc" gives "a/", and a
// path with no slash gives an empty string.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

bool ReadWholeFile(const std::string& hostPath, std::string* text) {
    text->clear();
    // Goes through the engine file system when there is one and through stdio otherwise. An empty
    // file counts as success with empty text; false means the open failed.
    if (g_pFullFileSystem) {
        FileHandle_t file = g_pFullFileSystem->Open(hostPath.c_str(), "rb");
        if (!file) return false;
        unsigned size = g_pFullFileSystem->Size(file);
        text->resize(size);
        int got = size ? g_pFullFileSystem->Read(text->data(), (int)size, file) : 0;
        g_pFullFileSystem->Close(file);
        // A read may deliver fewer bytes than Size promised; cutting the text to that count keeps
        // zero bytes from the resize out of the tokens.
        text->resize(got > 0 ? (size_t)got : 0);
        return true;
    }
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, got);
    std::fclose(file);
    return true;
}

// A fatal error at a position other than the current one (an open $if, the
// start of a comment); the frame that held it may already be gone.
[[noreturn]] void FatalAt(const std::string& file, int line, const char* message) {
    // CurrentPosition looks at the top frame, so pushing a marker frame makes the error report
    // this place. The stack is not restored, as MdlError does not come back.
    Frame marker;
    marker.file = file;
    marker.line = line;
    R().frames.push_back(marker);
    MdlError("%s", message);
}

// Pushing can move the frames in memory, so a Frame reference taken earlier must not be used
// afterwards.
void PushFrame(Frame frame) {
    ReaderState& r = R();
    if ((int)r.frames.size() >= kMaxFrameDepth) {
        MdlError("$include or macro nesting deeper than %d levels\n", kMaxFrameDepth);
    }
    frame.conditionDepth = r.conditions.size();
    r.frames.push_back(std::move(frame));
}

// Leaving a frame with an open $if is an error at that $if.
void PopFrame() {
    ReaderState& r = R();
    // Take the depth before pop_back destroys the frame. With depth 1 and three conditions open,
    // two belong to this frame, and the innermost of them is reported.
    size_t depth = r.frames.back().conditionDepth;
    r.frames.pop_back();
    if (r.conditions.size() > depth) {
        Condition open = r.conditions.back();
        r.conditions.resize(depth);
        FatalAt(open.file, open.line, "missing $endif for this $if\n");
    }
}

// pos must be inside the text. Braces and quotes end a word without any blank, so a{b} reads as
// four tokens, while a single slash does not: a/b stays one word.
bool IsWordBreak(const std::string& text, size_t pos) {
    char c = text[pos];
    if (std::isspace((unsigned char)c) || c == '"' || c == '{' || c == '}') return true;
    return c == '/' && pos + 1 < text.size() && (text[pos + 1] == '/' || text[pos + 1] == '*');
}

// Skips blanks and comments in the top frame. Returns false when the line
// ended and crossline is off (the newline is left unread).
bool SkipBlanks(Frame& f, bool crossline) {
    const std::string& t = f.text;
    // Running out of text returns true as well; the caller tells the two cases apart by comparing
    // pos with the size.
    while (f.pos < t.size()) {
        char c = t[f.pos];
        if (c == '\n') {
            if (!crossline) return false;
            ++f.pos;
            ++f.line;
        } else if (std::isspace((unsigned char)c)) {
            ++f.pos;
        } else if (c == '/' && f.pos + 1 < t.size() && t[f.pos + 1] == '/') {
            while (f.pos < t.size() && t[f.pos] != '\n') ++f.pos;
        } else if (c == '/' && f.pos + 1 < t.size() && t[f.pos + 1] == '*') {
            int startLine = f.line;
            size_t end = t.find("*/", f.pos + 2);
            if (end == std::string::npos) FatalAt(f.file, f.isMacro ? f.reportLine : startLine, "unterminated /* comment\n");
            bool newline = false;
            for (size_t i = f.pos; i < end; ++i)
                if (t[i] == '\n') {
                    ++f.line;
                    newline = true;
                }
            f.pos = end + 2;
            // A block comment that spans lines ends the current line even though text may follow
            // it. The position is already past the comment, so that text is read as part of the
            // next line.
            if (newline && !crossline) return false;
        } else {
            return true;
        }
    }
    return true;
}

// One token of the frames as written: no directives, no substitution.
bool ReadRawToken(bool crossline, std::string* out, bool* quoted) {
    ReaderState& r = R();
    for (;;) {
        if (r.frames.empty()) return false;
        Frame& f = r.frames.back();
        if (!SkipBlanks(f, crossline)) return false;
        // Used-up frames are dropped here, on the read after their last token. Until then Top() is
        // still the frame the token came from, which the $else and $endif checks depend on.
        if (f.pos >= f.text.size()) {
            bool wasMacro = f.isMacro;
            PopFrame();
            // The end of a file ends its last line; an expanded macro's end
            // does not, so its invocation line goes on in the parent.
            if (!wasMacro && !crossline) return false;
            continue;
        }
        const std::string& t = f.text;
        out->clear();
        *quoted = false;
        char c = t[f.pos];
        if (c == '"') {
            size_t end = f.pos + 1;
            while (end < t.size() && t[end] != '"' && t[end] != '\n') ++end;
            // A string has to close on its own line. There are no escapes, so a backslash is an
            // ordinary character and a quote cannot appear inside a string.
            if (end >= t.size() || t[end] != '"')
                FatalAt(f.file, f.isMacro ? f.reportLine : f.line, "unterminated quoted string\n");
            out->assign(t, f.pos + 1, end - f.pos - 1);
            *quoted = true;
            f.pos = end + 1;
        } else if (c == '{' || c == '}') {
            out->assign(1, c);
            ++f.pos;
        } else {
            // The character at pos is neither a blank, quote, brace nor comment start, so the word
            // has at least one character.
            size_t end = f.pos;
            while (end < t.size() && !IsWordBreak(t, end)) ++end;
            out->assign(t, f.pos, end - f.pos);
            f.pos = end;
        }
        return true;
    }
}

bool IsNameChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// Replaces every $name$ whose name is in the table; other text stays.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& table) {
    // Works in one pass: inserted values are not scanned again, so a value that contains its own
    // $name$ cannot loop.
    if (text.find('$') == std::string::npos || table.empty()) return text;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '$') {
            size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end])) ++end;
            // A name needs at least one character and a closing '$'. On a miss only the opening
            // '$' is copied, so the closing one can still open the next name: with just b defined
            // as 5, "$a$b$" becomes "$a5".
            if (end < text.size() && text[end] == '$' && end > i + 1) {
                auto it = table.find(Lower(text.substr(i + 1, end - i - 1)));
                if (it != table.end()) {
                    out += it->second;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// A raw token on the current line with variables substituted.
bool ReadLineArgument(std::string* out) {
    // The quoted flag is dropped here, so directives treat "x" and x alike. Directives and macros
    // are not run on these words.
    bool quoted = false;
    if (!ReadRawToken(false, out, &quoted)) return false;
    *out = Substitute(*out, R().variables);
    return true;
}

// Needs a non-empty stack. The reference is good only until the next push or pop.
Frame& Top() { return R().frames.back(); }

void CurrentPosition(std::string* file, int* line) {
    ReaderState& r = R();
    // The top frame alone decides. A macro called inside another macro copies the outer one's
    // reportLine, so nested expansions all report the line in the file where the outermost call
    // stands.
    for (size_t i = r.frames.size(); i-- > 0;) {
        const Frame& f = r.frames[i];
        *file = f.file;
        *line = f.isMacro ? f.reportLine : f.line;
        return;
    }
    file->clear();
    *line = 0;
}

void DoInclude() {
    std::string name;
    if (!ReadLineArgument(&name)) MdlError("$include needs a file name\n");
    // Resolved before the new frame is pushed, so the name is relative to the file that contains
    // the $include. What follows the name on that line is read after the included text.
    std::string path = ResolveScriptPath(name.c_str());
    std::string text;
    if (path.empty() || !ReadWholeFile(path, &text)) MdlError("cannot open include file '%s'\n", name.c_str());
    Script_AddDependency(path);
    Frame frame;
    frame.text = std::move(text);
    frame.file = path;
    frame.folder = FolderOf(path);
    PushFrame(std::move(frame));
}

// The value is one token, substituted now: "$definevariable b $a$" stores the present text of a,
// and changing a later leaves b as it is.
void DoDefineVariable() {
    std::string name, value;
    if (!ReadLineArgument(&name)) MdlError("$definevariable needs a name\n");
    if (!ReadLineArgument(&value)) MdlError("$definevariable %s needs a value\n", name.c_str());
    SetScriptVariable(name, value);
}

std::string TrimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && std::isspace((unsigned char)text[end - 1])) --end;
    return text.substr(0, end);
}

bool EndsWithContinuation(const std::string& trimmed) {
    // The C literal stands for two backslashes, the continuation mark in the script. Trailing
    // blanks must be trimmed first or the mark is missed.
    return trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "\\\\") == 0;
}

void DoDefineMacro() {
    std::string name;
    if (!ReadLineArgument(&name)) MdlError("$definemacro needs a name\n");
    Macro macro;
    bool continued = false;
    std::string word;
    // The remaining words on the line are parameters. Without a continuation mark the macro gets
    // an empty body.
    while (ReadLineArgument(&word)) {
        if (word == "\\\\") {
            continued = true;
            break;
        }
        macro.params.push_back(Lower(word));
    }
    if (continued) {
        // The body is raw text: every following line that ends in "\\", and
        // the first one that does not.
        Frame& f = Top();
        // Whatever follows the mark on the definition line is dropped. The loop below expects pos
        // to stand on a newline or at the end of the text.
        size_t eol = f.text.find('\n', f.pos);
        f.pos = eol == std::string::npos ? f.text.size() : eol;
        std::string body;
        while (f.pos < f.text.size()) {
            ++f.pos;  // the newline
            ++f.line;
            size_t end = f.text.find('\n', f.pos);
            if (end == std::string::npos) end = f.text.size();
            std::string lineText = TrimRight(f.text.substr(f.pos, end - f.pos));
            // Leaves the newline after the last body line unread, so the $definemacro ends like
            // any other line.
            f.pos = end;
            bool more = EndsWithContinuation(lineText);
            if (more) lineText.resize(lineText.size() - 2);
            // Puts line breaks between body lines only. Blank lines before the first text vanish,
            // since the body is still empty then.
            if (!body.empty()) body += '\n';
            body += lineText;
            if (!more) break;
        }
        macro.body = std::move(body);
    }
    // Defining a name again replaces the earlier macro, whatever the letter case.
    R().macros[Lower(name)] = std::move(macro);
}

// Arguments come from the invocation line and are pasted in as text before the body is cut into
// tokens. An argument written "a b" therefore turns into two tokens unless the body has quotes
// around the $name$.
void ExpandMacro(const std::string& name, const Macro& macro) {
    std::map<std::string, std::string> args;
    for (size_t i = 0; i < macro.params.size(); ++i) {
        std::string value;
        if (!ReadLineArgument(&value))
            MdlError("macro '%s' needs %d arguments, got %d\n", name.c_str(), (int)macro.params.size(), (int)i);
        args[macro.params[i]] = value;
    }
    std::string file;
    int line = 0;
    CurrentPosition(&file, &line);
    Frame frame;
    frame.text = Substitute(macro.body, args);
    frame.file = file;
    // Relative names used in the body resolve from the folder of the invoking file, not of the
    // file that defined the macro.
    frame.folder = Top().folder;
    frame.isMacro = true;
    frame.reportLine = line;
    PushFrame(std::move(frame));
}

bool IsNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // The entire text must be consumed, so "3x" fails, and a value out of range fails through
    // errno, which is why it is cleared first.
    return end && *end == 0 && errno == 0;
}

// A number counts by its value, other text as a variable name. An undefined variable is false; one
// holding "0.0" is false, one holding "off" is true because it is neither numeric nor empty.
bool Truthy(const std::string& operand) {
    double number;
    if (IsNumber(operand, &number)) return number != 0.0;
    const std::string* value = FindScriptVariable(operand);
    if (!value) return false;
    if (IsNumber(*value, &number)) return number != 0.0;
    return !value->empty();
}

bool EvaluateCondition() {
    // The operator needs blanks around it: a==b is a single word and gets looked up as a variable
    // name.
    std::vector<std::string> words;
    std::string word;
    while (ReadLineArgument(&word)) words.push_back(word);
    if (words.size() == 1) return Truthy(words[0]);
    if (words.size() == 3 && (words[1] == "==" || words[1] == "!=")) {
        // Compares text without regard to case, not values, so 1 and 1.0 differ.
        bool equal = strcasecmp(words[0].c_str(), words[2].c_str()) == 0;
        return words[1] == "==" ? equal : !equal;
    }
    MdlError("bad $if condition: use '$if <name>' or '$if <a> == <b>' (or !=)\n");
}

// Reads over a branch that is not taken. Stops after the "$else" or "$endif"
// of the same level; returns true when it stopped at "$else".
bool SkipBranch(bool stopAtElse) {
    ReaderState& r = R();
    // The condition of the branch must already be on the stack. A copy is kept because leaving a
    // frame can remove the entry.
    Condition open = r.conditions.back();
    int depth = 0;
    std::string word;
    bool quoted = false;
    for (;;) {
        // Raw tokens keep the skipped branch inert: includes are not opened and macros not defined
        // or expanded. Quotes and comments in it must still be well formed.
        if (!ReadRawToken(true, &word, &quoted)) FatalAt(open.file, open.line, "missing $endif for this $if\n");
        if (quoted) continue;
        std::string lower = Lower(word);
        if (lower == "$if") {
            ++depth;
        } else if (lower == "$endif") {
            // An $endif at depth 0 closes the branch being skipped; deeper ones close inner $if
            // blocks, whose $else words are passed over too.
            if (depth == 0) return false;
            --depth;
        } else if (lower == "$else" && depth == 0) {
            if (stopAtElse) return true;
            MdlError("second $else for one $if\n");
        }
    }
}

void DoIf() {
    ReaderState& r = R();
    Condition condition;
    // Taken before the condition is read, because reading to the end of the line can already leave
    // the frame.
    CurrentPosition(&condition.file, &condition.line);
    if ((int)r.conditions.size() >= kMaxConditionDepth) MdlError("$if nested deeper than %d levels\n", kMaxConditionDepth);
    bool taken = EvaluateCondition();
    // Pushed before skipping, since SkipBranch and PopFrame both need to find this entry. A taken
    // branch leaves it open for the later $else or $endif.
    r.conditions.push_back(condition);
    if (taken) return;
    if (SkipBranch(true))
        r.conditions.back().inElse = true;
    else
        r.conditions.pop_back();
}

void DoElse() {
    ReaderState& r = R();
    // An $if opened by an outer frame lies at or below conditionDepth, so an included file cannot
    // switch its includer's branch.
    if (r.conditions.size() <= Top().conditionDepth) MdlError("$else without $if\n");
    if (r.conditions.back().inElse) MdlError("second $else for one $if\n");
    // The branch just read was taken; the else branch is not.
    SkipBranch(false);
    // SkipBranch has consumed the $endif, so the condition is closed here and DoEndif will not run
    // for it.
    r.conditions.pop_back();
}

void DoEndif() {
    ReaderState& r = R();
    if (r.conditions.size() <= Top().conditionDepth) MdlError("$endif without $if\n");
    r.conditions.pop_back();
}

}  // namespace

bool ScriptTokenWasQuoted() { return R().lastQuoted; }

bool LoadScriptFile(const char* path) {
    ReaderState& r = R();
    // The file is read before any state is cleared, so a failed load leaves the current script as
    // it was. Macros, variables, the $cd folder and dependencies carry over into a new script.
    std::string host = FS_ResolveExisting(path ? path : "");
    std::string text;
    if (host.empty() || !ReadWholeFile(host, &text)) return false;
    r.frames.clear();
    r.conditions.clear();
    r.ungot = false;
    r.scriptPath = host;
    r.scriptFolder = FolderOf(host);
    Script_AddDependency(host);
    Frame frame;
    frame.text = std::move(text);
    frame.file = host;
    frame.folder = r.scriptFolder;
    PushFrame(std::move(frame));
    return true;
}

bool ReadScriptToken(bool crossline) {
    ReaderState& r = R();
    // A token put back is delivered whatever crossline says, with g_token and its quoted flag
    // still in place.
    if (r.ungot) {
        r.ungot = false;
        return r.lastResult;
    }
    std::string word;
    bool quoted = false;
    for (;;) {
        if (!ReadRawToken(crossline, &word, &quoted)) {
            r.lastResult = false;
            return false;
        }
        // Quoted words are never directives, so "$include" in quotes reaches the handler as text.
        if (!quoted && !word.empty() && word[0] == '$') {
            std::string lower = Lower(word);
            if (lower == "$include") {
                DoInclude();
                continue;
            }
            if (lower == "$definevariable") {
                DoDefineVariable();
                continue;
            }
            if (lower == "$definemacro") {
                DoDefineMacro();
                continue;
            }
            if (lower == "$if") {
                DoIf();
                continue;
            }
            if (lower == "$else") {
                DoElse();
                continue;
            }
            if (lower == "$endif") {
                DoEndif();
                continue;
            }
            // Macro names are stored without the '$'. The built-in words are tested first, so a
            // macro named like one of them is never called.
            auto macro = r.macros.find(lower.substr(1));
            if (macro != r.macros.end()) {
                Macro copy = macro->second;
                ExpandMacro(word.substr(1), copy);
                continue;
            }
        }
        // Substitution comes after the directive test: a variable whose value is $include yields a
        // plain token and opens nothing.
        g_token = Substitute(word, r.variables);
        r.lastQuoted = quoted;
        r.lastResult = true;
        return true;
    }
}

bool ScriptTokenOnLine() {
    ReaderState& r = R();
    // Looks ahead without moving any position. A token put back counts as being on the line.
    if (r.ungot) return r.lastResult;
    for (size_t i = r.frames.size(); i-- > 0;) {
        const Frame& f = r.frames[i];
        const std::string& t = f.text;
        size_t pos = f.pos;
        while (pos < t.size()) {
            char c = t[pos];
            if (c == '\n') return false;
            if (std::isspace((unsigned char)c)) {
                ++pos;
            } else if (c == '/' && pos + 1 < t.size() && t[pos + 1] == '/') {
                return false;
            } else if (c == '/' && pos + 1 < t.size() && t[pos + 1] == '*') {
                size_t end = t.find("*/", pos + 2);
                if (end == std::string::npos) return false;
                // When no newline is left, find gives npos, the largest value, so the test fails
                // and the comment counts as lying within the line.
                if (t.find('\n', pos) < end) return false;
                pos = end + 2;
            } else {
                return true;
            }
        }
        // A macro's end continues its invocation line; a file's end ends it.
        if (!f.isMacro) return false;
    }
    return false;
}

void UnGetToken() {
    // One step only: there is a single g_token, so calling this twice gives back the same one
    // token.
    ReaderState& r = R();
    r.ungot = true;
    r.lastResult = true;
}

const char* ReadScriptArgument(const char* command) {
    if (!ReadScriptToken(false)) MdlError("%s: missing argument\n", command);
    // The pointer belongs to g_token and is stale after the next read; copy the text to keep it.
    return g_token.c_str();
}

float ReadScriptFloat(const char* command) {
    if (!ReadScriptToken(false)) MdlError("%s: expected a number, got end of line\n", command);
    double value;
    // Uses the same test as $if, so trailing characters are fatal.
    if (!IsNumber(g_token, &value)) MdlError("%s: expected a number, got '%s'\n", command, g_token.c_str());
    return (float)value;
}

int ReadScriptInt(const char* command) {
    if (!ReadScriptToken(false)) MdlError("%s: expected a number, got end of line\n", command);
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(g_token.c_str(), &end, 10);
    // An empty quoted token would pass as 0 without the first test, because strtol then stops at
    // the terminator. "1.5" fails on the '.', and the range test matters where long is wider than
    // int.
    if (g_token.empty() || !end || *end || errno || value < -2147483647L - 1 || value > 2147483647L)
        MdlError("%s: expected a number, got '%s'\n", command, g_token.c_str());
    return (int)value;
}

bool ReadScriptBlock(std::vector<std::string>* tokens, const char* command) {
    if (!ReadScriptToken(true)) return false;
    // A quoted "{" is text and opens no block. The token goes back so that the caller can read it
    // as something else.
    if (g_token != "{" || ScriptTokenWasQuoted()) {
        UnGetToken();
        return false;
    }
    int depth = 1;
    for (;;) {
        if (!ReadScriptToken(true)) MdlError("%s: the script ends inside its { } block\n", command);
        if (!ScriptTokenWasQuoted()) {
            if (g_token == "{") ++depth;
            // The closing brace returns before it is stored: { a { b } } yields a, {, b and }.
            // Tokens are appended, so earlier contents of the vector stay.
            if (g_token == "}" && --depth == 0) return true;
        }
        if (tokens) tokens->push_back(g_token);
    }
}

void SkipScriptBlock(const char* command) {
    // Starts at 1 for the brace the caller has consumed. Tokens come through ReadScriptToken, so
    // directives inside the block still take effect.
    int depth = 1;
    while (depth > 0) {
        if (!ReadScriptToken(true)) MdlError("%s: the script ends inside its { } block\n", command);
        if (ScriptTokenWasQuoted()) continue;
        if (g_token == "{") ++depth;
        if (g_token == "}") --depth;
    }
}

bool GetScriptPosition(std::string* file, int* line) {
    if (R().frames.empty()) return false;
    CurrentPosition(file, line);
    return true;
}

namespace {
// MdlError asks through a C pointer; the name is kept here so that it
// outlives the call.
bool ScriptPositionForErrors(const char** fileName, int* line) {
    // The next call overwrites this string, so the returned pointer serves for one report at a
    // time.
    static std::string file;
    if (!GetScriptPosition(&file, line)) return false;
    *fileName = file.c_str();
    return true;
}
}  // namespace

void InstallScriptErrorPosition() { SetScriptPositionProvider(ScriptPositionForErrors); }

const std::string& ScriptFolder() { return R().scriptFolder; }
const std::string& ScriptPath() { return R().scriptPath; }

void SetScriptCdFolder(const std::string& folder) {
    std::string dir = FS_NormalizeSlashes(folder.c_str());
    // Joined once, at the time of the call, so the script has to be loaded first; loading another
    // one does not move the folder.
    if (!dir.empty() && dir[0] != '/') dir = R().scriptFolder + dir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    R().cdFolder = dir;
}

const std::string& ScriptCdFolder() { return R().cdFolder; }

std::string ResolveScriptPath(const char* name) {
    if (!name || !*name) return std::string();
    std::string normalized = FS_NormalizeSlashes(name);
    // An absolute name is tried as given and never searched for in the folders.
    if (normalized[0] == '/') return FS_ResolveExisting(normalized);
    ReaderState& r = R();
    std::vector<std::string> folders;
    if (!r.cdFolder.empty()) folders.push_back(r.cdFolder);
    if (!r.frames.empty() && !r.frames.back().folder.empty()) folders.push_back(r.frames.back().folder);
    folders.push_back(r.scriptFolder);
    for (const std::string& folder : folders) {
        // The first folder with a match wins, so a file under $cd hides one of the same name
        // beside the script.
        std::string found = FS_ResolveExisting(folder + normalized);
        if (!found.empty()) return found;
    }
    return std::string();
}

void Script_AddDependency(const std::string& hostPath) {
    if (hostPath.empty()) return;
    std::vector<std::string>& deps = R().dependencies;
    // Paths are compared exactly, letter case included, so callers should pass the resolved host
    // path.
    for (const std::string& existing : deps)
        if (existing == hostPath) return;
    deps.push_back(hostPath);
}

const std::vector<std::string>& Script_Dependencies() { return R().dependencies; }

void SetScriptVariable(const std::string& name, const std::string& value) { R().variables[Lower(name)] = value; }

const std::string* FindScriptVariable(const std::string& name) {
    auto it = R().variables.find(Lower(name));
    // Null means undefined, which differs from a variable set to empty text. The pointer stays
    // valid while the variable exists, and setting it again changes the text it points to.
    return it == R().variables.end() ? nullptr : &it->second;
}

void ResetScriptReader() {
    ReaderState& r = R();
    // Ends the life of pointers from FindScriptVariable, and also drops an open script and a token
    // put back.
    r = ReaderState();
    g_token.clear();
}
