// Start-up of the scene element library.
#pragma once

// Names every element class of elements/scene so that the linker keeps its
// factory; call it before InstallElementFactories.
void ElementsScene_Init();
