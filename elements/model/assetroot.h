// The root of a model asset and the small settings elements beside it: the
// model file to build with model-wide settings, related assets, the
// animation block size and the motion-channel selection that animation
// commands own. Attributes only.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeAssetRoot : public CDmElement {
    DECLARE_ELEMENT(CDmeAssetRoot, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sMdlPath;
    CDmMemberVar<CUtlSymbolLarge> m_sSurfaceProperty;
    CDmMemberElementArray<> m_PostAssembleCmds;  // any element type
    CDmMemberElementArray<> m_RelatedAssets;
    CDmMemberVar<CUtlSymbolLarge> m_sNameAtCreationTime;
    CDmMemberVar<CUtlSymbolLarge> m_sNotes;
    CDmMemberVar<bool> m_bAmbientBoost;
    CDmMemberVar<bool> m_bCastTextureShadows;
    CDmMemberVar<bool> m_bDoNotCastShadows;
    CDmMemberVar<CUtlSymbolLarge> m_sDynamicLightingOrigin;
    CDmMemberVar<int> m_nOpacity;
    CDmMemberVar<bool> m_bNoForcedFace;
    CDmMemberVar<bool> m_bSubdivisionSurface;
    CDmMemberVar<CUtlSymbolLarge> m_sContentsDescription;
};

class CDmeRelatedAsset : public CDmElement {
    DECLARE_ELEMENT(CDmeRelatedAsset, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sPath;
    CDmMemberVar<bool> m_bIncludeModel;
    CDmMemberVar<CUtlSymbolLarge> m_sNotes;
    CDmMemberVar<bool> m_bUseSkeleton;
    CDmMemberVar<bool> m_bAlwaysIncludeAttachments;
    CDmMemberElementArray<> m_AssembleCmds;  // any element type
};

class CDmeAnimBlockSize : public CDmElement {
    DECLARE_ELEMENT(CDmeAnimBlockSize, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nSize;
    CDmMemberVar<bool> m_bStall;
    CDmMemberVar<int> m_nStorageType;
};

// Which motion channels a command extracts or affects: the three axes, the
// rotations about them (R), the same six prefixed L, and LM.
class CDmeMotionControl : public CDmElement {
    DECLARE_ELEMENT(CDmeMotionControl, CDmElement)
public:
    void RegisterAttributes() override;

    static constexpr int kFlagCount = 13;
    static const char* const kFlagNames[kFlagCount];
    CDmMemberVar<bool> m_Flags[kFlagCount];
};
