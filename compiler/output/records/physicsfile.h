// The fixed header of the collision (.phy) file; the serialised solids and
// the key-value text that follow it have no fixed records.
#pragma once

#include "compiler/output/records/recordbase.h"

#include <cstdint>

// clang-format off
#define TQ_PHYHEADER_FIELDS(F, A, W, U, E)                          \
    F(INT, int32_t, size, VAL)                                   \
    F(INT, int32_t, id, VAL)                                     \
    F(INT, int32_t, solidCount, VAL)                             \
    F(INT, int32_t, checkSum, VAL)
// clang-format on

struct phyheader_t {
    TQ_RECORD_MEMBERS(TQ_PHYHEADER_FIELDS)
};
TQ_RECORD_DATADESC(phyheader_t, TQ_PHYHEADER_FIELDS)
static_assert(sizeof(phyheader_t) == 16);
static_assert(offsetof(phyheader_t, checkSum) == 12);
