// Gui::Tooltip: a small box of text with a downward arrow, shown centred above its control
// once the pointer has been over the control for a delay, hidden when the pointer leaves it
// or the user clicks, scrolls or presses a key.
//
// A tooltip is a child object of its control, made and deleted by Gui::Control. It sees every
// mouse move its control passes on, draws itself in the window's overlay pass (after the
// whole window, so its control never clips it) and takes no space itself. The delay is a
// one-shot timer whose expiry runs show() on the GUI thread, so the shown flag and the
// window's current tooltip are only touched there. Destroying a tooltip while its delay runs
// cancels the timer; an expiry already on its way to the GUI thread is dropped.
#pragma once

#include "gui/core/object.h"

#include <memory>
#include <string>

namespace Gui {

class Font;
class Png;
class TimerInterface;

class Tooltip : public Object {
public:
    // Takes the window's default font and tooltip image (an error they throw passes on),
    // makes the timer (a failure is dropped: the tooltip then never shows) and registers as
    // an overlay of the window.
    explicit Tooltip(Object* control);
    ~Tooltip() override;

    // '\n' separates lines; UTF-8.
    void setText(const std::string& text);
    // At least 0.1 s (also for a value that is not a number).
    void setDelay(double seconds);
    // Hiding stops the delay and clears the window's current tooltip if it is this one;
    // the object's own visible flag is left alone.
    void setVisible(bool visible) override;
    // Starts the delay on the first move inside the control (edges included); a move
    // outside hides the tooltip.
    void mouseMoveEvent(MouseEvent& event) override;
    // While shown: the box, the arrow and the lines, laid out from the control's position.
    void drawOverlay() override;
    // The timer's expiry: shown, current tooltip of the window, redraw.
    void show();

    const std::string& text() const { return text_; }
    double delay() const { return delay_; }
    bool isShown() const { return shown_; }
    bool hasTimer() const { return timer_ != nullptr; }

private:
    void forgetAsCurrent();

    Font* font_ = nullptr;  // not owned
    Png* image_ = nullptr;  // not owned
    std::unique_ptr<TimerInterface> timer_;
    std::string text_;
    double delay_ = 1.5;
    bool shown_ = false;
};

}  // namespace Gui
