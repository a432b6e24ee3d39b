/*
 * Turns polygon faces into triangles, merges nearly equal normals, derives wrinkle values from
 * delta offsets and skins vertices for drawing. Vertex data is read in two steps: a per-vertex
 * index list picks an entry in a field's value list, and FieldValueIndex turns a bad index into
 * -1. NormalizeAndMergeNormals drives the merge: it normalises the base states, merges the bind
 * state, and with delta states present carries the resulting old-to-new map into them through
 * RemapDeltaNormals. SkinnedVertexSource stands apart from that: it looks up the fields once, then
 * blends joint matrices per position value and adds delta sums before transforming.
 */
#include "elements/scene/meshgeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"

namespace {

// Added to a length before dividing by it, so a zero vector stays zero instead of becoming NaN.
// The effect on a unit vector is negligible.
constexpr float kNormalEpsilon = 1.1920929e-7f;

// x and y products first, then z: the merge compares in this order.
float MergeDot(const Vector& a, const Vector& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

float Distance(const Vector& a, const Vector& b) {
    const Vector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Replaces a state's normals with the given values and per-vertex indices.
void ReplaceNormals(CDmeVertexDataBase* state, int field, const std::vector<Vector>& values,
                    const std::vector<int>& indices) {
    // The old values and indices go first, then room is made for the new count before values and
    // indices are written. The same field number is used after CreateField, so this relies on
    // "normals" keeping its place in the table. Pointers a caller holds to the old lists must not
    // be read after this call.
    state->RemoveAllFieldData(field);
    state->CreateField("normals", AT_VECTOR3_ARRAY);
    state->AddFieldValues(field, int(values.size()));
    if (!values.empty()) state->SetFieldValues(field, 0, int(values.size()), AT_VECTOR3, values.data());
    if (!indices.empty()) state->SetFieldIndices(field, 0, int(indices.size()), indices.data());
}

}  // namespace

// Gives -1 for a missing list, a vertex outside it, or an index outside the values. With indices
// {4, 0, 9} and 5 values, vertex 0 gives 4, while vertex 2 (index 9) and vertex 3 (past the end)
// both give -1.
int FieldValueIndex(const CUtlVector<int>* indices, int vertex, int valueCount) {
    if (!indices || vertex < 0 || vertex >= indices->Count()) return -1;
    const int value = (*indices)[vertex];
    return value >= 0 && value < valueCount ? value : -1;
}

// Returns the number of corners, not triangles, so firstIndex plus the result is the position of
// the closing -1 or the end of the list. Polygons with fewer than 3 corners still return their
// count but add no triangles. Results are appended: what outIndices already holds is kept.
int TriangulateFacePolygon(const CDmeVertexDataBase* vertexData, const CDmeFaceSet* faceSet, int firstIndex,
                           std::vector<int>& outIndices) {
    if (!faceSet || firstIndex < 0) return 0;
    const CUtlVector<int>& faces = faceSet->GetFaces();
    int n = 0;
    while (firstIndex + n < faces.Count() && faces[firstIndex + n] != -1) ++n;
    if (n < 3) return n;

    // Positions serve only to choose the fan's origin. Without them each corner counts as the
    // origin point, the sums are all 0 and the fan starts at corner 0.
    const int positionField = vertexData ? vertexData->FindFieldIndex(FIELD_POSITION) : -1;
    const CUtlVector<Vector>* positions = FieldValuesOf<Vector>(vertexData, positionField);
    const CUtlVector<int>* positionIndices = positionField >= 0 ? vertexData->GetFieldIndices(positionField) : nullptr;
    auto cornerPosition = [&](int corner) {
        if (!positions) return Vector(0, 0, 0);
        const int value = FieldValueIndex(positionIndices, faces[firstIndex + corner], positions->Count());
        return value >= 0 ? (*positions)[value] : Vector(0, 0, 0);
    };

    // The fan starts at the corner whose diagonals have the smallest total length. A triangle has
    // no diagonals, so it skips the search and keeps its corner order.
    int best = 0;
    if (n > 3) {
        float bestSum = 3.4028235e38f;
        // In a quad, corners 2 and 3 would measure the same two diagonals as corners 0 and 1, so
        // two candidates are enough.
        const int candidates = n == 4 ? 2 : n;
        for (int k = 0; k < candidates; ++k) {
            const Vector origin = cornerPosition(k);
            float sum = 0.0f;
            // Runs over the corners that are not neighbours of k, since the edges to k + 1 and k +
            // n - 1 belong to the polygon anyway. For n = 5 that is j = 2 and 3.
            for (int j = 2; j <= n - 2; ++j) sum += Distance(cornerPosition((k + j) % n), origin);
            // The strict comparison keeps the lowest corner on a tie, so equal diagonals give the
            // same split each time.
            if (sum < bestSum) bestSum = sum, best = k;
        }
    }
    outIndices.reserve(outIndices.size() + size_t(3 * (n - 2)));
    // With n = 4 and best = 1 the corners come out as (1, 2, 3) and (1, 3, 0). The modulo wraps
    // past the last corner and the winding of the polygon is kept.
    for (int t = 0; t < n - 2; ++t) {
        outIndices.push_back(faces[firstIndex + best]);
        outIndices.push_back(faces[firstIndex + (best + t + 1) % n]);
        outIndices.push_back(faces[firstIndex + (best + t + 2) % n]);
    }
    return n;
}

// Merges normals only among vertices that share a position value, so equal normals at different
// positions stay separate entries. The first normal met is kept as it is, not averaged, and later
// ones are compared with kept normals only. When the result is false the state is unchanged and
// remap is empty.
bool MergeNormalsByPosition(CDmeVertexDataBase* state, NormalRemap& remap, float cosine) {
    remap.clear();
    if (!state) return false;
    const int positionField = state->FindFieldIndex(FIELD_POSITION);
    const int normalField = state->FindFieldIndex(FIELD_NORMAL);
    if (positionField < 0 || normalField < 0) return false;
    const CUtlVector<Vector>* positions = FieldValuesOf<Vector>(state, positionField);
    const CUtlVector<Vector>* normals = FieldValuesOf<Vector>(state, normalField);
    const CUtlVector<int>* normalIndices = state->GetFieldIndices(normalField);
    if (!positions || !normals || !normalIndices) return false;

    const int vertexCount = normalIndices->Count();
    const int normalCount = normals->Count();
    std::vector<int> vertexNormal(size_t(vertexCount), -1);
    std::vector<Vector> merged;
    // A vertex whose normal index points nowhere keeps the origin normal.
    auto normalOf = [&](int v) {
        const int value = FieldValueIndex(normalIndices, v, normalCount);
        return value >= 0 ? (*normals)[value] : Vector(0, 0, 0);
    };
    for (int p = 0; p < positions->Count(); ++p) {
        // Kept normals from here on belong to position p. Starting the search at this index is
        // what stops a merge across positions.
        const size_t first = merged.size();
        for (int v : state->GetVerticesUsingValue(positionField, p)) {
            // The position index list can be longer than the normal index list, and such a vertex
            // has no slot in vertexNormal.
            if (v >= vertexCount) continue;
            const Vector n = normalOf(v);
            int found = -1;
            for (size_t j = first; j < merged.size(); ++j)
                if (MergeDot(merged[j], n) > cosine) {
                    found = int(j);
                    break;
                }
            if (found < 0) {
                found = int(merged.size());
                merged.push_back(n);
            }
            vertexNormal[size_t(v)] = found;
        }
    }
    // Vertices that no position value led to, for instance because their position index is out of
    // range, each get an entry of their own, unmerged.
    for (int v = 0; v < vertexCount; ++v)
        if (vertexNormal[size_t(v)] < 0) {
            vertexNormal[size_t(v)] = int(merged.size());
            merged.push_back(normalOf(v));
        }
    // Splitting by position can also make the list longer. A cube with 6 shared face normals has 8
    // positions with 3 normals each, so 24 entries against 6, and the state is left alone. This
    // test has to come before the first write.
    if (merged.size() >= size_t(normalCount)) return false;

    // One old normal can become several new ones, which is why the map holds lists. If old normal
    // 0 is used at two positions that keep it as entries 0 and 1, remap[0] is {0, 1}. It must be
    // built before ReplaceNormals discards the old indices.
    remap.assign(size_t(normalCount), {});
    for (int v = 0; v < vertexCount; ++v) {
        const int old = FieldValueIndex(normalIndices, v, normalCount);
        if (old < 0) continue;
        std::vector<int>& targets = remap[size_t(old)];
        if (std::find(targets.begin(), targets.end(), vertexNormal[size_t(v)]) == targets.end())
            targets.push_back(vertexNormal[size_t(v)]);
    }
    ReplaceNormals(state, normalField, merged, vertexNormal);
    return true;
}

namespace {

// Normals kept so far, bucketed in a dense grid over [-1, 1]³. Two vectors
// of length at most L with a·b > c are closer than h = sqrt(2L − 2c) (h
// carries a little slack for rounding). A kept normal is listed in every
// cell that comes within h of it, at most 2 per axis as cells are 2h wide,
// so a lookup reads its own cell only. Cells list kept normals in
// ascending order: the first match is the smallest index, as the scan
// finds it. Few normals are kept compared with those looked up, so the
// copies cost little.
class NormalGrid {
public:
    // The reach follows from |a - b|² = |a|² + |b|² - 2a·b. For a cosine of 0.5 it is about 1.0,
    // so cells are about 2.0 wide and there are 3 per axis. The lower limit on the cell size holds
    // the grid to 66 cells per axis, 287496 in all.
    explicit NormalGrid(float cosine) {
        const double lengthSquared = 1.0 + 1e-5;
        const double reach = std::sqrt(2.0 * lengthSquared - 2.0 * double(cosine) + 1e-5);
        // Fewer, larger cells for tight angles: still correct, and the grid stays small.
        const double cell = std::max(2.0 * reach, 2.0 / 64.0);
        m_inverseCell = 1.0 / cell;
        m_reachInCells = reach * m_inverseCell;
        m_dim = int(std::ceil(2.0 * kExtent / cell)) + 1;
        const size_t cells = size_t(m_dim) * size_t(m_dim) * size_t(m_dim);
        m_heads.assign(cells, -1);
        m_tails.assign(cells, -1);
    }
    // The reach is valid only for vectors no longer than the limit used in the constructor. With a
    // cosine of 0.5, (2, 0, 0) and (0.3, 0, 0) have a dot product of 0.6 but lie 1.7 apart, beyond
    // the reach of about 1.0, so a lookup could miss the match. The negated comparison also turns
    // NaN away. Values that fail go through the plain scan.
    static bool Applies(float cosine, const CUtlVector<Vector>& values) {
        if (!(cosine > 0.0f)) return false;
        for (const Vector& v : values)
            if (!(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z <= 1.0 + 1e-5)) return false;
        return true;
    }
    int FindFirst(const Vector& n, float cosine) const {
        const size_t cell = Cell(Coordinate(n.x), Coordinate(n.y), Coordinate(n.z));
        // Four slots at a time (empty slots hold the zero normal, which
        // matches nothing as c > 0); the lanes compute exactly MergeDot.
#if defined(__SSE2__)
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
        const __m128 c = _mm_set1_ps(cosine);
        for (int chunk = m_heads[cell]; chunk >= 0; chunk = m_next[size_t(chunk)]) {
            const Chunk& entries = m_chunks[size_t(chunk)];
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(entries.x), nx),
                                                     _mm_mul_ps(_mm_load_ps(entries.y), ny)),
                                          _mm_mul_ps(_mm_load_ps(entries.z), nz));
            const int hits = _mm_movemask_ps(_mm_cmpgt_ps(dot, c));
            // The lowest set bit is the first matching slot, and slots fill in ascending order of
            // index. A mask of binary 1100 returns slot 2, not 3.
            if (hits) return entries.index[__builtin_ctz(unsigned(hits))];
        }
#else
        for (int chunk = m_heads[cell]; chunk >= 0; chunk = m_next[size_t(chunk)]) {
            const Chunk& entries = m_chunks[size_t(chunk)];
            for (int k = 0; k < kChunkEntries; ++k)
                if (MergeDot(Vector(entries.x[k], entries.y[k], entries.z[k]), n) > cosine) return entries.index[k];
        }
#endif
        return -1;
    }
    // Indices must be added in ascending order, as FindFirst takes the first match in a cell for
    // the smallest one. At 2 cells per axis a normal is stored at most 8 times.
    void Add(const Vector& n, int index) {
        int cx[3], cy[3], cz[3];
        const int nx = Span(n.x, cx), ny = Span(n.y, cy), nz = Span(n.z, cz);
        for (int a = 0; a < nx; ++a)
            for (int b = 0; b < ny; ++b)
                for (int c = 0; c < nz; ++c) AddToCell(Cell(cx[a], cy[b], cz[c]), n, index);
    }

private:
    // Slightly more than the longest component Applies lets through, so the offset position of a
    // stored or looked-up normal stays above 0.
    static constexpr double kExtent = 1.001;
    static constexpr int kChunkEntries = 4;
    // Positions are offset to be positive: truncation is the floor.
    double Position(float x) const { return (double(x) + kExtent) * m_inverseCell; }
    int Coordinate(float x) const { return std::min(std::max(int(Position(x)), 0), m_dim - 1); }
    // The cells along one axis that a point within h of x can lie in: those
    // meeting [x − h, x + h]. Below 0 truncation rounds up, which the clamp
    // to 0 makes harmless.
    int Span(float x, int* out) const {
        // With a reach of half a cell, position 3.7 covers 3.2 to 4.2 and gives cells 3 and 4.
        // When the minimum cell size applies the reach is smaller, and one cell is often enough.
        const double position = Position(x);
        const int low = std::max(int(position - m_reachInCells), 0);
        const int high = std::min(int(position + m_reachInCells), m_dim - 1);
        int count = 0;
        for (int i = low; i <= high && count < 3; ++i) out[count++] = i;
        return count;
    }
    size_t Cell(int x, int y, int z) const { return (size_t(x) * size_t(m_dim) + size_t(y)) * size_t(m_dim) + size_t(z); }
    void AddToCell(size_t cell, const Vector& n, int index) {
        int& tail = m_tails[cell];
        // A full or missing tail gets a new chunk. The three per-chunk vectors grow together, so
        // one number addresses all of them.
        if (tail < 0 || m_count[size_t(tail)] == kChunkEntries) {
            const int added = int(m_chunks.size());
            m_chunks.emplace_back();
            m_next.push_back(-1);
            m_count.push_back(0);
            // The old tail must be linked to the new chunk before tail, a reference into m_tails,
            // is overwritten below.
            if (tail < 0)
                m_heads[cell] = added;
            else
                m_next[size_t(tail)] = added;
            tail = added;
        }
        // Taken only now because emplace_back can move the chunks, which would leave an earlier
        // reference dangling.
        Chunk& chunk = m_chunks[size_t(tail)];
        const int slot = m_count[size_t(tail)]++;
        chunk.x[slot] = n.x;
        chunk.y[slot] = n.y;
        chunk.z[slot] = n.z;
        chunk.index[slot] = index;
    }

    // One cache line of four kept normals, by component.
    struct alignas(64) Chunk {
        // The three component arrays start at bytes 0, 16 and 32 of an aligned chunk, which meets
        // the 16-byte alignment _mm_load_ps requires. Reordering the members or changing
        // kChunkEntries affects that load.
        float x[kChunkEntries] = {};
        float y[kChunkEntries] = {};
        float z[kChunkEntries] = {};
        int index[kChunkEntries] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    };
    // The reach measured in cells is 0.5, or less when the minimum cell size applies.
    double m_inverseCell = 1.0, m_reachInCells = 1.0;
    int m_dim = 1;
    // Per cell its first and last chunk, -1 when empty.
    std::vector<int> m_heads;
    std::vector<int> m_tails;
    std::vector<Chunk> m_chunks;
    std::vector<int> m_next;   // per chunk: the cell's next chunk, -1 at the end
    std::vector<int> m_count;  // per chunk: slots in use
};

// Merges over the whole value list without regard to position. Each normal takes the first kept
// one it matches, and both branches choose the same one. With a cosine of 0.9, the normals (1, 0,
// 0), (0, 1, 0) and (0.995, 0.0998, 0) give the map {0, 1, 0} and two kept values. A zero normal
// matches nothing when the cosine is positive, so it is kept.
bool MergeNormalValuesImpl(CDmeVertexDataBase* state, float cosine, bool allowGrid) {
    if (!state) return false;
    const int normalField = state->FindFieldIndex(FIELD_NORMAL);
    if (normalField < 0) return false;
    const CUtlVector<Vector>* normals = FieldValuesOf<Vector>(state, normalField);
    const CUtlVector<int>* normalIndices = state->GetFieldIndices(normalField);
    if (!normals || !normalIndices) return false;

    const int normalCount = normals->Count();
    std::vector<int> map(size_t(normalCount), -1);
    std::vector<Vector> merged;
    if (allowGrid && NormalGrid::Applies(cosine, *normals)) {
        NormalGrid grid(cosine);
        for (int i = 0; i < normalCount; ++i) {
            const Vector& n = (*normals)[i];
            int found = grid.FindFirst(n, cosine);
            if (found < 0) {
                found = int(merged.size());
                merged.push_back(n);
                // found grows by one with each kept normal, which gives the grid the ascending
                // order it needs.
                grid.Add(n, found);
            }
            map[size_t(i)] = found;
        }
    } else {
        for (int i = 0; i < normalCount; ++i) {
            const Vector& n = (*normals)[i];
            int found = -1;
            for (size_t j = 0; j < merged.size(); ++j)
                if (MergeDot(merged[j], n) > cosine) {
                    found = int(j);
                    break;
                }
            if (found < 0) {
                found = int(merged.size());
                merged.push_back(n);
            }
            map[size_t(i)] = found;
        }
    }
    // No normal was folded into another, so the state is left untouched and the caller is told so.
    if (merged.size() >= size_t(normalCount)) return false;

    // Indices pointing nowhere stay as they were: there is nothing to remap.
    std::vector<int> indices(normalIndices->Base(), normalIndices->Base() + normalIndices->Count());
    // The indices are a copy, since ReplaceNormals clears the state's own list before it writes.
    // An index at or above normalCount is also above the new, smaller count, so it still points
    // nowhere.
    for (int& index : indices)
        if (index >= 0 && index < normalCount) index = map[size_t(index)];
    ReplaceNormals(state, normalField, merged, indices);
    return true;
}

}  // namespace

bool MergeNormalValues(CDmeVertexDataBase* state, float cosine) { return MergeNormalValuesImpl(state, cosine, true); }
bool MergeNormalValuesByScan(CDmeVertexDataBase* state, float cosine) {
    return MergeNormalValuesImpl(state, cosine, false);
}

// A delta lists offsets sparsely: value i belongs to the bind normal named by index i. An offset
// is copied to each normal its old one was split into. The map must come from a successful merge
// of the bind state, as an old index outside it loses its offset and an empty map would clear the
// field.
void RemapDeltaNormals(CDmeVertexDeltaData* delta, const NormalRemap& remap) {
    if (!delta) return;
    const int field = delta->FindFieldIndex(FIELD_NORMAL);
    if (field < 0) return;
    const CUtlVector<Vector>* values = FieldValuesOf<Vector>(delta, field);
    const CUtlVector<int>* indices = delta->GetFieldIndices(field);
    if (!values || !indices) return;

    // The size of the new normal list is not passed in, so the largest target plus one stands in
    // for it.
    size_t newCount = 0;
    for (const std::vector<int>& targets : remap)
        for (int k : targets) newCount = std::max(newCount, size_t(k) + 1);
    std::vector<bool> used(newCount, false);
    std::vector<Vector> keptValues;
    std::vector<int> keptIndices;
    const int entries = std::min(values->Count(), indices->Count());
    for (int i = 0; i < entries; ++i) {
        const int old = (*indices)[i];
        if (old < 0 || size_t(old) >= remap.size()) continue;
        for (int k : remap[size_t(old)]) {
            // When several old normals were merged into one, the first offset wins and the others
            // are dropped, not summed. With the map {{0, 2}, {0}} and offsets A and B for normals
            // 0 and 1, A goes to 0 and 2 and B is discarded.
            if (k < 0 || used[size_t(k)]) continue;
            used[size_t(k)] = true;
            keptValues.push_back((*values)[i]);
            keptIndices.push_back(k);
        }
    }
    delta->RemoveAllFieldData(field);
    delta->CreateField("normals", AT_VECTOR3_ARRAY);
    delta->AddFieldValues(field, int(keptValues.size()));
    if (!keptValues.empty()) {
        delta->SetFieldValues(field, 0, int(keptValues.size()), AT_VECTOR3, keptValues.data());
        delta->SetFieldIndices(field, 0, int(keptIndices.size()), keptIndices.data());
    }
}

void CDmeMesh::NormalizeBaseStateNormals() {
    for (int s = 0; s < GetBaseStateCount(); ++s) {
        CDmeVertexData* state = GetBaseState(s);
        if (!state) continue;
        const int field = state->FindFieldIndex(FIELD_NORMAL);
        const CUtlVector<Vector>* normals = FieldValuesOf<Vector>(state, field);
        if (!normals || normals->Count() == 0) continue;
        // Works on a copy and writes it back through SetFieldValues. Count and order stay the
        // same, so the indices remain valid.
        std::vector<Vector> normalised(normals->Base(), normals->Base() + normals->Count());
        for (Vector& n : normalised) n = n * (1.0f / (n.Length() + kNormalEpsilon));
        state->SetFieldValues(field, 0, int(normalised.size()), AT_VECTOR3, normalised.data());
    }
}

// Normalising comes first because a dot product equals the cosine of the angle only for unit
// vectors. The bind state decides whether anything else happens: if none of its normals merge, the
// other base states are not merged either.
void CDmeMesh::NormalizeAndMergeNormals(float cosine) {
    NormalizeBaseStateNormals();
    CDmeVertexData* bind = GetBindBaseState();
    if (!bind) return;
    if (GetDeltaStateCount() > 0) {
        NormalRemap remap;
        if (!MergeNormalsByPosition(bind, remap, cosine)) return;
        // Delta indices refer to the bind state's normals, which have just been renumbered.
        // Without this step the offsets would land on the wrong normals.
        for (int d = 0; d < GetDeltaStateCount(); ++d) RemapDeltaNormals(GetDeltaState(d), remap);
        // The maps of the other base states are thrown away, as only the bind state's numbering
        // matters to the deltas.
        NormalRemap scratch;
        for (int s = 0; s < GetBaseStateCount(); ++s)
            if (CDmeVertexData* state = GetBaseState(s); state && state != bind)
                MergeNormalsByPosition(state, scratch, cosine);
        return;
    }
    if (!MergeNormalValues(bind, cosine)) return;
    for (int s = 0; s < GetBaseStateCount(); ++s)
        if (CDmeVertexData* state = GetBaseState(s); state && state != bind) MergeNormalValues(state, cosine);
}

// Each wrinkle value is the length of a position offset relative to the longest one, times the
// scale: with a scale of 2 and a longest offset of 4, an offset of length 1 gives 0.5. Values are
// keyed by the bind state's texture coordinate index, not by position. If a wrinkle field already
// exists nothing is done, so a second call with another scale has no effect.
void CDmeVertexDeltaData::ComputeWrinkleData(float wrinkleScale, CDmeVertexData* bind) {
    const int positionField = FindFieldIndex(FIELD_POSITION);
    const int bindTexcoordField = bind ? bind->FindFieldIndex(FIELD_TEXCOORD) : -1;
    const int bindPositionField = bind ? bind->FindFieldIndex(FIELD_POSITION) : -1;
    if (positionField < 0 || bindTexcoordField < 0 || FindFieldIndex(FIELD_WRINKLE) >= 0) return;
    const int wrinkle = CreateField("wrinkle", AT_FLOAT_ARRAY);
    if (wrinkle < 0) return;
    RemoveAllFieldData(wrinkle);
    // A zero scale, or below a delta that moves nothing, leaves the wrinkle field present but
    // empty. The second test also prevents a division by zero.
    if (wrinkleScale == 0.0f) return;
    const float maxLength = GetMaxPositionLength();
    if (maxLength == 0.0f) return;
    const double factor = double(wrinkleScale) / double(maxLength);
    // Creating a field can renumber the table.
    const int offsetField = FindFieldIndex(FIELD_POSITION);
    const int wrinkleField = FindFieldIndex(FIELD_WRINKLE);
    if (offsetField < 0 || wrinkleField < 0) return;

    const CUtlVector<Vector>* offsets = FieldValuesOf<Vector>(this, offsetField);
    const CUtlVector<int>* offsetIndices = GetFieldIndices(offsetField);
    const CUtlVector<int>* bindTexcoordIndices = bind->GetFieldIndices(bindTexcoordField);
    const int texcoordCount = bind->GetFieldValueCount(bindTexcoordField);
    if (!offsets || !offsetIndices || !bindTexcoordIndices || bindPositionField < 0 || texcoordCount <= 0) return;
    std::vector<bool> used(size_t(texcoordCount), false);
    const int entries = std::min(offsets->Count(), offsetIndices->Count());
    for (int i = 0; i < entries; ++i) {
        const float amount = float(double((*offsets)[i].Length()) * factor);
        // Goes from the moved bind position to the vertices that use it, and from those to their
        // texture coordinates. A position on a seam can therefore write several values.
        for (int v : bind->GetVerticesUsingValue(bindPositionField, (*offsetIndices)[i])) {
            const int t = FieldValueIndex(bindTexcoordIndices, v, texcoordCount);
            // A texture coordinate shared by several positions keeps the amount of the first
            // offset that reaches it.
            if (t < 0 || used[size_t(t)]) continue;
            used[size_t(t)] = true;
            const int k = AddFieldValues(wrinkleField, 1);
            if (k < 0) return;
            SetFieldIndices(wrinkleField, k, 1, &t);
            SetFieldValues(wrinkleField, k, 1, AT_FLOAT, &amount);
        }
    }
}

// With fewer than two joints or no weights, the first joint's matrix is taken whole and its weight
// ignored, with identity as the fallback for a bad index. Otherwise bad joints are skipped and the
// remaining weights are not rescaled: weights 0.75 and 0.25 with the second joint invalid give
// 0.75 times the first matrix.
void SkinBlendMatrix(int jointCount, const float* weights, const int* jointIndices, const matrix3x4_t* matrices,
                     int matrixCount, matrix3x4_t& out) {
    auto valid = [&](int k) { return jointIndices && jointIndices[k] >= 0 && jointIndices[k] < matrixCount; };
    if (jointCount < 2 || !weights) {
        if (matrices && jointCount >= 1 && valid(0))
            out = matrices[jointIndices[0]];
        else if (matrices && jointCount < 1 && matrixCount > 0)
            out = matrices[0];
        else
            Mat34_SetIdentity(out);
        return;
    }
    float* o = out.Base();
    for (int e = 0; e < 12; ++e) o[e] = 0.0f;
    if (!matrices) return;
    for (int k = 0; k < jointCount; ++k) {
        if (!valid(k)) continue;
        const float* m = matrices[jointIndices[k]].Base();
        for (int e = 0; e < 12; ++e) o[e] += weights[k] * m[e];
    }
}

// Looks the fields up once so that the per-vertex calls need no search. It keeps pointers into the
// vertex data, so the data must outlive this object, and the object must be built again after
// fields are replaced.
SkinnedVertexSource::SkinnedVertexSource(const CDmeVertexDataBase* vertexData) : m_data(vertexData) {
    if (!vertexData) return;
    const int positionField = vertexData->FindFieldIndex(FIELD_POSITION);
    const int normalField = vertexData->FindFieldIndex(FIELD_NORMAL);
    const int tangentField = vertexData->FindFieldIndex(FIELD_TANGENT);
    m_positions = FieldValuesOf<Vector>(vertexData, positionField);
    m_positionIndices = positionField >= 0 ? vertexData->GetFieldIndices(positionField) : nullptr;
    m_normals = FieldValuesOf<Vector>(vertexData, normalField);
    m_normalIndices = normalField >= 0 ? vertexData->GetFieldIndices(normalField) : nullptr;
    m_tangents = FieldValuesOf<Vector4D>(vertexData, tangentField);
    m_tangentIndices = tangentField >= 0 ? vertexData->GetFieldIndices(tangentField) : nullptr;
    m_hasNormals = m_normals && m_normals->Count() > 0;
    m_hasTangents = m_tangents && m_tangents->Count() > 0;
    m_jointCount = vertexData->GetJointCount();
    // Counts the weights of all positions together. BlendMatrix uses it to find how many are left
    // for one position.
    m_weightCount = std::max(vertexData->GetFieldValueCount(vertexData->FindFieldIndex(FIELD_JOINT_WEIGHTS)), 0);
    m_skinned = vertexData->HasSkinningData() && m_jointCount > 0;
}

void SkinnedVertexSource::BlendMatrix(int positionValue, const matrix3x4_t* matrices, int matrixCount,
                                      matrix3x4_t& out) const {
    if (!matrices || matrixCount <= 0) {
        Mat34_SetIdentity(out);
        return;
    }
    if (!m_skinned) {
        out = matrices[0];
        return;
    }
    // A single joint moves the vertex rigidly: SkinBlendMatrix ignores the weight for one joint
    // and gives identity if the index is out of range.
    if (m_jointCount == 1) {
        const int joint = m_data->GetJointIndex(positionValue, 0);
        const float weight = m_data->GetJointWeight(positionValue, 0);
        SkinBlendMatrix(1, &weight, &joint, matrices, matrixCount, out);
        return;
    }
    // The weighted sum, without a buffer per vertex: a file's "jointCount"
    // can be any number, and influences past the weights add nothing.
    float* o = out.Base();
    for (int e = 0; e < 12; ++e) o[e] = 0.0f;
    // Weights are stored jointCount per position. With 10 weights and 4 joints, position 2 has 10
    // - 8 = 2 left and uses two influences; position 3 has -2 and uses none, which leaves a zero
    // matrix. The product is taken in 64 bits because a large joint count could overflow an int.
    const int64_t remaining = int64_t(m_weightCount) - int64_t(std::max(positionValue, 0)) * m_jointCount;
    const int influences = int(std::max<int64_t>(std::min<int64_t>(m_jointCount, remaining), 0));
    for (int k = 0; k < influences; ++k) {
        const int joint = m_data->GetJointIndex(positionValue, k);
        if (joint < 0 || joint >= matrixCount) continue;
        const float weight = m_data->GetJointWeight(positionValue, k);
        const float* m = matrices[joint].Base();
        for (int e = 0; e < 12; ++e) o[e] += weight * m[e];
    }
}

// Takes a position value index, not a vertex. The offset is added before the transform, so it
// turns and scales with the joints. An index out of range starts from the origin.
Vector SkinnedVertexSource::ComputePosition(int positionValue, const matrix3x4_t* matrices, int matrixCount,
                                            const Vector* offset) const {
    Vector p(0, 0, 0);
    if (m_positions && positionValue >= 0 && positionValue < m_positions->Count()) p = (*m_positions)[positionValue];
    if (offset) p += *offset;
    matrix3x4_t s;
    BlendMatrix(positionValue, matrices, matrixCount, s);
    return Mat34_VectorTransform(s, p);
}

void SkinnedVertexSource::ComputeVertex(int vertex, const matrix3x4_t* matrices, int matrixCount,
                                        const MeshDeltaSums* sums, Vector& position, Vector& normal,
                                        Vector4D& tangent) const {
    // Position, normal and tangent have separate indices for the same vertex, but the joints are
    // looked up by the position's. The one blended matrix then serves all three.
    const int a = FieldValueIndex(m_positionIndices, vertex, m_positions ? m_positions->Count() : 0);
    matrix3x4_t s;
    BlendMatrix(a, matrices, matrixCount, s);
    Vector p = a >= 0 ? (*m_positions)[a] : Vector(0, 0, 0);
    // The sums are indexed by field value and may be shorter than the field; values past their end
    // get no offset.
    if (sums && a >= 0 && size_t(a) < sums->position.size()) p += sums->position[size_t(a)];
    position = Mat34_VectorTransform(s, p);

    // This default stays, unrotated, when the data has no normals. If normals exist but the
    // vertex's index is bad, the result is a zero vector instead.
    normal = Vector(0, 0, 1);
    if (m_hasNormals) {
        const int ni = FieldValueIndex(m_normalIndices, vertex, m_normals->Count());
        Vector n = ni >= 0 ? (*m_normals)[ni] : Vector(0, 0, 0);
        if (sums && ni >= 0 && size_t(ni) < sums->normal.size()) n += sums->normal[size_t(ni)];
        // Rotated without translation, as a normal is a direction. Delta sums and blended matrices
        // both change its length, so it is normalised again afterwards.
        const Vector r = Mat34_VectorRotate(s, n);
        normal = r * (1.0f / (r.Length() + kNormalEpsilon));
    }
    tangent = Vector4D(1, 0, 0, 1);
    if (m_hasTangents) {
        const int ti = FieldValueIndex(m_tangentIndices, vertex, m_tangents->Count());
        // Delta sums are not applied to tangents. The w component is passed through unchanged, and
        // a bad index gives zero in all four components.
        const Vector4D t = ti >= 0 ? (*m_tangents)[ti] : Vector4D(0, 0, 0, 0);
        const Vector r = Mat34_VectorRotate(s, Vector(t.x, t.y, t.z));
        const Vector d = r * (1.0f / (r.Length() + kNormalEpsilon));
        tangent = Vector4D(d.x, d.y, d.z, t.w);
    }
}
