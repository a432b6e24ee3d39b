/*
 * Asks the system for the user and host names and passes both results through one bounded copy,
 * which never truncates.
 */
#include "platform/base/platnames.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {
bool CopyName(const char* name, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    if (!name) return false;
    const size_t length = std::strlen(name);
    // The terminator needs a byte too: with size 256, length 255 passes and 256 is refused.
    if (length >= size) return false;
    std::memcpy(buffer, name, length + 1);
    return true;
}
}  // namespace

bool Plat_GetUserName(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion, hence the fallback size.
    std::vector<char> scratch(suggested > 0 ? size_t(suggested) : 16384u);
    passwd entry{};
    passwd* found = nullptr;
    // A lookup can succeed yet find no entry, so found is tested as well as the return code.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found) return false;
    // pw_name points into scratch, so it must be copied out before this function returns.
    return CopyName(found->pw_name, buffer, size);
}

bool Plat_GetComputerName(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
    // One byte more than the caller's room: a name that fills it was cut.
    char name[1024];
    if (gethostname(name, sizeof(name)) != 0) return false;
    name[sizeof(name) - 1] = '\0';
    return CopyName(name, buffer, size);
}
