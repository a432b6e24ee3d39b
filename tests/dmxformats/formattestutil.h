// Shared fixture of the format tests: the conversion's registrations, a
// clean untyped data model per test, console output captured, and writers
// of fixture files in older layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "dmxformats/dmxconversion.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

// Messages are joined without a separator, so text is one running string and tests look for a
// substring in it. It grows until a test clears it.
class FormatCaptureListener : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

class FormatTest : public ::testing::Test {
protected:
    // The listener is registered last, so what the installers log is not in text when the test
    // body starts.
    void SetUp() override {
        InstallElementFactories();
        InstallDmxConversion();
        ResetDataModel();
        // Test trees may use type names without a factory. Tests that call ResetDataModel midway
        // set this flag again right after the reset.
        g_pDataModel->SetAllowUnknownElementTypes(true);
        g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
        LoggingSystem_RegisterLoggingListener(&log);
    }
    // The logging system was given a pointer to a member of this fixture, so it has to be
    // unregistered before the fixture is destroyed.
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetDataModel();
        // Puts back the value SetUp chose, so a test that turned the flag off does not pass that
        // on to later tests.
        g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
    }

    // DMFILEID_INVALID works as "use the default file" and is replaced by TestFile(), so this
    // helper cannot create an element that belongs to no file.
    CDmElement* Create(const char* type, const char* name, DmFileId_t file = DMFILEID_INVALID) {
        if (file == DMFILEID_INVALID) file = TestFile();
        return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name, file));
    }
    // Looked up by name on each call rather than stored, so it also works after a ResetDataModel
    // in the middle of a test.
    DmFileId_t TestFile() { return g_pDataModel->FindOrCreateFileId("/formattest/tree.dmx"); }

    // The array stores the entry's handle, so the entry is linked to the owner and not copied.
    static void Append(CDmElement* owner, const char* list, CDmElement* entry) {
        CDmArrayAttributeOp<DmElementHandle_t>(owner->AddAttribute(list, AT_ELEMENT_ARRAY))
            .AddToTail(entry->GetHandle());
    }

    // The tree in keyvalues2 under a header of the given format and version.
    static std::string WriteKeyValues2(CDmElement* root, const char* format, int version) {
        // The tree is written as it stands; format and version go into the header alone. A test
        // therefore builds the old layout by hand and labels it, for example as "pcf" version 1,
        // to make a later load run the update steps.
        CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
        WriteDMXHeader(buf, "keyvalues2", 1, format, version);
        GetKeyValues2Serializer(false)->Serialize(buf, root);
        // The length comes from the put position, so the result holds just the bytes written and
        // does not depend on a terminator.
        return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
    }

    // Reads a file image in place into a new file of the data model.
    CDmElement* LoadInPlace(const std::string& bytes, const char* fileName = "/formattest/loaded.dmx") {
        // Returns null for an unreadable header, an encoding without a serializer and a failed
        // load alike. A test that expects one certain failure should check the captured log too.
        CUtlBuffer buf(bytes.data(), int(bytes.size()), CUtlBuffer::READ_ONLY);
        DmxHeader_t header;
        if (!ReadDMXHeader(buf, &header)) return nullptr;
        // Reading the header moved the get position. Unserialize is given the whole image, header
        // included, so the buffer goes back to the start.
        buf.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
        IDmSerializer* serializer = g_pDmSerializers->FindSerializer(header.encodingName);
        if (!serializer) return nullptr;
        // Text or binary mode depends on the serializer, which is known only once the header has
        // named the encoding.
        buf.SetBufferType(!serializer->IsBinary(), false);
        DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
        if (!g_pDmSerializers->Unserialize(buf, serializer->EncodingName(), nullptr, nullptr, fileName, CR_DELETE_OLD,
                                           &root))
            return nullptr;
        return g_pDataModel->GetElement(root);
    }

    FormatCaptureListener log;
};

// A version-0 binary body behind a legacy header: strings in place, no
// string table.
class LegacyBinaryWriter {
public:
    // The value holds the bytes as they appear in the file, including the count of an array, so
    // Write can copy them without looking at the type.
    struct Attribute {
        std::string name;
        DmAttributeType_t type;
        std::vector<uint8_t> value;
    };
    struct Element {
        std::string type, name;
        std::vector<Attribute> attributes;
    };

    // The returned index is the element's position in the file. The other methods take it as e,
    // and Ref takes it as target.
    int Add(const char* type, const char* name) {
        m_Elements.push_back({type, name, {}});
        return int(m_Elements.size()) - 1;
    }
    void Float(int e, const char* name, float v) { Raw(e, name, AT_FLOAT, &v, 4); }
    void Int(int e, const char* name, int v) { Raw(e, name, AT_INT, &v, 4); }
    // An element reference is stored as the target's four-byte index. The target may be added
    // after the reference is made, since nothing looks it up here.
    void Ref(int e, const char* name, int target) { Raw(e, name, AT_ELEMENT, &target, 4); }
    // The count comes first, then the values: {7, 8} gives 12 bytes holding 2, 7 and 8. An empty
    // list gives the four count bytes alone, and the second copy is skipped because data() may
    // then be null.
    void IntArray(int e, const char* name, const std::vector<int>& values) {
        std::vector<uint8_t> bytes(4 + values.size() * 4);
        const int32_t count = int32_t(values.size());
        std::memcpy(bytes.data(), &count, 4);
        if (!values.empty()) std::memcpy(bytes.data() + 4, values.data(), values.size() * 4);
        m_Elements[size_t(e)].attributes.push_back({name, AT_INT_ARRAY, bytes});
    }
    // Copies the bytes at once, so the caller's variable may go away afterwards. The index e must
    // come from Add.
    void Raw(int e, const char* name, DmAttributeType_t type, const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Elements[size_t(e)].attributes.push_back({name, type, std::vector<uint8_t>(p, p + size)});
    }

    // Two passes: first the type, name and id of each element, then the attributes of each in the
    // same order. A reference can thus point to an element further on, because the full list
    // precedes the first attribute.
    std::string Write(const char* legacyName) const {
        std::string out = std::string("<!-- DMXVersion ") + legacyName + " -->\n";
        out.push_back('\0');
        PutInt(out, int32_t(m_Elements.size()));
        for (size_t i = 0; i < m_Elements.size(); ++i) {
            PutString(out, m_Elements[i].type);
            PutString(out, m_Elements[i].name);
            // The first byte is the index plus one, which keeps ids distinct for up to 256
            // elements. The fixed last byte means that no id is all zeros.
            uint8_t id[16] = {};
            id[0] = uint8_t(i + 1);
            id[15] = 0x5a;
            out.append(reinterpret_cast<const char*>(id), 16);
        }
        for (const Element& e : m_Elements) {
            PutInt(out, int32_t(e.attributes.size()));
            for (const Attribute& a : e.attributes) {
                PutString(out, a.name);
                out.push_back(char(a.type));
                out.append(reinterpret_cast<const char*>(a.value.data()), a.value.size());
            }
        }
        return out;
    }

private:
    // Copies the integer in the byte order of the machine that runs the test.
    static void PutInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    // The zero byte marks the end, so a string with a zero inside would be read back short.
    static void PutString(std::string& out, const std::string& s) {
        out += s;
        out.push_back('\0');
    }
    std::vector<Element> m_Elements;
};
