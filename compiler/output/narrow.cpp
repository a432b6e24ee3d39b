/*
 * Ends the compile for every failed inline narrowing check; MdlError must not return.
 */
#include "compiler/output/narrow.h"

#include "compiler/state/mdlerror.h"

void NarrowFailed(const char* kind, int32_t value) { MdlError("%s conversion out of range %d\n", kind, value); }
