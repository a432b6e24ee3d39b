/*
 * Binds the material's name attribute and manages the cached render material pointer that belongs
 * to that name. The pointer is cleared on registration, on release and when a resolve finds the
 * name modified, so a stale material is not kept under a new name. A helper asks the material
 * system module for its interface.
 */
#include "elements/scene/dmematerial.h"

#include "datamodel/factory.h"
#include "platform/base/modules.h"
#include "platform/materialsystem/materialsystem.h"

IMPLEMENT_ELEMENT_FACTORY(DmeMaterial, CDmeMaterial)

IMaterialSystem* FindLoadedMaterialSystem() {
    PlatModule* module = Plat_LoadModule(MATERIALSYSTEM_MODULE_NAME);
    CreateInterfaceFn factory = module ? Plat_GetModuleFactory(module) : nullptr;
    return factory ? static_cast<IMaterialSystem*>(factory(MATERIAL_SYSTEM_INTERFACE_VERSION, nullptr)) : nullptr;
}

void CDmeMaterial::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_MaterialName.Init(this, "mtlName", "");
    m_pMaterial = nullptr;
}

void CDmeMaterial::DropCachedMaterial() {
    // The material system owns its materials (they live until it is reset);
    // forgetting the pointer is the whole release.
    m_pMaterial = nullptr;
}

void CDmeMaterial::ResolveElement() {
    CDmAttribute* name = m_MaterialName.GetAttribute();
    if (name && name->IsFlagSet(FATTRIB_MODIFIED) && m_pMaterial) DropCachedMaterial();
}

void CDmeMaterial::ReleaseAttributes() {
    DropCachedMaterial();
    BaseClass::ReleaseAttributes();
}
