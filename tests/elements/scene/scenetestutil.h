// Shared fixture of the scene element tests: the library's classes named
// and installed, the encodings registered, a clean data model around each
// test, console output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/model/elementsmodel.h"
#include "elements/scene/elementsscene.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

// Collects logged messages one after another, with nothing between them and without context or
// severity. A test that compares text exactly has to clear it first.
class SceneCaptureListener : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

class SceneElementTest : public ::testing::Test {
protected:
    // Runs before each test, so the installing calls are repeated many times in one process. The
    // listener is registered last, and so text holds nothing logged by the setup itself.
    void SetUp() override {
        ElementsScene_Init();
        ElementsModel_Init();
        InstallElementFactories();
        InstallDmxSerializers();
        ResetDataModel();
        LoggingSystem_RegisterLoggingListener(&log);
    }
    void TearDown() override {
        // The listener is a member of the fixture and must be unregistered before the fixture is
        // destroyed, or the logging system would keep a dangling pointer.
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetDataModel();
    }
    CDmElement* Create(const char* type, const char* name = "e", DmFileId_t file = DMFILEID_INVALID) {
        return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name, file));
    }
    // Serializes the tree under root to a byte string. A failed write is reported but does not
    // stop the test, so the bytes may then be incomplete.
    static std::string Write(const char* encoding, CDmElement* root) {
        const bool text = !g_pDmSerializers->IsEncodingBinary(encoding);
        CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
        EXPECT_TRUE(g_pDmSerializers->Serialize(buf, encoding, "dmx", root->GetHandle()));
        // Built from pointer and length, because binary encodings contain zero bytes.
        return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
    }
    // The root read into the named file, or null.
    static CDmElement* Read(const std::string& bytes, const char* encoding, const char* fileName) {
        const bool text = !g_pDmSerializers->IsEncodingBinary(encoding);
        // The buffer reads straight from the string's memory, so bytes must stay alive until
        // Unserialize returns.
        CUtlBuffer buf(bytes.data(), int(bytes.size()), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
        DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
        // CR_DELETE_OLD lets elements from the file replace loaded ones with the same id. After
        // reading back what Write produced, pointers to the written elements are stale.
        if (!g_pDmSerializers->Unserialize(buf, encoding, nullptr, nullptr, fileName, CR_DELETE_OLD, &root))
            return nullptr;
        return g_pDataModel->GetElement(root);
    }
    SceneCaptureListener log;
};
