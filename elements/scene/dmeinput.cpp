/*
 * Registers the abstract element type that input operators derive from.
 */
#include "elements/scene/dmeinput.h"

#include "datamodel/factory.h"

IMPLEMENT_ABSTRACT_ELEMENT(DmeInput, CDmeInput)
