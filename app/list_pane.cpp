/*
 * Draws one page of log entries: a header band, striped rows with a date, a level icon and a
 * shortened message, and a details box opened by pressing a row. setPage replaces the page and
 * redraws. drawEvent fills the background, builds or reuses each row's cache (date text and width,
 * then the message elided to the current column width) and places the columns from the widest date
 * seen so far. The details box's Ok is the only thing that clears the highlighted row.
 */
#include "app/list_pane.h"

#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"

#include "gpu/scoped_guards.h"

#include <GL/glew.h>

#include <algorithm>
#include <ctime>

namespace {

// Indexed by logLevelIndex, so levels 0 and 4 share the error icons. Small icon 1 also sets the
// header's column spacing.
constexpr std::array<const char*, 5> kSmallIcons = {"IconErrorSmall", "IconInfoSmall", "IconSuccessSmall",
                                                    "IconWarningSmall", "IconErrorSmall"};
constexpr std::array<const char*, 5> kLargeIcons = {"IconErrorLarge", "IconInfoLarge", "IconSuccessLarge",
                                                    "IconWarningLarge", "IconErrorLarge"};
// Byte width of each line in the details box. detailLines reserves one extra byte per piece for
// the newlines.
constexpr size_t kDetailLineBytes = 80;

}  // namespace

ListPane::ListPane(Gui::Object* parent) : Gui::Object(parent, -1) {
    name_ = "ListPane";
    // With no window, or a resource registry that is not a KelmResource, every font and icon
    // pointer stays null.
    if (Gui::Window* w = window()) {
        if (auto* registry = dynamic_cast<Gui::KelmResource*>(w->resources())) {
            rowFont_ = registry->font("Font10");
            headerFont_ = registry->font("Font10Bold");
            emptyFont_ = registry->font("Font14");
            for (size_t i = 0; i < kSmallIcons.size(); ++i) {
                smallIcons_[i] = registry->image(kSmallIcons[i]);
                largeIcons_[i] = registry->image(kLargeIcons[i]);
            }
        }
    }
    // A hidden label used only to shorten row texts. It uses the row font so that its widths match
    // the drawn text.
    elider_ = std::make_unique<Gui::Label>(this);
    elider_->setVisible(false);
    elider_->setFont(rowFont_);
    // Parented to the window rather than the pane.
    detailsBox_ = std::make_unique<Gui::GuiMessageBox>(window(), false);
    detailsBox_->setVisible(false);
    // Ok clears the highlight and redraws. setPage leaves selected_ as it is.
    detailsBox_->ok.connect([this] {
        selected_ = -1;
        update();
    });
    setClipChildren(true);
}

ListPane::~ListPane() {
    // The box and the label are released explicitly in the destructor body, while the pane is
    // still whole.
    detailsBox_.reset();
    elider_.reset();
}

void ListPane::setPage(int first, std::vector<LogEntryRef> entries) {
    first_ = first;
    entries_ = std::move(entries);
    update();
}

std::string ListPane::dateText(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char buffer[128] = {};
    // A time that localtime_r cannot convert gives an empty date.
    if (::localtime_r(&t, &local) == nullptr) return {};
    // strftime returns 0 when the text does not fit in 128 bytes, which also gives an empty
    // string.
    const size_t n = std::strftime(buffer, sizeof buffer, "%x   %X", &local);
    return std::string(buffer, n);
}

std::string ListPane::detailLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / kDetailLineBytes + 1);
    std::string_view rest(text);
    while (!rest.empty()) {
        // A zero cut happens when the remainder starts with a sequence longer than the remainder
        // itself. Taking those bytes as they are keeps the loop moving.
        size_t cut = utf8CutLength(rest, kDetailLineBytes);
        if (cut == 0) cut = std::min(rest.size(), kDetailLineBytes);
        out.append(rest.substr(0, cut));
        out += '\n';
        rest.remove_prefix(cut);
    }
    return out;
}

std::string ListPane::rowText(size_t row) const { return row < rows_.size() ? rows_[row].text : std::string(); }

ListPane::RowCache& ListPane::rowCache(size_t row) {
    // Grows the cache vector to cover the row; row must be below entries_.size().
    if (rows_.size() <= row) rows_.resize(row + 1);
    RowCache& cache = rows_[row];
    // The shared entry pointers are compared. A different entry at this row recomputes the date
    // and sets width to -1, which forces a fresh elide.
    if (cache.entry != entries_[row]) {
        cache.entry = entries_[row];
        cache.width = -1;
        cache.date = dateText(cache.entry->time);
        cache.dateWidth = rowFont_ != nullptr ? rowFont_->textWidth(cache.date) : 0;
    }
    return cache;
}

void ListPane::elideRow(RowCache& cache, int32_t textWidth) {
    // The message is shortened again only when the column width differs from the last width used
    // for this entry.
    if (cache.width == textWidth) return;
    cache.width = textWidth;
    cache.text = cache.entry->displayText();
    // The label takes the column width, and elideText shortens cache.text to fit it.
    elider_->setSize(textWidth, elider_->height());
    elider_->elideText(cache.text);
}

void ListPane::showDetails(const LogEntry& entry) {
    std::string detail;
    // The details text is the error message followed by the exception text, each included only
    // when present.
    if (entry.error.isError) detail = entry.error.message;
    if (entry.hasException) detail += entry.exceptionText;
    detailsBox_->showMessage("Notification Details", detailLines(entry.text), detail,
                             largeIcons_[static_cast<size_t>(logLevelIndex(entry.level))], "Ok");
}

void ListPane::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Object::mousePressEvent(event);
    const int32_t left = x(true);
    const int32_t top = y(true);
    // Presses outside the pane's absolute rectangle are ignored, and so are presses on the header;
    // the edges count as inside.
    if (event.x() < left || event.x() > left + width() || event.y() < top || event.y() > top + height()) return;
    if (event.y() - top < headerHeight) return;
    // With a 25-pixel header and 22-pixel rows, a press at top + 60 gives (60 - 25) / 22 = 1, the
    // second row.
    const int32_t row = (event.y() - top - headerHeight) / rowHeight;
    // Only rows that hold an entry respond; presses on the empty stripes below fall through.
    if (row >= static_cast<int32_t>(entries_.size())) return;
    // Taking part keeps the log window from starting a drag under the details box.
    event.addParticipant(this);
    event.accept();
    selected_ = row;
    showDetails(*entries_[static_cast<size_t>(row)]);
}

void ListPane::drawEvent() {
    Gui::BlendedDraw state;
    const int32_t w = width();
    {
        // Opaque bands replace what is below them whether blended or not; unblended they
        // cost the renderer no read of the target.
        GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Blending is turned off only when the current colour is fully opaque. The attrib guard
        // restores the blend state when the block ends.
        glGetFloatv(GL_CURRENT_COLOR, current);
        pylon::scoped_attrib opaque(GL_COLOR_BUFFER_BIT);
        if (current[3] >= 1.0f) glDisable(GL_BLEND);
        Gui::fillRect(0, 0, w, headerHeight, 41, 41, 41);
        // Enough stripes to cover the area below the header, a partial last row included: a height
        // of 80 gives (22 + 80 - 25 - 1) / 22 = 3 stripes.
        const int32_t rows = (rowHeight + height() - headerHeight - 1) / rowHeight;
        for (int32_t i = 0; i < rows; ++i) {
            // The stripe colour follows the page's first index, so each stripe stays tied to an
            // entry position as pages change.
            const uint8_t grey = ((i + first_) & 1) != 0 ? 37 : 32;
            Gui::fillRect(0, headerHeight + i * rowHeight, w, rowHeight, grey, grey, grey);
        }
    }
    if (entries_.empty()) {
        // An empty page drops every row cache and resets the date column width to -1.
        rows_.clear();
        dateMax_ = -1;
        if (emptyFont_ != nullptr) {
            const std::string text = "No Notifications";
            emptyFont_->drawText((w - emptyFont_->textWidth(text)) / 2, (height() - emptyFont_->size()) / 2, text,
                                 150, 150, 150);
        }
        return;
    }
    if (rowFont_ == nullptr) return;
    // Text is centred vertically in the row and raised by one pixel.
    const int32_t textY = (rowHeight - rowFont_->size()) / 2 - 1;
    int32_t y = headerHeight;
    int32_t dateMax = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const LogEntry& entry = *entries_[i];
        const bool highlighted = static_cast<int32_t>(i) == selected_;
        Gui::Png* icon = smallIcons_[static_cast<size_t>(logLevelIndex(entry.level))];
        const int32_t iconWidth = icon != nullptr ? icon->width() : 0;
        const int32_t iconHeight = icon != nullptr ? icon->height() : 0;
        // The message column depends on the widest date so far, so the date is known first.
        RowCache& cache = rowCache(i);
        dateMax = std::max(dateMax, cache.dateWidth);
        // With a 90-pixel date and a 16-pixel icon, the message starts at 90 + 32 + 8 + 20 = 150.
        const int32_t textX = dateMax + 32 + iconWidth / 2 + 20;
        elideRow(cache, w - textX - 10);
        if (highlighted)
            rowFont_->drawTextWithShadow(12, y + textY, cache.date, 0, 151, 242);
        else
            rowFont_->drawTextWithShadow(12, y + textY, cache.date, 255, 255, 255);
        // Only the left half of the icon image is drawn, so the icon takes iconWidth / 2 pixels on
        // screen.
        if (icon != nullptr) icon->drawRegionAt(dateMax + 32, y + (rowHeight - iconHeight) / 2, 0, 0, iconWidth / 2, iconHeight);
        if (highlighted)
            rowFont_->drawTextWithShadow(textX, y + textY, cache.text, 0, 135, 217);
        else
            rowFont_->drawTextWithShadow(textX, y + textY, cache.text, 180, 180, 180);
        y += rowHeight;
    }
    // Stored for dateColumnWidth only after every row has been drawn.
    dateMax_ = dateMax;
    if (headerFont_ != nullptr) {
        const int32_t headerY = (headerHeight - headerFont_->size()) / 2 - 1;
        Gui::Png* info = smallIcons_[1];
        const int32_t infoWidth = info != nullptr ? info->width() : 0;
        headerFont_->drawText(12, headerY, "Date & Time", 255, 255, 255);
        // The header captions use the final dateMax of the page.
        headerFont_->drawText(dateMax + 24, headerY, "Type", 255, 255, 255);
        headerFont_->drawText(infoWidth / 2 + dateMax + 52, headerY, "Message", 255, 255, 255);
    }
}
