// Speed of the foundation helpers on hot paths: natural-order sorting of frame names and one
// logger line (format, time stamp, tag) to an output that discards it.
#include "foundation/logger.h"
#include "foundation/text_utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Counting i down from count to 1 and taking i * 7919 % count gives each number from 0 to count -
// 1 exactly once, in scattered order, because 7919 is prime and shares no factor with 1000 or
// 10000. For count 1000, i = 1000 gives 0 and i = 999 gives 81. The largest product, 10000 * 7919
// = 79,190,000, still fits in an int.
std::vector<std::string> frameNames(int count) {
    std::vector<std::string> names;
    for (int i = count; i > 0; --i)
        names.push_back("A001C003_240307_R1AB." + std::to_string(i * 7919 % count) + ".krf");
    return names;
}

void BM_NaturalSortFrameNames(benchmark::State& state) {
    const std::vector<std::string> names = frameNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration sorts a fresh copy, so every sort starts from the same scattered order.
        // The copy's cost falls inside the timed loop.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NaturalSortFrameNames)->Arg(1000)->Arg(10000);

// DoNotOptimize keeps the text pointer alive, so the formatting, time stamp and tag are measured
// without any output cost.
class DiscardOutput : public BasicLoggerOutput {
public:
    DiscardOutput() : BasicLoggerOutput("discard") {}
    void output(const char* text) override { benchmark::DoNotOptimize(text); }
};

void BM_LoggerLine(benchmark::State& state) {
    BasicLogger logger;
    DiscardOutput output;
    logger.addOutput(&output);
    // The counter changes on every call, so each formatted line differs.
    long number = 0;
    for (auto _ : state) logger.error("[%ld] ERR: %s", number++, "cannot open /clips/A001/frame.krf");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerLine);

}  // namespace
