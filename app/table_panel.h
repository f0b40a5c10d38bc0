// FXR::MetadataDisplayDialog ("Single File Extraction Preview") and FXR::TablePanel, the
// translucent panel inside it with a paged table (50 rows a page), the page slider, the page
// label and "Close"; and FXR::KeyboardShortcutsDialog, a help dialog that nothing opens yet.
// The preview holds its table only while it is shown: closing it empties the table and gives
// its memory back.
//
// Keys on the panel, only while the table has more than one page: Page Up and Page Down
// (the texts U+F72C and U+F72D) step the page, the left and right arrows scroll the table by
// 50 pixels.
//
// GUI thread only.
#pragma once

#include "gui/components/panel.h"
#include "gui/widgets/dialog.h"

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Gui {
class Button;
class Group;
class Label;
class Slider;
}  // namespace Gui

namespace FXR {

class Table;
class TableContainer;

class TablePanel : public GuiComponents::Panel {
public:
    explicit TablePanel(Gui::Object* dialog);
    ~TablePanel() override;

    boost::signals2::signal<void()> closeRequested;

    Table* table() const;
    TableContainer* tableContainer() const { return container_.get(); }
    Gui::Slider* slider() const { return slider_.get(); }
    Gui::Label* pageLabel() const { return pageLabel_.get(); }
    Gui::Button* closeButton() const { return close_.get(); }

    // Slider range 0..n, shown exactly when n is not 0; the label follows.
    void setLastPage(unsigned lastPage);
    void onSliderMoved(int32_t value);
    // "Page <slider value + 1>/<last page + 1>".
    void updatePageLabel();

    void doResize(int32_t width, int32_t height) override;
    // Replaces the panel's keys: no transparency keys, and the children never see the event.
    void keyDownEvent(Gui::KeyEvent& event) override;
    // Opaque grey under the children.
    void drawEvent() override;

private:
    void placePageLabel();

    std::unique_ptr<TableContainer> container_;
    std::unique_ptr<Gui::Button> close_;
    std::unique_ptr<Gui::Slider> slider_;
    std::unique_ptr<Gui::Label> pageLabel_;
    int32_t lastPage_ = 0;
};

class MetadataDisplayDialog : public Gui::Dialog {
public:
    explicit MetadataDisplayDialog(Gui::Object* parent);
    ~MetadataDisplayDialog() override;

    TablePanel* tablePanel() const { return panel_.get(); }
    void setSubtitle(const std::string& subtitle);
    const std::string& subtitle() const { return subtitle_; }
    void hide() { setVisible(false); }
    // Hiding a shown preview empties its table: a closed preview holds no table (whoever
    // shows it again fills the table first).
    void setVisible(bool visible) override;

    void doResize(int32_t width, int32_t height) override;
    // The dialog, then " - " and the subtitle after the title.
    void beginDraw() override;

private:
    std::unique_ptr<TablePanel> panel_;
    std::string title_ = "Single File Extraction Preview";
    std::string subtitle_;
};

class KeyboardShortcutsDialog : public Gui::Dialog {
public:
    explicit KeyboardShortcutsDialog(Gui::Object* parent);
    ~KeyboardShortcutsDialog() override;

    Gui::Group* group() const { return group_.get(); }
    void setVisible(bool visible) override;
    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<Gui::Group> group_;
    std::vector<std::unique_ptr<Gui::Label>> names_;
    std::vector<std::unique_ptr<Gui::Label>> descriptions_;
};

}  // namespace FXR
