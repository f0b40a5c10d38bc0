// Gui::Slider: a horizontal or vertical slider over an integer range (0 .. 99 at first), drawn
// from the window's "SliderImage" skin.
//
// Coarse mode: a press puts the handle on the step under the mouse and a drag follows it step
// by step (a step is (L - 6) / (count - 1) pixels for a slider of length L). Fine mode (Alt held
// at the press, or forced): the pointer is hidden and warped back to the press position on every
// move, each pixel of travel changes the value by the fine step (0.1, or 0.5 with Shift), and
// the release puts the pointer where the handle moved and shows it again. Values can snap to a
// sorted list, and limits can narrow the range that values may take. Every release emits
// `valueChanged` with tracking false, then `released` with the object name.
//
// A range of a single value has no handle position: valueToPixel throws ErrorValue "Slider
// ValueRange too small" for direct callers, drawing skips the handle, and presses, moves and
// releases leave the value as it is. A slider of 6 pixels or less has a step of 0: coarse
// presses and moves leave the value. A press ends without a release when the slider stops
// being shown (it or an ancestor hidden, or taken out of the tree: the release would never
// reach it), is disabled or destroyed; a fine drag then shows the pointer again where it
// was. Without a skin image it draws nothing and measures 0. GUI thread only.
#pragma once

#include "gui/core/control.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Gui {

class Png;

class Slider : public Control {
public:
    enum Orientation : int32_t { Horizontal = 0, Vertical = 1 };

    // 40 x 13.
    Slider(Object* parent, int32_t orientation, bool inverted);
    ~Slider() override;

    boost::signals2::signal<void(Object&, int, bool)> valueChanged;
    boost::signals2::signal<void(std::string)> released;

    int32_t value() const { return value_; }
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    int32_t orientation() const { return orientation_; }
    bool isInverted() const { return direction_ < 0; }
    bool isPressed() const { return pressed_; }
    bool isFineDragging() const { return fineDragging_; }
    bool isDisabled() const { return disabled_; }
    const std::vector<int32_t>& values() const { return snapValues_; }
    // The slider's length along its axis.
    int32_t length() const { return orientation_ == Vertical ? height_ : width_; }

    // v limited to the limits when enabled, else to the range; with snap, snapToValues.
    // Unless silent, emits valueChanged when the value changed, and always when tracking is
    // false.
    void setValue(int32_t v, bool silent = false, bool tracking = true, bool snap = false);
    // Stores the range, limits the value and emits valueChanged (tracking) when it changed.
    void setRange(int32_t minimum, int32_t maximum);
    // Sorted; a non-empty list also sets the range to its first and last value.
    void setValues(std::vector<int32_t> values);
    void setLimitMinimum(int32_t limit) { limitMinimum_ = limit; }
    void setLimitMaximum(int32_t limit) { limitMaximum_ = limit; }
    void setLimitsEnabled(bool enabled) { limitsEnabled_ = enabled; }
    void setDisabled();
    void setEnabled() { disabled_ = false; }
    void setFineDrag(bool force, double step, double shiftStep);

    // Pixel of a value along the slider; throws ErrorValue "Slider ValueRange too small" for a
    // range of one value.
    int32_t valueToPixel(int32_t v) const;
    int32_t handlePixel() const { return valueToPixel(value_); }
    // With a non-empty list, a value between two entries moves to the nearer one (the upper
    // on a tie); at or below the first entry or above the last it stays.
    void snapToValues();

    virtual int32_t preferredExtent();
    // The skin image's height plus 8 (0 without a skin).
    virtual int32_t preferredHeight();

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void drawEvent() override;

protected:
    void lostFromView() override;

private:
    int32_t limited(int64_t v) const;
    int64_t count() const { return int64_t{maximum_} - minimum_ + 1; }
    // Pixels per value step; 0 for a range of one value or a slider of 6 pixels or less.
    float step() const;
    // Marks the press begun; it is watched until it ends, so that it ends when the slider
    // stops being shown.
    void beginPress();
    // Ends a press without a release: a fine drag shows the pointer again where it was.
    void abandonPress();
    // The pointer hidden by a fine drag comes back, at the press point moved by the handle's
    // travel when placePointer is set.
    void endFineDrag(bool placePointer);

    int32_t orientation_;
    Png* image_ = nullptr;  // the window's, not owned
    int32_t value_ = 0;
    int32_t minimum_ = 0;
    int32_t maximum_ = 99;
    int32_t limitMinimum_ = 0;
    int32_t limitMaximum_ = 100;
    bool limitsEnabled_ = false;
    std::vector<int32_t> snapValues_;
    Xy<int> pressMouse_{0, 0};
    int32_t pressHandlePixel_ = 0;
    bool pressed_ = false;
    bool disabled_ = false;
    int32_t pressCoordinate_ = 0;
    int32_t valueAtPress_ = 0;
    bool forcedFineDrag_ = false;
    double fineStep_ = 0.1;
    double fineShiftStep_ = 0.5;
    bool fineDragging_ = false;
    double fineAccumulator_ = 0.0;
    int32_t direction_ = 1;
};

}  // namespace Gui
