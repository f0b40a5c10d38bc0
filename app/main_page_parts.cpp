#include "app/main_page_parts.h"

#include "extraction/metadata_extractor.h"
#include "gui/widgets/file_locator.h"

namespace FXR {

StandInSelectionPage::StandInSelectionPage(Gui::Object* parent)
        : locator_(std::make_unique<Gui::FileLocator>(parent)) {
    locator_->setVisible(false);
}

StandInSelectionPage::~StandInSelectionPage() = default;

SelectionSet StandInSelectionPage::readSelectionFile(const std::string& path, bool& ok) {
    MetaDataExtractor reader;
    return reader.parseSelectionSetXml(path, true, &ok);
}

void StandInSelectionPage::applyStripSet(const SelectionSet& set) {
    applied_ = set;
    // Each call counts, even when the same set is applied again.
    ++applyCount_;
}

SelectionSet StandInSelectionPage::currentStripSet() { return applied_; }

void StandInPreviewTable::clear() {
    header.clear();
    rows.clear();
    widths.clear();
    page = -1;
}

// The alignment is ignored; on an empty table, setCellText(3, 2, ...) makes four rows and gives
// row 3 three cells.
void StandInPreviewTable::setCellText(unsigned row, unsigned column, const std::string& text, int) {
    if (rows.size() <= row) rows.resize(row + 1);
    auto& cells = rows[row];
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = text;
}

void StandInPreviewTable::setColumnWidth(unsigned column, unsigned characters) {
    if (widths.size() <= column) widths.resize(column + 1);
    widths[column] = characters;
}

}  // namespace FXR
