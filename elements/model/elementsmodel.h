// Start-up of the model-description element library.
#pragma once

// Names every element class of elements/model so that the linker keeps its
// factory; call it before InstallElementFactories.
void ElementsModel_Init();
