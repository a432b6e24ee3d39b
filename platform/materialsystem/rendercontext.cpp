/*
 * Supplies the helpers around a render context and two contexts that draw nothing.
 * CNullRenderContext owns the run-time materials, static meshes and bone buffer it hands out.
 * CRecordingRenderContext logs each call through Add, which stamps the entry with the current
 * model matrix and bound material name, and leaves creating, destroying and locking to the base
 * class. ScopedRenderContext decides for a scope which context GetInstalledRenderContext returns.
 */
#include "platform/materialsystem/rendercontext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/materialsystem/recordingrendercontext.h"

// Value-initialization zeroes the whole matrix, so only the three diagonal ones need setting.
RenderMatrix RenderMatrix_Identity() {
    RenderMatrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    return m;
}

IMatRenderContext* GetInstalledRenderContext() { return MaterialSystem_Get()->GetRenderContext(); }

// The new reference is taken before the old one is dropped, so the new material survives even if
// the old one was keeping it alive. Assigning the same material changes no count, and null just
// lets go.
void CTextureRef::Assign(IMaterial* material) {
    if (material == m_material) return;
    if (material) material->AddRef();
    if (m_material) m_material->Release();
    m_material = material;
}

// Closes an earlier lock first, even when the new request is refused for a null context or a count
// of zero or less.
RenderMatrix* RenderMatrixLock::Lock(IMatRenderContext* context, int count) {
    Unlock();
    if (!context || count <= 0) return nullptr;
    m_context = context;
    m_buffer = context->LockBoneMatrices(count);
    // Set even when the context returned no buffer, so that Unlock still pairs this lock with an
    // unlock call.
    m_active = true;
    return m_buffer;
}

// Commits only if there was a buffer. Clearing the fields makes a second call do nothing.
void RenderMatrixLock::Unlock() {
    if (m_active && m_context) m_context->UnlockBoneMatrices(m_buffer != nullptr);
    m_context = nullptr;
    m_buffer = nullptr;
    m_active = false;
}

namespace {

// A material made at run time: its shader and integer keys, counted
// references, deleted with the last.
class RuntimeMaterial final : public IMaterial {
public:
    RuntimeMaterial(const char* name, const RenderMaterialKeys& keys) : m_name(name ? name : ""), m_shader(keys.shader) {
        // Integer values are stored as decimal text, 1 as "1", because FindParameter hands out
        // strings.
        for (const auto& [key, value] : keys.ints) m_params.emplace_back(key, std::to_string(value));
    }
    const char* GetName() const override { return m_name.c_str(); }
    const char* GetShaderName() const override { return m_shader.c_str(); }
    const char* FindParameter(const char* key) const override {
        if (!key) return nullptr;
        // An exact comparison: unlike materials read from files, case matters here.
        for (const auto& [k, v] : m_params)
            if (k == key) return v.c_str();
        return nullptr;
    }
    void AddRef() override { ++m_refs; }
    // The object deletes itself, so it must come from new; the private destructor keeps it off the
    // stack.
    void Release() override {
        if (--m_refs == 0) delete this;
    }

private:
    ~RuntimeMaterial() = default;
    std::string m_name, m_shader;
    std::vector<std::pair<std::string, std::string>> m_params;
    // The first reference belongs to whoever created the material.
    int m_refs = 1;
};

}  // namespace

struct CNullRenderContext::StaticMesh final : IRenderStaticMesh {
    std::vector<RenderVertex> vertices;
    std::vector<int> indices;
    int VertexCount() const override { return int(vertices.size()); }
    int IndexCount() const override { return int(indices.size()); }
};

CNullRenderContext::CNullRenderContext() = default;

CNullRenderContext::~CNullRenderContext() {
    // Gives up only the context's own references; a material that a caller still holds outlives
    // the context.
    for (IMaterial* material : m_materials) material->Release();
}

// The material leaves here with two references, the caller's and the context's. After the caller's
// Release it lives on until the context is destroyed. Asking twice for one name makes two
// materials.
IMaterial* CNullRenderContext::CreateMaterial(const char* name, const RenderMaterialKeys& keys) {
    IMaterial* material = new RuntimeMaterial(name, keys);
    material->AddRef();  // the context's own
    m_materials.push_back(material);
    return material;
}

// Copies the geometry, so the caller's arrays may go away. Null arrays or counts of zero or less
// give an empty mesh, not a null one. The returned pointer stays valid as the list grows, because
// the list holds pointers.
IRenderStaticMesh* CNullRenderContext::CreateStaticMesh(uint32_t, const char*, const RenderVertex* vertices,
                                                        int vertexCount, const int* indices, int indexCount) {
    auto mesh = std::make_unique<StaticMesh>();
    if (vertices && vertexCount > 0) mesh->vertices.assign(vertices, vertices + vertexCount);
    if (indices && indexCount > 0) mesh->indices.assign(indices, indices + indexCount);
    m_staticMeshes.push_back(std::move(mesh));
    return m_staticMeshes.back().get();
}

// Only addresses are compared, so null or an already destroyed mesh is ignored without being read.
void CNullRenderContext::DestroyStaticMesh(IRenderStaticMesh* mesh) {
    auto found = std::find_if(m_staticMeshes.begin(), m_staticMeshes.end(),
                              [&](const std::unique_ptr<StaticMesh>& held) { return held.get() == mesh; });
    if (found != m_staticMeshes.end()) m_staticMeshes.erase(found);
}

int CNullRenderContext::LiveStaticMeshCount() const { return int(m_staticMeshes.size()); }

RenderMatrix* CNullRenderContext::LockBoneMatrices(int count) {
    if (count <= 0) return nullptr;
    // Every lock refills the one buffer with identities, so bones the caller leaves unwritten are
    // identity. The pointer is good until the next lock.
    m_boneBuffer.assign(size_t(count), RenderMatrix_Identity());
    return m_boneBuffer.data();
}

// The stack starts with one matrix and PopMatrix never removes the last, so reading its top is
// always valid.
CRecordingRenderContext::CRecordingRenderContext() { m_stack.push_back(RenderMatrix_Identity()); }

// The matrix and name are defaults that some callers overwrite. The reference must be used before
// the next Add, which may move the list.
RecordedRenderCall& CRecordingRenderContext::Add(RenderCall call) {
    m_calls.push_back(RecordedRenderCall{call});
    RecordedRenderCall& entry = m_calls.back();
    entry.matrix = m_stack.back();
    entry.materialName = m_bound;
    return entry;
}

// The mode is only noted; matrix calls act on the one stack whatever it is.
void CRecordingRenderContext::MatrixMode(int mode) { Add(RenderCall::MatrixMode).value = mode; }
void CRecordingRenderContext::PushMatrix() {
    Add(RenderCall::PushMatrix);
    m_stack.push_back(m_stack.back());
}
void CRecordingRenderContext::PopMatrix() {
    // Recorded before the pop, so the entry shows the matrix being dropped. A pop too many is
    // recorded as well but leaves the stack alone.
    Add(RenderCall::PopMatrix);
    if (m_stack.size() > 1) m_stack.pop_back();
}
void CRecordingRenderContext::LoadMatrix(const RenderMatrix& matrix) {
    // The stack changes first so that Add records the newly loaded matrix.
    m_stack.back() = matrix;
    Add(RenderCall::LoadMatrix);
}
void CRecordingRenderContext::LoadIdentity() {
    m_stack.back() = RenderMatrix_Identity();
    Add(RenderCall::LoadIdentity);
}

IMaterial* CRecordingRenderContext::CreateMaterial(const char* name, const RenderMaterialKeys& keys) {
    // The entry names the new material, while the bound one stays bound.
    Add(RenderCall::CreateMaterial).materialName = name ? name : "";
    return CNullRenderContext::CreateMaterial(name, keys);
}

void CRecordingRenderContext::Bind(IMaterial* material) {
    // Keeps a copy of the name, so later draws can be recorded after the material is gone. It is
    // set before Add so the Bind entry carries the new name.
    m_bound = material ? material->GetName() : "";
    Add(RenderCall::Bind);
}

void CRecordingRenderContext::DrawDynamic(int primitive, const RenderVertex* vertices, int vertexCount,
                                          const int* indices, int indexCount, const RenderFlexVertex* flex,
                                          int flexCount) {
    // The arrays are copied because the caller may reuse its buffers after the call.
    RecordedRenderCall& entry = Add(RenderCall::DrawDynamic);
    entry.value = primitive;
    if (vertices && vertexCount > 0) entry.vertices.assign(vertices, vertices + vertexCount);
    if (indices && indexCount > 0) entry.indices.assign(indices, indices + indexCount);
    if (flex && flexCount > 0) entry.flex.assign(flex, flex + flexCount);
}

IRenderStaticMesh* CRecordingRenderContext::CreateStaticMesh(uint32_t vertexFormat, const char* budgetGroup,
                                                             const RenderVertex* vertices, int vertexCount,
                                                             const int* indices, int indexCount) {
    RecordedRenderCall& entry = Add(RenderCall::CreateStaticMesh);
    // Here value holds the vertex format and materialName the budget group. The geometry is
    // recorded later, by DrawStaticMesh.
    entry.value = int(vertexFormat);
    entry.materialName = budgetGroup ? budgetGroup : "";
    return CNullRenderContext::CreateStaticMesh(vertexFormat, budgetGroup, vertices, vertexCount, indices, indexCount);
}

void CRecordingRenderContext::DestroyStaticMesh(IRenderStaticMesh* mesh) {
    Add(RenderCall::DestroyStaticMesh);
    CNullRenderContext::DestroyStaticMesh(mesh);
}

void CRecordingRenderContext::DrawStaticMesh(IRenderStaticMesh* mesh) {
    RecordedRenderCall& entry = Add(RenderCall::DrawStaticMesh);
    // Looks the mesh up among the live ones; a destroyed or foreign mesh leaves an entry without
    // geometry. The copy keeps the entry complete after the mesh is destroyed.
    for (const auto& held : m_staticMeshes)
        if (held.get() == mesh) {
            entry.vertices = held->vertices;
            entry.indices = held->indices;
        }
}

void CRecordingRenderContext::SetNumBoneWeights(int count) { Add(RenderCall::SetNumBoneWeights).value = count; }

void CRecordingRenderContext::LoadBoneMatrix(int index, const RenderMatrix& matrix) {
    RecordedRenderCall& entry = Add(RenderCall::LoadBoneMatrix);
    entry.value = index;
    // Replaces the model matrix that Add filled in with the bone's; the stack is untouched.
    entry.matrix = matrix;
}

RenderMatrix* CRecordingRenderContext::LockBoneMatrices(int count) {
    // Records the count as asked, even one the base class answers with null.
    Add(RenderCall::LockBoneMatrices).value = count;
    return CNullRenderContext::LockBoneMatrices(count);
}

void CRecordingRenderContext::UnlockBoneMatrices(bool commit) {
    Add(RenderCall::UnlockBoneMatrices).value = commit ? 1 : 0;
}

void CRecordingRenderContext::SetPreviewState(bool enabled) { Add(RenderCall::SetPreviewState).value = enabled; }

void CRecordingRenderContext::DrawStudioModel(int modelHandle, const RenderMatrix* bones, int boneCount, int, int,
                                              int, uint32_t) {
    // The entry's matrix remains the model matrix from the stack, with the bones beside it. Skin,
    // body, level of detail and color are not recorded.
    RecordedRenderCall& entry = Add(RenderCall::DrawStudioModel);
    entry.value = modelHandle;
    if (bones && boneCount > 0) entry.bones.assign(bones, bones + boneCount);
}

// The pointers lead into the call list, so they must not be used after another recorded call or
// Clear.
std::vector<const RecordedRenderCall*> CRecordingRenderContext::CallsOf(RenderCall call) const {
    std::vector<const RecordedRenderCall*> out;
    for (const RecordedRenderCall& entry : m_calls)
        if (entry.call == call) out.push_back(&entry);
    return out;
}

// The old context is saved before the body replaces it. Both the swap and the restore raise the
// serial: from 4 it goes to 5 and then 6, so meshes made under 4 do not count as current again.
ScopedRenderContext::ScopedRenderContext(IMatRenderContext* context) : m_previous(GetInstalledRenderContext()) {
    MaterialSystem_Get()->SetRenderContext(context);
}

// Nested scopes must end in reverse order, and the earlier context must still exist here.
ScopedRenderContext::~ScopedRenderContext() { MaterialSystem_Get()->SetRenderContext(m_previous); }
