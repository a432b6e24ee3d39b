/*
 * Turns the two extremes of a box into eight corners placed by origin and angles, then draws them
 * as one batch of lines in a single colour. It loads no matrix of its own, so the context's
 * current one still applies.
 */
#include "elements/scene/draw/debugbox.h"

#include "elements/scene/draw/drawstate.h"
#include "elements/scene/draw/dynamicmeshbuilder.h"

void DrawDebugOrientedBox(const Vector& origin, const QAngle& angles, const Vector& minimum, const Vector& maximum,
                          const Color& color, IMaterial* material, bool ignoreZ) {
    RenderContextRef context;
    if (!context) return;
    InitDebugRenderMaterials();
    if (!material)
        material = EnsureSharedDrawMaterial(ignoreZ ? SharedDrawMaterial::UtilWireframeIgnoreZ
                                                    : SharedDrawMaterial::UtilWireframe);
    matrix3x4_t frame;
    Mat34_FromAngles(angles, origin, frame);
    Vector corners[8];
    // Each bit of i picks the maximum on one axis: i = 5 (binary 101) gives maximum x, minimum y
    // and maximum z.
    for (int i = 0; i < 8; ++i) {
        const Vector local((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y,
                           (i & 4) ? maximum.z : minimum.z);
        corners[i] = Mat34_VectorTransform(frame, local);
    }
    context->Bind(material);
    DynamicMeshBuilder lines(context.Get(), RENDER_LINES);
    const uint32_t word = ColorWord(color);
    // Corners differing in one bit share an edge.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) lines.AddLine(corners[i], corners[i | bit], word);
    lines.End();
}
