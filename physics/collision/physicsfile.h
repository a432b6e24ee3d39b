// The collision (.phy) file: a header, each solid's serialised bytes after
// their byte count, then a key-value text section describing the solids,
// their joints, collision rules and edit parameters, ending in one 0 byte.
#pragma once

#include <cstdint>
#include <string>

// Writes models/<phyname or model name>.phy below the game directory for the
// collision model FinishCollisionModel built; the checksum is the .mdl's.
// Nothing is written without solids (or with -verify). Fatal when the file
// cannot be opened. Stores each solid's share of the total mass back into it.
void WritePhysicsFile(int32_t checksum);

// The whole file as WritePhysicsFile writes it (the masses are stored back
// into the solids as a side effect).
std::string BuildPhysicsFile(int32_t checksum);

// The text section alone (after the masses are set), for tests and tools.
std::string BuildPhysicsText();
