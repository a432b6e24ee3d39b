// How messages name an element: type(name):"id".
#pragma once

#include <string>

#include "datamodel/element.h"

// "DmeSubtract(walk):\"<uuid>\""; "NULL(Unknown):\"Unknown\"" for null.
std::string FormatElementDescription(const CDmElement* element);
