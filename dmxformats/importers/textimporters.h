// The six text formats that the data model reads (and mostly writes) as DMX
// encodings: material text "kmt", map text "kmf", ActBusy scripts
// "actbusy", commentary files "commentary", texture configuration
// "tex_kiln1" and make-sheet files "mks". None stores a header or a
// version; a header-less file is read with its encoding name as the hint:
//     g_pDmSerializers->RestoreFromFile("x.kmt", nullptr, "kmt", &root);
#pragma once

#include "datamodel/dmserializers.h"

// One static object per importer.
IDmSerializer* GetActBusyImporter();
IDmSerializer* GetCommentaryImporter();
IDmSerializer* GetKMTImporter();
IDmSerializer* GetKMFImporter();
IDmSerializer* GetMKSImporter();
IDmSerializer* GetTexImporter();

// Adds the six encodings to the registry (those already present are left
// alone, so calling it again does nothing) and the plain element type the
// commentary reader creates.
void RegisterTextImporters(CDmSerializers* registry = g_pDmSerializers);
