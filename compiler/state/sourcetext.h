// A source file's whole text, held in one piece. Big files are read into
// memory asked for in large pages: a model's mesh text can be hundreds of
// megabytes, and faulting it in 4 KiB at a time cost more than reading it.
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

    const char* data() const { return m_mapped ? m_mapped : m_string.data(); }
    size_t size() const { return m_mapped ? m_size : m_string.size(); }
    std::string_view view() const { return std::string_view(data(), size()); }

private:
    void Release();
    std::string m_string;
    char* m_mapped = nullptr;  // anonymous mapping of m_mappedSize bytes
    size_t m_mappedSize = 0;
    size_t m_size = 0;
};
