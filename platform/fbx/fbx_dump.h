// A deterministic text dump of an imported scene: settings, every object
// with its resolved properties, connections and data, and the global matrix
// of every node at the given times. The same scene read from a binary or an
// ASCII file gives the same text.
#pragma once

#include "platform/fbx/fbx_sdk.h"

#include <string>
#include <vector>

std::string FbxDumpScene(FbxScene& scene, const std::vector<FbxTime>& times);
