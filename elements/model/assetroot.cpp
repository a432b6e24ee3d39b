/*
 * Registers the model asset's settings elements with the factory and binds their members to named
 * attributes. There is no processing here: values are stored for other code to read, and each
 * class registers its base's attributes before its own.
 */
#include "elements/model/assetroot.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAssetRoot, CDmeAssetRoot)
IMPLEMENT_ELEMENT_FACTORY(DmeRelatedAsset, CDmeRelatedAsset)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimBlockSize, CDmeAnimBlockSize)
IMPLEMENT_ELEMENT_FACTORY(DmeMotionControl, CDmeMotionControl)

const char* const CDmeMotionControl::kFlagNames[kFlagCount] = {"X",  "Y",  "Z",   "XR",  "YR",  "ZR", "LX",
                                                               "LY", "LZ", "LXR", "LYR", "LZR", "LM"};

void CDmeAssetRoot::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sMdlPath.Init(this, "mdlPath");
    m_sSurfaceProperty.Init(this, "surfaceProperty");
    // The array sets no element type, so code that walks it must check what each entry is.
    m_PostAssembleCmds.Init(this, "postAssembleCmds");
    m_RelatedAssets.Init(this, "relatedAssets");
    m_sNameAtCreationTime.Init(this, "nameAtCreationTime");
    m_sNotes.Init(this, "notes");
    m_bAmbientBoost.Init(this, "ambientBoost");
    m_bCastTextureShadows.Init(this, "castTextureShadows");
    m_bDoNotCastShadows.Init(this, "doNotCastShadows");
    m_sDynamicLightingOrigin.Init(this, "dynamicLightingOrigin");
    m_nOpacity.Init(this, "opacity");
    m_bNoForcedFace.Init(this, "noForcedFace");
    m_bSubdivisionSurface.Init(this, "subdivisionSurface");
    m_sContentsDescription.Init(this, "contentsDescription");
}

void CDmeRelatedAsset::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sPath.Init(this, "path");
    m_bIncludeModel.Init(this, "includeModel");
    m_sNotes.Init(this, "notes");
    m_bUseSkeleton.Init(this, "useSkeleton");
    m_bAlwaysIncludeAttachments.Init(this, "alwaysIncludeAttachments");
    m_AssembleCmds.Init(this, "assembleCmds");
}

void CDmeAnimBlockSize::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nSize.Init(this, "size");
    // Stalling is on unless the data turns it off.
    m_bStall.Init(this, "stall", true);
    m_nStorageType.Init(this, "storageType", 0);
}

void CDmeMotionControl::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // The name table supplies the attribute names, so an index means the same in both arrays:
    // m_Flags[3] is "XR" and m_Flags[12] is "LM". Raising kFlagCount without adding a name would
    // pass a null name here.
    for (int i = 0; i < kFlagCount; ++i) m_Flags[i].Init(this, kFlagNames[i], false);
}
