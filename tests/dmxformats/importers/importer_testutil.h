// Fixture of the text-importer tests: factories, the DMX encodings and the
// six importers installed, a clean data model, console output captured, a
// scratch directory that is also the file system's search path.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/filesystem_stdio.h"

// Appends each message to one string with no separator and no regard to its severity. Tests search
// it for parts of messages and must clear it themselves between loads.
class ImporterLog : public ILoggingListener {
public:
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
    std::string text;
};

class ImporterTest : public ::testing::Test {
protected:
    // The order counts: factories and serializers are in place before anything is loaded, the
    // global file system pointer is set after its search path, and the listener comes last, so
    // messages from the setup are not captured.
    void SetUp() override {
        InstallElementFactories();
        ResetDataModel();
        InstallDmxSerializers();
        RegisterTextImporters();
        // mkdtemp replaces the X characters in place, so this has to be a writable array. The
        // result points into it and is copied to dir before the array goes away.
        char pattern[] = "/tmp/importers_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        FileSystemStdio_Reset();
        FileSystemStdio()->AddSearchPath(dir.c_str(), "GAME");
        g_pFullFileSystem = FileSystemStdio();
        LoggingSystem_RegisterLoggingListener(&log);
    }
    // The listener is removed first, because log is a member and dies with the fixture. The
    // elements go before the file system they were read through.
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&log);
        ResetDataModel();
        g_pFullFileSystem = nullptr;
        FileSystemStdio_Reset();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Binary mode keeps "\r\n" as written. The stream is a temporary that closes at the end of its
    // statement, so the file is complete when its path is returned. An existing file is replaced.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Writes the text as the named file and reads it with the encoding as
    // the hint; the root, null when the read failed.
    CDmElement* Load(const std::string& name, const std::string& text, const char* encoding,
                     DmFileId_t* fileOut = nullptr) {
        const std::string path = WriteFile(name, text);
        CDmElement* root = nullptr;
        const DmFileId_t file = g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, encoding, &root);
        if (fileOut) *fileOut = file;
        // The file id decides: without a valid one the result is null, whatever the reader stored
        // in root.
        return file == DMFILEID_INVALID ? nullptr : root;
    }

    // The text the encoding writes for the tree.
    static std::string Save(const char* encoding, CDmElement* root, bool* ok = nullptr) {
        CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
        const bool result =
            g_pDmSerializers->Serialize(buf, encoding, nullptr, root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID);
        if (ok) *ok = result;
        // The length comes from the write position and not from a terminator. After a failed write
        // this is whatever had been written so far, so ok is the value to check.
        return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
    }

    // Gives an empty list when the element is null or the attribute is missing or not an element
    // array. Callers should check the size before indexing.
    static std::vector<CDmElement*> Elements(const CDmElement* e, const char* name) {
        std::vector<CDmElement*> out;
        const CDmAttribute* a = e ? e->FindTypedAttribute(name, AT_ELEMENT_ARRAY) : nullptr;
        if (!a) return out;
        for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
            out.push_back(g_pDataModel->GetElement(h));
        return out;
    }
    static std::string Text(const CDmElement* e, const char* name) {
        const char* s = e ? e->GetValueString(name) : nullptr;
        return s ? s : "<none>";
    }
    // AT_UNKNOWN means that the element or the attribute is absent.
    static DmAttributeType_t TypeOf(const CDmElement* e, const char* name) {
        const CDmAttribute* a = e ? e->FindAttribute(name) : nullptr;
        return a ? a->GetType() : AT_UNKNOWN;
    }

    std::string dir;
    ImporterLog log;
};
