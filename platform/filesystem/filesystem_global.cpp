/*
 * Holds the one definition of the pointer declared extern in the header.
 */
#include "platform/filesystem/filesystem.h"

IFileSystem* g_pFullFileSystem = nullptr;
