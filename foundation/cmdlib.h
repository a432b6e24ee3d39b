// Whole-file reading and writing for the compiler, through the connected
// file system when there is one, else the host file system.
#pragma once

// Reads the whole file into a new malloc'd buffer with a terminating 0
// (release with free()) and returns its size in bytes. A missing or
// unreadable file gives 0 and a null buffer.
int CmdLib_ReadWholeFile(const char* path, void** outBuffer);
// Opens "wb", writes and closes. Failing to open is fatal ("Error opening %s!
// (Check for write enable)\n"), so is a short write ("File write failure").
void CmdLib_WriteWholeFile(const char* path, const void* data, int size);
