// ListPane: the list inside the log window. A header band with the captions "Date & Time",
// "Type" and "Message", striped 22-pixel rows with one log entry each (newest first), and a
// press on a row that opens the entry in the "Notification Details" box. It draws only the
// page the log window hands it; it neither scrolls, filters nor reads the store.
//
// The page holds shared entries, so it stays readable after the store dropped them. The
// highlight marks a row, not an entry: it stays on its row across pages until "Ok" in the
// details clears it. Each row keeps its date text and its shortened message until its entry
// or the pane's width changes (it holds the entry it was made for). Fonts and icons come from
// the window's resource registry; with none the pane draws only its fills. GUI thread only.
#pragma once

#include "app/log_history.h"
#include "gui/core/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {
class Font;
class GuiMessageBox;
class Label;
class Png;
}  // namespace Gui

class ListPane : public Gui::Object {
public:
    static constexpr int32_t headerHeight = 25;
    static constexpr int32_t rowHeight = 22;

    explicit ListPane(Gui::Object* parent);
    ~ListPane() override;

    void setPage(int first, std::vector<LogEntryRef> entries);
    int first() const { return first_; }
    const std::vector<LogEntryRef>& entries() const { return entries_; }
    int selected() const { return selected_; }
    Gui::GuiMessageBox& detailsBox() const { return *detailsBox_; }

    // The entry's date column text ("%x   %X", local time).
    static std::string dateText(int64_t time);
    // The details box's message: the text in pieces of at most 80 bytes cut at whole UTF-8
    // sequences, each followed by "\n".
    static std::string detailLines(const std::string& text);

    // The rightmost date text width of the rows drawn last (-1 before any).
    int32_t dateColumnWidth() const { return dateMax_; }
    // The shortened message of a page row as drawn last.
    std::string rowText(size_t row) const;

    void showDetails(const LogEntry& entry);
    void mousePressEvent(Gui::MouseEvent& event) override;
    void drawEvent() override;

private:
    // A row's texts, kept for the entry it shows: the entry is held, so a later entry can never
    // be taken for it (a freed entry's address may come again).
    struct RowCache {
        LogEntryRef entry;
        int32_t width = -1;
        std::string date;
        int32_t dateWidth = 0;
        std::string text;
    };
    // The row's cache with its date for the row's entry.
    RowCache& rowCache(size_t row);
    // The row's message shortened to the width.
    void elideRow(RowCache& cache, int32_t textWidth);

    int first_ = 0;
    std::vector<LogEntryRef> entries_;
    Gui::Font* rowFont_ = nullptr;
    Gui::Font* headerFont_ = nullptr;
    Gui::Font* emptyFont_ = nullptr;
    std::array<Gui::Png*, 5> smallIcons_{};
    std::array<Gui::Png*, 5> largeIcons_{};
    std::unique_ptr<Gui::Label> elider_;
    std::unique_ptr<Gui::GuiMessageBox> detailsBox_;
    int selected_ = -1;
    int32_t dateMax_ = -1;
    std::vector<RowCache> rows_;
};
