// The material system stand-in: it finds and reads material files, which is
// all the compiler needs of it (a texture's shader and parameters such as
// "$clientShader"). There is no renderer: every rendering call answers that
// nothing is there, and callers treat that as "no material system".
//
// A material "models/props/crate" is the file "materials/models/props/crate.kmat"
// in the GAME search path (the host's current directory when no file system
// is connected): key-value text whose first token is the shader name,
// followed by one block of "$parameter" "value" pairs.
#pragma once

#define MATERIALSYSTEM_MODULE_NAME "pigmentor.dll"
#define MATERIAL_SYSTEM_INTERFACE_VERSION "KMaterialSystem080"

class IMaterial {
public:
    // The lookup name, with '/' separators and without extension.
    virtual const char* GetName() const = 0;
    virtual const char* GetShaderName() const = 0;
    // Value of a parameter of the material's block, key compared without
    // case; null when the material does not set it.
    virtual const char* FindParameter(const char* key) const = 0;
    // Reference counting of materials made at run time by a render context;
    // materials read from files live until MaterialSystem_Reset and ignore it.
    virtual void AddRef() {}
    virtual void Release() {}

protected:
    ~IMaterial() = default;
};

class IMatRenderContext;

class IMaterialSystem {
public:
    // Null when the material file is missing, unreadable or malformed, or
    // when the name leaves the materials tree (".." components). The result
    // stays valid until MaterialSystem_Reset.
    virtual IMaterial* FindMaterial(const char* materialName, const char* textureGroupName = nullptr) = 0;
    // The installed render context; none by default (nothing draws).
    virtual IMatRenderContext* GetRenderContext() = 0;
    // Installs a context (null removes it); the caller keeps ownership and
    // removes it before destroying it.
    virtual void SetRenderContext(IMatRenderContext* context) = 0;
    // Changes with every SetRenderContext: what a context made (its static
    // meshes) is only used while the serial it was made under holds.
    virtual unsigned GetRenderContextSerial() const = 0;
    virtual IMaterial* CreateMaterial(const char* materialName, const void* keyValues) = 0;

protected:
    ~IMaterialSystem() = default;
};

// The process's material system (the one the module table hands out).
IMaterialSystem* MaterialSystem_Get();
void MaterialSystem_Register();
// Forgets every loaded material (between compiles in one process).
void MaterialSystem_Reset();
void* MaterialSystem_CreateInterface(const char* name, int* returnCode);
