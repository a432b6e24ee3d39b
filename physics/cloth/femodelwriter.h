// Writes a finished FeModelBuilder as a compiled cloth: the 536-byte root,
// then every non-empty array it refers to, each aligned for its elements.
#pragma once

#include "physics/cloth/fecompiledcloth.h"
#include "physics/cloth/femodelbuilder.h"
#include "physics/cloth/resourcestream.h"

#include <cstdint>

// The result of compiling a cloth: the root in the stream, or {null, 0}
// when nothing was written.
struct FeCompileResult {
    FeModelRoot* root = nullptr;
    uint32_t word = 0;
};

// Returns {root, 1}. A stream that runs out of room ends the compile.
FeCompileResult WriteFeModel(CResourceStream& stream, const FeModelBuilder& builder);
