// Texture transfers, drawing, read-back and scaling on the hidden window's context. Needs a
// display (run under xvfb-run).
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "platform/gui/gl_window.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

// Raw handles of the shared window and Gpu. Nothing here frees them, so they stay valid for the
// whole run.
struct Window {
    void* window = nullptr;
    pylon::Gpu* gpu = nullptr;
};

// One hidden 1920 x 1080 window with a Gpu whose main context is current, kept for the run.
const Window* window() {
    // A function-local static, so the setup runs once, on first use, and every benchmark shares
    // the same window and context. Any failure returns null, and that null is kept: each later
    // call gets null too, and its benchmark skips.
    static Window* made = []() -> Window* {
        std::string error;
        if (!platform::gui::startVideo(error))
            return nullptr;
        auto* result = new Window;
        result->window = platform::gui::createHiddenGlWindow("bench", width, height, false, error);
        if (result->window == nullptr)
            return nullptr;
        auto* device = new pylon::OpenGlDeviceContext;
        device->setDeviceHandle(result->window);
        device->setPixelFormatSet(true);
        result->gpu = new pylon::Gpu;
        if (result->gpu->create(*device).isError)
            return nullptr;
        pylon::ContextManagerBase* contexts = result->gpu->getContextManager(1);
        if (contexts->requestContext(0).isError || contexts->useContext(0).isError)
            return nullptr;
        // GLEW loads its entry points from the current context, so it is initialised only after
        // context 0 has been made current.
        if (glewInit() != GLEW_OK)
            return nullptr;
        return result;
    }();
    return made;
}

// Makes a width x height texture of the given formats, with nearest filtering and edge clamping,
// and returns true on success. Rectangle textures are the default target.
bool makeTexture(pylon::Texture& texture, uint32_t internal, uint32_t format, uint32_t type,
                 int target = GL_TEXTURE_RECTANGLE_ARB) {
    pylonTextureInternalFormat internalFormat;
    internalFormat.setFormat(internal);
    pylonTextureExternalFormat externalFormat;
    externalFormat.setFormat(format, type);
    return !texture.create(width, height, internalFormat, externalFormat, target, GL_NEAREST,
                           GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                .isError;
}

// Rows indexed by state.range(0) in transfer. Their order must match the Arg numbering given
// there, and the registered Args are 0, 1 and 2.
const struct {
    uint32_t internal;
    uint32_t format;
    uint32_t type;
} formats[] = {
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
};

// Arg 0: RGBA8, 1: RGBA16, 2: RGB8. Bytes per second in the counters (MB/s = bytes / 1e6).
void transfer(benchmark::State& state, bool upload) {
    const Window* host = window();
    if (host == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const auto& format = formats[state.range(0)];
    pylon::Texture texture(host->gpu);
    if (!makeTexture(texture, format.internal, format.format, format.type)) {
        state.SkipWithError("cannot make the texture");
        return;
    }
    // One buffer of the texture's byte size serves as the source for uploads and the destination
    // for read-backs.
    std::vector<uint8_t> pixels(texture.getByteSize(), 0x5A);
    for (auto _ : state) {
        ErrorValue result = upload ? texture.copyFromMemory(pixels.data())
                                   : texture.copyToMemory(pixels.data());
        // An error skips the benchmark and leaves the loop at once.
        if (result.isError) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        // GL calls may return before the GPU is done. Waiting here puts the whole transfer inside
        // the timed iteration, and UseRealTime measures that wait in wall time.
        glFinish();
    }
    // Bytes per iteration times iterations; the library reports this as a rate per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * texture.getByteSize());
}

void BM_CopyFromMemory(benchmark::State& state) {
    transfer(state, true);
}
BENCHMARK(BM_CopyFromMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyToMemory(benchmark::State& state) {
    transfer(state, false);
}
BENCHMARK(BM_CopyToMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRectangleTexture(benchmark::State& state) {
    const Window* host = window();
    if (host == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    pylon::Texture texture(host->gpu);
    if (!makeTexture(texture, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)) {
        state.SkipWithError("cannot make the texture");
        return;
    }
    // Sets up a pixel-for-pixel projection with y pointing down: x runs from 0 to 1920, and y from
    // 0 at the top to 1080 at the bottom. It is set once, before the loop.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (auto _ : state) {
        ErrorValue result = texture.render(0, 0, 0, 0);
        if (result.isError) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        glFinish();
    }
    // kIsRate divides the iteration count by the elapsed time, giving frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderRectangleTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetPixel(benchmark::State& state) {
    const Window* host = window();
    if (host == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    pylon::Texture texture(host->gpu);
    if (!makeTexture(texture, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT)) {
        state.SkipWithError("cannot make the texture");
        return;
    }
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texture.getPixel(x, 7));
        // Steps x by 13 modulo 1920 on row 7. Since 13 and 1920 share no factor, x visits every
        // column before repeating; for example, 1911 + 13 wraps to 4.
        x = (x + 13) % width;
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// No unit is set, so times are given in the library's default nanoseconds.
BENCHMARK(BM_GetPixel)->UseRealTime();

void BM_ScaleToHalf(benchmark::State& state) {
    const Window* host = window();
    if (host == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    pylon::Texture texture(host->gpu);
    if (!makeTexture(texture, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)) {
        state.SkipWithError("cannot make the texture");
        return;
    }
    for (auto _ : state) {
        // A new half-size texture is made on every iteration, and glFinish waits until the GPU has
        // finished the scaling before the iteration ends.
        pylon::Texture scaled = texture.scaleTo(width / 2, height / 2);
        glFinish();
        benchmark::DoNotOptimize(scaled.getId());
    }
}
BENCHMARK(BM_ScaleToHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
