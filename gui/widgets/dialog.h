// Gui::Dialog: the base of the modal windows drawn inside the window. A dialog lies on layer
// 1000 over its unlayered siblings, draws a shadow, a skinned frame and a title, and while
// shown holds the window's mouse and keyboard grab, so it and its children get all input.
// Any part of it that no child takes drags it (kept inside the window, pinned at (0, 0)
// when larger). Enter calls close and Esc cancel, also after a child handled the key; each
// hides the dialog and emits closed once.
//
// A new dialog is visible but holds no grab: its owner hides it at once and shows it with
// setVisible(true). Fonts and images belong to the window's skin. GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

namespace Gui {

class Font;
class Png;

class Dialog : public Object {
public:
    explicit Dialog(Object* parent);
    // Releases the grab first.
    ~Dialog() override;

    boost::signals2::signal<void()> closed;

    void setTitle(const std::string& title) { title_ = title; }
    const std::string& title() const { return title_; }
    int32_t titleHeight() const { return titleHeight_; }
    void setTitleColor(uint32_t rgba);
    void setTitleShadow(bool on);
    void setFrameBorders(int32_t titleHeight, int32_t left, int32_t right, int32_t bottom);
    // Centred in the window's client area, relative to the parent.
    void centerInWindow();
    bool isDragging() const { return dragging_; }

    // Showing takes the mouse and keyboard grab, hiding releases it.
    void setVisible(bool visible) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void keyDownEvent(KeyEvent& event) override;
    void beginDraw() override;
    // Never left out of a frame drawn in part: its shadow reaches past its rectangle.
    bool drawsWithinClipRect() override { return false; }

    // Hide and emit closed: close for Enter (subclasses apply their contents first), cancel
    // for Esc.
    virtual void close();
    virtual void cancel();

protected:
    // Window coordinates inside the dialog, right and bottom edges included.
    bool containsPoint(int32_t windowX, int32_t windowY) const;
    // For a dialog whose body (x 1 to width - 2, the title's height to height - 1) is one
    // opaque colour: the pixels of beginDraw followed by that fill, but the shadow, frame and
    // title are drawn only in four bands around the body, so the renderer skips the pixels
    // the fill covers. A dialog that clips its children, or is too small for a body, draws
    // them whole.
    void beginDrawWithOpaqueBody(uint8_t red, uint8_t green, uint8_t blue);

private:
    Font* titleFont_ = nullptr;
    Png* frameImage_ = nullptr;
    Png* shadowImage_ = nullptr;
    std::string title_;
    uint32_t titleColor_ = 0xffffff00u;
    int32_t titleHeight_ = 34;
    int32_t leftBorder_ = 10;
    int32_t rightBorder_ = 10;
    int32_t bottomBorder_ = 6;
    bool titleShadow_ = true;
    bool dragging_ = false;
    Xy<int> dragOffset_{0, 0};
};

}  // namespace Gui
