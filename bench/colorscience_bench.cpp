// Colour library: CRC-32 throughput against zlib's own crc32 on the same buffer, and the
// time of a resampling filter design (the first one includes making the ratio table).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <cstdint>
#include <vector>

#include "colorscience/color_luts.h"
#include "colorscience/crc_md5.h"
#include "colorscience/filter_calculator.h"
#include "colorscience/lut3d.h"
#include "colorscience/no_cam_image_core.h"

namespace {

using namespace CameraImageCore;

// Registered first, so that it runs before anything else has built the ratio tables.
void BM_FilterDesignFirst(benchmark::State& state) {
    for (auto _ : state) {
        // Only the designFloatFilter call sits between the two clock reads, so building the
        // FilterCalculator stays out of the reported time.
        FilterCalculator calc;
        const auto start = std::chrono::steady_clock::now();
        const ScalerFilter<double>& f = calc.designFloatFilter(1920, 1000, 0.5, 0.5, 0, 0, 9, 16, 0, 0);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f.coefficients.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// With one iteration and UseManualTime, the result is the single SetIterationTime value, that of
// the very first design in the run.
BENCHMARK(BM_FilterDesignFirst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FilterDesign(benchmark::State& state) {
    // The calculator is built once, before the loop, so every iteration times only
    // designFloatFilter on the same object.
    FilterCalculator calc;
    for (auto _ : state) {
        const ScalerFilter<double>& f = calc.designFloatFilter(1920, 1000, 0.5, 0.5, 0, 0, 9, 16, 0, 0);
        // Passing the coefficient data to DoNotOptimize keeps the design's result in use, so the
        // call cannot be optimised away.
        benchmark::DoNotOptimize(f.coefficients.data());
    }
}
BENCHMARK(BM_FilterDesign)->Unit(benchmark::kMicrosecond);

void BM_FilterDesignAutomaticFixed(benchmark::State& state) {
    FilterCalculator calc;
    for (auto _ : state) {
        // The fixed-point counterpart: the same 1920 and 1000 sizes through designFixedFilter,
        // which gives int32_t coefficients.
        const ScalerFilter<int32_t>& f = calc.designFixedFilter(1920, 1000, 0.5, 0.5, 0, 0, 0, 16, 12, 0);
        benchmark::DoNotOptimize(f.coefficients.data());
    }
}
BENCHMARK(BM_FilterDesignAutomaticFixed)->Unit(benchmark::kMicrosecond);

const std::vector<uint8_t>& buffer64MiB() {
    // A static local is built on the first call only, so the 64 MiB fill runs once, outside every
    // timed loop. The CRC and MD5 benchmarks share the same bytes.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(64u << 20);
        uint32_t x = 12345;
        for (auto& b : v) {
            // A linear congruential step from a fixed seed, so the buffer is identical on every
            // run. The top byte is kept because the low bits of such a generator repeat with short
            // periods.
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
    // Each iteration checksums the whole buffer, and SetBytesProcessed turns that into throughput
    // that can be set beside the zlib run.
    for (auto _ : state) benchmark::DoNotOptimize(crc.compute(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Calculator)->Unit(benchmark::kMillisecond);

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& data = buffer64MiB();
    // Zero is zlib's starting CRC value. crc32_z takes a size_t length, so the whole 64 MiB goes
    // in one call.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

void BM_Md5(benchmark::State& state) {
    const auto& data = buffer64MiB();
    Md5 md5;
    // Only the first 1 MiB is hashed per iteration, and the byte counter below shifts by 20 to
    // match: 100 iterations report 100 << 20 = 104,857,600 bytes.
    for (auto _ : state) benchmark::DoNotOptimize(md5.hexOf(data.data(), 1u << 20));
    state.SetBytesProcessed(int64_t(state.iterations()) << 20);
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMicrosecond);


// A random 33-point mesh, interleaved.
std::vector<uint16_t> benchMesh() {
    const int n = 33;
    // There are three interleaved channels per grid point: 3 × 33³ = 107,811 values.
    std::vector<uint16_t> mesh(3 * n * n * n);
    std::mt19937 rng(1);
    // Masking with 0xFFFF keeps 16 bits, covering the full uint16_t range. The fixed seed makes
    // the mesh repeatable.
    for (auto& v : mesh) v = static_cast<uint16_t>(rng() & 0xFFFF);
    return mesh;
}

// A 33-point grid sampled in grid order through the LutFunc3D interface, as the 3D LUT
// export samples it.
void BM_Lut3DTetrahedralGridOrder(benchmark::State& state) {
    const auto mesh = benchMesh();
    Lut3D lut(33, mesh.data(), false, 65535, false);
    const LutFunc3D& f = lut;
    const int n = 33;
    // The step is 1/32, which is exact in binary, so the accumulated coordinates land exactly on
    // 0, 1/32, …, 1 for the 33 points of each axis.
    const double step = 1.0 / (n - 1);
    for (auto _ : state) {
        double sum = 0;
        double r = 0;
        for (int i = 0; i < n; ++i, r += step) {
            double g = 0;
            for (int j = 0; j < n; ++j, g += step) {
                double b = 0;
                for (int k = 0; k < n; ++k, b += step) {
                    double o0, o1, o2;
                    f.eval(r, g, b, o0, o1, o2);
                    sum += o0 + o1 + o2;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration makes 33³ = 35,937 eval calls.
    state.SetItemsProcessed(state.iterations() * n * n * n);
}
BENCHMARK(BM_Lut3DTetrahedralGridOrder);

void BM_Lut3DTetrahedralRandom(benchmark::State& state) {
    const auto mesh = benchMesh();
    Lut3D lut(33, mesh.data(), false, 65535, false);
    const LutFunc3D& f = lut;
    // There are 65,536 points of three coordinates, uniform in [0, 1) from a fixed seed. They are
    // drawn before the loop, so only the lookups are timed, in scattered rather than grid order.
    std::vector<double> points(3 * 65536);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> coord(0, 1);
    for (double& p : points) p = coord(rng);
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < points.size(); i += 3) {
            double o0, o1, o2;
            f.eval(points[i], points[i + 1], points[i + 2], o0, o1, o2);
            sum += o0 + o1 + o2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size() / 3));
}
BENCHMARK(BM_Lut3DTetrahedralRandom);

// One 33³ integer sample of a node function (run once per look change).
void sampleNode(benchmark::State& state, int node, int targetSpace) {
    ColorSpaces spaces;
    Kelm2ColorLuts luts(logQParametersNominal, spaces);
    // The target space and CDL settings are applied once, before the loop, so only node lookup and
    // sampling are timed.
    luts.setTargetColorSpace(*spaces.get(targetSpace));
    luts.setCdlParameter(3011, 1.1);
    luts.setCdlParameter(3022, 0.9);
    luts.setSaturation(0.8);
    std::vector<uint16_t> out(3 * 33 * 33 * 33);
    for (auto _ : state) {
        // getNodeFunction is called inside the loop, so its cost counts in every iteration along
        // with sampleInt.
        LutFunc3D* f = luts.getNodeFunction(node);
        // The output holds three uint16_t values for each of the 33³ points.
        f->sampleInt(33, out.data(), false, 65535, false);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_Node14SdrSample33(benchmark::State& state) { sampleNode(state, 14, 0); }
BENCHMARK(BM_Node14SdrSample33)->Unit(benchmark::kMillisecond);
void BM_Node10PqSample33(benchmark::State& state) { sampleNode(state, 10, 5); }
BENCHMARK(BM_Node10PqSample33)->Unit(benchmark::kMillisecond);


// The engine's road to a look's 3D LUT: a no-camera core with a CDL, sampled at 33 points.
void setLook(NoCamImageCore& core) {
    core.setParameter(3011, 1.1);
    core.setParameter(3022, 0.9);
    core.setParameter(3040, 0.8);
}

void BM_CoreGet3dLutNode14(benchmark::State& state) {
    NoCamImageCore core(1, 3);
    setLook(core);
    std::vector<double> out(3 * 33 * 33 * 33);
    for (auto _ : state) {
        // get3dLut fills doubles, whereas the integer variant below fills uint16_t values with a
        // 65535 limit.
        core.get3dLut(14, 33, out.data(), false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CoreGet3dLutNode14)->Unit(benchmark::kMillisecond);

void BM_CoreGet3dLutIntNode10(benchmark::State& state) {
    NoCamImageCore core(1, 3);
    setLook(core);
    std::vector<uint16_t> out(3 * 33 * 33 * 33);
    for (auto _ : state) {
        core.get3dLutInt(10, 33, out.data(), false, 65535);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CoreGet3dLutIntNode10)->Unit(benchmark::kMillisecond);

// Once per look: construction and destruction of the engine's core.
void BM_NoCamCoreLifetime(benchmark::State& state) {
    for (auto _ : state) {
        NoCamImageCore core(1, 3);
        // Taking the address keeps the object from being elided, so each iteration pays for one
        // full construction and destruction.
        benchmark::DoNotOptimize(&core);
    }
}
BENCHMARK(BM_NoCamCoreLifetime)->Unit(benchmark::kMicrosecond);


// A look with a 33-point user LUT, as a clip's LUT atom leaves it.
struct LookWithLut {
    NoCamImageCore core{1, 3};
    std::vector<uint16_t> mesh = std::vector<uint16_t>(3 * 33 * 33 * 33);
    LookWithLut() {
        // The fill is a deterministic pattern rather than random data. For example, i = 9 gives
        // 71,271 & 0xFFFF = 5,735.
        for (std::size_t i = 0; i < mesh.size(); ++i) mesh[i] = static_cast<uint16_t>((i * 7919) & 0xFFFF);
        core.setLut3d(10, 33, mesh.data(), false, 65535);
        core.setParameter(3011, 1.1);
    }
};

void BM_LookFileWrite(benchmark::State& state) {
    LookWithLut look;
    uint32_t size = 0;
    // The size is asked for once, with the same flag that getLookFile gets below, and the buffer
    // is sized to it. Each iteration then rewrites the same buffer.
    look.core.getLookFileSize(false, size);
    std::vector<uint8_t> file(size);
    for (auto _ : state) {
        look.core.getLookFile(file.data(), false);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_LookFileWrite)->Unit(benchmark::kMillisecond);

void BM_LookFileRead(benchmark::State& state) {
    LookWithLut look;
    uint32_t size = 0;
    look.core.getLookFileSize(false, size);
    std::vector<uint8_t> file(size);
    // The look file is written once, before the loop. A separate reader core then parses the same
    // bytes on every iteration.
    look.core.getLookFile(file.data(), false);
    NoCamImageCore reader(1, 3);
    for (auto _ : state) {
        reader.setLookFile(file.data(), size);
        benchmark::DoNotOptimize(&reader);
    }
}
BENCHMARK(BM_LookFileRead)->Unit(benchmark::kMillisecond);

void BM_Lut3dAtomRead(benchmark::State& state) {
    LookWithLut look;
    const char* key = "com.kelm.camera.look.lut3d";
    uint32_t size = 0;
    // The atom's size is queried by key, and its bytes are fetched once. The reader then takes in
    // the same atom on every iteration.
    look.core.getMetaDataAtomSize(key, size);
    std::vector<uint8_t> atom(size);
    look.core.getMetaDataAtom(key, atom.data());
    NoCamImageCore reader(1, 3);
    for (auto _ : state) {
        reader.setMetaDataAtom(key, atom.data(), size);
        benchmark::DoNotOptimize(&reader);
    }
}
BENCHMARK(BM_Lut3dAtomRead)->Unit(benchmark::kMillisecond);

}  // namespace
