// The serializers system: its interface answer, connect and the start-up
// registrations with their getters.
#include "dmxformats/dmserializerssystem.h"

#include "dmxformats/formatupdaters.h"
#include "platform/filesystem/filesystem.h"
#include "dmxformats/formattestutil.h"

namespace {

using DmSerializersSystemTest = FormatTest;

TEST_F(DmSerializersSystemTest, AnswersOnlyItsExactInterfaceString) {
    EXPECT_EQ(g_pDmSerializersSystem->QueryInterface("KDmSerializers001"), g_pDmSerializersSystem);
    EXPECT_EQ(g_pDmSerializersSystem->QueryInterface("kdmserializers001"), nullptr);
    EXPECT_EQ(g_pDmSerializersSystem->QueryInterface(nullptr), nullptr);
    EXPECT_EQ(g_pDmSerializersSystem->GetTier(), 4);
    EXPECT_EQ(g_pDmSerializersSystem->GetDependencies(), nullptr);
    EXPECT_TRUE(g_pDmSerializersSystem->IsSingleton());
}

TEST_F(DmSerializersSystemTest, ConnectNeedsTheFileSystem) {
    EXPECT_FALSE(g_pDmSerializersSystem->Connect([](const char*, int*) -> void* { return nullptr; }));
    EXPECT_EQ(log.text, "DmSerializers needs the file system to function");
    log.text.clear();
    // Any answer to the file system's interface will do: the pointer is not kept.
    EXPECT_TRUE(g_pDmSerializersSystem->Connect([](const char* name, int*) -> void* {
        static int fileSystem;
        return std::strcmp(name, FILESYSTEM_INTERFACE_VERSION) == 0 ? &fileSystem : nullptr;
    }));
    EXPECT_EQ(log.text, "");
}

TEST_F(DmSerializersSystemTest, StartUpRegistersInOrderAndASecondIsSilent) {
    EXPECT_EQ(g_pDmSerializersSystem->Init(), INIT_OK);
    EXPECT_EQ(log.text, "");
    const CDmSerializers& r = *g_pDmSerializers;

    // The importers come after the built-in encodings, in their list's order.
    const auto importers = GetDmxTextImporters();
    ASSERT_EQ(r.GetSerializerCount(), 4 + int(importers.size()));
    for (size_t i = 0; i < importers.size(); ++i)
        EXPECT_EQ(r.FindSerializer(importers[i]->EncodingName()), importers[i]);

    for (int v = 1; v <= 9; ++v) {
        const std::string name = "qmv_v" + std::to_string(v);
        IDmLegacyUpdater* u = r.FindLegacyUpdater(name.c_str());
        ASSERT_NE(u, nullptr) << name;
        EXPECT_STREQ(u->Name(), name.c_str());
        EXPECT_EQ(u->IsLatestVersion(), v == 9);
    }
    EXPECT_EQ(r.FindLegacyUpdater("QMV_V1"), nullptr);

    const char* const kOrder[] = {
        "dmx",      "movieobjects",     "qmv",        "qmv_settings",  "qmv_session",      "qmv_trackgroup", "pcf",
        "gui",      "schema",           "preset",     "facial_animation", "model",         "ved",            "mks",
        "mp_preprocess", "mp_root",     "mp_model",   "mp_anim",       "mp_physics",       "mp_hitbox",
        "mp_materialgroup", "mp_keyvalues", "mp_eyes", "mp_bonemask",  "tex",              "world",          "worldnode"};
    ASSERT_EQ(r.GetFormatUpdaterCount(), 27);
    for (int i = 0; i < 27; ++i) EXPECT_STREQ(r.GetFormatUpdaterName(i), kOrder[i]);

    struct Row {
        const char* name;
        const char* description;
        const char* extension;
        int version;
        const char* encoding;
    };
    const Row kRows[] = {
        {"dmx", "Generic DMX", "dmx", 18, "binary"},
        {"qmv_settings", "QMV Settings", "dmx", 18, "keyvalues2"},
        {"qmv_session", "QMV Session", "dmx", 19, "binary"},
        {"pcf", "Particle Configuration File", "pcf", 2, "binary"},
        {"schema", "Schema description file", "sch", 1, "keyvalues2"},
        {"preset", "Preset File", "dmx", 4, "keyvalues2"},
        {"model", "DMX Model", "dmx", 18, "binary"},
        {"mp_materialgroup", "DMX Model Pipeline Material Group Script File", "materialgroup", 1, "keyvalues2"},
        {"worldnode", "World Node Files", "wnd", 1, "binary"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(r.GetFormatDescription(row.name), row.description);
        EXPECT_STREQ(r.GetFormatExtension(row.name), row.extension);
        EXPECT_EQ(r.GetCurrentFormatVersion(row.name), row.version);
        EXPECT_STREQ(r.GetDefaultEncoding(row.name), row.encoding);
    }
    EXPECT_EQ(r.GetCurrentFormatVersion("Model"), -1);
    EXPECT_EQ(r.GetFormatDescription("Model"), nullptr);
}

}  // namespace
