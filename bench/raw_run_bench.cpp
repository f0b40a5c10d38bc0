// Speed and memory of the main road: a directory of camera raw frames, read from the page
// cache, becomes one CSV table.
//   BM_RawRunToCsv        scan and run over 2,000 frames with the "all" selection, CSV written
//   BM_RunAfterScan       the same without the directory scan (the run alone)
//   BM_ScanOnly           the directory scan alone
//   BM_ReadHeadersOnly    the same frame files opened and their headers read, nothing else
//   BM_RawRunPeakMemory   a 100,000-frame sequence run in a child process; reports its peak
//                         resident memory next to the CSV size and the bound 2 x CSV + 64 MiB
#include "clipio/frame_pattern.h"
#include "clipio/sequence_list.h"
#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "platform/byte_order.h"
#include "rawheader/header_readers.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLookAt = 4096;

// A header as a camera of the family with looks writes it: every section present, a clip
// name, running timecode and lens values, and a look with its LUT behind the header.
KelmrawHeader benchHeader(int32_t frame, bool withLook) {
    fixtures::HeaderBuilder header(0x00);
    header.prefix(3)
        .u32(16, 68).u32(20, 4096).u32(24, 2160)
        .u32(84, 268).u32(92, 5600).u32(116, 800).text(204, 32, "Rec709 Warm")
        .u32(352, 528).u32(356, 5).u16(780, 0).u16(782, 0).text(760, 20, "MELDA")
        .u32(424, 0x10000000u | static_cast<uint32_t>(frame % 10)).u32(428, static_cast<uint32_t>(frame))
        .u32(432, 25000)
        .u32(880, 200).u32(884, 1).u32(888, 1500u + static_cast<uint32_t>(frame)).u32(892, 35000)
        .u8(988, 1).u8(989, 2)
        .u32(1264, 552).text(1272, 8, "A001").text(1280, 16, "12").text(1688, 24, "A001C002_240307_R1AB");
    if (withLook) {
        header.lookLut(kLookAt, kLookLutSize, 1, 5);
    } else {
        header.u32(240, 0xFFFFFFFFu).u32(244, 0xFFFFFFFFu);
    }
    return header.header();
}

// The look data: a custom LUT name, a target colour space and a video look block of version 1.
std::vector<uint8_t> lookBlock() {
    std::vector<uint8_t> look(kLookLutSize, 0);
    std::memcpy(look.data() + 36, "grade.cube", 10);
    std::memcpy(look.data() + 100, "com.apple.proapps.colorspace.rec1886", 36);
    platform::storeLE32(look.data() + 172, 192);
    platform::storeLE32(look.data() + 176, 84);
    platform::storeLE32(look.data() + 192, 84);
    platform::storeLE16(look.data() + 196, 1);
    for (std::size_t i = 0; i < 19; ++i) platform::storeLEFloat(look.data() + 200 + 4 * i, 0.5f + i);
    return look;
}

struct Sequence {
    Sequence(int32_t frames, bool withLook) : count(frames) {
        ::mkdir(in.c_str(), 0777);
        ::mkdir(out.c_str(), 0777);
        const std::vector<uint8_t> look = withLook ? lookBlock() : std::vector<uint8_t>();
        for (int32_t i = 0; i < frames; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/A001C002_%07d.krf", i + 1);
            fixtures::writeFile(in + name, fixtures::rawFrameFile(benchHeader(i, withLook), look));
        }
    }
    fixtures::TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
    std::string csv = out + "/A001C002_.csv";
    int32_t count;
};

Sequence& twoThousandFrames() {
    static Sequence sequence(2000, true);
    return sequence;
}

// An extractor set up as the console program does by default, with the "all" selection.
std::unique_ptr<MetaDataExtractor> makeExtractor(const Sequence& sequence) {
    auto extractor = std::make_unique<MetaDataExtractor>();
    extractor->setOutputDirectory(sequence.out);
    extractor->setWqnLagRealignment(true);
    extractor->addSelectionSet("Primary", extractor->readSelectionSetXml(allMetadataStripSetXml, false));
    return extractor;
}

void runExtraction(const Sequence& sequence) {
    const std::unique_ptr<MetaDataExtractor> extractor = makeExtractor(sequence);
    extractor->scanInput(sequence.in);
    extractor->run();
}

void BM_RawRunToCsv(benchmark::State& state) {
    const Sequence& sequence = twoThousandFrames();
    for (auto _ : state) {
        runExtraction(sequence);
        state.PauseTiming();
        std::remove(sequence.csv.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * sequence.count);
}
BENCHMARK(BM_RawRunToCsv)->Unit(benchmark::kMillisecond);

void BM_RunAfterScan(benchmark::State& state) {
    const Sequence& sequence = twoThousandFrames();
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<MetaDataExtractor> extractor = makeExtractor(sequence);
        extractor->scanInput(sequence.in);
        state.ResumeTiming();
        extractor->run();
        state.PauseTiming();
        std::remove(sequence.csv.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * sequence.count);
}
BENCHMARK(BM_RunAfterScan)->Unit(benchmark::kMillisecond);

void BM_ScanOnly(benchmark::State& state) {
    const Sequence& sequence = twoThousandFrames();
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<MetaDataExtractor> extractor = makeExtractor(sequence);
        state.ResumeTiming();
        extractor->scanInput(sequence.in);
    }
    state.SetItemsProcessed(state.iterations() * sequence.count);
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

void BM_ReadHeadersOnly(benchmark::State& state) {
    const Sequence& sequence = twoThousandFrames();
    std::vector<ImageBrowserOutput> found;
    getSequenceList(sequence.in, found, ".krf");
    const std::string pattern = found.at(0).pattern("#");
    FrameMetadata frame;
    std::vector<char> buffer(16384);  // as the run sets up each frame's stream
    for (auto _ : state) {
        for (int32_t i = 0; i < sequence.count; ++i) {
            const std::string name = getSequenceFrameName(pattern, i, true);
            std::FILE* file = std::fopen(name.c_str(), "rb");
            if (file == nullptr) {
                state.SkipWithError("a frame file is missing");
                return;
            }
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
            fseeko(file, 0, SEEK_SET);
            frame.reset();
            benchmark::DoNotOptimize(readMetadataFromFile(frame, file));
            std::fclose(file);
        }
    }
    state.SetItemsProcessed(state.iterations() * sequence.count);
}
BENCHMARK(BM_ReadHeadersOnly)->Unit(benchmark::kMillisecond);

void BM_RawRunPeakMemory(benchmark::State& state) {
    const Sequence sequence(static_cast<int32_t>(state.range(0)), false);
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            runExtraction(sequence);
            ::_exit(0);
        }
        int status = 0;
        struct rusage usage {};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the extraction process failed");
            return;
        }
        struct stat csv {};
        if (::stat(sequence.csv.c_str(), &csv) != 0) {
            state.SkipWithError("no CSV was written");
            return;
        }
        const double mebibyte = 1024.0 * 1024.0;
        state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["csv_MiB"] = static_cast<double>(csv.st_size) / mebibyte;
        state.counters["bound_MiB"] = 2.0 * static_cast<double>(csv.st_size) / mebibyte + 64.0;
        std::remove(sequence.csv.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawRunPeakMemory)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
