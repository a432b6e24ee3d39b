// A source file's text: held whole in one piece, or read a window at a time
// from the open file. Big whole files are read into memory asked for in
// large pages: a model's mesh text can be hundreds of megabytes, and
// faulting it in 4 KiB at a time cost more than reading it. A window keeps
// only a few megabytes of such a text in memory at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class SourceText {
public:
    SourceText() = default;
    explicit SourceText(std::string text);
    SourceText(SourceText&& other) noexcept;
    SourceText& operator=(SourceText&& other) noexcept;
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;
    ~SourceText();

    // Replaces the text with the file's bytes; false (and empty) when the
    // file cannot be opened or read to its end.
    bool ReadFile(const char* path);

    // Opens the file to be read a window at a time: the first `windowBytes`
    // (or the whole file) are read now, more by Slide. False (and empty)
    // when the file cannot be opened or read.
    bool OpenWindow(const char* path, size_t windowBytes);

    // The text held: the whole text, or the current window.
    const char* data() const { return m_fd >= 0 ? m_window.data() : m_mapped ? m_mapped : m_string.data(); }
    size_t size() const { return m_fd >= 0 ? m_windowUsed : m_mapped ? m_size : m_string.size(); }
    std::string_view view() const { return std::string_view(data(), size()); }

    // Where data()[0] lies in the file (0 for a whole text).
    size_t offset() const { return m_windowOffset; }
    // The file's size (size() for a whole text).
    size_t fileSize() const { return m_fd >= 0 ? m_fileSize : size(); }
    // No byte of the file lies past the text held.
    bool atEnd() const { return m_fd < 0 || m_windowEnded; }
    // The window size asked for at OpenWindow (0 for a whole text).
    size_t windowBytes() const { return m_windowBytes; }
    // Drops the bytes before data()[from] and reads on until at least
    // `want` bytes from there are held or the file ends; the window grows
    // when `want` needs it. False on a read error. Nothing to do for a
    // whole text.
    bool Slide(size_t from, size_t want);

private:
    void Release();
    std::string m_string;
    char* m_mapped = nullptr;  // anonymous mapping of m_mappedSize bytes
    size_t m_mappedSize = 0;
    size_t m_size = 0;
    int m_fd = -1;  // open while a window is read
    std::string m_window;
    size_t m_windowUsed = 0, m_windowOffset = 0, m_fileSize = 0, m_windowBytes = 0;
    bool m_windowEnded = false;
};
