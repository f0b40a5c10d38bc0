// Colour library: CRC-32 throughput against zlib's own crc32 on the same buffer, and the
// time of a resampling filter design (the first one includes making the ratio table).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "colorscience/crc_md5.h"
#include "colorscience/filter_calculator.h"

namespace {

using namespace CameraImageCore;

// Registered first, so that it runs before anything else has built the ratio tables.
void BM_FilterDesignFirst(benchmark::State& state) {
    for (auto _ : state) {
        FilterCalculator calc;
        const auto start = std::chrono::steady_clock::now();
        const ScalerFilter<double>& f = calc.designFloatFilter(1920, 1000, 0.5, 0.5, 0, 0, 9, 16, 0, 0);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f.coefficients.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_FilterDesignFirst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FilterDesign(benchmark::State& state) {
    FilterCalculator calc;
    for (auto _ : state) {
        const ScalerFilter<double>& f = calc.designFloatFilter(1920, 1000, 0.5, 0.5, 0, 0, 9, 16, 0, 0);
        benchmark::DoNotOptimize(f.coefficients.data());
    }
}
BENCHMARK(BM_FilterDesign)->Unit(benchmark::kMicrosecond);

void BM_FilterDesignAutomaticFixed(benchmark::State& state) {
    FilterCalculator calc;
    for (auto _ : state) {
        const ScalerFilter<int32_t>& f = calc.designFixedFilter(1920, 1000, 0.5, 0.5, 0, 0, 0, 16, 12, 0);
        benchmark::DoNotOptimize(f.coefficients.data());
    }
}
BENCHMARK(BM_FilterDesignAutomaticFixed)->Unit(benchmark::kMicrosecond);

const std::vector<uint8_t>& buffer64MiB() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(64u << 20);
        uint32_t x = 12345;
        for (auto& b : v) {
            x = x * 1664525u + 1013904223u;
            b = uint8_t(x >> 24);
        }
        return v;
    }();
    return data;
}

void BM_Crc32Calculator(benchmark::State& state) {
    const auto& data = buffer64MiB();
    CrcCalculator crc;
    for (auto _ : state) benchmark::DoNotOptimize(crc.compute(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Calculator)->Unit(benchmark::kMillisecond);

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& data = buffer64MiB();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

void BM_Md5(benchmark::State& state) {
    const auto& data = buffer64MiB();
    Md5 md5;
    for (auto _ : state) benchmark::DoNotOptimize(md5.hexOf(data.data(), 1u << 20));
    state.SetBytesProcessed(int64_t(state.iterations()) << 20);
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMicrosecond);

}  // namespace
