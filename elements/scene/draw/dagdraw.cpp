// Drawing of dags, models (with their skinning matrices), joints and
// attachments through the installed render context.
#include <algorithm>
#include <vector>

#include "elements/scene/attachment.h"
#include "elements/scene/dag.h"
#include "elements/scene/draw/drawstate.h"
#include "elements/scene/draw/dynamicmeshbuilder.h"
#include "elements/scene/joint.h"
#include "elements/scene/model.h"
#include "platform/base/logging.h"

// Draws this dag's own shape first, then its children in index order, with the draw stack holding
// the path from the first dag drawn down to this one. An invisible dag hides its whole subtree,
// because the return comes before the child loop.
void CDmeDag::DrawHierarchy(CDmeDrawSettings* drawSettings) {
    if (!IsVisible() || !GetInstalledRenderContext()) return;
    // A refused push leaves the stack as it was, so this return must skip the Pop below; popping
    // here would remove the parent's entry.
    if (!DagDrawStack::Push(this, GetTransform())) return;
    if (CDmeShape* shape = GetShape()) shape->Draw(DagDrawStack::GetTopMatrix(), drawSettings);
    for (int i = 0; i < GetChildCount(); ++i)
        if (CDmeDag* child = GetChild(i)) child->DrawHierarchy(drawSettings);
    DagDrawStack::Pop();
}

// Keeps this model on top of the model stack for the whole walk, so that PrepareSkinningMatrices
// finds the innermost model around a mesh. The base call may return early without drawing, but
// Push and Pop here pair up either way.
void CDmeModel::DrawHierarchy(CDmeDrawSettings* drawSettings) {
    ModelDrawStack::Push(this);
    BaseClass::DrawHierarchy(drawSettings);
    ModelDrawStack::Pop();
}

// Sets up the model matrix for one mesh and tells the caller who transforms the vertices. A
// non-null result means the caller applies the returned matrices itself, with identity loaded.
// Null means the context does it, through the loaded world matrix or the bone matrices. The
// pointer refers to the shared buffer, so it holds only until the next call that refills it.
const matrix3x4_t* CDmeModel::PrepareSkinningMatrices(const matrix3x4_t& world, bool skinned, bool forceSoftware,
                                                      int* matrixCount) {
    if (matrixCount) *matrixCount = 0;
    RenderContextRef context;
    if (!context) return nullptr;
    std::vector<matrix3x4_t>& matrices = SkinningMatrices();
    if (skinned) {
        if (CDmeModel* model = ModelDrawStack::Top()) {
            // 0 means the model has no joints and falls through to the single-matrix path, 1 means
            // software skinning from the buffer, and 2 means the bone matrices are already loaded
            // in the context.
            const int result = model->ComputeSkinningMatrices(world, forceSoftware);
            if (result == 1) {
                context->MatrixMode(RENDER_MATRIX_MODEL);
                context->LoadIdentity();
                if (matrixCount) *matrixCount = int(matrices.size());
                return matrices.data();
            }
            if (result == 2) return nullptr;
        }
    }
    context->MatrixMode(RENDER_MATRIX_MODEL);
    if (!skinned) {
        context->LoadMatrix(ToRenderMatrix(world));
        return nullptr;
    }
    // Skinned data without a model or joints around it: world becomes the only skinning matrix,
    // and the model matrix is identity so that world is not applied twice.
    context->LoadIdentity();
    if (matrices.empty()) matrices.resize(1);
    matrices[0] = world;
    if (matrixCount) *matrixCount = 1;
    return matrices.data();
}

// Fills the shared buffer with one matrix per joint and picks hardware or software. With a limit
// of 50 bone matrices, for example, a model of 60 joints goes to software, as does any model when
// forceSoftware is set or no context is installed.
int CDmeModel::ComputeSkinningMatrices(const matrix3x4_t& world, bool forceSoftware) {
    const int jointCount = GetJointCount();
    if (jointCount == 0) return 0;
    IMatRenderContext* context = GetInstalledRenderContext();
    const bool hardware = context && !forceSoftware && jointCount <= context->GetMaxBoneMatrices();
    std::vector<matrix3x4_t>& matrices = SkinningMatrices();
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    // Joints a walk does not reach keep the identity.
    matrices.assign(size_t(jointCount), identity);
    const CDmeTransformList* bind = FindBindBaseState();
    // The posed chain starts at world and the bind chain at identity, so each result already
    // contains the model's placement in the world.
    for (int i = 0; i < GetChildCount(); ++i)
        if (CDmeDag* child = GetChild(i)) ComputeJointSkinningMatrix(child, bind, world, identity, hardware);
    return hardware ? 2 : 1;
}

// Works out posed world times inverse bind world for a dag and its descendants, using an explicit
// stack instead of recursion. With world at identity, a joint bound at x = 10 and posed at x = 12
// gets a shift of 2, which takes a vertex at 11 to 13.
void CDmeModel::ComputeJointSkinningMatrix(CDmeDag* dag, const CDmeTransformList* bind,
                                           const matrix3x4_t& parentWorld, const matrix3x4_t& parentBindWorld,
                                           bool hardware) {
    // The walk follows "children", which a file may loop: one visit per dag.
    struct Frame {
        CDmeDag* dag;
        matrix3x4_t parentWorld, parentBindWorld;
    };
    std::vector<Frame> pending{{dag, parentWorld, parentBindWorld}};
    std::vector<const CDmeDag*> visited;
    IMatRenderContext* context = GetInstalledRenderContext();
    std::vector<matrix3x4_t>& matrices = SkinningMatrices();
    while (!pending.empty()) {
        Frame frame = pending.back();
        pending.pop_back();
        if (std::find(visited.begin(), visited.end(), frame.dag) != visited.end()) continue;
        visited.push_back(frame.dag);
        const int i = FindJointIndex(frame.dag);
        // A dag outside the joint list ends its branch: its children are not pushed, so joints
        // below it keep the identity.
        if (i < 0) continue;
        matrix3x4_t local;
        if (const CDmeTransform* transform = frame.dag->GetTransform())
            transform->GetMatrix(local);
        else
            Mat34_SetIdentity(local);
        matrix3x4_t w;
        Mat34_Concat(frame.parentWorld, local, w);
        // Without a bind state the current pose serves as its own bind pose, so for rigid
        // transforms the two cancel and the joint's matrix is just world.
        matrix3x4_t b = local;
        if (bind) {
            if (i >= bind->GetTransformCount()) {
                Warning("Model is in an invalid state! There are different numbers of bones in the bind pose and "
                        "joint transform list!\n");
                continue;
            }
            if (const CDmeTransform* bindTransform = bind->TransformAt(i))
                bindTransform->GetMatrix(b);
            else
                Mat34_SetIdentity(b);
        }
        matrix3x4_t bw, inverse, s;
        Mat34_Concat(frame.parentBindWorld, b, bw);
        Mat34_InvertOrthonormal(bw, inverse);
        Mat34_Concat(w, inverse, s);
        if (hardware && context) context->LoadBoneMatrix(i, ToRenderMatrix(s));
        if (size_t(i) < matrices.size()) matrices[size_t(i)] = s;
        // Children in order: pushed last first.
        for (int c = frame.dag->GetChildCount() - 1; c >= 0; --c)
            if (CDmeDag* child = frame.dag->GetChild(c)) pending.push_back({child, w, bw});
    }
}

void CDmeJoint::EnsureDrawMaterial() { m_DrawMaterial.Assign(EnsureSharedDrawMaterial(SharedDrawMaterial::Joint)); }

void CDmeAttachment::Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings*) {
    RenderContextRef context;
    if (!context) return;
    context->MatrixMode(RENDER_MATRIX_MODEL);
    context->PushMatrix();
    context->LoadMatrix(ToRenderMatrix(shapeToWorld));
    context->Bind(EnsureSharedDrawMaterial(SharedDrawMaterial::Attachment));
    DynamicMeshBuilder lines(context.Get(), RENDER_LINES);
    const Vector origin(0, 0, 0);
    lines.AddLine(origin, Vector(6, 0, 0), ColorWord(255, 0, 0));
    lines.AddLine(origin, Vector(0, 6, 0), ColorWord(0, 255, 0));
    lines.AddLine(origin, Vector(0, 0, 6), ColorWord(0, 0, 255));
    lines.End();
    // The mode is selected again so that the pop acts on the model stack, the one pushed above.
    context->MatrixMode(RENDER_MATRIX_MODEL);
    context->PopMatrix();
}
