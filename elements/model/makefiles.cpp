/*
 * Connects a makefile element with the content files it is built from and with the files it
 * produces. Paths are kept as macro text or as names relative to the makefile's own file, and
 * ResolvePathMacros turns macro text into full paths using the mod's game and content directories.
 * Sources are added through AddSourceOfType, which refuses duplicates. The model makefile answers
 * GetOutputElement with a lasting preview whose model it looks up again on each call; the DCC
 * makefiles find the element that refers to them, and when marked stale they first reload their
 * file, which destroys the makefile itself.
 */
#include "elements/model/makefiles.h"

#include <cstdio>
#include <cstring>

#include "bones/mdlcachestandin.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/model/contentpaths.h"
#include "elements/scene/dmemdl.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

// The tables below repeat these type names as strings, and AddSourceOfType creates elements by
// such a string, so a name changed here has to be changed there too.
IMPLEMENT_ELEMENT_FACTORY(DmeSource, CDmeSource)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceSkin, CDmeSourceSkin)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceCollisionModel, CDmeSourceCollisionModel)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceAnimation, CDmeSourceAnimation)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceDCCFile, CDmeSourceDCCFile)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceMayaFile, CDmeSourceMayaFile)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceMayaModelFile, CDmeSourceMayaModelFile)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceMayaAnimationFile, CDmeSourceMayaAnimationFile)
IMPLEMENT_ELEMENT_FACTORY(DmeSourceXSIFile, CDmeSourceXSIFile)
IMPLEMENT_ELEMENT_FACTORY(DmeMakefile, CDmeMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeMDLMakefile, CDmeMDLMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeDCCMakefile, CDmeDCCMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeMayaMakefile, CDmeMayaMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeMayaModelMakefile, CDmeMayaModelMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeMayaAnimationMakefile, CDmeMayaAnimationMakefile)
IMPLEMENT_ELEMENT_FACTORY(DmeXSIMakefile, CDmeXSIMakefile)

namespace {
// The getters return pointers to these records, not copies. They are shared by all makefiles of a
// type, so a write through such a pointer would show in each of them.
DmeMakefileType_t s_MDLMakefileType = {
    "DmeMDLMakefile", "Model", 1, "contentdir:models", "*.dmx", "Ostra Model MakeFile (*.dmx)"};
// The all-null last row ends the table; a reader has no count to go by, so new rows go above it.
DmeMakefileType_t s_MDLSourceTypes[] = {
    {"DmeSourceSkin", "Skin", 1, "makefiledir:models\\dmx", "*.dmx", "Ostra DMX File (*.dmx)"},
    {"DmeSourceAnimation", "Animation", 0, "makefiledir:animations\\dmx", "*.dmx", "Ostra DMX File (*.dmx)"},
    {"DmeSourceCollisionModel", "Collision Model", 1, "makefiledir:models\\dmx", "*.dmx",
     "Ostra DMX File (*.dmx)"},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};
DmeMakefileType_t s_MayaModelMakefileType = {
    "DmeMayaModelMakefile", "Maya Model Component", 1, "contentdir:models", "*.dmx", "DMX File (*.dmx)"};
DmeMakefileType_t s_MayaModelSourceTypes[] = {
    {"DmeSourceMayaModelFile", "Maya Model File", 1, "makefiledir:../maya", "*.ma;*.mb", "Maya File (*.ma,*.mb)"},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};
DmeMakefileType_t s_MayaAnimationMakefileType = {
    "DmeMayaAnimationMakefile", "Maya Animation Component", 1, "contentdir:models", "*.dmx", "DMX File (*.dmx)"};
DmeMakefileType_t s_MayaAnimationSourceTypes[] = {
    {"DmeSourceMayaAnimationFile", "Maya Animation File", 1, "makefiledir:../maya", "*.ma;*.mb",
     "Maya File (*.ma,*.mb)"},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};
DmeMakefileType_t s_XSIMakefileType = {
    "DmeXSIMakefile", "XSI Model Component", 1, "contentdir:models", "*.dmx", "DMX File (*.dmx)"};
DmeMakefileType_t s_XSISourceTypes[] = {
    {"DmeSourceXSIFile", "XSI File", 1, "makefiledir:../xsi", "*.xsi", "XSI File (*.xsi)"},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

// The XSI makefile types are named only: no class stands behind them.
const char* s_ModelMakefileTypes[] = {"DmeMayaModelMakefile", "DmeXSIModelMakefile", nullptr};
const char* s_AnimationMakefileTypes[] = {"DmeMayaAnimationMakefile", "DmeXSIAnimationMakefile", nullptr};

// GetOutputs lists the files in this order. GetOutputElement spells out the .mdl name itself and
// does not read this array.
constexpr const char* kOutputExtensions[] = {"dx80.vtx", "dx90.vtx", "sw.vtx", "mdl", "vvd", "phy"};

// Joins a directory and a rest; an absolute rest stands alone rather than
// being glued below the directory.
bool JoinPath(const std::string& directory, const char* rest, char* out, size_t size) {
    // An empty directory also leaves the rest on its own.
    if (K_IsAbsolutePath(rest) || directory.empty()) return K_StrCopyBounded(out, rest, size);
    return K_ComposePath(directory.c_str(), rest, out, size);
}

// Gives "" and never null, so callers can test the first character without a null check.
const char* MakefileFileName(const CDmElement* makefile) {
    if (makefile->GetFileId() == DMFILEID_INVALID) return "";
    const char* name = g_pDataModel->GetFileName(makefile->GetFileId());
    return name ? name : "";
}

// The output directory without its trailing separator; "" when unresolved.
std::string ResolvedOutputDirectory(CDmeMakefile* makefile) {
    // The default directory is virtual macro text, so each makefile class steers the result by
    // overriding GetDefaultOutputDirectory alone.
    char directory[K_MAX_PATH];
    if (!makefile->ResolvePathMacros(makefile->GetDefaultOutputDirectory(), directory, sizeof(directory))) return {};
    K_StripTrailingSlash(directory);
    return directory;
}
}  // namespace

// --- sources

const char** CDmeSource::GetCompatibleMakefileTypes() { return nullptr; }

void CDmeSourceSkin::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_SkinName.Init(this, "skinName");
    m_bFlipTriangles.Init(this, "flipTriangles", false);
    m_bQuadSubd.Init(this, "quadSubd", false);
    m_flScale.Init(this, "scale", 1.0f);
}
const char** CDmeSourceSkin::GetCompatibleMakefileTypes() { return s_ModelMakefileTypes; }
const char** CDmeSourceCollisionModel::GetCompatibleMakefileTypes() { return s_ModelMakefileTypes; }

void CDmeSourceAnimation::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_AnimationName.Init(this, "animationName");
    m_SourceAnimationName.Init(this, "sourceAnimationName");
}
const char** CDmeSourceAnimation::GetCompatibleMakefileTypes() { return s_AnimationMakefileTypes; }

void CDmeSourceDCCFile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_RootDCCObjects.Init(this, "rootDCCObjects");
    m_ExportType.Init(this, "exportType", 0);
    m_FrameStart.Init(this, "frameStart", 0.0f);
    m_FrameEnd.Init(this, "frameEnd", 0.0f);
    m_FrameIncrement.Init(this, "frameIncrement", 1.0f);
}

void CDmeSourceMayaModelFile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Set, not Init: the base class has already registered the attribute, so this line has to
    // follow the base call.
    m_ExportType.Set(0);
}

void CDmeSourceMayaAnimationFile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Selects animation export over the default of 0 that the base class registered.
    m_ExportType.Set(1);
}

// --- makefile

void CDmeMakefile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Sources.Init(this, "sources");
}

// The base makefile has no type record, source table or output, so callers must be ready for null
// from these getters and for an empty list.
DmeMakefileType_t* CDmeMakefile::GetMakefileType() { return nullptr; }
DmeMakefileType_t* CDmeMakefile::GetSourceTypes() { return nullptr; }
void CDmeMakefile::GetOutputs(std::vector<std::string>& outputs) { outputs.clear(); }
CDmElement* CDmeMakefile::GetOutputElement() { return nullptr; }
// Does nothing here; the stale flag lives in the derived classes that act on it.
void CDmeMakefile::MarkOutputsStale(CDmElement*) {}
const char* CDmeMakefile::GetDefaultOutputDirectory() { return "makefilegamedir:"; }

void CDmeMakefile::GetMakefileDirectory(char* out, size_t size) const {
    if (!out || size == 0) return;
    out[0] = 0;
    const char* fileName = MakefileFileName(this);
    // A failed extraction may leave part of a path behind, so the buffer is emptied again.
    if (*fileName && !K_ExtractDirPart(fileName, out, size)) out[0] = 0;
}

// The file name without directory and extension, as the callers append their own: crate.dmx gives
// crate and then crate.mdl.
std::string CDmeMakefile::MakefileBareName() const {
    char bare[K_MAX_PATH];
    if (!K_BareFileName(MakefileFileName(this), bare, sizeof(bare))) return {};
    return bare;
}

bool CDmeMakefile::ResolvePathMacros(const char* path, char* out, size_t size) const {
    if (!out || size == 0) return false;
    out[0] = 0;
    if (!path) return false;
    // A larger caller buffer does not allow a longer path: the result stays below K_MAX_PATH
    // either way.
    const size_t limit = size < size_t(K_MAX_PATH) ? size : size_t(K_MAX_PATH);
    char mod[K_MAX_PATH] = {};
    char contentMod[K_MAX_PATH] = {};
    // Without a mod directory contentMod stays empty, and every form except makefiledir: then
    // fails.
    if (GetModDirectory(nullptr, mod, sizeof(mod))) GamePathToContentPath(mod, contentMod, sizeof(contentMod));

    std::string base;
    const char* rest = path;
    bool needsMod = true;
    // Prefixes are matched from the start of the text and without regard to case, so gamedir: does
    // not match inside makefilegamedir: and the order of the tests does not matter.
    if (const char* after = K_SkipPrefixNoCase(path, "contentdir:")) {
        base = contentMod;
        rest = after;
    } else if ((after = K_SkipPrefixNoCase(path, "gamedir:"))) {
        base = mod;
        rest = after;
    } else if ((after = K_SkipPrefixNoCase(path, "makefiledir:"))) {
        char directory[K_MAX_PATH];
        GetMakefileDirectory(directory, sizeof(directory));
        base = directory;
        rest = after;
        // The makefile's own directory is enough here, so this form also resolves when no mod is
        // set.
        needsMod = false;
    } else if ((after = K_SkipPrefixNoCase(path, "makefilegamedir:"))) {
        // Mirrors the makefile's place in the content tree into the game tree. With content in
        // /c/mod, the game in /g/mod and the makefile in /c/mod/models/dmx, relative is models/dmx
        // and the base /g/mod/models/dmx; the rest ".." then leads to /g/mod/models.
        char directory[K_MAX_PATH];
        GetMakefileDirectory(directory, sizeof(directory));
        char relative[K_MAX_PATH];
        // Every host path shares the root "/" with the content tree, so a
        // relative path that climbs out of it counts as no common root too.
        if (!*directory || !*contentMod || !K_RelativeTo(directory, contentMod, relative, sizeof(relative)) ||
            std::strncmp(relative, "..", 2) == 0)
            return false;
        char joined[K_MAX_PATH];
        if (!JoinPath(mod, relative, joined, sizeof(joined))) return false;
        base = joined;
        rest = after;
    } else {
        // Text without a prefix is taken as lying below the content directory. An absolute path
        // passes through JoinPath unchanged, but only once that directory is known.
        base = contentMod;
    }
    if (needsMod && base.empty()) return false;
    // Either step can fail after writing to out, so the buffer is cleared to keep the promise of
    // "" on failure.
    if (!JoinPath(base, rest, out, limit) || !NormalizeRootedPath(out, limit)) {
        out[0] = 0;
        return false;
    }
    return true;
}

void CDmeMakefile::MakeRelativeSourcePath(const char* path, char* out, size_t size) const {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!path || !*path) return;
    char directory[K_MAX_PATH];
    GetMakefileDirectory(directory, sizeof(directory));
    // K_RelativeTo writes the result straight into out, so success needs nothing more.
    if (*directory && K_RelativeTo(path, directory, out, size)) return;
    // No directory, or no relative form: the path itself, so that distinct
    // files keep distinct names.
    const size_t limit = size < size_t(K_MAX_PATH) ? size : size_t(K_MAX_PATH);
    K_StrCopyBounded(out, path, limit);
    K_FixSlashes(out, K_PATH_SEPARATOR);
}

// Compares the exact type string, so a source of a derived type is not found under its base type's
// name. The path gets the same conversion that AddSourceOfType applies to names, so like is
// compared with like. Case is ignored in both, and the first match wins.
CDmeSource* CDmeMakefile::FindSourceOfType(const char* typeName, const char* path) {
    if (!typeName) return nullptr;
    char relative[K_MAX_PATH];
    MakeRelativeSourcePath(path, relative, sizeof(relative));
    for (int i = 0; i < m_Sources.Count(); ++i) {
        CDmeSource* source = m_Sources[i];
        if (!source) continue;
        if (K_StrCompareNoCase(source->GetTypeString(), typeName) == 0 &&
            K_StrCompareNoCase(source->GetName(), relative) == 0)
            return source;
    }
    return nullptr;
}

CDmeSource* CDmeMakefile::AddSourceOfType(const char* typeName, const char* path) {
    if (!path) path = "";
    if (!typeName) typeName = "";
    // An empty path skips the duplicate check, so a makefile can hold several sources without a
    // file.
    if (*path && FindSourceOfType(typeName, path)) {
        Warning("Attempted to add the same source twice %s!\n", path);
        return nullptr;
    }
    // The source is created in the makefile's own file, so the two belong together.
    const DmElementHandle_t made = g_pDataModel->CreateElement(typeName, "", GetFileId());
    CDmeSource* source = GetElement<CDmeSource>(made);
    if (!source) {
        Warning("Invalid source type name %s!\n", typeName);
        // The type name may be valid without being a source: the element then exists but fails the
        // cast, and has to be destroyed here or it would stay behind.
        if (made != DMELEMENT_HANDLE_INVALID) g_pDataModel->DestroyElement(made);
        return nullptr;
    }
    char relative[K_MAX_PATH];
    MakeRelativeSourcePath(path, relative, sizeof(relative));
    source->SetName(relative);
    // If the array refuses the source, nothing would refer to it, so it is destroyed at once.
    if (m_Sources.AddToTail(source) < 0) {
        g_pDataModel->DestroyElement(made);
        return nullptr;
    }
    return source;
}

// --- MDL makefile

void CDmeMDLMakefile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // One preview for the makefile's life, so callers keep the element they got.
    m_hPreview = g_pDataModel->CreateElement("DmeMDL", "MDLMakefile Preview", DMFILEID_INVALID);
    m_bStale = false;
}

void CDmeMDLMakefile::ReleaseAttributes() {
    // The preview may already have been destroyed by other means, so the handle is looked up
    // first.
    if (g_pDataModel->GetElement(m_hPreview)) g_pDataModel->DestroyElement(m_hPreview);
    m_hPreview = DMELEMENT_HANDLE_INVALID;
    BaseClass::ReleaseAttributes();
}

DmeMakefileType_t* CDmeMDLMakefile::GetMakefileType() { return &s_MDLMakefileType; }
DmeMakefileType_t* CDmeMDLMakefile::GetSourceTypes() { return s_MDLSourceTypes; }

// All files or none. For crate.dmx with the output directory /g/mod/models the first entry is that
// directory, a backslash and crate.dx80.vtx. An unresolved name or directory gives an empty list.
void CDmeMDLMakefile::GetOutputs(std::vector<std::string>& outputs) {
    outputs.clear();
    const std::string bare = MakefileBareName();
    if (bare.empty()) return;
    const std::string directory = ResolvedOutputDirectory(this);
    if (directory.empty()) return;
    for (const char* extension : kOutputExtensions) {
        char path[K_MAX_PATH];
        const int length = std::snprintf(path, sizeof(path), "%s\\%s.%s", directory.c_str(), bare.c_str(), extension);
        // A cut name would name another file: list none rather than a wrong one.
        if (length < 0 || length >= int(sizeof(path))) {
            outputs.clear();
            return;
        }
        outputs.emplace_back(path);
    }
}

// The result is the same preview element each time; only its model handle changes. A returned
// preview can therefore be without a model, and callers have to check the handle and not just the
// pointer.
CDmElement* CDmeMDLMakefile::GetOutputElement() {
    CDmElement* element = g_pDataModel->GetElement(m_hPreview);
    CDmeMDL* preview = CastElement<CDmeMDL>(element);
    // Without a model cache there is nothing to flush and no model to look
    // up: the preview stays without a model.
    if (!preview || !g_pMDLCache) {
        m_bStale = false;
        if (preview) preview->SetMDLHandle(MDLHANDLE_INVALID);
        return element;
    }
    if (m_bStale) {
        // The flush needs the old handle, so it must come before the handle is reset below. It
        // makes the cache drop the data of the previous build.
        const MDLHandle_t held = preview->GetMDLHandle();
        if (held != MDLHANDLE_INVALID) g_pMDLCache->Flush(held, MDLCACHE_FLUSH_ALL);
        m_bStale = false;
    }
    // Reset first, so that each early return below leaves the preview empty and not showing an
    // earlier model.
    preview->SetMDLHandle(MDLHANDLE_INVALID);
    const std::string bare = MakefileBareName();
    if (bare.empty()) return preview;
    const std::string directory = ResolvedOutputDirectory(this);
    if (directory.empty()) return preview;
    char path[K_MAX_PATH];
    const int length = std::snprintf(path, sizeof(path), "%s\\%s.mdl", directory.c_str(), bare.c_str());
    if (length < 0 || length >= int(sizeof(path))) return preview;
    char relative[K_MAX_PATH];
    // The cache is asked by a path relative to the GAME search path, so a model outside it cannot
    // be previewed.
    if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePath(path, "GAME", relative, sizeof(relative)))
        return preview;
    preview->SetMDLHandle(g_pMDLCache->FindMDL(relative));
    return preview;
}

// --- DCC makefiles

void CDmeDCCMakefile::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_bStale = false;
}

// The one output is the makefile's own DMX file, put together from its directory and bare name.
// GetDefaultOutputDirectory is not consulted, so overriding it does not change this list.
void CDmeDCCMakefile::GetOutputs(std::vector<std::string>& outputs) {
    outputs.clear();
    const std::string bare = MakefileBareName();
    char directory[K_MAX_PATH];
    GetMakefileDirectory(directory, sizeof(directory));
    if (bare.empty() || !*directory) return;
    K_StripTrailingSlash(directory);
    K_FixSlashes(directory, K_PATH_SEPARATOR);  // one separator style, as the model outputs
    char path[K_MAX_PATH];
    const int length = std::snprintf(path, sizeof(path), "%s\\%s.dmx", directory, bare.c_str());
    if (length < 0 || length >= int(sizeof(path))) return;
    outputs.emplace_back(path);
}

CDmElement* CDmeDCCMakefile::GetOutputElement() {
    // A makefile without a file has nothing to reload, so it takes this branch even when stale,
    // and the flag stays set.
    if (!m_bStale || GetFileId() == DMFILEID_INVALID) {
        std::vector<CDmElement*> roots;
        // The makefile holds no pointer to the exported root. The search runs backwards, over
        // elements that refer to this one through their "makefile" attribute, and the first one
        // found is returned.
        CollectReferencingElements(roots, this, g_pDataModel->GetSymbol("makefile"), true);
        return roots.empty() ? nullptr : roots.front();
    }
    // Cleared before the reload because the helper calls GetOutputElement again: if that reached
    // this same object with the flag still set, it would reload without end.
    m_bStale = false;
    // Unloading the file destroys this object: the helper works from copies
    // and nothing here may run after it.
    return ReloadAndGetOutputElement(GetId(), MakefileFileName(this));
}

// Static, with both arguments by value, since the object and the file name's storage may vanish
// with the unload. Returns null when the file cannot be restored or holds no makefile with this
// id.
CDmElement* CDmeDCCMakefile::ReloadAndGetOutputElement(DmObjectId_t id, std::string fileName) {
    // The handle has to be taken while the old element still exists.
    CDmeHandle<CDmeDCCMakefile> held(g_pDataModel->FindElement(id));
    const DmFileId_t file = g_pDataModel->FindFileId(fileName.c_str());
    if (file != DMFILEID_INVALID) g_pDataModel->UnloadFile(file);
    CDmElement* root = nullptr;
    if (g_pDmSerializers->RestoreFromFile(fileName.c_str(), nullptr, nullptr, &root, CR_DELETE_OLD) ==
        DMFILEID_INVALID)
        return nullptr;
    // The handle is tried first; if it does not lead to the restored makefile, the id is looked up
    // again. The final call then takes the branch that only searches for the root.
    CDmeDCCMakefile* reloaded = held.Get();
    if (!reloaded) reloaded = GetElement<CDmeDCCMakefile>(g_pDataModel->FindElement(id));
    return reloaded ? reloaded->GetOutputElement() : nullptr;
}

// These getters alone tell the Maya and XSI makefiles apart here; outputs and reloading come from
// CDmeDCCMakefile.
DmeMakefileType_t* CDmeMayaModelMakefile::GetMakefileType() { return &s_MayaModelMakefileType; }
DmeMakefileType_t* CDmeMayaModelMakefile::GetSourceTypes() { return s_MayaModelSourceTypes; }
DmeMakefileType_t* CDmeMayaAnimationMakefile::GetMakefileType() { return &s_MayaAnimationMakefileType; }
DmeMakefileType_t* CDmeMayaAnimationMakefile::GetSourceTypes() { return s_MayaAnimationSourceTypes; }
DmeMakefileType_t* CDmeXSIMakefile::GetMakefileType() { return &s_XSIMakefileType; }
DmeMakefileType_t* CDmeXSIMakefile::GetSourceTypes() { return s_XSISourceTypes; }
