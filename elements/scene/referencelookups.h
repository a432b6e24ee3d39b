// Lookups over the data model's record of the attributes that refer to an
// element, in that record's order: the first dag that refers to an element
// (a node's parent, through "children"), and the channels that drive it.
#pragma once

#include <vector>

#include "datamodel/element.h"

class CDmeDag;

// The owner of the first referring attribute that is a dag and, for a
// valid name symbol, has that name; null when none (or for null).
CDmeDag* FindReferringDag(const CDmElement* element, CUtlSymbolLarge attributeName = CUtlSymbolLarge());

// Appends, for each referring attribute owned by a "DmeChannel" element
// (of that name when the symbol is valid; in the element's file when
// sameFileOnly), its owner; a channel referring twice is appended twice.
// True when `out` is not empty afterwards, entries from before included.
// Channels are handed out as elements: their class builds on this library.
bool FindReferringChannels(std::vector<CDmElement*>& out, const CDmElement* element,
                           CUtlSymbolLarge attributeName = CUtlSymbolLarge(), bool sameFileOnly = false);
