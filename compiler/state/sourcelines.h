// Line-oriented reading of text sources: a reader over a whole file held in
// memory, the blocks shared by the text formats ("nodes", "skeleton",
// "vertexanimation") and errors that name the file and line.
#pragma once

#include "compiler/state/sourcerecords.h"
#include "compiler/state/sourcetext.h"

#include <string>
#include <string_view>
#include <vector>

// Walks the lines of a text held in one piece or read a window at a time
// (SourceText::OpenWindow). Lines may be of any length; the line terminator
// ("\n", "\r\n" or "\r") is not part of the line.
class SourceLineReader {
public:
    SourceLineReader() = default;
    SourceLineReader(std::string fileName, std::string contents);
    SourceLineReader(std::string fileName, SourceText contents);

    // Moves to the next line; false at the end of the text.
    bool NextLine();
    // The current line, without its terminator; valid until the next call.
    const std::string& Line() const { return m_line; }
    // 1-based number of the current line (0 before the first).
    int LineNumber() const { return m_lineNumber; }
    const char* FileName() const { return m_fileName.c_str(); }
    // Steps back one line, so that the next NextLine() gives the current line
    // again (a block reader hands back a line it does not own).
    void UnreadLine();
    // For readers that read lines ahead of their turn: the whole lines held
    // from the current line on (at least `bytes` of them when the file has
    // that many; earlier lines may be dropped), where the first of them
    // lies in the file, and where the current line starts in the file.
    std::string_view Contents(size_t bytes);
    size_t ContentsOffset() const { return m_contents.offset() + m_lineStart; }
    size_t LineStart() const { return m_contents.offset() + m_lineStart; }

private:
    std::string m_fileName;
    SourceText m_contents;
    std::string m_line;
    // Whole lines of the window end before m_complete; a line starting
    // there may go on past the window.
    size_t m_complete = 0;
    size_t m_position = 0;
    size_t m_lineStart = 0;
    int m_lineNumber = 0;
    bool m_unread = false;

    void FindComplete();
    void Slide(size_t want);
};

// The line of `text` starting at `position` (< size) ends at the returned
// offset; the next line starts at *next. Lines end as the reader's do.
size_t SourceLineEnd(const char* text, size_t size, size_t position, size_t* next);

// Fatal error at the reader's current line: "%s(%d): <message>".
[[noreturn]] void SourceError(const SourceLineReader& reader, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Reads a "nodes" block after its header line: lines `<index> "<name>"
// <parent>`, parent -1 for a root, until "end". Fills `nodes` (sized to the
// highest index + 1, unnamed gaps left empty with parent -1) and returns the
// highest index + 1; a later line for the same index replaces the earlier.
// An index out of 0..1023, a parent outside the block's nodes or equal to
// the node itself, a name of 128 characters or more, or a malformed line is
// fatal. The caller sizes the source with ResizeSourceNodes.
int ReadNodesBlock(SourceLineReader& reader, std::vector<s_node_t>& nodes);

// Reads a "skeleton" block after its header line into the named source
// animation: "time <frame>" lines, each followed by `<node> <px> <py> <pz>
// <rx> <ry> <rz>` lines (rotation Euler radians), until "end". Frames are
// stored from the animation's first frame on (frames[frame - firstFrame]);
// a node left out of a frame keeps its pose of the previous frame (zero in
// the first). Positions are multiplied by the current load scale. A node
// index outside the source's nodes, a frame before the first or past the
// frame limit, data before a "time" line or a malformed line is fatal.
void ReadSkeletonBlock(SourceLineReader& reader, s_loadedsource_t* source, const char* animationName);

// Reads a "vertexanimation" block after its header line into the named
// source animation (marked as a vertex animation): "time <frame>" lines, each
// followed by `<vertex> <px> <py> <pz> <nx> <ny> <nz>` lines, until "end".
// Frames are indexed as in the skeleton block; positions are scaled.
void ReadVertexAnimationBlock(SourceLineReader& reader, s_loadedsource_t* source, const char* animationName);

// Looks for "// SCENE=" in a comment line and records the named scene file
// in the source. Returns true when it was found.
bool ProcessSourceComment(s_loadedsource_t* source, std::string_view line);
