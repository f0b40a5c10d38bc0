/*
 * Builds the table's widgets: a header of column labels, a scroll area whose content is a
 * TablePlane holding the cells and the column grid lines, and the covers around the table. Table
 * owns the cell grid and lays it out in relayout. relayout places each row that is not hidden one
 * row height below the last, records where the rows landed, then works out which rows and columns
 * meet the viewport. Cells outside the viewport are hidden and parked on the plane, so moving the
 * plane skips them. The scrollbar signals redo only that visibility step, and the header's signals
 * keep the plane's width and the grid-line count in step. In paged mode the texts live in the page
 * store, a fixed grid of LabelLite cells points into shown_, and setPage copies one page's texts
 * into those strings.
 */
#include "app/table.h"

#include "gpu/scoped_guards.h"
#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"
#include "platform/heap_settings.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace FXR {

namespace {

// The text colour every cell label gets, in widget and paged mode alike.
constexpr int32_t kCellTextColour = static_cast<int32_t>(0xAAAAAAAAu);

// The members of a that are not in b: {1, 2, 3} minus {2, 4} gives {1, 3}. std::set keeps both
// ranges sorted, as std::set_difference requires.
std::set<unsigned> minus(const std::set<unsigned>& a, const std::set<unsigned>& b) {
    std::set<unsigned> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

}  // namespace

// ---- TableHeader ----

TableHeader::TableHeader(Gui::Object* parent, int32_t layer) : Gui::Object(parent, layer) {
    name_ = "FXR Table Header";
}

TableHeader::~TableHeader() = default;

void TableHeader::setColumns(const std::vector<std::string>& titles) {
    // Clearing the map deletes the old labels. The new ones are keyed 0 to n - 1 in title order,
    // so columnX and recomputeTotal walk them left to right.
    labels_.clear();
    for (unsigned i = 0; i < titles.size(); ++i) {
        auto label = std::make_unique<Gui::Label>(this);
        label->setAlignment(1, 1);
        label->setText(titles[i]);
        label->fitToText();
        labels_[i] = std::move(label);
    }
    // The total must be current before widthChanged, because Table's handler sizes the plane from
    // it; doResize then lines the new labels up.
    recomputeTotal();
    widthChanged(*this, totalWidth_);
    columnCountChanged(*this, static_cast<unsigned>(labels_.size()));
    doResize(width_, height_);
}

void TableHeader::clearColumns() {
    labels_.clear();
    totalWidth_ = 0;
    widthChanged(*this, 0);
}

// The width is measured in the label's own font, so 8 characters means the width of "DDDDDDDD". A
// column without a label is left alone, but the total is still recomputed and the signal still
// fires.
void TableHeader::setColumnWidth(unsigned column, unsigned characters) {
    auto found = labels_.find(column);
    if (found != labels_.end()) {
        Gui::Label& label = *found->second;
        label.setSize(label.textWidth(std::string(characters, 'D')), label.height());
    }
    recomputeTotal();
    widthChanged(*this, totalWidth_);
}

int32_t TableHeader::columnWidth(unsigned column) const {
    const auto found = labels_.find(column);
    return found == labels_.end() ? 0 : found->second->width();
}

Gui::Label* TableHeader::columnLabel(unsigned column) const {
    const auto found = labels_.find(column);
    return found == labels_.end() ? nullptr : found->second.get();
}

// Sums the widths of the lower-indexed labels in key order: with widths 40, 60 and 50, column 2
// starts at 100, and any index past the last gives the total width.
int32_t TableHeader::columnX(unsigned column) const {
    int32_t x = 0;
    for (const auto& [index, label] : labels_) {
        if (index >= column) break;
        x += label->width();
    }
    return x;
}

void TableHeader::recomputeTotal() {
    totalWidth_ = 0;
    for (const auto& entry : labels_) totalWidth_ += entry.second->width();
}

void TableHeader::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    int32_t x = 0;
    for (const auto& entry : labels_) {
        // Labels sit side by side from x 0, a quarter of the header's height down.
        entry.second->setPosition(x, height_ / 4, false);
        x += entry.second->width();
    }
}

void TableHeader::drawEvent() {
    Gui::BlendedDraw state;
    // Only the columns' total width is painted, not the header's full width.
    Gui::fillRect(0, 0, totalWidth_, height_, 39, 39, 39);
}

// ---- TableCover ----

TableCover::TableCover(Gui::Object* parent, int32_t layer, int32_t type) : Gui::Object(parent, layer), type_(type) {
    name_ = "FXR Table Cover";
}

TableCover::~TableCover() = default;

void TableCover::setFont(Gui::Font* font) {
    font_ = font;
    updateTitleWidth();
}

void TableCover::setText(const std::string& text) {
    text_ = text;
    updateTitleWidth();
}

void TableCover::updateTitleWidth() {
    const int32_t textWidth = font_ != nullptr && !text_.empty() ? font_->textWidth(text_) : 0;
    // With the default margin of 10 and a text 80 wide, the box is 100 wide; without font or text
    // it shrinks to the two margins.
    titleBoxWidth_ = margin_ + textWidth + margin_;
}

void TableCover::drawEvent() {
    Gui::BlendedDraw state;
    Gui::fillRect(0, 0, width_, height_, 39, 39, 39);
    // The bottom cover (type 1) paints only its background.
    if (type_ != 0) return;
    // The title box stops 3 pixels above the cover's bottom edge; the text is drawn 30% of the way
    // down.
    if (titleBoxShown_ != 0) Gui::fillRect(0, 0, titleBoxWidth_, height_ - 3, 26, 26, 26);
    if (font_ != nullptr && !text_.empty())
        font_->drawText(margin_, static_cast<int32_t>(height_ * 0.3), text_, 215, 215, 215);
}

// ---- TableGridLine ----

TableGridLine::TableGridLine(Gui::Object* parent) : Gui::Object(parent) { name_ = "FXR Table Grid Line"; }

TableGridLine::~TableGridLine() = default;

void TableGridLine::drawEvent() {
    Gui::BlendedDraw state;
    glBlendEquation(GL_FUNC_ADD);
    glColor4f(147.0f / 255.0f, 147.0f / 255.0f, 147.0f / 255.0f, 0.4f);
    Gui::fillRect(0, 0, width_, height_, 147, 147, 147);
}

// ---- TablePlane ----

TablePlane::TablePlane(Gui::Object* parent) : Gui::Object(parent) { name_ = "FXR Table Plane"; }

TablePlane::~TablePlane() = default;

void TablePlane::setInsets(int32_t left, int32_t right) {
    leftInset_ = left;
    rightInset_ = right;
}

void TablePlane::drawEvent() {
    if (stripeHeight_ <= 0) return;
    // Gives one stripe per laid-out row, because relayout makes the plane one row taller than its
    // rows: a plane 340 high with 16-pixel stripes gives 21 - 1 = 20 stripes.
    const int32_t count = height_ / stripeHeight_ - 1;
    if (count <= 0) return;
    // The stripes outside the viewport are under the covers: draw only those that meet it.
    int32_t first = 0;
    int32_t last = count;
    if (Gui::Object* viewport = parent()) {
        // How far the viewport's top lies below the plane's top, in 64 bits. With the plane
        // scrolled up by 100, 16-pixel stripes and a viewport 300 high, first is 6 and last is 26
        // (clamped to count), so stripes 6 to 25 are drawn.
        const int64_t top = int64_t{viewport->y()} - y_;
        const int64_t bottom = top + viewport->height();
        first = static_cast<int32_t>(std::clamp<int64_t>(top / stripeHeight_, 0, count));
        last = static_cast<int32_t>(std::clamp<int64_t>(bottom / stripeHeight_ + 1, 0, count));
    }
    Gui::BlendedDraw state;
    for (int32_t i = first; i < last; ++i) {
        // The shade follows the stripe's index in the plane, so it alternates by row position;
        // hidden rows take no position in relayout.
        const uint8_t grey = i % 2 == 0 ? 44 : 49;
        Gui::fillRect(leftInset_, i * stripeHeight_, width_ - rightInset_ - leftInset_, stripeHeight_, grey, grey,
                      grey);
    }
}

void TablePlane::adopt(Gui::Object* object, bool live) {
    // Null and already adopted objects are ignored, so an object keeps its first order number.
    if (object == nullptr || adopted_.count(object) != 0) return;
    Adopted& entry = adopted_[object];
    // A rising number: live_, sorted by (order, object), then holds the live objects in adoption
    // order.
    entry.order = nextOrder_++;
    // The object counts as placed at the plane's current total move, so a later catch-up applies
    // only moves made after this.
    entry.syncedX = movedX_;
    entry.syncedY = movedY_;
    if (live) setLive(object, true);
}

void TablePlane::release(Gui::Object* object) {
    const auto found = adopted_.find(object);
    if (found == adopted_.end()) return;
    // Only a live entry is in live_, and it is found by binary search on its (order, object) key.
    if (found->second.live) {
        const auto at = std::lower_bound(live_.begin(), live_.end(), std::make_pair(found->second.order, object));
        if (at != live_.end() && at->second == object) live_.erase(at);
    }
    // The object itself is not hidden, moved or deleted here.
    adopted_.erase(found);
}

void TablePlane::releaseAll() {
    adopted_.clear();
    live_.clear();
}

void TablePlane::setLive(Gui::Object* object, bool live) {
    const auto found = adopted_.find(object);
    // Unknown objects and calls that change nothing return at once.
    if (found == adopted_.end() || found->second.live == live) return;
    Adopted& entry = found->second;
    entry.live = live;
    const std::pair<uint64_t, Gui::Object*> key(entry.order, object);
    const auto at = std::lower_bound(live_.begin(), live_.end(), key);
    if (!live) {
        if (at != live_.end() && at->second == object) live_.erase(at);
        // Parking records the plane's current total move, the base for the catch-up when the
        // object shows again.
        entry.syncedX = movedX_;
        entry.syncedY = movedY_;
        return;
    }
    // Inserting at the lower bound keeps live_ sorted.
    live_.insert(at, key);
    // A place stored while parked is relative to the plane, so it already accounts for every move
    // since then and replaces the catch-up.
    if (entry.pending) {
        entry.pending = false;
        object->setPosition(entry.pendingX, entry.pendingY, false);
        return;
    }
    // Catch up with the plane's moves while parked.
    const int64_t dx = movedX_ - entry.syncedX;
    const int64_t dy = movedY_ - entry.syncedY;
    if (dx != 0 || dy != 0) object->moveBy(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
}

void TablePlane::place(Gui::Object* object, int32_t x, int32_t y) {
    const auto found = adopted_.find(object);
    // Objects not adopted, and live ones, move at once, and only when the place differs; x(false)
    // and y(false) are relative to the plane.
    if (found == adopted_.end() || found->second.live) {
        if (object->x(false) != x || object->y(false) != y) object->setPosition(x, y, false);
        return;
    }
    // A parked object only records the place; a later call overwrites it, and setLive applies the
    // last one.
    found->second.pending = true;
    found->second.pendingX = x;
    found->second.pendingY = y;
}

void TablePlane::placed(Gui::Object* object) {
    const auto found = adopted_.find(object);
    // For an object the table has just positioned itself, as putCell does: any stored place is
    // dropped and the catch-up base is reset, so showing it later applies only moves made after
    // this.
    if (found == adopted_.end() || found->second.live) return;
    found->second.pending = false;
    found->second.syncedX = movedX_;
    found->second.syncedY = movedY_;
}

void TablePlane::setPosition(int32_t x, int32_t y, bool absolute) {
    // As Gui::Object::setPosition, but the parked objects stay where they are.
    const bool fromParent = !absolute && parent_ != nullptr;
    // A relative target is made absolute with the parent's absolute position: with the parent at
    // absolute x 10, a relative x of -50 and the plane at 10, dx is -50.
    const int32_t dx = (fromParent ? x + parent_->x(true) : x) - x_;
    const int32_t dy = (fromParent ? y + parent_->y(true) : y) - y_;
    x_ += dx;
    y_ += dy;
    // The running totals are what parked objects compare against when they are made live.
    movedX_ += dx;
    movedY_ += dy;
    // Gui::Object::setPosition is not called, so children outside live_ are not moved.
    for (Gui::Object* object : liveSnapshot()) object->moveBy(dx, dy);
    moved(*this, x_, y_);
}

const std::vector<Gui::Object*>& TablePlane::liveSnapshot() {
    // walk_ is reused and overwritten by the next call, so callers that may trigger another call
    // work on a copy.
    walk_.clear();
    for (const auto& entry : live_) walk_.push_back(entry.second);
    return walk_;
}

void TablePlane::drawChildren() {
    // A copy: drawing a child must not change the list being walked.
    const std::vector<Gui::Object*> objects = liveSnapshot();
    drawChildList(objects);
}

template <class E>
void TablePlane::dispatchToLive(E& event, void (Gui::Object::*handler)(E&)) {
    // Last adopted first, as the default dispatch walks the children from last to first.
    const std::vector<Gui::Object*> objects = liveSnapshot();
    // Walks from the last adopted object, so the later ones, drawn on top, see the event first;
    // the walk stops as soon as one accepts it.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (event.isAccepted()) return;
        // A handler may have released (and deleted) an object further down the list.
        if (adopted_.count(*it) == 0 || !(*it)->isVisible()) continue;
        ((*it)->*handler)(event);
    }
}

// Each input event goes only to the live objects, through dispatchToLive.
void TablePlane::mouseMoveEvent(Gui::MouseEvent& event) { dispatchToLive(event, &Gui::Object::mouseMoveEvent); }
void TablePlane::mousePressEvent(Gui::MouseEvent& event) { dispatchToLive(event, &Gui::Object::mousePressEvent); }
void TablePlane::mouseDoublePressEvent(Gui::MouseEvent& event) {
    dispatchToLive(event, &Gui::Object::mouseDoublePressEvent);
}
void TablePlane::mouseReleaseEvent(Gui::MouseEvent& event) {
    dispatchToLive(event, &Gui::Object::mouseReleaseEvent);
}
void TablePlane::mouseScrollEvent(Gui::MouseEvent& event) { dispatchToLive(event, &Gui::Object::mouseScrollEvent); }
void TablePlane::keyDownEvent(Gui::KeyEvent& event) { dispatchToLive(event, &Gui::Object::keyDownEvent); }
void TablePlane::keyUpEvent(Gui::KeyEvent& event) { dispatchToLive(event, &Gui::Object::keyUpEvent); }

// ---- TableScrollingArea ----

TableScrollingArea::TableScrollingArea(Gui::Object* parent, std::unique_ptr<Gui::Object> content)
        : Gui::ScrollingArea(parent, std::move(content)) {}

TableScrollingArea::~TableScrollingArea() = default;

// ---- Table ----

Table::Table(Gui::Object* parent, unsigned rows, unsigned columns, bool paged, int rowsPerPage, int columnsPerPage,
             int pageCount)
        : Gui::Object(parent), header_(std::make_unique<TableHeader>(this, 1)), plane_(nullptr), initialRows_(rows),
          initialColumns_(columns), paged_(paged), store_(rowsPerPage, columnsPerPage, pageCount) {
    name_ = "FXR Table";
    // The plane is owned by the scroll area once moved into it; plane_ keeps a plain pointer for
    // the table's own calls.
    auto plane = std::make_unique<TablePlane>(this);
    plane_ = plane.get();
    plane_->setRowHeight(rowHeight_);
    plane_->setSize(100, 300);
    scrollArea_ = std::make_unique<TableScrollingArea>(this, std::move(plane));
    // Without clipping, partly visible cells draw outside the viewport; the container's covers
    // paint over that.
    scrollArea_->viewport()->setClipChildren(false);
    // The scrollbar and header signals drive the table through lambdas that capture this; the
    // header and the scroll area are owned by the table.
    scrollArea_->horizontalScrollbar()->valueChanged.connect([this](Gui::Object&, int v) { onHorizontalScroll(v); });
    scrollArea_->verticalScrollbar()->valueChanged.connect([this](Gui::Object&, int v) { onVerticalScroll(v); });
    header_->widthChanged.connect([this](TableHeader&, int w) { onHeaderWidthChanged(w); });
    header_->columnCountChanged.connect([this](TableHeader&, unsigned n) { onHeaderColumnCountChanged(n); });
    // A paged table's grid is one page in size; rows and columns size only a widget-mode grid.
    const std::size_t gridRows = paged_ ? static_cast<std::size_t>(store_.rowsPerPage()) : rows;
    const std::size_t gridColumns = paged_ ? static_cast<std::size_t>(store_.columnsPerPage()) : columns;
    cells_.resize(gridRows);
    for (auto& row : cells_) row.resize(gridColumns);
    // One string per grid cell, row-major. shown_ is sized only here, so the addresses the paged
    // labels hold stay fixed.
    if (paged_) shown_.resize(gridRows * gridColumns);
}

Table::~Table() {
    // Cells and grid lines are released before scrollArea_, which owns the plane, is destroyed, so
    // plane_ is still there to release them from.
    deleteCells();
    deleteGridLines();
    scrollArea_.reset();
    header_.reset();
}

void Table::deleteCells() {
    for (auto& row : cells_)
        for (std::unique_ptr<Gui::Object>& object : row) {
            if (object == nullptr) continue;
            // Released before deletion, so the plane keeps no entry for a deleted object. The grid
            // keeps its size and rowCount_ is not reset here.
            plane_->release(object.get());
            object.reset();
        }
}

void Table::deleteGridLines() {
    for (const std::unique_ptr<TableGridLine>& line : gridLines_) plane_->release(line.get());
    gridLines_.clear();
}

void Table::setCellShown(Gui::Object* object, bool shown) {
    // Visibility and liveness change together: a hidden cell is parked, so plane moves, drawing
    // and input skip it.
    object->setVisible(shown);
    plane_->setLive(object, shown);
}

void Table::noteFirstCellY(unsigned row, unsigned column, int32_t y) {
    // Only column 0 is recorded, because visibleRowsAt judges a row by its first cell; the vector
    // grows on demand with new entries at 0.
    if (column != 0) return;
    if (row >= firstCellY_.size()) firstCellY_.resize(static_cast<std::size_t>(row) + 1, 0);
    firstCellY_[row] = y;
}

std::string& Table::shownText(unsigned r, unsigned column) {
    // A row-major index into shown_: with 5 columns per page, r 2 and column 3 give 13.
    return shown_[static_cast<std::size_t>(r) * static_cast<std::size_t>(store_.columnsPerPage()) + column];
}

void Table::setHeader(const std::vector<std::string>& titles) { header_->setColumns(titles); }

void Table::replaceHeader(std::unique_ptr<TableHeader> header) {
    if (header == nullptr) return;
    // This assignment deletes the old header; nothing is laid out again until the next relayout.
    header_ = std::move(header);
    header_->setParent(this);
    header_->widthChanged.connect([this](TableHeader&, int w) { onHeaderWidthChanged(w); });
    header_->columnCountChanged.connect([this](TableHeader&, unsigned n) { onHeaderColumnCountChanged(n); });
}

void Table::setColumnWidth(unsigned column, unsigned characters) { header_->setColumnWidth(column, characters); }

void Table::setColumnAlignment(unsigned column, int32_t alignment) { alignments_.emplace(column, alignment); }

int32_t Table::alignmentOf(unsigned column) const {
    const auto found = alignments_.find(column);
    return found == alignments_.end() ? 0 : found->second;
}

void Table::setRowHeight(int32_t height) {
    if (height <= 0) return;
    rowHeight_ = height;
    plane_->setRowHeight(height);
}

void Table::ensureCell(unsigned row, unsigned column) {
    // New rows get the current column count, then every row is widened: a 2 x 3 grid with
    // ensureCell(4, 5) becomes 5 rows of 6.
    if (row >= cells_.size()) {
        const std::size_t columns = cells_.empty() ? 0 : cells_.front().size();
        const std::size_t first = cells_.size();
        cells_.resize(static_cast<std::size_t>(row) + 1);
        for (std::size_t r = first; r < cells_.size(); ++r) cells_[r].resize(columns);
    }
    if (!cells_.empty() && column >= cells_.front().size())
        for (auto& cells : cells_) cells.resize(static_cast<std::size_t>(column) + 1);
    // Track the highest cell touched plus one, which can be less than the grid's size, since a
    // paged grid is allocated whole.
    rowCount_ = std::max(rowCount_, row + 1);
    columnCount_ = std::max(columnCount_, column + 1);
}

void Table::putCell(unsigned row, unsigned column, std::unique_ptr<Gui::Object> owned) {
    std::unique_ptr<Gui::Object>& slot = cells_[row][column];
    // An existing occupant is released and deleted first.
    if (slot != nullptr) {
        plane_->release(slot.get());
        slot.reset();
    }
    slot = std::move(owned);
    Gui::Object* object = slot.get();
    if (object == nullptr) return;
    if (object->parent() != plane_) object->setParent(plane_);
    // The row's y from the last relayout, or 0 when the row was never placed (-1).
    const int32_t y = std::max(row < rowY_.size() ? rowY_[row] : -1, 0);
    object->setPosition(leftMargin_ + header_->columnX(column), y, false);
    noteFirstCellY(row, column, y);
    // The object is adopted parked, then marked placed at the plane's current move. It goes live
    // only if left visible, which setCellWidget and setCellText never do, so it shows at the next
    // visibility update.
    plane_->adopt(object, false);
    plane_->placed(object);
    plane_->setLive(object, object->isVisible());
}

Gui::Object* Table::cell(unsigned row, unsigned column) const {
    if (row >= cells_.size() || column >= cells_[row].size()) return nullptr;
    return cells_[row][column].get();
}

void Table::setCellWidget(unsigned row, unsigned column, std::unique_ptr<Gui::Object> object) {
    // In paged mode the object is deleted when the parameter goes out of scope.
    if (paged_) return;
    // The grid grows even when the object is null.
    ensureCell(row, column);
    if (object == nullptr) return;
    // An object keeps its own width if it has one, otherwise it takes the column's; its height is
    // the row height.
    object->setSize(object->width() > 0 ? object->width() : header_->columnWidth(column), rowHeight_);
    object->setVisible(false);
    putCell(row, column, std::move(object));
}

void Table::setCellText(unsigned row, unsigned column, const std::string& text, int32_t alignment) {
    if (!paged_) {
        ensureCell(row, column);
        // Each call makes a new label, replacing and deleting whatever the cell held.
        auto label = std::make_unique<Gui::Label>(plane_);
        label->setText(text);
        label->setAlignment(alignment, 1);
        label->setSize(header_->columnWidth(column), rowHeight_);
        label->setColor(kCellTextColour);
        label->setVisible(false);
        putCell(row, column, std::move(label));
        return;
    }
    // The store refuses texts beyond its limits, and then nothing else changes.
    if (!store_.set(row, column, text)) return;
    // With 100 rows per page, row 250 is row 50 of page 2.
    const unsigned page = row / static_cast<unsigned>(store_.rowsPerPage());
    const unsigned r = row % static_cast<unsigned>(store_.rowsPerPage());
    if (page > lastPage_) {
        lastPage_ = page;
        lastPageChanged(page);
    }
    // column < columnsPerPage here, the grid's fixed column extent.
    if (page == currentPage_) {
        // The slot's label exists once page 0 has written this cell; before that only the string
        // is updated.
        auto* shownLabel = dynamic_cast<Gui::LabelLite*>(cell(r, column));
        std::string& shown = shownText(r, column);
        if (shownLabel != nullptr) {
            // Detach the label while the string it shows changes.
            shownLabel->setText(nullptr);
            shown = text;
            shownLabel->setText(&shown);
        } else {
            shown = text;
        }
    }
    // Only page 0 creates labels; the other pages are shown through the same labels when setPage
    // refills their strings.
    if (page != 0) return;
    ensureCell(r, column);
    // A label already in the slot keeps pointing at the same string, so it is kept.
    if (dynamic_cast<Gui::LabelLite*>(cells_[r][column].get()) != nullptr) return;
    auto label = std::make_unique<Gui::LabelLite>(plane_);
    label->setText(&shownText(r, column));
    label->setAlignment(alignment, 1);
    label->setSize(header_->columnWidth(column), rowHeight_);
    label->setColor(kCellTextColour);
    label->setVisible(false);
    putCell(r, column, std::move(label));
}

void Table::setRowsHidden(const std::set<unsigned>& rows, bool hidden) {
    for (unsigned row : rows) setRowHidden(row, hidden);
}

void Table::setRowHidden(unsigned row, bool hidden) {
    if (hidden) hiddenRows_.insert(row);
    else hiddenRows_.erase(row);
}

void Table::setGridLineVisible(std::size_t index, bool visible) {
    if (index < gridLines_.size()) gridLines_[index]->setVisible(visible);
}

void Table::clear() {
    // visibleColumns_ and visibleRows_ are just emptied below, since their cells are deleted.
    rowCount_ = 0;
    columnCount_ = 0;
    deleteCells();
    deleteGridLines();
    if (paged_) clearPages();
    visibleColumns_.clear();
    visibleRows_.clear();
    // The next content starts at its first row and column, not where the last one was left.
    scrollArea_->horizontalScrollbar()->setValue(0);
    scrollArea_->verticalScrollbar()->setValue(0);
}

void Table::clearPages() {
    // Taken before store_.clear, so it tells whether the store held anything.
    const bool held = store_.memoryBytes() != 0;
    store_.clear();
    // Swapping with an empty string frees each buffer; clearing the string would keep its
    // capacity.
    for (std::string& text : shown_) std::string().swap(text);
    currentPage_ = 0;
    lastPage_ = 0;
    // Emitted even when the last page was already 0.
    lastPageChanged(0);
    // A long table's pages are many blocks below the allocator's mapping threshold: freed, they
    // stay in the heap unless it is trimmed.
    if (held) platform::returnFreedHeapPages();
}

int32_t Table::horizontalOffset() const { return scrollArea_->horizontalScrollbar()->value(); }
int32_t Table::verticalOffset() const { return scrollArea_->verticalScrollbar()->value(); }

void Table::refreshVisibility() {
    updateColumnVisibility(horizontalOffset());
    updateRowVisibility(verticalOffset());
}

void Table::setPage(unsigned page) {
    // Refused in widget mode, beyond the highest page written, or for the page already shown.
    if (!paged_ || page > lastPage_ || page == currentPage_) return;
    currentPage_ = page;
    std::vector<std::string_view> texts;
    for (unsigned r = 0; r < cells_.size(); ++r) {
        // texts receives the page's texts for this row; columns past its end show an empty string.
        store_.rowTexts(page, r, texts);
        for (unsigned c = 0; c < cells_[r].size(); ++c) {
            auto* label = dynamic_cast<Gui::LabelLite*>(cells_[r][c].get());
            if (label == nullptr) continue;
            std::string& shown = shownText(r, c);
            // Detached first, so the label never reads the string while it is reassigned.
            label->setText(nullptr);
            shown.assign(c < texts.size() ? texts[c] : std::string_view());
            label->setText(&shown);
            label->setSize(header_->columnWidth(c), rowHeight_);
        }
    }
    // relayout places the resized labels again and recomputes visibility.
    relayout();
}

void Table::scrollHorizontally(int32_t delta) {
    Gui::Scrollbar* bar = scrollArea_->horizontalScrollbar();
    bar->setValue(bar->value() + delta);
}

void Table::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    relayout();
}

void Table::relayout() {
    // The header is shifted left by the horizontal scroll so its columns stay over the plane's;
    // its height is fixed at 25.
    header_->setPosition(leftMargin_ - horizontalOffset(), topMargin_, false);
    header_->setSize(width_ - leftMargin_, 25);
    // A move walks every cell of the plane, parked ones included: only when it really moves.
    const int32_t areaY = header_->height() + topMargin_;
    if (scrollArea_->x(false) != leftMargin_ || scrollArea_->y(false) != areaY)
        scrollArea_->setPosition(leftMargin_, areaY, false);

    // The columns' widths and alignments, looked up once for all rows.
    std::vector<int32_t> widths(columnCount_);
    std::vector<int32_t> aligned(columnCount_);
    for (unsigned d = 0; d < columnCount_; ++d) {
        widths[d] = header_->columnWidth(d);
        aligned[d] = alignmentOf(d);
    }
    int32_t y = 0;
    // Every grid row starts unplaced (-1). Hidden rows keep -1 and take no height, so the rows
    // below close up.
    rowY_.assign(cells_.size(), -1);
    const auto hiddenEnd = hiddenRows_.end();
    auto nextHidden = hiddenRows_.begin();
    // hiddenRows_ is sorted and i rises, so nextHidden moves forward only once over the whole loop
    // instead of a lookup per row.
    for (unsigned i = 0; i < rowCount_ && i < cells_.size(); ++i) {
        while (nextHidden != hiddenEnd && *nextHidden < i) ++nextHidden;
        if (nextHidden != hiddenEnd && *nextHidden == i) continue;
        rowY_[i] = y;
        int32_t x = leftMargin_;
        for (unsigned d = 0; d < columnCount_ && d < cells_[i].size(); ++d) {
            const int32_t columnWidth = widths[d];
            if (Gui::Object* object = cells_[i][d].get()) {
                const int32_t cw = object->width();
                int32_t cellX = x;
                // In a column 80 wide, a cell 60 wide goes at x + 10 when centred and x + 20 when
                // right-aligned; any other alignment stretches the cell to the column width.
                switch (aligned[d]) {
                case kCentre: cellX = x + (columnWidth - cw) / 2; break;
                case kRight: cellX = x + columnWidth - cw; break;
                default:
                    if (cw != columnWidth) object->setSize(columnWidth, object->height());
                }
                // A hidden cell takes its place when it shows.
                plane_->place(object, cellX, y);
                // Records the row's place even for parked cells, whose own position may lag
                // behind.
                noteFirstCellY(i, d, y);
            }
            x += columnWidth;
        }
        y += rowHeight_;
    }
    // One row taller than the rows laid out, which gives TablePlane::drawEvent one stripe per row.
    plane_->setSize(planeWidth_, y + rowHeight_);
    scrollArea_->setSize(width_ - leftMargin_ + 2, height_ - header_->height() - topMargin_ + 2);

    const unsigned headerColumns = header_->columnCount();
    // Line i sits on the right edge of column i, so only the lines between columns are placed,
    // each as tall as the rows.
    if (gridLinesVisible_ && headerColumns > 1)
        for (unsigned i = 0; i + 1 < headerColumns && i < gridLines_.size(); ++i) {
            gridLines_[i]->setPosition(header_->columnX(i) + header_->columnWidth(i), 0, false);
            gridLines_[i]->setSize(1, y);
        }
    // Columns first, since updateRowVisibility shows cells only in the columns now visible.
    updateColumnVisibility(horizontalOffset());
    updateRowVisibility(verticalOffset());
    // A redraw is requested only once the table is in a window.
    if (window() != nullptr) update();
}

std::set<unsigned> Table::visibleColumnsAt(int32_t offset) const {
    std::set<unsigned> out;
    // A column counts when its header span overlaps the viewport's width from offset: with three
    // columns 100 wide, a viewport 150 wide and offset 120, columns 1 and 2 are visible.
    const int64_t viewportWidth = scrollArea_->viewportSize().x;
    int64_t x = 0;  // the label's x within the header
    for (unsigned i = 0; i < columnCount_; ++i) {
        Gui::Label* label = header_->columnLabel(i);
        // A column without a header label is skipped and adds no width.
        if (label == nullptr) continue;
        if (offset < x + label->width() && x < offset + viewportWidth) out.insert(i);
        x += label->width();
    }
    return out;
}

std::set<unsigned> Table::visibleRowsAt(int32_t offset) const {
    std::set<unsigned> out;
    const int64_t viewportHeight = scrollArea_->viewportSize().y;
    const bool anyHidden = !hiddenRows_.empty();
    // A row counts only if it has a column-0 cell and is not hidden; its span starts at the
    // recorded y and is as tall as that cell.
    for (unsigned i = 0; i < rowCount_ && i < cells_.size() && i < firstCellY_.size(); ++i) {
        if (cells_[i].empty()) continue;
        const Gui::Object* first = cells_[i][0].get();
        if (first == nullptr || (anyHidden && hiddenRows_.count(i) != 0)) continue;
        const int64_t y = firstCellY_[i];
        // With 16-pixel rows, a viewport 100 high and offset 40, the rows placed at 32 to 128
        // qualify. Rows arrive in rising order, so the end hint is always right.
        if (offset < y + first->height() && y < offset + viewportHeight) out.insert(out.end(), i);
    }
    return out;
}

void Table::updateColumnVisibility(int32_t offset) {
    const std::set<unsigned> now = visibleColumnsAt(offset);
    for (unsigned column : minus(visibleColumns_, now))
        for (unsigned row = 0; row < rowCount_ && row < cells_.size(); ++row)
            if (column < cells_[row].size() && cells_[row][column] != nullptr)
                setCellShown(cells_[row][column].get(), false);
    // Columns that left the view were hidden above in every row; columns that entered are shown
    // only in the visible rows.
    for (unsigned column : minus(now, visibleColumns_))
        for (unsigned row : visibleRows_)
            if (row < cells_.size() && column < cells_[row].size() && cells_[row][column] != nullptr)
                setCellShown(cells_[row][column].get(), true);
    visibleColumns_ = now;
}

void Table::updateRowVisibility(int32_t offset) {
    const std::set<unsigned> now = visibleRowsAt(offset);
    // Shows or hides one row's cells, only in the visible columns, so only the rows that entered
    // or left the view are touched.
    auto show = [this](unsigned row, bool visible) {
        if (row >= cells_.size()) return;
        for (unsigned column : visibleColumns_)
            if (column < cells_[row].size() && cells_[row][column] != nullptr) setCellShown(cells_[row][column].get(), visible);
    };
    for (unsigned row : minus(visibleRows_, now)) show(row, false);
    for (unsigned row : minus(now, visibleRows_)) show(row, true);
    visibleRows_ = now;
}

void Table::onHorizontalScroll(int32_t offset) {
    // The header keeps its y. A horizontal scroll recomputes only the columns' visibility.
    header_->setPosition(leftMargin_ - offset, header_->y(false), false);
    updateColumnVisibility(offset);
}

void Table::onVerticalScroll(int32_t offset) { updateRowVisibility(offset); }

void Table::onHeaderWidthChanged(int32_t width) {
    // clearColumns reports 0, which is ignored: the plane keeps its last width.
    if (width <= 0) return;
    planeWidth_ = width;
    plane_->setSize(width, plane_->height());
}

void Table::onHeaderColumnCountChanged(unsigned count) {
    // Grid lines are only added here, never removed, and are adopted live so they move with the
    // plane from the start.
    while (gridLines_.size() < count) {
        gridLines_.push_back(std::make_unique<TableGridLine>(plane_));
        plane_->adopt(gridLines_.back().get(), true);
    }
    // All lines are hidden, then the first count are shown again when grid lines are enabled.
    for (const std::unique_ptr<TableGridLine>& line : gridLines_) line->setVisible(false);
    if (gridLinesVisible_)
        for (unsigned i = 0; i < count; ++i) gridLines_[i]->setVisible(true);
}

// ---- TableContainer ----

TableContainer::TableContainer(Gui::Object* parent, unsigned rows, unsigned columns, bool paged, int rowsPerPage,
                               int columnsPerPage, int pageCount)
        : Gui::Object(parent) {
    name_ = "FXR Table Container";
    // The covers get layers 0 and 1, and the table is built between them.
    topCover_ = std::make_unique<TableCover>(this, 0, 0);
    table_ = std::make_unique<Table>(this, rows, columns, paged, rowsPerPage, columnsPerPage, pageCount);
    bottomCover_ = std::make_unique<TableCover>(this, 1, 1);
}

TableContainer::~TableContainer() {
    // Destroyed in the reverse order of construction.
    bottomCover_.reset();
    table_.reset();
    topCover_.reset();
}

void TableContainer::setCoverHeight(int32_t height) {
    coverHeight_ = height;
    topCover_->setSize(topCover_->width(), height);
    // The table starts 5 pixels above the cover's bottom edge, so the cover overlaps its top.
    table_->setPosition(0, height - 5, false);
}

void TableContainer::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    // Both covers reach 5 pixels past each side of the container, over cells drawn beyond the
    // table's edges.
    topCover_->setPosition(-5, 0, false);
    topCover_->setSize(width_ + 10, coverHeight_);
    table_->setPosition(0, coverHeight_ - 5, false);
    table_->setSize(width_, height_ - coverHeight_);
    // The bottom cover starts at the table's bottom: in a container 400 high with covers 45 high,
    // the table spans 40 to 395, and the bottom cover starts at 395 and runs past the container's
    // bottom.
    bottomCover_->setPosition(-5, table_->y(false) + table_->height(), false);
    bottomCover_->setSize(width_ + 10, height_);
}

}  // namespace FXR
