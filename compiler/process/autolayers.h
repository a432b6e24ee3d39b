// Layers that play on top of a sequence ("addlayer" / "blendlayer").
#pragma once

// The auto-layer pass, first of the passes after the animation pass: names
// left unresolved by the script are resolved (fatal, naming both
// sequences, when a sequence or pose parameter does not exist) and a
// blend range of frames becomes cycle fractions of the owning sequence.
void ResolveAutoLayers();
