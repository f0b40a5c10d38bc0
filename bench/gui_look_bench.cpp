// Speed of the GUI's look on the hidden window's context: decoding every built-in image,
// loading every built-in resource (237 images and 9 fonts, what the window does at start-up),
// drawing a 2,000-glyph frame of text and measuring an 80-character line. Needs a display
// (run under xvfb-run).
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/resources/builtin_resources.h"
#include "platform/gui/gl_window.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 720;

// One hidden window with a Gpu whose main context is current, kept for the run.
pylon::Gpu* gpu() {
    static pylon::Gpu* made = []() -> pylon::Gpu* {
        std::string error;
        if (!platform::gui::startVideo(error))
            return nullptr;
        void* window = platform::gui::createHiddenGlWindow("bench", width, height, false, error);
        if (window == nullptr)
            return nullptr;
        auto* device = new pylon::OpenGlDeviceContext;
        device->setDeviceHandle(window);
        device->setPixelFormatSet(true);
        auto* result = new pylon::Gpu;
        if (result->create(*device).isError)
            return nullptr;
        pylon::ContextManagerBase* contexts = result->getContextManager(1);
        if (contexts->requestContext(0).isError || contexts->useContext(0).isError)
            return nullptr;
        if (glewInit() != GLEW_OK)
            return nullptr;
        return result;
    }();
    return made;
}

// The parent of the benchmarks' images and fonts: a tree root on the benchmark GPU.
class GpuRoot : public Gui::Object {
public:
    explicit GpuRoot(pylon::Gpu* gpu) : Object(static_cast<Gui::Application*>(nullptr)) { gpu_ = gpu; }
};

Gui::Object* root() {
    static GpuRoot made(gpu());
    return &made;
}

const Gui::BuiltInResource* resource(const std::string& name) {
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i)
        if (name == Gui::builtInResources[i].name)
            return &Gui::builtInResources[i];
    return nullptr;
}

std::unique_ptr<Gui::Font> builtInFont(const char* name) {
    const Gui::BuiltInResource* entry = resource(name);
    auto font = std::make_unique<Gui::Font>(root());
    font->load(entry->data, entry->size, std::atoi(entry->parameter));
    return font;
}

// An 80-character line of ordinary text with kerned pairs in it.
const std::string line80 = "AVATAR To Wa: the quick brown fox jumps over the lazy dog, 0123456789 (Tr. Yo.)!";

void BM_DecodeAllBuiltInImages(benchmark::State& state) {
    if (gpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<Gui::Png>> images;
        for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
            const Gui::BuiltInResource& entry = Gui::builtInResources[i];
            if (std::string(entry.type) != "Gui::Png")
                continue;
            images.push_back(std::make_unique<Gui::Png>(root()));
            images.back()->loadFromMemory(entry.data, entry.size, false);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 237);
}
BENCHMARK(BM_DecodeAllBuiltInImages)->Unit(benchmark::kMillisecond);

// The built-in registry's load: every image decoded, every font rendered (one iteration
// includes destroying them with the registry).
void BM_LoadAllBuiltInResources(benchmark::State& state) {
    if (gpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        Gui::KelmResource registry;
        registry.load(root());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 246);
}
BENCHMARK(BM_LoadAllBuiltInResources)->Unit(benchmark::kMillisecond);

void BM_LoadOneFont10(benchmark::State& state) {
    if (gpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const Gui::BuiltInResource* entry = resource("Font10");
    Gui::Font font(root());
    for (auto _ : state) {
        font.load(entry->data, entry->size, 10);
        glFinish();
    }
}
BENCHMARK(BM_LoadOneFont10)->Unit(benchmark::kMillisecond);

// 25 lines of 80 characters: a 2,000-glyph frame into a 1280 x 720 frame buffer.
void BM_DrawText2000Glyphs(benchmark::State& state) {
    if (gpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<Gui::Font> font = builtInFont("Font10");
    pylon::Texture target(gpu());
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    if (target.create(width, height, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
            .isError) {
        state.SkipWithError("no target");
        return;
    }
    pylon::scoped_bind bound(target.getFrameBuffer(false));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One frame first: the GL driver builds its pipeline for this state on first use.
    font->drawText(10, 10, line80, 230, 230, 230);
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int row = 0; row < 25; ++row)
            font->drawText(10, 10 + row * 16, line80, 230, 230, 230);
        glFinish();
    }
    glDisable(GL_BLEND);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DrawText2000Glyphs)->Unit(benchmark::kMillisecond);

void BM_TextWidth80Characters(benchmark::State& state) {
    if (gpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<Gui::Font> font = builtInFont("Font10");
    for (auto _ : state)
        benchmark::DoNotOptimize(font->textWidth(line80));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextWidth80Characters);

}  // namespace
