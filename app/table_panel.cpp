/*
 * Builds the preview panel: a TableContainer over a paged store, a Close button, a page slider and
 * a page label. The table reports its last page to setLastPage(), which sets the slider's range
 * and visibility; slider moves go to onSliderMoved(), which turns the table's page and relabels.
 * MetadataDisplayDialog owns the panel, hides on Close and empties the table whenever a shown
 * dialog is hidden. KeyboardShortcutsDialog lays out three name and description label pairs in a
 * group around the dialog's midline.
 */
#include "app/table_panel.h"

#include "app/panel_background.h"
#include "app/table.h"
#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"
#include "gui/widgets/slider.h"

#include <cmath>
#include <cstring>

namespace FXR {

namespace {

// These give the store its shape: at most 50 × 70,000 = 3,500,000 rows of up to 350 columns.
constexpr int kRowsPerPage = 50;
constexpr int kColumnsPerPage = 350;
constexpr int kPageCount = 70000;
constexpr uint8_t kLeftArrow = 128;
constexpr uint8_t kRightArrow = 130;
// Pixels scrolled per arrow press.
constexpr int32_t kArrowScroll = 50;
// The texts the key mapper gives Page Up and Page Down (U+F72C, U+F72D in UTF-8).
constexpr const char* kPageUpText = "\xEF\x9C\xAC";
constexpr const char* kPageDownText = "\xEF\x9C\xAD";

// Page Up and Page Down are command keys that carry a text: a text key with that text is
// neither.
bool keyTextIs(const Gui::KeyEvent::KeyInfo& key, const char* text) {
    // strncmp stops at the end of the text array, and the fourth byte must end the string, so only
    // the exact three-byte text matches.
    return key.isCommandKey != 0 && std::strncmp(key.text, text, sizeof key.text) == 0 && key.text[3] == '\0';
}

}  // namespace

// ---- TablePanel ----

TablePanel::TablePanel(Gui::Object* dialog) : GuiComponents::Panel(dialog) {
    name_ = "FXR Table Panel";
    // Drawn without its offscreen image, the panel still keeps its children inside it.
    setClipChildren(true);
    container_ = std::make_unique<TableContainer>(this, 100, 100, true, kRowsPerPage, kColumnsPerPage, kPageCount);
    container_->setCoverHeight(0);
    // The slider range follows the table as it reports later pages.
    container_->table()->lastPageChanged.connect([this](unsigned page) { setLastPage(page); });
    close_ = std::make_unique<Gui::Button>(this);
    close_->setText("Close");
    close_->setHighlighted(true);
    close_->fitToContent();
    // Keeps the fitted height but gives the button a fixed width of 100.
    close_->setSize(100, close_->height());
    close_->clicked.connect([this](Gui::Control&) { closeRequested(); });
    slider_ = std::make_unique<Gui::Slider>(this, Gui::Slider::Horizontal, false);
    // Hidden with an empty range until setLastPage() reports more than one page.
    slider_->setVisible(false);
    slider_->setRange(0, 0);
    slider_->valueChanged.connect([this](Gui::Object&, int value, bool) { onSliderMoved(value); });
    pageLabel_ = std::make_unique<Gui::Label>(this);
    pageLabel_->setText("Page 0/0");
    pageLabel_->fitToText();
    pageLabel_->setVisible(true);
}

// The children are destroyed in reverse order of creation, before the base Panel destructor runs.
TablePanel::~TablePanel() {
    pageLabel_.reset();
    slider_.reset();
    close_.reset();
    container_.reset();
}

Table* TablePanel::table() const { return container_->table(); }

void TablePanel::setLastPage(unsigned lastPage) {
    slider_->setRange(0, static_cast<int32_t>(lastPage));
    // A last page of 0 means one page: the slider hides, which also turns the page and arrow keys
    // off.
    slider_->setVisible(lastPage != 0);
    lastPage_ = static_cast<int32_t>(lastPage);
    updatePageLabel();
}

void TablePanel::onSliderMoved(int32_t value) {
    // A negative value is taken as page 0.
    table()->setPage(static_cast<unsigned>(value < 0 ? 0 : value));
    updatePageLabel();
}

void TablePanel::updatePageLabel() {
    // A slider at 2 with a last page of 4 reads "Page 3/5".
    pageLabel_->setText("Page " + std::to_string(slider_->value() + 1) + "/" + std::to_string(lastPage_ + 1));
    pageLabel_->fitToText();
    placePageLabel();
}

void TablePanel::keyDownEvent(Gui::KeyEvent& event) {
    // A single page ignores every key; the keys are not passed on to the children.
    if (!slider_->isVisible()) return;
    const Gui::KeyEvent::KeyInfo key = event.key();
    if (keyTextIs(key, kPageUpText)) {
        // Both steps are bounded, so the value stays within 0..lastPage_.
        if (slider_->value() > 0) slider_->setValue(slider_->value() - 1);
    } else if (keyTextIs(key, kPageDownText)) {
        if (slider_->value() < lastPage_) slider_->setValue(slider_->value() + 1);
    } else if (key.command() == kLeftArrow) {
        table()->scrollHorizontally(-kArrowScroll);
    } else if (key.command() == kRightArrow) {
        table()->scrollHorizontally(kArrowScroll);
    }
}

void TablePanel::doResize(int32_t width, int32_t height) {
    GuiComponents::Panel::doResize(width, height);
    // The button height b sizes the bottom strip: with height 600 and b 20 the container is 560
    // tall, Close sits at y 570 and the slider, a quarter of the width and 40 tall, at y 576.
    const int32_t b = close_->height();
    container_->setPosition(0, 0, false);
    container_->setSize(width_, height_ - 2 * b);
    close_->setPosition(width_ - close_->width() - 20, static_cast<int32_t>(std::trunc(height_ - 1.5 * b)), false);
    slider_->setSize(width_ / 4, 2 * b);
    slider_->setPosition((width_ - slider_->width()) / 2, static_cast<int32_t>(std::trunc(height_ - 1.2 * b)), false);
    placePageLabel();
}

void TablePanel::placePageLabel() {
    // Right of the slider, centred on its groove and handle (the slider's top 15 rows), so the
    // handle never covers the label.
    constexpr int32_t kSliderDrawnHeight = 15;
    // A label 13 high sits (15 - 13) / 2 = 1 below the slider's top, 12 pixels right of it.
    pageLabel_->setPosition(slider_->x(false) + slider_->width() + 12,
                            slider_->y(false) + (kSliderDrawnHeight - pageLabel_->height()) / 2, false);
}

void TablePanel::drawEvent() { fillPanelBackground(*this); }

// ---- MetadataDisplayDialog ----

MetadataDisplayDialog::MetadataDisplayDialog(Gui::Object* parent) : Gui::Dialog(parent) {
    name_ = "FXR Single file extraction preview";
    setTitle(title_);
    panel_ = std::make_unique<TablePanel>(this);
    // Hiding through setVisible() also empties the table.
    panel_->closeRequested.connect([this] { hide(); });
    setSize(1000, 800);
}

MetadataDisplayDialog::~MetadataDisplayDialog() { panel_.reset(); }

void MetadataDisplayDialog::setVisible(bool visible) {
    // Read before the base call changes the visibility: only a shown-to-hidden change counts.
    const bool closes = isVisible() && !visible;
    Gui::Dialog::setVisible(visible);
    if (!closes || !panel_) return;
    Table& table = *panel_->table();
    // An empty table that holds no page memory is left alone.
    if (table.rowCount() > 0 || table.pageStore().memoryBytes() > 0) table.clear();
}

void MetadataDisplayDialog::setSubtitle(const std::string& subtitle) {
    subtitle_ = subtitle;
    // Redraws only once the dialog has a window.
    if (window() != nullptr) update();
}

void MetadataDisplayDialog::doResize(int32_t width, int32_t height) {
    Gui::Dialog::doResize(width, height);
    // Insets the panel 10 pixels at the left and 40 at the top, below the title bar.
    panel_->setSize(width_ - 25, height_ - 50);
    panel_->setPosition(10, 40, false);
}

void MetadataDisplayDialog::beginDraw() {
    Gui::Dialog::beginDraw();
    Gui::Font* font = window() != nullptr ? window()->dialogTitleFont() : nullptr;
    if (font == nullptr) return;
    Gui::BlendedDraw state;
    // The subtitle starts after the title, a space and 26 more pixels; y centres the font in the
    // title bar, one pixel lower.
    const int32_t x = font->textWidth(title()) + font->textWidth(" ") + 26;
    const int32_t y = (titleHeight() - font->size()) / 2 + 1;
    font->drawText(x, y, " - " + subtitle_, 255, 255, 255);
}

// ---- KeyboardShortcutsDialog ----

KeyboardShortcutsDialog::KeyboardShortcutsDialog(Gui::Object* parent) : Gui::Dialog(parent) {
    name_ = "FXR Keyboard Shortcuts";
    setTitle("Keyboard Shortcuts");
    group_ = std::make_unique<Gui::Group>(this, 2);
    group_->setTitle("Browsers", 255, 255, 255);
    // doResize() places exactly three rows by index, so this table must keep three entries.
    static const char* const rows[3][2] = {
        {"Open folder including all subfolders", "Option key + left mouse button double click"},
        {"Rescan folder", "Option key + open/close a folder"},
        {"In-browser navigation", "Arrow keys"},
    };
    for (const auto& row : rows) {
        auto name = std::make_unique<Gui::Label>(group_.get());
        name->setColor(static_cast<int32_t>(0x919191FFu));
        name->setText(row[0]);
        name->fitToText();
        names_.push_back(std::move(name));
        auto description = std::make_unique<Gui::Label>(group_.get());
        description->setColor(static_cast<int32_t>(0xD7D7D7FFu));
        description->setText(row[1]);
        description->fitToText();
        descriptions_.push_back(std::move(description));
    }
    setSize(700, 500);
}

KeyboardShortcutsDialog::~KeyboardShortcutsDialog() {
    // The labels go before the group they were created in.
    descriptions_.clear();
    names_.clear();
    group_.reset();
}

void KeyboardShortcutsDialog::setVisible(bool visible) {
    Gui::Dialog::setVisible(visible);
    if (window() != nullptr) update();
}

void KeyboardShortcutsDialog::doResize(int32_t width, int32_t height) {
    Gui::Dialog::doResize(width, height);
    const int32_t m = width_ / 2;
    const int32_t h1 = names_[0]->height();
    // Rows step by the first name's height plus 10: with h1 16 they sit at 16, 42 and 68.
    const int32_t rowY[3] = {16, h1 + 26, 2 * h1 + 36};
    for (std::size_t i = 0; i < 3; ++i) {
        // Names end 10 pixels left of the midline; descriptions start 10 pixels right of it.
        names_[i]->setPosition(m - 10 - names_[i]->width(), rowY[i], false);
        descriptions_[i]->setPosition(m + 10, rowY[i], false);
    }
    group_->setPosition(16, 64, false);
    // The group reaches 20 pixels below the last description.
    group_->setSize(width_ - 32, rowY[2] + descriptions_[2]->height() + 20);
}

}  // namespace FXR
