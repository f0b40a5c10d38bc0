// GuiComponents::Panel: the base of the floating panels. A panel draws itself and all its
// children into an offscreen texture of its own size and composites that texture onto the
// window with one fragment shader, so that the whole panel can be made translucent: every
// texel that is not fully transparent is drawn in its own colour with the panel's opacity,
// fully transparent texels stay invisible.
//
// While the texture is the drawing target, viewport, projection and model-view are the
// texture's own (0, 0, width, height) and the window's clip stack starts again from the
// panel's rectangle; the children therefore draw at their places relative to the panel, and
// the window's state (its viewport, the parents' translation, their scissor) is back before
// the texture is composited at the panel's place. Without a texture (never sized, or the
// texture could not be made) the panel and its children draw straight into the window,
// opaque.
//
// Input, after the children had the event:
// - a press inside the panel (edges included) is taken and accepted; when its only other
//   participant is a Gui::Tab, it starts a drag;
// - while dragging, moves follow the pointer; only the first drag of a panel's life waits
//   until the pointer is more than 100 pixels from the press;
// - '-' and '+' with the pointer over the panel raise and lower the transparency by 0.1,
//   kept within 0.0 ... 0.6 (opacity 1.0 ... 0.4).
//
// Layer 100, object name "Panel". GUI thread only; needs the window's OpenGL context when it
// is made (the shader is compiled then): a compile failure throws the shader's ErrorValue
// with "Panel creation failed." in front.
#pragma once

#include "gpu/shader.h"
#include "gpu/texture.h"
#include "gui/core/events.h"
#include "gui/core/object.h"
#include "gui/core/window.h"

#include <cstdint>

namespace GuiComponents {

class Panel : public Gui::Object {
public:
    static constexpr int32_t kLayer = 100;
    // How far the pointer must travel before the first drag of a panel moves it.
    static constexpr double kFirstDragThreshold = 100.0;
    static constexpr double kTransparencyStep = 0.1;
    static constexpr double kMaximumTransparency = 0.6;
    // The compositing shader's fragment stage, the only stage it has.
    static const char* const kShaderSource;

    explicit Panel(Gui::Object* parent);
    ~Panel() override;

    // Drops the offscreen texture when the size really changes to a positive one (a new one is
    // made when first needed), then the base resize.
    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(Gui::MouseEvent& event) override;
    void mousePressEvent(Gui::MouseEvent& event) override;
    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    void beginDraw() override;
    void drawChildren() override;
    // (0, 0, width, height) while the panel draws into its texture: its children clip in
    // the texture's coordinates. Otherwise the panel's rectangle in the window.
    void clipRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    // Never left out of a frame drawn in part: it draws into its texture first.
    bool drawsWithinClipRect() override { return false; }

    double transparency() const { return transparency_; }
    void setTransparency(double value);
    bool isDragging() const { return dragging_; }
    bool isMoving() const { return moving_; }
    // The offscreen texture of the panel's size, made when first asked for after a size
    // change (with the GL context current); invalid when it could not be made or the panel
    // was never sized.
    const pylon::Texture& offscreen() const;

private:
    // Edges included on both sides.
    bool containsInclusive(int32_t x, int32_t y);
    // Makes the texture the drawing target; false (nothing changed) when it cannot be bound.
    bool beginOffscreen();
    void endOffscreen();
    void composite();

    mutable pylon::Texture offscreen_;
    // offscreen_ is to be made, of the size the panel last took that was positive.
    mutable bool offscreenWanted_ = false;
    int32_t wantedWidth_ = 0;
    int32_t wantedHeight_ = 0;
    pylon::Shader shader_;
    bool dragging_ = false;
    bool moving_ = false;
    Gui::Xy<int> pressPoint_{0, 0};
    double transparency_ = 0.0;
    // The texture is the target from beginDraw to the end of drawChildren.
    bool offscreenActive_ = false;
    Gui::Window::ClippingStack windowClip_;
};

}  // namespace GuiComponents
