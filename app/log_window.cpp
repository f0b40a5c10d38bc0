/*
 * Shows the log store in a resizable dialog over the main window. Toggles, the search field and
 * the scroll bar each call refresh, which builds a LogFilter, sizes the scroll bar from the match
 * count and asks the store for one page, newest first. The store's changed may fire on any thread,
 * so it only queues a refresh on the GUI thread through refreshSoon, which a shared flag collapses
 * to one pending run. Export takes a snapshot of every stored entry and writes it as tab-separated
 * lines.
 */
#include "app/log_window.h"

#include "app/list_pane.h"
#include "gui/core/gui_dispatcher.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/group.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/save_dialog.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "platform/file_replace.h"

#include "gpu/scoped_guards.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// Indexed by level; level 0 gets no toggle, so its slot is null.
constexpr std::array<const char*, 5> kToggleIcons = {nullptr, "IconInfoSmall", "IconSuccessSmall",
                                                     "IconWarningSmall", "IconErrorSmall"};
constexpr int32_t kMinWidth = 500;
constexpr int32_t kMinHeight = 400;

// Null when the object is in no window or the window's resources are not a KelmResource.
Gui::KelmResource* registryOf(Gui::Object& object) {
    Gui::Window* w = object.window();
    return w != nullptr ? dynamic_cast<Gui::KelmResource*>(w->resources()) : nullptr;
}

Gui::Png* imageOf(Gui::Object& object, const char* name) {
    Gui::KelmResource* registry = registryOf(object);
    return registry != nullptr ? registry->image(name) : nullptr;
}

// Local date and time in the locale's "%x %X" form; empty when localtime_r fails or strftime
// reports no fit by returning 0.
std::string exportDate(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char buffer[128] = {};
    if (::localtime_r(&t, &local) == nullptr) return {};
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%x %X", &local));
}

}  // namespace

// toggled starts true, so the left ("on") cell shows first.
ButtonLabel::ButtonLabel(Gui::Object* parent, Gui::Png* image) : Gui::Label(parent), strip_(image) {
    name_ = "ButtonLabel";
    setImage(image, 0);
    updateImageRect();
    fitToText();
}

// With a 32-pixel strip, half is 16: on shows x 0 to 16, off shows x 16 to 32.
void ButtonLabel::updateImageRect() {
    if (strip_ == nullptr) return;
    const int32_t half = strip_->width() / 2;
    setImageRect(Gui::Xy<int>(toggled ? 0 : half, 0), Gui::Xy<int>(half, strip_->height()));
}

// The hit test uses absolute coordinates; the flip and the new cell come before clicked, so the
// dialog's refresh reads the new state.
void ButtonLabel::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Label::mousePressEvent(event);
    const int32_t left = x(true);
    const int32_t top = y(true);
    if (event.x() < left || event.x() >= left + width() || event.y() < top || event.y() >= top + height()) return;
    event.addParticipant(this);
    event.accept();
    toggled = !toggled;
    updateImageRect();
    clicked();
    update();
}

// Only slots 1 to 4 of levelButtons are made; slot 0 stays null, and refresh and doResize touch
// only 1 to 4.
Dialog::Dialog(Gui::Object* window, LogStore* logStore)
        : Gui::Dialog(window), store(logStore), refreshPending_(std::make_shared<std::atomic<bool>>(false)) {
    name_ = "VLT Log Window";
    setTitle("Log History");

    filterLabel = std::make_unique<Gui::Label>(this);
    filterLabel->setText("Apply Filter:");
    filterLabel->setColor(static_cast<int32_t>(0x919191ffu));
    filterLabel->fitToText();
    for (int level = 1; level <= 4; ++level) {
        auto& button = levelButtons[static_cast<size_t>(level)];
        button = std::make_unique<ButtonLabel>(this, imageOf(*this, kToggleIcons[static_cast<size_t>(level)]));
        button->clicked.connect([this] { refresh(); });
    }
    searchIcon = std::make_unique<Gui::Label>(this);
    searchIcon->setImage(imageOf(*this, "IconSearch"), 0);
    searchIcon->fitToText();
    filterField = std::make_unique<Gui::TextField>(this);
    filterField->fitToText();
    listGroup = std::make_unique<Gui::Group>(this, 1);
    pane = std::make_unique<ListPane>(listGroup.get());
    scrollBar = std::make_unique<Gui::Scrollbar>(listGroup.get(), Gui::Scrollbar::Vertical);
    const auto makeButton = [this](const char* text) {
        auto button = std::make_unique<Gui::Button>(this);
        button->setText(text);
        button->fitToContent();
        button->setSize(100, button->height());
        return button;
    };
    exportButton = makeButton("Export...");
    clearButton = makeButton("Clear");
    closeButton = makeButton("Close");
    resizeGrip = std::make_unique<Gui::Label>(this);
    resizeGrip->setImage(imageOf(*this, "ResizeHandleImage"), 0);
    resizeGrip->fitToText();

    // Without a store no link is made, and refresh, export and clear do nothing.
    if (store != nullptr) storeLink_ = store->changed.connect([this] { refreshSoon(); });
    filterField->textChanged.connect([this](Gui::TextField&) { refresh(); });
    filterField->focused.connect([this](Gui::TextField& field) {
        if (Gui::Window* w = this->window()) w->grabInput(&field, 2);
    });
    filterField->focusLost.connect([this](Gui::TextField& field) {
        if (Gui::Window* w = this->window()) w->releaseInput(&field);
        field.setFocus(false);
    });
    filterField->escapePressed.connect([this](Gui::TextField& field) {
        if (Gui::Window* w = this->window()) w->releaseInput(&field);
        field.setFocus(false);
        field.setText("");
    });
    scrollBar->valueChanged.connect([this](Gui::Object&, int) { refresh(); });
    exportButton->clicked.connect([this](Gui::Control&) { exportCsv(); });
    // clear emits changed, which reaches this window through refreshSoon.
    clearButton->clicked.connect([this](Gui::Control&) {
        if (store != nullptr) store->clear();
    });
    closeButton->clicked.connect([this](Gui::Control&) { cancel(); });
    saveDialog = std::make_unique<Gui::SaveDialog>(this->window());

    // Sizing comes after every child exists; doResize returns early while resizeGrip is still
    // null.
    setSize(800, 600);
}

// Disconnecting first stops new refresh requests from other threads before anything is torn down.
Dialog::~Dialog() {
    storeLink_.disconnect();
    // A refresh still queued for the GUI thread finds the window gone.
    refreshPending_.reset();
    saveDialog.reset();
    failureBoxes.clear();
    resizeGrip.reset();
    closeButton.reset();
    clearButton.reset();
    exportButton.reset();
    scrollBar.reset();
    pane.reset();
    listGroup.reset();
    filterField.reset();
    searchIcon.reset();
    for (auto& button : levelButtons) button.reset();
    filterLabel.reset();
}

// exchange(true) lets only the first request of a burst post work; later ones return until the
// work clears the flag.
void Dialog::refreshSoon() {
    std::shared_ptr<std::atomic<bool>> pending = refreshPending_;
    if (pending == nullptr || pending->exchange(true)) return;
    // A weak reference, so queued work neither keeps the flag alive nor touches a destroyed
    // window.
    std::weak_ptr<std::atomic<bool>> alive = pending;
    auto work = [this, alive] {
        const std::shared_ptr<std::atomic<bool>> still = alive.lock();
        if (still == nullptr) return;
        // Cleared before refreshing, so a message stored during the refresh posts one more.
        still->store(false);
        refresh();
        // Hidden, the window changed nothing on screen; shown, the whole window is drawn.
        if (!isVisible())
            if (Gui::Window* w = window()) w->changedWithin(0, 0, 0, 0);
    };
    // Display work through the window, which the log window keeps for its life.
    if (Gui::Window* w = window())
        w->postDisplayWork(std::move(work));
    else
        Gui::runOnGuiThread(std::move(work));
}

// Level 0 stays hidden: show[0] is never set.
void Dialog::refresh() {
    if (store == nullptr || pane == nullptr) return;
    LogFilter filter;
    filter.text = filterField->text();
    for (int level = 1; level <= 4; ++level)
        filter.show[static_cast<size_t>(level)] = levelButtons[static_cast<size_t>(level)]->toggled;
    const size_t count = store->countMatching(filter);
    const int32_t r = ListPane::rowHeight;
    // Rows rounded up to cover a partly visible last row; with a row height of 20, a 210-pixel
    // pane and a 20-pixel header, (20 + 190 - 1) / 20 gives 10.
    const int32_t rows = std::max(0, (r + pane->height() - ListPane::headerHeight - 1) / r);
    // The cap keeps the pixel range inside int32_t for any match count.
    const int64_t range = std::min<int64_t>(int64_t{r} * static_cast<int64_t>(count), INT32_MAX);
    scrollBar->setRange(static_cast<int32_t>(range));
    // One row less than shown, so a page step leaves the partly visible row in view.
    scrollBar->setPageSize(r * std::max(0, rows - 1));
    scrollBar->setValue(scrollBar->value(), true);
    // Scroll position in whole rows: value 130 at row height 20 skips the 6 newest matches.
    const int first = scrollBar->value() / r;
    std::vector<LogEntryRef> page;
    page.reserve(static_cast<size_t>(rows));
    store->copyMatching(filter, static_cast<size_t>(first), static_cast<size_t>(rows), page);
    pane->setPage(first, std::move(page));
    update();
}

// "Log.CSV" stays as it is; "log" becomes "log.csv"; "a.cs" becomes "a.cs.csv".
std::string Dialog::exportPath(const std::string& chosen) {
    static constexpr std::string_view kSuffix = ".csv";
    bool hasSuffix = chosen.size() >= kSuffix.size();
    for (size_t i = 0; hasSuffix && i < kSuffix.size(); ++i)
        hasSuffix = std::tolower(static_cast<unsigned char>(chosen[chosen.size() - kSuffix.size() + i])) == kSuffix[i];
    return hasSuffix ? chosen : chosen + std::string(kSuffix);
}

// One snapshot is taken up front, so messages logged while the text is built are left out.
std::string Dialog::writeCsv(LogStore& logStore, const std::string& path) {
    std::string text = "Date/Time\tLevel\tMessage\r\n";
    std::vector<LogEntryRef> entries;
    logStore.copyAll(entries);
    for (const LogEntryRef& entry : entries) {
        text += exportDate(entry->time);
        text += '\t';
        text += logLevelName(entry->level);
        text += '\t';
        text += entry->displayText();
        text += "\r\n";
    }
    return platform::replaceFileText(path, text);
}

void Dialog::exportCsv() {
    if (store == nullptr) return;
    // The save dialog gets the write callback and exportPath as its name mapper.
    saveDialog->run(
        "Export Log", "", {"csv"}, [this](const std::string& path) { writeExport(path); }, &Dialog::exportPath);
}

// An empty reason means the file was written.
void Dialog::writeExport(const std::string& path) {
    const std::string reason = writeCsv(*store, path);
    if (reason.empty()) return;
    auto box = std::make_unique<Gui::GuiMessageBox>(window(), false);
    box->showMessage("KELM Ferrule", "Failed to export log to CSV.", Gui::writeFailureText(path, reason),
                     imageOf(*this, "IconErrorLarge"), "Ok");
    // Kept so the box outlives this call; boxes are only freed with the window.
    failureBoxes.push_back(std::move(box));
}

// The filter row sits 40 pixels under the title; toggles are 20 pixels apart, starting 10 past the
// label.
void Dialog::doResize(int32_t w, int32_t h) {
    Gui::Dialog::doResize(w, h);
    if (resizeGrip == nullptr) return;  // still being built
    const int32_t labelX = 30;
    const int32_t labelY = titleHeight() + 40;
    filterLabel->setPosition(labelX, labelY, false);
    for (int level = 1; level <= 4; ++level)
        levelButtons[static_cast<size_t>(level)]->setPosition(labelX + filterLabel->width() + 10 + 20 * (level - 1),
                                                              labelY - 2, false);
    // The search icon starts at the middle: at width 800 it sits at x 400 and the field runs to 30
    // pixels from the right.
    const int32_t iconX = w / 2;
    const int32_t iconY = labelY - (searchIcon->height() - filterLabel->height()) / 2 + 1;
    searchIcon->setPosition(iconX, iconY, false);
    const int32_t fieldX = iconX + searchIcon->width() + 8;
    filterField->setPosition(fieldX, iconY - (filterField->height() - searchIcon->height()) / 2 + 1, false);
    filterField->setSize(w - fieldX - 30, filterField->height());
    const int32_t groupY = labelY + filterLabel->height() + 28;
    listGroup->setPosition(30, groupY, false);
    // Leaves 90 pixels at the bottom for the buttons placed at h - 50.
    listGroup->setSize(w - 60, h - groupY - 90);
    const int32_t t = listGroup->titleHeight();
    pane->setPosition(t, t, false);
    pane->setSize(listGroup->width() - 2 * t - scrollBar->width(), listGroup->height() - 2 * t);
    scrollBar->setPosition(t + pane->width(), t, false);
    scrollBar->setSize(scrollBar->width(), pane->height());
    // Refresh after the pane has its new height, since the row count depends on it.
    refresh();
    exportButton->setPosition(w - 380, h - 50, false);
    closeButton->setPosition(w - closeButton->width() - 30, h - 50, false);
    clearButton->setPosition(closeButton->x(false) - clearButton->width() - 10, h - 50, false);
    resizeGrip->setPosition(w - resizeGrip->width() - 1, h - resizeGrip->height() - 1, false);
}

// Edges count as inside here, unlike the other hit tests.
void Dialog::mousePressEvent(Gui::MouseEvent& event) {
    const int32_t gx = resizeGrip->x(true);
    const int32_t gy = resizeGrip->y(true);
    if (gx <= event.x() && event.x() <= gx + resizeGrip->width() && gy <= event.y() &&
        event.y() <= gy + resizeGrip->height()) {
        // Taking part keeps the dialog from starting a drag as well (a press on the grip
        // resizes and never moves the window); the dialog's own handling still offers the
        // press to the children first and then accepts it.
        event.addParticipant(this);
        resizing = true;
        // Pointer to corner distance: width 800 with a press at x 1000 gives -200, so a move to x
        // 1050 makes the width 850.
        resizeOffset = Gui::Xy<int>(width() - event.x(), height() - event.y());
    }
    Gui::Dialog::mousePressEvent(event);
    if (resizing) event.accept();
}

void Dialog::mouseMoveEvent(Gui::MouseEvent& event) {
    Gui::Dialog::mouseMoveEvent(event);
    if (!resizing) return;
    // Never smaller than kMinWidth by kMinHeight.
    setSize(std::max(event.x() + resizeOffset.x, kMinWidth), std::max(event.y() + resizeOffset.y, kMinHeight));
    event.accept();
}

// Any release ends a resize, even one outside the grip.
void Dialog::mouseReleaseEvent(Gui::MouseEvent& event) {
    Gui::Dialog::mouseReleaseEvent(event);
    resizing = false;
}

void Dialog::mouseScrollEvent(Gui::MouseEvent& event) {
    Gui::Dialog::mouseScrollEvent(event);
    const int32_t left = x(true);
    const int32_t top = y(true);
    if (event.x() < left || event.x() >= left + width() || event.y() < top || event.y() >= top + height()) return;
    event.accept();
    // One scroll unit moves one row height; a fractional result is truncated toward zero.
    const auto step = static_cast<int32_t>(ListPane::rowHeight * event.scroll().y);
    // Positive scroll lowers the value toward the newest rows; valueChanged then refreshes the
    // page.
    scrollBar->setValue(scrollBar->value() - step);
}

// The body is drawn opaque in a dark grey (44, 44, 44).
void Dialog::beginDraw() { beginDrawWithOpaqueBody(44, 44, 44); }
