// Compile benchmark: generates models at several sizes and, per size, prints
// the parse-only lower bound, the whole compile (wall time, CPU seconds,
// peak memory), the compile held on one core, their ratios to the bound,
// the growth per doubling of size, and the time of every phase of the road.
// The same model as a DMX binary, a DMX keyvalues2 and a binary FBX mesh
// source is measured against its own bound and its TQD twin. Measures,
// asserts nothing.
//
//   bench_compile [-sizes V1,V2,...] [-bones B] [-animations A] [-frames F]
//                 [-kinds tqd,dmx,kv2,fbx] [-jobs [N]] [-pin] [-repeat R]
//                 [-dir D] [-keep] [-check]
//
// -jobs runs N compiles of the TQD model of every size at once (N = the
// hardware threads by default) and prints models per minute, the peak of
// their summed resident memory and the throughput against N one-core
// compiles side by side. Each of them runs as many threads as its share of
// the CPUs (the CPUs the bench may use divided by N, at least one); with
// -pin each is also held on a CPU of its own (job j on the j-th CPU the
// bench may use), as a build machine would slot them. With -repeat the
// rounds of N run back to back like any measurement; the first round's
// wall time is printed beside the fastest. After each round N parse-only
// bounds run at once too, and their throughput against N bounds alone is
// printed beside the compiles': what the machine itself allows.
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
#include "bench/gen/sourcekinds.h"
#include "compiler/state/parallel.h"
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
#include <malloc.h>
#include <map>
#include <sched.h>
#include <thread>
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
    double seconds = 0;     // wall time the child reports for its work
    double cpuSeconds = 0;  // user + system time of the whole child
    long long peakKiB = 0;
    std::vector<PhaseTime> phases;
    std::string note;  // error line or reason
    bool reachedWriters = false;
};

// Runs `body` in a child process. The child writes its results as lines
// "key\tvalue" to a pipe; its peak resident set comes from wait4.
// Holds the calling process on the one CPU it runs on.
void HoldOnOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

template <typename Body>
Measurement MeasureInChild(Body&& body, bool oneCore = false) {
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
        if (oneCore) HoldOnOneCore();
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
    measurement.cpuSeconds = CpuSeconds(usage);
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

// The fastest of `repeat` runs (wall and CPU seconds each their least),
// with the largest peak of them all.
template <typename Body>
Measurement Fastest(int repeat, Body&& body, bool oneCore = false) {
    Measurement best = MeasureInChild(body, oneCore);
    for (int run = 1; run < repeat; ++run) {
        Measurement next = MeasureInChild(body, oneCore);
        long long peak = std::max(best.peakKiB, next.peakKiB);
        double cpu = best.cpuSeconds;
        if (next.ok && (!best.ok || next.cpuSeconds < cpu)) cpu = next.cpuSeconds;
        if (next.ok && (!best.ok || next.seconds < best.seconds)) best = next;
        best.cpuSeconds = cpu;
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

using benchgen::SourceKind;

struct KindResult {
    SourceKind kind = SourceKind::Tqd;
    long long inputBytes = 0, outputBytes = 0;
    Measurement lowerBound, compile, oneCore;
};

struct SizeResult {
    int64_t vertices = 0, triangles = 0;
    std::vector<KindResult> kinds;  // the TQD model first
    const KindResult* Find(SourceKind kind) const {
        for (const KindResult& k : kinds)
            if (k.kind == kind) return &k;
        return nullptr;
    }
};

struct JobsResult {
    int64_t vertices = 0;
    int jobs = 0, failed = 0;
    double seconds = 0, cpuSeconds = 0, oneCore = 0;
    double firstSeconds = 0;  // the first round's wall time
    // N parse-only bounds at once (fastest round) and one bound alone.
    double boundSeconds = 0, boundOne = 0;
    long long peakSumKiB = 0;
};

double Mib(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_compile [-sizes V1,V2,...] [-bones B] [-animations A] [-frames F] "
                 "[-kinds tqd,dmx,kv2,fbx] [-jobs [N]] [-pin] [-repeat R] [-dir D] [-keep] [-check]\n");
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

// The TQD model always takes part: it is every other kind's twin.
bool ParseKinds(const char* text, std::vector<SourceKind>* kinds) {
    kinds->assign(1, SourceKind::Tqd);
    std::string list = text;
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, comma - start);
        bool known = false;
        for (SourceKind kind : benchgen::kAllKinds)
            if (name == benchgen::KindName(kind)) {
                known = true;
                if (std::find(kinds->begin(), kinds->end(), kind) == kinds->end()) kinds->push_back(kind);
            }
        if (!known) return false;
        start = comma + 1;
    }
    return true;
}

// Time growth normalised to one doubling of the size: (t2/t1)^(1/log2(n2/n1)).
std::string Growth(double t1, double t2, int64_t n1, int64_t n2) {
    if (t1 <= 0 || t2 <= 0 || n1 <= 0 || n2 <= n1) return "-";
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", std::pow(t2 / t1, 1.0 / std::log2(double(n2) / double(n1))));
    return text;
}

std::string Status(const Measurement& m) {
    std::string status = m.ok ? std::string("ok") : "exit " + std::to_string(m.status);
    if (m.ok && !m.reachedWriters) status += " (road ended before the writers)";
    if (!m.note.empty()) status += ": " + m.note;
    return status;
}

long long ResidentKiB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/statm", int(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    long long size = 0, resident = 0;
    int got = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    return got == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One timed walk of a bound over the inputs, as a child's report.
std::string BoundReport(LowerBoundResult (*bound)(const std::vector<std::string>&),
                        const std::vector<std::string>& paths) {
    double start = Plat_FloatTime();
    LowerBoundResult walked = bound(paths);
    double seconds = Plat_FloatTime() - start;
    char checksum[300];
    if (walked.ok)
        std::snprintf(checksum, sizeof(checksum), "%lld numbers, sum %g", walked.numbers, walked.checksum);
    else
        std::snprintf(checksum, sizeof(checksum), "cannot walk %s", walked.failed.c_str());
    return Line("status", walked.ok ? "0" : "1") + Line("seconds", Number(seconds)) + Line("note", checksum);
}

// N children at once, each doing work(j) (its exit status); wall time of
// the round, their CPU seconds and the peak of their summed memory.
template <typename Work>
JobsResult RunJobs(int jobs, bool pin, Work&& work) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    JobsResult result;
    result.jobs = jobs;
    std::fflush(stdout);
    std::vector<pid_t> running;
    double start = Plat_FloatTime();
    for (int j = 0; j < jobs; ++j) {
        pid_t child = ::fork();
        if (child < 0) {
            ++result.failed;
            continue;
        }
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDOUT_FILENO);
            if (pin && !cpus.empty()) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpus[size_t(j) % cpus.size()], &one);
                sched_setaffinity(0, sizeof(one), &one);
            } else if (!cpus.empty()) {
                // Unpinned, each compile gets its share of the CPUs, as a
                // build machine's slot would: N compiles each starting a
                // thread per CPU only take turns on them.
                SetParallelThreadLimit(unsigned(std::max<size_t>(1, cpus.size() / size_t(jobs))));
            }
            ::_exit(work(j) == 0 ? 0 : 1);
        }
        running.push_back(child);
    }
    while (!running.empty()) {
        long long sum = 0;
        for (size_t i = 0; i < running.size();) {
            int waitStatus = 0;
            rusage usage{};
            pid_t done = ::wait4(running[i], &waitStatus, WNOHANG, &usage);
            if (done == running[i]) {
                result.cpuSeconds += CpuSeconds(usage);
                if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) ++result.failed;
                running.erase(running.begin() + std::ptrdiff_t(i));
                continue;
            }
            sum += ResidentKiB(running[i]);
            ++i;
        }
        result.peakSumKiB = std::max(result.peakSumKiB, sum);
        ::usleep(2000);
    }
    result.seconds = Plat_FloatTime() - start;
    return result;
}

// Scripts of N compiles of the same model, each to its own output names;
// empty if they cannot be written.
std::vector<std::string> WriteJobScripts(const std::string& folder, const benchgen::ModelSpec& spec, int jobs) {
    std::vector<benchgen::GeneratedFile> scripts;
    for (int j = 0; j < jobs; ++j)
        scripts.push_back({"content/job" + std::to_string(j) + ".qc",
                           benchgen::ScriptForKind(spec, SourceKind::Tqd, "_job" + std::to_string(j))});
    std::string failedPath;
    if (!benchgen::WriteFiles(folder, scripts, &failedPath)) return {};
    std::vector<std::string> paths;
    for (const benchgen::GeneratedFile& script : scripts) paths.push_back(folder + "/" + script.path);
    return paths;
}

// One compile of each script at once.
JobsResult RunCompileJobs(const std::string& folder, const std::vector<std::string>& scripts, bool pin) {
    RemoveTree(folder + "/models");
    return RunJobs(int(scripts.size()), pin, [&](int j) {
        return RunTimedCompile(scripts[size_t(j)], {"-quiet", "-nop4"}, PostProcessMode::TimedPasses).status;
    });
}

// N parse-only bounds of the TQD model at once, each reading through a
// window as the compiles do: what the machine allows N processes that only
// read and convert the source side by side.
JobsResult RunBoundJobs(const std::vector<std::string>& paths, int jobs, bool pin) {
    return RunJobs(jobs, pin, [&](int) { return StreamedTextLowerBound(paths).ok ? 0 : 1; });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes = {10000, 20000, 100000, 200000, 500000};
    std::vector<SourceKind> kinds(std::begin(benchgen::kAllKinds), std::end(benchgen::kAllKinds));
    benchgen::ModelSpec base;
    std::string parent = "/tmp";
    bool keep = false, check = false, pin = false;
    int repeat = 1, jobs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "-keep")
            keep = true;
        else if (option == "-check")
            check = true;
        else if (option == "-pin")
            pin = true;
        else if (option == "-sizes" && hasValue) {
            if (!ParseSizes(argv[++i], &sizes)) return Usage();
        } else if (option == "-kinds" && hasValue) {
            if (!ParseKinds(argv[++i], &kinds)) return Usage();
        } else if (option == "-jobs") {
            jobs = int(std::max(1u, std::thread::hardware_concurrency()));
            if (hasValue && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') jobs = std::atoi(argv[++i]);
            if (jobs < 1) return Usage();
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
    std::printf("bench_compile: %d bones, %d animations of %d frames; %u hardware threads; child baseline %.1f MiB "
                "resident\n",
                base.bones, base.animations, base.frames, std::max(1u, std::thread::hardware_concurrency()),
                double(baseline.peakKiB) / 1024.0);

    std::vector<SizeResult> results;
    std::vector<JobsResult> jobResults;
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
        // Inputs of each kind: everything but the other kinds' scripts and meshes.
        std::map<SourceKind, std::vector<std::string>> inputs;
        std::map<SourceKind, long long> inputBytes;
        {
            // Generated and written before the children start, then freed
            // (and handed back), so that no child inherits the text.
            std::vector<benchgen::GeneratedFile> files = benchgen::GenerateModel(spec);
            const std::string* tqdMesh = nullptr;
            for (const benchgen::GeneratedFile& file : files)
                if (file.path == "content/" + benchgen::MeshFile(SourceKind::Tqd)) tqdMesh = &file.contents;
            std::vector<benchgen::GeneratedFile> others = benchgen::GenerateOtherKinds(spec, *tqdMesh, kinds);
            for (benchgen::GeneratedFile& file : others) files.push_back(std::move(file));
            std::string failed;
            if (!benchgen::WriteFiles(folder, files, &failed)) {
                std::fprintf(stderr, "bench_compile: cannot write %s\n", failed.c_str());
                return 1;
            }
            for (SourceKind kind : kinds)
                for (const benchgen::GeneratedFile& file : files) {
                    bool other = false;
                    for (SourceKind k : benchgen::kAllKinds)
                        if (k != kind && (file.path == "content/" + benchgen::MeshFile(k) ||
                                          file.path == "content/" + benchgen::ScriptFile(k)))
                            other = true;
                    if (other) continue;
                    inputs[kind].push_back(folder + "/" + file.path);
                    inputBytes[kind] += (long long)file.contents.size();
                }
        }
        ::malloc_trim(0);
        std::printf("  size %lld: %lld triangles, %.1f MiB of TQD inputs ...\n", (long long)result.vertices,
                    (long long)result.triangles, Mib(inputBytes[SourceKind::Tqd]));
        std::fflush(stdout);

        for (SourceKind kind : kinds) {
            KindResult k;
            k.kind = kind;
            k.inputBytes = inputBytes[kind];
            const std::vector<std::string>& paths = inputs[kind];
            k.lowerBound = Fastest(repeat, [&] { return BoundReport(ParseOnlyLowerBound, paths); });
            std::string script = folder + "/content/" + benchgen::ScriptFile(kind);
            auto compile = [&] {
                // Outputs of an earlier run would count twice in the output size.
                RemoveTree(folder + "/models");
                return CompileReport(script, PostProcessMode::TimedPasses);
            };
            k.compile = Fastest(repeat, compile);
            k.oneCore = Fastest(repeat, compile, true);
            std::map<std::string, long long> outputs;
            ListFiles(folder + "/models", "", &outputs);
            for (const auto& [name, bytes] : outputs) k.outputBytes += bytes;
            result.kinds.push_back(k);
        }
        if (jobs > 0) {
            // Rounds as every other measurement: the fastest counts, the
            // peak is the largest. The first round is shown too: its
            // compiles start on memory no compile has used lately.
            // Each round of compiles is followed by a round of N parse-only
            // bounds, which meet the machine as the compiles just did.
            const std::vector<std::string>& tqdPaths = inputs[SourceKind::Tqd];
            const std::vector<std::string> scripts = WriteJobScripts(folder, spec, jobs);
            JobsResult j;
            j.jobs = jobs;
            if (scripts.empty()) j.failed = jobs;
            for (int round = 0; round < repeat && !scripts.empty(); ++round) {
                const JobsResult compiles = RunCompileJobs(folder, scripts, pin);
                const JobsResult bounds = RunBoundJobs(tqdPaths, jobs, pin);
                j.failed += compiles.failed + bounds.failed;
                j.peakSumKiB = std::max(j.peakSumKiB, compiles.peakSumKiB);
                if (round == 0) j.firstSeconds = compiles.seconds;
                if (round == 0 || compiles.seconds < j.seconds) {
                    j.seconds = compiles.seconds;
                    j.cpuSeconds = compiles.cpuSeconds;
                }
                if (round == 0 || bounds.seconds < j.boundSeconds) j.boundSeconds = bounds.seconds;
            }
            j.vertices = result.vertices;
            j.oneCore = result.kinds.front().oneCore.seconds;
            j.boundOne = Fastest(repeat, [&] { return BoundReport(StreamedTextLowerBound, tqdPaths); }).seconds;
            jobResults.push_back(j);
            RemoveTree(folder + "/models");
        }
        results.push_back(result);

        if (check && checkFolder.empty())
            checkFolder = folder;
        else if (!keep)
            RemoveTree(folder);
    }

    // The TQD model: wall time with every thread and on one core, CPU seconds.
    std::printf("\nTQD model (bound: one thread; cpu: user + sys of the whole compile; 1core: held on one CPU)\n");
    std::printf("%10s %9s %8s %8s %8s %9s %6s %8s %8s %6s %8s %6s %8s %8s %8s %9s %10s  %s\n", "vertices", "triangles",
                "in MiB", "out MiB", "bound s", "compile s", "ratio", "x/double", "cpu s", "cpu/b", "1core s", "1c/b",
                "peak MiB", "peak/io", "peak-io", "cpu x/dbl", "1c peak-io", "status");
    for (size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        const KindResult& t = r.kinds.front();
        std::string growth = "-", cpuGrowth = "-";
        if (i > 0) {
            const KindResult& p = results[i - 1].kinds.front();
            growth = Growth(p.compile.seconds, t.compile.seconds, results[i - 1].vertices, r.vertices);
            cpuGrowth = Growth(p.compile.cpuSeconds, t.compile.cpuSeconds, results[i - 1].vertices, r.vertices);
        }
        long long io = t.inputBytes + t.outputBytes;
        double peak = double(t.compile.peakKiB) * 1024.0;
        const double onePeak = double(t.oneCore.peakKiB) * 1024.0;
        std::printf("%10lld %9lld %8.1f %8.2f %8.3f %9.3f %6.2f %8s %8.3f %6.2f %8.3f %6.2f %8.1f %8.2f %8.1f %9s %10.1f  %s\n",
                    (long long)r.vertices, (long long)r.triangles, Mib(t.inputBytes), Mib(t.outputBytes),
                    t.lowerBound.seconds, t.compile.seconds, Ratio(t.compile.seconds, t.lowerBound.seconds),
                    growth.c_str(), t.compile.cpuSeconds, Ratio(t.compile.cpuSeconds, t.lowerBound.cpuSeconds),
                    t.oneCore.seconds, Ratio(t.oneCore.seconds, t.lowerBound.seconds), peak / (1024.0 * 1024.0),
                    Ratio(peak, double(io)), (peak - double(io)) / (1024.0 * 1024.0), cpuGrowth.c_str(),
                    (onePeak - double(io)) / (1024.0 * 1024.0), Status(t.compile).c_str());
    }

    if (kinds.size() > 1) {
        std::printf("\nsource kinds (cpu/b: against the kind's own bound; cpu/tqd: against the TQD twin; x/double: "
                    "CPU growth per doubling)\n");
        std::printf("%10s %5s %8s %8s %8s %6s %7s %8s %8s %8s %8s %8s  %s\n", "vertices", "kind", "in MiB",
                    "bound s", "cpu s", "cpu/b", "cpu/tqd", "x/double", "1core s", "wall s", "peak MiB", "peak-io",
                    "status");
        for (size_t i = 0; i < results.size(); ++i) {
            const SizeResult& r = results[i];
            const KindResult* twin = r.Find(SourceKind::Tqd);
            for (const KindResult& k : r.kinds) {
                std::string growth = "-";
                if (i > 0)
                    if (const KindResult* p = results[i - 1].Find(k.kind))
                        growth = Growth(p->compile.cpuSeconds, k.compile.cpuSeconds, results[i - 1].vertices,
                                        r.vertices);
                double peak = double(k.compile.peakKiB) * 1024.0;
                std::printf("%10lld %5s %8.1f %8.3f %8.3f %6.2f %7.2f %8s %8.3f %8.3f %8.1f %8.1f  %s\n",
                            (long long)r.vertices, benchgen::KindName(k.kind), Mib(k.inputBytes),
                            k.lowerBound.cpuSeconds, k.compile.cpuSeconds,
                            Ratio(k.compile.cpuSeconds, k.lowerBound.cpuSeconds),
                            Ratio(k.compile.cpuSeconds, twin ? twin->compile.cpuSeconds : 0), growth.c_str(),
                            k.oneCore.seconds, k.compile.seconds, peak / (1024.0 * 1024.0),
                            (peak - double(k.inputBytes + k.outputBytes)) / (1024.0 * 1024.0),
                            (k.lowerBound.ok ? Status(k.compile) : "bound: " + k.lowerBound.note).c_str());
            }
        }
    }

    // Phases of the TQD model: one row per phase in road order, one column
    // per size, with every thread and on one core.
    for (int oneCore = 0; oneCore < 2; ++oneCore) {
        std::vector<std::string> phaseNames;
        for (const SizeResult& r : results)
            for (const PhaseTime& phase : (oneCore ? r.kinds.front().oneCore : r.kinds.front().compile).phases)
                if (std::find(phaseNames.begin(), phaseNames.end(), phase.name) == phaseNames.end())
                    phaseNames.push_back(phase.name);
        if (phaseNames.empty()) continue;
        std::printf("\nphase seconds, %-24s", oneCore ? "on one core" : "every thread");
        for (const SizeResult& r : results) std::printf(" %10lld", (long long)r.vertices);
        std::printf("\n");
        for (const std::string& name : phaseNames) {
            std::printf("  %-38s", name.c_str());
            for (const SizeResult& r : results) {
                const PhaseTime* found = nullptr;
                for (const PhaseTime& phase : (oneCore ? r.kinds.front().oneCore : r.kinds.front().compile).phases)
                    if (phase.name == name) found = &phase;
                if (found)
                    std::printf(" %10.3f", found->seconds);
                else
                    std::printf(" %10s", "-");
            }
            std::printf("\n");
        }
    }

    if (!jobResults.empty()) {
        // N one-core compiles side by side would finish N models in the
        // one-core time of one: the throughput ratio is against that.
        std::printf("\n-jobs: N compiles of the TQD model at once%s\n", pin ? ", each held on a CPU of its own" : "");
        // The same ratio for N parse-only bounds shows how far the machine
        // lets N processes that only read the source run side by side.
        std::printf("%10s %5s %8s %10s %8s %12s %10s %9s %8s %9s %8s %9s  %s\n", "vertices", "N", "wall s",
                    "models/min", "cpu s", "peak sum MiB", "1core s", "vs N*1core", "first s", "first vs", "bound s",
                    "bound vs", "status");
        for (const JobsResult& j : jobResults) {
            double perMinute = j.seconds > 0 ? 60.0 * j.jobs / j.seconds : 0;
            std::printf("%10lld %5d %8.3f %10.1f %8.3f %12.1f %10.3f %9.2f %8.3f %9.2f %8.3f %9.2f  %s\n",
                        (long long)j.vertices, j.jobs, j.seconds, perMinute, j.cpuSeconds,
                        double(j.peakSumKiB) / 1024.0, j.oneCore, Ratio(j.oneCore, j.seconds), j.firstSeconds,
                        Ratio(j.oneCore, j.firstSeconds), j.boundSeconds, Ratio(j.boundOne, j.boundSeconds),
                        j.failed ? (std::to_string(j.failed) + " failed").c_str() : "ok");
        }
    }

    int exitCode = 0;
    if (check && !checkFolder.empty()) {
        // Same inputs through PostProcessModel itself: the files must match.
        std::map<std::string, std::string> timedFiles;
        std::map<std::string, long long> listed;
        std::string script = checkFolder + "/content/" + benchgen::ScriptFile(SourceKind::Tqd);
        RemoveTree(checkFolder + "/models");
        MeasureInChild([&] { return CompileReport(script, PostProcessMode::TimedPasses); });
        ListFiles(checkFolder + "/models", "", &listed);
        for (const auto& [name, bytes] : listed) ReadFile(checkFolder + "/models/" + name, &timedFiles[name]);
        RemoveTree(checkFolder + "/models");
        Measurement whole = MeasureInChild([&] { return CompileReport(script, PostProcessMode::Whole); });
        std::map<std::string, std::string> wholeFiles;
        listed.clear();
        ListFiles(checkFolder + "/models", "", &listed);
        for (const auto& [name, bytes] : listed) ReadFile(checkFolder + "/models/" + name, &wholeFiles[name]);
        bool same = whole.status == results.front().kinds.front().compile.status && timedFiles == wholeFiles;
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
