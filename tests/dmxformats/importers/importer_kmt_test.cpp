/*
 * Checks the "kmt" material encoding in both directions: material text becomes a tree of elements
 * with typed attributes, and the tree becomes text again. A test writes its material into the
 * scratch directory, reads it through the serializer registry and then looks up attributes by
 * name. Round-trip tests compare the written text or read it back. The data model and the captured
 * log are shared state, so tests that load more than once reset or clear them in between, and
 * element pointers from before a reset must not be used after it.
 */
#include <cmath>

#include "importer_testutil.h"

namespace {

class KmtTest : public ImporterTest {
protected:
    // Each call overwrites the same m.kmt in the scratch directory. The fixed name matters to the
    // self-including patch test, whose text refers to m.kmt. The result is null when the read
    // fails, and the optional file id then tells the same.
    CDmElement* LoadMaterial(const std::string& body, DmFileId_t* file = nullptr) {
        return Load("m.kmt", body, "kmt", file);
    }
};

// The number of components picks the attribute type: one gives a float, two to four give vectors,
// and a fifth number is dropped. Square brackets keep the numbers as they are, while braces divide
// by 255, so 128 becomes about 0.50196. Leading blanks before the bracket are accepted.
TEST_F(KmtTest, VectorTextsGiveTheirTypes) {
    struct Case {
        const char* text;
        DmAttributeType_t type;
        // Components past the width of the type are zero here and are not compared.
        float v[4];
    };
    const Case cases[] = {
        {"[ 1 0.5 0 ]", AT_VECTOR3, {1, 0.5f, 0, 0}}, {"{ 255 128 0 }", AT_VECTOR3, {1, 128.0f / 255.0f, 0, 0}},
        {"  [ 0.5 ]", AT_FLOAT, {0.5f, 0, 0, 0}},     {"[ 1 2 ]", AT_VECTOR2, {1, 2, 0, 0}},
        {"[ 1 2 3 4 5 ]", AT_VECTOR4, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Drops the previous case's tree, so each text is read into an empty model and the old
        // root pointer is dead from here on.
        ResetDataModel();
        CDmElement* root = LoadMaterial(std::string("\"LightmappedGeneric\" { \"$color\" \"") + c.text + "\" }");
        ASSERT_NE(root, nullptr);
        const CDmAttribute* a = root->FindAttribute("$color");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->GetType(), c.type);
        // Material parameters carry this flag; the keys of a proxy do not, as the proxies test
        // checks.
        EXPECT_TRUE(a->IsFlagSet(FATTRIB_USERDEFINED));
        const float* got = nullptr;
        // Picks the accessor that matches the type, which the assertion above has already
        // confirmed. The address of the first component then serves as a float array, which relies
        // on the vector types storing their floats one after another.
        switch (c.type) {
            case AT_FLOAT:
                got = &a->GetValue<float>();
                break;
            case AT_VECTOR2:
                got = &a->GetValue<Vector2D>().x;
                break;
            case AT_VECTOR3:
                got = &a->GetValue<Vector>().x;
                break;
            // Reached for AT_VECTOR4, the one remaining type in the table.
            default:
                got = &a->GetValue<Vector4D>().x;
                break;
        }
        const int n = c.type == AT_FLOAT ? 1 : c.type == AT_VECTOR2 ? 2 : c.type == AT_VECTOR3 ? 3 : 4;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], c.v[i], 1e-6f) << i;
    }
}

// The scaling happens once, on reading: 128 / 255 is written as 0.501961 in square brackets.
// Written in braces again, the value would be divided by 255 a second time at the next read.
TEST_F(KmtTest, ColourBracesAreWrittenAsASquareVector) {
    CDmElement* root = LoadMaterial("\"LightmappedGeneric\" { \"$color\" \"{ 255 128 0 }\" }");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Save("kmt", root), "\"LightmappedGeneric\"\n{\n\t\"$color\" \"[ 1.000000 0.501961 0.000000 ]\"\n}\n");
}

// The first parameter, $a, is fine and the second is an empty vector. One bad parameter has to
// discard the elements already made, so the model must count zero elements and the file id must be
// invalid.
TEST_F(KmtTest, AnUnreadableParameterFailsTheWholeReadAndLeavesNothing) {
    DmFileId_t file = DMFILEID_INVALID;
    EXPECT_EQ(LoadMaterial("\"LightmappedGeneric\" { \"$a\" \"x\" \"$color\" \"[ ]\" }", &file), nullptr);
    EXPECT_EQ(file, DMFILEID_INVALID);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
    EXPECT_NE(log.text.find("Error importing kmt shader parameter $color\n"), std::string::npos);

    // The log keeps growing across loads, so it is emptied before the second message is looked
    // for. A vector with a word among its numbers gives a different message from one with no
    // numbers at all.
    log.text.clear();
    EXPECT_EQ(LoadMaterial("\"LightmappedGeneric\" { \"$color\" \"[ 1 x ]\" }"), nullptr);
    EXPECT_NE(log.text.find("Error in .KMT file: error parsing vector element \"$color\""), std::string::npos);
}

// Both spellings of a matrix are covered: the "center scale rotate translate" form and sixteen
// plain numbers. Each must arrive as AT_MATRIX with the translation in the last column.
TEST_F(KmtTest, TextureTransformsAndFullMatrices) {
    CDmElement* root = LoadMaterial(
        "\"UnlitGeneric\" {\n"
        "  \"$basetexturetransform\" \"center 1 1 scale 2 2 rotate 0 translate 0 0\"\n"
        "  \"$identity\" \"center .5 .5 scale 1 1 rotate 0 translate 0 0\"\n"
        "  \"$full\" \"[ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ]\"\n"
        "  \"$turn\" \"center 0 0 scale 1 1 rotate 90 translate 0 0\"\n"
        "}\n");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(TypeOf(root, "$basetexturetransform"), AT_MATRIX);
    const KMatrix& m = root->FindAttribute("$basetexturetransform")->GetValue<KMatrix>();
    // Scaling about the centre maps x to 2 * (x - 1) + 1 = 2x - 1, hence 2 on the diagonal and -1
    // in the last column. The z row stays that of the identity.
    const float expected[4][4] = {{2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m[r][c], expected[r][c]) << r << "," << c;
    // With a scale of 1 the centre cancels out, 0.5 - 1 * 0.5 = 0, so nothing is left in the last
    // column. The numbers here also lack a leading zero.
    const KMatrix& identity = root->FindAttribute("$identity")->GetValue<KMatrix>();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(identity[r][c], r == c ? 1.0f : 0.0f);
    // The sixteen numbers fill the matrix row by row: the second lands in [0][1] and the last in
    // [3][3].
    const KMatrix& full = root->FindAttribute("$full")->GetValue<KMatrix>();
    EXPECT_EQ(full[0][1], 2.0f);
    EXPECT_EQ(full[3][3], 16.0f);
    // A turn of 90 degrees puts -sin in [0][1] and +sin in [1][0]. The check has a tolerance
    // because the angle passes through radians and floats.
    const KMatrix& turn = root->FindAttribute("$turn")->GetValue<KMatrix>();
    EXPECT_NEAR(turn[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(turn[1][0], 1.0f, 1e-6f);
}

// Attribute lookup respects case, so once the name is lowercased the original spelling finds
// nothing. The shader name and the texture path keep their text. The writer follows the attribute
// list, in which $alpha, read later, comes first.
TEST_F(KmtTest, NamesAreLowercasedAndWrittenInReverseReadingOrder) {
    CDmElement* root =
        LoadMaterial("\"VertexLitGeneric\" { \"$BaseTexture\" \"a/b\" \"$alpha\" \"0.5\" \"other\" \"x\" }");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(root, "$basetexture"), "a/b");
    EXPECT_EQ(root->FindAttribute("$BaseTexture"), nullptr);
    EXPECT_EQ(Text(root, "shader"), "VertexLitGeneric");
    EXPECT_EQ(Text(root, "editorType"), "kmt");
    // Only $ and % names are material parameters in the written text.
    EXPECT_EQ(Save("kmt", root), "\"VertexLitGeneric\"\n{\n\t\"$alpha\" \"0.5\"\n\t\"$basetexture\" \"a/b\"\n}\n");
}

// A nested block becomes an element in "fallbacks", named after the block, except for "Proxies",
// whose own blocks become elements in "proxies" with the block name in proxyType.
TEST_F(KmtTest, FallbacksAndProxiesRoundTrip) {
    CDmElement* root = LoadMaterial(
        "\"Water\" {\n"
        "  \"$envmap\" \"env_cubemap\"\n"
        "  \"Water_DX80\" { \"$fallbackmaterial\" \"water_cheap\" }\n"
        "  \"Proxies\" { \"Sine\" { \"sinemin\" \"0\" \"resultVar\" \"$alpha\" } \"Empty\" { } }\n"
        "}\n");
    ASSERT_NE(root, nullptr);
    const std::vector<CDmElement*> fallbacks = Elements(root, "fallbacks");
    ASSERT_EQ(fallbacks.size(), 1u);
    EXPECT_STREQ(fallbacks[0]->GetName(), "Water_DX80");
    EXPECT_EQ(Text(fallbacks[0], "editorType"), "kmtFallback");
    EXPECT_EQ(Text(fallbacks[0], "$fallbackmaterial"), "water_cheap");
    const std::vector<CDmElement*> proxies = Elements(root, "proxies");
    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_EQ(Text(proxies[0], "proxyType"), "Sine");
    EXPECT_EQ(Text(proxies[0], "resultVar"), "$alpha");
    EXPECT_FALSE(proxies[0]->FindAttribute("resultVar")->IsFlagSet(FATTRIB_USERDEFINED));

    const std::string written = Save("kmt", root);
    // The arrays keep their reading order, Sine before Empty, while the keys inside one element
    // come out reversed, resultVar before sinemin. A proxy without keys still gets its pair of
    // braces.
    EXPECT_EQ(written,
              "\"Water\"\n{\n"
              "\t\"$envmap\" \"env_cubemap\"\n"
              "\t{\n\t\t\"$fallbackmaterial\" \"water_cheap\"\n\t}\n"
              "\t\"Proxies\"\n\t{\n"
              "\t\t\"Sine\"\n\t\t{\n\t\t\t\"resultVar\" \"$alpha\"\n\t\t\t\"sinemin\" \"0\"\n\t\t}\n"
              "\t\t\"Empty\"\n\t\t{\n\t\t}\n"
              "\t}\n}\n");
}

TEST_F(KmtTest, TextsWithQuotesAndBackslashesReadBackUnchanged) {
    // Read: a\new "q" c:\dir\ (escapes \\ and \" converted, \d kept).
    CDmElement* root = LoadMaterial("\"S\" { \"$t\" \"a\\\\new \\\"q\\\" c:\\dir\\\\\" }");
    ASSERT_NE(root, nullptr);
    const std::string value = Text(root, "$t");
    EXPECT_EQ(value, "a\\new \"q\" c:\\dir\\");
    const std::string written = Save("kmt", root);
    // On writing, the backslash before "new" and the one at the end are doubled, and the one
    // before "dir" stays single. Left single, the last one would escape the closing quote and the
    // text would run on.
    EXPECT_NE(written.find("\"$t\" \"a\\\\new \\\"q\\\" c:\\dir\\\\\""), std::string::npos) << written;
    ResetDataModel();
    CDmElement* again = LoadMaterial(written);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(again, "$t"), value);
}

// "insert" sets a key whether or not the base has it: $new is added and $basetexture goes from a
// to b. "replace" changes just the keys the base already has, also inside nested blocks, so
// $missing and the inner $y are dropped.
TEST_F(KmtTest, PatchesApplyToTheIncludedMaterial) {
    WriteFile("base.kmt",
              "\"VertexLitGeneric\" { \"$basetexture\" \"a\" \"$alpha\" \"0.5\" \"inner\" { \"$x\" \"1\" } }");
    CDmElement* root = LoadMaterial(
        "\"Patch\" {\n"
        "  \"include\" \"base.kmt\"\n"
        "  \"insert\" { \"$new\" \"n\" \"$basetexture\" \"b\" }\n"
        "  \"replace\" { \"$alpha\" \"1\" \"$missing\" \"m\" \"inner\" { \"$x\" \"2\" \"$y\" \"3\" } }\n"
        "}\n");
    ASSERT_NE(root, nullptr);
    // The shader comes from the included material, not from the word "Patch".
    EXPECT_EQ(Text(root, "shader"), "VertexLitGeneric");
    EXPECT_EQ(Text(root, "$basetexture"), "b");
    EXPECT_EQ(Text(root, "$new"), "n");
    EXPECT_EQ(Text(root, "$alpha"), "1");
    EXPECT_EQ(root->FindAttribute("$missing"), nullptr);
    const std::vector<CDmElement*> fallbacks = Elements(root, "fallbacks");
    ASSERT_EQ(fallbacks.size(), 1u);
    EXPECT_EQ(Text(fallbacks[0], "$x"), "2");
    EXPECT_EQ(fallbacks[0]->FindAttribute("$y"), nullptr);
    // A single level of patching must end without touching the recursion limit.
    EXPECT_EQ(log.text.find("Infinite recursion"), std::string::npos);
}

// The included m.kmt is the very file being read, so each application yields the same patch again.
// At the limit the read still succeeds and the patch is converted as if it were a material, with
// "patch" as its shader. The test checks the message and the result, not the number of rounds.
TEST_F(KmtTest, ASelfIncludingPatchStopsAfterTenApplications) {
    CDmElement* root = LoadMaterial("\"patch\" { \"include\" \"m.kmt\" }");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(root, "shader"), "patch");
    EXPECT_NE(log.text.find("Infinite recursion in patch file?\n"), std::string::npos);
}

TEST_F(KmtTest, PatchIncludesOutsideTheSearchPathsAreRefused) {
    WriteFile("base.kmt", "\"VertexLitGeneric\" { \"$basetexture\" \"a\" }");
    // The absolute path names a file that does exist, so its refusal comes from the form of the
    // path and not from a failed open. The last name is a plain relative one that is simply not
    // there.
    for (const std::string& include : {dir + "/base.kmt", std::string("sub/../base.kmt"), std::string("missing.kmt")}) {
        SCOPED_TRACE(include);
        ResetDataModel();
        log.text.clear();
        CDmElement* root = LoadMaterial("\"PATCH\" { \"include\" \"" + include + "\" }");
        ASSERT_NE(root, nullptr);
        // Patching stops: the patch itself is converted.
        EXPECT_EQ(Text(root, "shader"), "PATCH");
        EXPECT_EQ(Text(root, "include"), include);
        // Compares two truth values: the refusal message must appear for the first two paths and
        // must be absent for the missing file.
        EXPECT_EQ(log.text.find("must name a file inside the search paths") != std::string::npos,
                  include != "missing.kmt");
    }
}

TEST_F(KmtTest, UnsupportedParameterTypesStopTheWriter) {
    CDmElement* root = LoadMaterial("\"S\" { \"$a\" \"1\" }");
    ASSERT_NE(root, nullptr);
    // The attribute is added after the read, since material text has no way to spell a binary
    // value. Its name starts with $, so the writer takes it for a parameter and has to convert it.
    root->SetValueBinary("$blob", "ab", 2);
    // Starts as true so that the check below depends on Save storing the failure.
    bool ok = true;
    Save("kmt", root, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.text.find("Attempted to serialize an unsupported shader parameter type $blob (binary)"),
              std::string::npos);
}

TEST_F(KmtTest, SavedMaterialFileReadsBack) {
    CDmElement* root =
        LoadMaterial("\"S\" { \"$c\" \"[ 1 2 3 ]\" \"$m\" \"center 0 0 scale 2 2 rotate 0 translate 1 1\" }");
    ASSERT_NE(root, nullptr);
    const std::string path = dir + "/out.kmt";
    ASSERT_TRUE(g_pDmSerializers->SaveToFile(path.c_str(), nullptr, "kmt", nullptr, root));
    // The tree is dropped before reading back, so what is checked next can come from the saved
    // file alone.
    ResetDataModel();
    CDmElement* again = nullptr;
    ASSERT_NE(g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, "kmt", &again), DMFILEID_INVALID);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TypeOf(again, "$c"), AT_VECTOR3);
    EXPECT_EQ(again->FindAttribute("$c")->GetValue<Vector>().z, 3.0f);
    ASSERT_EQ(TypeOf(again, "$m"), AT_MATRIX);
    // With the centre at 0 the translation is stored unchanged, so x = 1 appears in the last
    // column.
    EXPECT_EQ(again->FindAttribute("$m")->GetValue<KMatrix>()[0][3], 1.0f);
}

}  // namespace
