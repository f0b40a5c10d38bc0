// The log window: a movable, resizable dialog ("VLT Log Window", titled "Log History") over
// the main window that shows the log history. Four level toggles (ButtonLabel) and a search
// field filter the list (ListPane), a vertical scroll bar pages through it, "Export..."
// writes every stored message to a tab-separated file, "Clear" empties the store and "Close"
// hides the window. The grip at the bottom right resizes it, never below 500 x 400.
//
// The store's changed may fire on any thread: the window then asks the GUI thread for one
// refresh (Gui::runOnGuiThread), and a burst of messages before that refresh ran gives one
// refresh. The dialog and its children are GUI-thread objects; it owns every child it made.
#pragma once

#include "app/log_history.h"
#include "gui/widgets/dialog.h"
#include "gui/widgets/label.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <string>

namespace Gui {
class Button;
class GuiMessageBox;
class Group;
class SaveDialog;
class Png;
class Scrollbar;
class TextField;
}  // namespace Gui

class ListPane;

// A level toggle: a label over a strip of two equal cells, the left one the "on" look, the
// right one the "off" look. A press inside flips it and emits clicked.
class ButtonLabel : public Gui::Label {
public:
    ButtonLabel(Gui::Object* parent, Gui::Png* image);

    boost::signals2::signal<void()> clicked;
    bool toggled = true;

    void updateImageRect();
    void mousePressEvent(Gui::MouseEvent& event) override;

private:
    Gui::Png* strip_;
};

class Dialog : public Gui::Dialog {
public:
    Dialog(Gui::Object* window, LogStore* store);
    ~Dialog() override;

    void refresh();
    void exportCsv();

    // The export's file name for a chosen path: ".csv" appended unless it ends so (letter
    // case ignored). When that names another file that exists, the user is asked first.
    static std::string exportPath(const std::string& chosen);
    // Writes the store's entries, newest first, as the export's lines, through
    // platform::replaceFileText: "" when written, else the reason.
    static std::string writeCsv(LogStore& store, const std::string& path);

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(Gui::MouseEvent& event) override;
    void mousePressEvent(Gui::MouseEvent& event) override;
    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void mouseScrollEvent(Gui::MouseEvent& event) override;
    void beginDraw() override;

    LogStore* store;
    std::unique_ptr<Gui::Label> filterLabel;
    std::array<std::unique_ptr<ButtonLabel>, 5> levelButtons;
    std::unique_ptr<Gui::Label> searchIcon;
    std::unique_ptr<Gui::TextField> filterField;
    std::unique_ptr<Gui::Group> listGroup;
    std::unique_ptr<ListPane> pane;
    std::unique_ptr<Gui::Scrollbar> scrollBar;
    std::unique_ptr<Gui::Button> exportButton;
    std::unique_ptr<Gui::Button> clearButton;
    std::unique_ptr<Gui::Button> closeButton;
    std::unique_ptr<Gui::Label> resizeGrip;
    bool resizing = false;
    Gui::Xy<int> resizeOffset{0, 0};
    // The message boxes of failed exports: each stays, hidden, until the window goes.
    std::vector<std::unique_ptr<Gui::GuiMessageBox>> failureBoxes;
    // The export's dialog and its question before a file is replaced.
    std::unique_ptr<Gui::SaveDialog> saveDialog;

private:
    // Writes the export to the chosen file; a failure shows a box that names its reason.
    void writeExport(const std::string& path);

    // Called on any thread by the store's changed.
    void refreshSoon();

    std::shared_ptr<std::atomic<bool>> refreshPending_;
    boost::signals2::scoped_connection storeLink_;
};
