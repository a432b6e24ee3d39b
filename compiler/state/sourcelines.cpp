/*
 * Hands out a source text line by line from a sliding window and parses the node, skeleton and
 * vertex animation blocks into source records. A block reader is called after its opening line has
 * been consumed and reads up to and including "end"; running out of text before that is an error.
 * ReadSkeletonBlock sizes its poses by source->nodeCount, so the nodes must be in place first.
 * Both animation readers share BeginFrame, which turns file times into slots counted from the
 * animation's first frame. Bad input ends in SourceError, and the code after such a call relies on
 * it not returning.
 */
#include "compiler/state/sourcelines.h"

#include "compiler/state/compilestate.h"
#include "compiler/state/plainfloat.h"
#include "foundation/strtools.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SourceLineReader::SourceLineReader(std::string fileName, std::string contents)
    : SourceLineReader(std::move(fileName), SourceText(std::move(contents))) {}

SourceLineReader::SourceLineReader(std::string fileName, SourceText contents)
    : m_fileName(std::move(fileName)), m_contents(std::move(contents)) {
    FindComplete();
}

// Sets m_complete to just past the last '\n' in the window, so the text before it holds whole
// lines only: "ab\ncd" gives 3. Without any '\n' it is 0, which makes NextLine slide for more.
void SourceLineReader::FindComplete() {
    // At the end of the file the last line needs no terminator.
    if (m_contents.atEnd()) {
        m_complete = m_contents.size();
        return;
    }
    const char* text = m_contents.data();
    size_t end = m_contents.size();
    while (end > 0 && text[end - 1] != '\n') --end;
    m_complete = end;
}

void SourceLineReader::Slide(size_t want) {
    // The current line stays (an unread line is handed out again, and
    // readers ahead of their turn start there); what is before it goes.
    const size_t keep = m_lineStart < m_position ? m_lineStart : m_position;
    if (!m_contents.Slide(keep, want))
        MdlError("reader: could not read file '%s'\n", m_fileName.c_str());
    // The window now starts at the old `keep`, so both offsets move back by it, and m_complete has
    // to be found anew for the new text.
    m_position -= keep;
    m_lineStart -= keep;
    FindComplete();
}

// Gives the whole lines from the start of the current line on, which may be fewer than `bytes`.
// The view points into the window, so it must not be used after a later slide.
std::string_view SourceLineReader::Contents(size_t bytes) {
    if (!m_contents.atEnd() && m_complete - m_lineStart < bytes) Slide(bytes);
    return std::string_view(m_contents.data() + m_lineStart, m_complete - m_lineStart);
}

size_t SourceLineEnd(const char* text, size_t size, size_t position, size_t* next) {
    // memchr finds the line end in bulk; a lone '\r' also ends a line.
    const char* begin = text + position;
    const size_t remaining = size - position;
    const void* newline = std::memchr(begin, '\n', remaining);
    size_t length = newline ? (size_t)(static_cast<const char*>(newline) - begin) : remaining;
    // Searches only up to the '\n' already found, so an earlier '\r' wins. For "ab\r\ncd" the '\n'
    // at 3 gives length 3, the '\r' cuts it to 2, and the next line starts at 4.
    if (const void* ret = std::memchr(begin, '\r', length)) length = (size_t)(static_cast<const char*>(ret) - begin);
    const size_t end = position + length;
    size_t after = end;
    if (after < size) {
        // "\r\n" is one terminator.
        if (text[after] == '\r' && after + 1 < size && text[after + 1] == '\n') ++after;
        ++after;
    }
    *next = after;
    return end;
}

bool SourceLineReader::NextLine() {
    // The line taken back is still in m_line with its number, so neither the position nor the
    // count moves.
    if (m_unread) {
        m_unread = false;
        return true;
    }
    // A line that may go on past the window: slide the window on (growing
    // it until the line fits) first.
    for (size_t want = m_contents.windowBytes(); m_position >= m_complete && !m_contents.atEnd(); want *= 2) Slide(want);
    if (m_position >= m_contents.size()) return false;
    m_lineStart = m_position;
    size_t next = 0;
    const size_t end = SourceLineEnd(m_contents.data(), m_contents.size(), m_position, &next);
    m_line.assign(m_contents.data() + m_position, end - m_position);
    m_position = next;
    ++m_lineNumber;
    return true;
}

// Holds back one line only: a second call before NextLine changes nothing, and before the first
// line there is nothing to hand out again.
void SourceLineReader::UnreadLine() {
    if (m_lineNumber > 0) m_unread = true;
}

void SourceError(const SourceLineReader& reader, const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a '%' in a quoted source
    // line is printed as it is. Text beyond the buffer is cut off.
    MdlError("%s(%d): %s", reader.FileName(), reader.LineNumber(), message);
}

namespace {

const char* SkipSpace(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// The first word of the line equals `word` (without regard to case).
bool FirstWordIs(const std::string& line, const char* word) {
    const char* text = SkipSpace(line.c_str());
    const size_t length = std::strlen(word);
    if (K_StrNCompareNoCase(text, word, static_cast<int>(length)) != 0) return false;
    // The match must end at a blank or the end of the line, so "end" does not match "endframe".
    const char next = text[length];
    return next == '\0' || next == ' ' || next == '\t';
}

bool IsBlankOrComment(const std::string& line) {
    const char* text = SkipSpace(line.c_str());
    return *text == '\0' || (text[0] == '/' && text[1] == '/');
}

// Reads a decimal integer; false unless one is there and fits an int.
bool ParseInt(const char*& text, int& value) {
    text = SkipSpace(text);
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // On platforms where long has 64 bits, strtol accepts values that an int cannot hold, so the
    // int range is checked as well as ERANGE.
    if (end == text || errno == ERANGE || parsed < -2147483647L - 1 || parsed > 2147483647L) return false;
    value = static_cast<int>(parsed);
    text = end;
    return true;
}

// Reads as strtof does; a plain decimal, as animation lines are written,
// without its cost.
bool ParseFloats(const char*& text, float* values, int count) {
    const char* const lineEnd = text + std::strlen(text);
    for (int i = 0; i < count; ++i) {
        text = SkipSpace(text);
        // ParsePlainFloat takes no sign, so the sign is stepped over and applied afterwards:
        // "-12.5" is read as 12.5 and negated. When it declines, strtof starts again from the
        // sign.
        const char* digits = text + (*text == '-' || *text == '+');
        if (const char* fastEnd = ParsePlainFloat(digits, lineEnd, values[i])) {
            if (*text == '-') values[i] = -values[i];
            text = fastEnd;
            continue;
        }
        char* end = nullptr;
        values[i] = std::strtof(text, &end);
        if (end == text) return false;
        text = end;
    }
    return true;
}

// A "time <frame>" line: the frame's slot in the animation, which grows to
// hold it.
int BeginFrame(SourceLineReader& reader, s_sourceanim_t* animation, bool& started) {
    // The caller has matched "time" as the first word, so the 4 characters skipped are that word.
    const char* text = SkipSpace(reader.Line().c_str()) + 4;
    int frame = 0;
    if (!ParseInt(text, frame)) SourceError(reader, "bad time line: %s\n", reader.Line().c_str());
    // Only the first time line of a new animation sets firstFrame; an animation that already has
    // frames keeps its own, and the new times count from there.
    if (animation->frameCount == 0 && !started) {
        if (frame < 0) SourceError(reader, "bad frame %d\n", frame);
        animation->firstFrame = frame;
        animation->lastFrame = frame;
    }
    started = true;
    if (frame < animation->firstFrame) {
        SourceError(reader, "frame %d before the first frame %d\n", frame, animation->firstFrame);
    }
    if (static_cast<long long>(frame) - animation->firstFrame >= MAXSTUDIOANIMFRAMES) {
        SourceError(reader, "too many frames (max %d)\n", MAXSTUDIOANIMFRAMES);
    }
    if (frame > animation->lastFrame) animation->lastFrame = frame;
    // Counts the gaps too: "time 5" followed by "time 7" gives slots 0 and 2 and a frameCount of
    // 3.
    animation->frameCount = animation->lastFrame - animation->firstFrame + 1;
    return frame - animation->firstFrame;
}

}  // namespace

int ReadNodesBlock(SourceLineReader& reader, std::vector<s_node_t>& nodes) {
    struct ReadNode {
        s_node_t node;
        int line = 0;
        bool present = false;
    };
    std::vector<ReadNode> read;
    int count = 0;
    for (;;) {
        if (!reader.NextLine()) SourceError(reader, "unexpected end of file in nodes block\n");
        const std::string& line = reader.Line();
        if (IsBlankOrComment(line)) continue;
        if (FirstWordIs(line, "end")) break;

        const char* text = line.c_str();
        int index = 0;
        if (!ParseInt(text, index)) SourceError(reader, "bad node line: %s\n", line.c_str());
        if (index < 0 || index >= MAXSTUDIOSRCBONES) {
            SourceError(reader, "node index %d out of range (max %d)\n", index, MAXSTUDIOSRCBONES);
        }
        text = SkipSpace(text);
        if (*text != '"') SourceError(reader, "bad node line: %s\n", line.c_str());
        const char* nameStart = text + 1;
        const char* nameEnd = std::strchr(nameStart, '"');
        if (!nameEnd) SourceError(reader, "bad node line: %s\n", line.c_str());
        if (nameEnd - nameStart >= MAX_NAME) SourceError(reader, "node name too long: %s\n", line.c_str());
        text = nameEnd + 1;
        int parent = 0;
        if (!ParseInt(text, parent)) SourceError(reader, "bad node line: %s\n", line.c_str());
        if (parent < -1 || parent >= MAXSTUDIOSRCBONES || parent == index) {
            SourceError(reader, "node %d has a bad parent index %d\n", index, parent);
        }

        // Nodes may come in any order and leave gaps. A repeated index replaces the earlier line.
        if (index >= static_cast<int>(read.size())) read.resize(static_cast<size_t>(index) + 1);
        ReadNode& entry = read[static_cast<size_t>(index)];
        entry.node = s_node_t{};
        // The copy brings no terminator; the entry reset just above supplies the zero after the
        // name.
        std::memcpy(entry.node.name, nameStart, static_cast<size_t>(nameEnd - nameStart));
        entry.node.parent = parent;
        entry.line = reader.LineNumber();
        entry.present = true;
        if (index + 1 > count) count = index + 1;
    }

    nodes.assign(static_cast<size_t>(count), s_node_t{});
    for (int i = 0; i < count; ++i) {
        const ReadNode& entry = read[static_cast<size_t>(i)];
        if (!entry.present) continue;
        // A parent may be listed after its child, so this can be checked only once the count is
        // known. The stored line number lets the message point to the node's own line instead of
        // the "end" line.
        if (entry.node.parent >= count) {
            MdlError("%s(%d): node %d has a bad parent index %d\n", reader.FileName(), entry.line, i,
                     entry.node.parent);
        }
        nodes[static_cast<size_t>(i)] = entry.node;
    }
    return count;
}

void ReadSkeletonBlock(SourceLineReader& reader, s_loadedsource_t* source, const char* animationName) {
    s_sourceanim_t* animation = FindOrAddSourceAnimation(source, animationName);
    const float scale = g_compileState.currentScale;
    const size_t nodeCount = static_cast<size_t>(source->nodeCount);
    bool started = animation->frameCount > 0;
    int slot = -1;
    for (;;) {
        if (!reader.NextLine()) SourceError(reader, "unexpected end of file in skeleton block\n");
        const std::string& line = reader.Line();
        if (IsBlankOrComment(line)) continue;
        if (FirstWordIs(line, "end")) break;
        if (FirstWordIs(line, "time")) {
            slot = BeginFrame(reader, animation, started);
            const size_t previous = animation->frames.size();
            if (animation->frames.size() <= static_cast<size_t>(slot)) {
                animation->frames.resize(static_cast<size_t>(slot) + 1);
            }
            // New frames start from the last pose read.
            for (size_t f = previous; f <= static_cast<size_t>(slot); ++f) {
                // Runs through the skipped slots too: after slot 0, a jump to slot 2 copies frame
                // 0 into 1 and 1 into 2. A node that a frame does not mention thus keeps its
                // previous pose.
                animation->frames[f] = f > 0 ? animation->frames[f - 1] : std::vector<s_bone_t>(nodeCount);
            }
            // A frame that was there before may have been stored for another number of nodes; the
            // resize makes every node index accepted below valid.
            animation->frames[static_cast<size_t>(slot)].resize(nodeCount);
            continue;
        }
        if (slot < 0) SourceError(reader, "skeleton data before a time line: %s\n", line.c_str());

        const char* text = line.c_str();
        int node = 0;
        float values[6];
        if (!ParseInt(text, node) || !ParseFloats(text, values, 6)) {
            SourceError(reader, "bad skeleton line: %s\n", line.c_str());
        }
        if (node < 0 || static_cast<size_t>(node) >= nodeCount) {
            SourceError(reader, "node index %d out of range (%d nodes)\n", node, source->nodeCount);
        }
        s_bone_t& pose = animation->frames[static_cast<size_t>(slot)][static_cast<size_t>(node)];
        // The scale applies to positions only, as angles do not depend on size.
        pose.pos = Vector(values[0] * scale, values[1] * scale, values[2] * scale);
        pose.rot = RadianEuler(values[3], values[4], values[5]);
    }
}

void ReadVertexAnimationBlock(SourceLineReader& reader, s_loadedsource_t* source, const char* animationName) {
    s_sourceanim_t* animation = FindOrAddSourceAnimation(source, animationName);
    animation->isVertexAnimation = true;
    const float scale = g_compileState.currentScale;
    bool started = animation->frameCount > 0;
    int slot = -1;
    for (;;) {
        if (!reader.NextLine()) SourceError(reader, "unexpected end of file in vertexanimation block\n");
        const std::string& line = reader.Line();
        if (IsBlankOrComment(line)) continue;
        if (FirstWordIs(line, "end")) break;
        if (FirstWordIs(line, "time")) {
            slot = BeginFrame(reader, animation, started);
            if (animation->vertexAnimations.size() <= static_cast<size_t>(slot)) {
                animation->vertexAnimations.resize(static_cast<size_t>(slot) + 1);
            }
            // A slot with no vertex lines stays empty; unlike skeleton frames, nothing is carried
            // over from the frame before.
            continue;
        }
        if (slot < 0) SourceError(reader, "vertex data before a time line: %s\n", line.c_str());

        const char* text = line.c_str();
        int vertex = 0;
        float values[6];
        if (!ParseInt(text, vertex) || !ParseFloats(text, values, 6)) {
            SourceError(reader, "bad vertexanimation line: %s\n", line.c_str());
        }
        // Checked against the global maximum, not against the vertices this source has, so an
        // accepted index may still lie beyond them.
        if (vertex < 0 || vertex >= MAXSTUDIOVERTS) SourceError(reader, "vertex index %d out of range\n", vertex);
        s_vertanim_t& delta = animation->vertexAnimations[static_cast<size_t>(slot)].emplace_back();
        delta.vertex = vertex;
        delta.pos = Vector(values[0] * scale, values[1] * scale, values[2] * scale);
        delta.normal = Vector(values[3], values[4], values[5]);
    }
}

bool ProcessSourceComment(s_loadedsource_t* source, std::string_view line) {
    // A string_view need not end in a zero, which the searches below depend on, hence the copy.
    const std::string text(line);
    const char* marker = K_StrStrNoCase(text.c_str(), "// SCENE=");
    if (!marker) return false;
    const char* name = SkipSpace(marker + std::strlen("// SCENE="));
    size_t length = std::strlen(name);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) --length;
    // Blanks are trimmed first so that the closing quote is the last character. The length test
    // keeps a lone quote from counting as both ends: "a.ma" in quotes has length 6 and leaves 4.
    if (length >= 2 && name[0] == '"' && name[length - 1] == '"') {
        ++name;
        length -= 2;
    }
    // A name that does not fit with its terminator is refused whole, leaving the earlier sceneFile
    // in place.
    if (length >= sizeof(source->sceneFile)) return false;
    std::memcpy(source->sceneFile, name, length);
    source->sceneFile[length] = '\0';
    return true;
}
