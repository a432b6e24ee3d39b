// Read time of generated binary FBX meshes (zlib arrays) at doubling sizes,
// against a lower bound: reading the file and inflating every array. Prints
// one line per size; measures, asserts nothing.
//   bench_fbx [max triangles, default 800000]
//   bench_fbx -write-seeds <dir>   writes the fuzz seed corpus and exits
//   bench_fbx -import [max]        the importer against the layer's read
#include "platform/base/plat.h"
#include "platform/fbx/fbx_sdk.h"
#include "tests/support/fbx_scenes.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

int RunImportBench(int maxTriangles);

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(size_t(size));
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    std::fclose(f);
    return bytes;
}

int WriteSeeds(const std::string& dir) {
    fbxtest::Scene sample = fbxtest::MakeSampleScene();
    std::vector<uint8_t> raw = sample.Binary(7400, false), packed = sample.Binary(7500, true);
    std::string ascii = sample.Ascii(7400);
    bool ok = WriteFile(dir + "/sample_7400.fbx", raw.data(), raw.size()) &&
              WriteFile(dir + "/sample_7500_zlib.fbx", packed.data(), packed.size()) &&
              WriteFile(dir + "/sample_ascii.fbx", ascii.data(), ascii.size());
    return ok ? 0 : 1;
}

// Compressed copies of the grid's arrays, inflated for the lower bound.
std::vector<std::pair<std::vector<uint8_t>, size_t>> CompressedArrays(const fbxtest::Record& record) {
    std::vector<std::pair<std::vector<uint8_t>, size_t>> out;
    for (const fbxtest::Value& v : record.values) {
        size_t bytes = v.type == 'd' ? v.reals.size() * 8 : v.type == 'i' ? v.integers.size() * 4 : 0;
        if (!bytes) continue;
        std::vector<uint8_t> raw(bytes);
        for (size_t i = 0; i < (v.type == 'd' ? v.reals.size() : v.integers.size()); ++i) {
            if (v.type == 'd') std::memcpy(raw.data() + 8 * i, &v.reals[i], 8);
            else { int32_t x = int32_t(v.integers[i]); std::memcpy(raw.data() + 4 * i, &x, 4); }
        }
        uLongf length = compressBound(uLong(bytes));
        std::vector<uint8_t> packed(length);
        compress2(packed.data(), &length, raw.data(), uLong(bytes), 6);
        packed.resize(length);
        out.emplace_back(std::move(packed), bytes);
    }
    for (const fbxtest::Record& c : record.children) {
        auto more = CompressedArrays(c);
        for (auto& m : more) out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "-write-seeds") return WriteSeeds(argv[2]);
    if (argc > 1 && std::string(argv[1]) == "-import") return RunImportBench(argc > 2 ? std::atoi(argv[2]) : 800000);
    int maxTriangles = argc > 1 ? std::atoi(argv[1]) : 800000;
    // Freed memory stays in the heap at every size. By default glibc serves
    // blocks of 32 MB and more (the larger meshes' normals and inflated
    // arrays) from fresh mappings that it unmaps on free, so from 400k
    // triangles on every run paid its page faults again while the smaller
    // sizes ran in reused memory: the growth per doubling measured the
    // allocator's threshold, not the reader.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    std::printf("%12s %12s %10s %10s %8s %8s\n", "triangles", "bytes", "lower s", "read s", "ratio", "growth");
    double previous = 0;
    for (int triangles = 100000; triangles <= maxTriangles; triangles *= 2) {
        fbxtest::Scene scene = fbxtest::MakeGridScene(triangles);
        std::vector<uint8_t> bytes = scene.Binary(7500, true);
        char path[] = "/tmp/bench_fbxXXXXXX.fbx";
        int fd = mkstemps(path, 4);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return 1;
        close(fd);
        auto arrays = CompressedArrays(scene.root);

        // Best of three runs each: the machine is shared.
        double lower = 1e30, seconds = 1e30;
        bool ok = false;
        int polygons = -1;
        for (int run = 0; run < 3; ++run) {
            double start = Plat_FloatTime();
            std::vector<uint8_t> file = ReadFile(path);
            for (auto& [packed, size] : arrays) {
                std::vector<uint8_t> out(size);
                uLongf length = uLongf(size);
                uncompress(out.data(), &length, packed.data(), uLong(packed.size()));
            }
            lower = std::min(lower, Plat_FloatTime() - start);

            start = Plat_FloatTime();
            FbxImporter* importer = FbxImporter::Create(nullptr, "");
            FbxScene* fbx = FbxScene::Create(nullptr, "");
            ok = importer->Initialize(path) && importer->Import(fbx);
            seconds = std::min(seconds, Plat_FloatTime() - start);
            polygons = ok && fbx->GetRootNode()->GetChild(0) ? fbx->GetRootNode()->GetChild(0)->GetMesh()->GetPolygonCount() : -1;
            importer->Destroy();
            fbx->Destroy();
        }
        unlink(path);
        std::printf("%12d %12zu %10.3f %10.3f %8.2f %8.2f%s\n", polygons, bytes.size(), lower, seconds, seconds / lower,
                    previous > 0 ? seconds / previous : 0.0, ok ? "" : "  (read failed)");
        previous = seconds;
    }
    return 0;
}
