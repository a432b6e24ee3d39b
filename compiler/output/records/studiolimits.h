// Limits that the compiled-file formats fix and the compile state shares.
#pragma once

// Levels of detail of a model: the root and up to seven $lod levels.
constexpr int MAX_NUM_LODS = 8;
