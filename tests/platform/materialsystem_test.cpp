/*
 * Looks up materials in a test data folder and checks their shader, parameters, caching and module
 * access. The material system reads its files through the global file system pointer, so the
 * fixture mounts the data folder and sets that pointer before any lookup. Both systems are shared
 * by the process and are reset before and after each test.
 */
#include "platform/base/logging.h"
#include "platform/base/modules.h"
#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/filesystem_stdio.h"
#include "platform/materialsystem/materialsystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MaterialSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory answers an untyped pointer, so the cast relies on the interface name to fix
        // the type.
        materials = static_cast<IMaterialSystem*>(
            MaterialSystem_CreateInterface(MATERIAL_SYSTEM_INTERFACE_VERSION, nullptr));
        ASSERT_NE(materials, nullptr);
        MaterialSystem_Reset();
        // The game directory holds materials/ and, beside it, outside.kmat,
        // which no material name may reach.
        FileSystemStdio_Reset();
        FileSystemStdio()->AddSearchPath((std::string(TQ_TEST_DATA_DIR) + "/platform/game").c_str(), "GAME");
        g_pFullFileSystem = FileSystemStdio();
        // Lets only errors through on this channel, so lookups that are meant to fail do not fill
        // the test output. TearDown undoes it with LoggingSystem_ResetState.
        LoggingSystem_SetChannelSeverity(LoggingSystem_RegisterLoggingChannel("MaterialSystem"), LS_ERROR);
    }
    void TearDown() override {
        // Cleared before the file system is reset, so the global does not outlive the setup it was
        // made for.
        g_pFullFileSystem = nullptr;
        FileSystemStdio_Reset();
        MaterialSystem_Reset();
        LoggingSystem_ResetState();
    }

    IMaterialSystem* materials = nullptr;
};

TEST_F(MaterialSystemTest, ClientShaderQuery) {
    // Null and empty differ here: a null clientShader means that the parameter is absent, while ""
    // means that it is present with an empty value.
    struct Case {
        const char* lookup;
        const char* shader;          // null: the material is absent
        const char* clientShader;    // null: no "$clientShader"
    };
    const Case cases[] = {
        {"models/face/mouth", "VertexLitGeneric", "MouthShader"},
        {"models\\face\\mouth.kmat", "VertexLitGeneric", "MouthShader"},
        {"models/crate/Crate", "UnlitGeneric", ""},  // set, though empty
        {"Models/Crate/crate", "UnlitGeneric", ""},  // names compare without case
        {"models/crate/plain", "LightmappedGeneric", nullptr},
        {"models/crate/missing", nullptr, nullptr},
        {"models/crate/broken", nullptr, nullptr},
        {"../outside", nullptr, nullptr},            // outside the materials tree
        {"models/../../outside", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        IMaterial* material = materials->FindMaterial(c.lookup, "model textures");
        // A material that cannot be read or lies outside the tree answers null, and there is
        // nothing more to ask of it.
        if (!c.shader) {
            EXPECT_EQ(material, nullptr) << c.lookup;
            continue;
        }
        ASSERT_NE(material, nullptr) << c.lookup;
        EXPECT_STREQ(material->GetShaderName(), c.shader) << c.lookup;
        // Asked for in capitals on purpose, since parameter names are also matched without case.
        const char* value = material->FindParameter("$CLIENTSHADER");
        if (c.clientShader)
            EXPECT_STREQ(value, c.clientShader) << c.lookup;
        else
            EXPECT_EQ(value, nullptr) << c.lookup;
    }
}

TEST_F(MaterialSystemTest, ParametersAndCaching) {
    IMaterial* mouth = materials->FindMaterial("models/face/mouth");
    ASSERT_NE(mouth, nullptr);
    EXPECT_STREQ(mouth->GetName(), "models/face/mouth");
    EXPECT_STREQ(mouth->FindParameter("$basetexture"), "models/face/mouth");
    EXPECT_EQ(mouth->FindParameter("resultVar"), nullptr);  // inside a sub-block
    IMaterial* crate = materials->FindMaterial("models/crate/crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->FindParameter("$basetexture"), "models/crate/crate");  // condition skipped

    // The same pointer must come back, not an equal copy: case and the doubled slash are evened
    // out before the cache is searched.
    EXPECT_EQ(materials->FindMaterial("MODELS/face//mouth"), mouth);
}

TEST_F(MaterialSystemTest, FoundThroughTheModuleTableWithoutRendering) {
    MaterialSystem_Register();
    PlatModule* module = Plat_LoadModule(MATERIALSYSTEM_MODULE_NAME);
    ASSERT_NE(module, nullptr);
    // The module table must lead to the very object the fixture got from the factory directly.
    EXPECT_EQ(Plat_GetModuleFactory(module)(MATERIAL_SYSTEM_INTERFACE_VERSION, nullptr),
              static_cast<void*>(materials));
    // There is no renderer behind this system, so callers must expect null for the render context
    // and for materials made in code.
    EXPECT_EQ(materials->GetRenderContext(), nullptr);
    EXPECT_EQ(materials->CreateMaterial("__wire", nullptr), nullptr);
    // Starts as IFACE_OK, so the failure code below must have been written by the refused request.
    int rc = IFACE_OK;
    EXPECT_EQ(MaterialSystem_CreateInterface("KMaterialSystem079", &rc), nullptr);
    EXPECT_EQ(rc, IFACE_FAILED);
}

}  // namespace
