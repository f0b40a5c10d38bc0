// The log history's scene of the recorded end-to-end test: the harness page "log" with its
// store cleared and filled with 60 fixed entries (levels in turn, one a minute from a fixed
// time, shown in UTC), and the log window shown. The recording and its replays start from it.
#pragma once

#include "app/log_history.h"
#include "app/log_window.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"

#include <memory>
#include <string>

namespace log_scene {

inline constexpr int64_t kStart = 1765690000;
inline constexpr int kEntries = 60;
inline constexpr int kWindowWidth = 560;
inline constexpr int kWindowHeight = 420;

inline void fill(LogStore& store) {
    const char* words[] = {"Scanning input folder", "Wrote table A001_C002.csv", "Frame 12 has no lens data",
                           "Cannot read A001_C003.mxf"};
    store.clear();
    for (int i = 0; i < kEntries; ++i) {
        auto entry = std::make_unique<LogEntry>();
        entry->level = 1 + i % 4;
        entry->text = std::string(words[i % 4]) + " #" + std::to_string(i);
        entry->time = kStart + 60 * i;
        if (i % 4 == 3) entry->error = ErrorValue(5, "Input/output error");
        store.append(std::move(entry));
    }
}

// Fills the store, brings the window to its first state (560 x 420 to fit the page, every
// level shown, no filter, at the top) and shows it.
inline void start() {
    LogHistory& history = LogHistory::instance();
    fill(history.store());
    Dialog& dialog = *history.store().window();
    for (int level = 1; level <= 4; ++level) {
        dialog.levelButtons[static_cast<size_t>(level)]->toggled = true;
        dialog.levelButtons[static_cast<size_t>(level)]->updateImageRect();
    }
    dialog.filterField->setText("");
    dialog.setSize(kWindowWidth, kWindowHeight);
    dialog.scrollBar->setValue(0, true);
    history.showWindow();
    dialog.refresh();
}

}  // namespace log_scene
