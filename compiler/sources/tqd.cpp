#include "compiler/sources/tqd.h"

#include "compiler/sources/scanfields.h"
#include "compiler/sources/sourcemesh.h"
#include "compiler/state/parallel.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int MAX_TQD_WEIGHT_PAIRS = 1024;
constexpr int MAX_TQD_EXTRA_FLOATS = 14;

// A vertex line as read: every field a corner takes, scaled, flipped and
// with its weights normalised. Lines read ahead of their turn (on other
// threads) are kept only when they read completely and name known nodes;
// any other line is read again in turn, where it fails with its message.
struct TqdCorner {
    size_t lineStart;
    Vector position, normal;
    float u, v;
    int weightCount;
    int bones[MAXSTUDIOBONEWEIGHTS];
    float weights[MAXSTUDIOBONEWEIGHTS];
    int extraCount;
    uint32_t extraAt;  // first of its extra floats in its list
};

struct ReadAheadPiece {
    std::vector<TqdCorner> corners;  // in line order
    std::vector<float> extras;
};

// The lines of a window of the text, read ahead in pieces side by side.
struct ReadAhead {
    size_t end = 0;  // one past the window's last line
    std::vector<ReadAheadPiece> pieces;
    size_t piece = 0, corner = 0;  // the next kept line not yet taken
};

struct TqdReader {
    s_loadedsource_t* source;
    SourceLineReader lines;
    // Unified vertices by exact (material, position): chains in insertion
    // order, so the first match is the one the full walk would find.
    // Head and tail of a chain side by side: an insertion reads both. Each
    // vertex's full hash rides with its link, the head's in the bucket too:
    // in a big source every link and vertex looked at is a cache miss, and
    // most are passed over on the hash alone.
    struct Bucket {
        int32_t head = -1, tail = -1;
        uint32_t headHash = 0;
    };
    struct Link {
        int32_t next = -1;
        uint32_t hash = 0;
    };
    std::vector<Bucket> buckets;
    std::vector<Link> links;  // per unified vertex
    uint32_t bucketMask = 0;
    size_t fileSize = 0;
    ReadAhead ahead;
    unsigned threads = 1;  // asked once per block: the count costs a system call
    // Vertex lines seen lately, by their text and material, with the
    // unified vertex they gave (see ReadTriangleCorner). The text lies in
    // the entry, one cache line pair, so that a look-up reads one place; a
    // longer line is not remembered.
    struct alignas(64) RecentLine {
        static constexpr size_t kMaxText = 110;
        uint64_t hash = 0;
        int material = -1;
        int32_t vertex = -1;
        uint16_t size = 0;
        char text[kMaxText] = {};
    };
    std::vector<RecentLine> recent;
    // Corner lines since the read-ahead last decided, and how many of them
    // an earlier line of the same text gave.
    size_t windowLines = 0, windowRepeats = 0;
};

// A quick hash of a vertex line, sixteen bytes at a time in two lanes (the
// multiplies of one lane wait on each other, two lanes overlap). Equal
// hashes are only candidates: the texts are compared.
uint64_t LineHash(std::string_view line, int material) {
    uint64_t a = 0x9e3779b97f4a7c15ull ^ (uint64_t)(uint32_t)material, b = (uint64_t)line.size() << 32;
    size_t at = 0;
    for (; at + 16 <= line.size(); at += 16) {
        uint64_t first, second;
        std::memcpy(&first, line.data() + at, 8);
        std::memcpy(&second, line.data() + at + 8, 8);
        a = (a ^ first) * 0xff51afd7ed558ccdull;
        b = (b ^ second) * 0xc4ceb9fe1a85ec53ull;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    // The last sixteen bytes, overlapping those hashed already: a copy of
    // a variable length was a call for every line.
    uint64_t tail[2] = {0, 0};
    if (line.size() >= 16) {
        std::memcpy(tail, line.data() + line.size() - 16, 16);
    } else {
        std::memcpy(tail, line.data(), line.size());
    }
    a = (a ^ tail[0]) * 0xff51afd7ed558ccdull;
    b = (b ^ tail[1]) * 0xc4ceb9fe1a85ec53ull;
    uint64_t h = a ^ (b >> 17) ^ (b << 47);
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

// Whether two texts of n bytes are equal, eight bytes at a time (the last
// eight overlapping): these are short, and most compare equal.
bool SameText(const char* a, const char* b, size_t n) {
    if (n < 8) return std::memcmp(a, b, n) == 0;
    uint64_t differ = 0;
    for (size_t at = 0; at + 8 <= n; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        differ |= x ^ y;
    }
    uint64_t x, y;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return (differ | (x ^ y)) == 0;
}

bool StartsWithComment(const std::string& line) { return line.size() >= 2 && line[0] == '/' && line[1] == '/'; }

// The next line that is not a "//" comment; false at the end of the file.
bool NextDataLine(TqdReader& r) {
    while (r.lines.NextLine())
        if (!StartsWithComment(r.lines.Line())) return true;
    return false;
}

uint32_t HashBits(float value) {
    if (value == 0.0f) value = 0.0f;  // -0 hashes as +0, as == compares them
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t PositionHash(int material, const Vector& p) {
    uint32_t h = 2166136261u ^ (uint32_t)material;
    for (float f : {p.x, p.y, p.z}) {
        h ^= HashBits(f);
        h *= 16777619u;
        h ^= h >> 15;
    }
    return h;
}


void AppendToChain(TqdReader& r, int32_t vertex, uint32_t hash) {
    TqdReader::Bucket& chain = r.buckets[hash & r.bucketMask];
    if (chain.tail == -1) {
        chain.head = vertex;
        chain.headHash = hash;
    } else {
        r.links[size_t(chain.tail)].next = vertex;
    }
    chain.tail = vertex;
}

// Chains of a table twice the size, in the same (index) order; the vertex
// count stays at most the bucket count, so chains stay short.
void GrowVertexBuckets(TqdReader& r) {
    SourceMeshScratch& s = g_sourceMesh();
    const uint32_t buckets = (r.bucketMask + 1) * 2;
    r.bucketMask = buckets - 1;
    r.buckets.assign(buckets, TqdReader::Bucket());
    for (size_t i = 0; i < s.unified.size(); ++i) {
        r.links[i].next = -1;
        const Vector& position = s.positions[i];
        if (!(position == position)) continue;
        AppendToChain(r, int32_t(i), r.links[i].hash);
    }
}

// Whether unified vertex i stands for a corner of these fields.
bool VertexMatches(const SourceMeshScratch& s, int32_t i, int material, const Vector& position, const Vector& normal,
                   int weightCount, const int* bones, const float* weights, int extraCount, const float* extras, float u,
                   float v) {
    // The position first: a chain's other vertices mostly differ there, and
    // the positions lie closest together in memory.
    if (!(s.positions[(size_t)i] == position)) return false;
    const UnifiedVertex& candidate = s.unified[(size_t)i];
    if (candidate.material != material) return false;
    if (!(DotProduct(s.normals[(size_t)i], normal) > g_normalBlendCosine)) return false;
    const Vector2D& uv = s.texCoords[0][(size_t)i];
    if (uv.x != u || uv.y != v) return false;
    const SourceBoneWeight& w = s.weights[(size_t)i];
    if (w.count != weightCount) return false;
    for (int k = 0; k < weightCount; ++k)
        if (w.bone[k] != bones[k] || w.weight[k] != weights[k]) return false;
    for (int pair = 0; pair < extraCount / 2; ++pair) {
        int set = pair + 1;
        if (candidate.texCoord[set] == -1) break;
        const Vector2D& extra = s.texCoords[set][(size_t)candidate.texCoord[set]];
        if (extra.x != extras[pair * 2] || extra.y != extras[pair * 2 + 1]) return false;
    }
    return true;
}

int FindOrAddTqdVertex(TqdReader& r, int material, const Vector& position, const Vector& normal, int weightCount,
                       const int* bones, const float* weights, int extraCount, const float* extras, float u,
                       float v) {
    SourceMeshScratch& s = g_sourceMesh();
    const int unifiedCount = (int)s.unified.size();
    const bool hashable = position == position;  // a NaN position matches nothing
    const uint32_t hash = hashable ? PositionHash(material, position) : 0;
    if (hashable) {
        const TqdReader::Bucket& chain = r.buckets[hash & r.bucketMask];
        uint32_t candidateHash = chain.headHash;
        for (int32_t i = chain.head; i != -1;) {
            // Equal fields hash equal: another hash cannot match.
            if (candidateHash == hash && VertexMatches(s, i, material, position, normal, weightCount, bones, weights,
                                                       extraCount, extras, u, v)) {
                s.unified[(size_t)i].lastReference = unifiedCount;
                return i;
            }
            if (i == chain.tail) break;
            i = r.links[(size_t)i].next;
            if (i < 0) break;
            candidateHash = r.links[(size_t)i].hash;
        }
    }
    if (unifiedCount >= MAX_UNIFIED_VERTICES) MdlError("too many indices in source: \"%s\"\n", r.source->filename);
    if (uint32_t(unifiedCount) > r.bucketMask) GrowVertexBuckets(r);

    int index = unifiedCount;
    s.positions.push_back(position);
    s.normals.push_back(normal);
    s.texCoords[0].resize((size_t)index + 1);
    s.texCoords[0][(size_t)index] = Vector2D(u, v);
    SourceBoneWeight weight;
    weight.count = weightCount;
    for (int k = 0; k < weightCount && k < MAXSTUDIOBONEWEIGHTS; ++k) {
        weight.bone[k] = bones[k];
        weight.weight[k] = weights[k];
    }
    s.weights.push_back(weight);

    UnifiedVertex record;
    record.refCount = 1;
    record.position = index;
    record.normal = index;
    record.texCoord[0] = index;
    record.material = material;
    for (int pair = 0; pair < extraCount / 2; ++pair) {
        int set = pair + 1;
        s.texCoords[set].resize((size_t)index + 1);
        s.texCoords[set][(size_t)index] = Vector2D(extras[pair * 2], extras[pair * 2 + 1]);
        record.texCoord[set] = index;
    }
    record.lastReference = index;
    s.unified.push_back(record);

    r.links.push_back(TqdReader::Link{-1, hash});
    if (hashable) AppendToChain(r, index, hash);
    return index;
}

size_t s_readAheadBytesPerThread = size_t(4) << 20;

// The corner of one vertex line: every field, scaled, v flipped and the
// weights normalised (a line without weights hangs on its parent). False
// for a line with a fault, which ReportBadCorner names.
// `atPosition` is given the scaled position as soon as it is read, while
// the rest of the line is still to read.
template <class AtPosition>
bool ReadCorner(std::string_view line, int version, int nodeCount, float scale, TqdCorner& c,
                std::vector<float>& extraList, AtPosition atPosition) {
    FieldScanner scan(line);
    int parent = 0;
    if (!(scan.Int(parent) && scan.Float(c.position.x) && scan.Float(c.position.y) && scan.Float(c.position.z)))
        return false;
    c.position = c.position * scale;
    atPosition(c.position);
    if (!(scan.Float(c.normal.x) && scan.Float(c.normal.y) && scan.Float(c.normal.z) && scan.Float(c.u) &&
          scan.Float(c.v)))
        return false;
    if (parent < 0 || parent >= nodeCount) return false;
    int bones[MAX_TQD_WEIGHT_PAIRS];
    float weights[MAX_TQD_WEIGHT_PAIRS];
    int weightCount = 0, declared = 0;
    if (scan.Int(declared)) {
        weightCount = std::clamp(declared, 0, MAX_TQD_WEIGHT_PAIRS);
        for (int k = 0; k < weightCount; ++k)
            if (!scan.Int(bones[k]) || !scan.Float(weights[k]) || bones[k] < 0 || bones[k] >= nodeCount) return false;
    }
    float extras[MAX_TQD_EXTRA_FLOATS];
    c.extraCount = 0;
    if (version >= 3 && scan.Int(c.extraCount)) {
        c.extraCount = std::clamp(c.extraCount, 0, MAX_TQD_EXTRA_FLOATS);
        for (int k = 0; k < c.extraCount; ++k)
            if (!scan.Float(extras[k])) return false;
    } else {
        c.extraCount = 0;
    }
    c.v = 1.0f - c.v;
    if (weightCount > 0) {
        weightCount = NormalizeBoneWeights(weightCount, bones, weights);
    } else {
        weightCount = 1;
        bones[0] = parent;
        weights[0] = 1.0f;
    }
    c.weightCount = weightCount;
    std::copy(bones, bones + weightCount, c.bones);
    std::copy(weights, weights + weightCount, c.weights);
    c.extraAt = uint32_t(extraList.size());
    extraList.insert(extraList.end(), extras, extras + c.extraCount);
    return true;
}

// Reads the lines from the current one on, some megabytes per thread,
// ahead of their turn. Offsets are the lines' places in the file.
void FillReadAhead(TqdReader& r) {
    ReadAhead& ahead = r.ahead;
    const unsigned threads = r.threads;
    const size_t start = r.lines.LineStart();
    // Small texts are still cut for every thread; big ones a few MiB at a time.
    const size_t smallest = std::min(size_t(256) << 10, s_readAheadBytesPerThread);
    const size_t rest = r.fileSize > start ? r.fileSize - start : 0;
    const size_t perPiece = std::clamp(rest / threads, smallest, s_readAheadBytesPerThread);
    const std::string_view text = r.lines.Contents(perPiece * threads);
    const size_t base = r.lines.ContentsOffset();
    // The window ends at a line start: just after a '\n', or the text's end.
    auto lineStartAtOrAfter = [&](size_t at) {
        if (at >= text.size()) return text.size();
        const void* newline = std::memchr(text.data() + at, '\n', text.size() - at);
        return newline ? size_t(static_cast<const char*>(newline) - text.data()) + 1 : text.size();
    };
    std::vector<size_t> cuts{0};
    for (unsigned t = 0; t < threads && cuts.back() < text.size(); ++t)
        cuts.push_back(lineStartAtOrAfter(cuts.back() + perPiece));
    ahead.end = base + cuts.back();
    // The pieces' lists keep their memory from window to window.
    ahead.pieces.resize(cuts.size() - 1);
    for (ReadAheadPiece& piece : ahead.pieces) {
        piece.corners.clear();
        piece.extras.clear();
    }
    ahead.piece = ahead.corner = 0;
    const int version = r.source->version, nodeCount = r.source->nodeCount;
    const float scale = g_compileState.currentScale;
    ParallelFor(ahead.pieces.size(), [&](size_t p) {
        ReadAheadPiece& piece = ahead.pieces[p];
        piece.corners.reserve((cuts[p + 1] - cuts[p]) / 40);
        TqdCorner c;
        // A line of the same text as one read lately in this piece reads the
        // same fields: those are copied instead.
        struct Seen {
            std::string_view text;
            size_t corner = SIZE_MAX;
        };
        std::vector<Seen> seen(1024);
        for (size_t at = cuts[p], next = 0; at < cuts[p + 1]; at = next) {
            const size_t end = SourceLineEnd(text.data(), text.size(), at, &next);
            const std::string_view line(text.data() + at, end - at);
            Seen& slot = seen[LineHash(line, 0) & (seen.size() - 1)];
            if (slot.corner != SIZE_MAX && slot.text == line) {
                c = piece.corners[slot.corner];
                float extras[MAX_TQD_EXTRA_FLOATS];  // copied out: the list may move as it grows
                std::copy_n(piece.extras.begin() + c.extraAt, c.extraCount, extras);
                c.extraAt = uint32_t(piece.extras.size());
                piece.extras.insert(piece.extras.end(), extras, extras + c.extraCount);
            } else if (ReadCorner(line, version, nodeCount, scale, c, piece.extras, [](const Vector&) {})) {
                slot = Seen{line, piece.corners.size()};
            } else {
                continue;
            }
            c.lineStart = base + at;
            piece.corners.push_back(c);
        }
    });
}

// The current line's corner if it was read ahead.
const TqdCorner* FindReadAhead(TqdReader& r, const std::vector<float>** extras) {
    if (r.threads <= 1) return nullptr;
    const size_t lineStart = r.lines.LineStart();
    ReadAhead& ahead = r.ahead;
    if (lineStart >= ahead.end) {
        // Where most lines repeat an earlier one they are not read at all;
        // reading them ahead on other threads would only cost time. Such a
        // stretch is read in turn, and looked at again after it.
        const bool repeating = r.windowLines > 0 && r.windowRepeats * 2 > r.windowLines;
        r.windowLines = r.windowRepeats = 0;
        if (repeating) {
            ahead.pieces.clear();
            ahead.piece = ahead.corner = 0;
            ahead.end = lineStart + size_t(r.threads) * s_readAheadBytesPerThread;
            return nullptr;
        }
        FillReadAhead(r);
    }
    for (; ahead.piece < ahead.pieces.size(); ++ahead.piece, ahead.corner = 0) {
        const ReadAheadPiece& piece = ahead.pieces[ahead.piece];
        while (ahead.corner < piece.corners.size() && piece.corners[ahead.corner].lineStart < lineStart)
            ++ahead.corner;
        if (ahead.corner < piece.corners.size()) {
            const TqdCorner& c = piece.corners[ahead.corner];
            if (c.lineStart != lineStart) return nullptr;
            *extras = &piece.extras;
            return &c;
        }
    }
    return nullptr;
}

// Why a vertex line cannot be read, with the message of its first fault.
// Called only for lines that ReadCorner refused.
[[noreturn]] void ReportBadCorner(TqdReader& r, const std::string& line, int lineNumber) {
    FieldScanner scan(line);
    int parent = 0;
    Vector position, normal;
    float u = 0.0f, v = 0.0f;
    // A corner needs all nine fields; a half-read line would make a vertex
    // of whatever the fields held before.
    if (!(scan.Int(parent) && scan.Float(position.x) && scan.Float(position.y) && scan.Float(position.z) &&
          scan.Float(normal.x) && scan.Float(normal.y) && scan.Float(normal.z) && scan.Float(u) && scan.Float(v)))
        MdlError("%s(%d): vertex line needs a parent node, a position, a normal and u v\n%s", r.source->filename,
                 lineNumber, line.c_str());
    if (parent < 0 || parent >= r.source->nodeCount)
        MdlError("bogus bone index\n%d %s :\n%s", lineNumber, r.source->filename, line.c_str());
    int declared = 0;
    if (scan.Int(declared)) {
        const int pairs = std::clamp(declared, 0, MAX_TQD_WEIGHT_PAIRS);
        for (int k = 0; k < pairs; ++k) {
            int bone = 0;
            float weight = 0.0f;
            if (!scan.Int(bone))
                MdlError("Bone ID %d not found\n%d %s :\n%s", k, lineNumber, r.source->filename, line.c_str());
            if (!scan.Float(weight))
                MdlError("Bone weight %d not found\n%d %s :\n%s", k, lineNumber, r.source->filename, line.c_str());
            if (bone < 0 || bone >= r.source->nodeCount)
                MdlError("bogus bone index\n%d %s :\n%s", lineNumber, r.source->filename, line.c_str());
        }
    }
    int extraCount = 0;
    if (r.source->version >= 3 && scan.Int(extraCount)) {
        extraCount = std::clamp(extraCount, 0, MAX_TQD_EXTRA_FLOATS);
        for (int k = 0; k < extraCount; ++k) {
            float extra = 0.0f;
            if (!scan.Float(extra))
                MdlError("Extra data item %d not found\n%d %s :\n%s", k, lineNumber, r.source->filename,
                         line.c_str());
        }
    }
    MdlError("%s(%d): unreadable vertex line\n%s", r.source->filename, lineNumber, line.c_str());
}

int ReadTriangleCorner(TqdReader& r, int material) {
    if (!NextDataLine(r))
        MdlError("%s: error on g_szLine %d: %s", r.source->filename, r.lines.LineNumber(), r.lines.Line().c_str());
    // Shared corners are mostly written as the same text, a few triangles
    // apart. A line read before (in this block, with this material) gives the
    // vertex it gave then: vertices are only added after it, so that one is
    // still the first match, and the line reads the same fields again.
    const std::string& line = r.lines.Line();
    const uint64_t hash = LineHash(line, material);
    TqdReader::RecentLine& recent = r.recent[hash & (r.recent.size() - 1)];
    ++r.windowLines;
    if (recent.vertex >= 0 && recent.hash == hash && recent.material == material && recent.size == line.size() &&
        SameText(recent.text, line.data(), line.size())) {
        ++r.windowRepeats;
        g_sourceMesh().unified[(size_t)recent.vertex].lastReference = (int)g_sourceMesh().unified.size();
        return recent.vertex;
    }
    const std::vector<float>* extras = nullptr;
    const TqdCorner* c = FindReadAhead(r, &extras);
    TqdCorner inTurn;
    std::vector<float> inTurnExtras;
    if (!c) {
        // The vertex table's bucket is a cache miss in a big source: it is
        // fetched while the rest of the line is read.
        const auto fetchBucket = [&r, material](const Vector& position) {
            if (position == position)
                __builtin_prefetch(&r.buckets[PositionHash(material, position) & r.bucketMask]);
        };
        if (!ReadCorner(r.lines.Line(), r.source->version, r.source->nodeCount, g_compileState.currentScale, inTurn,
                        inTurnExtras, fetchBucket))
            ReportBadCorner(r, r.lines.Line(), r.lines.LineNumber());
        c = &inTurn;
        extras = &inTurnExtras;
    }
    const int vertex = FindOrAddTqdVertex(r, material, c->position, c->normal, c->weightCount, c->bones, c->weights,
                                          c->extraCount, extras->data() + c->extraAt, c->u, c->v);
    // Only a vertex the line would find again is remembered: a corner that
    // matches nothing, not even itself (a NaN field, a zero normal), makes a
    // new vertex every time.
    if (VertexMatches(g_sourceMesh(), vertex, material, c->position, c->normal, c->weightCount, c->bones, c->weights,
                      c->extraCount, extras->data() + c->extraAt, c->u, c->v) &&
        line.size() <= TqdReader::RecentLine::kMaxText) {
        recent.hash = hash;
        recent.material = material;
        recent.vertex = vertex;
        recent.size = uint16_t(line.size());
        std::memcpy(recent.text, line.data(), line.size());
    }
    return vertex;
}

bool IsNullMaterial(const char* name) {
    return name[0] == 0 || strcasecmp(name, "null.bmp") == 0 || strcasecmp(name, "null.tga") == 0 ||
           strcasecmp(name, "debug/debugempty") == 0;
}

// The three vertex lines after a null material are read and dropped.
void SkipNullTriangle(TqdReader& r) {
    for (int k = 0; k < 3; ++k)
        if (!NextDataLine(r))
            MdlError("%s: error on g_szLine %d: %s", r.source->filename, r.lines.LineNumber(), r.lines.Line().c_str());
}

void ReadTriangle(TqdReader& r, int ordinal) {
    SourceMeshScratch& s = g_sourceMesh();
    int corner0 = ReadTriangleCorner(r, ordinal);
    int corner1 = ReadTriangleCorner(r, ordinal);
    int corner2 = ReadTriangleCorner(r, ordinal);
    if (corner0 == corner1 || corner1 == corner2 || corner0 == corner2) return;
    // TQD winds its triangles the other way round. No SourceFace is kept:
    // its only use here, the material, is that of the unified corners.
    s.tempFaces.push_back(s_face_t{corner0, corner2, corner1, -1});
}

// The material of a triangle's name line: -1 for a null material, else its
// ordinal (the material added to the global table when new).
int MaterialOrdinalOfLine(TqdReader& r, const std::string& line) {
    std::string name = line.substr(0, 259);
    while (!name.empty() && !std::isgraph((unsigned char)name.back())) name.pop_back();

    for (const s_texturereplacement_t& replacement : g_compileState.textureReplacements) {
        if (replacement.sourceName[0] == 0 || strcasecmp(replacement.sourceName, name.c_str()) == 0) {
            name = replacement.replacementName;
            break;
        }
    }
    if (IsNullMaterial(name.c_str())) return -1;

    int material = AddMaterialName(name.c_str(), r.source->version == 2);
    if (material >= 0 && material < MAXSOURCEMATERIALS) r.source->materialMap[material] = material;
    bool wasUnassigned = g_materials[material].slot == -1;
    int ordinal = AssignMaterialSlot(material);
    if (wasUnassigned && g_verbose) Msg("material %d %d %s\n", material, ordinal, name.c_str());
    return ordinal;
}

void ReadTrianglesBlock(TqdReader& r) {
    SourceMeshScratch& s = g_sourceMesh();
    s.Clear();
    // The table grows with the vertices (see GrowVertexBuckets): sized to
    // the file's bound on the count it would mostly stand empty.
    const uint32_t buckets = 1u << 16;
    r.bucketMask = buckets - 1;
    r.buckets.assign(buckets, TqdReader::Bucket());
    r.links.clear();
    // What was read ahead for an earlier block read under its version and nodes.
    r.ahead = ReadAhead();
    r.threads = ParallelThreadCount();
    // The first stretch is read in turn, to see whether its lines repeat:
    // where they do, reading them ahead costs every thread's time and saves
    // little of the block's.
    r.ahead.end = r.lines.LineStart() + std::min(s_readAheadBytesPerThread, size_t(256) << 10);
    // Lines of an earlier block were read under its version and nodes.
    r.recent.assign(4096, TqdReader::RecentLine());
    r.windowLines = r.windowRepeats = 0;
    s_loadedsource_t* source = r.source;
    bool ended = false;
    // A triangle takes at least ~60 bytes of text. The vertex lists are
    // reserved to their bound too: memory reserved and never touched costs
    // nothing, while growing them copied and faulted them in again and again.
    s.tempFaces.reserve(r.fileSize / 60);
    const size_t vertexBound = std::min(size_t(MAX_UNIFIED_VERTICES), r.fileSize / 20 + 1);
    s.positions.reserve(vertexBound);
    s.normals.reserve(vertexBound);
    s.texCoords[0].reserve(vertexBound);
    s.weights.reserve(vertexBound);
    s.unified.reserve(vertexBound);
    r.links.reserve(vertexBound);
    // Consecutive triangles nearly always repeat their material line: the
    // decision for the previous line (null material or ordinal) stands.
    std::string lastLine;
    int lastOrdinal = 0;
    bool haveLast = false;

    while (r.lines.NextLine()) {
        const std::string& line = r.lines.Line();
        if (StartsWithComment(line)) continue;
        if (line.compare(0, 3, "end") == 0 && (line.size() == 3 || line[3] == '\n')) {
            ended = true;
            break;
        }
        if (!haveLast || line != lastLine) {
            if (line.size() >= 260) {
                MdlWarning("Unexpected data at line %d, (need a texture name) ignoring...\n", r.lines.LineNumber());
                continue;
            }
            lastOrdinal = MaterialOrdinalOfLine(r, line);
            lastLine = line;
            haveLast = true;
        }
        if (lastOrdinal < 0)
            SkipNullTriangle(r);
        else
            ReadTriangle(r, lastOrdinal);
    }
    if (!ended)
        MdlError("%s: error on g_szLine %d: %s", source->filename, r.lines.LineNumber(), "unexpected end of file\n");

    const int unifiedCount = (int)s.unified.size();
    for (int set = 0; set < MAXSTUDIOTEXCOORDS; ++set)
        if (!s.texCoords[set].empty()) s.texCoordCount[set] = unifiedCount;
    // Extra sets are written sparsely; give every vertex an entry.
    for (int set = 1; set < MAXSTUDIOTEXCOORDS; ++set)
        if (!s.texCoords[set].empty()) s.texCoords[set].resize((size_t)unifiedCount);
    FinishSourceMesh(source);
    // The source holds its vertices and faces now; the reading lists would
    // otherwise stay through post-processing and writing.
    s.Release();
    r.buckets = std::vector<TqdReader::Bucket>();
    r.links = std::vector<TqdReader::Link>();
    r.recent = std::vector<TqdReader::RecentLine>();
    r.ahead = ReadAhead();
}

}  // namespace

int Load_TQD(s_loadedsource_t* source) {
    source->version = 1;
    SourceText contents;
    // The text is read in windows of the read-ahead's size, not held whole.
    if (!OpenSourceWindow(source, contents, s_readAheadBytesPerThread)) return 0;
    if (!g_quiet) Msg("TQD MODEL %s\n", source->filename);

    size_t fileSize = contents.fileSize();
    TqdReader r{source, SourceLineReader(source->filename, std::move(contents)), {}, {}, 0, fileSize, {}};
    while (r.lines.NextLine()) {
        const std::string& line = r.lines.Line();
        if (StartsWithComment(line)) continue;
        FieldScanner scan(line);
        std::string_view word;
        if (!scan.Word(word)) continue;
        int number = 0;
        bool hasNumber = scan.Int(number);
        std::string command(word);
        if (strcasecmp(command.c_str(), "version") == 0) {
            if (!hasNumber || number < 1 || number > 3) MdlError("bad version\n");
            source->version = number;
        } else if (strcasecmp(command.c_str(), "nodes") == 0) {
            std::vector<s_node_t> nodes;
            int count = ReadNodesBlock(r.lines, nodes);
            ResizeSourceNodes(source, count);
            for (int i = 0; i < count && i < (int)nodes.size(); ++i) source->nodes[(size_t)i] = nodes[(size_t)i];
        } else if (strcasecmp(command.c_str(), "skeleton") == 0) {
            ReadSkeletonBlock(r.lines, source, "BindPose");
        } else if (strcasecmp(command.c_str(), "triangles") == 0) {
            ReadTrianglesBlock(r);
        } else if (strcasecmp(command.c_str(), "vertexanimation") == 0) {
            ReadVertexAnimationBlock(r.lines, source, "BindPose");
        } else if (command.compare(0, 2, "//") == 0 || command[0] == ';' || command[0] == '#') {
            ProcessSourceComment(source, line);
        } else {
            MdlWarning("unknown studio command \"%s\"\n", command.c_str());
        }
    }
    return 1;
}

void SetTqdReadAheadBytes(size_t bytesPerThread) {
    s_readAheadBytesPerThread = bytesPerThread > 0 ? bytesPerThread : size_t(4) << 20;
}

void RegisterTqdReader() {
    RegisterSourceReader("tqd", Load_TQD);
    RegisterSourceReader("tqa", Load_TQD);
    RegisterSourceReader("phys", Load_TQD);
}
