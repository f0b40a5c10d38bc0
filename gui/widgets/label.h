// The text labels: Gui::LabelBase draws one or more lines ("\n" separates them, empty lines
// count) with alignment, shadow and colours, optionally over an image, and measures and
// shortens text; Gui::Label owns its text, Gui::LabelLite shows a string its owner keeps
// alive, Gui::DualLabel is a caption and value pair.
//
// Threads: Label::setText, LabelLite::setText and text() may run on any thread. The text is
// guarded by the label's text mutex; text() returns a copy taken under it, and measuring,
// fitting, eliding and drawing work on such a copy. Every other call belongs to the GUI thread.
//
// Fonts and images belong to the window, except the font loadFont makes: a font of the
// label's own, created on first use as its child and deleted with the label. With no font
// (a window without skin) the label draws no text and measures text as 0.
#pragma once

#include "gui/core/control.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Gui {

class Font;
class Label;
class Png;

class LabelBase : public Control {
public:
    explicit LabelBase(Object* parent);
    ~LabelBase() override;

    void setFont(Font* font);
    Font* font() const { return font_; }
    // Loads the window's resource of that name into the label's own font at the point size.
    // "Resource '%s' does not exist." (ErrorValue) for a name the window lacks; nothing
    // changes then.
    void loadFont(const std::string& resourceName, int32_t pointSize);
    void setColor(int32_t rgba);
    int32_t color() const { return color_; }
    void setDisabledColor(int32_t rgba);
    int32_t disabledColor() const { return disabledColor_; }
    // 0: no background. Drawn in the colour's red, green and blue at the current alpha.
    void setBackgroundColor(int32_t rgba);
    int32_t backgroundColor() const { return backgroundColor_; }
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void setShadow(bool on);
    // Horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
    void setAlignment(int32_t horizontal, int32_t vertical);
    int32_t horizontalAlignment() const { return horizontal_; }
    int32_t verticalAlignment() const { return vertical_; }
    // Mode 0 unscaled, 1 stretched keeping top and bottom borders, 2 keeping left and right,
    // 3 keeping all four (borders from the insets when positive, else a third of the source).
    // A non-null image sets the source rectangle to the whole image.
    void setImage(Png* image, int32_t mode);
    void setImageRect(Xy<int> offset, Xy<int> size);
    void setInsets(int32_t first, int32_t second, int32_t third, int32_t fourth);

    // The widest line in pixels.
    int32_t textWidth(const std::string& text);
    // The font size, plus the integer part of font size x (lines - 1) x 1.5 for two lines or more.
    int32_t textHeight(const std::string& text);
    int32_t lineHeight() const;
    // Sizes the label to its text, or to its image where that is larger (an image counts only
    // when it holds a texture).
    void fitToText();
    // Shortens every line of s that is wider than the label: its end gives way to "..." one
    // code point at a time until it fits. A label narrower than "..." gives "".
    void elideText(std::string& s);
    // The same for a width of limit pixels instead of the label's.
    void elideText(std::string& s, int32_t limit);

    // The lines of a text: the pieces between "\n", empty ones included.
    static std::vector<std::string_view> splitLines(std::string_view text);
    // The height of that many lines in a font of that size, as textHeight gives it.
    static int32_t linesHeight(int32_t fontSize, size_t lines);
    // The top of the first line for a vertical alignment (lines step by fontSize x 3 / 2).
    static int32_t firstLineTop(int32_t vertical, int32_t height, int32_t fontSize, int32_t lines);

    // A copy of the text to draw, taken under the text mutex. Any thread.
    std::string text() const;

    void drawEvent() override;

protected:
    // The text to draw; called with the text mutex held.
    virtual const std::string& guardedText() const = 0;

    mutable std::mutex textMutex_;

private:
    void drawImage();
    int32_t measureWidth(const std::string& text) const;
    int32_t measureHeight(const std::string& text) const;
    void elideLine(std::string& line, int32_t limit) const;

    Font* font_ = nullptr;
    std::unique_ptr<Font> ownFont_;
    int32_t color_ = static_cast<int32_t>(0xFFFFFFFFu);
    int32_t disabledColor_ = 0x555555FF;
    int32_t backgroundColor_ = 0;
    bool shadow_ = true;
    bool enabled_ = true;
    Png* image_ = nullptr;
    int32_t imageMode_ = 0;
    Xy<int> imageOffset_{0, 0};
    Xy<int> imageSize_{0, 0};
    int32_t insets_[4] = {0, 0, 0, 0};
    int32_t horizontal_ = 0;
    int32_t vertical_ = 1;
};

class Label : public LabelBase {
public:
    explicit Label(Object* parent);
    ~Label() override;

    // Any thread.
    void setText(const std::string& text);

protected:
    const std::string& guardedText() const override { return text_; }

private:
    std::string text_;
};

class LabelLite : public LabelBase {
public:
    explicit LabelLite(Object* parent);
    ~LabelLite() override;

    // The string must outlive the label; null shows the empty string. Any thread.
    void setText(const std::string* text);

protected:
    const std::string& guardedText() const override { return *text_; }

private:
    const std::string* text_;
};

// A caption (right-aligned, grey) and a value side by side, 10 pixels in from the pair's
// corner with 10 pixels between them.
class DualLabel : public Object {
public:
    explicit DualLabel(Object* parent);
    ~DualLabel() override;

    // Sets and fits both labels; the pair becomes 40 pixels wider than both together and
    // 20 pixels higher than the taller.
    void setTexts(const std::string& caption, const std::string& value);
    // 0 the caption, 1 the value.
    int32_t labelWidth(int32_t index) const;
    void setLabelWidth(int32_t index, int32_t width);
    Label& caption() const { return *caption_; }
    Label& value() const { return *value_; }

    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<Label> caption_;
    std::unique_ptr<Label> value_;
};

}  // namespace Gui
