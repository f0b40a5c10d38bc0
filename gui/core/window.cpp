/*
 * Holds the input routing, the grab, overlay and tooltip bookkeeping, and the scissor stack of the
 * root window. Each list entry the window holds adds one to the object's windowEntries_, and each
 * entry removed takes it back: through releaseInput, removeOverlay, setTooltip, forgetObject and
 * the destructor. Mouse and key events go to the newest grabber of their kind, otherwise down the
 * tree. Presses, wheel turns and key-downs hide the tooltip first.
 */
#include "gui/core/window.h"

#include "foundation/error_value.h"
#include "gui/core/application.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace Gui {

// ---- clipping stack

void Window::ClippingStack::push(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The scissor test is switched on only by the first push and off only by the last pop, so
    // pushes and pops must pair.
    if (stack_.empty()) glEnable(GL_SCISSOR_TEST);
    stack_.push_back(current_);
    // 64-bit sums: the first rectangle spans 2147483647 pixels.
    const int64_t nx = std::max<int64_t>(current_.x, x);
    const int64_t ny = std::max<int64_t>(current_.y, y);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, int64_t{current_.x} + current_.width);
    const int64_t top = std::min<int64_t>(int64_t{y} + height, int64_t{current_.y} + current_.height);
    const int64_t nw = std::max<int64_t>(right - nx, 0);
    const int64_t nh = std::max<int64_t>(top - ny, 0);
    auto clamp = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    // Example: starting from the initial rectangle, push (10, 20, 100, 50) gives (10, 20, 100,
    // 50); a further push (100, 0, 50, 50) gives right min(150, 110) = 110 and top min(50, 70) =
    // 50, so the result is (100, 20, 10, 30).
    current_ = Rect{clamp(nx), clamp(ny), clamp(nw), clamp(nh)};
    glScissor(current_.x, current_.y, current_.width, current_.height);
}

bool Window::ClippingStack::clipsAway(int32_t x, int32_t y, int32_t width, int32_t height) const {
    const int64_t right = std::min<int64_t>(int64_t{x} + width, int64_t{current_.x} + current_.width);
    const int64_t top = std::min<int64_t>(int64_t{y} + height, int64_t{current_.y} + current_.height);
    // Uses the same intersection as push but changes nothing; rectangles that only touch edges
    // count as empty.
    return right <= std::max<int64_t>(current_.x, x) || top <= std::max<int64_t>(current_.y, y);
}

void Window::ClippingStack::pop() {
    // The check comes before any state or GL change, so an unbalanced pop leaves the stack as it
    // was.
    if (stack_.empty()) throw std::logic_error("Window::ClippingStack: attempting to pop from empty stack");
    current_ = stack_.back();
    stack_.pop_back();
    if (!stack_.empty())
        glScissor(current_.x, current_.y, current_.width, current_.height);
    else
        glDisable(GL_SCISSOR_TEST);
}

// ---- window

Window::Window(Application* application) : Object(application) {
    name_ = "Window";
    // The root points window_ at itself.
    window_ = this;
}

Window::~Window() {
    // Objects that outlive the window must not reach back into it.
    {
        std::lock_guard<std::mutex> lock(grabMutex_);
        // Each of these entries added one to windowEntries_ when it was made; taking it back keeps
        // the count right for objects that outlive the window.
        for (const GrabEntry& entry : grabs_) --entry.object->windowEntries_;
        grabs_.clear();
        if (grabHiddenObject_ != nullptr) --grabHiddenObject_->windowEntries_;
        grabHiddenObject_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(overlayMutex_);
        for (Object* object : overlays_) --object->windowEntries_;
        overlays_.clear();
    }
    if (tooltip_ != nullptr) --tooltip_->windowEntries_;
    tooltip_ = nullptr;
}

uint8_t Window::modifierKeys() {
    // -1 marks "no replay"; any uint8_t mask fits in the int16_t.
    return replayedModifiers_ >= 0 ? static_cast<uint8_t>(replayedModifiers_) : heldModifierKeys();
}

// Saving the previous value lets nested scopes put back the outer replay's modifiers.
Window::ReplayedModifiers::ReplayedModifiers(Window& window, uint8_t modifiers)
        : window_(window), previous_(window.replayedModifiers_) {
    window_.replayedModifiers_ = modifiers;
}

Window::ReplayedModifiers::~ReplayedModifiers() { window_.replayedModifiers_ = previous_; }

void Window::logLine(const char* text) {
    if (logEvents_) std::cout << text << std::endl;
}

void Window::hideTooltip() {
    if (tooltip_ != nullptr) tooltip_->setVisible(false);
}

void Window::mouseMoveEvent(MouseEvent& event) {
    // Stored before routing; key events later take this as their position.
    lastMousePosition_ = event.position();
    if (Object* grabber = inputGrabber(GrabMouse))
        grabber->mouseMoveEvent(event);
    else
        dispatchToChildren(event, &Object::mouseMoveEvent);
}

void Window::mousePressEvent(MouseEvent& event) {
    hideTooltip();
    Object* grabber = inputGrabber(GrabMouse);
    logLine("Window::mousePressEvent");
    const double interval = clickTimer_.lapMilliseconds();
    // (-1, -1) marks that there is no previous press. Example: a press at (100, 100), then the
    // same button at (101, 101) 200 ms later: distance 1.41 ≤ 2 and interval < 350, so it is a
    // double press.
    const bool hasLastPress = !(lastPress_.x == -1 && lastPress_.y == -1);
    const double dx = static_cast<double>(event.x()) - lastPress_.x;
    const double dy = static_cast<double>(event.y()) - lastPress_.y;
    const bool isDouble =
        hasLastPress && interval < 350.0 && std::sqrt(dx * dx + dy * dy) <= 2.0 && event.button() == lastPressButton_;
    if (isDouble) {
        // A double press from playback is not delivered at all, neither as a press nor as a double
        // press.
        if (event.isFromPlayback()) {
            logLine("...is false double click from test playback!");
            return;
        }
        logLine("...is double click!");
        if (grabber != nullptr) {
            grabber->mouseDoublePressEvent(event);
            return;
        }
        dispatchToChildren(event, &Object::mouseDoublePressEvent);
        // Clearing the last press makes a third quick press start a new pair instead of another
        // double.
        lastPress_ = Xy<int>(-1, -1);
        return;
    }
    if (grabber != nullptr) {
        grabber->mousePressEvent(event);
        return;
    }
    dispatchToChildren(event, &Object::mousePressEvent);
    // Only single presses routed down the tree are remembered; a press taken by a grabber leaves
    // lastPress_ unchanged.
    lastPress_ = event.position();
    lastPressButton_ = event.button();
}

void Window::mouseDoublePressEvent(MouseEvent& event) {
    logLine("Window::mouseDoublePressEvent");
    if (Object* grabber = inputGrabber(GrabMouse))
        grabber->mouseDoublePressEvent(event);
    else
        dispatchToChildren(event, &Object::mouseDoublePressEvent);
}

void Window::mouseReleaseEvent(MouseEvent& event) {
    logLine("Window::mouseReleaseEvent");
    if (Object* grabber = inputGrabber(GrabMouse))
        grabber->mouseReleaseEvent(event);
    else
        dispatchToChildren(event, &Object::mouseReleaseEvent);
}

void Window::mouseScrollEvent(MouseEvent& event) {
    hideTooltip();
    if (logEvents_) std::cout << "Window::mouseScrollEvent: " << event.scroll().y << std::endl;
    if (Object* grabber = inputGrabber(GrabMouse))
        grabber->mouseScrollEvent(event);
    else
        dispatchToChildren(event, &Object::mouseScrollEvent);
}

void Window::keyDownEvent(KeyEvent& event) {
    if (logEvents_) std::cout << "Window::keyDownEvent: " << event.toString() << std::endl;
    hideTooltip();
    event.setPosition(lastMousePosition_);
    if (Object* grabber = inputGrabber(GrabKeyboard))
        grabber->keyDownEvent(event);
    else
        dispatchToChildren(event, &Object::keyDownEvent);
}

void Window::keyUpEvent(KeyEvent& event) {
    event.setPosition(lastMousePosition_);
    if (Object* grabber = inputGrabber(GrabKeyboard))
        grabber->keyUpEvent(event);
    else
        dispatchToChildren(event, &Object::keyUpEvent);
}

void Window::initialize() {
    x_ = 0;
    y_ = 0;
    if (application_ != nullptr) {
        // Example: a 1920 × 1080 screen gives 1632 × 918.
        width_ = static_cast<int32_t>(static_cast<float>(application_->screenWidth()) * 0.85);
        height_ = static_cast<int32_t>(static_cast<float>(application_->screenHeight()) * 0.85);
    }
    if (Resource* registry = resources()) registry->load(this);
}

void Window::setMaximized() {}

bool Window::isMaximized() { return false; }

bool Window::closeRequested() { return true; }

void Window::handleArguments(std::vector<std::string>) {}

Resource* Window::resources() { return nullptr; }

ResourceEntry* Window::resource(const std::string& name) {
    Resource* registry = resources();
    return registry != nullptr ? registry->resource(name) : nullptr;
}

void Window::grabInput(Object* object, int32_t kinds) {
    std::lock_guard<std::mutex> lock(grabMutex_);
    // The grab-hidden object is hidden on every grab and shown on every release, even when other
    // grabs remain.
    if (grabHiddenObject_ != nullptr) grabHiddenObject_->setVisible(false);
    // Newest first: inputGrabber and topInputGrabber read from the front.
    grabs_.push_front(GrabEntry{object, kinds});
    if (object != nullptr) ++object->windowEntries_;
}

void Window::releaseInput(Object* object) {
    std::lock_guard<std::mutex> lock(grabMutex_);
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        Object* holder = it->object;
        // Releasing a container also drops the grabs of its descendants; a null object removes
        // only null entries.
        if (holder == object || (object != nullptr && object->isAncestorOf(holder))) {
            if (holder != nullptr) --holder->windowEntries_;
            it = grabs_.erase(it);
        } else {
            ++it;
        }
    }
    if (grabHiddenObject_ != nullptr) grabHiddenObject_->setVisible(true);
}

bool Window::hasInputGrab() {
    std::lock_guard<std::mutex> lock(grabMutex_);
    return !grabs_.empty();
}

Object* Window::inputGrabber(int32_t kinds) {
    std::lock_guard<std::mutex> lock(grabMutex_);
    for (const GrabEntry& entry : grabs_)
        if ((entry.kinds & kinds) != 0) return entry.object;
    return nullptr;
}

Object* Window::topInputGrabber() {
    std::lock_guard<std::mutex> lock(grabMutex_);
    return grabs_.empty() ? nullptr : grabs_.front().object;
}

void Window::setGrabHiddenObject(Object* object) {
    std::lock_guard<std::mutex> lock(grabMutex_);
    if (grabHiddenObject_ != nullptr) --grabHiddenObject_->windowEntries_;
    grabHiddenObject_ = object;
    if (object != nullptr) ++object->windowEntries_;
}

void Window::setTooltip(Object* tooltip) {
    // Not under a mutex (GUI thread). Setting the same object again takes one off and adds it
    // back, a net change of zero.
    if (tooltip_ != nullptr) --tooltip_->windowEntries_;
    tooltip_ = tooltip;
    if (tooltip != nullptr) ++tooltip->windowEntries_;
}

void Window::addOverlay(Object* object) {
    std::lock_guard<std::mutex> lock(overlayMutex_);
    overlays_.push_back(object);
    if (object != nullptr) ++object->windowEntries_;
}

void Window::removeOverlay(Object* object) {
    std::lock_guard<std::mutex> lock(overlayMutex_);
    for (auto it = overlays_.begin(); it != overlays_.end();) {
        if (*it == object) {
            if (object != nullptr) --object->windowEntries_;
            it = overlays_.erase(it);
        } else {
            ++it;
        }
    }
}

// Unlike releaseInput, this matches only the object itself, not its descendants; each entry found
// takes one off windowEntries_. The two mutexes are taken one after the other.
void Window::forgetObject(Object* object) {
    {
        std::lock_guard<std::mutex> lock(grabMutex_);
        for (auto it = grabs_.begin(); it != grabs_.end();) {
            if (it->object == object) {
                --object->windowEntries_;
                it = grabs_.erase(it);
            } else {
                ++it;
            }
        }
        if (grabHiddenObject_ == object) {
            --object->windowEntries_;
            grabHiddenObject_ = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(overlayMutex_);
        for (auto it = overlays_.begin(); it != overlays_.end();) {
            if (*it == object) {
                --object->windowEntries_;
                it = overlays_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (tooltip_ == object) {
        --object->windowEntries_;
        tooltip_ = nullptr;
    }
}

void Window::drawWindow() {
    drawEntireObjectEvent();
    std::lock_guard<std::mutex> lock(overlayMutex_);
    // The overlay mutex is held while overlays draw, so a drawOverlay must not add or remove
    // overlays, and other threads wait until drawing ends.
    for (Object* object : overlays_)
        if (object != nullptr) object->drawOverlay();
}

Xy<int> Window::lastMousePosition() { return lastMousePosition_; }

void Window::postDisplayWork(std::function<void()> function) { postToGuiThread(std::move(function)); }

void Window::runDisplayWork(const std::function<void()>& function) {
    function();
    // Base version: the work runs at once, then a whole frame is requested.
    update();
}

void Window::changedWithin(int32_t, int32_t, int32_t, int32_t) {}

void Window::askPromptFrame() {}

// Calling setSize with the unchanged size is enough to lay the window out again.
void Window::refreshLayout() { setSize(width_, height_); }

bool Window::setCursorShape(int32_t) { return false; }

bool Window::warpMouse(Xy<int>) { return false; }

void Window::pushClipRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    clippingStack_.push(x, y, width, height);
}

void Window::popClipRect() { clippingStack_.pop(); }

bool Window::setCursor(int32_t index) {
    // The base setCursorShape returns false, so the base window never changes cursor_.
    if (!setCursorShape(index)) return false;
    cursor_ = index;
    return true;
}

void Window::setMousePosition(Xy<int> position) {
    // lastMousePosition_ changes only when the platform moved the pointer.
    if (warpMouse(position)) lastMousePosition_ = position;
}

}  // namespace Gui
