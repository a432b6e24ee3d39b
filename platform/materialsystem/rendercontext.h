// The render context stand-in: the roles the element drawing and the model
// preview need of a renderer (matrix stack, materials built from shader
// keys, dynamic and static meshes, bone weights and bone matrices, studio
// model drawing). There is no renderer on this machine, so nothing draws
// pixels; a context is installed with IMaterialSystem::SetRenderContext and
// none is installed by default, so every draw does nothing. Two contexts
// come with it: CNullRenderContext discards every call, and
// CRecordingRenderContext keeps each call with its data for tests.
//
// Matrices are three rows of four floats, rotation in columns 0 to 2 and
// translation in column 3 (the layout of the foundation's matrix3x4_t,
// which this layer cannot include).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/materialsystem/materialsystem.h"

struct RenderMatrix {
    float m[3][4];
};
static_assert(sizeof(RenderMatrix) == 48);

RenderMatrix RenderMatrix_Identity();

enum RenderMatrixMode : int { RENDER_MATRIX_MODEL = 10 };

enum RenderPrimitive : int {
    RENDER_POINTS = 0,
    RENDER_LINES = 1,
    RENDER_TRIANGLES = 2,
    RENDER_TRIANGLE_STRIP = 3,
    RENDER_LINE_STRIP = 4,
    RENDER_LINE_LOOP = 5,
    RENDER_POLYGON = 6,
    RENDER_QUADS = 7,
    RENDER_NO_INDICES = 10,
};

// The vertex format word of the element meshes' static meshes.
constexpr uint32_t kElementMeshVertexFormat = 0xA2087;

// One vertex of a render mesh. The colour word has alpha in the top byte,
// then red, green and blue.
struct RenderVertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 1};
    float tangent[4] = {1, 0, 0, 1};
    float texcoord[2] = {0, 0};
    uint32_t color = 0xFFFFFFFFu;
    float boneWeights[4] = {0, 0, 0, 0};
    uint8_t boneIndices[4] = {0, 0, 0, 0};
};

// One vertex of the secondary (flex) mesh: offsets added to the primary.
struct RenderFlexVertex {
    float positionOffset[3] = {0, 0, 0};
    float normalOffset[3] = {0, 0, 0};
    float wrinkle = 0;
};

// Integer shader keys of a material made at run time ("$vertexcolor" 1 ...).
struct RenderMaterialKeys {
    std::string shader;
    std::vector<std::pair<std::string, int>> ints;
};

// A static render mesh, owned by the context that made it.
class IRenderStaticMesh {
public:
    virtual int VertexCount() const = 0;
    virtual int IndexCount() const = 0;

protected:
    ~IRenderStaticMesh() = default;
};

class IMatRenderContext {
public:
    virtual ~IMatRenderContext() = default;

    virtual void MatrixMode(int mode) = 0;
    virtual void PushMatrix() = 0;
    virtual void PopMatrix() = 0;
    virtual void LoadMatrix(const RenderMatrix& matrix) = 0;
    virtual void LoadIdentity() = 0;

    // Materials made here are reference counted (IMaterial::AddRef and
    // Release); the creation reference belongs to the caller. Null when the
    // context refuses.
    virtual IMaterial* CreateMaterial(const char* name, const RenderMaterialKeys& keys) = 0;
    virtual void Bind(IMaterial* material) = 0;

    // The dynamic mesh: one call per batch, which must fit the limits.
    virtual int GetMaxDynamicVertices() const = 0;
    virtual int GetMaxDynamicIndices() const = 0;
    virtual void DrawDynamic(int primitive, const RenderVertex* vertices, int vertexCount, const int* indices,
                             int indexCount, const RenderFlexVertex* flex, int flexCount) = 0;

    virtual IRenderStaticMesh* CreateStaticMesh(uint32_t vertexFormat, const char* budgetGroup,
                                                const RenderVertex* vertices, int vertexCount, const int* indices,
                                                int indexCount) = 0;
    virtual void DestroyStaticMesh(IRenderStaticMesh* mesh) = 0;
    virtual void DrawStaticMesh(IRenderStaticMesh* mesh) = 0;

    virtual void SetNumBoneWeights(int count) = 0;
    virtual int GetMaxBoneMatrices() const = 0;
    virtual void LoadBoneMatrix(int index, const RenderMatrix& matrix) = 0;
    // A buffer of count bone matrices for a studio model draw; null when
    // refused. Unlock hands it back (commit or cancel).
    virtual RenderMatrix* LockBoneMatrices(int count) = 0;
    virtual void UnlockBoneMatrices(bool commit) = 0;

    virtual bool IsStudioRenderingAvailable() const = 0;
    // The state switched off around a model preview drawn in its own axes.
    virtual void SetPreviewState(bool enabled) = 0;
    virtual void DrawStudioModel(int modelHandle, const RenderMatrix* bones, int boneCount, int skin, int body,
                                 int lod, uint32_t color) = 0;
};

// The installed context, or null (IMaterialSystem::SetRenderContext).
IMatRenderContext* GetInstalledRenderContext();

// Holds the installed context for one draw; null when none is installed.
// The stand-in's contexts are owned by whoever installed them and count no
// references, so holding one is keeping the pointer and letting go is
// forgetting it.
class RenderContextRef {
public:
    RenderContextRef() { Acquire(MaterialSystem_Get()); }
    ~RenderContextRef() { Release(); }
    RenderContextRef(const RenderContextRef&) = delete;
    RenderContextRef& operator=(const RenderContextRef&) = delete;
    // The material system's context (none without a material system).
    void Acquire(IMaterialSystem* materialSystem) {
        Release();
        m_context = materialSystem ? materialSystem->GetRenderContext() : nullptr;
    }
    void Release() { m_context = nullptr; }
    IMatRenderContext* operator->() const { return m_context; }
    IMatRenderContext* Get() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }

private:
    IMatRenderContext* m_context = nullptr;
};

// A held reference to a render object: Assign releases the old and adds one
// to the new.
class CTextureRef {
public:
    CTextureRef() = default;
    ~CTextureRef() { Assign(nullptr); }
    CTextureRef(const CTextureRef&) = delete;
    CTextureRef& operator=(const CTextureRef&) = delete;
    void Assign(IMaterial* material);
    IMaterial* Get() const { return m_material; }

private:
    IMaterial* m_material = nullptr;
};

// The bone-matrix buffer of one studio model draw.
class RenderMatrixLock {
public:
    ~RenderMatrixLock() { Unlock(); }
    RenderMatrix* Lock(IMatRenderContext* context, int count);
    void Unlock();
    RenderMatrix* Get() const { return m_buffer; }

private:
    IMatRenderContext* m_context = nullptr;
    RenderMatrix* m_buffer = nullptr;
    bool m_active = false;
};
