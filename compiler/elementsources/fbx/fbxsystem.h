// The one FBX manager of the run, made on first use and dropped by the
// process reset so that compiles in one process start alike.
#pragma once

#include "platform/base/logging.h"

class FbxManager;

class CFbxSystem {
public:
    FbxManager* GetFbxManager();
    void Shutdown();
    ~CFbxSystem() { Shutdown(); }

private:
    FbxManager* m_pManager = nullptr;
};

CFbxSystem& FbxSystem();
// The "FbxSystem" logging channel (registered on first use).
LoggingChannelID_t FbxSystemChannel();
// Process reset hook: destroys the manager.
void FbxSystem_Reset();
