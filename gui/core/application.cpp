#include "gui/core/application.h"

#include "foundation/error_value.h"
#include "gpu/gpu.h"
#include "gui/core/thread.h"
#include "platform/gui/gl_window.h"

#include <GL/glew.h>
#include <string>

namespace Gui {

namespace {

// GLEW's "no GLX display": under an EGL driver GLEW has loaded every entry point and still
// looks for GLX.
constexpr GLenum kGlewNoGlxDisplay = 4;

// The size the hidden window starts with; the main window that adopts it sizes it anew.
constexpr int kOffscreenWidth = 640;
constexpr int kOffscreenHeight = 480;

}  // namespace

Offscreen::Offscreen(Application*, pylon::OpenGlDeviceContext& deviceContext) : deviceContext_(deviceContext) {
    std::string error;
    if (!platform::gui::startVideo(error)) throw ErrorValue("%s", error.c_str());
    window_ = platform::gui::createHiddenGlWindow("Gui Offscreen Window", kOffscreenWidth, kOffscreenHeight,
                                                  deviceContext_.isStereo(), error);
    if (window_ == nullptr) throw ErrorValue("%s", error.c_str());
    deviceContext_.setDeviceHandle(window_);
    deviceContext_.setPixelFormatSet(true);
}

Offscreen::~Offscreen() = default;

Application::Application(const std::string& name, pylon::OpenGlDeviceContext& deviceContext,
                         pylon::ContextManagerBase* customContextManager)
        : name_(name) {
    try {
        gpu_ = std::make_unique<pylon::Gpu>();
        settings_ = std::make_unique<Settings>(name_);
        offscreen_ = std::make_unique<Offscreen>(this, deviceContext);
        ErrorValue result;
        if (customContextManager != nullptr)
            result = gpu_->create(customContextManager->getDeviceContext(0), customContextManager);
        else
            result = gpu_->create(offscreen_->deviceContext());
        if (result.isError) throw result;
        ownsMainContext_ = customContextManager == nullptr;
        pylon::ContextManagerBase* contexts = gpu_->getContextManager(1);
        result = contexts->requestContext(0);
        if (result.isError) throw result;
        result = contexts->useContext(0);
        if (result.isError) throw result;
        const GLenum glew = glewInit();
        if (glew != GLEW_OK && glew != kGlewNoGlxDisplay)
            throw ErrorValue("Glew init failed '%s'.\n", reinterpret_cast<const char*>(glewGetErrorString(glew)));
        // Workers that made a context current drop it before they end.
        setWorkerExitHook(platform::gui::glThreadCleanup);
    } catch (...) {
        releaseAll();
        throw;
    }
}

Application::~Application() { releaseAll(); }

void Application::releaseAll() {
    void* mainContext = nullptr;
    if (gpu_ && ownsMainContext_) {
        try {
            mainContext = gpu_->getContextManager(1)->getNativeContext(0);
        } catch (const ErrorValue&) {
            // No context manager: no main context either.
        }
    }
    void* window = offscreen_ ? offscreen_->window() : nullptr;
    offscreen_.reset();
    settings_.reset();
    gpu_.reset();
    // The context manager leaves the main context alive; it and the hidden window go last.
    if (mainContext != nullptr) platform::gui::deleteGlContext(mainContext);
    if (window != nullptr) platform::gui::destroyWindow(window);
}

bool Application::ensureSingleInstance(const std::string&) { return true; }

void Application::run() {}

}  // namespace Gui
