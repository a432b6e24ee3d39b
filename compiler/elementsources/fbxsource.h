// The FBX model source reader: the importer turns the file into the element
// tree a DMX model file holds, which is then walked exactly as a DMX root.
// One read serves meshes and animation: the first stack, when the file has
// one, becomes the clip "anim" beside the meshes.
#pragma once

#include "compiler/state/compilestate.h"

// Reads the source's file; 1 when it was filled, 0 on failure.
int Load_FBX(s_loadedsource_t* source);
// Registers the reader for the extension fbx.
void RegisterFbxReader();

// Where "-debugdad2uvu" saves the tree of an FBX source: the path less its
// extension, plus ".dad2uvu.dmx".
std::string DebugDad2UvuPath(const char* fbxPath);
