/*
 * Holds an integer value inside the range, or inside the limits when they are enabled, and turns
 * presses and drags into changes of it. Every value passes through limited, and can then be pulled
 * onto the snap list. step and valueToPixel map values onto the length − 6 pixels of the groove. A
 * press picks coarse mode (jump to the value under the pointer) or fine mode (hidden pointer and a
 * fractional accumulator). Moves continue the chosen mode, and a release ends it with a final
 * valueChanged. beginPress and abandonPress pair pressed_ with watchShown, so lostFromView,
 * setDisabled and the destructor can end a press that will get no release.
 */
#include "gui/widgets/slider.h"

#include "foundation/error_value.h"
#include "gpu/scoped_guards.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/widget_drawing.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace Gui {
namespace {

// Bits of the window's modifierKeys that are tested for Shift and Alt.
constexpr uint8_t kShift = 1;
constexpr uint8_t kAlt = 4;

}  // namespace

Slider::Slider(Object* parent, int32_t orientation, bool inverted)
        : Control(parent, -1), orientation_(orientation), direction_(inverted ? -1 : 1) {
    name_ = "Slider";
    if (Window* w = window()) image_ = w->sliderImage();
    setSize(40, 13);
}

Slider::~Slider() { abandonPress(); }

// Enabled limits replace the range rather than narrow it: with range 0 .. 99 and limits 20 .. 80,
// a value of 90 becomes 80.
int32_t Slider::limited(int64_t v) const {
    if (limitsEnabled_) return static_cast<int32_t>(widgets::clampTo(v, limitMinimum_, limitMaximum_));
    return static_cast<int32_t>(widgets::clampTo(v, minimum_, maximum_));
}

void Slider::setValue(int32_t v, bool silent, bool tracking, bool snap) {
    const int32_t old = value_;
    value_ = limited(v);
    // Snapping runs after limiting, and its result is not limited again.
    if (snap) snapToValues();
    if (!silent && (value_ != old || !tracking)) valueChanged(*this, value_, tracking);
}

void Slider::setRange(int32_t minimum, int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    const int32_t old = value_;
    // A new range can push the value; the slider is redrawn even when it did not move.
    value_ = limited(value_);
    if (value_ != old) valueChanged(*this, value_, true);
    update();
}

void Slider::setValues(std::vector<int32_t> values) {
    // Duplicates are kept; an empty list turns snapping off and leaves the range as it is.
    std::sort(values.begin(), values.end());
    snapValues_ = std::move(values);
    if (!snapValues_.empty()) setRange(snapValues_.front(), snapValues_.back());
}

void Slider::setDisabled() {
    // A disabled slider ignores the release that would end the press.
    abandonPress();
    disabled_ = true;
}

void Slider::setFineDrag(bool force, double step, double shiftStep) {
    forcedFineDrag_ = force;
    fineStep_ = step;
    fineShiftStep_ = shiftStep;
}

float Slider::step() const {
    if (count() <= 1 || length() <= 6) return 0.0f;
    // Example: length 106 with range 0 .. 99 gives 100 / 99 ≈ 1.01 pixels per value.
    return static_cast<float>(length() - 6) / static_cast<float>(count() - 1);
}

int32_t Slider::valueToPixel(int32_t v) const {
    if (count() <= 1) throw ErrorValue("Slider ValueRange too small");
    const float perValue = static_cast<float>(length() - 6) / static_cast<float>(count() - 1);
    // Example: length 40 with range 0 .. 99 gives 34 / 99 ≈ 0.343 per value; value 50 maps to
    // pixel 17, or to 16 when inverted (k = 49).
    const int64_t k = direction_ < 0 ? int64_t{maximum_} - v : int64_t{v} - minimum_;
    return widgets::truncateToInt(perValue * static_cast<float>(k));
}

void Slider::snapToValues() {
    if (snapValues_.empty()) return;
    // lower_bound finds the first entry ≥ value. With the list {0, 10, 20}, a value of 14 goes to
    // 10 (6 > 4); a value equal to an entry stays, since its distance is 0.
    const auto next = std::lower_bound(snapValues_.begin(), snapValues_.end(), value_);
    if (next == snapValues_.end() || next == snapValues_.begin()) return;
    const int64_t above = *next;
    const int64_t below = *(next - 1);
    value_ = static_cast<int32_t>(above - value_ <= value_ - below ? above : below);
}

// The same as the height, whatever the orientation.
int32_t Slider::preferredExtent() { return preferredHeight(); }

int32_t Slider::preferredHeight() { return image_ != nullptr ? image_->height() + 8 : 0; }

void Slider::lostFromView() { abandonPress(); }

void Slider::beginPress() {
    pressed_ = true;
    watchShown(true);
}

void Slider::abandonPress() {
    if (fineDragging_) endFineDrag(false);
    pressed_ = false;
    watchShown(false);
}

void Slider::endFineDrag(bool placePointer) {
    // The flag is cleared before the window check, so the fine drag ends even without a window.
    fineDragging_ = false;
    Window* w = window();
    if (w == nullptr) return;
    if (placePointer) {
        // The count check avoids handlePixel's throw. Example: a horizontal press at x = 200, with
        // the handle moving from pixel 10 to 25, puts the pointer at x = 215.
        const int32_t handleMoved = count() > 1 ? handlePixel() - pressHandlePixel_ : 0;
        Xy<int> position = pressMouse_;
        // The handle's pixels grow rightwards, and upwards on a vertical slider.
        if (orientation_ == Vertical)
            position.y -= handleMoved;
        else
            position.x += handleMoved;
        w->setMousePosition(position);
    }
    w->showCursor();
}

void Slider::mousePressEvent(MouseEvent& event) {
    Control::mousePressEvent(event);
    if (disabled_ || !event.isInside(*this)) return;
    event.addParticipant(this);
    event.accept();
    // A press arriving while a fine drag still runs first shows the pointer again where it was.
    if (fineDragging_) endFineDrag(false);
    beginPress();
    pressCoordinate_ = orientation_ == Vertical ? event.y() : event.x();
    Window* w = window();
    const bool fine = forcedFineDrag_ || (w != nullptr && (w->modifierKeys() & kAlt) != 0);
    if (count() <= 1) {
        // No step and no handle position: the press changes nothing.
    } else if (fine && w != nullptr) {
        w->hideCursor();
        pressMouse_ = event.position();
        pressHandlePixel_ = handlePixel();
        fineDragging_ = true;
        // The accumulator keeps the fractions that single pixels of travel add.
        fineAccumulator_ = value_;
    } else if (const float perValue = step(); perValue > 0.0f) {
        // d is the pixel offset into the groove, which starts 3 pixels in, measured from the
        // bottom on a vertical slider. Example: length 40, range 0 .. 99, local x 20 gives d = 17
        // and k = trunc(49.5) = 49, so the value is 49, or 50 when inverted.
        const int32_t d = orientation_ == Vertical ? height_ - toLocalY(event.y()) - 3 : toLocalX(event.x()) - 3;
        const int64_t k = widgets::truncateToInt(static_cast<float>(d) / perValue);
        setValue(limited(direction_ < 0 ? int64_t{maximum_} - k : int64_t{minimum_} + k), false, true, true);
    }
    // The value after the jump is the base for the coarse drag's travel.
    valueAtPress_ = value_;
}

void Slider::mouseMoveEvent(MouseEvent& event) {
    Control::mouseMoveEvent(event);
    if (!pressed_) return;
    event.addParticipant(this);
    if (count() <= 1) return;
    const int32_t old = value_;
    Window* w = window();
    if (fineDragging_) {
        // Warping the pointer back each time makes every event's offset from pressMouse_ the
        // travel of that move alone.
        if (w != nullptr) w->setMousePosition(pressMouse_);
        const bool shift = w != nullptr && (w->modifierKeys() & kShift) != 0;
        const double factor = shift ? fineShiftStep_ : fineStep_;
        if (orientation_ == Vertical)
            fineAccumulator_ -= (static_cast<double>(event.y()) - pressMouse_.y) * factor * direction_;
        else
            fineAccumulator_ += (static_cast<double>(event.x()) - pressMouse_.x) * factor * direction_;
        // The accumulator is clamped to the range, not the limits; adding 0.5 before truncating
        // rounds it for non-negative values.
        fineAccumulator_ = std::clamp(fineAccumulator_, static_cast<double>(minimum_), static_cast<double>(maximum_));
        value_ = limited(widgets::truncateToInt(fineAccumulator_ + 0.5));
    } else {
        const float perValue = step();
        if (perValue <= 0.0f) return;
        const double travel = orientation_ == Vertical ? static_cast<double>(pressCoordinate_) - event.y()
                                                       : static_cast<double>(pressCoordinate_) - event.x();
        // Travel is press minus current, so a move to the right is negative. Example: 0.343 pixels
        // per value and 10 pixels to the right give −29 steps, so the horizontal value rises by
        // 29.
        const int64_t steps = widgets::truncateToInt(static_cast<float>(travel) / perValue);
        const int64_t candidate = orientation_ == Vertical ? direction_ * steps + valueAtPress_
                                                           : valueAtPress_ - direction_ * steps;
        value_ = limited(candidate);
        snapToValues();
    }
    // During a drag, valueChanged fires with tracking true, and only on a change.
    if (value_ != old) valueChanged(*this, value_, true);
    update();
}

void Slider::mouseReleaseEvent(MouseEvent& event) {
    Control::mouseReleaseEvent(event);
    // A disabled slider ignores its release; setDisabled already ended the press.
    if (disabled_ || !pressed_) return;
    pressed_ = false;
    watchShown(false);
    pressCoordinate_ = 0;
    valueAtPress_ = 0;
    // The pointer is placed before the final signal, using the handle's position at release;
    // valueChanged then fires even when the value is unchanged.
    if (fineDragging_) endFineDrag(true);
    value_ = limited(value_);
    valueChanged(*this, value_, false);
    released(name_);
    update();
}

void Slider::drawEvent() {
    if (image_ == nullptr || !image_->isValid()) return;
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    pylon::scoped_matrix matrix;
    if (orientation_ == Vertical) {
        // The groove runs upwards.
        glTranslatef(0.0f, static_cast<float>(height_), 0.0f);
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    }
    const int32_t bar = length();
    const int32_t imageWidth = image_->width();
    // Half alpha for the groove of a disabled slider; the colour is reset before the handle is
    // drawn.
    if (disabled_) glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    image_->drawRegionAt(0, 0, 0, 0, 6, 8);
    image_->drawNineSlice(6, 0, bar - 12, 8, 6, 0, 10, 8, 0, 0, 0, 0);
    image_->drawRegionAt(bar - 6, 0, imageWidth - 18, 0, 6, 8);
    // The count check also keeps valueToPixel from throwing below.
    if (count() <= 1) return;
    // Shades the groove from its start to just past the lower limit's pixel when that limit lies
    // above minimum; the next block does the same from the upper limit to the end.
    if (limitsEnabled_ && minimum_ < limitMinimum_) {
        glColor4f(0.4f, 0.4f, 0.4f, 0.5f);
        const int32_t p = valueToPixel(limitMinimum_);
        image_->drawNineSlice(0, 0, p + 3, 8, 6, 0, 10, 8, 0, 0, 0, 0);
    }
    if (limitsEnabled_ && limitMaximum_ < maximum_) {
        glColor4f(0.4f, 0.4f, 0.4f, 0.5f);
        const int32_t p = valueToPixel(limitMaximum_);
        image_->drawNineSlice(p + 3, 0, bar - p - 3, 8, 6, 0, 10, 8, 0, 0, 0, 0);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    // setLimitMinimum and setLimitMaximum do not re-limit the value, so it can lie outside them;
    // the handle is then tinted.
    if (limitsEnabled_ && (value_ < limitMinimum_ || value_ > limitMaximum_)) glColor4f(1.0f, 0.5f, 0.5f, 0.5f);
    // Value pixels count from 3 pixels into the groove, so the 12-pixel handle drawn from
    // handlePixel − 3 is centred on handlePixel + 3.
    image_->drawRegionAt(handlePixel() - 3, 3, imageWidth - 12, 0, 12, 12);
}

}  // namespace Gui
