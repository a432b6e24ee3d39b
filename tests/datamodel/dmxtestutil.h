// Helpers of the DMX file tests: the encodings installed, bodies written to
// and read from byte strings.
#pragma once

#include <string>

#include "datamodel/dmserializers.h"
#include "dmtestutil.h"
#include "foundation/utlbuffer.h"

class DmxTest : public DataModelTest {
protected:
    void SetUp() override {
        DataModelTest::SetUp();
        InstallDmxSerializers();
    }

    static std::string Write(const char* encoding, CDmElement* root, const char* format = "dmx") {
        const bool text = !g_pDmSerializers->IsEncodingBinary(encoding);
        CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
        EXPECT_TRUE(g_pDmSerializers->Serialize(buf, encoding, format, root ? root->GetHandle()
                                                                              : DMELEMENT_HANDLE_INVALID));
        return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
    }

    // Reads bytes into the file of that name; the root, or null on failure.
    static CDmElement* Read(const std::string& bytes, const char* encoding, const char* fileName = "/tmp/dmxtest/a.dmx",
                            DmConflictResolution_t mode = CR_DELETE_OLD, bool* ok = nullptr) {
        const bool text = !g_pDmSerializers->IsEncodingBinary(encoding);
        CUtlBuffer buf(bytes.data(), int(bytes.size()), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
        DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
        const bool result =
            g_pDmSerializers->Unserialize(buf, encoding, nullptr, nullptr, fileName, mode, &root);
        if (ok) *ok = result;
        return result ? g_pDataModel->GetElement(root) : nullptr;
    }
};
