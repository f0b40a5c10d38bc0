/*
 * Holds a status text, its measured size and a shortened form computed in setText, plus a fraction
 * clamped in setFraction, and both setters request a redraw. drawEvent paints the bar from the two
 * halves of the registry image, centres the full or shortened text over the bar, and writes the
 * percentage to its right. The shortened form follows the width at the time of setText and is not
 * recomputed on resize.
 */
#include "app/extraction_progress.h"

#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/utf8.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace FXR {

namespace {
constexpr const char* kFull = "100 %";
constexpr const char* kDots = "...";
}  // namespace

ExtractionProgress::ExtractionProgress(Gui::Object* parent) : Gui::Object(parent, -1) {
    name_ = "FXR Extraction Progress";
    if (Gui::Window* w = window()) {
        font_ = w->defaultFont();
        if (auto* registry = dynamic_cast<Gui::KelmResource*>(w->resources()))
            barImage_ = registry->image("RenderProgressTask");
    }
    // 84 high; the width of 1 holds until the parent sizes the bar.
    setSize(1, 84);
}

ExtractionProgress::~ExtractionProgress() = default;

void ExtractionProgress::setText(const std::string& text) {
    text_ = text;
    textWidth_ = font_ != nullptr ? font_->textWidth(text) : 0;
    textHeight_ = font_ != nullptr ? font_->size() : 0;
    shortText_.clear();
    shortWidth_ = 0;
    shortHeight_ = 0;
    // For a width of 500 with "100 %" 40 wide, the room is 500 - 40 - 70 = 390.
    const int32_t room = width() - (font_ != nullptr ? font_->textWidth(kFull) : 0) - 70;
    if (textWidth_ > room) {
        shortText_ = elide(room);
        shortWidth_ = font_ != nullptr ? font_->textWidth(shortText_) : 0;
        shortHeight_ = textHeight_;
    }
    update();
}

void ExtractionProgress::setFraction(double fraction) {
    fraction_ = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    update();
}

std::string ExtractionProgress::elide(int32_t maxWidth) const {
    // Returns empty without a font, or when "..." alone is as wide as maxWidth or wider.
    if (font_ == nullptr || font_->textWidth(kDots) >= maxWidth) return {};
    // The longest prefix of whole code points that fits with "..." behind it, found by
    // bisection over the code point ends (the width grows with the prefix).
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < text_.size();) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        // Steps at least one byte, so a sequence reported as length 0 still advances. The min
        // clamps a length that runs past the end, and ends collects each code point's end offset.
        i += std::max<size_t>(1, Gui::utf8SequenceLength(bytes + i, text_.size() - i));
        ends.push_back(std::min(i, text_.size()));
    }
    const auto fits = [&](size_t k) { return font_->textWidth(text_.substr(0, ends[k]) + kDots) <= maxWidth; };
    // The steps remove at least one code point, so the whole text is no candidate.
    size_t low = 0;
    // For "abc", ends is {0,1,2,3} and high is 2. The candidates are "...", "a..." and "ab...",
    // never "abc...".
    size_t high = ends.size() >= 2 ? ends.size() - 2 : 0;
    while (low < high) {
        // Rounding mid up makes low = mid always move, so the loop ends.
        const size_t mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return text_.substr(0, ends[low]) + kDots;
}

void ExtractionProgress::nameChangedArea() {
    // A few pixels more on every side than the drawing reaches (glyph edges, the text's shadow).
    constexpr int32_t kMargin = 4;
    constexpr int32_t kPercentOverhang = 5;
    // Covers a 4-pixel margin on every side plus the percentage's 5-pixel overhang on the right.
    if (Gui::Window* w = window())
        w->changedWithin(x() - kMargin, y() - kMargin, width() + kPercentOverhang + 2 * kMargin,
                         height() + 2 * kMargin);
}

void ExtractionProgress::drawEvent() {
    if (font_ == nullptr) return;
    // Text must blend: the drawing keeps its own state.
    Gui::BlendedDraw state;
    const int32_t percentWidth = font_->textWidth(kFull);
    const int32_t barWidth = width() - percentWidth;
    // The fill is truncated toward zero. Fills from 1 to 4 pixels are drawn 4 wide.
    const auto fill = static_cast<int32_t>(barWidth * fraction_);
    int32_t cellH = 0;
    if (barImage_ != nullptr && barImage_->isValid()) {
        // Source rows 0 to cellH hold the empty bar and rows from cellH hold the filled bar, which
        // is drawn over it from x 0.
        cellH = barImage_->height() / 2;
        barImage_->drawNineSlice(0, 1, barWidth, cellH, 0, 0, barImage_->width(), cellH, 3, 3, 3, 3);
        if (fill > 0)
            barImage_->drawNineSlice(0, 1, fill <= 4 ? 4 : fill, cellH, 0, cellH, barImage_->width(), cellH, 3, 3, 3,
                                     3);
    }
    if (!text_.empty()) {
        // Draws the full text when it fits the bar, otherwise the shortened text if there is one
        // that fits, and otherwise no text.
        if (textWidth_ <= barWidth)
            font_->drawTextWithShadow((barWidth - textWidth_) / 2, (cellH - textHeight_) / 2 + 1, text_, 240, 240, 240);
        else if (!shortText_.empty() && shortWidth_ <= barWidth)
            font_->drawTextWithShadow((barWidth - shortWidth_) / 2, (cellH - shortHeight_) / 2 + 1, shortText_, 240,
                                      240, 240);
    }
    // Truncated, so 0.999 shows "99 %". Its right end lands 5 pixels past the widget's width.
    const std::string percent = std::to_string(static_cast<int>(fraction_ * 100)) + " %";
    font_->drawTextWithShadow(width() - font_->textWidth(percent) + 5, (22 - font_->size()) / 2, percent, 215, 215,
                              215);
}

}  // namespace FXR
