// Whole-file reading and writing for the compiler, through the connected
// file system when there is one, else the host file system.
#pragma once

// Reads the whole file into a new buffer with a terminating 0 (release with
// CmdLib_FreeFileBuffer) and returns its size in bytes. A missing or
// unreadable file gives 0 and a null buffer.
int CmdLib_ReadWholeFile(const char* path, void** outBuffer);
// Releases a buffer of CmdLib_ReadWholeFile; null is allowed.
void CmdLib_FreeFileBuffer(void* buffer);
// Opens "wb", writes and closes. Failing to open is fatal ("Error opening %s!
// (Check for write enable)\n"), so is a short write ("File write failure").
void CmdLib_WriteWholeFile(const char* path, const void* data, int size);
