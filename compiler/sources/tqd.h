// The TQD text source reader (.tqd meshes, .tqa animations, .phys collision
// meshes): nodes, the bind-pose skeleton, triangles and vertex animation.
#pragma once

#include "compiler/state/compilestate.h"

#include <cstddef>

// Reads the source's file; 1 when it was read, 0 when it could not be opened.
int Load_TQD(s_loadedsource_t* source);

// Registers the reader for the extensions tqd, tqa and phys.
void RegisterTqdReader();

// Vertex lines are read ahead on every thread, this much text per thread at
// a time, and the file is read in windows of this size (4 MiB; 0 restores
// that). Small values let tests cut files often.
void SetTqdReadAheadBytes(size_t bytesPerThread);
