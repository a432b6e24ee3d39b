// The log family's element classes: one init function keeps all 39 of them
// (three abstract bases, twelve typed logs, layers and curve infos) in the
// link and so in the data model's factory list.
#pragma once

// Call before InstallElementFactories (the program and tests do).
void InitLogElementFactories();
