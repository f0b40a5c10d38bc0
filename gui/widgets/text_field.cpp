/*
 * A single-line text field that keeps its text, the caret and the selection anchor (each as a byte
 * index and a pixel offset) and a horizontal scroll, all guarded by the recursive textMutex_, so
 * another thread may set or read the text while input and drawing go on. A mouse press places the
 * caret and anchor through caretFromXLocked, moves with the press held drag the caret to extend
 * the selection, and the release settles it. Keys arrive in keyDownEvent, which turns Enter,
 * Escape and Tab into signals and hands the rest to handleKeyLocked. Every edit goes through
 * replaceRangeLocked, which asks acceptsText before committing. drawEvent copies the state under
 * the lock, then draws the background, the selection, the shadowed text and the caret, shifted
 * left by the scroll.
 */
#include "gui/widgets/text_field.h"

#include "gpu/scoped_guards.h"
#include "gui/core/application.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/utf8.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/colour.h"
#include "gui/widgets/fill.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace Gui {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The space and the control characters tab to return.
bool isWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// One step over the sequence at index (at least one byte, never past the end).
size_t nextIndex(const std::string& text, size_t index) {
    // At or past the end it returns the size, so callers can step from the end without a check.
    if (index >= text.size()) return text.size();
    // A sequence the decoder gives no length for still moves one byte, so a loop over invalid
    // bytes always ends.
    const size_t step = std::max<uint32_t>(1, utf8SequenceLength(bytesOf(text) + index, text.size() - index));
    // A sequence cut off by the end of the string is clamped to the size.
    return std::min(text.size(), index + step);
}

// One step back over the sequence that ends at index.
size_t previousIndex(const std::string& text, size_t index) {
    if (index == 0) return 0;
    uint32_t used = 1;
    // used is preset to 1 before the decoder reports the length of the sequence that ends at
    // index.
    utf8DecodeBefore(bytesOf(text), index, used);
    // The step is at least one byte and at most index, so the result never goes below 0.
    return index - std::min<size_t>(std::max<uint32_t>(used, 1), index);
}

// Skips the white space before index, then the word before that; for "ab cd  " from 7 it passes
// the two spaces and "cd" and returns 3.
size_t previousWordStart(const std::string& text, size_t index) {
    while (index > 0 && isWhite(text[index - 1])) --index;
    while (index > 0 && !isWhite(text[index - 1])) --index;
    return index;
}

// The mirror of previousWordStart: for "ab  cd" from 2 it skips both spaces, then "cd", and
// returns 6.
size_t nextWordEnd(const std::string& text, size_t index) {
    while (index < text.size() && isWhite(text[index])) ++index;
    while (index < text.size() && !isWhite(text[index])) ++index;
    return index;
}

// The key's text (up to four bytes, not always zero-terminated) cut back to its whole,
// valid UTF-8 sequences.
std::string keyText(const KeyEvent::KeyInfo& key) {
    // strnlen is bounded by the array, so a full four-byte text with no terminator is still read
    // safely.
    const size_t length = strnlen(key.text, sizeof key.text);
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.text);
    size_t whole = 0;
    while (whole < length) {
        uint32_t used = 1;
        // Stops at the first sequence the decoder rejects, so only the whole sequences before it
        // are kept; a key text of "a" followed by a stray byte gives "a".
        if (utf8Decode(bytes + whole, length - whole, used) == kUtf8Invalid) break;
        whole += used;
    }
    return std::string(key.text, whole);
}

}  // namespace

// With no window, the image and the font keep their defaults, which drawEvent and pixelOf both
// allow for by checking for null.
TextField::TextField(Object* parent) : Control(parent, -1) {
    name_ = "Text Field";
    if (Window* w = window()) {
        image_ = w->textFieldImage();
        font_ = w->defaultFont();
    }
}

TextField::~TextField() = default;

// The pixel offset of a byte index is the width of the text before it, with the index clamped to
// the size; with no font, or at index 0, it is 0.
int32_t TextField::pixelOf(size_t index) const {
    if (font_ == nullptr || index == 0) return 0;
    return font_->textWidthUtf8(text_.data(), std::min(index, text_.size()));
}

// Clears the selection, puts the caret at the start and drops the scroll, then emits textChanged
// and redraws only once the lock is released.
void TextField::setText(const std::string& text) {
    {
        Lock lock(textMutex_);
        text_ = text;
        anchorIndex_ = anchorPixel_ = -1;
        caretIndex_ = caretPixel_ = 0;
        scroll_ = 0;
    }
    textChanged(*this);
    update();
}

std::string TextField::text() {
    Lock lock(textMutex_);
    return text_;
}

// Gaining focus puts the caret at the end and scrolls to it, dropping an anchor that now sits on
// the caret; losing focus only clears the flag and leaves the caret and selection as they were.
void TextField::setFocus(bool on) {
    if (on) {
        Lock lock(textMutex_);
        caretIndex_ = static_cast<int32_t>(text_.size());
        caretPixel_ = pixelOf(text_.size());
        if (anchorIndex_ == caretIndex_) anchorIndex_ = anchorPixel_ = -1;
        scrollIntoViewLocked();
    }
    hasFocus_ = on;
}

// The anchor goes to 0 and the caret to the end, keeping the anchor; on empty text the two meet,
// and moveCaretLocked drops the selection.
void TextField::selectAllLocked() {
    anchorIndex_ = anchorPixel_ = 0;
    moveCaretLocked(text_.size(), true);
}

void TextField::focusAndSelectAll() {
    {
        Lock lock(textMutex_);
        selectAllLocked();
    }
    hasFocus_ = true;
    focused(*this);
    update();
}

// Turning editing off scrolls back to the start and, if the field had focus, drops it and emits
// focusLost; turning it on changes nothing else.
void TextField::setEditable(bool on) {
    editable_ = on;
    if (on) return;
    {
        Lock lock(textMutex_);
        scroll_ = 0;
    }
    if (hasFocus_) {
        hasFocus_ = false;
        focusLost(*this);
    }
}

void TextField::setTextColor(uint32_t rgba) {
    textColor_ = rgba;
    update();
}

int32_t TextField::imageHeight() const { return image_ != nullptr ? image_->height() : 0; }

// The width is the whole text plus a margin on each side; the height comes from the background
// image and is 0 without one.
void TextField::fitToText() {
    int32_t w = 0;
    {
        Lock lock(textMutex_);
        w = pixelOf(text_.size());
    }
    setSize(w + 2 * margin_, imageHeight());
}

// Each getter takes the lock, so it sees a caret, anchor or scroll value that is never caught
// halfway through an edit.
int32_t TextField::caretIndex() {
    Lock lock(textMutex_);
    return caretIndex_;
}

int32_t TextField::caretPixel() {
    Lock lock(textMutex_);
    return caretPixel_;
}

int32_t TextField::anchorIndex() {
    Lock lock(textMutex_);
    return anchorIndex_;
}

int32_t TextField::anchorPixel() {
    Lock lock(textMutex_);
    return anchorPixel_;
}

int32_t TextField::scrollOffset() {
    Lock lock(textMutex_);
    return scroll_;
}

// The gate that replaceRangeLocked consults before committing an edit; here every candidate text
// passes.
bool TextField::acceptsText(const std::string&) { return true; }

Xy<int> TextField::caretFromX(int32_t localX) {
    Lock lock(textMutex_);
    return caretFromXLocked(localX);
}

// Advances without kerning; an invalid byte is one '?', as the font draws it.
Xy<int> TextField::caretFromXLocked(int32_t localX) const {
    // Turns the point into a position in the text, undoing the scroll and the left margin.
    const double target = static_cast<double>(scroll_) + localX - margin_;
    const int32_t questionMark = font_ != nullptr ? font_->advance('?') : 0;
    const unsigned char* bytes = bytesOf(text_);
    int32_t sum = 0;
    size_t index = 0;
    while (index < text_.size()) {
        uint32_t used = 1;
        const uint32_t cp = utf8Decode(bytes + index, text_.size() - index, used);
        const int32_t a = cp == kUtf8Invalid ? questionMark
                          : font_ != nullptr   ? font_->advance(static_cast<int32_t>(cp))
                                               : 0;
        // The caret goes before a glyph when the point lies left of its middle: with advances of 6
        // and a target of 8, the first glyph is passed (8 is not below 3), the second is not (8 is
        // below 9), giving index 1 and pixel 6.
        if (target < sum + a * 0.5) break;
        sum += a;
        index += std::max<uint32_t>(used, 1);
    }
    // A point past the last glyph's middle puts the caret at the end of the text.
    return Xy<int>(sum, static_cast<int32_t>(std::min(index, text_.size())));
}

// Clamps the range into the text and builds the new text first, so a rejected candidate leaves
// everything unchanged and returns false. On success the selection is cleared and the caret is
// placed caretOffset bytes after index: replacing 3 bytes at 1 in "hello" with "EY" and an offset
// of 2 gives "hEYo" with the caret at 3.
bool TextField::replaceRangeLocked(size_t index, size_t count, const std::string& insert, size_t caretOffset) {
    index = std::min(index, text_.size());
    count = std::min(count, text_.size() - index);
    std::string candidate;
    candidate.reserve(text_.size() - count + insert.size());
    candidate.append(text_, 0, index);
    candidate.append(insert);
    candidate.append(text_, index + count, std::string::npos);
    if (!acceptsText(candidate)) return false;
    text_ = std::move(candidate);
    anchorIndex_ = anchorPixel_ = -1;
    const size_t caret = std::min(index + caretOffset, text_.size());
    caretIndex_ = static_cast<int32_t>(caret);
    caretPixel_ = pixelOf(caret);
    return true;
}

// An anchor that ends up on the caret is dropped, so an empty selection is never kept.
void TextField::moveCaretLocked(size_t index, bool keepAnchor) {
    if (!keepAnchor) anchorIndex_ = anchorPixel_ = -1;
    index = std::min(index, text_.size());
    caretIndex_ = static_cast<int32_t>(index);
    caretPixel_ = pixelOf(index);
    if (anchorIndex_ == caretIndex_) anchorIndex_ = anchorPixel_ = -1;
}

// Moves the scroll just far enough to keep the caret inside the room between the margins: with 90
// pixels of room, the caret at 120 and the scroll at 0, the scroll becomes 30.
void TextField::scrollIntoViewLocked() {
    const int32_t room = width() - 2 * margin_;
    if (caretPixel_ < scroll_)
        scroll_ = caretPixel_;
    else if (caretPixel_ - scroll_ > room)
        scroll_ = caretPixel_ - room;
}

void TextField::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    // The test uses parent coordinates and the field's full rectangle.
    const bool inside = event.x() >= x() && event.x() < x() + width() && event.y() >= y() && event.y() < y() + height();
    Window* w = window();
    // Cursor 2 is set over an editable field; it is put back to 0 on leaving only if this field
    // had been hovered and no other object took part in the event.
    if (inside && editable_ && w != nullptr && w->cursor() != 2) {
        w->setCursor(2);
        event.addParticipant(this);
    } else if (!inside && hovered_ && w != nullptr && w->cursor() == 2 && !event.hasParticipants()) {
        w->setCursor(0);
    }
    hovered_ = inside;
    // While a press that began inside is held, each move drags the caret and keeps the anchor, so
    // the selection grows or shrinks.
    if (event.button() == 0 && pressedInside_) {
        {
            Lock lock(textMutex_);
            const Xy<int> at = caretFromXLocked(toLocalX(event.x()));
            moveCaretLocked(static_cast<size_t>(at.y), true);
            scrollIntoViewLocked();
        }
        update();
    }
}

void TextField::mousePressEvent(MouseEvent& event) {
    Object::mousePressEvent(event);
    if (!editable_) return;
    // The hit area starts 3 pixels in from the left and top edges.
    const bool inside =
        event.x() >= x() + 3 && event.x() < x() + width() && event.y() >= y() + 3 && event.y() < y() + height();
    if (inside) {
        pressedInside_ = true;
        event.addParticipant(this);
        const bool shift = window() != nullptr && (window()->modifierKeys() & ModifierShift) != 0;
        {
            Lock lock(textMutex_);
            const Xy<int> at = caretFromXLocked(toLocalX(event.x()));
            caretIndex_ = at.y;
            caretPixel_ = at.x;
            // With Shift held the old anchor stays, so the press extends the selection from it.
            if (!shift) {
                anchorIndex_ = caretIndex_;
                anchorPixel_ = caretPixel_;
            }
        }
        hasFocus_ = true;
        update();
        return;
    }
    // A press outside ends any drag and drops the focus, emitting focusLost only if the field had
    // it.
    pressedInside_ = false;
    if (hasFocus_) {
        event.addParticipant(this);
        hasFocus_ = false;
        focusLost(*this);
        update();
    }
}

// A double press selects the whole text, whatever the single press before it did.
void TextField::mouseDoublePressEvent(MouseEvent& event) {
    Object::mouseDoublePressEvent(event);
    if (!editable_) return;
    {
        Lock lock(textMutex_);
        selectAllLocked();
    }
    update();
}

void TextField::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    // Only a release that ends a press begun inside counts; it moves the caret to the release
    // point, keeping the anchor set at the press.
    if (!editable_ || !pressedInside_) return;
    focused(*this);
    event.addParticipant(this);
    event.accept();
    {
        Lock lock(textMutex_);
        const Xy<int> at = caretFromXLocked(toLocalX(event.x()));
        moveCaretLocked(static_cast<size_t>(at.y), true);
    }
    hasFocus_ = true;
    pressedInside_ = false;
    update();
}

void TextField::keyDownEvent(KeyEvent& event) {
    Object::keyDownEvent(event);
    // Once editable and focused, the field takes part in every key and accepts it, even keys that
    // then change nothing.
    if (!editable_ || !hasFocus_) return;
    event.addParticipant(this);
    event.accept();
    const KeyEvent::KeyInfo key = event.key();
    const uint8_t modifiers = event.modifiers();
    if (key.isCommandKey != 0) {
        switch (key.keyCode) {
        case KeyEnter:
            returnPressed(*this);
            update();
            return;
        case KeyEscape:
            escapePressed(*this);
            update();
            return;
        case KeyTab:
            tabPressed(*this, (modifiers & ModifierShift) != 0);
            update();
            return;
        // Backspace at the start, with nothing selected, returns before the edit path, so there is
        // neither a textChanged signal nor an update.
        case KeyBackspace: {
            Lock lock(textMutex_);
            // At the start with nothing selected: nothing at all, not even a redraw.
            if (!readOnly_ && anchorIndex_ < 0 && caretIndex_ == 0) return;
            break;
        }
        default:
            break;
        }
    }
    bool changed = false;
    {
        Lock lock(textMutex_);
        changed = handleKeyLocked(key, modifiers);
        // The caret is scrolled into view after every key, including plain caret moves.
        scrollIntoViewLocked();
    }
    // The signal goes out after the lock is released, and only when handleKeyLocked reports that
    // the text changed.
    if (changed) textChanged(*this);
    update();
}

// Returns true only when the text changed; caret moves return false even though they change the
// caret and anchor.
bool TextField::handleKeyLocked(const KeyEvent::KeyInfo& key, uint8_t modifiers) {
    const bool shift = (modifiers & ModifierShift) != 0;
    const bool ctrl = (modifiers & ModifierCtrl) != 0;
    const bool alt = (modifiers & ModifierAlt) != 0;
    const size_t caret = static_cast<size_t>(caretIndex_);
    const bool hasSelection = anchorIndex_ >= 0;
    // The selection runs between the caret and the anchor in either order; with no anchor both
    // ends are the caret and the length is 0.
    const size_t selStart = hasSelection ? std::min(caret, static_cast<size_t>(anchorIndex_)) : caret;
    const size_t selEnd = hasSelection ? std::max(caret, static_cast<size_t>(anchorIndex_)) : caret;
    const size_t selLength = selEnd - selStart;

    if (key.isCommandKey != 0) {
        switch (key.keyCode) {
        case KeyDelete:
            if (readOnly_) return false;
            if (hasSelection) return replaceRangeLocked(selStart, selLength, std::string());
            if (caret < text_.size()) return replaceRangeLocked(caret, nextIndex(text_, caret) - caret, std::string());
            return false;
        case KeyBackspace:
            if (readOnly_) return false;
            if (hasSelection) return replaceRangeLocked(selStart, selLength, std::string());
            if (caret == 0) return false;
            // Alt+Backspace deletes back to the start of the previous word, taking the white space
            // before the caret along with it.
            if (alt) {
                const size_t start = previousWordStart(text_, caret);
                return replaceRangeLocked(start, caret - start, std::string());
            }
            {
                const size_t start = previousIndex(text_, caret);
                return replaceRangeLocked(start, caret - start, std::string());
            }
        case KeyLeft: {
            // Shift with no selection first drops an anchor at the caret, so the move that follows
            // selects from there.
            if (shift && !hasSelection) {
                anchorIndex_ = caretIndex_;
                anchorPixel_ = caretPixel_;
            }
            size_t target = caret;
            // Ctrl goes to the start and Alt to the previous word; a plain Left with a selection
            // only collapses it to its start.
            if (ctrl)
                target = 0;
            else if (alt)
                target = previousWordStart(text_, caret);
            else if (!hasSelection || shift)
                target = previousIndex(text_, caret);
            else
                target = selStart;
            moveCaretLocked(target, shift);
            return false;
        }
        case KeyRight: {
            if (shift && !hasSelection) {
                anchorIndex_ = caretIndex_;
                anchorPixel_ = caretPixel_;
            }
            size_t target = caret;
            // Ctrl goes to the end and Alt to the end of the next word; a plain Right with a
            // selection collapses it to its end.
            if (ctrl)
                target = text_.size();
            else if (alt)
                target = nextWordEnd(text_, caret);
            else if (hasSelection && !shift)
                target = selEnd;
            else
                target = nextIndex(text_, caret);
            moveCaretLocked(target, shift);
            return false;
        }
        default:
            return false;
        }
    }

    if (ctrl && !alt) {
        // The key's text decides: another letter may carry a shortcut's code.
        if (key.typed('a')) {
            selectAllLocked();
        } else if (key.typed('c') || key.typed('x')) {
            // Copy and cut do nothing without a selection; a read-only field still copies but does
            // not cut.
            if (!hasSelection || selLength == 0) return false;
            if (application() != nullptr) application()->setClipboardText(text_.substr(selStart, selLength));
            if (key.typed('x') && !readOnly_) return replaceRangeLocked(selStart, selLength, std::string());
        } else if (key.typed('v')) {
            std::string pasted;
            if (application() == nullptr || !application()->clipboardText(pasted) || readOnly_) return false;
            // Paste replaces the selection, or inserts at the caret, and leaves the caret after
            // the pasted text.
            return replaceRangeLocked(selStart, selLength, pasted, pasted.size());
        }
        return false;
    }

    if (readOnly_) return false;
    // Keys without text (Num Lock and the like) change nothing.
    const std::string typed = keyText(key);
    if (typed.empty()) return false;
    // The typed text replaces the selection and the caret lands after it; typing over "abc" with
    // "x" selected as a whole gives "x" with the caret at 1.
    return replaceRangeLocked(selStart, selLength, typed, typed.size());
}

void TextField::drawEvent() {
    BlendedDraw state;
    const int32_t w = width();
    const int32_t h = height();
    // The background is a nine-slice of the image with 6-pixel borders, so its corners keep their
    // size at any width.
    if (drawBackground_ && image_ != nullptr && image_->isValid())
        image_->drawNineSlice(0, 0, w, h, 0, 0, image_->width(), image_->height(), 6, 6, 6, 6);
    if (!showText_) return;

    // The state is copied under the lock so that the drawing below runs without holding it.
    std::string text;
    int32_t caretPixel = 0;
    int32_t anchorPixel = -1;
    bool hasAnchor = false;
    int32_t scroll = 0;
    {
        Lock lock(textMutex_);
        text = text_;
        caretPixel = caretPixel_;
        anchorPixel = anchorPixel_;
        hasAnchor = anchorIndex_ >= 0;
        scroll = scroll_;
    }

    Window* win = window();
    int32_t cx = 0, cy = 0, cw = 0, ch = 0;
    clipRect(cx, cy, cw, ch);
    // Each part is clipped to the field's clip rectangle, narrowed by 6 pixels on the right.
    auto clipped = [&](auto draw) {
        if (win != nullptr) win->pushClipRect(cx, cy, cw - 6, ch);
        draw();
        if (win != nullptr) win->popClipRect();
    };

    pylon::scoped_matrix matrix;
    // Everything after this is shifted left by the scroll, inside a matrix scope that is restored
    // when the scope ends.
    glTranslatef(static_cast<float>(-scroll), 0.0f, 0.0f);
    // The selection band is drawn only with focus and a non-empty selection, between its two pixel
    // ends and 4 pixels in from the top and bottom.
    if (hasFocus_ && hasAnchor && anchorPixel >= 0 && anchorPixel != caretPixel) {
        clipped([&] {
            const int32_t left = std::min(anchorPixel, caretPixel);
            const int32_t right = std::max(anchorPixel, caretPixel);
            fillRect(margin_ + left, 4, right - left, h - 8, 0, 90, 144);
        });
    }
    if (!text.empty() && font_ != nullptr) {
        clipped([&] {
            // The text is centred vertically; a black copy is drawn one pixel right and then the
            // coloured text one pixel up, giving a shadow.
            const int32_t ty = (h - font_->size()) / 2;
            font_->drawText(margin_ + 1, ty, text, 0, 0, 0);
            const int32_t colour = static_cast<int32_t>(textColor_);
            font_->drawText(margin_, ty - 1, text, redOf(colour), greenOf(colour), blueOf(colour));
        });
    }
    // The 2-pixel caret is drawn only in an editable, focused field with no selection, centred on
    // its pixel offset.
    if (hasFocus_ && editable_ && !hasAnchor) {
        clipped([&] {
            const int32_t colour = static_cast<int32_t>(textColor_);
            fillRect(margin_ + caretPixel - 1, 4, 2, h - 8, redOf(colour), greenOf(colour), blueOf(colour));
        });
    }
}

}  // namespace Gui
