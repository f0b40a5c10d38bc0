/*
 * Implements the labels: LabelBase measures, shortens and draws text that it takes as a copy from
 * guardedText() under the text mutex, so the text may change on other threads while the copy is in
 * use. One helper splits text on '\n' for counting, measuring, eliding and drawing, so all four
 * agree that a trailing '\n' adds an empty line. Eliding builds a width for every prefix of a line
 * with Pen, a running sum that adds kerning and rounded-up advances. Label and LabelLite differ
 * only in where guardedText finds the string, and DualLabel places two Labels side by side and
 * sizes itself from them.
 */
#include "gui/widgets/label.h"

#include "foundation/error_value.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/resource.h"
#include "gui/core/utf8.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/colour.h"
#include "gui/widgets/fill.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace Gui {
namespace {

// The string every LabelLite shows while it has no string of its owner; being static, the pointer
// to it stays valid for any label's lifetime.
const std::string kEmpty;
constexpr std::string_view kDots = "...";

// Calls visit(line) for every "\n"-separated piece of text, empty pieces included.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// Always one more than the count of '\n', which matches forEachLine: "" is one line and "a\n" is
// two.
size_t lineCount(std::string_view text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1; }

// Where the width sum of a text stands after some of its code points, as the font adds it.
struct Pen {
    float width = 0.0f;
    bool hasPrevious = false;
    int32_t previous = 0;

    // Kerning against the last code point that had a glyph is added before the glyph is looked up.
    // A code point with no glyph adds nothing more and does not become the previous one. Each
    // advance is rounded up on its own: with no kerning, 6.2 + 6.2 sums to 14, not 13.
    void add(const Font& font, int32_t codePoint) {
        if (hasPrevious) width += font.kerning(previous, codePoint);
        const Font::Glyph* glyph = font.glyph(codePoint);
        if (glyph == nullptr) return;
        previous = codePoint;
        hasPrevious = true;
        width += std::ceil(glyph->advance);
    }
};

}  // namespace

// The font starts as the window's default font; with no window, font_ stays null.
LabelBase::LabelBase(Object* parent) : Control(parent, -1) {
    if (Window* w = window()) font_ = w->defaultFont();
}

LabelBase::~LabelBase() = default;

void LabelBase::setFont(Font* font) {
    font_ = font;
    update();
}

void LabelBase::loadFont(const std::string& resourceName, int32_t pointSize) {
    Window* w = window();
    ResourceEntry* entry = w != nullptr ? w->resource(resourceName) : nullptr;
    if (entry == nullptr) throw ErrorValue("Resource '%s' does not exist.", resourceName.c_str());
    // The font is made once, with this label as its parent, and later loads reuse it rather than
    // making new fonts. The lookup above throws before this point, so a missing resource leaves
    // both fonts untouched.
    if (!ownFont_) ownFont_ = std::make_unique<Font>(this);
    ownFont_->load(entry->data, entry->size, pointSize);
    font_ = ownFont_.get();
    update();
}

void LabelBase::setColor(int32_t rgba) {
    color_ = rgba;
    update();
}

void LabelBase::setDisabledColor(int32_t rgba) {
    disabledColor_ = rgba;
    update();
}

void LabelBase::setBackgroundColor(int32_t rgba) {
    backgroundColor_ = rgba;
    update();
}

void LabelBase::setEnabled(bool on) {
    enabled_ = on;
    update();
}

void LabelBase::setShadow(bool on) {
    shadow_ = on;
    update();
}

void LabelBase::setAlignment(int32_t horizontal, int32_t vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
    update();
}

// A null image keeps the old source rectangle. No redraw is requested here, and none in
// setImageRect or setInsets either, unlike the colour setters.
void LabelBase::setImage(Png* image, int32_t mode) {
    image_ = image;
    imageMode_ = mode;
    if (image != nullptr) {
        imageOffset_ = Xy<int>(0, 0);
        imageSize_ = Xy<int>(image->width(), image->height());
    }
}

void LabelBase::setImageRect(Xy<int> offset, Xy<int> size) {
    imageOffset_ = offset;
    imageSize_ = size;
}

void LabelBase::setInsets(int32_t first, int32_t second, int32_t third, int32_t fourth) {
    insets_[0] = first;
    insets_[1] = second;
    insets_[2] = third;
    insets_[3] = fourth;
}

std::string LabelBase::text() const {
    // Copying under the lock means a setText on another thread cannot change the string while it
    // is being copied.
    std::lock_guard<std::mutex> lock(textMutex_);
    return guardedText();
}

// Each line is measured on its own, so "ab\ncdef" is as wide as "cdef". This takes no lock, so
// callers pass a copy or hold the mutex.
int32_t LabelBase::measureWidth(const std::string& text) const {
    if (font_ == nullptr) return 0;
    int32_t widest = 0;
    forEachLine(text, [&](std::string_view line) {
        widest = std::max(widest, font_->textWidthUtf8(line.data(), line.size()));
    });
    return widest;
}

std::vector<std::string_view> LabelBase::splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

int32_t LabelBase::linesHeight(int32_t fontSize, size_t lines) {
    if (lines < 2) return fontSize;
    // For example, size 12 with 3 lines gives 12 + int(12 x 2 x 1.5) = 48, and size 13 with 2
    // lines gives 13 + int(19.5) = 32.
    return fontSize + static_cast<int32_t>(static_cast<double>(fontSize) * static_cast<double>(lines - 1) * 1.5);
}

int32_t LabelBase::firstLineTop(int32_t vertical, int32_t height, int32_t fontSize, int32_t lines) {
    // The step is integer arithmetic: size 12 gives 18 and size 13 gives 19.
    const int32_t step = fontSize * 3 / 2;
    // Centre: height 40, size 12 and 2 lines give (40 - 12 - 18) / 2 = 5. Bottom: 40 - 18 x 2 = 4,
    // which takes a full step for every line, the last one included. Any other vertical value
    // means top, which is 0.
    if (vertical == 1) return (height - fontSize - step * (lines - 1)) / 2;
    if (vertical == 2) return height - step * lines;
    return 0;
}

int32_t LabelBase::measureHeight(const std::string& text) const { return linesHeight(lineHeight(), lineCount(text)); }

int32_t LabelBase::textWidth(const std::string& text) {
    // Measuring takes the text mutex, so it runs in turn with setText calls on other threads.
    std::lock_guard<std::mutex> lock(textMutex_);
    return measureWidth(text);
}

int32_t LabelBase::textHeight(const std::string& text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    return measureHeight(text);
}

int32_t LabelBase::lineHeight() const { return font_ != nullptr ? font_->size() : 0; }

void LabelBase::fitToText() {
    // text() takes the lock, and the measurements then run on the copy without it. Width and
    // height take the image's values separately: text 80 x 12 with a 32 x 32 image gives 80 x 32.
    const std::string text = LabelBase::text();
    int32_t w = measureWidth(text);
    int32_t h = measureHeight(text);
    if (image_ != nullptr && image_->isValid()) {
        w = std::max(w, imageSize_.x);
        h = std::max(h, imageSize_.y);
    }
    setSize(w, h);
}

void LabelBase::elideText(std::string& s) { elideText(s, width()); }

void LabelBase::elideText(std::string& s, int32_t limit) {
    // With no font, nothing is shortened.
    if (font_ == nullptr) return;
    // If the limit is narrower than "..." alone, even the last-resort result would not fit, so the
    // string becomes empty.
    if (limit < font_->textWidthUtf8(kDots.data(), kDots.size())) {
        s.clear();
        return;
    }
    if (s.find('\n') == std::string::npos) {
        elideLine(s, limit);
        return;
    }
    // With several lines, each one is shortened alone and they are rejoined with '\n'. Empty lines
    // and the line count survive, so "abcdef\n\nxy" keeps its empty middle line.
    std::string joined;
    joined.reserve(s.size());
    bool first = true;
    forEachLine(s, [&](std::string_view piece) {
        std::string line(piece);
        elideLine(line, limit);
        if (!first) joined += '\n';
        joined += line;
        first = false;
    });
    s = std::move(joined);
}

// The shortening steps replace the last two code points by "..." (a line of fewer than two
// is left as it is), then remove the code point before the "..." until the line fits or
// only "..." is left: the outcome is the longest prefix of at most top code points that
// fits with "..." behind it. The widths of all candidates come from one walk of the line
// with the font's own sum; the winner is measured once more as a whole.
void LabelBase::elideLine(std::string& line, int32_t limit) const {
    // A line that already fits, the empty line included, is returned untouched.
    if (font_->textWidth(line) <= limit) return;
    // A line that already ends in "..." keeps those dots as its marker: "abcd..." has the base
    // "abcd" (4 code points), top becomes 3, and the first candidate is "abc...".
    const bool endsWithDots = line.size() >= kDots.size() && std::string_view(line).ends_with(kDots);
    const size_t baseBytes = endsWithDots ? line.size() - kDots.size() : line.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::vector<size_t> ends;  // byte end of the first m + 1 code points, per m
    std::vector<Pen> pens;     // the sum after the first m code points, per m
    ends.reserve(baseBytes + 1);
    pens.reserve(baseBytes + 1);
    Pen pen;
    size_t offset = 0;
    pens.push_back(pen);
    ends.push_back(0);
    while (offset < baseBytes) {
        uint32_t used = 1;
        // Bytes that do not decode are measured as '?'. The offset moves on by at least one byte,
        // so the walk always ends. Since there is at most one code point per byte, baseBytes + 1
        // entries suffice.
        uint32_t cp = utf8Decode(bytes + offset, baseBytes - offset, used);
        if (cp == kUtf8Invalid) cp = '?';
        offset += std::max<uint32_t>(used, 1);
        pen.add(*font_, static_cast<int32_t>(cp));
        pens.push_back(pen);
        ends.push_back(offset);
    }
    // pens[m] and ends[m] describe the first m code points: for "abcdef", ends[4] is 4 and pens[4]
    // is the sum for "abcd".
    const size_t codePoints = pens.size() - 1;
    size_t top = 0;
    if (endsWithDots) {
        if (codePoints == 0) return;
        top = codePoints - 1;
    } else {
        // For "abcdef" (6 code points), top is 4, so the candidates run "abcd...", "abc..." and so
        // on down to "...".
        if (codePoints < 2) return;
        top = codePoints - 2;
    }
    for (size_t m = top + 1; m-- > 0;) {
        Pen candidate = pens[m];
        for (int i = 0; i < 3; ++i) candidate.add(*font_, '.');
        // The running estimate rejects a candidate without building a string. m 0 is never
        // skipped, so "..." stays as the last resort.
        if (static_cast<int32_t>(std::ceil(candidate.width)) > limit && m > 0) continue;
        std::string result = line.substr(0, ends[m]);
        result.append(kDots);
        // The whole-string measure decides, because it can differ from the sum of per-glyph
        // rounded widths. At m 0, "..." is taken whether it fits or not, so the loop always leaves
        // with a result.
        if (font_->textWidth(result) <= limit || m == 0) {
            line = std::move(result);
            return;
        }
    }
}

void LabelBase::drawImage() {
    const int32_t sx = imageOffset_.x;
    const int32_t sy = imageOffset_.y;
    const int32_t sw = imageSize_.x;
    const int32_t sh = imageSize_.y;
    // A positive inset is the border width; otherwise the border is a third of the source side, so
    // inset 0 on a source 30 pixels high gives 10.
    auto border = [](int32_t inset, int32_t side) { return inset > 0 ? inset : side / 3; };
    switch (imageMode_) {
    // Mode 0 draws the source rectangle at its own size at the label's corner. Modes 1 to 3
    // stretch it over the whole label, and the border slots after the source rectangle go in the
    // order left, right, top, bottom. Modes 1 and 2 use insets 0 and 1 for their pair of borders,
    // and mode 3 uses all four insets in that order. Any other mode draws nothing.
    case 0:
        image_->drawRegionAt(0, 0, sx, sy, sw, sh);
        break;
    case 1:
        image_->drawNineSlice(0, 0, width(), height(), sx, sy, sw, sh, 0, 0, border(insets_[0], sh),
                              border(insets_[1], sh));
        break;
    case 2:
        image_->drawNineSlice(0, 0, width(), height(), sx, sy, sw, sh, border(insets_[0], sw), border(insets_[1], sw),
                              0, 0);
        break;
    case 3:
        image_->drawNineSlice(0, 0, width(), height(), sx, sy, sw, sh, border(insets_[0], sw), border(insets_[1], sw),
                              border(insets_[2], sh), border(insets_[3], sh));
        break;
    default:
        break;
    }
}

void LabelBase::drawEvent() {
    // This state is held for the whole draw, the text included.
    BlendedDraw state;
    // A set image takes the place of the background colour, so an image without a texture draws
    // neither.
    if (image_ != nullptr) {
        if (image_->isValid()) drawImage();
    } else if (backgroundColor_ != 0) {
        fillRect(0, 0, width(), height(), redOf(backgroundColor_), greenOf(backgroundColor_), blueOf(backgroundColor_));
    }
    if (font_ == nullptr) return;
    const std::string text = LabelBase::text();
    if (text.empty()) return;
    const int32_t size = font_->size();
    const int32_t step = size * 3 / 2;
    // Lines step down by size x 3 / 2 from the aligned top. An empty line draws nothing but still
    // takes its step.
    int32_t y = firstLineTop(vertical_, height(), size, static_cast<int32_t>(lineCount(text)));
    const int32_t colour = enabled_ ? color_ : disabledColor_;
    std::string line;
    forEachLine(text, [&](std::string_view piece) {
        if (!piece.empty()) {
            const int32_t lineWidth = font_->textWidthUtf8(piece.data(), piece.size());
            int32_t x = insets_[0];
            if (horizontal_ == 1)
                x = (width() - lineWidth) / 2;
            else if (horizontal_ == 2)
                x = width() - insets_[2] - lineWidth;
            // A one-line text is drawn from the copy itself. Other lines are copied into one
            // reused buffer, because drawText takes a std::string.
            const std::string& drawn = piece.size() == text.size() ? text : line.assign(piece);
            // The black shadow is drawn first, one pixel lower, so the text is drawn over it.
            if (shadow_) font_->drawText(x, y + 1, drawn, 0, 0, 0);
            font_->drawText(x, y, drawn, redOf(colour), greenOf(colour), blueOf(colour));
        }
        y += step;
    });
}

Label::Label(Object* parent) : LabelBase(parent) { name_ = "Label"; }

Label::~Label() = default;

void Label::setText(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        text_ = text;
    }
    update();
}

// Starting at kEmpty means guardedText never dereferences null.
LabelLite::LabelLite(Object* parent) : LabelBase(parent), text_(&kEmpty) { name_ = "LabelLite"; }

LabelLite::~LabelLite() = default;

void LabelLite::setText(const std::string* text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    // Only the pointer is stored and no redraw is requested; the pointed-to string is read each
    // time the label draws or measures.
    text_ = text != nullptr ? text : &kEmpty;
}

DualLabel::DualLabel(Object* parent) : Object(parent, -1) {
    // Both labels are children of the pair. The caption is right-aligned and vertically centred
    // within its own box.
    caption_ = std::make_unique<Label>(this);
    caption_->setAlignment(2, 1);
    caption_->setColor(static_cast<int32_t>(0x919191FFu));
    value_ = std::make_unique<Label>(this);
    value_->setColor(static_cast<int32_t>(0xD7D7D7FFu));
}

DualLabel::~DualLabel() {
    value_.reset();
    caption_.reset();
}

void DualLabel::setTexts(const std::string& caption, const std::string& value) {
    caption_->setText(caption);
    caption_->fitToText();
    value_->setText(value);
    value_->fitToText();
    // Example: a caption 60 wide and a value 100 wide, both 12 high, make the pair 200 x 32, and
    // doResize places the value from x 80 to 180.
    setSize(caption_->width() + value_->width() + 40, std::max(caption_->height(), value_->height()) + 20);
}

int32_t DualLabel::labelWidth(int32_t index) const { return index == 0 ? caption_->width() : value_->width(); }

void DualLabel::setLabelWidth(int32_t index, int32_t width) {
    Label& label = index == 0 ? *caption_ : *value_;
    label.setSize(width, label.height());
    // Only the width is recomputed; the pair's height stays as it was.
    setSize(caption_->width() + value_->width() + 40, height());
}

void DualLabel::doResize(int32_t width, int32_t height) {
    Object::doResize(width, height);
    // The positions depend on both labels, so nothing is placed while either is absent. The value
    // starts 20 pixels past the caption's width, which is 10 pixels after the caption's right
    // edge.
    if (!caption_ || !value_) return;
    caption_->setPosition(10, 10, false);
    value_->setPosition(caption_->width() + 20, 10, false);
}

}  // namespace Gui
