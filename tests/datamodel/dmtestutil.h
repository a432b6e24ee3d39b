// Shared fixture of the data-model tests: factories installed, a clean data
// model before and after each test, console output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "datamodel/framework.h"
#include "platform/base/logging.h"

class CaptureListener : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

class DataModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallElementFactories();
        ResetDataModel();
        LoggingSystem_RegisterLoggingListener(&log);
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetDataModel();
    }
    CDmElement* Create(const char* name = "e", DmFileId_t file = DMFILEID_INVALID, const char* type = "DmElement") {
        return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name, file));
    }
    CaptureListener log;
};
