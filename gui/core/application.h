// The application object of the GUI program and its hidden offscreen window.
//
// Gui::Application owns the GPU root, the settings store and a hidden OpenGL window
// (Gui::Offscreen) whose device context carries the main OpenGL context. Its constructor
// brings OpenGL up on the calling thread, which becomes the GUI thread and must run the
// main loop: it starts the video layer, makes the hidden window, sets the GPU up on it (or
// on a custom context manager), makes the main context current, initialises GLEW and
// installs the GL clean-up that every worker thread runs before it ends. Any failure is
// thrown as an ErrorValue: a window or pixel format the driver refuses carries the video
// layer's text (a stereo request where no stereo visual exists), set-up failures the GPU
// library's text, "Glew init failed '%s'.\n" GLEW's.
//
// Destruction: the offscreen object, then the settings (which saves the file), then the
// GPU; then the main context and the hidden window are released, so applications can be
// made one after another in one process. The platform's operations (screen size, shell,
// clipboard) are left to the platform layer.
#pragma once

#include "gpu/device_context.h"
#include "gui/core/settings.h"

#include <memory>
#include <string>

namespace pylon {
class ContextManagerBase;
class Gpu;
}  // namespace pylon

namespace Gui {

class Application;

class Offscreen {
public:
    // Copies the device context and makes the hidden window "Gui Offscreen Window" with
    // the GUI's pixel format (stereo when the device context asks for it); the window
    // becomes the device context's handle. Throws ErrorValue with the video layer's text.
    Offscreen(Application* application, pylon::OpenGlDeviceContext& deviceContext);
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    // Leaves the window to the application, which releases it after the GPU.
    virtual ~Offscreen();

    pylon::OpenGlDeviceContext& deviceContext() { return deviceContext_; }
    // The hidden window (a platform::gui::GlWindow).
    void* window() const { return window_; }

private:
    pylon::OpenGlDeviceContext deviceContext_;
    void* window_ = nullptr;
};

class Application {
public:
    // With a custom context manager the GPU is set up for that manager's main device and
    // the manager, which stays the caller's; otherwise for the offscreen window's device.
    Application(const std::string& name, pylon::OpenGlDeviceContext& deviceContext,
                pylon::ContextManagerBase* customContextManager = nullptr);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    virtual bool ensureSingleInstance(const std::string& id);
    virtual void run();
    virtual int32_t screenWidth() = 0;
    virtual int32_t screenHeight() = 0;
    // UTF-8 path.
    virtual void showInFileBrowser(const std::string& path) = 0;
    virtual void openWithShell(const std::string& path) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    virtual bool clipboardText(std::string& text) = 0;

    const std::string& name() const { return name_; }
    pylon::Gpu* gpu() const { return gpu_.get(); }
    Settings* settings() const { return settings_.get(); }
    Offscreen* offscreen() const { return offscreen_.get(); }

private:
    void releaseAll();

    std::string name_;
    std::unique_ptr<pylon::Gpu> gpu_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Offscreen> offscreen_;
    bool ownsMainContext_ = false;
};

}  // namespace Gui
