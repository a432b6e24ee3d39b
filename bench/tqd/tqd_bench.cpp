// Load time of generated TQD meshes at growing sizes, to show that reading a
// source costs time linear in its size. Prints one line per size; measures,
// asserts nothing.
//   bench_tqd [max triangles, default 500000]
#include "compiler/sources/tqd.h"
#include "compiler/state/compilestate.h"
#include "platform/base/plat.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A grid of quads over two bones, each corner shared by its neighbours, so
// unification has real work to do.
std::string GenerateGrid(int triangles) {
    int quadsPerRow = 256;
    int quads = triangles / 2;
    std::string text = "version 1\nnodes\n0 \"root\" -1\n1 \"tip\" 0\nend\nskeleton\ntime 0\n"
                       "0 0 0 0 0 0 0\n1 0 0 10 0 0 0\nend\ntriangles\n";
    text.reserve((size_t)triangles * 200);
    char line[256];
    auto corner = [&](int x, int y) {
        float w = (float)(x % 17) / 16.0f;
        std::snprintf(line, sizeof(line), "0 %d %d 0 0 0 1 %g %g 2 0 %g 1 %g\n", x, y, x / 256.0, y / 256.0, w,
                      1.0f - w);
        text += line;
    };
    for (int q = 0; q < quads; ++q) {
        int x = q % quadsPerRow, y = q / quadsPerRow;
        text += "mat" + std::to_string(y % 4) + "\n";
        corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
        text += "mat" + std::to_string(y % 4) + "\n";
        corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
    }
    return text + "end\n";
}

}  // namespace

int main(int argc, char** argv) {
    int maxTriangles = argc > 1 ? std::atoi(argv[1]) : 500000;
    RegisterTqdReader();
    std::printf("%12s %12s %12s %10s %14s\n", "triangles", "bytes", "vertices", "seconds", "us/triangle");
    for (int triangles = 31250; triangles <= maxTriangles; triangles *= 2) {
        ResetProcessState();
        RegisterTqdReader();
        g_options.quiet = true;
        std::string text = GenerateGrid(triangles);
        char path[] = "/tmp/bench_tqdXXXXXX.tqd";
        int fd = mkstemps(path, 4);
        if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size()) return 1;
        close(fd);
        double start = Plat_FloatTime();
        s_loadedsource_t* source = Load_Source(path);
        double seconds = Plat_FloatTime() - start;
        unlink(path);
        std::printf("%12d %12zu %12zu %10.3f %14.3f\n", triangles, text.size(), source ? source->vertices.size() : 0,
                    seconds, seconds * 1e6 / triangles);
    }
    return 0;
}
