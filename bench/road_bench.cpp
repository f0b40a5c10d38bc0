// Speed of the raw and DPX road against the I/O floor, in one run: 10,000 camera raw frames
// and 10,000 DPX frames whose user data is a chunk list (camera header, render settings
// record and text, 3D LUT), read from the page cache.
//   BM_RoadRaw / BM_RoadDpx   per iteration: the floor (list the folder, then open, pread the
//                             first 4 KiB (raw) or 16 KiB (DPX) and close each file), then
//                             the console program's extraction of the folder to CSV (and
//                             its XMP sidecars, as ferrule_cmd -i DIR -o OUT does). Counters:
//                             floor_us and run_us per frame and their ratio.
// The program also serves scripts/bench-road from outside:
//   road_bench write DIR        writes DIR/raw and DIR/dpx (10,000 frames each) and exits
//   road_bench floor DIR BYTES  the floor over the files of DIR
#include "cli/console_main.h"
#include "platform/byte_order.h"
#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrames = 10000;
constexpr std::size_t kRawFloorBytes = 4096;
constexpr std::size_t kDpxFloorBytes = 16384;

// A header as a camera writes it: every section present, a clip name, running timecode
// and lens values.
KelmrawHeader roadHeader(int32_t frame) {
    fixtures::HeaderBuilder header(0x00);
    header.prefix(3)
        .u32(16, 68).u32(20, 4096).u32(24, 2160)
        .u32(84, 268).u32(92, 5600).u32(116, 800).text(204, 32, "Rec709 Warm")
        .u32(352, 528).u32(356, 5).u16(780, 0).u16(782, 0).text(760, 20, "MELDA")
        .u32(424, 0x10000000u | static_cast<uint32_t>(frame % 10)).u32(428, static_cast<uint32_t>(frame))
        .u32(432, 25000)
        .u32(880, 200).u32(884, 1).u32(888, 1500u + static_cast<uint32_t>(frame)).u32(892, 35000)
        .u8(988, 1).u8(989, 2)
        .u32(1264, 552).text(1272, 8, "A001").text(1280, 16, "12").text(1688, 24, "A001C002_240307_R1AB")
        .u32(240, 0xFFFFFFFFu).u32(244, 0xFFFFFFFFu);
    return header.header();
}

std::vector<uint8_t> dpxFrame(int32_t frame) {
    const KelmrawHeader header = roadHeader(frame);
    const std::string settings = "exposure=0.0\ntint=0\nsaturation=1.0\n";
    auto converter = fixtures::rawConverterRecord("KELMRAWCONVERTER", 1, static_cast<uint32_t>(settings.size() + 1),
                                                  "road converter");
    converter.insert(converter.end(), settings.begin(), settings.end());
    converter.push_back(0);
    const std::vector<fixtures::DpxChunk> chunks = {
        {"KELMMETADATAV3", {header.bytes.begin(), header.bytes.end()}},
        {"KELMRAWRENDERER", converter},
        {"KELM.KELMRAW3DLUT", fixtures::patternLut()},
    };
    return fixtures::dpxFile(fixtures::multiChunkUserData(chunks));
}

void writeFolders(const std::string& root) {
    const std::string raw = root + "/raw", dpx = root + "/dpx";
    ::mkdir(root.c_str(), 0777);
    ::mkdir(raw.c_str(), 0777);
    ::mkdir(dpx.c_str(), 0777);
    for (int32_t i = 0; i < kFrames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/A001C002_%07d.krf", i + 1);
        fixtures::writeFile(raw + name, fixtures::rawFrameFile(roadHeader(i)));
        std::snprintf(name, sizeof name, "/A001C003_%07d.dpx", i + 1);
        fixtures::writeFile(dpx + name, dpxFrame(i));
    }
}

// List the folder, then open, read the first `bytes` and close each file. Returns the files read.
int64_t floorRun(const std::string& dir, std::size_t bytes) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.') names.emplace_back(dir + "/" + entry->d_name);
        }
        ::closedir(listing);
    }
    std::vector<char> buffer(bytes);
    int64_t read = 0;
    for (const std::string& name : names) {
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) continue;
        if (::pread(descriptor, buffer.data(), buffer.size(), 0) > 0) ++read;
        ::close(descriptor);
    }
    return read;
}

const std::string& folders() {
    static fixtures::TempDir dir;
    static const std::string root = [] {
        writeFolders(dir.file("road"));
        return dir.file("road");
    }();
    return root;
}

int runConsole(const std::string& in, const std::string& out) {
    std::filesystem::remove_all(out);
    ::mkdir(out.c_str(), 0777);
    const char* const argv[] = {"ferrule_cmd", "-i", in.c_str(), "-o", out.c_str()};
    // The program logs to standard output; the benchmark's table goes there too.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    const int status = consoleMain(5, argv);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    return status;
}

void road(benchmark::State& state, const char* kind, std::size_t floorBytes) {
    const std::string in = folders() + "/" + kind;
    const std::string out = folders() + "/out_" + kind;
    double floorSeconds = 0, runSeconds = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(floorRun(in, floorBytes));
        const auto middle = Clock::now();
        if (runConsole(in, out) != 0) {
            state.SkipWithError("the extraction failed");
            return;
        }
        const auto end = Clock::now();
        floorSeconds += std::chrono::duration<double>(middle - start).count();
        runSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["floor_us"] = floorSeconds / frames * 1e6;
    state.counters["run_us"] = runSeconds / frames * 1e6;
    state.counters["ratio"] = runSeconds / floorSeconds;
}

void BM_RoadRaw(benchmark::State& state) { road(state, "raw", kRawFloorBytes); }
BENCHMARK(BM_RoadRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadDpx(benchmark::State& state) { road(state, "dpx", kDpxFloorBytes); }
BENCHMARK(BM_RoadDpx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        writeFolders(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "floor") == 0) {
        return floorRun(argv[2], std::stoul(argv[3])) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
