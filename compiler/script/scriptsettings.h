// Settings of the script that have no home in the compile state yet, and the
// seam for words inside a $model block.
#pragma once

#include "compiler/state/modelrecords.h"

#include <string>
#include <vector>

struct ScriptSettings {
    // $cdmaterials folders in script order, '/' separated, each ending in '/'.
    std::vector<std::string> cdMaterials;
};

extern ScriptSettings g_scriptSettings;

// A handler of one word inside a $model block ("eyeball", "flexfile" …);
// called with the word in g_token, it reads its own arguments.
using ModelBlockCommandFn = void (*)(s_model_t& model);
void RegisterModelBlockCommand(const char* word, ModelBlockCommandFn handler);

class CDmeSourceSkin;

// Loads a mesh source named in the script (relative to $cd) into the model:
// the file is the skin record's name, loaded with its scale and triangle
// flip ("quadSubd" marks the model as made of quads); fills filename and
// source and records the file as a dependency. Fatal when the file cannot
// be found or read.
void LoadModelSource(s_model_t& model, const CDmeSourceSkin& skin);
