// FXR::PreferencesPage: the custom selection editor. It lists every theme and entry of the
// engine's catalogue in a three-column table: a check mark per theme and per entry, and two
// read-only indicators of the TARVO and MELDA support. The marks make a strip set (the list
// of what to remove), which the page turns into selection XML; a selection file read through
// the engine is shown as marks.
//
// The page writes no file: "Save" and "Save as..." hand the XML of customSelection (the last
// applied set, usually the file's, with the marks over it: entries the editor does not list
// keep the file's choice) to whoever connects saveRequested and saveAsRequested (the main
// window). saveRequested answers whether the file was written; only then does the page take
// the marks as saved. "Save" and "Revert" are enabled while that set strips otherwise than
// the last applied one. Selection files that cannot be read give the engine's level-4 texts
// through errorOccurred.
//
// GUI thread only, customSelection included (the extraction page takes it at Start).
#pragma once

#include "app/main_page_parts.h"
#include "extraction/selection_set.h"
#include "gui/core/control.h"
#include "gui/widgets/radio_button.h"

#include <boost/signals2/optional_last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Gui {
class Button;
class FileLocator;
class Label;
class Png;
}  // namespace Gui

namespace FXR {

class TableContainer;

// The expand arrow of a group row: right when collapsed, down when expanded.
class PreferencesArrow : public Gui::Control {
public:
    explicit PreferencesArrow(Gui::Object* parent);
    ~PreferencesArrow() override;

    boost::signals2::signal<void(bool expanded)> toggled;
    bool isExpanded() const { return expanded_; }

    // A press inside the arrow (edges included) flips it and emits toggled.
    void mousePressEvent(Gui::MouseEvent& event) override;
    void drawEvent() override;

private:
    Gui::Png* rightImage_ = nullptr;
    Gui::Png* downImage_ = nullptr;
    bool expanded_ = false;
};

// The check mark of a group or of an entry. A group mark holds its entries' marks: a click
// sets or clears them all; an entry's change sets the group mark again or clears it when no
// entry is left checked, and shows the half image while only some are checked.
class PreferencesGroupRadioButton : public Gui::RadioButton {
public:
    explicit PreferencesGroupRadioButton(Gui::Object* parent);
    ~PreferencesGroupRadioButton() override;

    boost::signals2::signal<void()> changed;

    // Full image; flips the own mark and every item's (silently); toggled, then changed.
    void onClicked() override;
    // Half image while 0 < checked items < items, else full; no checked item clears the mark.
    void refreshState();
    void addItem(const std::string& name, PreferencesGroupRadioButton* item);
    void setItemsChecked(bool checked);
    const std::map<std::string, PreferencesGroupRadioButton*>& items() const { return items_; }
    bool showsHalfImage() const { return image() == halfImage_ && halfImage_ != fullImage_; }

private:
    void onItemToggled(bool checked);

    std::map<std::string, PreferencesGroupRadioButton*> items_;
    Gui::Png* halfImage_ = nullptr;
    Gui::Png* fullImage_ = nullptr;
};

// A read-only indicator: a click changes nothing.
class PreferencesItemRadioButton : public Gui::RadioButton {
public:
    explicit PreferencesItemRadioButton(Gui::Object* parent);
    ~PreferencesItemRadioButton() override;
    void drawEvent() override;
    void onClicked() override {}
};

// Column 0 of a group row: mark, arrow and the theme's name.
class PreferencesGroupSwitch : public Gui::Control {
public:
    PreferencesGroupSwitch(Gui::Object* parent, const std::string& theme);
    ~PreferencesGroupSwitch() override;

    boost::signals2::signal<void(const std::string& theme, bool expanded)> expandToggled;

    PreferencesGroupRadioButton* mark() const { return mark_.get(); }
    PreferencesArrow* arrow() const { return arrow_.get(); }
    const std::string& theme() const { return theme_; }
    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<PreferencesGroupRadioButton> mark_;
    std::unique_ptr<PreferencesArrow> arrow_;
    std::unique_ptr<Gui::Label> label_;
    std::string theme_;
};

// Column 0 of an entry row: an indent, then the entry's mark with its name as caption.
class PreferencesMetadataItem : public Gui::Object {
public:
    PreferencesMetadataItem(Gui::Object* parent, const std::string& entry);
    ~PreferencesMetadataItem() override;

    PreferencesGroupRadioButton* mark() const { return mark_.get(); }
    void setIndent(int32_t pixels) { indent_ = pixels; }
    int32_t indent() const { return indent_; }
    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<Gui::Label> spacer_;
    std::unique_ptr<PreferencesGroupRadioButton> mark_;
    int32_t indent_ = 0;
};

class PreferencesPage : public Gui::Object, public SelectionPage {
public:
    explicit PreferencesPage(Gui::Object* parent);
    ~PreferencesPage() override;

    boost::signals2::signal<void(const std::string& xml)> saveAsRequested;
    // Answers whether the file was written.
    boost::signals2::signal<bool(const std::string& xml, const std::string& path),
                            boost::signals2::optional_last_value<bool>>
        saveRequested;
    boost::signals2::signal<void(const std::string& text)> errorOccurred;

    // Reads a selection file through the engine; level-4 texts go out through errorOccurred.
    // The marks are not touched.
    SelectionSet readSelectionFile(const std::string& path, bool& ok) override;
    // Shows a strip set as marks, disables "Save" and "Revert" and remembers the set.
    void applyStripSet(const SelectionSet& stripSet) override;
    // The removal list of the marks: themes and entries in ascending byte order of name.
    SelectionSet currentStripSet() const override;
    // What "Save" and "Save as..." write and a run with the custom selection strips with:
    // customSelectionSet of the last applied set, the marks, the listed themes and entries,
    // and every entry the engine knows.
    SelectionSet customSelection() const override;
    // The selection XML of a strip set, naming the main window's title as its generator.
    std::string stripSetToXml(const SelectionSet& stripSet) const;
    Gui::FileLocator* pathLocator() const override { return locator_.get(); }
    TableContainer* tableContainer() const { return container_.get(); }

    void save();
    void saveAs();
    void revert();
    // The page names no file any more: "Save" does nothing and is disabled; the marks, the
    // last applied set and "Revert" stay.
    void forgetFile();
    void updateSaveButtons();
    void onGroupExpanded(const std::string& theme, bool expanded);
    void setAllChecked(bool checked);

    Gui::Button* saveAsButton() const { return saveAsButton_.get(); }
    Gui::Button* saveButton() const { return saveButton_.get(); }
    Gui::Button* revertButton() const { return revertButton_.get(); }
    // The group row of a theme, or null.
    PreferencesGroupSwitch* group(const std::string& theme) const;
    const std::map<std::string, std::set<unsigned>>& rowsOfThemes() const { return rowsOfTheme_; }
    const SelectionSet& lastAppliedStripSet() const { return lastApplied_; }

    void doResize(int32_t width, int32_t height) override;

private:
    void buildHeader(const MetaData& catalogue);
    void buildRows(const MetaData& catalogue);

    std::unique_ptr<TableContainer> container_;
    std::unique_ptr<Gui::FileLocator> locator_;
    std::unique_ptr<Gui::Button> saveAsButton_;
    std::unique_ptr<Gui::Button> saveButton_;
    std::unique_ptr<Gui::Button> revertButton_;
    std::map<std::string, std::set<unsigned>> rowsOfTheme_;
    std::map<std::string, PreferencesGroupSwitch*> groups_;  // owned by the table
    SelectionSet lastApplied_;
    // Every entry the engine knows of each theme, those the editor does not list included.
    const SelectionSet known_;
};

}  // namespace FXR
