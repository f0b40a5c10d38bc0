// The hidden window and render target the GUI benchmarks draw on: a GL context on the
// video system's hidden window (none without a display: the benchmarks then skip), a
// window whose skin comes from the built-in registry, and a texture of the window's size.
#pragma once

#include "gpu/gpu.h"
#include "gpu/texture.h"
#include "gui/core/kelm_resource.h"
#include "platform/gui/gl_window.h"
#include "testing/gui/null_skin.h"

#include <GL/glew.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gui_bench {

// One size serves three things: the hidden GL window, BenchWindow's size and client area, and the
// Target texture.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The steps run in order: video start, hidden window, device with its pixel format marked as set,
// Gpu, then context 0 requested and made current. glewInit comes last because GLEW needs a current
// GL context. Any failure leaves nullptr for the rest of the process, and callers must check for
// it.
inline pylon::Gpu* benchGpu() {
    static pylon::Gpu* made = []() -> pylon::Gpu* {
        std::string error;
        if (!platform::gui::startVideo(error)) return nullptr;
        void* window = platform::gui::createHiddenGlWindow("bench", kWidth, kHeight, false, error);
        if (window == nullptr) return nullptr;
        auto* device = new pylon::OpenGlDeviceContext;
        device->setDeviceHandle(window);
        device->setPixelFormatSet(true);
        auto* result = new pylon::Gpu;
        if (result->create(*device).isError) return nullptr;
        pylon::ContextManagerBase* contexts = result->getContextManager(1);
        if (contexts->requestContext(0).isError || contexts->useContext(0).isError) return nullptr;
        if (glewInit() != GLEW_OK) return nullptr;
        return result;
    }();
    return made;
}

// A window on the benchmark GPU whose skin comes from the built-in registry.
class BenchWindow : public fixtures::NullSkin<Gui::Window> {
public:
    // gpu_ is assigned before the registry loads its resources through this window, and the size
    // is set after that.
    BenchWindow() : NullSkin(nullptr) {
        gpu_ = benchGpu();
        registry.load(this);
        setSize(kWidth, kHeight);
    }
    ~BenchWindow() override = default;

    // Each skin accessor looks up a font or image by name in the built-in registry. A name missing
    // there yields whatever the registry returns for an unknown key.
    Gui::Font* defaultFont() override { return registry.font("Font10"); }
    Gui::Png* buttonImage() override { return registry.image("ButtonImage"); }
    Gui::Png* textFieldImage() override { return registry.image("TextFieldImage"); }
    Gui::Png* scrollbarImage() override { return registry.image("ScrollbarImage"); }
    Gui::Font* groupTitleFont() override { return registry.font("Font12"); }
    Gui::Png* groupWithTitleImage() override { return registry.image("GroupWithTitle"); }
    Gui::Png* groupWithoutTitleImage() override { return registry.image("GroupWithoutTitle"); }
    Gui::Font* dialogTitleFont() override { return registry.font("Font12"); }
    Gui::Png* dialogImage() override { return registry.image("Dialog"); }
    Gui::Png* dialogShadowImage() override { return registry.image("DialogShadow"); }
    Gui::Font* messageBoxFont() override { return registry.font("Font12"); }
    Gui::Font* messageBoxSmallFont() override { return registry.font("Font11"); }
    Gui::Png* treeArrowRightImage() override { return registry.image("TreeIconArrowRight"); }
    Gui::Png* treeArrowDownImage() override { return registry.image("TreeIconArrowDown"); }
    Gui::Png* treeProgressImage() override { return registry.image("TreeProgressImage"); }
    Gui::Resource* resources() override { return &registry; }
    // The window operations do nothing, and the position and client size are constants, so nothing
    // depends on a real window system.
    void close() override {}
    void hide() override {}
    void show() override {}
    void setTitle(const std::string&) override {}
    Gui::Xy<int> position() override { return Gui::Xy<int>(0, 0); }
    int32_t clientWidth() override { return kWidth; }
    int32_t clientHeight() override { return kHeight; }
    // modifiers is a public field that benchmarks set to stand for held modifier keys.
    uint8_t heldModifierKeys() override { return modifiers; }
    // The file dialog returns an empty list without showing anything.
    std::vector<std::string> fileDialog(const std::string&, bool, const std::string&, const std::vector<std::string>&,
                                        bool, bool, const std::string&) override {
        return {};
    }
    void windowHook() override {}
    void hideCursor() override {}
    void showCursor() override {}
    // Posted work runs at once on the calling thread, so anything posted has finished when this
    // call returns.
    void postToGuiThread(std::function<void()> function) override { function(); }

    Gui::KelmResource registry;
    uint8_t modifiers = 0;
};

// Created once and never deleted. It is null when benchGpu() failed, so benchmarks can skip.
inline BenchWindow* window() {
    static BenchWindow* made = benchGpu() != nullptr ? new BenchWindow : nullptr;
    return made;
}

// A window-sized rectangle texture with nearest filtering and edge clamping, built on benchGpu(),
// which may be null. ok is true only when create succeeded, and users must check it before
// drawing.
struct Target {
    Target() : texture(benchGpu()) {
        pylonTextureInternalFormat internal;
        internal.select(4, 8);
        pylonTextureExternalFormat external;
        external.select(4, 8);
        ok = !texture
                  .create(kWidth, kHeight, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                          GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                  .isError;
    }
    pylon::Texture texture;
    bool ok = false;
};

}  // namespace gui_bench
