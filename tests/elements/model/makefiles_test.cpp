/*
 * Checks how makefile elements name their sources, work out their output files and hand back the
 * element built from them. The fixture sets up a temporary game tree beside a content tree, and
 * most answers follow from where the makefile's file id lies within them. Model makefiles map that
 * place to the game tree and preview the compiled model through the model cache; DCC makefiles
 * answer with the root of their own file. Results are kept until MarkOutputsStale is called. The
 * last test covers the path normalising on its own, without the fixture.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "elements/model/contentpaths.h"
#include "datamodel/dmserializers.h"
#include "bones/mdlcachestandin.h"
#include "elements/model/makefiles.h"
#include "elements/scene/dmemdl.h"
#include "foundation/strtools.h"
#include "modeltestutil.h"
#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/filesystem_stdio.h"

namespace {

// Makefiles answer with backslashes, while the fixture's directories use forward slashes, so
// expected paths are converted before comparing.
std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A game tree <dir>/game and its content tree <dir>/content, set up as the
// "GAME", "MOD" and "CONTENT" search paths.
class MakefileTest : public ModelElementTest {
protected:
    void SetUp() override {
        ModelElementTest::SetUp();
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // Each test gets a directory of its own.
        char pattern[] = "/tmp/makefiles_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        game = dir + "/game";
        content = dir + "/content";
        // Search paths are global to the file system, so any left from another test are dropped
        // before this tree is added.
        FileSystemStdio_Reset();
        FileSystemStdio()->AddSearchPath(game.c_str(), "GAME");
        FileSystemStdio()->AddSearchPath(game.c_str(), "MOD");
        FileSystemStdio()->AddSearchPath(content.c_str(), "CONTENT");
        g_pFullFileSystem = FileSystemStdio();
    }
    void TearDown() override {
        ModelElementTest::TearDown();
        // The global pointer is cleared along with the search paths, so later tests do not start
        // with this tree mounted.
        g_pFullFileSystem = nullptr;
        FileSystemStdio_Reset();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    template <class T>
    T* MakeIn(const std::string& fileName) {
        // The file id only needs a path, not a file on disk; several tests below never write the
        // makefile they name.
        return Make<T>("makefile", g_pDataModel->FindOrCreateFileId(fileName.c_str()));
    }
    std::string dir, game, content;
};

TEST_F(MakefileTest, AFileLessMakefileNamesSourcesByTheirPathAndRefusesDuplicates) {
    auto* makefile = Make<CDmeMDLMakefile>();
    // The buffer starts non-empty so that the check proves it is written: without a file the
    // directory comes back as an empty string.
    char directory[K_MAX_PATH] = "x";
    makefile->GetMakefileDirectory(directory, sizeof(directory));
    EXPECT_STREQ(directory, "");

    CDmeSource* skin = makefile->AddSourceOfType("DmeSourceSkin", "/a/B.dmx");
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->GetName(), "\\a\\B.dmx");
    // The stored name keeps its case and only has its slashes turned, but the lookup ignores case
    // in both type and path, which is why /a/b.dmx counts as a duplicate below.
    EXPECT_EQ(makefile->FindSourceOfType("dmesourceskin", "\\A\\b.DMX"), skin);

    EXPECT_EQ(makefile->AddSourceOfType("DmeSourceSkin", "/a/b.dmx"), nullptr);
    EXPECT_NE(log.text.find("Attempted to add the same source twice /a/b.dmx!\n"), std::string::npos);
    // Another type of the same file is another source.
    EXPECT_NE(makefile->AddSourceOfType("DmeSourceCollisionModel", "/a/b.dmx"), nullptr);
    // Without a path the duplicate test is skipped.
    EXPECT_NE(makefile->AddSource<CDmeSourceAnimation>(""), nullptr);
    EXPECT_NE(makefile->AddSource<CDmeSourceAnimation>(""), nullptr);
    // The skin, the collision model and the two sources without a path; the refused duplicate
    // added nothing.
    EXPECT_EQ(makefile->m_Sources.Count(), 4);

    // The old entry must vanish: GetOutputs replaces the contents of the vector instead of adding
    // to them.
    std::vector<std::string> outputs{"stale"};
    makefile->GetOutputs(outputs);
    EXPECT_TRUE(outputs.empty());
}

TEST_F(MakefileTest, TypesThatAreNotSourcesAreRefusedAndLeaveNothingBehind) {
    auto* makefile = Make<CDmeMakefile>();
    const int live = g_pDataModel->GetAllocatedElementCount();
    // Two existing classes that are not sources and one name that is no class at all must fail in
    // the same way.
    for (const char* type : {"DmeDag", "DmeMakefile", "NoSuchType"}) {
        SCOPED_TRACE(type);
        log.text.clear();
        EXPECT_EQ(makefile->AddSourceOfType(type, "/a/c.dmx"), nullptr);
        EXPECT_NE(log.text.find(std::string("Invalid source type name ") + type + "!\n"), std::string::npos);
    }
    EXPECT_EQ(makefile->m_Sources.Count(), 0);
    // An unchanged count shows that an element of the wrong type does not stay in the data model
    // after the refusal.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), live);
    // Every source class is accepted by "sources".
    for (const char* type : {"DmeSource", "DmeSourceSkin", "DmeSourceMayaModelFile", "DmeSourceXSIFile"})
        EXPECT_NE(makefile->AddSourceOfType(type, type), nullptr) << type;
}

TEST_F(MakefileTest, SourcesAreNamedRelativeToTheMakefileOrKeepTheirAbsolutePath) {
    auto* makefile = MakeIn<CDmeMDLMakefile>(content + "/models/x/x.dmx");
    // The makefile's directory is content/models/x, so a file below it loses that prefix, and one
    // in the neighbouring anims folder is reached by climbing one level.
    struct Case {
        std::string path, name;
    } const cases[] = {
        {content + "/models/x/dmx/skin.dmx", "dmx\\skin.dmx"},
        {content + "/models/anims/walk.dmx", "..\\anims\\walk.dmx"},
        {"relative/only.dmx", "relative\\only.dmx"},  // no common root: kept whole
    };
    for (const Case& c : cases) {
        char name[K_MAX_PATH];
        makefile->MakeRelativeSourcePath(c.path.c_str(), name, sizeof(name));
        EXPECT_EQ(std::string(name), c.name) << c.path;
    }
    // Two sources without a relative form stay distinct.
    EXPECT_NE(makefile->AddSourceOfType("DmeSourceSkin", "one/a.dmx"), nullptr);
    // If names were cut down to the bare file name, both would be a.dmx and this one would be
    // refused as a duplicate.
    EXPECT_NE(makefile->AddSourceOfType("DmeSourceSkin", "two/a.dmx"), nullptr);
}

TEST_F(MakefileTest, AModelMakefileInTheContentTreeWritesToTheSamePlaceInTheGameTree) {
    auto* makefile = MakeIn<CDmeMDLMakefile>(content + "/models/x/x.dmx");
    std::vector<std::string> outputs;
    makefile->GetOutputs(outputs);
    // The outputs go one folder above the makefile's own: content/models/x/x.dmx gives
    // game/models/x.mdl, not game/models/x/x.mdl. The list is compared in order.
    const std::string base = Backslashed(game) + "\\models\\x.";
    const std::vector<std::string> expected = {base + "dx80.vtx", base + "dx90.vtx", base + "sw.vtx",
                                               base + "mdl",      base + "vvd",      base + "phy"};
    EXPECT_EQ(outputs, expected);

    struct Case {
        const char* macro;
        std::string resolved;
    } const cases[] = {
        {"makefilegamedir:", Backslashed(game) + "\\models\\x\\"},
        {"gamedir:maps", Backslashed(game) + "\\maps"},
        {"contentdir:models", Backslashed(content) + "\\models"},
        {"makefiledir:..\\dmx\\.\\a.dmx", Backslashed(content) + "\\models\\dmx\\a.dmx"},
        {"materials", Backslashed(content) + "\\materials"},
        {"contentdir:/elsewhere/a", "\\elsewhere\\a"},  // absolute: not joined below the content tree
    };
    // A path without a macro resolves below the content tree, as materials shows. Dot parts are
    // folded after joining: makefiledir is content/models/x, so ..\dmx\.\a.dmx climbs to models
    // and ends at models\dmx\a.dmx.
    for (const Case& c : cases) {
        char out[K_MAX_PATH];
        EXPECT_TRUE(makefile->ResolvePathMacros(c.macro, out, sizeof(out))) << c.macro;
        EXPECT_EQ(std::string(out), c.resolved) << c.macro;
    }
    char out[K_MAX_PATH] = "x";
    std::string climb = "gamedir:";
    // Forty steps up are far more than the depth of the game directory, so the path would climb
    // past the root. The call fails and empties the buffer instead of stopping at the root.
    for (size_t i = 0; i < 40; ++i) climb += "..\\";
    EXPECT_FALSE(makefile->ResolvePathMacros(climb.c_str(), out, sizeof(out)));
    EXPECT_STREQ(out, "");
}

TEST_F(MakefileTest, AMakefileOutsideTheContentTreeHasNoOutputs) {
    // The path has the same models/x/x.dmx tail but does not lie under the content directory, so
    // it has no counterpart in the game tree.
    auto* makefile = MakeIn<CDmeMDLMakefile>(dir + "/elsewhere/models/x/x.dmx");
    std::vector<std::string> outputs;
    makefile->GetOutputs(outputs);
    EXPECT_TRUE(outputs.empty());
    // Both the bare macro and one with a path after it fail, and the preset x must be cleared each
    // time.
    for (const char* macro : {"makefilegamedir:", "makefilegamedir:.."}) {
        char out[K_MAX_PATH] = "x";
        EXPECT_FALSE(makefile->ResolvePathMacros(macro, out, sizeof(out))) << macro;
        EXPECT_STREQ(out, "") << macro;
    }
    EXPECT_NE(makefile->GetOutputElement(), nullptr);  // the preview, without a model
}

TEST_F(MakefileTest, TheModelPreviewFindsTheCompiledModelThroughTheCache) {
    auto* makefile = MakeIn<CDmeMDLMakefile>(content + "/models/x/x.dmx");
    CDmeMDL* preview = CastElement<CDmeMDL>(makefile->GetOutputElement());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetMDLHandle(), MDLHANDLE_INVALID);  // no cache: no model

    // The compiled example stands in for the makefile's output, game/models/x.mdl.
    ASSERT_EQ(std::system(("mkdir -p '" + game + "/models' && cp '" + std::string(TQ_TEST_DATA_DIR) +
                           "/elements/preview/models/example/crate_bot.mdl' '" + game + "/models/x.mdl'")
                              .c_str()),
              0);
    ModelDataCache_Reset();
    MDLCacheStandIn_Install();
    // The same preview element is reused and now finds its model. The earlier invalid handle was
    // not remembered, so no stale mark is needed after the cache is installed.
    EXPECT_EQ(makefile->GetOutputElement(), preview);
    const MDLHandle_t handle = preview->GetMDLHandle();
    EXPECT_NE(handle, MDLHANDLE_INVALID);
    EXPECT_FALSE(g_pMDLCache->IsErrorModel(handle));
    EXPECT_EQ(handle, g_pMDLCache->FindMDL("models/x.mdl"));

    // The name stays cached until the outputs are marked stale; then the
    // model is flushed and looked up again, and a file now gone is the
    // error model.
    ASSERT_EQ(std::remove((game + "/models/x.mdl").c_str()), 0);
    EXPECT_EQ(makefile->GetOutputElement(), preview);
    EXPECT_EQ(preview->GetMDLHandle(), handle);
    // Deleting the file alone changed nothing above; this call is what forces the new lookup.
    makefile->MarkOutputsStale(nullptr);
    EXPECT_EQ(makefile->GetOutputElement(), preview);
    EXPECT_TRUE(g_pMDLCache->IsErrorModel(preview->GetMDLHandle()));
    MDLCacheStandIn_Uninstall();
    ModelDataCache_Reset();
}

TEST_F(MakefileTest, GamePathsMapToTheContentTree) {
    char out[K_MAX_PATH];
    ASSERT_TRUE(GamePathToContentPath((game + "/models/a.mdl").c_str(), out, sizeof(out)));
    EXPECT_EQ(std::string(out), content + "/models/a.mdl");
    // This path begins with the same characters as the game directory but is not inside it. A
    // match must end at a folder boundary; otherwise the path is copied unchanged and the call
    // still succeeds.
    ASSERT_TRUE(GamePathToContentPath((game + "x/a.mdl").c_str(), out, sizeof(out)));  // a sibling folder
    EXPECT_EQ(std::string(out), game + "x/a.mdl");
}

TEST_F(MakefileTest, ADccMakefileReloadsItsFileWhenStaleAndAnswersNullWhenTheFileIsGone) {
    const std::string path = content + "/models/x/scene.dmx";
    (void)std::system(("mkdir -p '" + content + "/models/x'").c_str());
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(path.c_str());
    CDmElement* root = Create("DmElement", "root", file);
    auto* makefile = Make<CDmeMayaModelMakefile>("makefile", file);
    // The makefile hangs off the root so that it is saved with it and can be found again after a
    // reload.
    root->SetValueElement("makefile", makefile);
    ASSERT_TRUE(g_pDmSerializers->SaveToFile(path.c_str(), nullptr, "keyvalues2", "dmx", root));

    // Nothing is stale yet, so this is the root already in memory, not a fresh copy from disk.
    EXPECT_EQ(makefile->GetOutputElement(), root);
    std::vector<std::string> outputs;
    makefile->GetOutputs(outputs);
    EXPECT_EQ(outputs, std::vector<std::string>{Backslashed(content) + "\\models\\x\\scene.dmx"});

    // The id is taken now because the reload replaces the elements of the file, after which root
    // must not be used. Ids are stored in the file, so the new root can be recognised by its id.
    const DmObjectId_t rootId = root->GetId();
    makefile->MarkOutputsStale(nullptr);
    CDmElement* reloaded = makefile->GetOutputElement();  // makefile is gone after this
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetId(), rootId);
    // The old makefile pointer went with the old elements, so its replacement has to be fetched
    // from the new root before going on.
    auto* again = reloaded->GetValueElement<CDmeMayaModelMakefile>("makefile");
    ASSERT_NE(again, nullptr);

    std::remove(path.c_str());
    again->MarkOutputsStale(nullptr);
    // With the file deleted the reload has nothing to read, and the answer is null instead of the
    // previous root.
    EXPECT_EQ(again->GetOutputElement(), nullptr);
}

TEST_F(MakefileTest, TypeRecordsAndCompatibleMakefiles) {
    auto* mdl = Make<CDmeMDLMakefile>();
    ASSERT_NE(mdl->GetMakefileType(), nullptr);
    EXPECT_STREQ(mdl->GetMakefileType()->filterDescription, "Ostra Model MakeFile (*.dmx)");
    const DmeMakefileType_t* sources = mdl->GetSourceTypes();
    std::vector<std::string> names;
    // The array carries no length; an entry with a null type name ends it.
    for (; sources->typeName; ++sources) names.push_back(sources->typeName);
    EXPECT_EQ(names, (std::vector<std::string>{"DmeSourceSkin", "DmeSourceAnimation", "DmeSourceCollisionModel"}));
    // The base makefile has no type record, so callers have to expect null here. The same holds
    // for the compatible types of the base DCC source below.
    EXPECT_EQ(Make<CDmeMakefile>()->GetMakefileType(), nullptr);
    EXPECT_STREQ(Make<CDmeXSIMakefile>()->GetSourceTypes()[0].fileFilter, "*.xsi");
    EXPECT_STREQ(Make<CDmeMayaAnimationMakefile>()->GetDefaultOutputDirectory(), "makefiledir:..\\dmx");

    EXPECT_STREQ(Make<CDmeSourceAnimation>()->GetCompatibleMakefileTypes()[1], "DmeXSIAnimationMakefile");
    EXPECT_EQ(Make<CDmeSourceDCCFile>()->GetCompatibleMakefileTypes(), nullptr);
    EXPECT_EQ(Make<CDmeSourceMayaAnimationFile>()->m_ExportType.Get(), 1);
    EXPECT_EQ(Make<CDmeSourceMayaModelFile>()->m_ExportType.Get(), 0);
}

}  // namespace

TEST(ContentPaths, NormalisingKeepsTheRootAndRefusesClimbingPastIt) {
    // A double slash at the front and a drive letter both survive as roots, while the share name
    // counts as an ordinary folder that .. can remove. A relative path may fold down to fewer
    // parts: a/b/../../c leaves just c.
    struct Case {
        const char* path;
        bool ok;
        const char* result;
    } const cases[] = {
        {"/a/./b/../c", true, "\\a\\c"},
        {"//server/share/../x", true, "\\\\server\\x"},
        {"C:/x//y/./z", true, "C:\\x\\y\\z"},
        {"a/b/../../c", true, "c"},
        {"/a/../..", false, ""},
        {"C:/../x", false, ""},
    };
    for (const Case& c : cases) {
        char path[K_MAX_PATH];
        // Normalising works in place, so the literal is first copied into a writable buffer. On
        // failure that buffer must end up empty, not half rewritten.
        std::snprintf(path, sizeof(path), "%s", c.path);
        EXPECT_EQ(NormalizeRootedPath(path, sizeof(path)), c.ok) << c.path;
        EXPECT_STREQ(path, c.result) << c.path;
    }
}
