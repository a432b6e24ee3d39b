/*
 * Holds one lazily made FBX manager, with its IO settings, in a function-local static object.
 * Shutdown empties the pointer, and the next GetFbxManager call builds a new manager.
 */
#include "compiler/elementsources/fbx/fbxsystem.h"

#include "platform/fbx/fbx_sdk.h"

LoggingChannelID_t FbxSystemChannel() {
    static LoggingChannelID_t s_channel = LoggingSystem_RegisterLoggingChannel("FbxSystem", LS_ERROR);
    return s_channel;
}

FbxManager* CFbxSystem::GetFbxManager() {
    if (m_pManager) return m_pManager;
    m_pManager = FbxManager::Create();
    if (!m_pManager) {
        LoggingSystem_Log(FbxSystemChannel(), LS_ERROR, "Error! Cannot create FbxManager\n");
        return nullptr;
    }
    FbxIOSettings* settings = FbxIOSettings::Create(m_pManager, "IOSRoot");
    if (!settings) {
        // A manager without settings isn't kept: the pointer goes back to null, so a later call
        // starts afresh.
        m_pManager->Destroy();
        m_pManager = nullptr;
        LoggingSystem_Log(FbxSystemChannel(), LS_ERROR, "Error! Cannot create FbxIOSettings\n");
        return nullptr;
    }
    m_pManager->SetIOSettings(settings);
    return m_pManager;
}

void CFbxSystem::Shutdown() {
    if (!m_pManager) return;
    if (FbxIOSettings* settings = m_pManager->GetIOSettings()) settings->Destroy();
    m_pManager->Destroy();
    // Makes a second Shutdown, such as the destructor's after a reset, do nothing.
    m_pManager = nullptr;
}

CFbxSystem& FbxSystem() {
    static CFbxSystem s_system;
    return s_system;
}

void FbxSystem_Reset() { FbxSystem().Shutdown(); }
