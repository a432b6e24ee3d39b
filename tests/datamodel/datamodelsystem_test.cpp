/*
 * Drives the global g_pDataModelSystem through connecting, Init and its clipboard, and checks the
 * outcome by return values and by the text the fixture's log captures. Small factories decide
 * whether Connect finds a file system. Because the system is a global, state left by one test
 * would reach the next, so the derived fixture resets it ahead of the shared teardown.
 */
#include "datamodel/datamodelsystem.h"

#include <cstring>

#include "datamodel/dmserializers.h"
#include "datamodel/undomanager.h"
#include "dmtestutil.h"
#include "foundation/interface.h"
#include "foundation/keyvalues.h"
#include "platform/filesystem/filesystem.h"

namespace {
int s_Marker;
// The address of s_Marker serves as a non-null answer for the one name that matches. It is no real
// file system, so nothing may call through it.
void* FileSystemFactory(const char* name, int* rc) {
    return name && std::strcmp(name, FILESYSTEM_INTERFACE_VERSION) == 0 ? &s_Marker : nullptr;
}
void* EmptyFactory(const char*, int*) { return nullptr; }

class CCountingOwner : public IClipboardCleanup {
public:
    void ReleaseClipboardData(std::vector<KeyValues*>& trees) override { released += int(trees.size()); }
    int released = 0;
};

KeyValues* TextTree(const char* text) {
    KeyValues* kv = new KeyValues("item");
    kv->SetString("text", text);
    return kv;
}
}  // namespace

class DataModelSystemTest : public DataModelTest {
protected:
    void TearDown() override {
        g_pDataModelSystem->Reset();
        DataModelTest::TearDown();
    }
};

TEST_F(DataModelSystemTest, ConnectNeedsTheFileSystemAndInitInstallsEncodings) {
    EXPECT_FALSE(g_pDataModelSystem->Connect(EmptyFactory));
    EXPECT_NE(log.text.find("DataModel needs the file system to function"), std::string::npos);
    IFileSystem* saved = g_pFullFileSystem;
    g_pFullFileSystem = reinterpret_cast<IFileSystem*>(&s_Marker);  // already connected: left alone
    EXPECT_TRUE(g_pDataModelSystem->Connect(FileSystemFactory));
    // Put back at once, so that the code after it never sees the marker pointer.
    g_pFullFileSystem = saved;

    RegisterDataModelInterface();
    EXPECT_EQ(CreateInterface(DATAMODEL_INTERFACE_VERSION, nullptr), g_pDataModelSystem);
    EXPECT_EQ(g_pDataModelSystem->QueryInterface(DATAMODEL_INTERFACE_VERSION), g_pDataModelSystem);
    EXPECT_EQ(g_pDataModelSystem->QueryInterface("KFileSystem017"), nullptr);

    ASSERT_TRUE(g_pDataModelSystem->Init());
    EXPECT_EQ(g_pUndoManager->GetUndoDepth(), 256);
    for (const char* name : {"binary", "keyvalues2", "keyvalues2_flat", "keyvalues"})
        EXPECT_NE(g_pDmSerializers->FindSerializer(name), nullptr) << name;
    EXPECT_FALSE(g_pDmSerializers->AddSerializer(g_pDmSerializers->FindSerializer("binary")));
    EXPECT_NE(log.text.find("Attempted to add two serializers with the same file encoding (binary)!"),
              std::string::npos);
}

TEST_F(DataModelSystemTest, ClipboardKeepsTreesAndText) {
    CCountingOwner owner;
    g_pDataModelSystem->SetClipboardData({TextTree(""), TextTree("second")}, &owner);
    // With two trees held, the text comes from the second; after a third is added below, it comes
    // from the first.
    EXPECT_EQ(g_pDataModelSystem->GetClipboardText(), "second");
    std::vector<KeyValues*> got;
    g_pDataModelSystem->GetClipboardData(got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_STREQ(got[1]->GetString("text"), "second");

    g_pDataModelSystem->AddToClipboardData(TextTree("third"));
    EXPECT_EQ(g_pDataModelSystem->GetClipboardText(), "") << "the first tree's text, which is empty";
    g_pDataModelSystem->EmptyClipboard();
    // Two trees from SetClipboardData plus one from AddToClipboardData: the owner passed with the
    // first call is also handed the tree added later.
    EXPECT_EQ(owner.released, 3);
    EXPECT_FALSE(g_pDataModelSystem->HasClipboardData());

    // Plain text alone reads back as one tree.
    g_pDataModelSystem->SetClipboardText(std::string(9000, 'z').c_str());
    got.clear();
    g_pDataModelSystem->GetClipboardData(got);
    ASSERT_EQ(got.size(), 1u);
    // The 9000 characters come back cut to 8191, which with the terminator makes 8192 bytes.
    EXPECT_EQ(std::strlen(got[0]->GetString("text")), 8191u);
}
