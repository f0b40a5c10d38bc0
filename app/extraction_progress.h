// FXR::ExtractionProgress: the extraction page's progress bar with a status text and the
// percentage right of it. The bar comes from the registry image "RenderProgressTask" (upper
// half empty, lower half filled), the text from the window's default font. A status text
// wider than the bar is drawn shortened with "..." (shortText) instead. GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <cstdint>
#include <string>

namespace Gui {
class Font;
class Png;
}  // namespace Gui

namespace FXR {

class ExtractionProgress : public Gui::Object {
public:
    explicit ExtractionProgress(Gui::Object* parent);
    ~ExtractionProgress() override;

    // Stores the text; when it is wider than width - width("100 %") - 70 also prepares the
    // shortened form.
    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    const std::string& shortText() const { return shortText_; }
    // Kept within 0 to 1; NaN gives 0.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

    // The text shortened by whole code points from its end until it plus "..." fits
    // maxWidth; empty when "..." itself does not fit below maxWidth.
    std::string elide(int32_t maxWidth) const;

    // Names to the window's running display work what a change of the bar redraws: the bar,
    // and the percentage, which reaches up to 5 pixels past its right edge
    // (Gui::Window::changedWithin).
    void nameChangedArea();

    void drawEvent() override;

private:
    Gui::Font* font_ = nullptr;
    Gui::Png* barImage_ = nullptr;
    std::string text_;
    int32_t textWidth_ = 0;
    int32_t textHeight_ = 0;
    std::string shortText_;
    int32_t shortWidth_ = 0;
    int32_t shortHeight_ = 0;
    double fraction_ = 0.0;
};

}  // namespace FXR
