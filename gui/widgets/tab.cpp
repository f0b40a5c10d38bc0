/*
 * Keeps the tab bar's entries and turns mouse input into selection, close and add requests.
 * entries_ holds the real tabs in order, then the "+" entry when showAddTab_ is set, so real tabs
 * are indices 0 to realTabCount() - 1. Every change to entries_ ends in sumWidths, which
 * recomputes totalWidth_ and clears the hover; relayout also re-applies the size so that doResize
 * shows and places only the current page. Mouse moves set hover_ and hoverClose_, and handlePress
 * acts on those values, so a press uses the tab found by the last move.
 */
#include "gui/widgets/tab.h"

#include "gpu/scoped_guards.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/widget_drawing.h"

#include <GL/glew.h>

#include <algorithm>

namespace Gui {

Tab::Tab(Object* parent, bool showAddTab, bool closable)
        : Control(parent, -1), showAddTab_(showAddTab), closable_(closable) {
    name_ = "Tab";
    if (Window* w = window()) {
        tabImage_ = w->tabImage();
        closeImage_ = w->tabCloseImage();
        font_ = w->defaultFont();
    }
    if (showAddTab_) {
        auto add = std::make_unique<Entry>();
        add->title = "+";
        add->textWidth = titleWidth(add->title);
        add->width = add->textWidth + 26;
        entries_.push_back(std::move(add));
        // The constructor sets the total directly instead of calling relayout, since the "+" entry
        // is the only one.
        totalWidth_ = entries_.back()->width;
    }
}

Tab::~Tab() = default;

int32_t Tab::titleWidth(const std::string& title) const {
    return font_ != nullptr ? font_->textWidth(title) : 0;
}

void Tab::addTab(const std::string& title, Object* page) {
    if (page == nullptr) return;
    auto entry = std::make_unique<Entry>();
    entry->title = title;
    entry->page = page;
    // The scoped_connection lives in the entry, so erasing the entry disconnects it. The page is
    // looked up again because earlier erasures shift indices, and only the widths are summed: no
    // pageSelected and no setSize.
    entry->pageDestroyed = page->connectDestroyed([this](Object* gone) {
        const int32_t index = indexOf(gone);
        if (index < 0) return;
        eraseTab(index);
        sumWidths();
    });
    entry->textWidth = titleWidth(title);
    // Closable tabs get 8 more pixels for the close mark: a title 40 pixels wide gives 100, or 92
    // without the mark.
    entry->width = entry->textWidth + (closable_ ? 60 : 52);
    // The "+" entry always stays last.
    const auto at = showAddTab_ ? entries_.end() - 1 : entries_.end();
    entries_.insert(at, std::move(entry));
    relayout();
    // current_ starts at 0, so the first real tab becomes current; relayout has already run, so
    // doResize has shown its page.
    if (realTabCount() == 1) pageSelected(page);
}

void Tab::removeTab(Object* page) {
    const int32_t index = indexOf(page);
    if (index < 0) return;
    if (eraseTab(index) && realTabCount() > 0) pageSelected(entries_[static_cast<size_t>(current_)]->page);
    relayout();
}

// Example with tabs A B C: erasing current C (index 2 of 3) moves current_ to 1 (B), and erasing
// current A leaves it at 0, now B. Erasing index 0 while C is current moves current_ from 2 to 1.
// After the only tab goes, currentPage yields null.
bool Tab::eraseTab(int32_t index) {
    const int32_t before = realTabCount();
    entries_.erase(entries_.begin() + index);
    if (index == current_) {
        if (index == before - 1 && before > 1) --current_;
        return true;
    }
    if (index < current_) --current_;
    return false;
}

void Tab::selectPage(Object* page) {
    const int32_t index = indexOf(page);
    if (index < 0) return;
    current_ = index;
    pageSelected(page);
    // Re-applying the same size lets doResize show the newly current page and hide the rest.
    setSize(width_, height_);
    update();
}

Object* Tab::currentPage() const {
    if (current_ < 0 || current_ >= static_cast<int32_t>(entries_.size())) return nullptr;
    return entries_[static_cast<size_t>(current_)]->page;
}

int32_t Tab::indexOf(Object* page) const {
    if (page == nullptr) return -1;
    for (int32_t i = 0; i < realTabCount(); ++i)
        if (entries_[static_cast<size_t>(i)]->page == page) return i;
    return -1;
}

void Tab::setTabEnabled(int32_t index, bool enabled) {
    // The "+" entry's index is accepted too; handlePress ignores a disabled "+".
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return;
    entries_[static_cast<size_t>(index)]->enabled = enabled;
}

bool Tab::isTabEnabled(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
    return entries_[static_cast<size_t>(index)]->enabled;
}

// Example: width_ 300 and totalWidth_ 200 give 50 when centred and 100 when right-aligned; with
// tab widths 92 and 100, tab 2 then starts at 242 when centred. Indices past the end give the
// right end of all tabs.
int32_t Tab::tabX(int32_t index) const {
    int32_t x = 0;
    if (alignment_ == Centred) x = (width_ - totalWidth_) / 2;
    if (alignment_ == Right) x = width_ - totalWidth_;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(entries_.size()); ++i)
        x += entries_[static_cast<size_t>(i)]->width;
    return x;
}

void Tab::relayout() {
    sumWidths();
    setSize(width_, height_);
}

void Tab::sumWidths() {
    totalWidth_ = 0;
    for (const auto& entry : entries_) totalWidth_ += entry->width;
    hover_ = -1;
}

void Tab::doResize(int32_t width, int32_t height) {
    Control::doResize(width, height);
    int32_t count = 0;
    for (const auto& entry : entries_) {
        // Only entries with a page are counted, so count matches current_ because the "+" entry is
        // last.
        if (entry->page == nullptr) continue;
        const bool current = count == current_;
        entry->page->setVisible(current);
        if (current) {
            entry->page->setPosition(2, kTabHeight + 2, false);
            entry->page->setSize(width_ - 4, height_ - kTabHeight - 4);
        }
        ++count;
    }
}

void Tab::mouseMoveEvent(MouseEvent& event) {
    Control::mouseMoveEvent(event);
    const int32_t old = hover_;
    hover_ = -1;
    hoverClose_ = false;
    // Both coordinates are widened to 64 bits before the bar's origin is subtracted.
    const int64_t localX = int64_t{event.x()} - x_;
    const int64_t localY = int64_t{event.y()} - y_;
    // Only the tab strip counts, edges included, and it is cut short when the bar is lower than
    // kTabHeight.
    if (localX >= 0 && localX <= width_ && localY >= 0 && localY <= std::min(kTabHeight, height_)) {
        int64_t right = tabX(0);
        for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i) {
            right += entries_[static_cast<size_t>(i)]->width;
            // The first tab whose right edge reaches localX wins. With widths 92 and 100 and left
            // alignment, 92 hits tab 0, 93 hits tab 1 and 193 hits nothing. Points left of a
            // centred strip fall on tab 0.
            if (right >= localX) {
                hover_ = i;
                break;
            }
        }
    }
    if (hover_ >= 0 && closable_ && closeImage_ != nullptr && entries_[static_cast<size_t>(hover_)]->page != nullptr) {
        const int64_t markX = tabX(hover_) + 4;
        // The close image holds two marks side by side, normal and hovered, so one mark is half
        // its width.
        const int32_t markWidth = closeImage_->width() / 2;
        const int32_t markHeight = closeImage_->height();
        hoverClose_ = localX >= markX && localX <= markX + markWidth && localY >= (kTabHeight - markHeight) / 2 &&
                      localY <= (markHeight + kTabHeight) / 2;
    }
    if (hover_ != old) update();
}

void Tab::mousePressEvent(MouseEvent& event) {
    Control::mousePressEvent(event);
    handlePress(event);
}

void Tab::mouseDoublePressEvent(MouseEvent& event) {
    Control::mouseDoublePressEvent(event);
    handlePress(event);
}

void Tab::handlePress(MouseEvent& event) {
    const int64_t localX = int64_t{event.x()} - x_;
    const int64_t localY = int64_t{event.y()} - y_;
    // The whole rectangle counts, edges and page area included.
    if (localX < 0 || localX > width_ || localY < 0 || localY > height_) return;
    event.addParticipant(this);
    event.accept();
    if (hover_ >= 0 && hover_ < static_cast<int32_t>(entries_.size())) {
        Entry& entry = *entries_[static_cast<size_t>(hover_)];
        // The close mark is checked before enabled, so a disabled tab's mark still emits
        // closeRequested.
        if (hoverClose_) {
            closeRequested(entry.page);
        } else if (entry.enabled && entry.page != nullptr) {
            current_ = hover_;
            pageSelected(entry.page);
            setSize(width_, height_);
        } else if (entry.enabled && entry.page == nullptr) {
            addRequested();
        }
    }
    update();
}

void Tab::drawEvent() {
    if (tabImage_ == nullptr || !tabImage_->isValid()) return;
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    const int32_t imageWidth = tabImage_->width();
    const int32_t imageHeight = tabImage_->height();
    // The frame uses the image below row 26 with 4-pixel borders. Tabs are drawn 26 high from y 0,
    // so they cover the frame's top 2 pixels.
    tabImage_->drawNineSlice(0, kTabHeight, width_, height_ - kTabHeight, 0, 26, imageWidth, imageHeight - 26, 4, 4,
                             4, 4);
    int32_t x = tabX(0);
    for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i) {
        const Entry& entry = *entries_[static_cast<size_t>(i)];
        // The top row of the image holds 10-column cells, and the current tab's cell starts at 10.
        // Tabs after the first skip one column and use a 1-pixel left border: tab 0 when current
        // reads columns 10 to 19, and tab 2 when not current reads 1 to 9.
        const int32_t sourceX = (i == current_ ? 10 : 0) + (i > 0 ? 1 : 0);
        const int32_t sourceWidth = i > 0 ? 9 : 10;
        tabImage_->drawNineSlice(x, 0, entry.width, 26, sourceX, 0, sourceWidth, 26, i == 0 ? 2 : 1, 2, 2, 2);
        if (font_ != nullptr && !entry.title.empty()) {
            const uint8_t grey = i == current_ ? 215 : (entry.enabled ? 145 : 80);
            // Titles are centred across the tab width and vertically within kTabHeight by font
            // size.
            font_->drawText(x + (entry.width - entry.textWidth) / 2, (kTabHeight - font_->size()) / 2, entry.title,
                            grey, grey, grey);
        }
        if (i == hover_ && closable_ && closeImage_ != nullptr && closeImage_->isValid() && entry.page != nullptr) {
            pylon::scoped_color colour;
            // The close mark is half transparent on tabs that are not current.
            glColor4f(1.0f, 1.0f, 1.0f, i == current_ ? 1.0f : 0.5f);
            const int32_t half = closeImage_->width() / 2;
            closeImage_->drawRegionAt(x + 4, (kTabHeight - closeImage_->height()) / 2, hoverClose_ ? half : 0, 0, half,
                                      closeImage_->height());
        }
        x += entry.width;
    }
}

}  // namespace Gui
