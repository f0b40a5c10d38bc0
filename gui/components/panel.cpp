/*
 * Draws a panel and its children into an offscreen texture and blends the result onto the window.
 * beginDraw binds the texture's frame buffer, clears it and swaps in an empty clip stack. The
 * panel then draws its own look there. drawChildren draws the children, undoes that switch and
 * composites the texture through the shader. offscreenActive_ records whether the switch happened;
 * drawChildren and clipRect read it. The texture is dropped on resize and rebuilt lazily by
 * offscreen(). The input handlers run the base handler first, then handle dragging and the
 * transparency keys.
 */
#include "gui/components/panel.h"

#include "foundation/error_value.h"
#include "gpu/frame_buffer.h"
#include "gpu/scoped_guards.h"
#include "gui/widgets/tab.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace GuiComponents {

// step(1.0, 1.0 - a) is 1 only when a is 0, so a texel of alpha 0 stays at 0 and any other alpha
// becomes uOpacity. Example: a = 0.3, uOpacity 0.7 gives step(1.0, 0.7) = 0 and alpha 0.7.
const char* const Panel::kShaderSource =
    "uniform sampler2DRect uOffscreen;uniform float uOpacity;void main(){vec4 pixel = "
    "texture2DRect(uOffscreen, gl_TexCoord[0].st).rgba;pixel.a = (1.0 - step(1.0, 1.0 - pixel.a)) * "
    "uOpacity;gl_FragColor = pixel;}";

Panel::Panel(Gui::Object* parent) : Gui::Object(parent, kLayer), offscreen_(gpu_), shader_(gpu_) {
    name_ = "Panel";
    ErrorValue created = shader_.create("", "", kShaderSource);
    if (created.isError) throw created.append("Panel creation failed.");
    // Bound only for this scope, to point the sampler at texture unit 0.
    pylon::scoped_bind bound(&shader_);
    shader_.setUniform("uOffscreen", 0);
}

Panel::~Panel() = default;

void Panel::doResize(int32_t width, int32_t height) {
    // A resize to zero or to the same size keeps the current texture and flag untouched.
    if ((width != width_ || height != height_) && width > 0 && height > 0) {
        // The texture is made when it is first needed (see offscreen()): panels of dialogs not
        // shown yet, and sizes a layout passes through, cost no texture memory.
        offscreen_ = pylon::Texture(gpu_);
        offscreenWanted_ = true;
        wantedWidth_ = width;
        wantedHeight_ = height;
    }
    Gui::Object::doResize(width, height);
}

const pylon::Texture& Panel::offscreen() const {
    if (!offscreenWanted_) return offscreen_;
    // Cleared before the attempt, so a failed creation is not retried until the next size change.
    offscreenWanted_ = false;
    pylonTextureInternalFormat internalFormat;
    pylonTextureExternalFormat externalFormat;
    ErrorValue made = internalFormat.select(4, 8);
    if (!made.isError) made = externalFormat.select(4, 8);
    // A texture that cannot be made leaves the panel drawing opaque, straight into the window.
    if (!made.isError)
        made = offscreen_.create(wantedWidth_, wantedHeight_, internalFormat, externalFormat, GL_TEXTURE_RECTANGLE, GL_LINEAR,
                                 GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    if (made.isError) offscreen_ = pylon::Texture(gpu_);
    return offscreen_;
}

void Panel::setTransparency(double value) {
    // Example: at 0.55 a '-' key gives 0.65, clamped here to 0.6.
    transparency_ = std::clamp(value, 0.0, kMaximumTransparency);
}

bool Panel::containsInclusive(int32_t px, int32_t py) {
    const int64_t left = x(true);
    const int64_t top = y(true);
    // 64-bit sums keep left + width from overflowing; the right and bottom edges count as inside,
    // unlike keyDownEvent's test, which excludes them.
    return px >= left && px <= left + width_ && py >= top && py <= top + height_;
}

void Panel::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Object::mousePressEvent(event);
    if (!containsInclusive(event.x(), event.y())) return;
    const std::vector<Gui::Object*> participants = event.participants();
    if (participants.size() == 1 && dynamic_cast<Gui::Tab*>(participants.front()) != nullptr) {
        pressPoint_ = event.position();
        dragging_ = true;
    }
    event.addParticipant(this);
    event.accept();
}

void Panel::mouseMoveEvent(Gui::MouseEvent& event) {
    Gui::Object::mouseMoveEvent(event);
    if (!visible_ || !dragging_) return;
    const double dx = static_cast<double>(event.x()) - pressPoint_.x;
    const double dy = static_cast<double>(event.y()) - pressPoint_.y;
    // moving_ is never cleared, so only the first drag waits. Example: press at (0, 0); a move to
    // (60, 80) is exactly 100 away and moves nothing, (61, 80) is about 100.8 and moves the panel
    // by (61, 80). pressPoint_ then follows the pointer, so later steps are relative.
    if (moving_ || std::sqrt(dx * dx + dy * dy) > kFirstDragThreshold) {
        moveBy(event.x() - pressPoint_.x, event.y() - pressPoint_.y);
        pressPoint_ = event.position();
        moving_ = true;
    }
    event.addParticipant(this);
    event.accept();
    update();
}

void Panel::mouseReleaseEvent(Gui::MouseEvent& event) {
    Gui::Object::mouseReleaseEvent(event);
    if (!dragging_) return;
    dragging_ = false;
    if (containsInclusive(event.x(), event.y())) {
        event.addParticipant(this);
        event.accept();
    }
}

void Panel::keyDownEvent(Gui::KeyEvent& event) {
    Gui::Object::keyDownEvent(event);
    if (!visible_) return;
    const int64_t left = x(true);
    const int64_t top = y(true);
    if (event.x() < left || event.x() > left + width_ - 1 || event.y() < top || event.y() > top + height_ - 1)
        return;
    const Gui::KeyEvent::KeyInfo key = event.key();
    if (key.typed('-'))
        transparency_ += kTransparencyStep;
    else if (key.typed('+'))
        transparency_ -= kTransparencyStep;
    else
        return;
    event.addParticipant(this);
    event.accept();
    setTransparency(transparency_);
    update();
}

bool Panel::beginOffscreen() {
    if (!offscreen().isValid() || window_ == nullptr) return false;
    try {
        pylon::FrameBuffer* frame = offscreen_.getFrameBuffer(false);
        // Binding pushes the viewport, scissor and colour state and both matrices, and makes
        // them the texture's own.
        if (frame->bind(0).isError) return false;
    } catch (const ErrorValue&) {
        return false;
    }
    // Transparent black leaves texels that nothing paints at alpha 0, which the shader keeps
    // invisible.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The window's clip rectangles are in window coordinates and would cut wrongly into texture
    // coordinates, so they are set aside until endOffscreen.
    windowClip_ = window_->clippingStack();
    window_->clippingStack() = Gui::Window::ClippingStack();
    offscreenActive_ = true;
    window_->pushClipRect(0, 0, width_, height_);
    return true;
}

void Panel::endOffscreen() {
    offscreenActive_ = false;
    window_->popClipRect();
    window_->clippingStack() = windowClip_;
    offscreen_.getFrameBuffer(false)->unbind();
}

void Panel::composite() {
    pylon::scoped_attrib attributes(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    pylon::scoped_bind program(&shader_);
    shader_.setUniform("uOpacity", std::clamp(1.0 - transparency_, 0.0, 1.0));
    offscreen_.render(0, 0, 0, 0);
}

void Panel::beginDraw() {
    beginOffscreen();
    Gui::Object::beginDraw();
}

void Panel::drawChildren() {
    if (!offscreenActive_) {
        Gui::Object::drawChildren();
        return;
    }
    try {
        Gui::Object::drawChildren();
    } catch (...) {
        // The window's clip stack and frame buffer are restored before rethrowing; nothing is
        // composited.
        endOffscreen();
        throw;
    }
    endOffscreen();
    composite();
}

void Panel::clipRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    if (!offscreenActive_) {
        Gui::Object::clipRect(x, y, width, height);
        return;
    }
    x = 0;
    y = 0;
    width = width_;
    height = height_;
}

}  // namespace GuiComponents
