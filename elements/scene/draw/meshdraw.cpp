// Drawing of meshes: static meshes cached per face set, the dynamic path for
// deltas, highlights and software skinning, wireframe and normals. Input
// comes from files, so every index is checked against the array it names.
#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/scene/dmematerial.h"
#include "elements/scene/draw/drawsettings.h"
#include "elements/scene/draw/drawstate.h"
#include "elements/scene/draw/dynamicmeshbuilder.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;

// Field lookups of one vertex state, done once so that per-vertex loops avoid repeated searches.
// An index of -1 or a null array marks a missing field. The arrays belong to the state, so this
// must not outlive it or a change to its fields.
struct StateFields {
    int positions = -1, normals = -1, texcoords = -1, colors = -1, balance = -1, speed = -1;
    const CUtlVector<Vector2D>* texcoordValues = nullptr;
    const CUtlVector<int>* texcoordIndices = nullptr;
    const CUtlVector<Color>* colorValues = nullptr;
    const CUtlVector<int>* colorIndices = nullptr;
    const CUtlVector<int>* positionIndices = nullptr;
    int positionCount = 0;

    explicit StateFields(const CDmeVertexDataBase* state) {
        positions = state->FindFieldIndex(FIELD_POSITION);
        normals = state->FindFieldIndex(FIELD_NORMAL);
        texcoords = state->FindFieldIndex(FIELD_TEXCOORD);
        colors = state->FindFieldIndex(FIELD_COLOR);
        balance = state->FindFieldIndex(FIELD_BALANCE);
        speed = state->FindFieldIndex(FIELD_MORPH_SPEED);
        texcoordValues = FieldValuesOf<Vector2D>(state, texcoords);
        texcoordIndices = texcoords >= 0 ? state->GetFieldIndices(texcoords) : nullptr;
        colorValues = FieldValuesOf<Color>(state, colors);
        colorIndices = colors >= 0 ? state->GetFieldIndices(colors) : nullptr;
        positionIndices = positions >= 0 ? state->GetFieldIndices(positions) : nullptr;
        positionCount = positions >= 0 ? state->GetFieldValueCount(positions) : 0;
    }
    int PositionOf(int vertex) const { return FieldValueIndex(positionIndices, vertex, positionCount); }
    // Flipping turns v = 0.25 into 0.75. A vertex without a usable coordinate gets (0, 0), flipped
    // or not.
    Vector2D TexcoordOf(int vertex, bool flip) const {
        const int t = texcoordValues ? FieldValueIndex(texcoordIndices, vertex, texcoordValues->Count()) : -1;
        if (t < 0) return Vector2D(0, 0);
        Vector2D uv = (*texcoordValues)[t];
        if (flip) uv.y = 1.0f - uv.y;
        return uv;
    }
    int TexcoordIndexOf(int vertex) const {
        return texcoordValues ? FieldValueIndex(texcoordIndices, vertex, texcoordValues->Count()) : -1;
    }
    // Leaves word untouched when it returns false, so the caller has to supply a colour of its
    // own.
    bool ColorOf(int vertex, uint32_t& word) const {
        const int c = colorValues ? FieldValueIndex(colorIndices, vertex, colorValues->Count()) : -1;
        if (c < 0) return false;
        word = ColorWord((*colorValues)[c]);
        return true;
    }
};

// The weight of a delta entry whose value is `value` of the bind state's
// field: x, or x + b(y − x) with the balance of the first vertex using the
// value, and with a speed s the lagged weight moved s of the way to it.
class DeltaWeight {
public:
    // Keeps a reference to fields, not a copy, so the StateFields must live as long as this
    // object.
    DeltaWeight(CDmeVertexDataBase* bind, const StateFields& fields, Vector2D current, Vector2D lagged)
        : m_bind(bind), m_fields(fields), m_current(current), m_lagged(lagged) {
        m_balanceValues = FieldValuesOf<float>(bind, fields.balance);
        m_balanceIndices = fields.balance >= 0 ? bind->GetFieldIndices(fields.balance) : nullptr;
        m_speedValues = FieldValuesOf<float>(bind, fields.speed);
        m_speedIndices = fields.speed >= 0 ? bind->GetFieldIndices(fields.speed) : nullptr;
    }
    bool HasBalance() const { return m_fields.balance >= 0; }
    // With a current weight of (1, 0), a lagged one of (0, 0) and a balance of 0.25, the blends
    // are 1 + 0.25 * (0 - 1) = 0.75 and 0. A speed of 0.5 then gives 0 + 0.5 * 0.75 = 0.375.
    float Of(int bindField, int value) const {
        float b = 0.0f, s = -1.0f;
        if (HasBalance() || m_fields.speed >= 0) {
            // Deltas are stored per field value while balance and speed are per vertex, so the
            // first vertex using the value stands for all that share it.
            const std::vector<int>& users = m_bind->GetVerticesUsingValue(bindField, value);
            if (!users.empty()) {
                b = Read(m_balanceValues, m_balanceIndices, users[0], 0.0f);
                if (m_speedValues) s = Read(m_speedValues, m_speedIndices, users[0], -1.0f);
            }
        }
        auto blend = [&](Vector2D w) { return HasBalance() ? w.x + b * (w.y - w.x) : w.x; };
        const float current = blend(m_current);
        // A negative speed marks missing speed data, and the current weight then applies at once.
        if (s < 0.0f) return current;
        const float lagged = blend(m_lagged);
        return lagged + s * (current - lagged);
    }

private:
    static float Read(const CUtlVector<float>* values, const CUtlVector<int>* indices, int vertex, float fallback) {
        const int i = values ? FieldValueIndex(indices, vertex, values->Count()) : -1;
        return i >= 0 ? (*values)[i] : fallback;
    }
    CDmeVertexDataBase* m_bind;
    const StateFields& m_fields;
    Vector2D m_current, m_lagged;
    const CUtlVector<float>* m_balanceValues = nullptr;
    const CUtlVector<int>* m_balanceIndices = nullptr;
    const CUtlVector<float>* m_speedValues = nullptr;
    const CUtlVector<int>* m_speedIndices = nullptr;
};

// Calls add(value index into the bind field, delta value) for each entry of
// a delta field whose index lies inside the bind field's values.
template <class T, class Add>
void ForEachDeltaEntry(const CDmeVertexDeltaData* delta, StandardFieldId_t id, int bindValueCount, Add add) {
    const int field = delta->FindFieldIndex(id);
    const CUtlVector<T>* values = FieldValuesOf<T>(delta, field);
    const CUtlVector<int>* indices = field >= 0 ? delta->GetFieldIndices(field) : nullptr;
    if (!values || !indices) return;
    // Values and indices may differ in length in a file; only pairs present in both are used.
    const int entries = std::min(values->Count(), indices->Count());
    for (int i = 0; i < entries; ++i) {
        const int target = (*indices)[i];
        if (target >= 0 && target < bindValueCount) add(target, (*values)[i]);
    }
}

IMaterial* FaceSetMaterial(const CDmeFaceSet* faceSet) {
    // Looked up by name each draw: the material system keeps what it read,
    // and a pointer held in the element would outlive its reset.
    const CDmeMaterial* material = CastElement<CDmeMaterial>(faceSet->GetMaterial());
    // Without a material element or with an empty name the result is null, which Draw passes on to
    // Bind.
    if (!material || !material->GetMaterialName() || !*material->GetMaterialName()) return nullptr;
    return MaterialSystem_Get()->FindMaterial(material->GetMaterialName());
}

// Triangle indices of every polygon of the face set, leaving out triangles
// with a corner outside the vertices.
std::vector<int> FaceSetTriangles(const CDmeVertexDataBase* state, const CDmeFaceSet* faceSet) {
    std::vector<int> triangles, scratch;
    const int vertexCount = state->GetVertexCount();
    int cursor = 0, first = 0, count = 0;
    while (faceSet->NextPolygon(cursor, first, count)) {
        scratch.clear();
        TriangulateFacePolygon(state, faceSet, first, scratch);
        for (size_t t = 0; t + 2 < scratch.size(); t += 3) {
            bool inside = true;
            for (size_t k = 0; k < 3; ++k) inside = inside && scratch[t + k] >= 0 && scratch[t + k] < vertexCount;
            if (inside) triangles.insert(triangles.end(), scratch.begin() + long(t), scratch.begin() + long(t) + 3);
        }
    }
    return triangles;
}

// Lines fitting the dynamic mesh's limits per batch; 0 when not even one fits.
int LinesPerBatch(IMatRenderContext* context) {
    // A line takes two vertices and two indices, so limits of 1000 vertices and 600 indices allow
    // min(500, 300) = 300 lines.
    return std::min(context->GetMaxDynamicVertices() / 2, context->GetMaxDynamicIndices() / 2);
}

}  // namespace

// Adds up the weighted deltas of all active delta states, in arrays indexed by the bind state's
// field values rather than by vertex. The return value tells only whether wrinkle data was found;
// false does not mean that the sums are empty or that no delta applied.
bool CDmeMesh::ComputeDeltaSums(MeshDeltaSums& sums) {
    sums = MeshDeltaSums();
    CDmeVertexData* bind = GetBindBaseState();
    if (!bind) return false;
    const StateFields fields(bind);
    const int positionCount = fields.positionCount;
    const int normalCount = fields.normals >= 0 ? bind->GetFieldValueCount(fields.normals) : 0;
    // Sized from the typed value arrays, so a field without them counts as zero and all its delta
    // entries fall outside the range and are skipped.
    const int texcoordCount = fields.texcoordValues ? fields.texcoordValues->Count() : 0;
    const int colorCount = fields.colorValues ? fields.colorValues->Count() : 0;
    sums.position.assign(size_t(positionCount), Vector(0, 0, 0));
    sums.normal.assign(size_t(normalCount), Vector(0, 0, 0));
    sums.texcoord.assign(size_t(texcoordCount), Vector2D(0, 0));
    sums.color.assign(size_t(colorCount), Vector4D(0, 0, 0, 0));
    // Wrinkle entries are addressed by texcoord value, hence the texcoord count here.
    sums.wrinkle.assign(size_t(texcoordCount), 0.0f);
    const bool flip = bind->GetFlipVCoordinates();

    for (int i = 0; i < GetDeltaStateCount(); ++i) {
        const CDmeVertexDeltaData* delta = GetDeltaState(i);
        if (!delta) continue;
        const Vector2D w = GetDeltaStateWeight(i), lagged = GetDeltaStateWeight(i, true);
        const DeltaWeight weight(bind, fields, w, lagged);
        // Lagged weights count as well, because a delta with a speed can still have an effect
        // after its current weight has dropped to zero. Without balance only x is used, so y is
        // not tested.
        const bool active = weight.HasBalance() ? (w.x > 0 || w.y > 0 || lagged.x > 0 || lagged.y > 0)
                                                : (w.x > 0 || lagged.x > 0);
        if (!active) continue;
        ForEachDeltaEntry<Vector>(delta, FIELD_POSITION, positionCount, [&](int p, const Vector& d) {
            sums.position[size_t(p)] += d * weight.Of(fields.positions, p);
        });
        ForEachDeltaEntry<Vector>(delta, FIELD_NORMAL, normalCount, [&](int n, const Vector& d) {
            sums.normal[size_t(n)] += d * weight.Of(fields.normals, n);
        });
        ForEachDeltaEntry<Vector2D>(delta, FIELD_TEXCOORD, texcoordCount, [&](int t, const Vector2D& d) {
            const float x = weight.Of(fields.texcoords, t);
            // The flipped base is 1 - v, so a delta must be subtracted from it: v = 0.25 with d =
            // 0.1 gives 0.75 - 0.1 = 0.65, the same as 1 - 0.35.
            sums.texcoord[size_t(t)] += Vector2D(d.x * x, (flip ? -d.y : d.y) * x);
        });
        ForEachDeltaEntry<Color>(delta, FIELD_COLOR, colorCount, [&](int c, const Color& d) {
            const float x = weight.Of(fields.colors, c);
            // Summed in floating point, so several deltas can add up past 255 without wrapping.
            sums.color[size_t(c)] = sums.color[size_t(c)] + Vector4D(d.r * x, d.g * x, d.b * x, d.a * x);
        });
        if (delta->FindFieldIndex(FIELD_WRINKLE) >= 0 && texcoordCount > 0) {
            sums.hasWrinkle = true;
            ForEachDeltaEntry<float>(delta, FIELD_WRINKLE, texcoordCount, [&](int t, float d) {
                sums.wrinkle[size_t(t)] += d * weight.Of(fields.texcoords, t);
            });
        }
    }
    return sums.hasWrinkle;
}

// Gives one colour per bind position, fading from white where nothing moves to the given colour at
// the largest displacement. It measures the length of the deltas themselves, not their current
// weights, so a delta at weight zero still shows. An empty result means that no highlight applies.
std::vector<uint32_t> CDmeMesh::ComputeDeltaHighlightColors(const Color& color) {
    std::vector<uint32_t> colors;
    CDmeVertexData* bind = GetBindBaseState();
    if (!bind) return colors;
    const int positionCount = StateFields(bind).positionCount;
    std::vector<float> h(size_t(positionCount), 0.0f);
    float a = 0.0f;
    for (int i = 0; i < GetDeltaStateCount(); ++i) {
        const CDmeVertexDeltaData* delta = GetDeltaState(i);
        if (!delta || !delta->GetRenderVerts()) continue;
        ForEachDeltaEntry<Vector>(delta, FIELD_POSITION, positionCount, [&](int p, const Vector& d) {
            // h keeps the longest delta of each position over all states, and a the longest of
            // all.
            h[size_t(p)] = std::max(h[size_t(p)], d.Length());
            a = std::max(a, h[size_t(p)]);
        });
    }
    // With no displacement at all there is nothing to scale by; returning here keeps the division
    // below away from zero.
    if (!(a > 0.0f)) return colors;
    colors.reserve(h.size());
    for (float value : h) {
        // Runs from 255 at value 0 to c at value a. For c = 20 at half the maximum, -235 * 0.5 +
        // 255 = 137.5, which is cut to 137.
        auto channel = [&](int c) { return int(float(c - 255) * value / a + 255.0f); };
        colors.push_back(ColorWord(channel(color.r), channel(color.g), channel(color.b), 255));
    }
    return colors;
}

// Picks a path for each face set: wireframe for draw type 2, the dynamic path when the vertices
// have to be worked out on the CPU, and otherwise a cached static mesh. The matrices are prepared
// once, before the loop, and shared by all face sets.
void CDmeMesh::Draw(const matrix3x4_t& world, CDmeDrawSettings* settings) {
    RenderContextRef context;
    CDmeVertexData* bind = GetBindBaseState();
    if (!context || !bind || !context->IsStudioRenderingAvailable()) return;
    const bool deltas = HasActiveDeltaStates();
    const int drawType = settings ? settings->GetDrawType() : 0;
    // Any of these needs vertices computed here, so the flag also forces software skinning.
    // Hardware skinning is left for plain static drawing.
    const bool dynamic = deltas || (settings && (settings->GetHighlightDeltas() || settings->GetNormals())) ||
                         drawType == 2;
    int matrixCount = 0;
    const matrix3x4_t* m = CDmeModel::PrepareSkinningMatrices(world, bind->HasSkinningData(), dynamic, &matrixCount);
    // Vertices skinned in software arrive already transformed, so the context must not weight them
    // a second time.
    context->SetNumBoneWeights(m ? 0 : bind->GetJointCount());

    // Entries go by face set position and the array only grows here, so indexing with i below
    // stays in range.
    if (m_FaceSetMeshCache.size() < size_t(GetFaceSetCount())) m_FaceSetMeshCache.resize(size_t(GetFaceSetCount()));
    const unsigned serial = MaterialSystem_Get()->GetRenderContextSerial();
    for (int i = 0; i < GetFaceSetCount(); ++i) {
        CDmeFaceSet* faceSet = GetFaceSet(i);
        if (!faceSet) continue;
        if (drawType == 2) {
            DrawWireframeFaceSet(faceSet, m, matrixCount, deltas, settings);
            continue;
        }
        context->Bind(FaceSetMaterial(faceSet));
        // Software matrices always lead here, even for draw type 3, since the static path could
        // not apply them. An unskinned mesh with draw type 3 goes on to the static mesh, without
        // deltas or highlights.
        if (m || ((drawType == 0 || drawType == 1) && dynamic)) {
            DrawDynamicFaceSet(faceSet, m, matrixCount, deltas, settings);
            continue;
        }
        FaceSetMeshCacheEntry& entry = m_FaceSetMeshCache[size_t(i)];
        // A cached mesh is good only for the context that made it and for the current draw
        // generation. Vertex data is not compared, so an entry otherwise stays in use until
        // ReleaseFaceSetMeshes clears it.
        const bool current = entry.valid && entry.contextSerial == serial && entry.drawGeneration == DrawGeneration();
        if (!current) {
            // Only a mesh made by this same context is destroyed through it, and this must happen
            // before the pointer is overwritten. A mesh from an earlier context is simply
            // forgotten.
            if (entry.valid && entry.contextSerial == serial && entry.mesh) context->DestroyStaticMesh(entry.mesh);
            entry.mesh = BuildStaticFaceSetMesh(faceSet);
            entry.contextSerial = serial;
            entry.drawGeneration = DrawGeneration();
            // A failed build leaves the entry invalid, so the next draw tries again.
            entry.valid = entry.mesh != nullptr;
        }
        if (entry.valid) context->DrawStaticMesh(entry.mesh);
    }
    // Puts back zero bone weights and an identity model matrix, so that later drawing does not
    // inherit this mesh's state.
    context->SetNumBoneWeights(0);
    context->MatrixMode(RENDER_MATRIX_MODEL);
    context->LoadIdentity();
}

// Builds the bind state in its own space; the matrices loaded at draw time place and skin it,
// which is why the mesh can be kept between frames. Every vertex goes in and the face set only
// chooses indices, so vertex numbers need no remapping.
IRenderStaticMesh* CDmeMesh::BuildStaticFaceSetMesh(CDmeFaceSet* faceSet) {
    RenderContextRef context;
    CDmeVertexData* bind = GetBindBaseState();
    if (!context || !bind) return nullptr;
    const StateFields fields(bind);
    const SkinnedVertexSource source(bind);
    const bool flip = bind->GetFlipVCoordinates();
    const int jointCount = bind->GetJointCount();
    std::vector<RenderVertex> vertices(size_t(bind->GetVertexCount()));
    for (int v = 0; v < bind->GetVertexCount(); ++v) {
        RenderVertex& out = vertices[size_t(v)];
        Vector p, n;
        Vector4D t;
        // Null matrices and null sums leave out skinning and deltas, which must not be baked into
        // a cached mesh.
        source.ComputeVertex(v, nullptr, 0, nullptr, p, n, t);
        SetRenderVertexPosition(out, p);
        out.normal[0] = n.x, out.normal[1] = n.y, out.normal[2] = n.z;
        out.tangent[0] = t.x, out.tangent[1] = t.y, out.tangent[2] = t.z, out.tangent[3] = t.w;
        const Vector2D uv = fields.TexcoordOf(v, flip);
        out.texcoord[0] = uv.x, out.texcoord[1] = uv.y;
        if (!fields.ColorOf(v, out.color)) out.color = kOpaqueWhite;
        const int a = fields.PositionOf(v);
        for (int k = 0; k < 4; ++k) {
            // Weights belong to the position value, not the vertex, so a vertex without a valid
            // position gets none.
            if (k < jointCount && a >= 0) {
                out.boneWeights[k] = bind->GetJointWeight(a, k);
                const int joint = bind->GetJointIndex(a, k);
                // The index has to fit in a byte, and 255 counts as no joint: 255, -1 and 300 all
                // become bone 0, while 254 is kept.
                out.boneIndices[k] = uint8_t(joint == 255 || joint < 0 || joint > 255 ? 0 : joint);
            } else {
                // A mesh without joints hangs fully on bone 0. Slots past the joint count and
                // vertices without a position get zero.
                out.boneWeights[k] = (k == 0 && jointCount == 0) ? 1.0f : 0.0f;
                out.boneIndices[k] = 0;
            }
        }
    }
    const std::vector<int> indices = FaceSetTriangles(bind, faceSet);
    return context->CreateStaticMesh(kElementMeshVertexFormat, "dmemesh", vertices.data(), int(vertices.size()),
                                     indices.data(), int(indices.size()));
}

// Recomputes every vertex on the CPU and draws the face set once. Base values come from the
// current state, while the sums and highlight colours are indexed by the bind state's values. The
// two may differ in size, so each lookup below is checked against the array it reads.
void CDmeMesh::DrawDynamicFaceSet(CDmeFaceSet* faceSet, const matrix3x4_t* m, int matrixCount, bool deltas,
                                  CDmeDrawSettings* settings) {
    RenderContextRef context;
    CDmeVertexData* state = GetCurrentState();
    if (!context || !state) return;
    std::vector<uint32_t> highlight;
    if (settings && settings->GetHighlightDeltas()) highlight = ComputeDeltaHighlightColors(settings->GetHighlightColor());
    MeshDeltaSums sums;
    if (deltas) ComputeDeltaSums(sums);
    // Null when no deltas are active, so that ComputeVertex is not handed the empty sums.
    const MeshDeltaSums* sumsUsed = deltas ? &sums : nullptr;

    const StateFields fields(state);
    const SkinnedVertexSource source(state);
    const bool flip = state->GetFlipVCoordinates();
    DynamicMeshBuilder mesh(context.Get(), RENDER_TRIANGLES);
    if (sums.hasWrinkle && fields.texcoordValues) {
        // One flex entry per vertex, in vertex order. Without wrinkle data the stream stays empty
        // and End passes null for it.
        mesh.Flex().resize(size_t(state->GetVertexCount()));
        for (int v = 0; v < state->GetVertexCount(); ++v) {
            const int t = fields.TexcoordIndexOf(v);
            if (t >= 0 && size_t(t) < sums.wrinkle.size()) mesh.Flex()[size_t(v)].wrinkle = sums.wrinkle[size_t(t)];
        }
    }
    for (int v = 0; v < state->GetVertexCount(); ++v) {
        RenderVertex& out = mesh.AddVertex();
        Vector p, n;
        Vector4D t;
        source.ComputeVertex(v, m, matrixCount, sumsUsed, p, n, t);
        SetRenderVertexPosition(out, p);
        out.normal[0] = n.x, out.normal[1] = n.y, out.normal[2] = n.z;
        out.tangent[0] = t.x, out.tangent[1] = t.y, out.tangent[2] = t.z, out.tangent[3] = t.w;
        Vector2D uv = fields.TexcoordOf(v, flip);
        const int ti = fields.TexcoordIndexOf(v);
        // Added after the flip, because the sums already carry the flipped sign.
        if (sumsUsed && ti >= 0 && size_t(ti) < sums.texcoord.size()) uv += sums.texcoord[size_t(ti)];
        out.texcoord[0] = uv.x, out.texcoord[1] = uv.y;
        const int a = fields.PositionOf(v);
        // The highlight takes priority over the mesh's own colours and goes by position value, so
        // all vertices sharing a position are coloured alike.
        if (!highlight.empty() && a >= 0 && size_t(a) < highlight.size())
            out.color = highlight[size_t(a)];
        else if (!fields.ColorOf(v, out.color))
            out.color = kOpaqueWhite;
    }
    mesh.Indices() = FaceSetTriangles(state, faceSet);
    // End would take an empty index list as a request for the generated pattern and join the
    // vertices in threes, so a face set without usable triangles must not reach it.
    if (!mesh.Indices().empty()) mesh.End();
    if (settings && settings->GetNormals()) DrawNormals(m, matrixCount, sumsUsed);
}

// Draws a blue line a quarter unit long from each vertex along its normal (for a unit normal),
// with the same matrices and deltas as the surface, so the lines follow the deformed mesh. It
// covers all vertices of the bind state, not just those of one face set.
void CDmeMesh::DrawNormals(const matrix3x4_t* m, int matrixCount, const MeshDeltaSums* sums) {
    RenderContextRef context;
    CDmeVertexData* bind = GetBindBaseState();
    if (!context || !bind) return;
    const CUtlVector<Vector>* normals = bind->GetNormalValues();
    if (!normals || normals->Count() == 0) return;
    const int perBatch = LinesPerBatch(context.Get());
    // A limit of zero means not even one line fits in a batch, so nothing can be drawn.
    if (perBatch <= 0) return;
    context->Bind(EnsureSharedDrawMaterial(SharedDrawMaterial::MeshNormal));
    const SkinnedVertexSource source(bind);
    DynamicMeshBuilder lines(context.Get(), RENDER_LINES);
    for (int v = 0; v < bind->GetVertexCount(); ++v) {
        Vector p, n;
        Vector4D t;
        source.ComputeVertex(v, m, matrixCount, sums, p, n, t);
        lines.AddLine(p, p + n * 0.25f, kOpaqueBlue);
        // Flushes as soon as the batch is full: with a limit of 300 lines, End runs at 600
        // vertices. The builder is then empty and the loop carries on; the last End draws the
        // remainder, or nothing if none is left.
        if (lines.VertexCount() / 2 >= perBatch) lines.End();
    }
    lines.End();
}

// Draws polygon outlines rather than triangles, so the inner edges made by triangulation do not
// show. Deltas and skinning are applied here, since the lines are built from finished positions.
void CDmeMesh::DrawWireframeFaceSet(CDmeFaceSet* faceSet, const matrix3x4_t* m, int matrixCount, bool deltas,
                                    CDmeDrawSettings* settings) {
    RenderContextRef context;
    CDmeVertexData* bind = GetBindBaseState();
    if (!context || !bind) return;
    const StateFields fields(bind);
    const int perBatch = LinesPerBatch(context.Get());
    if (perBatch <= 0) return;
    MeshDeltaSums sums;
    if (deltas) ComputeDeltaSums(sums);
    const SkinnedVertexSource source(bind);
    // Computed once per position value instead of once per corner, as many corners share a
    // position.
    std::vector<Vector> positions(size_t(fields.positionCount));
    for (int p = 0; p < fields.positionCount; ++p) {
        const Vector* offset = deltas && size_t(p) < sums.position.size() ? &sums.position[size_t(p)] : nullptr;
        positions[size_t(p)] = source.ComputePosition(p, m, matrixCount, offset);
    }
    context->Bind(EnsureSharedDrawMaterial(SharedDrawMaterial::MeshWireframe));
    Color color = settings ? settings->GetColor() : Color(0, 0, 0, 255);
    color.a = 255;
    const uint32_t word = ColorWord(color);
    const CUtlVector<int>& faces = faceSet->GetFaces();
    DynamicMeshBuilder lines(context.Get(), RENDER_LINES);
    // Goes from a face list entry to its vertex and on to that vertex's position value. A corner
    // without a valid position lands at the origin, which keeps the polygon's edge count intact.
    auto cornerPosition = [&](int faceIndex) {
        const int a = fields.PositionOf(faces[faceIndex]);
        return a >= 0 ? positions[size_t(a)] : Vector(0, 0, 0);
    };
    int cursor = 0, first = 0, count = 0;
    while (faceSet->NextPolygon(cursor, first, count)) {
        for (int k = 0; k < count; ++k) {
            // The modulo closes the outline: a polygon of four corners gives 0-1, 1-2, 2-3 and
            // 3-0.
            lines.AddLine(cornerPosition(first + k), cornerPosition(first + (k + 1) % count), word);
            if (lines.VertexCount() / 2 >= perBatch) lines.End();
        }
    }
    lines.End();
}

// Destroys the cached meshes that belong to the current context, including those of an older draw
// generation. Entries made by an earlier context are dropped without a destroy call. The cache
// ends up empty in every case, so the next Draw resizes it and rebuilds what it needs.
void CDmeMesh::ReleaseFaceSetMeshes() {
    IMatRenderContext* context = GetInstalledRenderContext();
    const unsigned serial = MaterialSystem_Get()->GetRenderContextSerial();
    for (FaceSetMeshCacheEntry& entry : m_FaceSetMeshCache)
        if (context && entry.valid && entry.mesh && entry.contextSerial == serial) context->DestroyStaticMesh(entry.mesh);
    m_FaceSetMeshCache.clear();
}
