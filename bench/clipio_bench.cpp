// Speed of frame-sequence discovery on names held in memory: natural ordering of one folder's
// frame paths, cutting them into sequences and describing each sequence.
#include "clipio/natural_order.h"
#include "clipio/sequence_list.h"
#include "foundation/logger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// count paths of 100 sequences in one folder, in a shuffled (listing-like) order.
std::vector<std::string> framePaths(int count) {
    const int sequences = 100;
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int clip = i % sequences + 1;
        const int frame = i / sequences + 1;
        char name[128];
        std::snprintf(name, sizeof name, "/shots/day01/A001C%03d_240307_R1AB.%07d.krf", clip, frame);
        paths.emplace_back(name);
    }
    std::shuffle(paths.begin(), paths.end(), std::mt19937(20240307));
    return paths;
}

void BM_OrderAndGroupFrameNames(benchmark::State& state) {
    BasicLogger::instance()->setAllEnabled(false);
    const std::vector<std::string> paths = framePaths(static_cast<int>(state.range(0)));
    size_t described = 0;
    for (auto _ : state) {
        const std::vector<std::vector<std::string>> groups = groupSequenceFiles(naturalSortUnique(paths));
        for (const std::vector<std::string>& group : groups) described += getImageBrowserOutput(group).isValid();
    }
    benchmark::DoNotOptimize(described);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    BasicLogger::instance()->setAllEnabled(true);
}
BENCHMARK(BM_OrderAndGroupFrameNames)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
