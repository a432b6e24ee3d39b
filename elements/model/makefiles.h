// Makefiles and sources: a makefile element lists the content files an
// asset is built from (its "sources", each named by its path relative to the
// makefile's own DMX file) and knows where its outputs go. Sources are plain
// records of a file and its load options; the compile script uses a
// file-less DmeSourceSkin as the record of a $body line's options.
//
// Source names keep '\\' separators (they are saved in files); a name is
// turned into a host path only to open it. Paths that cannot be made
// relative to the makefile keep their absolute form instead of an empty
// name, so that two such sources stay distinct.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/dmehandle.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

// Describes one makefile type or one source type; a source-type table ends
// with a record of all zeros.
struct DmeMakefileType_t {
    const char* typeName;
    const char* description;
    int single;  // 1: one such source per makefile; informational only
    const char* defaultDirectory;  // path-macro text
    const char* fileFilter;
    const char* filterDescription;
};

class CDmeSource : public CDmElement {
    DECLARE_ELEMENT(CDmeSource, CDmElement)
public:
    // Null-terminated list of the makefile types that can produce this
    // source, or null.
    virtual const char** GetCompatibleMakefileTypes();
};

class CDmeSourceSkin : public CDmeSource {
    DECLARE_ELEMENT(CDmeSourceSkin, CDmeSource)
public:
    void RegisterAttributes() override;
    const char** GetCompatibleMakefileTypes() override;

    CDmMemberVar<CUtlSymbolLarge> m_SkinName;
    CDmMemberVar<bool> m_bFlipTriangles;
    CDmMemberVar<bool> m_bQuadSubd;
    CDmMemberVar<float> m_flScale;
};

class CDmeSourceCollisionModel : public CDmeSource {
    DECLARE_ELEMENT(CDmeSourceCollisionModel, CDmeSource)
public:
    const char** GetCompatibleMakefileTypes() override;
};

class CDmeSourceAnimation : public CDmeSource {
    DECLARE_ELEMENT(CDmeSourceAnimation, CDmeSource)
public:
    void RegisterAttributes() override;
    const char** GetCompatibleMakefileTypes() override;

    CDmMemberVar<CUtlSymbolLarge> m_AnimationName;
    CDmMemberVar<CUtlSymbolLarge> m_SourceAnimationName;
};

// A scene file of a modelling package and the part of it to export.
class CDmeSourceDCCFile : public CDmeSource {
    DECLARE_ELEMENT(CDmeSourceDCCFile, CDmeSource)
public:
    void RegisterAttributes() override;

    CDmMemberArray<CUtlSymbolLarge> m_RootDCCObjects;
    CDmMemberVar<int> m_ExportType;  // 0 model, 1 animation
    CDmMemberVar<float> m_FrameStart;
    CDmMemberVar<float> m_FrameEnd;
    CDmMemberVar<float> m_FrameIncrement;
};

class CDmeSourceMayaFile : public CDmeSourceDCCFile {
    DECLARE_ELEMENT(CDmeSourceMayaFile, CDmeSourceDCCFile)
};

class CDmeSourceMayaModelFile : public CDmeSourceMayaFile {
    DECLARE_ELEMENT(CDmeSourceMayaModelFile, CDmeSourceMayaFile)
public:
    void RegisterAttributes() override;
};

class CDmeSourceMayaAnimationFile : public CDmeSourceMayaFile {
    DECLARE_ELEMENT(CDmeSourceMayaAnimationFile, CDmeSourceMayaFile)
public:
    void RegisterAttributes() override;
};

class CDmeSourceXSIFile : public CDmeSourceDCCFile {
    DECLARE_ELEMENT(CDmeSourceXSIFile, CDmeSourceDCCFile)
};

class CDmeMakefile : public CDmElement {
    DECLARE_ELEMENT(CDmeMakefile, CDmElement)
public:
    void RegisterAttributes() override;

    virtual DmeMakefileType_t* GetMakefileType();
    virtual DmeMakefileType_t* GetSourceTypes();
    // Clears `outputs`, then lists the files this makefile writes.
    virtual void GetOutputs(std::vector<std::string>& outputs);
    virtual CDmElement* GetOutputElement();
    virtual void MarkOutputsStale(CDmElement* changed);
    virtual int HasNoCaller() { return 0; }
    virtual const char* GetDefaultOutputDirectory();

    // The directory of the makefile's DMX file (with its last separator);
    // empty when the element belongs to no file.
    void GetMakefileDirectory(char* out, size_t size) const;
    // Expands a path-macro text into a normalised full path (at most 259
    // characters); false and "" when it cannot be resolved.
    bool ResolvePathMacros(const char* path, char* out, size_t size) const;
    // The form in which a source path is stored as a source's name.
    void MakeRelativeSourcePath(const char* path, char* out, size_t size) const;
    CDmeSource* FindSourceOfType(const char* typeName, const char* path);
    // A new source of that type appended to "sources"; null (and a warning)
    // for a duplicate or a type that is not a source.
    CDmeSource* AddSourceOfType(const char* typeName, const char* path);
    template <class T>
    T* AddSource(const char* path) {
        return CastElement<T>(AddSourceOfType(g_pDataModel->GetString(T::GetStaticTypeSymbol()), path));
    }

    CDmMemberElementArray<CDmeSource> m_Sources;

protected:
    // The bare name and directory of the makefile's file ("" when none).
    std::string MakefileBareName() const;
};

// Builds a compiled model; its preview element stands for the model in a
// viewer.
class CDmeMDLMakefile : public CDmeMakefile {
    DECLARE_ELEMENT(CDmeMDLMakefile, CDmeMakefile)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    DmeMakefileType_t* GetMakefileType() override;
    DmeMakefileType_t* GetSourceTypes() override;
    void GetOutputs(std::vector<std::string>& outputs) override;
    CDmElement* GetOutputElement() override;
    void MarkOutputsStale(CDmElement* changed) override { m_bStale = true; }
    const char* GetDefaultOutputDirectory() override { return "makefilegamedir:.."; }

private:
    DmElementHandle_t m_hPreview = DMELEMENT_HANDLE_INVALID;
    bool m_bStale = false;
};

// Exports a scene of a modelling package into the makefile's own DMX file.
class CDmeDCCMakefile : public CDmeMakefile {
    DECLARE_ELEMENT(CDmeDCCMakefile, CDmeMakefile)
public:
    void RegisterAttributes() override;

    void GetOutputs(std::vector<std::string>& outputs) override;
    // The exported scene root; reloads the makefile's file first when
    // marked stale (which destroys this object: see the definition).
    CDmElement* GetOutputElement() override;
    void MarkOutputsStale(CDmElement* changed) override { m_bStale = true; }
    const char* GetDefaultOutputDirectory() override { return "makefiledir:..\\dmx"; }

private:
    static CDmElement* ReloadAndGetOutputElement(DmObjectId_t id, std::string fileName);
    bool m_bStale = false;
};

class CDmeMayaMakefile : public CDmeDCCMakefile {
    DECLARE_ELEMENT(CDmeMayaMakefile, CDmeDCCMakefile)
};

class CDmeMayaModelMakefile : public CDmeMayaMakefile {
    DECLARE_ELEMENT(CDmeMayaModelMakefile, CDmeMayaMakefile)
public:
    DmeMakefileType_t* GetMakefileType() override;
    DmeMakefileType_t* GetSourceTypes() override;
};

class CDmeMayaAnimationMakefile : public CDmeMayaMakefile {
    DECLARE_ELEMENT(CDmeMayaAnimationMakefile, CDmeMayaMakefile)
public:
    DmeMakefileType_t* GetMakefileType() override;
    DmeMakefileType_t* GetSourceTypes() override;
};

class CDmeXSIMakefile : public CDmeDCCMakefile {
    DECLARE_ELEMENT(CDmeXSIMakefile, CDmeDCCMakefile)
public:
    DmeMakefileType_t* GetMakefileType() override;
    DmeMakefileType_t* GetSourceTypes() override;
};
