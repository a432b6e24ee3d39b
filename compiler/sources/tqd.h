// The TQD text source reader (.tqd meshes, .tqa animations, .phys collision
// meshes): nodes, the bind-pose skeleton, triangles and vertex animation.
#pragma once

#include "compiler/state/compilestate.h"

// Reads the source's file; 1 when it was read, 0 when it could not be opened.
int Load_TQD(s_loadedsource_t* source);

// Registers the reader for the extensions tqd, tqa and phys.
void RegisterTqdReader();
