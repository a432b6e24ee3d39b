// Synthetic models for the compile benchmarks: a skinned mesh of a given
// size in TQD, animations in TQA and the .qc plus gameinfo.txt that compile
// them. Header-only, because each bench folder is its own program and both
// the generator and the runner need it.
//
// The mesh is a set of square grid patches, one per material. Grid corners
// are shared by up to six triangles and written with the same text each
// time, so the reader's vertex unification does real work and the unified
// vertex count is known exactly: (rows+1)*(columns+1) per full patch. A
// patch holds at most kPatchQuads^2 quads, which keeps every mesh well
// inside the 16-bit vertex range of the optimised-mesh file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace benchgen {

// Quads along one side of a full patch: (180+1)^2 = 32761 unified vertices.
constexpr int kPatchQuads = 180;
// Global materials a model may use.
constexpr int kMaxMaterials = 32;

struct ModelSpec {
    int64_t triangles = 200000;  // rounded down to an even count (whole quads)
    int bones = 64;              // nodes of the mesh and the animations, 1..256
    int animations = 4;          // one $sequence each
    int frames = 60;             // frames of every animation
};

// One material's patch: `quads` quads laid out in rows of kPatchQuads.
struct PatchLayout {
    int quads = 0;
    int fullRows() const { return quads / kPatchQuads; }
    int lastRowQuads() const { return quads % kPatchQuads; }
    int64_t unifiedVertices() const {
        if (quads == 0) return 0;
        int rows = fullRows(), rest = lastRowQuads();
        if (rows == 0) return 2 * int64_t(rest + 1);
        return int64_t(rows + 1) * (kPatchQuads + 1) + (rest ? rest + 1 : 0);
    }
};

inline std::vector<PatchLayout> LayoutPatches(int64_t triangles) {
    std::vector<PatchLayout> patches;
    int64_t quads = triangles / 2;
    const int64_t perPatch = int64_t(kPatchQuads) * kPatchQuads;
    while (quads > 0) {
        PatchLayout patch;
        patch.quads = int(std::min(quads, perPatch));
        quads -= patch.quads;
        patches.push_back(patch);
    }
    return patches;
}

inline int64_t UnifiedVertexCount(const ModelSpec& spec) {
    int64_t total = 0;
    for (const PatchLayout& patch : LayoutPatches(spec.triangles)) total += patch.unifiedVertices();
    return total;
}

// The triangle count whose mesh has about `vertices` unified vertices
// (a full patch has about two triangles per vertex).
inline int64_t TrianglesForVertices(int64_t vertices) {
    int64_t low = 0, high = 4 * vertices + 4;
    while (low < high) {  // smallest even count reaching the target
        int64_t mid = (low + high) / 2;
        ModelSpec spec;
        spec.triangles = mid & ~int64_t(1);
        if (UnifiedVertexCount(spec) >= vertices)
            high = mid;
        else
            low = mid + 1;
    }
    return low & ~int64_t(1);
}

// Bone i hangs below (i-1)/2: a balanced tree, so no chain is deep.
inline int BoneParent(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

inline void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void AppendFormat(std::string& text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length > 0) text.append(line, size_t(std::min(length, int(sizeof(line)) - 1)));
}

inline void AppendNodes(std::string& text, int bones) {
    text += "nodes\n";
    for (int b = 0; b < bones; ++b) AppendFormat(text, "%d \"bone%03d\" %d\n", b, b, BoneParent(b));
    text += "end\n";
}

// One skeleton frame: bone b sits 4 units along x from its parent, turned a
// little with the frame so every animation channel changes.
inline void AppendSkeletonFrame(std::string& text, int bones, int frame, int animation) {
    AppendFormat(text, "time %d\n", frame);
    for (int b = 0; b < bones; ++b) {
        double phase = 0.1 * frame + 0.37 * b + 1.3 * animation;
        double x = b == 0 ? 0.0 : 4.0, y = b == 0 ? 0.0 : 0.5 * std::sin(phase);
        double z = b == 0 ? 0.0 : 0.25 * std::cos(phase);
        double rotation = animation < 0 ? 0.0 : 0.2 * std::sin(phase);
        AppendFormat(text, "%d %.6f %.6f %.6f %.6f %.6f %.6f\n", b, x, y, z, 0.5 * rotation, rotation, 0.0);
    }
}

// Corner (x, y) of patch p: a wavy surface, skinned to one bone or blended
// between two neighbours along x.
struct GridCorner {
    double x, y, z, nx, ny, nz, u, v, weight;
    int bone0, bone1;
    bool single;  // all on bone0
};
inline GridCorner CornerOfGrid(const ModelSpec& spec, size_t p, int x, int y) {
    const int side = kPatchQuads + 1;
    GridCorner g;
    g.x = double(x) + double(p) * (side + 4), g.y = double(y);
    g.z = 2.0 * std::sin(g.x * 0.1) * std::cos(g.y * 0.1);
    double dzdx = 0.2 * std::cos(g.x * 0.1) * std::cos(g.y * 0.1);
    double dzdy = -0.2 * std::sin(g.x * 0.1) * std::sin(g.y * 0.1);
    double length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0);
    g.nx = -dzdx / length, g.ny = -dzdy / length, g.nz = 1.0 / length;
    g.u = double(x) / kPatchQuads, g.v = double(y) / kPatchQuads;
    int span = std::max(1, side / std::min(spec.bones, side));
    g.bone0 = (x / span + int(p) * 7) % spec.bones;
    g.bone1 = (g.bone0 + 1) % spec.bones;
    g.weight = 1.0 - double(x % span) / double(span);
    g.single = g.bone1 == g.bone0 || g.weight >= 1.0;
    return g;
}

// The mesh source: nodes, the bind pose and every patch's triangles.
inline std::string GenerateMesh(const ModelSpec& spec) {
    std::vector<PatchLayout> patches = LayoutPatches(spec.triangles);
    std::string text = "version 1\n";
    AppendNodes(text, spec.bones);
    text += "skeleton\n";
    AppendSkeletonFrame(text, spec.bones, 0, -1);
    text += "end\ntriangles\n";
    // About 100 bytes per corner line, three per triangle, plus the name.
    text.reserve(text.size() + size_t(spec.triangles) * 320);

    const int side = kPatchQuads + 1;
    std::vector<std::string> corners(size_t(side) * side);
    for (size_t p = 0; p < patches.size(); ++p) {
        // Every corner's line is formatted once per patch and reused, so the
        // shared corners are byte-identical in the file.
        int rows = patches[p].fullRows() + (patches[p].lastRowQuads() ? 1 : 0);
        for (int y = 0; y <= rows; ++y) {
            for (int x = 0; x < side; ++x) {
                const GridCorner g = CornerOfGrid(spec, p, x, y);
                std::string& line = corners[size_t(y) * side + size_t(x)];
                line.clear();
                if (g.single)
                    AppendFormat(line, "%d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f 1 %d 1.000000\n", g.bone0, g.x,
                                 g.y, g.z, g.nx, g.ny, g.nz, g.u, g.v, g.bone0);
                else
                    AppendFormat(line, "%d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f 2 %d %.6f %d %.6f\n", g.bone0, g.x,
                                 g.y, g.z, g.nx, g.ny, g.nz, g.u, g.v, g.bone0, g.weight, g.bone1, 1.0 - g.weight);
            }
        }
        char material[32];
        std::snprintf(material, sizeof(material), "bench_mat%02d\n", int(p));
        for (int q = 0; q < patches[p].quads; ++q) {
            int x = q % kPatchQuads, y = q / kPatchQuads;
            const std::string& a = corners[size_t(y) * side + size_t(x)];
            const std::string& b = corners[size_t(y) * side + size_t(x + 1)];
            const std::string& c = corners[size_t(y + 1) * side + size_t(x + 1)];
            const std::string& d = corners[size_t(y + 1) * side + size_t(x)];
            text += material, text += a, text += b, text += c;
            text += material, text += a, text += c, text += d;
        }
    }
    return text + "end\n";
}

inline std::string GenerateAnimation(const ModelSpec& spec, int animation) {
    std::string text = "version 1\n";
    AppendNodes(text, spec.bones);
    text += "skeleton\n";
    for (int frame = 0; frame < spec.frames; ++frame) AppendSkeletonFrame(text, spec.bones, frame, animation);
    return text + "end\n";
}

inline std::string ModelName(const ModelSpec& spec) {
    return "bench/bench_" + std::to_string(spec.triangles) + ".mdl";
}

inline std::string GenerateScript(const ModelSpec& spec) {
    std::string text = "// Generated benchmark model: " + std::to_string(spec.triangles) + " triangles, " +
                       std::to_string(spec.bones) + " bones.\n";
    text += "$modelname \"" + ModelName(spec) + "\"\n";
    text += "$cdmaterials \"models/bench\"\n";
    text += "$body body \"mesh.tqd\"\n";
    for (int a = 0; a < spec.animations; ++a)
        AppendFormat(text, "$sequence anim%02d \"anim%02d.tqa\" loop fps 30\n", a, a);
    return text;
}

inline const char* GameInfoText() {
    return "\"GameInfo\"\n{\n\t\"game\"\t\"tarnquill bench\"\n\t\"SearchPaths\"\n\t{\n\t\t\"game+mod\"\t\".\"\n\t}\n}\n";
}

// A file the generator writes: path relative to the model folder.
struct GeneratedFile {
    std::string path;
    std::string contents;
};

// Every input of one model. Layout below the model folder:
//   gameinfo.txt, materials/models/bench/*.kmat   (the game directory)
//   content/model.qc, content/mesh.tqd, content/animNN.tqa
inline std::vector<GeneratedFile> GenerateModel(const ModelSpec& spec) {
    std::vector<GeneratedFile> files;
    files.push_back({"gameinfo.txt", GameInfoText()});
    size_t materials = LayoutPatches(spec.triangles).size();
    for (size_t m = 0; m < materials; ++m) {
        char name[96];
        std::snprintf(name, sizeof(name), "materials/models/bench/bench_mat%02d.kmat", int(m));
        files.push_back({name, "\"VertexLitGeneric\"\n{\n\t\"$basetexture\" \"models/bench/grid\"\n}\n"});
    }
    files.push_back({"content/model.qc", GenerateScript(spec)});
    files.push_back({"content/mesh.tqd", GenerateMesh(spec)});
    for (int a = 0; a < spec.animations; ++a) {
        char name[64];
        std::snprintf(name, sizeof(name), "content/anim%02d.tqa", a);
        files.push_back({name, GenerateAnimation(spec, a)});
    }
    return files;
}

// Checks a spec against the compiler's limits; the reason on failure.
inline bool ValidateSpec(const ModelSpec& spec, std::string* why) {
    if (spec.triangles < 2) return *why = "need at least 2 triangles", false;
    if (spec.bones < 1 || spec.bones > 256) return *why = "bones must be 1..256", false;
    if (spec.animations < 1 || spec.animations > 2000) return *why = "animations must be 1..2000", false;
    if (spec.frames < 1 || spec.frames > 5000) return *why = "frames must be 1..5000", false;
    if (LayoutPatches(spec.triangles).size() > size_t(kMaxMaterials))
        return *why = "too many triangles for " + std::to_string(kMaxMaterials) + " materials", false;
    if (UnifiedVertexCount(spec) >= 524288) return *why = "a source holds fewer than 524288 vertices", false;
    return true;
}

// Writes the files below `folder` (which must exist), creating subfolders.
// False, with the failing path in *failed, when a file cannot be written.
inline bool WriteFiles(const std::string& folder, const std::vector<GeneratedFile>& files, std::string* failed) {
    for (const GeneratedFile& file : files) {
        std::string path = folder + "/" + file.path;
        for (size_t slash = folder.size() + 1; (slash = path.find('/', slash)) != std::string::npos; ++slash)
            ::mkdir(path.substr(0, slash).c_str(), 0777);
        FILE* out = std::fopen(path.c_str(), "wb");
        bool ok = out && std::fwrite(file.contents.data(), 1, file.contents.size(), out) == file.contents.size();
        if (out && std::fclose(out) != 0) ok = false;
        if (!ok) return *failed = path, false;
    }
    return true;
}

}  // namespace benchgen
