// CDmeMaterial names a render material that face sets use. The drawing
// code fills the cached render material on first use; a change of the name
// drops it at the next resolve.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class IMaterial;
class IMaterialSystem;

class CDmeMaterial : public CDmElement {
    DECLARE_ELEMENT(CDmeMaterial, CDmElement)
public:
    void RegisterAttributes() override;
    void ResolveElement() override;
    void ReleaseAttributes() override;

    const char* GetMaterialName() const { return m_MaterialName.GetString(); }
    void SetMaterialName(const char* name) { m_MaterialName.Set(name); }
    IMaterial* GetCachedMaterial() const { return m_pMaterial; }
    // Filled by the drawing code.
    void SetCachedMaterial(IMaterial* material) { m_pMaterial = material; }

private:
    void DropCachedMaterial();

    CDmMemberVar<CUtlSymbolLarge> m_MaterialName;
    IMaterial* m_pMaterial = nullptr;
};

// The material system module when one is loaded; null otherwise.
IMaterialSystem* FindLoadedMaterialSystem();
