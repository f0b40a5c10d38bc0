// Speed of the roads against their I/O floors, in one run, read from the page cache:
// 10,000 camera raw frames, 10,000 DPX frames whose user data is a chunk list (camera
// header, render settings record and text, 3D LUT), a camera raw MXF clip and a QuickTime
// clip of 10,000 frames each (values that change from frame to frame in several sections),
// the same two kinds of clip of a focus pull (exposure, focus distance, iris, the lens
// encoders and the timecode change on every frame), and 1,000 OpenEXR frames with every
// attribute the reader maps.
//   BM_RoadRaw / BM_RoadDpx   per iteration: the floor (list the folder, then open, pread the
//                             first 4 KiB (raw) or 16 KiB (DPX) and close each file), then
//                             the console program's extraction of the folder to CSV (and
//                             its XMP sidecars, as ferrule_cmd -i DIR -o OUT does). Counters:
//                             floor_us and run_us per frame and their ratio.
//   BM_RoadExr                the same over the OpenEXR frames (floor: the first 8 KiB)
//   BM_RoadMxf                floor: open the clip, one pread of 4 KiB at each package
//   BM_RoadQuickTime          floor: open the clip and read its frame index from moov,
//                             then the frame atom's head and the kvmd atom, a pread each
//   BM_RoadMxfPull / BM_RoadQuickTimePull   the focus pull clips against the same floors
// The program also serves scripts/bench-road from outside:
//   road_bench write DIR            writes DIR/raw, DIR/dpx, DIR/exr, DIR/mxf/A001C004.mxf,
//                                   DIR/qt/A001C005.mov, the focus pulls
//                                   DIR/mxfpull/A001C008.mxf and DIR/qtpull/A001C009.mov
//                                   (and DIR/mxf.packages, DIR/mxfpull.packages) and exits
//   road_bench floor DIR BYTES      the floor over the files of DIR
//   road_bench floor-mxf FILE LIST  the MXF floor over the package positions in LIST
//   road_bench floor-qt FILE        the QuickTime floor
//   road_bench write-clips DIR N    writes DIR/mxf/A001C004.mxf (and DIR/mxf.packages) and
//                                   DIR/qt/A001C005.mov of N frames each, for runs that
//                                   measure how the cost and the memory grow with a clip
#include "cli/console_main.h"
#include "platform/byte_order.h"
#include "quicktime/quicktime_util.h"
#include "testing/dpx_files.h"
#include "testing/exr_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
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
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrames = 10000;
constexpr std::size_t kRawFloorBytes = 4096;
constexpr std::size_t kDpxFloorBytes = 16384;
constexpr int32_t kExrFrames = 1000;
constexpr std::size_t kExrFloorBytes = 8192;
constexpr std::size_t kMxfFloorBytes = 4096;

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
    return fixtures::rendererDpxFrame(roadHeader(frame), "exposure=0.0\ntint=0\nsaturation=1.0\n", "road converter");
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

// The MXF clip: the road header as the clip's header, and a dynamic block per frame whose
// exposure time, lens focus and tilt change from frame to frame. Returns the package positions.
std::vector<uint64_t> writeMxfClip(const std::string& path, int32_t frames = kFrames) {
    fixtures::MxfClipOptions o;
    o.frames = static_cast<uint32_t>(frames);
    KelmrawHeader header = roadHeader(0);
    header.setU32(188, 0);
    o.clipItems = {{0, std::vector<uint8_t>(header.bytes.begin(), header.bytes.end())}};
    o.frameItems = {{17, [](uint32_t f) {
                         std::vector<uint8_t> b(256, 0xFF);
                         auto be32 = [&b](std::size_t at, uint32_t v) {
                             for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
                         };
                         be32(80, 1000 + f);
                         be32(164, 1500 + f);
                         be32(224, f % 3600);
                         return b;
                     }}};
    const fixtures::MxfClipResult result = fixtures::writeMxfClip(path, o);
    if (result.code != 0) std::abort();
    return result.packagePositions;
}

void putBE32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) { platform::storeBE32(b.data() + at, v); }
void putBE16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) { platform::storeBE16(b.data() + at, v); }

// A camera raw MXF clip of a focus pull: the road header as the clip's header, and a dynamic
// block per frame whose exposure time, focus distance, iris and lens encoders change on every
// frame (the focal length stays, no lag is recorded); the library counts the timecode on.
// Returns the package positions.
std::vector<uint64_t> writeMxfPullClip(const std::string& path, int32_t frames = kFrames) {
    fixtures::MxfClipOptions o;
    o.frames = static_cast<uint32_t>(frames);
    KelmrawHeader header = roadHeader(0);
    header.setU32(188, 0);
    header.setU32(416, 25000);  // sensor and project rates: the timecode counts at 25 frames a second
    header.setU32(420, 25000);
    for (std::size_t i = 0; i < 32; ++i) header.setU8(920 + i, i < 8 ? static_cast<uint8_t>("Prime 50"[i]) : 0);
    o.clipItems = {{0, std::vector<uint8_t>(header.bytes.begin(), header.bytes.end())}};
    o.frameItems = {{17, [](uint32_t f) {
                         std::vector<uint8_t> b(256, 0xFF);
                         putBE32(b, 80, 20000 + f);                   // exposure time
                         putBE32(b, 164, 1500 + 3 * f);               // focus distance
                         putBE32(b, 168, 35000);                      // focal length
                         putBE32(b, 172, 2800 + f % 1000);            // iris
                         putBE16(b, 176, static_cast<uint16_t>(7 * f));  // focus encoder
                         putBE16(b, 180, 1200);                       // focal length encoder
                         putBE16(b, 184, static_cast<uint16_t>(3 * f));  // iris encoder
                         b[188] = 0;                                  // lag type
                         b[189] = 0;                                  // lag value
                         return b;
                     }}};
    const fixtures::MxfClipResult result = fixtures::writeMxfClip(path, o);
    if (result.code != 0) std::abort();
    return result.packagePositions;
}

// The timecode word of a frame count at 25 frames a second: hours, minutes, seconds and
// frames in BCD, hours in the high byte.
uint32_t bcdTimecode25(uint32_t count) {
    const uint32_t fields[4] = {count / 90000 % 24, count / 1500 % 60, count / 25 % 60, count % 25};
    uint32_t word = 0;
    for (uint32_t field : fields) word = (word << 8) | ((field / 10) << 4) | (field % 10);
    return word;
}

// A QuickTime clip of a focus pull, of a camera outside the MELDA family (whose kvmd atom
// carries the exposure): exposure time, master timecode, focus distance, iris and the lens
// encoders change on every frame; the focal length stays and the lag is 0.
void writeQuickTimePullClip(const std::string& path, int32_t frames = kFrames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = static_cast<uint32_t>(frames);
    spec.frameSize = 200;
    spec.uniformSampleSize = true;
    spec.keys = fixtures::qtEntryKeys("KELM TARVO QZ", 3);
    spec.keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
    spec.keys.push_back(fixtures::qtVideoParamKey(4, 1, 1));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, 0x80000000u | (i + 1));
        k.word(92, 20000 + i);                  // exposure time
        k.word(96, 18000);                      // shutter angle
        k.word(112, bcdTimecode25(90000 + i));  // master timecode
        k.word(116, 90000 + i);
        k.word(176, 1500 + 3 * i);              // focus distance
        k.word(180, 35000);                     // focal length
        k.word(184, 2800 + i % 1000);           // iris
        k.word(188, ((3 * i) & 0xFFFF) | ((7 * i) << 16));  // focus encoders
        k.word(192, 1200u | (1300u << 16));                  // focal length encoders
        k.word(196, ((5 * i) & 0xFFFF) | ((2 * i) << 16));  // iris encoders
        k.word(200, 0x0000FFFF);                // lag type 0, lag value 0
    };
    fixtures::writeFile(path, fixtures::buildQuicktimeClip(spec).bytes);
}

// The QuickTime clip of the QuickTime run benchmark.
void writeQuickTimeClip(const std::string& path, int32_t frames = kFrames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = static_cast<uint32_t>(frames);
    spec.frameSize = 200;
    spec.uniformSampleSize = true;
    spec.keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
    spec.keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
    spec.keys.push_back(fixtures::qtVideoParamKey(4, 1, 1));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, i + 1);
        k.word(176, 2500 + i);
        k.word(180, 50000);
        k.word(208, 1000 + i);
        k.word(232, 10 + i % 360);
    };
    fixtures::writeFile(path, fixtures::buildQuicktimeClip(spec).bytes);
}

// Writes the MXF and QuickTime clips of `frames` frames below root, the MXF package
// positions to root/mxf.packages.
void writeClips(const std::string& root, int32_t frames) {
    const std::string mxf = root + "/mxf", qt = root + "/qt";
    for (const std::string& dir : {root, mxf, qt}) ::mkdir(dir.c_str(), 0777);
    std::ofstream packages(root + "/mxf.packages");
    for (uint64_t position : writeMxfClip(mxf + "/A001C004.mxf", frames)) packages << position << '\n';
    writeQuickTimeClip(qt + "/A001C005.mov", frames);
}

// Writes every road's input below root; the MXF package positions go to root/mxf.packages.
void writeRoads(const std::string& root) {
    writeFolders(root);
    const std::string exr = root + "/exr", mxf = root + "/mxf", qt = root + "/qt";
    for (const std::string& dir : {exr, mxf, qt}) ::mkdir(dir.c_str(), 0777);
    const std::vector<uint8_t> exrFrame = fixtures::everyMappedExrAttribute().bytes();
    for (int32_t i = 0; i < kExrFrames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/A001C006_%07d.exr", i + 1);
        fixtures::writeFile(exr + name, exrFrame);
    }
    std::ofstream packages(root + "/mxf.packages");
    for (uint64_t position : writeMxfClip(mxf + "/A001C004.mxf")) packages << position << '\n';
    writeQuickTimeClip(qt + "/A001C005.mov");
    const std::string mxfPull = root + "/mxfpull", qtPull = root + "/qtpull";
    for (const std::string& dir : {mxfPull, qtPull}) ::mkdir(dir.c_str(), 0777);
    std::ofstream pullPackages(root + "/mxfpull.packages");
    for (uint64_t position : writeMxfPullClip(mxfPull + "/A001C008.mxf")) pullPackages << position << '\n';
    writeQuickTimePullClip(qtPull + "/A001C009.mov");
}

// Open the clip, then one pread of kMxfFloorBytes at each package. Returns the packages read.
int64_t mxfFloorRun(const std::string& path, const std::vector<uint64_t>& packages) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    std::vector<char> buffer(kMxfFloorBytes);
    int64_t read = 0;
    for (uint64_t position : packages)
        if (::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(position)) > 0) ++read;
    ::close(descriptor);
    return read;
}

std::vector<uint64_t> readPackages(const std::string& list) {
    std::vector<uint64_t> packages;
    std::ifstream in(list);
    for (uint64_t position; in >> position;) packages.push_back(position);
    return packages;
}

// Open the clip and read its frame index from moov, then per frame the frame atom's head and
// the kvmd atom it points at, a pread each. Returns the kvmd atoms read.
int64_t quickTimeFloorRun(const std::string& path) {
    FrameIndex index;
    {
        QuicktimeUtil reader(path, nullptr, "", false);
        reader.buildFrameIndex(index);
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    uint8_t head[sizeof(IcpfFrameHeader)];
    uint8_t kvmd[KvmdAtom::kRecordSize];
    int64_t read = 0;
    for (const auto [frame, offset, withoutMetadata] : index) {
        if (::pread(descriptor, head, sizeof head, static_cast<off_t>(offset)) != sizeof head) continue;
        const uint64_t at = offset + platform::loadBE32(head);
        if (::pread(descriptor, kvmd, sizeof kvmd, static_cast<off_t>(at)) > 0) ++read;
    }
    ::close(descriptor);
    return read;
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
        writeRoads(dir.file("road"));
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

// One road: its floor, then the console program over `in`, per iteration.
template <typename Floor>
void road(benchmark::State& state, const std::string& in, const std::string& out, int32_t framesPerRun, Floor floor) {
    double floorSeconds = 0, runSeconds = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(floor());
        const auto middle = Clock::now();
        if (runConsole(in, out) != 0) {
            state.SkipWithError("the extraction failed");
            return;
        }
        const auto end = Clock::now();
        floorSeconds += std::chrono::duration<double>(middle - start).count();
        runSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations()) * framesPerRun;
    state.counters["floor_us"] = floorSeconds / frames * 1e6;
    state.counters["run_us"] = runSeconds / frames * 1e6;
    state.counters["ratio"] = runSeconds / floorSeconds;
}

void folderRoad(benchmark::State& state, const char* kind, std::size_t floorBytes, int32_t frames) {
    const std::string in = folders() + "/" + kind;
    road(state, in, folders() + "/out_" + kind, frames, [&] { return floorRun(in, floorBytes); });
}

void BM_RoadRaw(benchmark::State& state) { folderRoad(state, "raw", kRawFloorBytes, kFrames); }
BENCHMARK(BM_RoadRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadDpx(benchmark::State& state) { folderRoad(state, "dpx", kDpxFloorBytes, kFrames); }
BENCHMARK(BM_RoadDpx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadExr(benchmark::State& state) { folderRoad(state, "exr", kExrFloorBytes, kExrFrames); }
BENCHMARK(BM_RoadExr)->Unit(benchmark::kMillisecond)->Iterations(3);

// The MXF clip `kind`/`clip` against one read at each of its packages.
void mxfRoad(benchmark::State& state, const std::string& kind, const char* clip) {
    const std::string path = folders() + "/" + kind + "/" + clip;
    const std::vector<uint64_t> packages = readPackages(folders() + "/" + kind + ".packages");
    road(state, path, folders() + "/out_" + kind, kFrames, [&] { return mxfFloorRun(path, packages); });
}

// The QuickTime clip `kind`/`clip` against its frame index and two reads a frame.
void quickTimeRoad(benchmark::State& state, const std::string& kind, const char* clip) {
    const std::string path = folders() + "/" + kind + "/" + clip;
    road(state, path, folders() + "/out_" + kind, kFrames, [&] { return quickTimeFloorRun(path); });
}

void BM_RoadMxf(benchmark::State& state) { mxfRoad(state, "mxf", "A001C004.mxf"); }
BENCHMARK(BM_RoadMxf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadQuickTime(benchmark::State& state) { quickTimeRoad(state, "qt", "A001C005.mov"); }
BENCHMARK(BM_RoadQuickTime)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadMxfPull(benchmark::State& state) { mxfRoad(state, "mxfpull", "A001C008.mxf"); }
BENCHMARK(BM_RoadMxfPull)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoadQuickTimePull(benchmark::State& state) { quickTimeRoad(state, "qtpull", "A001C009.mov"); }
BENCHMARK(BM_RoadQuickTimePull)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        writeRoads(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "write-clips") == 0) {
        writeClips(argv[2], std::stoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "floor") == 0) {
        return floorRun(argv[2], std::stoul(argv[3])) > 0 ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "floor-mxf") == 0) {
        return mxfFloorRun(argv[2], readPackages(argv[3])) > 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "floor-qt") == 0) {
        return quickTimeFloorRun(argv[2]) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
