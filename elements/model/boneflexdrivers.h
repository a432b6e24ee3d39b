// Bone flex drivers: a bone's translation drives flex controllers. A control
// maps one translation component of the bone onto a controller's range; a
// driver holds the controls of one bone, a driver list the drivers of a
// model. The script's $boneflexdriver handler builds them through the two
// find-or-create operations, which keep names unique without regard to case
// (elements read from a file may break that; the lower index then wins).
#pragma once

#include "elements/model/mdllists.h"

class CDmeBoneFlexDriverControl : public CDmElement {
    DECLARE_ELEMENT(CDmeBoneFlexDriverControl, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sFlexControllerName;
    CDmMemberVar<int> m_nBoneComponent;  // 0 x, 1 y, 2 z
    CDmMemberVar<float> m_flMin;
    CDmMemberVar<float> m_flMax;
};

class CDmeBoneFlexDriver : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeBoneFlexDriver, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_eControlList.GetAttribute(); }

    // The control of that flex controller, or a new one appended to
    // "controlList" (in this driver's file); null when creation fails.
    CDmeBoneFlexDriverControl* FindOrCreateControl(const char* flexControllerName);

    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
    CDmMemberElementArray<CDmeBoneFlexDriverControl> m_eControlList;
};

class CDmeBoneFlexDriverList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeBoneFlexDriverList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_eBoneFlexDriverList.GetAttribute(); }

    // The driver of that bone, or a new one appended (in this list's file);
    // null when creation fails.
    CDmeBoneFlexDriver* FindOrCreateDriver(const char* boneName);

    CDmMemberElementArray<CDmeBoneFlexDriver> m_eBoneFlexDriverList;
};
