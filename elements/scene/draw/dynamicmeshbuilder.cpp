/*
 * Collects vertices for one primitive type and hands them to the render context as a single
 * dynamic draw. Callers add vertices, may fill explicit indices or flex data, and then call End,
 * which generates the missing index pattern, draws and empties the builder for the next batch. The
 * counting functions give the sizes for a type, one from a primitive count and the other from the
 * vertices written.
 */
#include "elements/scene/draw/dynamicmeshbuilder.h"

#include <algorithm>

#include "elements/scene/draw/drawstate.h"

// For polygons and line loops count is the number of corners, not of primitives: a polygon of 5
// needs 5 vertices and 9 indices, three triangles. A strip of 10 triangles needs 12 vertices.
void PrimitiveVertexIndexCounts(int primitive, int count, int& vertices, int& indices) {
    const int n = std::max(count, 0);
    switch (primitive) {
        case RENDER_POINTS: vertices = n, indices = n; break;
        case RENDER_LINES: vertices = 2 * n, indices = 2 * n; break;
        case RENDER_TRIANGLES: vertices = 3 * n, indices = 3 * n; break;
        case RENDER_TRIANGLE_STRIP: vertices = n + 2, indices = n + 2; break;
        case RENDER_LINE_STRIP: vertices = n + 1, indices = 2 * n; break;
        case RENDER_LINE_LOOP: vertices = n, indices = 2 * n; break;
        case RENDER_POLYGON: vertices = n, indices = std::max(3 * n - 6, 0); break;
        case RENDER_QUADS: vertices = 4 * n, indices = 6 * n; break;
        case RENDER_NO_INDICES: vertices = n, indices = 0; break;
        default: vertices = n, indices = n; break;
    }
}

// Must agree with the patterns built in End, which reserves by this count. Quads round down: 7
// vertices hold one whole quad and give 6 indices.
int PrimitiveIndexCount(int primitive, int vertexCount) {
    const int v = std::max(vertexCount, 0);
    switch (primitive) {
        case RENDER_POINTS:
        case RENDER_NO_INDICES: return 0;
        case RENDER_LINE_STRIP: return std::max(2 * v - 2, 0);
        case RENDER_LINE_LOOP: return v >= 2 ? 2 * v : 0;
        case RENDER_POLYGON: return std::max(3 * v - 6, 0);
        case RENDER_QUADS: return (v / 4) * 6;
        default: return v;
    }
}

void DynamicMeshBuilder::AddLine(const Vector& from, const Vector& to, uint32_t color) {
    RenderVertex& a = AddVertex();
    SetRenderVertexPosition(a, from);
    // The colour has to be set before the second AddVertex, since growing the vector may move its
    // storage and leave this reference dangling.
    a.color = color;
    RenderVertex& b = AddVertex();
    SetRenderVertexPosition(b, to);
    b.color = color;
}

void DynamicMeshBuilder::End() {
    if (!m_context || m_vertices.empty()) {
        m_vertices.clear(), m_indices.clear(), m_flex.clear();
        return;
    }
    // Indices supplied by the caller are drawn as they stand, without a range check against the
    // vertices.
    if (m_indices.empty()) {
        const int v = VertexCount();
        const int count = PrimitiveIndexCount(m_primitive, v);
        m_indices.reserve(size_t(count));
        switch (m_primitive) {
            case RENDER_POINTS:
            case RENDER_NO_INDICES: break;
            case RENDER_LINE_STRIP:
                for (int i = 0; i + 1 < v; ++i) m_indices.push_back(i), m_indices.push_back(i + 1);
                break;
            // Four vertices give 0 1, 1 2, 2 3, 3 0, the modulo closing the loop. A single vertex
            // would only produce a line to itself, so it gives nothing.
            case RENDER_LINE_LOOP:
                if (v >= 2)
                    for (int i = 0; i < v; ++i) m_indices.push_back(i), m_indices.push_back((i + 1) % v);
                break;
            case RENDER_POLYGON:
                // A fan around vertex 0: five corners give 0 1 2, 0 2 3 and 0 3 4.
                for (int i = 1; i + 1 < v; ++i) m_indices.push_back(0), m_indices.push_back(i), m_indices.push_back(i + 1);
                break;
            case RENDER_QUADS:
                for (int q = 0; q + 3 < v; q += 4)
                    for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(q + k);
                break;
            default:
                for (int i = 0; i < v; ++i) m_indices.push_back(i);
                break;
        }
    }
    m_context->DrawDynamic(m_primitive, m_vertices.data(), VertexCount(), m_indices.data(), int(m_indices.size()),
                           m_flex.empty() ? nullptr : m_flex.data(), int(m_flex.size()));
    // Explicit indices are cleared too, so the next batch gets a generated pattern unless the
    // caller fills them again.
    m_vertices.clear(), m_indices.clear(), m_flex.clear();
}
