// Two render contexts without a renderer. CNullRenderContext accepts and
// discards every call (fuzz targets draw through it). CRecordingRenderContext
// keeps every call in order with its data, and tracks the model matrix
// stack, so tests can see what a draw would put on screen; its dynamic-mesh
// and bone limits are settable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/materialsystem/rendercontext.h"

class CNullRenderContext : public IMatRenderContext {
public:
    CNullRenderContext();
    ~CNullRenderContext() override;

    void MatrixMode(int) override {}
    void PushMatrix() override {}
    void PopMatrix() override {}
    void LoadMatrix(const RenderMatrix&) override {}
    void LoadIdentity() override {}
    IMaterial* CreateMaterial(const char* name, const RenderMaterialKeys& keys) override;
    void Bind(IMaterial*) override {}
    int GetMaxDynamicVertices() const override { return m_maxVertices; }
    int GetMaxDynamicIndices() const override { return m_maxIndices; }
    void DrawDynamic(int, const RenderVertex*, int, const int*, int, const RenderFlexVertex*, int) override {}
    IRenderStaticMesh* CreateStaticMesh(uint32_t vertexFormat, const char* budgetGroup, const RenderVertex* vertices,
                                        int vertexCount, const int* indices, int indexCount) override;
    void DestroyStaticMesh(IRenderStaticMesh* mesh) override;
    void DrawStaticMesh(IRenderStaticMesh*) override {}
    void SetNumBoneWeights(int) override {}
    int GetMaxBoneMatrices() const override { return m_maxBones; }
    void LoadBoneMatrix(int, const RenderMatrix&) override {}
    RenderMatrix* LockBoneMatrices(int count) override;
    void UnlockBoneMatrices(bool) override {}
    bool IsStudioRenderingAvailable() const override { return true; }
    void SetPreviewState(bool) override {}
    void DrawStudioModel(int, const RenderMatrix*, int, int, int, int, uint32_t) override {}

    void SetLimits(int maxVertices, int maxIndices) { m_maxVertices = maxVertices, m_maxIndices = maxIndices; }
    void SetMaxBoneMatrices(int count) { m_maxBones = count; }
    int LiveStaticMeshCount() const;

protected:
    struct StaticMesh;
    int m_maxVertices = 32768;
    int m_maxIndices = 32768;
    int m_maxBones = 53;
    // The context keeps one reference to each material it made.
    std::vector<IMaterial*> m_materials;
    std::vector<std::unique_ptr<StaticMesh>> m_staticMeshes;
    std::vector<RenderMatrix> m_boneBuffer;
};

enum class RenderCall {
    MatrixMode,
    PushMatrix,
    PopMatrix,
    LoadMatrix,
    LoadIdentity,
    CreateMaterial,
    Bind,
    DrawDynamic,
    CreateStaticMesh,
    DestroyStaticMesh,
    DrawStaticMesh,
    SetNumBoneWeights,
    LoadBoneMatrix,
    LockBoneMatrices,
    UnlockBoneMatrices,
    SetPreviewState,
    DrawStudioModel,
};

struct RecordedRenderCall {
    RenderCall call;
    int value = 0;  // mode, bone index or count, primitive, model handle, flag
    RenderMatrix matrix{};  // the loaded matrix, or the model matrix of a draw
    std::string materialName;  // bound (or created) material; the bound one for draws
    std::vector<RenderVertex> vertices;
    std::vector<int> indices;
    std::vector<RenderFlexVertex> flex;
    std::vector<RenderMatrix> bones;  // a studio model draw's bone matrices
};

class CRecordingRenderContext : public CNullRenderContext {
public:
    CRecordingRenderContext();

    void MatrixMode(int mode) override;
    void PushMatrix() override;
    void PopMatrix() override;
    void LoadMatrix(const RenderMatrix& matrix) override;
    void LoadIdentity() override;
    IMaterial* CreateMaterial(const char* name, const RenderMaterialKeys& keys) override;
    void Bind(IMaterial* material) override;
    void DrawDynamic(int primitive, const RenderVertex* vertices, int vertexCount, const int* indices, int indexCount,
                     const RenderFlexVertex* flex, int flexCount) override;
    IRenderStaticMesh* CreateStaticMesh(uint32_t vertexFormat, const char* budgetGroup, const RenderVertex* vertices,
                                        int vertexCount, const int* indices, int indexCount) override;
    void DestroyStaticMesh(IRenderStaticMesh* mesh) override;
    void DrawStaticMesh(IRenderStaticMesh* mesh) override;
    void SetNumBoneWeights(int count) override;
    void LoadBoneMatrix(int index, const RenderMatrix& matrix) override;
    RenderMatrix* LockBoneMatrices(int count) override;
    void UnlockBoneMatrices(bool commit) override;
    bool IsStudioRenderingAvailable() const override { return m_studioRendering; }
    void SetPreviewState(bool enabled) override;
    void DrawStudioModel(int modelHandle, const RenderMatrix* bones, int boneCount, int skin, int body, int lod,
                         uint32_t color) override;

    void SetStudioRendering(bool available) { m_studioRendering = available; }
    const std::vector<RecordedRenderCall>& Calls() const { return m_calls; }
    std::vector<const RecordedRenderCall*> CallsOf(RenderCall call) const;
    void Clear() { m_calls.clear(); }

private:
    RecordedRenderCall& Add(RenderCall call);
    std::vector<RecordedRenderCall> m_calls;
    std::vector<RenderMatrix> m_stack;  // the model matrix stack; the top is current
    std::string m_bound;
    bool m_studioRendering = true;
};

// Installs a context for a scope and puts back the one before.
class ScopedRenderContext {
public:
    explicit ScopedRenderContext(IMatRenderContext* context);
    ~ScopedRenderContext();
    ScopedRenderContext(const ScopedRenderContext&) = delete;
    ScopedRenderContext& operator=(const ScopedRenderContext&) = delete;

private:
    IMatRenderContext* m_previous;
};
