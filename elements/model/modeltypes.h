// Type tests by type name for classes this library refers to but does not
// build (clips, channels): until such a class is installed its elements are
// plain elements carrying the type name.
#pragma once

#include "datamodel/element.h"

// True for an element of that type name or of a class derived from it.
bool IsElementOfType(const CDmElement* element, const char* typeName);
