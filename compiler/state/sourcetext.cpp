/*
 * Holds a text either whole or as a window that moves forward over an open file. ReadFile puts the
 * bytes in anonymous mapped memory or in m_string and closes the descriptor, while OpenWindow
 * keeps it open for later Slide calls. Both drop the earlier contents first and leave the object
 * empty on failure. The mapping and the descriptor have one owner at a time: moves hand them over,
 * and Release frees them.
 */
#include "compiler/state/sourcetext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this a plain string is as fast.
constexpr size_t kMappedFrom = size_t(4) << 20;

// A read may return fewer bytes than asked, hence the loop. End of file before `size` bytes counts
// as failure, so a file that shrank after fstat is not accepted with a partly filled buffer.
bool ReadAll(int fd, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

}  // namespace

SourceText::SourceText(std::string text) : m_string(std::move(text)) {}

// Each handle and count in `other` goes back to its empty value; otherwise its destructor would
// unmap the same memory and close the same descriptor again.
SourceText::SourceText(SourceText&& other) noexcept
    : m_string(std::move(other.m_string)),
      m_mapped(std::exchange(other.m_mapped, nullptr)),
      m_mappedSize(std::exchange(other.m_mappedSize, 0)),
      m_size(std::exchange(other.m_size, 0)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_window(std::move(other.m_window)),
      m_windowUsed(std::exchange(other.m_windowUsed, 0)),
      m_windowOffset(std::exchange(other.m_windowOffset, 0)),
      m_fileSize(std::exchange(other.m_fileSize, 0)),
      m_windowBytes(std::exchange(other.m_windowBytes, 0)),
      m_windowEnded(std::exchange(other.m_windowEnded, false)) {}

SourceText& SourceText::operator=(SourceText&& other) noexcept {
    if (this != &other) {
        // Frees the present mapping and descriptor before they are overwritten. The
        // self-assignment test above keeps this from destroying the contents about to be moved.
        Release();
        m_string = std::move(other.m_string);
        m_mapped = std::exchange(other.m_mapped, nullptr);
        m_mappedSize = std::exchange(other.m_mappedSize, 0);
        m_size = std::exchange(other.m_size, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_window = std::move(other.m_window);
        m_windowUsed = std::exchange(other.m_windowUsed, 0);
        m_windowOffset = std::exchange(other.m_windowOffset, 0);
        m_fileSize = std::exchange(other.m_fileSize, 0);
        m_windowBytes = std::exchange(other.m_windowBytes, 0);
        m_windowEnded = std::exchange(other.m_windowEnded, false);
    }
    return *this;
}

SourceText::~SourceText() { Release(); }

void SourceText::Release() {
    if (m_mapped) ::munmap(m_mapped, m_mappedSize);
    m_mapped = nullptr;
    m_mappedSize = m_size = 0;
    m_string.clear();
    // Descriptor 0 is valid, so -1 stands for none.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // Swapping with a temporary gives the window's memory back, which clear() need not do.
    std::string().swap(m_window);
    m_windowUsed = m_windowOffset = m_fileSize = m_windowBytes = 0;
    m_windowEnded = false;
}

bool SourceText::OpenWindow(const char* path, size_t windowBytes) {
    Release();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    // Slide reads through m_fd, so it is set first; from here on Release closes the descriptor.
    m_fd = fd;
    m_windowBytes = std::max<size_t>(windowBytes, 1);
    // Something other than a regular file counts as size 0, and Slide then sizes the window by
    // `want` alone.
    m_fileSize = S_ISREG(info.st_mode) ? size_t(info.st_size) : 0;
    if (!Slide(0, m_windowBytes)) {
        Release();
        return false;
    }
    return true;
}

// Drops the first `from` bytes of the window, then reads until `want` bytes are held or the file
// ends. With 100 bytes held and `from` 60, the last 40 move to the front and m_windowOffset grows
// by 60. Pointers into the window do not survive the call. Without an open descriptor there is
// nothing to move, which counts as success.
bool SourceText::Slide(size_t from, size_t want) {
    if (m_fd < 0) return true;
    if (from > m_windowUsed) from = m_windowUsed;
    if (from > 0) {
        std::memmove(m_window.data(), m_window.data() + from, m_windowUsed - from);
        m_windowUsed -= from;
        m_windowOffset += from;
    }
    // No larger than the rest of the file needs (and a byte to see its end):
    // a small animation source would otherwise clear a whole window.
    size_t room = want;
    // For a 10-byte file and a `want` of 4096 the room is 11: one read brings the 10 bytes, the
    // next asks for one more and gets 0, which marks the end.
    if (m_fileSize > m_windowOffset) room = std::min(want, m_fileSize - m_windowOffset + 1);
    if (m_window.size() < room) m_window.resize(room);
    while (!m_windowEnded && m_windowUsed < want) {
        // A file grown past its size at opening reads on in a wider window.
        if (m_windowUsed == m_window.size()) m_window.resize(std::min(want, m_window.size() * 2 + 4096));
        const ssize_t n = ::read(m_fd, m_window.data() + m_windowUsed, m_window.size() - m_windowUsed);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) m_windowEnded = true;
        m_windowUsed += size_t(n);
    }
    // The size known up front may be short of a file that grew meanwhile.
    m_fileSize = std::max(m_fileSize, m_windowOffset + m_windowUsed);
    return true;
}

bool SourceText::ReadFile(const char* path) {
    Release();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    const size_t size = ok && S_ISREG(info.st_mode) ? size_t(info.st_size) : 0;
    if (ok && size >= kMappedFrom) {
        // Private memory filled by read, not a mapping of the file, so later changes to the file
        // do not show in the text. If it cannot be had, nothing has been read yet and the plain
        // loop below starts at the first byte.
        void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
            ::madvise(memory, size, MADV_HUGEPAGE);  // a hint: without large pages it still works
#endif
            m_mapped = static_cast<char*>(memory);
            m_mappedSize = m_size = size;
            ok = ReadAll(fd, m_mapped, size);
            // A file that grew since fstat: the rest goes the plain way.
            char probe;
            ssize_t more;
            // A result of 0 here means the mapping holds the whole file.
            while (ok && (more = ::read(fd, &probe, 1)) != 0) {
                if (more < 0 && errno == EINTR) continue;
                if (more < 0) {
                    ok = false;
                    break;
                }
                // Copied before the memory is unmapped. The probe byte has already been taken from
                // the descriptor, so it is appended before the loop below reads on.
                m_string.assign(m_mapped, m_size);
                ::munmap(m_mapped, m_mappedSize);
                m_mapped = nullptr;
                m_mappedSize = m_size = 0;
                m_string.push_back(probe);
                break;
            }
        }
    }
    if (ok && !m_mapped) {
        // Small files, and whatever could not be mapped or grew above.
        if (m_string.empty()) m_string.reserve(size);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // An error and the end of the file both leave the loop, but only the error makes the
            // call fail.
            if (n < 0) ok = false;
            if (n <= 0) break;
            m_string.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    // Text read before an error is dropped, not handed out as a shortened file.
    if (!ok) Release();
    return ok;
}
