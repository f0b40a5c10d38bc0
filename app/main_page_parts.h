// What the extraction page needs of the custom selection editor and of the single-file
// preview, behind two small interfaces: the selection page (read a selection file, show and
// remember a removal list, answer the current one) and the preview's table (cells, header,
// widths, paging). FXR::PreferencesPage and FXR::Table implement them.
//
// Both are GUI thread only: the page takes customSelection on the GUI thread when an
// extraction starts and hands the worker a copy.
#pragma once

#include "extraction/selection_set.h"

#include <string>
#include <vector>

namespace Gui {
class FileLocator;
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
    virtual SelectionSet currentStripSet() const = 0;
    // What "Save" would write now, and what a run with the custom selection strips with: the
    // last applied set with the marks over it (customSelectionSet).
    virtual SelectionSet customSelection() const = 0;
    // The page's read-only display of the current selection file; never null.
    virtual Gui::FileLocator* pathLocator() const = 0;
};

class PreviewTable {
public:
    virtual ~PreviewTable() = default;
    virtual void clear() = 0;
    virtual void setHeader(const std::vector<std::string>& titles) = 0;
    virtual void setCellText(unsigned row, unsigned column, const std::string& text, int alignment) = 0;
    virtual void setColumnWidth(unsigned column, unsigned characters) = 0;
    virtual void setPage(unsigned page) = 0;
    virtual void refreshVisibility() = 0;
};

}  // namespace FXR
