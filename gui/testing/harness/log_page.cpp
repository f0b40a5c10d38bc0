/*
 * Builds the log page's widgets and drives the process-wide log history. The constructor opens the
 * history's window on the page's window; Fill, through startScene, refills the shared store with
 * fixed entries and resets the window's level buttons, filter, size and scroll; the destructor
 * closes the window before it releases the list. Every call goes through LogHistory::instance(),
 * so the page shares its store with any other user of the history.
 */
#include "gui/testing/harness/log_page.h"

#include "app/extraction_progress.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/message_list.h"
#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/button.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"

#include <string>

namespace Gui::harness {

LogPage::LogPage(Object* parent) : Object(parent) {
    name_ = "Log Page";
    showLog = std::make_unique<Button>(this);
    showLog->setText("Log...");
    place(*showLog, 10, 10, 100, 26);
    showLog->clicked.connect([](Control&) { LogHistory::instance().showWindow(); });
    fill = std::make_unique<Button>(this);
    fill->setText("Fill");
    place(*fill, 130, 330, 100, 26);
    fill->clicked.connect([](Control&) { startScene(); });
    progress = std::make_unique<FXR::ExtractionProgress>(this);
    place(*progress, 130, 10, 300, 84);
    listFrame = std::make_unique<Object>(this);
    place(*listFrame, 10, 110, 420, 200);
    listFrame->setClipChildren(true);
    messages = std::make_unique<FXR::MessageList>(listFrame.get());
    place(*messages, 0, 0, 420, 200);
    // Opened last, once the page's own widgets exist, on the window the page sits in.
    LogHistory::instance().openWindow(window());
}

void LogPage::fillScene() {
    static const char* const kWords[] = {"Scanning input folder", "Wrote table A001_C002.csv",
                                         "Frame 12 has no lens data", "Cannot read A001_C003.mxf"};
    LogStore& store = LogHistory::instance().store();
    store.clear();
    for (int i = 0; i < kSceneEntries; ++i) {
        auto entry = std::make_unique<LogEntry>();
        // Levels cycle 1 to 4. For example, i = 7 gives level 4, text "Cannot read A001_C003.mxf
        // #7" and error code 5, as every i with i % 4 == 3 does.
        entry->level = 1 + i % 4;
        entry->text = std::string(kWords[i % 4]) + " #" + std::to_string(i);
        entry->time = kSceneStart + 60 * i;
        if (i % 4 == 3) entry->error = ErrorValue(5, "Input/output error");
        store.append(std::move(entry));
    }
}

void LogPage::startScene() {
    fillScene();
    LogHistory& history = LogHistory::instance();
    ::Dialog* dialog = history.store().window();
    // Returns after filling the store when no log window is open, so the store changes but nothing
    // is shown.
    if (dialog == nullptr) return;
    for (int level = 1; level <= 4; ++level) {
        // Level buttons are indexed 1 to 4; each is set on and its image rect updated so that it
        // draws as on.
        dialog->levelButtons[static_cast<size_t>(level)]->toggled = true;
        dialog->levelButtons[static_cast<size_t>(level)]->updateImageRect();
    }
    dialog->filterField->setText("");
    dialog->setSize(kSceneWindowWidth, kSceneWindowHeight);
    // Scrolls to the top before showing, then refreshes so the window reflects the new entries and
    // settings.
    dialog->scrollBar->setValue(0, true);
    history.showWindow();
    dialog->refresh();
}

// The log window closes first; then the list goes before the frame it is a child of.
LogPage::~LogPage() {
    LogHistory::instance().closeWindow();
    messages.reset();
    listFrame.reset();
}

}  // namespace Gui::harness
