// Gui::FileLocator: the path entry. A skinned field that shows a file or folder path, lets
// the user edit it in place, browse for it with the window's file dialog, or drop tree items
// on it; its owner learns of a new path through pathChanged and may steer the dialog's start
// folder through preselectionRequested.
//
// Editing: a click in the field takes the window's keyboard grab for the locator; Enter, Tab
// and a press outside the field commit (pathChanged only when the text differs from the
// committed path; Tab then emits tabPressed), Esc puts the committed path back. The field
// refuses control bytes (below 32, and 127), so a pasted line break is refused as a whole;
// every other byte, '/' and UTF-8 included, may be typed.
//
// Browsing runs the dialog modally inside the button's click: "preselection -> <start>" goes
// to standard output first. A cancelled dialog changes nothing; a chosen path that equals
// the field's text emits nothing.
//
// The locator owns its field and button; the frame and button images belong to the window's
// skin. It has no size until its owner calls fitToImage or setSize. GUI thread only.
#pragma once

#include "gui/core/control.h"
#include "gui/widgets/text_field.h"

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/optional_last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The locator's field: a text field that refuses control bytes.
class FileTextField : public Gui::TextField {
public:
    explicit FileTextField(Gui::Object* parent);
    ~FileTextField() override;

    // False for a candidate that holds a byte below 32 or 127.
    bool acceptsText(const std::string& candidate) override;
};

namespace Gui {

class Button;
class Png;
class Tree;
class TreeItem;

class FileLocator : public Control {
public:
    enum Mode : int32_t { ChooseFile = 0, ChooseDirectory = 1 };

    explicit FileLocator(Object* parent);
    ~FileLocator() override;

    // The start path for the dialog: the last handler's answer, none without handlers.
    boost::signals2::signal<std::string(Control&, std::string path), boost::signals2::optional_last_value<std::string>>
        preselectionRequested;
    boost::signals2::signal<void(Control&, std::string path)> pathChanged;
    boost::signals2::signal<void(Control&, bool shift)> tabPressed;
    boost::signals2::signal<void(Control&, Tree*, std::vector<TreeItem*>)> itemsDropped;

    std::string path() const { return path_; }
    // Stores the committed path and shows displayText, or the path where that is empty; no
    // pathChanged.
    void setPath(const std::string& path, const std::string& displayText = "");
    void setMode(int32_t mode) { mode_ = mode; }
    int32_t mode() const { return mode_; }
    // Extensions without the dot, for file mode.
    void setFilters(std::vector<std::string> filters) { filters_ = std::move(filters); }
    // Disabled: the field is not editable and the button does not browse.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setBrowseButton(bool enabled, bool visible);
    bool hasFocus() const;
    // The frame image's size.
    void fitToImage();
    int32_t imageHeight() const;
    Button* browseButton() const { return button_.get(); }
    FileTextField& field() const { return *field_; }
    void setHighlighted(bool on);
    void focusAndSelectAll();
    // Runs the dialog as the button's click does.
    void browse();

    // Drop-target handlers for a tree: a drop at a window point inside the locator emits
    // itemsDropped; a drop elsewhere does nothing.
    void onTreeDragOver(int32_t x, int32_t y, Tree* tree, const std::vector<TreeItem*>& items);
    void onTreeItemsDropped(int32_t x, int32_t y, Tree* tree, const std::vector<TreeItem*>& items);

    void doResize(int32_t width, int32_t height) override;
    void drawEvent() override;

private:
    void commit();
    void discardEdit();
    void releaseGrab();

    bool enabled_ = true;
    Png* image_ = nullptr;
    std::string path_;
    int32_t mode_ = ChooseFile;
    std::vector<std::string> filters_;
    std::unique_ptr<FileTextField> field_;
    std::unique_ptr<Button> button_;
};

}  // namespace Gui
