// What the extraction page needs of its neighbours, behind small interfaces: the selection
// page of the custom selection editor (read a selection file, show and remember a removal
// list, answer the current one), the single-file preview's table (cells, header, widths,
// paging) and the browser rows dropped on the page (type and folder path). Each comes with
// a stand-in that the main window uses until the real part exists.
//
// SelectionPage: GUI thread only, except currentStripSet, which the page calls on the GUI
// thread when an extraction starts (the worker gets a copy). PreviewTable: GUI thread only.
#pragma once

#include "extraction/selection_set.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {
class FileLocator;
class Object;
class TreeItem;
}  // namespace Gui

namespace FXR {

class SelectionPage {
public:
    virtual ~SelectionPage() = default;
    // Reads a selection XML file; ok is false when it is not readable (the set is then
    // empty and the page's marks are left alone).
    virtual SelectionSet readSelectionFile(const std::string& path, bool& ok) = 0;
    // Shows the removal list and remembers it as the last applied one.
    virtual void applyStripSet(const SelectionSet& set) = 0;
    // The removal list of the current marks.
    virtual SelectionSet currentStripSet() = 0;
    // The page's read-only display of the current selection file; never null.
    virtual Gui::FileLocator* pathLocator() = 0;
};

class PreviewTable {
public:
    virtual ~PreviewTable() = default;
    virtual void clear() = 0;
    virtual void setHeader(std::vector<std::string> titles) = 0;
    virtual void setCellText(unsigned row, unsigned column, const std::string& text, int alignment) = 0;
    virtual void setColumnWidth(unsigned column, unsigned characters) = 0;
    virtual void setPage(unsigned page) = 0;
    virtual void refreshVisibility() = 0;
};

// A browser row as the page reads it: the item type of the file browser (1 raw frames or
// side-cars, 2 DPX, 3 PNG, 4 QuickTime, 5 MXF, 6 look, 7 other file, 8 folder, 9 OpenEXR,
// 10 compressed raw) and its path (a folder's own path; for a file, its folder). The row's
// text is the tree item's text (a file's name). Items that are not browser rows are ignored.
class BrowserRow {
public:
    virtual ~BrowserRow() = default;
    virtual int rowType() const = 0;
    virtual std::string rowPath() const = 0;
};

// Until the custom selection editor exists: reads through a short-lived engine and answers
// the last applied set as the current one.
class StandInSelectionPage : public SelectionPage {
public:
    explicit StandInSelectionPage(Gui::Object* parent);
    ~StandInSelectionPage() override;

    SelectionSet readSelectionFile(const std::string& path, bool& ok) override;
    void applyStripSet(const SelectionSet& set) override;
    SelectionSet currentStripSet() override;
    Gui::FileLocator* pathLocator() override { return locator_.get(); }

    const SelectionSet& lastApplied() const { return applied_; }
    int applyCount() const { return applyCount_; }

private:
    SelectionSet applied_;
    int applyCount_ = 0;
    std::unique_ptr<Gui::FileLocator> locator_;
};

// Until the preview's table exists: keeps its cells.
class StandInPreviewTable : public PreviewTable {
public:
    void clear() override;
    void setHeader(std::vector<std::string> titles) override { header = std::move(titles); }
    void setCellText(unsigned row, unsigned column, const std::string& text, int alignment) override;
    void setColumnWidth(unsigned column, unsigned characters) override;
    void setPage(unsigned page) override { this->page = static_cast<int>(page); }
    void refreshVisibility() override { ++refreshes; }

    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<unsigned> widths;
    int page = -1;
    int refreshes = 0;
};

}  // namespace FXR
