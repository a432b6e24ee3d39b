// Triangle stripifier for the optimised-mesh writer: turns an indexed
// triangle list into primitive groups, either one list reordered for a
// post-transform vertex cache or triangle strips. Every input triangle comes
// out exactly once with its winding kept (strips alternate as usual: the
// triangle starting at an odd position is read as (i+1, i, i+2)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum PrimType { PT_LIST = 0, PT_STRIP = 1 };

struct PrimitiveGroup {
    PrimType type = PT_LIST;
    std::vector<uint16_t> indices;
};

class Stripifier {
public:
    // Entries of the post-transform vertex cache that the list order is
    // tuned for (values below 3 count as 3).
    void SetCacheSize(unsigned cacheSize) { m_cacheSize = cacheSize < 3 ? 3 : cacheSize; }
    // Strip mode: join all strips into one with degenerate triangles, or
    // give one group per strip.
    void SetStitchStrips(bool stitch) { m_stitch = stitch; }
    // Strip mode: strips of fewer triangles go into a trailing list group.
    void SetMinStripSize(unsigned triangles) { m_minStripSize = triangles; }
    void SetListsOnly(bool listsOnly) { m_listsOnly = listsOnly; }

    // False (and no groups) when indexCount is not a multiple of 3. Lists
    // keep degenerate triangles; strips drop them, since a strip reader
    // cannot tell them from the stitching. The same input always gives the
    // same groups.
    bool GenerateStrips(const uint16_t* indices, size_t indexCount, std::vector<PrimitiveGroup>* groups) const;

private:
    unsigned m_cacheSize = 16;
    bool m_stitch = true;
    unsigned m_minStripSize = 0;
    bool m_listsOnly = false;
};

// Average cache miss ratio (misses per triangle) of a triangle list on a
// FIFO vertex cache of the given size; 0 for an empty list.
float ComputeAverageCacheMissRatio(const uint16_t* indices, size_t indexCount, size_t vertexCount,
                                   unsigned cacheSize);
float ComputeAverageCacheMissRatio(const uint32_t* indices, size_t indexCount, size_t vertexCount,
                                   unsigned cacheSize);
