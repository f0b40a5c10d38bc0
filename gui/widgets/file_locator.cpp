/*
 * Holds the path field's byte filter and the path locator itself. The locator builds its field and
 * button and wires the field's signals to commit and discardEdit and the button to browse. Two
 * paths are kept: path_ is the committed one, and the field's text is what the user sees and
 * edits. Focusing the field takes the window's keyboard grab; commit, discardEdit and the
 * destructor release it.
 */
#include "gui/widgets/file_locator.h"

#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/button.h"

#include <cstdio>

FileTextField::FileTextField(Gui::Object* parent) : Gui::TextField(parent) {}

FileTextField::~FileTextField() = default;

bool FileTextField::acceptsText(const std::string& candidate) {
    // An empty candidate passes. "a\nb" is refused because the line break is byte 10, while UTF-8
    // bytes of 128 and up pass.
    for (const char c : candidate) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

namespace Gui {

FileLocator::FileLocator(Object* parent) : Control(parent, -1) {
    name_ = "File Locator";
    Window* w = window();
    if (w != nullptr) image_ = w->textFieldImage();
    field_ = std::make_unique<FileTextField>(this);
    field_->setEditable(true);
    field_->setDrawBackground(false);
    button_ = std::make_unique<Button>(this);
    if (w != nullptr) button_->setImage(w->fileLocatorButtonImage());
    button_->setImageStates(0x11);
    button_->fitToContent();

    field_->focused.connect([this](TextField&) {
        // The keyboard grab lets keys reach the locator until a commit or a discard releases it.
        if (Window* win = window()) win->grabInput(this, Window::GrabKeyboard);
    });
    field_->returnPressed.connect([this](TextField&) { commit(); });
    field_->focusLost.connect([this](TextField&) { commit(); });
    // Connected before the forwarding slot below: slots connected without a group run in
    // connection order, so the path is committed, and pathChanged emitted, before tabPressed.
    field_->tabPressed.connect([this](TextField&, bool) { commit(); });
    field_->tabPressed.connect([this](TextField&, bool shift) { tabPressed(*this, shift); });
    field_->escapePressed.connect([this](TextField&) { discardEdit(); });
    button_->clicked.connect([this](Control&) { browse(); });
}

FileLocator::~FileLocator() {
    releaseGrab();
    // The field goes before the locator's signals: its focusLost must find nothing to do.
    field_.reset();
    button_.reset();
}

void FileLocator::releaseGrab() {
    if (Window* w = window()) w->releaseInput(this);
}

void FileLocator::setPath(const std::string& path, const std::string& displayText) {
    path_ = path;
    field_->setText(displayText.empty() ? path : displayText);
}

void FileLocator::setEnabled(bool enabled) {
    enabled_ = enabled;
    field_->setEditable(enabled);
    button_->setEnabled(enabled);
}

void FileLocator::setBrowseButton(bool enabled, bool visible) {
    button_->setEnabled(enabled);
    button_->setVisible(visible);
    doResize(width(), height());
}

bool FileLocator::hasFocus() const { return field_->hasFocus(); }

void FileLocator::fitToImage() {
    if (image_ != nullptr) setSize(image_->width(), image_->height());
}

int32_t FileLocator::imageHeight() const { return image_ != nullptr ? image_->height() : 0; }

void FileLocator::setHighlighted(bool on) { field_->setTextColor(on ? 0x0097f2ffu : 0xffffffffu); }

void FileLocator::focusAndSelectAll() { field_->focusAndSelectAll(); }

void FileLocator::commit() {
    // The grab and the focus are given up before the comparison, so they end even when nothing
    // changed.
    releaseGrab();
    field_->setFocus(false);
    const std::string text = field_->text();
    if (text == path_) return;
    path_ = text;
    pathChanged(*this, path_);
}

void FileLocator::discardEdit() {
    // The field shows path_ again, not any display text given to setPath.
    releaseGrab();
    field_->setFocus(false);
    field_->setText(path_);
}

void FileLocator::browse() {
    if (!enabled_) return;
    std::string start = path_;
    // With no handlers the optional is empty and the start stays the committed path; otherwise the
    // last handler's answer is used.
    if (boost::optional<std::string> answer = preselectionRequested(*this, path_)) start = *answer;
    std::printf("preselection -> %s\n", start.c_str());
    std::fflush(stdout);
    Window* w = window();
    if (w == nullptr) return;
    // Filters apply only in file mode; folder mode passes an empty list.
    const std::vector<std::string> filters = mode_ == ChooseFile ? filters_ : std::vector<std::string>{};
    const std::vector<std::string> chosen = w->fileDialog("Open", false, start, filters, false, mode_ == ChooseDirectory, "");
    // A cancelled dialog returns no paths; otherwise only the first path is used.
    if (chosen.empty()) return;
    // path_ is stored even when it equals the field's text, so such a choice is committed without
    // a signal.
    path_ = chosen.front();
    if (field_->text() == path_) return;
    field_->setText(path_);
    pathChanged(*this, path_);
}

void FileLocator::onTreeDragOver(int32_t, int32_t, Tree*, const std::vector<TreeItem*>&) {}

void FileLocator::onTreeItemsDropped(int32_t x, int32_t y, Tree* tree, const std::vector<TreeItem*>& items) {
    // Left and top edges are inclusive, right and bottom exclusive.
    if (x < x_ || x >= x_ + width_ || y < y_ || y >= y_ + height_) return;
    itemsDropped(*this, tree, items);
}

void FileLocator::doResize(int32_t width, int32_t height) {
    Control::doResize(width, height);
    const int32_t w = this->width();
    const int32_t h = this->height();
    const int32_t buttonWidth = button_->width();
    field_->setPosition(0, 0, false);
    // A width of 300, a height of 24 and a 20 by 20 button give a field 275 wide and the button at
    // (278, 2); with the button hidden the field is 295 wide.
    field_->setSize(button_->isVisible() ? w - 25 : w - 25 + buttonWidth, h);
    button_->setPosition(w - buttonWidth - 2, (h - button_->height()) / 2, false);
}

void FileLocator::drawEvent() {
    if (image_ == nullptr || !image_->isValid()) return;
    BlendedDraw state;
    image_->drawNineSlice(0, 0, width(), height(), 0, 0, image_->width(), image_->height(), 6, 6, 6, 6);
}

}  // namespace Gui
