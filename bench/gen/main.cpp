// Writes one synthetic benchmark model (see modelgen.h for the layout) with
// its mesh also as a DMX binary, a DMX keyvalues2 and a binary FBX source
// (see sourcekinds.h), unless -tqd-only:
//   bench_gen <folder> [-triangles N | -vertices V] [-bones B]
//             [-animations A] [-frames F] [-tqd-only]
// Compile it with: tarnquill -game <folder> <folder>/content/model.qc (or
// model_dmx.qc, model_kv2.qc, model_fbx.qc).
#include "bench/gen/modelgen.h"
#include "bench/gen/sourcekinds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_gen <folder> [-triangles N | -vertices V] [-bones B] [-animations A] [-frames F] "
                 "[-tqd-only]\n");
    return 1;
}

// strtoll reports a range error only through errno and does not clear it on success, hence the
// reset first. No digits leaves end at text, and trailing characters leave *end nonzero, so 12x is
// refused. *value is untouched on failure.
bool ParseCount(const char* text, long long minimum, long long* value) {
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || parsed < minimum) return false;
    *value = parsed;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A leading dash means the folder was left out; otherwise -bones would become the folder's
    // name.
    if (argc < 2 || argv[1][0] == '-') return Usage();
    benchgen::ModelSpec spec;
    bool tqdOnly = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-tqd-only")) {
            tqdOnly = true;
            continue;
        }
        long long value = 0;
        // Every option left here needs a value, so a missing or non-positive number ends the run
        // before the name is looked at.
        if (i + 1 >= argc || !ParseCount(argv[i + 1], 1, &value)) return Usage();
        const char* option = argv[i++];
        // -triangles and -vertices set the same field, so the later one wins. A value over its
        // limit fails its branch and ends in Usage, which also keeps the int casts lossless.
        if (!std::strcmp(option, "-triangles"))
            spec.triangles = value;
        else if (!std::strcmp(option, "-vertices"))
            spec.triangles = benchgen::TrianglesForVertices(value);
        else if (!std::strcmp(option, "-bones") && value <= 256)
            spec.bones = int(value);
        else if (!std::strcmp(option, "-animations") && value <= 2000)
            spec.animations = int(value);
        else if (!std::strcmp(option, "-frames") && value <= 5000)
            spec.frames = int(value);
        else
            return Usage();
    }
    std::string why;
    // Checked before mkdir, so a rejected spec leaves no folder behind. -triangles 1 parses but
    // stops here.
    if (!benchgen::ValidateSpec(spec, &why)) {
        std::fprintf(stderr, "bench_gen: %s\n", why.c_str());
        return 1;
    }
    std::string folder = argv[1];
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "bench_gen: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<benchgen::GeneratedFile> files = benchgen::GenerateModel(spec);
    if (!tqdOnly) {
        std::vector<benchgen::SourceKind> kinds(std::begin(benchgen::kAllKinds), std::end(benchgen::kAllKinds));
        // The other kinds are built from the finished TQD text. The break must follow the insert,
        // which may reallocate files and invalidate both file and the loop's iterators.
        for (const benchgen::GeneratedFile& file : files)
            if (file.path == "content/" + benchgen::MeshFile(benchgen::SourceKind::Tqd)) {
                std::vector<benchgen::GeneratedFile> others = benchgen::GenerateOtherKinds(spec, file.contents, kinds);
                files.insert(files.end(), others.begin(), others.end());
                break;
            }
    }
    std::string failed;
    if (!benchgen::WriteFiles(folder, files, &failed)) {
        std::fprintf(stderr, "bench_gen: cannot write %s\n", failed.c_str());
        return 1;
    }
    // Whole quads are written, so an odd triangle count prints one lower. The default 200000
    // triangles are 100000 quads: three full patches of 32400 and one of 2800, so 4 materials.
    std::printf("%s: %lld triangles, %lld unified vertices, %zu materials, %d bones, %d animations of %d frames\n",
                folder.c_str(), (long long)(spec.triangles & ~int64_t(1)),
                (long long)benchgen::UnifiedVertexCount(spec), benchgen::LayoutPatches(spec.triangles).size(),
                spec.bones, spec.animations, spec.frames);
    return 0;
}
