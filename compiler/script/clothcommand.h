// $cloth "<file>": the soft body of the model from an FBX or DMX file. Every
// point of a mesh that has a "cloth_enable" field becomes a cloth node,
// dynamic (mass = the value) where the value is above 0, static elsewhere;
// each polygon of those meshes becomes a cloth polygon. The model writer
// compiles the cloth into the .mdl.
#pragma once

class CAuthPhysFx;
class CDmElement;

void RegisterClothCommand();

// Adds the cloth meshes below a model-file root to the cloth; the number of
// nodes added.
int AddClothFromElements(CAuthPhysFx& cloth, CDmElement* root);
