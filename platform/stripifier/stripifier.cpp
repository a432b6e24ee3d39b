// List order by meshoptimizer's FIFO-cache optimiser (after Sander, Nehab
// and Barczak 2007, "Fast triangle reordering for vertex locality and
// reduced overdraw"), which honours the cache size; strips by
// meshopt_stripify with restart markers, stitched here so that short strips
// can be set aside first.
#include "platform/stripifier/stripifier.h"

#include <algorithm>

#include <meshoptimizer.h>

namespace {

constexpr unsigned kRestart = 0xFFFFFFFFu;

size_t VertexCountOf(const std::vector<unsigned>& indices) {
    unsigned highest = 0;
    for (unsigned i : indices) highest = std::max(highest, i);
    return indices.empty() ? 0 : size_t(highest) + 1;
}

std::vector<uint16_t> Narrow(const std::vector<unsigned>& indices) {
    return std::vector<uint16_t>(indices.begin(), indices.end());
}

// Appends the triangles of one strip to a list, in their drawn winding.
void StripToList(const std::vector<unsigned>& strip, std::vector<unsigned>* list) {
    for (size_t k = 0; k + 2 < strip.size(); ++k) {
        unsigned a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (a == b || b == c || a == c) continue;
        if (k & 1) std::swap(a, b);
        list->insert(list->end(), {a, b, c});
    }
}

}  // namespace

bool Stripifier::GenerateStrips(const uint16_t* indices, size_t indexCount,
                                std::vector<PrimitiveGroup>* groups) const {
    if (!groups) return false;
    groups->clear();
    if (indexCount % 3 != 0 || (!indices && indexCount != 0)) return false;
    if (indexCount == 0) return true;

    std::vector<unsigned> triangles(indices, indices + indexCount);
    if (m_listsOnly) {
        std::vector<unsigned> ordered(indexCount);
        meshopt_optimizeVertexCacheFifo(ordered.data(), triangles.data(), indexCount, VertexCountOf(triangles),
                                        m_cacheSize);
        groups->push_back({PT_LIST, Narrow(ordered)});
        return true;
    }

    std::vector<unsigned> solid;
    solid.reserve(indexCount);
    for (size_t t = 0; t < indexCount; t += 3) {
        unsigned a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a != b && b != c && a != c) solid.insert(solid.end(), {a, b, c});
    }
    if (solid.empty()) return true;
    size_t vertexCount = VertexCountOf(solid);
    std::vector<unsigned> ordered(solid.size());
    meshopt_optimizeVertexCacheStrip(ordered.data(), solid.data(), solid.size(), vertexCount);
    std::vector<unsigned> restartStrip(meshopt_stripifyBound(solid.size()));
    restartStrip.resize(meshopt_stripify(restartStrip.data(), ordered.data(), ordered.size(), vertexCount, kRestart));

    std::vector<std::vector<unsigned>> strips;
    std::vector<unsigned> shortTriangles;
    std::vector<unsigned> current;
    auto closeStrip = [&] {
        if (current.size() >= 3) {
            if (current.size() - 2 < m_minStripSize)
                StripToList(current, &shortTriangles);
            else
                strips.push_back(current);
        }
        current.clear();
    };
    for (unsigned index : restartStrip) {
        if (index == kRestart)
            closeStrip();
        else
            current.push_back(index);
    }
    closeStrip();

    if (m_stitch && !strips.empty()) {
        std::vector<unsigned> joined = strips[0];
        for (size_t s = 1; s < strips.size(); ++s) {
            // Degenerate bridge: last index and the next strip's first index
            // each repeated, the last once more when that puts the next strip
            // at an even position, so it keeps its winding.
            unsigned last = joined.back();
            if (joined.size() % 2 == 1) joined.push_back(last);
            joined.push_back(last);
            joined.push_back(strips[s].front());
            joined.insert(joined.end(), strips[s].begin(), strips[s].end());
        }
        groups->push_back({PT_STRIP, Narrow(joined)});
    } else {
        for (const std::vector<unsigned>& strip : strips) groups->push_back({PT_STRIP, Narrow(strip)});
    }
    if (!shortTriangles.empty()) groups->push_back({PT_LIST, Narrow(shortTriangles)});
    return true;
}

float ComputeAverageCacheMissRatio(const uint32_t* indices, size_t indexCount, size_t vertexCount,
                                   unsigned cacheSize) {
    if (!indices || indexCount < 3 || vertexCount == 0) return 0.0f;
    indexCount -= indexCount % 3;
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return 0.0f;
    meshopt_VertexCacheStatistics stats =
        meshopt_analyzeVertexCache(indices, indexCount, vertexCount, cacheSize < 3 ? 3 : cacheSize, 0, 0);
    return stats.acmr;
}

float ComputeAverageCacheMissRatio(const uint16_t* indices, size_t indexCount, size_t vertexCount,
                                   unsigned cacheSize) {
    if (!indices) return 0.0f;
    std::vector<uint32_t> wide(indices, indices + indexCount);
    return ComputeAverageCacheMissRatio(wide.data(), wide.size(), vertexCount, cacheSize);
}
