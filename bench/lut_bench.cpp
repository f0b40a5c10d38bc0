// LUT export and the LUT cache. The export of a look-like cube (cross-talk between the
// channels) is timed next to OpenColorIO's own ociobakelut run on the same canonical file,
// so that both figures come from the same machine under the same load.
#include "foundation/logger.h"
#include "lut/kl_lut.h"
#include "lut/lut_exporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawnp below passes this environment to the child, and that environment holds the PATH it
// searches.
extern char** environ;

namespace {

// Returns n³ RGB triples with red varying slowest and blue fastest. Each channel mixes all three
// inputs, and 0 and 1 map to themselves; at r = g = b = 1 each row sums to 1.0. n must be at least
// 2, or step divides by zero. For n = 33, step is 1/32 and the table holds 107,811 values.
std::vector<double> lookCube(uint64_t n) {
    std::vector<double> table;
    table.reserve(3 * n * n * n);
    const double step = 1.0 / double(n - 1);
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t k = 0; k < n; ++k) {
                const double r = i * step, g = j * step, b = k * step;
                table.insert(table.end(), {0.85 * std::pow(r, 0.95) + 0.1 * g + 0.05 * b, 0.05 * r + 0.9 * g + 0.05 * b,
                                           0.02 * r + 0.08 * g + 0.9 * std::pow(b, 1.05)});
            }
    return table;
}

// mkdtemp rewrites the template in place, so it gets a writable NUL-terminated copy. The result is
// an empty string when the folder cannot be made.
std::string scratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/ferrule-bench-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Runs the program with its arguments (no shell); its exit code, or -1.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal fails WIFEXITED, so it also yields -1.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void BM_ExportLut(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    const std::vector<double> table = lookCube(n);
    const std::string dir = scratchDir();
    const std::string path = dir + "/out.cube";
    for (auto _ : state) {
        // The exporter is built inside the loop, so its construction is part of the timed export.
        LutExporter exporter(table.data(), n, path, "iridas_cube");
        ErrorValue e = exporter.exportLut();
        if (e.isError) state.SkipWithError(e.message.c_str());
        // Removing the file untimed means each timed export writes a new file.
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    rmdir(dir.c_str());
}
BENCHMARK(BM_ExportLut)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcioBakeLutTool(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    const std::vector<double> table = lookCube(n);
    const std::string dir = scratchDir();
    const std::string canon = dir + "/canon.spi3d";
    const std::string path = dir + "/out.cube";
    // The canonical file is written once, before the loop, so each timed run covers only the
    // tool's own start, read and bake.
    std::ofstream(canon, std::ios::binary) << LutExporter::canonicalText(table.data(), n);
    for (auto _ : state) {
        if (run({"ociobakelut", "--lut", canon, "--format", "iridas_cube", "--cubesize", std::to_string(n), path}) != 0)
            state.SkipWithError("ociobakelut is not installed or failed");
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    unlink(canon.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_OcioBakeLutTool)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanonicalText(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    const std::vector<double> table = lookCube(n);
    for (auto _ : state) benchmark::DoNotOptimize(LutExporter::canonicalText(table.data(), n));
}
BENCHMARK(BM_CanonicalText)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

// The source has 3 channels of 65,536 entries holding i, 65535 − i and i / 2. It is written to a
// file and read back through the cache.
void BM_LutCacheHit(benchmark::State& state) {
    const std::string dir = scratchDir();
    const std::string path = dir + "/tone.lut";
    KLlut<unsigned short> source(3, 65536);
    for (unsigned i = 0; i < 65536; ++i) source.set(i, i, 65535 - i, i / 2);
    source.writeFile(path, 0);
    // The cache's debug lines would flood the console; the copy is what is measured here.
    if (BasicLogger* logger = BasicLogger::instance()) logger->setDebugEnabled(false);
    KLlut<unsigned short>::setCacheEnabled(true);
    KLlut<unsigned short> target(3, 65536);
    // This untimed first read fills the cache, so every timed read is a hit.
    if (target.readFile(path, 3, 1).isError) state.SkipWithError("cannot read the LUT");
    for (auto _ : state) {
        ErrorValue e = target.readFile(path, 3, 1);
        benchmark::DoNotOptimize(e);
    }
    // The cache setting is static, so it is switched back off for any benchmark that runs later in
    // the process.
    KLlut<unsigned short>::setCacheEnabled(false);
    unlink(path.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_LutCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
