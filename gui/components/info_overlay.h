// GuiComponents::InfoOverlay: a translucent notice, a framed box with a drop shadow and one
// centred line of text, drawn above its siblings (layer 2000 unless given), that can be
// centred on another object and fades out by itself.
//
// fitToText sizes the box to the text plus 40 x 20; fadeOutAfter(s) waits s seconds, then
// multiplies the opacity by 0.8 every 1/60 second and hides the box once it falls to
// 0.000001 or below (about 62 ticks). Showing the box restores full opacity. The frame and
// shadow images and the font are the window's ("GroupWithoutTitle", "DialogShadow", the
// dialog title font); with none the box draws only what it has. The timer emits on the GUI
// thread, so the fade runs there, beside the drawing. GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Gui {
class Label;
class Png;
class TimerInterface;
}  // namespace Gui

namespace GuiComponents {

class InfoOverlay : public Gui::Object {
public:
    static constexpr int32_t kLayer = 2000;
    static constexpr double kFadeFactor = 0.8;
    static constexpr double kFadeInterval = 1.0 / 60.0;
    static constexpr double kHiddenOpacity = 0.000001;

    explicit InfoOverlay(Gui::Object* parent);
    InfoOverlay(Gui::Object* parent, int32_t layer);
    ~InfoOverlay() override;

    void setText(const std::string& text);
    // The label fitted to its text, the box 40 wider and 20 taller.
    void fitToText();
    // Places the box (relative to its parent) so that its centre lies on the other object's,
    // moved by (dx, dy).
    void centerOn(Gui::Object& other, int32_t dx = 0, int32_t dy = 0);
    // Restarts the wait before the fade.
    void fadeOutAfter(double seconds);
    // One step of the fade (the timer's timeout).
    void fadeTick();

    void setVisible(bool visible) override;
    void doResize(int32_t width, int32_t height) override;
    void beginDraw() override;
    void drawChildren() override;

    double opacity() const { return opacity_; }
    Gui::Label& label() const { return *label_; }
    Gui::TimerInterface& timer() const { return *timer_; }

private:
    Gui::Png* frame_ = nullptr;   // the window's, not owned
    Gui::Png* shadow_ = nullptr;  // the window's, not owned
    std::unique_ptr<Gui::Label> label_;
    std::unique_ptr<Gui::TimerInterface> timer_;
    double opacity_ = 1.0;
    bool attributesPushed_ = false;
    float windowOpacity_ = 1.0f;
};

}  // namespace GuiComponents
