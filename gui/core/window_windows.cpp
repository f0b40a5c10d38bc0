#include "gui/core/window_windows.h"

#include "foundation/clocks.h"
#include "gpu/gpu.h"
#include "gui/core/application_windows.h"
#include "gui/core/key_mapper.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>

namespace Gui {

namespace {

pylon::ContextManagerBase* contexts(Application* application) { return application->gpu()->getContextManager(1); }

void check(const ErrorValue& result) {
    if (result.isError) throw result;
}

}  // namespace

WindowWindows::WindowWindows(Application* application) : Window(application), guiThread_(std::this_thread::get_id()) {
    Object::setMinimumSize(1, 1);
    pylon::ContextManagerBase* manager = contexts(application);
    const pylon::ContextKey key = pylon::contextKey(this);
    window_ = manager->getDeviceContext(key).getDeviceHandle();
    check(manager->requestContext(key));
    check(manager->useContext(key));
    windowId_ = platform::gui::windowId(window_);
    platform::gui::prepareMainWindow(window_);

    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    for (GLenum cap : {GL_MULTISAMPLE, GL_ALPHA_TEST, GL_BLEND, GL_DITHER, GL_FOG, GL_LIGHTING, GL_COLOR_LOGIC_OP,
                       GL_STENCIL_TEST, GL_TEXTURE_1D})
        glDisable(cap);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_3D);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_RECTANGLE);

    fileDialogs_ = std::make_unique<FileDialog::ZenityProvider>();
    if (auto* app = dynamic_cast<ApplicationWindows*>(application)) {
        app->setMainWindow(this);
        // The watcher's thread lives until this class's destructor, after a derived window's
        // part is gone: it posts through this class's own queue, never a virtual override.
        mounts_ = std::make_unique<platform::gui::MountWatcher>([this, app] {
            WindowWindows::postToGuiThread([app] { app->drivesChanged(); });
        });
    }
}

WindowWindows::~WindowWindows() {
    mounts_.reset();
    if (auto* app = dynamic_cast<ApplicationWindows*>(application())) app->forgetWindow(this);
    if (captured_) platform::gui::captureMouse(false);
    // Frame buffers belong to the context that made them.
    if (keptFrameBuffer_ != 0 && !contexts(application())->useContext(pylon::contextKey(this)).isError)
        releaseKeptPicture();
    contexts(application())->releaseContext(pylon::contextKey(this));
}

void WindowWindows::initialize() {
    Window::initialize();
    setSize(width(), height());
}

void WindowWindows::setPosition(int32_t x, int32_t y, bool) {
    if (x >= 0 && y >= 0) {
        placed_ = true;
        platform::gui::setWindowPosition(window_, x, y);
    }
}

void WindowWindows::setSize(int32_t width, int32_t height) {
    int displayX = 0, displayY = 0, displayWidth = 0, displayHeight = 0;
    platform::gui::usableDisplayBounds(window_, displayX, displayY, displayWidth, displayHeight);
    if (displayWidth > 0 && width > displayWidth) width = displayWidth;
    if (displayHeight > 0 && height > displayHeight) height = displayHeight;
    Object::setSize(width, height);
    platform::gui::setWindowSize(window_, this->width(), this->height());
    // Until it is shown or placed on purpose, the window stays in the middle of the display.
    if (!placed_ && displayWidth > 0 && displayHeight > 0)
        platform::gui::setWindowPosition(window_, displayX + (displayWidth - this->width()) / 2,
                                         displayY + (displayHeight - this->height()) / 2);
}

void WindowWindows::mousePressEvent(MouseEvent& event) {
    Window::mousePressEvent(event);
    if (!captured_) {
        captured_ = true;
        platform::gui::captureMouse(true);
    }
}

void WindowWindows::mouseReleaseEvent(MouseEvent& event) {
    if (captured_) {
        captured_ = false;
        platform::gui::captureMouse(false);
    }
    Window::mouseReleaseEvent(event);
}

void WindowWindows::update() {
    // Display work asks for its frame itself, with what it named; its objects' own requests
    // are covered by that. The thread is compared first: only the GUI thread reads the flag.
    if (std::this_thread::get_id() == guiThread_ && displayWork_) return;
    wholeFrameWanted_.store(true, std::memory_order_release);
    // Only the first request after a frame wakes the loop: scanners and preview threads may ask
    // thousands of times between two frames.
    if (!frameWanted_.exchange(true, std::memory_order_acq_rel)) platform::gui::wakeInputLoop();
}

bool WindowWindows::wantsWholeFrame() const {
    return wholeFrameWanted_.load(std::memory_order_acquire) || !keptHoldsFrame_;
}

void WindowWindows::close() {
    rememberedPosition_ = position();
    if (auto* app = dynamic_cast<ApplicationWindows*>(application())) {
        app->requestQuit();
        closing_ = app->isQuitting();
    }
}

void WindowWindows::hide() { platform::gui::hideWindow(window_); }

void WindowWindows::show() {
    placed_ = true;
    platform::gui::showWindow(window_, maximized_);
}

void WindowWindows::setMaximized() { maximized_ = true; }

bool WindowWindows::isMaximized() { return maximized_; }

void WindowWindows::setTitle(const std::string& title) {
    {
        std::lock_guard<std::mutex> lock(titleMutex_);
        if (title == title_) return;
        title_ = title;
    }
    postToGuiThread([this] { applyTitle(); });
}

void WindowWindows::applyTitle() {
    std::lock_guard<std::mutex> lock(titleMutex_);
    platform::gui::setWindowTitle(window_, title_);
}

Xy<int> WindowWindows::position() {
    if (closing_) return rememberedPosition_;
    Xy<int> at(0, 0);
    platform::gui::windowPosition(window_, at.x, at.y);
    return at;
}

int32_t WindowWindows::clientWidth() { return width(); }

int32_t WindowWindows::clientHeight() { return height(); }

uint8_t WindowWindows::heldModifierKeys() {
    const platform::gui::KeyState keys = platform::gui::keyState();
    uint8_t bits = 0;
    if (keys.shift != keys.capsHeld) bits |= 1;
    if (keys.ctrl || keys.super || keys.menu) bits |= 2;
    if (keys.alt) bits |= 4;
    return bits;
}

std::vector<std::string> WindowWindows::fileDialog(const std::string& title, bool save,
                                                   const std::string& startDirectory,
                                                   const std::vector<std::string>& extensions, bool multiple,
                                                   bool folders, const std::string& defaultName) {
    FileDialog::Request request;
    request.mode = FileDialog::selectMode(save, multiple, folders);
    request.title = title;
    request.startDirectory = startDirectory;
    request.extensions = extensions;
    request.defaultName = defaultName;
    // Paths are UTF-8 already: the local code page is UTF-8.
    auto* application = dynamic_cast<ApplicationWindows*>(this->application());
    if (!fileDialogs_->waitsForTheUser() || application == nullptr || application->mainWindow() != this ||
        fileDialogOpen_ || std::this_thread::get_id() != guiThread_)
        return fileDialogs_->run(request);
    FileDialog::Provider* provider = fileDialogs_.get();
    std::future<std::vector<std::string>> answer = std::async(std::launch::async, [provider, request] {
        std::vector<std::string> paths = provider->run(request);
        platform::gui::wakeInputLoop();
        return paths;
    });
    {
        // The window takes input again however the loop ends (work run in a turn may throw).
        struct DialogOpen {
            bool& open;
            explicit DialogOpen(bool& flag) : open(flag) { open = true; }
            ~DialogOpen() { open = false; }
            DialogOpen(const DialogOpen&) = delete;
            DialogOpen& operator=(const DialogOpen&) = delete;
        } dialogOpen(fileDialogOpen_);
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) application->runTurn();
    }
    // The work that waited runs in the next turn.
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        waiting = !posted_.empty();
    }
    if (waiting) platform::gui::wakeInputLoop();
    if (closeAskedInDialog_) {
        closeAskedInDialog_ = false;
        close();
    }
    return answer.get();
}

void WindowWindows::windowHook() {}

void WindowWindows::hideCursor() { platform::gui::setCursorVisible(--cursorCounter_ >= 0); }

void WindowWindows::showCursor() { platform::gui::setCursorVisible(++cursorCounter_ >= 0); }

void WindowWindows::postToGuiThread(std::function<void()> function) { post({std::move(function), false}); }

void WindowWindows::postDisplayWork(std::function<void()> function) { post({std::move(function), true}); }

void WindowWindows::post(PostedWork work) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.push_back(std::move(work));
    }
    // The wake event keeps the work's place among the input; when SDL's queue is full, the
    // loop still drains the queue every iteration.
    platform::gui::wakeInputLoop();
}

void WindowWindows::changedWithin(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (std::this_thread::get_id() != guiThread_ || !displayWork_) return;
    displayNamed_ = true;
    changed_.add(x, y, width, height);
}

void WindowWindows::askPromptFrame() {
    if (std::this_thread::get_id() != guiThread_) return;
    promptFrameWanted_ = true;
    frameWanted_.store(true, std::memory_order_release);
}

void WindowWindows::runPostedFunction() {
    PostedWork work;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        // While a file dialog is open only display work runs; the rest keeps its order.
        auto next = posted_.begin();
        if (fileDialogOpen_)
            next = std::find_if(posted_.begin(), posted_.end(), [](const PostedWork& w) { return w.display; });
        if (next == posted_.end()) return;
        work = std::move(*next);
        posted_.erase(next);
    }
    runWork(work.function, work.display);
}

void WindowWindows::runDisplayWork(const std::function<void()>& function) {
    if (std::this_thread::get_id() != guiThread_) {
        postDisplayWork(function);
        return;
    }
    runWork(function, true);
}

void WindowWindows::runWork(const std::function<void()>& function, bool display) {
    // Posted work (timers, workers' news, replayed test events) may change what is shown: plain
    // work anything, display work what it names (the whole window when it names nothing).
    frameWanted_.store(true, std::memory_order_release);
    struct DisplayScope {
        WindowWindows& window;
        const bool display;
        const bool outerWork = window.displayWork_;
        const bool outerNamed = window.displayNamed_;
        DisplayScope(WindowWindows& w, bool d) : window(w), display(d) {
            window.displayWork_ = display;
            window.displayNamed_ = false;
        }
        ~DisplayScope() {
            if (!display || !window.displayNamed_) window.wholeFrameWanted_.store(true, std::memory_order_release);
            window.displayWork_ = outerWork;
            window.displayNamed_ = outerNamed;
        }
    } scope(*this, display);
    function();
}

void WindowWindows::runPostedFunctions() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(postMutex_);
            const bool runnable =
                fileDialogOpen_ ? std::any_of(posted_.begin(), posted_.end(), [](const PostedWork& w) { return w.display; })
                                : !posted_.empty();
            if (!runnable) return;
        }
        runPostedFunction();
    }
}

bool WindowWindows::setCursorShape(int32_t index) { return platform::gui::setSystemCursor(index); }

bool WindowWindows::warpMouse(Xy<int> position) {
    swallowWarpMove_ = true;
    warpTarget_ = position;
    return platform::gui::warpMouse(window_, position.x, position.y);
}

void WindowWindows::setMinimumSize(int32_t width, int32_t height) {
    Object::setMinimumSize(width > 0 ? width : 1, height > 0 ? height : 1);
    platform::gui::setWindowMinimumSize(window_, minimumWidth(), minimumHeight());
}

void WindowWindows::requestFramePixels(std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    framePixels_ = pixels;
    frameWidth_ = width;
    frameHeight_ = height;
    // Asked as update() asks: inside display work the frame is the one the work names.
    if (pixels != nullptr) update();
}

bool WindowWindows::bindKeptPicture() {
    // The drawable's size, and the viewport's reach should it be larger: a whole frame's clear
    // covers all of it.
    int drawableWidth = 0;
    int drawableHeight = 0;
    platform::gui::windowSize(window_, drawableWidth, drawableHeight);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t w = std::max<int32_t>(drawableWidth, viewport[0] + viewport[2]);
    const int32_t h = std::max<int32_t>(drawableHeight, viewport[1] + viewport[3]);
    if (w <= 0 || h <= 0) return false;
    if (w != keptWidth_ || h != keptHeight_) {
        releaseKeptPicture();
        keptWidth_ = w;
        keptHeight_ = h;
        keptUnavailable_ = false;
        GLuint frameBuffer = 0;
        GLuint colour = 0;
        glGenFramebuffers(1, &frameBuffer);
        glGenTextures(1, &colour);
        keptFrameBuffer_ = frameBuffer;
        keptColour_ = colour;
        // Laid out as the window's pixels are, so that showing the picture is a plain copy of
        // rows: blue first (the unsized format takes the order of the pixels named), and rows
        // top down where the driver can store them so (the drawing sees the same coordinates).
        // Otherwise the copy converts or flips every pixel: a textured quad over the window.
        GLint boundTexture = 0;
        GLint boundUnpack = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &boundUnpack);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(boundUnpack));
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (GLEW_MESA_framebuffer_flip_y && glFramebufferParameteri != nullptr)
            glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Errors of the attempt are not left for the drawing code to find (bounded: a lost
        // context may keep reporting).
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        }
        if (!complete || frameBuffer == 0 || colour == 0) {
            releaseKeptPicture();
            keptUnavailable_ = true;
        }
    }
    if (keptUnavailable_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, keptFrameBuffer_);
    return true;
}

void WindowWindows::copyKeptAreas(const platform::gui::PresentedArea* areas, std::size_t count) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, keptFrameBuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is clipped by the scissor test.
    glDisable(GL_SCISSOR_TEST);
    for (std::size_t i = 0; i < count; ++i) {
        const platform::gui::PresentedArea& area = areas[i];
        glBlitFramebuffer(area.x, area.y, area.x + area.width, area.y + area.height, area.x, area.y,
                          area.x + area.width, area.y + area.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void WindowWindows::showKeptPicture() {
    const platform::gui::PresentedArea whole{0, 0, keptWidth_, keptHeight_};
    copyKeptAreas(&whole, 1);
}

bool WindowWindows::showKeptAreas(const std::vector<ChangedAreas::Area>& areas) {
    // In GL's window coordinates (from the lower left corner), within the kept picture.
    std::vector<platform::gui::PresentedArea> shown;
    shown.reserve(areas.size());
    for (const ChangedAreas::Area& area : areas) {
        const int64_t x0 = std::clamp<int64_t>(area.x0, 0, keptWidth_);
        const int64_t x1 = std::clamp<int64_t>(area.x1, 0, keptWidth_);
        const int64_t y0 = std::clamp<int64_t>(int64_t{keptHeight_} - area.y1, 0, keptHeight_);
        const int64_t y1 = std::clamp<int64_t>(int64_t{keptHeight_} - area.y0, 0, keptHeight_);
        if (x1 <= x0 || y1 <= y0) continue;
        shown.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
    }
    copyKeptAreas(shown.data(), shown.size());
    return platform::gui::presentWindowAreas(window_, shown.data(), shown.size());
}

void WindowWindows::releaseKeptPicture() {
    if (keptFrameBuffer_ != 0) {
        GLuint name = keptFrameBuffer_;
        glDeleteFramebuffers(1, &name);
    }
    if (keptColour_ != 0) {
        GLuint name = keptColour_;
        glDeleteTextures(1, &name);
    }
    keptFrameBuffer_ = 0;
    keptColour_ = 0;
    keptHoldsFrame_ = false;
}

void WindowWindows::render() {
    // Cleared first: whatever asks for a frame while this one is drawn gets the next one. A
    // render() that nobody asked for draws the whole window, as a caller that changed something
    // without asking expects.
    const bool asked = frameWanted_.exchange(false, std::memory_order_acq_rel);
    promptFrameWanted_ = false;
    const bool whole = wholeFrameWanted_.exchange(false, std::memory_order_acq_rel) || !asked;
    const std::vector<ChangedAreas::Area> changed = changed_.areas();
    changed_.clear();
    check(contexts(application())->useContext(pylon::contextKey(this)));
    {
        ProfileRange range(0xff00ff00, "UI Drawing");
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const bool kept = bindKeptPicture();
        const bool inPart = kept && keptHoldsFrame_ && !whole;
        keptHoldsFrame_ = false;
        if (!inPart) {
            drawWindow();
        } else {
            // Every pixel inside each scissor is drawn as a whole frame draws it; the rest of the
            // picture is the last frame's, which nothing outside the named rectangles changed.
            // The rectangles never overlap: no pixel is drawn twice.
            // In 64 bits: a merged area may span more than int32_t holds.
            const auto clamped = [](int64_t value) {
                return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
            };
            for (const ChangedAreas::Area& area : changed) {
                pushClipRect(area.x0, clamped(int64_t{height()} - area.y1), clamped(int64_t{area.x1} - area.x0),
                             clamped(int64_t{area.y1} - area.y0));
                setDrawingInPart(true);
                try {
                    drawWindow();
                } catch (...) {
                    setDrawingInPart(false);
                    popClipRect();
                    throw;
                }
                setDrawingInPart(false);
                popClipRect();
            }
        }
        // A frame drawn in part shows only its rectangles where the window system can copy
        // part of the back buffer to the window; otherwise the whole kept picture is swapped in.
        bool shownInPart = false;
        if (kept) {
            keptHoldsFrame_ = true;
            if (inPart) shownInPart = showKeptAreas(changed);
            if (!shownInPart) showKeptPicture();
        }
        if (framePixels_ != nullptr) {
            const int32_t w = width();
            const int32_t h = height();
            framePixels_->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // The kept picture holds the whole frame; the back buffer, after a frame shown in
            // part, only its rectangles.
            if (kept) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, keptFrameBuffer_);
                glReadBuffer(GL_COLOR_ATTACHMENT0);
            } else {
                glReadBuffer(GL_BACK);
            }
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, framePixels_->data());
            if (kept) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
            }
            *frameWidth_ = w;
            *frameHeight_ = h;
            framePixels_ = nullptr;
        }
        range.next(0xffff0000, "UI SwapBuffers");
        if (shownInPart)
            ++framesShownInPart_;
        else
            platform::gui::swapWindow(window_);
    }
    frameDrawn();
}

void WindowWindows::resizeViewport(int32_t width, int32_t height) {
    doResize(width, height);
    check(contexts(application())->useContext(pylon::contextKey(this)));
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    render();
}

void WindowWindows::onCaptureLost() {
    if (!captured_) return;
    captured_ = false;
    platform::gui::captureMouse(false);
    MouseEvent release(0, 0, 0, modifierKeys());
    mouseReleaseEvent(release);
}

void WindowWindows::handleInput(const platform::gui::InputEvent& event) {
    using platform::gui::InputKind;
    if (event.windowId != 0 && event.windowId != windowId_) return;
    // A file dialog that waits for the user is modal: the user's input to the window goes
    // nowhere, and a close waits for the dialog's end.
    if (fileDialogOpen_) {
        switch (event.kind) {
            case InputKind::KeyDown:
            case InputKind::Text:
            case InputKind::KeyUp:
            case InputKind::MouseMove:
            case InputKind::MouseDown:
            case InputKind::MouseUp:
            case InputKind::Wheel:
                return;
            case InputKind::Quit:
            case InputKind::Close:
                closeAskedInDialog_ = true;
                return;
            default:
                break;
        }
    }
    // Any event of the window system may change what is shown (input, expose, focus, size); a
    // wake asks for a frame only through the work it runs or the update() that sent it.
    if (event.kind != InputKind::Wake) {
        wholeFrameWanted_.store(true, std::memory_order_release);
        frameWanted_.store(true, std::memory_order_release);
    }
    switch (event.kind) {
        case InputKind::Quit:
        case InputKind::Close:
            close();
            if (closing_) hide();
            break;
        case InputKind::Minimized:
            minimized_ = true;
            break;
        case InputKind::Maximized:
        case InputKind::Restored: {
            maximized_ = event.kind == InputKind::Maximized;
            const bool wasMinimized = minimized_;
            minimized_ = false;
            // A restore from the task bar sends no size change: the size is unchanged.
            if (wasMinimized) {
                int w = 0;
                int h = 0;
                platform::gui::windowSize(window_, w, h);
                resizeViewport(w, h);
            }
            break;
        }
        case InputKind::Resized:
            if (!minimized_) resizeViewport(event.x, event.y);
            break;
        case InputKind::FocusLost:
            onCaptureLost();
            break;
        case InputKind::KeyDown:
        case InputKind::Text: {
            KeyMessage message;
            message.key = event.kind == InputKind::KeyDown ? event.key : 0;
            message.data = event.scancode;
            message.text = event.text;
            KeyEvent key = keyMapper().makeKeyEvent(0, 0, message);
            keyDownEvent(key);
            break;
        }
        case InputKind::KeyUp: {
            if (platform::gui::otherSideHeld(event.key)) {
                std::fputs("keyrelease ignored, key is still down\n", stdout);
                break;
            }
            KeyMessage message;
            message.key = event.key;
            message.data = event.scancode;
            KeyEvent key = keyMapper().makeKeyEvent(0, 0, message);
            keyUpEvent(key);
            break;
        }
        case InputKind::MouseMove: {
            // The move a warp causes is dropped whenever it comes; moves elsewhere are the user's
            // and go through, also while the warp's own is still on its way.
            if (swallowWarpMove_ && event.x == warpTarget_.x && event.y == warpTarget_.y) {
                swallowWarpMove_ = false;
                break;
            }
            const uint8_t modifiers = modifierKeys();
            const platform::gui::KeyState keys = platform::gui::keyState();
            const bool middleAlone = event.buttons == platform::gui::kHeldMiddle && !keys.shift && !keys.ctrl;
            MouseEvent move(event.x, event.y, middleAlone ? 1 : 0, modifiers);
            mouseMoveEvent(move);
            break;
        }
        case InputKind::MouseDown:
        case InputKind::MouseUp: {
            int32_t button = -1;
            if (event.button == platform::gui::kButtonLeft) button = 0;
            if (event.button == platform::gui::kButtonRight) button = 1;
            if (button < 0) break;
            MouseEvent mouse(event.x, event.y, button, modifierKeys());
            if (event.kind == InputKind::MouseDown)
                mousePressEvent(mouse);
            else
                mouseReleaseEvent(mouse);
            break;
        }
        case InputKind::Wheel: {
            const float sign = event.flipped ? -1.0f : 1.0f;
            const double notches = sign * (event.preciseY != 0.0f ? event.preciseY : event.preciseX);
            MouseEvent wheel(event.x, event.y, 0, Xy<double>(0.0, notches * 10.0), modifierKeys());
            mouseScrollEvent(wheel);
            break;
        }
        case InputKind::Wake:
            runPostedFunction();
            break;
        case InputKind::Other:
            break;
    }
}

}  // namespace Gui
