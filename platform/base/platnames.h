// The login name of the process's user and the computer's name, as the
// export tags record them. Both fill `buffer` and give true, or give false
// with an empty buffer when the system cannot tell or the name does not
// fit (a buffer of 256 holds names up to 255 characters).
#pragma once

#include <cstddef>

bool Plat_GetUserName(char* buffer, size_t size);
bool Plat_GetComputerName(char* buffer, size_t size);
