// Fatal compile errors and warnings of the compiler.
#pragma once

// Prints "ERROR: " and the message (with the script's file and line when a
// script is being read), deletes every output written so far and ends the
// compile with status 255 through ProcessExit. Never returns.
[[noreturn]] void MdlError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "WARNING: " and the message, within the warning budget.
void MdlWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
