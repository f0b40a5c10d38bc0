// Gui::TextField: the single-line editable text box. It shows a UTF-8 string in the window's
// skin frame with a steady caret, a mouse and keyboard selection, clipboard shortcuts
// (Ctrl+A, C, X, V through the field's own application), word moves over ASCII white space
// and horizontal scrolling for text wider than the box.
//
// Indexes are byte indexes into the text. No edit or caret move ever splits a UTF-8
// sequence: a key's text is cut back to its whole sequences, and single steps move over
// one sequence (an invalid byte is one character that measures as '?', as the font draws
// it). Every edit is put to acceptsText first; a refused edit changes nothing, emits nothing
// and still consumes its key.
//
// Threads: text() and setText() may run on any thread. The text, caret, anchor and scroll
// offset change together under the text mutex, and drawing copies all of them at once.
// Every other call belongs to the GUI thread. Signals are emitted without the mutex held.
//
// Image and font belong to the window (its skin getters); with no font every width is 0.
#pragma once

#include "gui/core/control.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace Gui {

class Font;
class Png;

class TextField : public Control {
public:
    explicit TextField(Object* parent);
    ~TextField() override;

    boost::signals2::signal<void(TextField&)> textChanged;
    boost::signals2::signal<void(TextField&)> focused;
    boost::signals2::signal<void(TextField&)> focusLost;
    boost::signals2::signal<void(TextField&)> returnPressed;
    boost::signals2::signal<void(TextField&)> escapePressed;
    boost::signals2::signal<void(TextField&, bool shift)> tabPressed;

    // Stores the text as given (no acceptsText), drops the selection, caret and scroll to 0,
    // emits textChanged. Any thread.
    void setText(const std::string& text);
    std::string text();

    // True: caret to the end, scrolled into view, focused. False: only clears the focus.
    // Neither touches the selection nor emits a signal.
    void setFocus(bool on);
    // Selects everything (no selection for an empty text), focuses and emits focused.
    void focusAndSelectAll();
    bool hasFocus() const { return hasFocus_; }
    // False while focused clears the focus and emits focusLost; false resets the scroll.
    void setEditable(bool on);
    bool isEditable() const { return editable_; }
    // Read-only: navigation, selection and copying only.
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }
    void setShowText(bool on) { showText_ = on; }
    void setDrawBackground(bool on) { drawBackground_ = on; }
    void setMargin(int32_t pixels) { margin_ = pixels; }
    int32_t margin() const { return margin_; }
    // Packed 0xRRGGBBAA; the caret uses its red, green and blue too.
    void setTextColor(uint32_t rgba);
    uint32_t textColor() const { return textColor_; }
    int32_t imageHeight() const;
    // Width of the text plus both margins, the frame image's height.
    void fitToText();

    // The caret's and the anchor's byte index and pixel offset from the text's start; the
    // anchor is -1 without a selection.
    int32_t caretIndex();
    int32_t caretPixel();
    int32_t anchorIndex();
    int32_t anchorPixel();
    int32_t scrollOffset();
    // The pixel offset and byte index nearest to a local x (scroll and margin applied).
    Xy<int> caretFromX(int32_t localX);

    // Asked with the whole candidate text before an edit is applied.
    virtual bool acceptsText(const std::string& candidate);

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void keyDownEvent(KeyEvent& event) override;
    void drawEvent() override;

private:
    // The callers hold textMutex_.
    int32_t pixelOf(size_t index) const;
    Xy<int> caretFromXLocked(int32_t localX) const;
    // On success the caret goes to index + caretOffset (anchor dropped), measured once.
    bool replaceRangeLocked(size_t index, size_t count, const std::string& insert, size_t caretOffset = 0);
    void moveCaretLocked(size_t index, bool keepAnchor);
    void scrollIntoViewLocked();
    void selectAllLocked();
    // The key table; returns whether the text changed.
    bool handleKeyLocked(const KeyEvent::KeyInfo& key, uint8_t modifiers);

    Png* image_ = nullptr;
    Font* font_ = nullptr;
    std::recursive_mutex textMutex_;
    std::string text_;
    uint32_t textColor_ = 0xd7d7d7ffu;
    bool editable_ = true;
    bool drawBackground_ = true;
    int32_t margin_ = 8;
    int32_t scroll_ = 0;
    int32_t caretPixel_ = 0;
    int32_t caretIndex_ = 0;
    int32_t anchorPixel_ = -1;
    int32_t anchorIndex_ = -1;
    bool hasFocus_ = false;
    bool showText_ = true;
    bool readOnly_ = false;
    bool pressedInside_ = false;
    bool hovered_ = false;
};

}  // namespace Gui
