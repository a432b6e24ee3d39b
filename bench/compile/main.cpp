// Compile benchmark: generates models at several sizes and, per size, prints
// the parse-only lower bound, the whole compile (wall time, peak memory),
// their ratio, the growth per doubling of size, and the time of every
// phase of the road. Measures, asserts nothing.
//
//   bench_compile [-sizes V1,V2,...] [-bones B] [-animations A] [-frames F]
//                 [-repeat R] [-dir D] [-keep] [-check]
//
// Sizes are unified vertex counts (default 10000,20000,100000,200000,500000).
// With -repeat each measurement runs R times and the fastest run counts (the
// least disturbed by other work on the machine); peak memory is the largest.
// Each measurement runs in a child process, so that its peak resident
// memory is its own; the generated files live in a temporary folder (or
// below -dir) and are removed unless -keep. -check compiles the smallest
// size once more through the compiler's own post-processing driver and
// compares the output files with those of the timed passes.
#include "bench/compile/lowerbound.h"
#include "bench/compile/timedroad.h"
#include "bench/gen/modelgen.h"
#include "platform/base/plat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measurement {
    bool ok = false;
    int status = -1;
    double seconds = 0;
    long long peakKiB = 0;
    std::vector<PhaseTime> phases;
    std::string note;  // error line or reason
    bool reachedWriters = false;
};

// Runs `body` in a child process. The child writes its results as lines
// "key\tvalue" to a pipe; its peak resident set comes from wait4.
template <typename Body>
Measurement MeasureInChild(Body&& body) {
    Measurement measurement;
    int fds[2];
    if (::pipe(fds) != 0) return measurement.note = "pipe failed", measurement;
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child < 0) return measurement.note = "fork failed", measurement;
    if (child == 0) {
        ::close(fds[0]);
        // Whatever the compile prints beyond the captured console is noise here.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        std::string report = body();
        const char* p = report.data();
        size_t left = report.size();
        while (left > 0) {
            ssize_t written = ::write(fds[1], p, left);
            if (written <= 0) break;
            p += written, left -= size_t(written);
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, size_t(got));
    ::close(fds[0]);
    int waitStatus = 0;
    rusage usage{};
    if (::wait4(child, &waitStatus, 0, &usage) != child) return measurement.note = "wait failed", measurement;
    measurement.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(waitStatus)) return measurement.note = "child crashed", measurement;

    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(start, end - start);
        start = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "status")
            measurement.status = std::atoi(value.c_str());
        else if (key == "seconds")
            measurement.seconds = std::atof(value.c_str());
        else if (key == "note")
            measurement.note = value;
        else if (key == "writers")
            measurement.reachedWriters = value == "1";
        else if (key.compare(0, 6, "phase:") == 0)
            measurement.phases.push_back(PhaseTime{key.substr(6), std::atof(value.c_str())});
    }
    measurement.ok = measurement.status == 0;
    return measurement;
}

// The fastest of `repeat` runs, with the largest peak of them all.
template <typename Body>
Measurement Fastest(int repeat, Body&& body) {
    Measurement best = MeasureInChild(body);
    for (int run = 1; run < repeat; ++run) {
        Measurement next = MeasureInChild(body);
        long long peak = std::max(best.peakKiB, next.peakKiB);
        if (next.ok && (!best.ok || next.seconds < best.seconds)) best = next;
        best.peakKiB = peak;
    }
    return best;
}

std::string Line(const char* key, const std::string& value) { return std::string(key) + "\t" + value + "\n"; }
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

std::string CompileReport(const std::string& script, PostProcessMode mode) {
    TimedCompile compile = RunTimedCompile(script, {"-quiet", "-nop4"}, mode);
    std::string report = Line("status", std::to_string(compile.status)) + Line("seconds", Number(compile.seconds)) +
                         Line("writers", compile.reachedWriters ? "1" : "0");
    if (!compile.lastError.empty()) report += Line("note", compile.lastError);
    for (const PhaseTime& phase : compile.phases) report += Line(("phase:" + phase.name).c_str(), Number(phase.seconds));
    return report;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
void RemoveTree(const std::string& dir) { ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// Sizes of the regular files below a folder, by path relative to it.
void ListFiles(const std::string& dir, const std::string& prefix, std::map<std::string, long long>* files) {
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        std::string path = dir + "/" + name;
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ListFiles(path, prefix + name + "/", files);
        else
            (*files)[prefix + name] = st.st_size;
    }
    ::closedir(handle);
}

bool ReadFile(const std::string& path, std::string* contents) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    contents->clear();
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) contents->append(buffer, got);
    std::fclose(file);
    return true;
}

struct SizeResult {
    int64_t vertices = 0, triangles = 0;
    long long inputBytes = 0, outputBytes = 0;
    Measurement lowerBound, compile;
};

double Mib(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_compile [-sizes V1,V2,...] [-bones B] [-animations A] [-frames F] [-repeat R] [-dir D] "
                 "[-keep] [-check]\n");
    return 1;
}

bool ParseSizes(const char* text, std::vector<int64_t>* sizes) {
    sizes->clear();
    while (*text) {
        char* end = nullptr;
        errno = 0;
        long long value = std::strtoll(text, &end, 10);
        if (errno || end == text || value < 3) return false;
        sizes->push_back(value);
        text = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return false;
    }
    return !sizes->empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes = {10000, 20000, 100000, 200000, 500000};
    benchgen::ModelSpec base;
    std::string parent = "/tmp";
    bool keep = false, check = false;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "-keep")
            keep = true;
        else if (option == "-check")
            check = true;
        else if (option == "-sizes" && hasValue) {
            if (!ParseSizes(argv[++i], &sizes)) return Usage();
        } else if (option == "-repeat" && hasValue) {
            repeat = std::atoi(argv[++i]);
            if (repeat < 1) return Usage();
        } else if (option == "-dir" && hasValue)
            parent = argv[++i];
        else if ((option == "-bones" || option == "-animations" || option == "-frames") && hasValue) {
            int value = std::atoi(argv[++i]);
            (option == "-bones" ? base.bones : option == "-animations" ? base.animations : base.frames) = value;
        } else
            return Usage();
    }

    std::string root = parent + "/bench_compile_XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::fprintf(stderr, "bench_compile: cannot create a folder below %s\n", parent.c_str());
        return 1;
    }
    InstallTimedRoad();

    Measurement baseline = MeasureInChild([] { return Line("status", "0"); });
    std::printf("bench_compile: %d bones, %d animations of %d frames; child baseline %.1f MiB resident\n", base.bones,
                base.animations, base.frames, double(baseline.peakKiB) / 1024.0);

    std::vector<SizeResult> results;
    std::string checkFolder;
    for (int64_t vertices : sizes) {
        benchgen::ModelSpec spec = base;
        spec.triangles = benchgen::TrianglesForVertices(vertices);
        std::string why;
        if (!benchgen::ValidateSpec(spec, &why)) {
            std::fprintf(stderr, "bench_compile: size %lld: %s\n", (long long)vertices, why.c_str());
            continue;
        }
        SizeResult result;
        result.vertices = benchgen::UnifiedVertexCount(spec);
        result.triangles = spec.triangles;
        std::string folder = root + "/v" + std::to_string(result.vertices);
        ::mkdir(folder.c_str(), 0777);
        std::vector<std::string> inputs;
        {
            // Generated and written before the children start, then freed,
            // so that no child inherits the text.
            std::vector<benchgen::GeneratedFile> files = benchgen::GenerateModel(spec);
            std::string failed;
            if (!benchgen::WriteFiles(folder, files, &failed)) {
                std::fprintf(stderr, "bench_compile: cannot write %s\n", failed.c_str());
                return 1;
            }
            for (const benchgen::GeneratedFile& file : files) {
                result.inputBytes += (long long)file.contents.size();
                inputs.push_back(folder + "/" + file.path);
            }
        }
        std::printf("  size %lld: %lld triangles, %.1f MiB of inputs ...\n", (long long)result.vertices,
                    (long long)result.triangles, Mib(result.inputBytes));
        std::fflush(stdout);

        result.lowerBound = Fastest(repeat, [&] {
            double start = Plat_FloatTime();
            LowerBoundResult bound = ParseOnlyLowerBound(inputs);
            double seconds = Plat_FloatTime() - start;
            char checksum[64];
            std::snprintf(checksum, sizeof(checksum), "%lld numbers, sum %g", bound.numbers, bound.checksum);
            return Line("status", bound.ok ? "0" : "1") + Line("seconds", Number(seconds)) + Line("note", checksum);
        });
        std::string script = folder + "/content/model.qc";
        result.compile = Fastest(repeat, [&] {
            // Outputs of an earlier run would count twice in the output size.
            RemoveTree(folder + "/models");
            return CompileReport(script, PostProcessMode::TimedPasses);
        });

        std::map<std::string, long long> outputs;
        ListFiles(folder + "/models", "", &outputs);
        for (const auto& [name, bytes] : outputs) result.outputBytes += bytes;
        results.push_back(result);

        if (check && checkFolder.empty())
            checkFolder = folder;
        else if (!keep)
            RemoveTree(folder);
    }

    std::printf("\n%10s %9s %9s %9s %9s %9s %7s %9s %9s %8s  %s\n", "vertices", "triangles", "in MiB", "out MiB",
                "bound s", "compile s", "ratio", "x/double", "peak MiB", "peak/io", "status");
    for (size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        double ratio = r.lowerBound.seconds > 0 ? r.compile.seconds / r.lowerBound.seconds : 0;
        // Time growth normalised to one doubling of the size: (t2/t1)^(1/log2(n2/n1)).
        char growth[32] = "-";
        if (i > 0 && results[i - 1].compile.seconds > 0 && r.compile.seconds > 0) {
            double sizeRatio = double(r.vertices) / double(results[i - 1].vertices);
            double timeRatio = r.compile.seconds / results[i - 1].compile.seconds;
            std::snprintf(growth, sizeof(growth), "%.2f", std::pow(timeRatio, 1.0 / std::log2(sizeRatio)));
        }
        long long io = r.inputBytes + r.outputBytes;
        double peakRatio = io > 0 ? double(r.compile.peakKiB) * 1024.0 / double(io) : 0;
        std::string status = r.compile.ok ? std::string("ok") : "exit " + std::to_string(r.compile.status);
        if (r.compile.ok && !r.compile.reachedWriters) status += " (road ended before the writers)";
        if (!r.compile.note.empty()) status += ": " + r.compile.note;
        std::printf("%10lld %9lld %9.1f %9.2f %9.3f %9.3f %7.2f %9s %9.1f %8.2f  %s\n", (long long)r.vertices,
                    (long long)r.triangles, Mib(r.inputBytes), Mib(r.outputBytes), r.lowerBound.seconds,
                    r.compile.seconds, ratio, growth, double(r.compile.peakKiB) / 1024.0, peakRatio, status.c_str());
    }

    // Phases: one row per phase in road order, one column per size.
    std::vector<std::string> phaseNames;
    for (const SizeResult& r : results)
        for (const PhaseTime& phase : r.compile.phases) {
            bool known = false;
            for (const std::string& name : phaseNames) known = known || name == phase.name;
            if (!known) phaseNames.push_back(phase.name);
        }
    if (!phaseNames.empty()) {
        std::printf("\nphase seconds %26s", "");
        for (const SizeResult& r : results) std::printf(" %10lld", (long long)r.vertices);
        std::printf("\n");
        for (const std::string& name : phaseNames) {
            std::printf("  %-38s", name.c_str());
            for (const SizeResult& r : results) {
                const PhaseTime* found = nullptr;
                for (const PhaseTime& phase : r.compile.phases)
                    if (phase.name == name) found = &phase;
                if (found)
                    std::printf(" %10.3f", found->seconds);
                else
                    std::printf(" %10s", "-");
            }
            std::printf("\n");
        }
    }

    int exitCode = 0;
    if (check && !checkFolder.empty()) {
        // Same inputs through PostProcessModel itself: the files must match.
        std::map<std::string, std::string> timedFiles;
        std::map<std::string, long long> listed;
        ListFiles(checkFolder + "/models", "", &listed);
        for (const auto& [name, bytes] : listed) ReadFile(checkFolder + "/models/" + name, &timedFiles[name]);
        RemoveTree(checkFolder + "/models");
        Measurement whole =
            MeasureInChild([&] { return CompileReport(checkFolder + "/content/model.qc", PostProcessMode::Whole); });
        std::map<std::string, std::string> wholeFiles;
        listed.clear();
        ListFiles(checkFolder + "/models", "", &listed);
        for (const auto& [name, bytes] : listed) ReadFile(checkFolder + "/models/" + name, &wholeFiles[name]);
        bool same = whole.status == results.front().compile.status && timedFiles == wholeFiles;
        std::printf("\ncheck: timed passes and PostProcessModel give %s (%zu files)\n",
                    same ? "the same files" : "DIFFERENT results", wholeFiles.size());
        if (!same) exitCode = 2;
        if (!keep) RemoveTree(checkFolder);
    }
    if (keep)
        std::printf("\nmodels kept in %s\n", root.c_str());
    else
        RemoveTree(root);
    return exitCode;
}
