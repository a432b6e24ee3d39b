// Shared state of the element drawing: the dag draw stack (world matrices
// worked out lazily down the hierarchy being drawn), the stack of models
// being drawn with their skinning matrices, the class-wide draw materials,
// and the conversions to the render context's types. Everything here is
// touched only while a render context is installed, except the reset.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/color.h"
#include "foundation/mathlib.h"
#include "platform/materialsystem/rendercontext.h"

class CDmeDag;
class CDmeModel;
class CDmeTransform;

RenderMatrix ToRenderMatrix(const matrix3x4_t& matrix);
// Alpha in the top byte, then red, green and blue.
uint32_t ColorWord(const Color& color);
inline uint32_t ColorWord(int r, int g, int b, int a = 255) { return ColorWord(Color(r, g, b, a)); }
void SetRenderVertexPosition(RenderVertex& vertex, const Vector& position);

enum class SharedDrawMaterial {
    MeshNormal,               // "__DmeMeshNormalMaterial"
    MeshWireframe,            // "__DmeMeshWireframeMaterial"
    Attachment,               // "__DmeAttachment"
    Joint,                    // "__DmeJoint"
    UtilWireframe,            // "__utilWireframe"
    UtilWireframeIgnoreZ,     // "__utilWireframeIgnoreZ"
    UtilVertexColor,          // "__utilVertexColor"
    UtilVertexColorIgnoreZ,   // "__utilVertexColorIgnoreZ"
    Count
};
// The class-wide material, made through the installed context on first use
// and held until SceneElements_ResetDraw; null without a context or when the
// context refuses (the next call tries again).
IMaterial* EnsureSharedDrawMaterial(SharedDrawMaterial which);
// Makes the four debug materials once.
void InitDebugRenderMaterials();

// Bumped by SceneElements_ResetDraw: static meshes cached under an older
// generation are dropped.
unsigned DrawGeneration();
// Drops the shared materials, the cached meshes (by generation) and the
// draw stacks' memory. A process reset hook.
void SceneElements_ResetDraw();

namespace DagDrawStack {
// False (nothing pushed) when the dag is already on the stack or the stack
// is kMaxDagWalkDepth deep: a file's loop must not draw for ever.
bool Push(const CDmeDag* dag, const CDmeTransform* transform);
void Pop();
int Count();
matrix3x4_t GetTopMatrix();
}  // namespace DagDrawStack

namespace ModelDrawStack {
void Push(CDmeModel* model);
void Pop();
CDmeModel* Top();
}  // namespace ModelDrawStack

// One 3x4 matrix per joint of the innermost model being drawn.
std::vector<matrix3x4_t>& SkinningMatrices();
