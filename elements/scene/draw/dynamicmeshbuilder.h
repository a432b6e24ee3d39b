// DynamicMeshBuilder: collects the vertices of one batch for the render
// context's dynamic mesh and makes the index pattern of its primitive type
// when it ends. Counts are clamped: a type whose formula goes negative for
// few vertices gives no indices, and quads use whole quads only.
#pragma once

#include <vector>

#include "foundation/mathlib.h"
#include "platform/materialsystem/rendercontext.h"

// Vertex and index counts of n primitives of a type (n clamped to 0).
void PrimitiveVertexIndexCounts(int primitive, int count, int& vertices, int& indices);
// Indices generated for v written vertices (never negative).
int PrimitiveIndexCount(int primitive, int vertexCount);

class DynamicMeshBuilder {
public:
    DynamicMeshBuilder(IMatRenderContext* context, int primitive) : m_context(context), m_primitive(primitive) {}

    RenderVertex& AddVertex() {
        m_vertices.emplace_back();
        return m_vertices.back();
    }
    void AddLine(const Vector& from, const Vector& to, uint32_t color);
    int VertexCount() const { return int(m_vertices.size()); }
    // Explicit indices replace the generated pattern.
    std::vector<int>& Indices() { return m_indices; }
    std::vector<RenderFlexVertex>& Flex() { return m_flex; }
    // Draws the batch (nothing for an empty one) and starts a new one.
    void End();

private:
    IMatRenderContext* m_context;
    int m_primitive;
    std::vector<RenderVertex> m_vertices;
    std::vector<int> m_indices;
    std::vector<RenderFlexVertex> m_flex;
};
