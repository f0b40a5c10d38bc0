// FXR::Table: a header row of column titles over a scrollable plane of cells, with alternating
// row stripes and thin lines between the columns; FXR::TableContainer wraps a table between
// two covers.
//
// A cell holds any object (widget mode) or a text. A paged table keeps its texts in a
// TablePageStore and shows one page at a time through one grid of shared-text labels that
// page 0 creates; only the strings of the page shown are kept as strings. The scroll area's
// viewport does not clip: the table hides every cell whose row or column lies outside the
// viewport, and the container's covers paint over whatever a partly visible cell draws
// outside the table area. Cells are placed only by the relayout (a resize of the table, or
// setPage); refreshVisibility only recomputes which cells show.
//
// GUI thread only. Each shared-text label's mutex guards the swap of its text.
#pragma once

#include "app/main_page_parts.h"
#include "app/table_page_store.h"
#include "gui/core/object.h"
#include "gui/widgets/scrolling_area.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Gui {
class Font;
class Label;
}  // namespace Gui

namespace FXR {

class TableHeader : public Gui::Object {
public:
    explicit TableHeader(Gui::Object* parent, int32_t layer = 1);
    ~TableHeader() override;

    boost::signals2::signal<void(TableHeader&, int)> widthChanged;
    boost::signals2::signal<void(TableHeader&, unsigned)> columnCountChanged;

    // One centred label per title, sized to its text; then widthChanged and columnCountChanged.
    void setColumns(const std::vector<std::string>& titles);
    void clearColumns();
    // The column's label takes the width of n "D" characters; the total is recomputed either way.
    void setColumnWidth(unsigned column, unsigned characters);
    int32_t columnWidth(unsigned column) const;
    Gui::Label* columnLabel(unsigned column) const;
    int32_t totalWidth() const { return totalWidth_; }
    unsigned columnCount() const { return static_cast<unsigned>(labels_.size()); }
    // The label's x within the header: the widths of the labels before it.
    int32_t columnX(unsigned column) const;

    void doResize(int32_t width, int32_t height) override;
    void drawEvent() override;

private:
    void recomputeTotal();

    std::map<unsigned, std::unique_ptr<Gui::Label>> labels_;
    int32_t totalWidth_ = 0;
};

class TableCover : public Gui::Object {
public:
    // type 0: the top cover with its title box; 1: the bottom cover.
    TableCover(Gui::Object* parent, int32_t layer, int32_t type);
    ~TableCover() override;

    void setFont(Gui::Font* font);
    void setText(const std::string& text);
    void setTitleBoxVisible(bool visible) { titleBoxShown_ = visible ? 1 : 0; }
    // The title box: margin, text width (0 without font or text), margin.
    void updateTitleWidth();
    int32_t titleBoxWidth() const { return titleBoxWidth_; }
    const std::string& text() const { return text_; }

    void drawEvent() override;

private:
    Gui::Font* font_ = nullptr;
    std::string text_;
    int32_t type_;
    int32_t titleBoxWidth_ = 250;
    int32_t margin_ = 10;
    int32_t titleBoxShown_ = 1;
};

class TableGridLine : public Gui::Object {
public:
    explicit TableGridLine(Gui::Object* parent);
    ~TableGridLine() override;
    void drawEvent() override;
};

// The plane keeps the objects the table puts on it (cells and grid lines) in two kinds: live
// ones (the grid lines and the cells the table shows) and parked ones (hidden cells). Only
// live objects move with the plane, are drawn and take input, so that scrolling and drawing
// cost the rows in view, not the whole table. A parked cell stays where it was; when it is
// made live again it first catches up with every move of the plane since it was parked, so
// that it shows at the place a plane moving all its children would have given it; a parked
// cell that the table lays out again takes its new place only when it shows. Objects
// put on the plane other than through the table are neither drawn nor given input.
class TablePlane : public Gui::Object {
public:
    explicit TablePlane(Gui::Object* parent);
    ~TablePlane() override;
    void setRowHeight(int32_t height) { stripeHeight_ = height; }
    int32_t stripeHeight() const { return stripeHeight_; }
    void setInsets(int32_t left, int32_t right);
    // Stripes while i < height / stripe height - 1; only those meeting the viewport are drawn.
    void drawEvent() override;

    // A child the table put on the plane, at its place relative to the plane now. Objects
    // are drawn and take input in the order they were adopted.
    void adopt(Gui::Object* object, bool live);
    // Before the object is deleted or leaves the plane.
    void release(Gui::Object* object);
    void releaseAll();
    void setLive(Gui::Object* object, bool live);
    // The table placed the object relative to the plane's current position.
    void placed(Gui::Object* object);
    // Puts the object at (x, y) relative to the plane: at once when it is live, otherwise
    // when it is made live again (a parked cell is not moved until it shows).
    void place(Gui::Object* object, int32_t x, int32_t y);
    std::size_t liveCount() const { return live_.size(); }

    // Moves the plane and its live objects only.
    void setPosition(int32_t x, int32_t y, bool absolute = true) override;
    void drawChildren() override;
    void mouseMoveEvent(Gui::MouseEvent& event) override;
    void mousePressEvent(Gui::MouseEvent& event) override;
    void mouseDoublePressEvent(Gui::MouseEvent& event) override;
    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void mouseScrollEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    void keyUpEvent(Gui::KeyEvent& event) override;

private:
    struct Adopted {
        uint64_t order = 0;
        bool live = false;
        // A place relative to the plane, taken when the object is made live.
        bool pending = false;
        int32_t pendingX = 0;
        int32_t pendingY = 0;
        // The plane's total move when the object was last placed or moved with it.
        int64_t syncedX = 0;
        int64_t syncedY = 0;
    };
    // Copies the live objects, in adoption order, into walk_ (handlers may change the list).
    const std::vector<Gui::Object*>& liveSnapshot();
    template <class E>
    void dispatchToLive(E& event, void (Gui::Object::*handler)(E&));

    int32_t stripeHeight_ = 16;
    int32_t leftInset_ = 0;
    int32_t rightInset_ = 2;
    std::unordered_map<Gui::Object*, Adopted> adopted_;
    // (adoption order, object) of the live objects, sorted.
    std::vector<std::pair<uint64_t, Gui::Object*>> live_;
    std::vector<Gui::Object*> walk_;
    uint64_t nextOrder_ = 0;
    // The sum of the plane's moves through setPosition.
    int64_t movedX_ = 0;
    int64_t movedY_ = 0;
};

class TableScrollingArea : public Gui::ScrollingArea {
public:
    TableScrollingArea(Gui::Object* parent, std::unique_ptr<Gui::Object> content);
    ~TableScrollingArea() override;
};

class Table : public Gui::Object, public PreviewTable {
public:
    static constexpr int32_t kCentre = 1;
    static constexpr int32_t kRight = 2;

    // rows and columns size the cell grid in widget mode; a paged table's grid is
    // [rowsPerPage][columnsPerPage] and its store holds pageCount pages.
    Table(Gui::Object* parent, unsigned rows, unsigned columns, bool paged, int rowsPerPage, int columnsPerPage,
          int pageCount);
    ~Table() override;

    // Emitted with the highest page written when it rises, and with 0 by clear.
    boost::signals2::signal<void(unsigned)> lastPageChanged;

    void setHeader(const std::vector<std::string>& titles) override;
    TableHeader* header() const { return header_.get(); }
    // Adopts another header (reparented, the old one deleted); ignored when it is missing.
    void replaceHeader(std::unique_ptr<TableHeader> header);
    void setColumnWidth(unsigned column, unsigned characters) override;
    // 1 centre, 2 right, anything else left; the first value per column stays.
    void setColumnAlignment(unsigned column, int32_t alignment);
    // Ignored unless positive; also the plane's stripe height.
    void setRowHeight(int32_t height);
    int32_t rowHeight() const { return rowHeight_; }
    // Widget mode only (otherwise the object is deleted).
    void setCellWidget(unsigned row, unsigned column, std::unique_ptr<Gui::Object> object);
    // Widget mode: a label of the text; paged: the text goes to its page (refused beyond the
    // columns per page or the page count), and page 0 creates the label showing it.
    void setCellText(unsigned row, unsigned column, const std::string& text, int32_t alignment) override;
    void setRowsHidden(const std::set<unsigned>& rows, bool hidden);
    void setRowHidden(unsigned row, bool hidden);
    void setGridLineVisible(std::size_t index, bool visible);
    // Deletes the cells and grid lines (the header, alignments and hidden rows stay), blanks
    // the pages and scrolls back to the first row and column.
    void clear() override;
    // Blanks the page texts, resets the page counters and emits lastPageChanged(0).
    void clearPages();
    void refreshVisibility() override;
    void setPage(unsigned page) override;
    void scrollHorizontally(int32_t delta);

    Gui::Object* cell(unsigned row, unsigned column) const;
    unsigned rowCount() const { return rowCount_; }
    unsigned columnCount() const { return columnCount_; }
    bool isPaged() const { return paged_; }
    unsigned currentPage() const { return currentPage_; }
    unsigned lastPage() const { return lastPage_; }
    const std::set<unsigned>& visibleRows() const { return visibleRows_; }
    const std::set<unsigned>& visibleColumns() const { return visibleColumns_; }
    const std::set<unsigned>& hiddenRows() const { return hiddenRows_; }
    const std::vector<std::unique_ptr<TableGridLine>>& gridLines() const { return gridLines_; }
    TablePlane* plane() const { return plane_; }
    TableScrollingArea* scrollingArea() const { return scrollArea_.get(); }
    const TablePageStore& pageStore() const { return store_; }

    void doResize(int32_t width, int32_t height) override;

private:
    void relayout();
    void ensureCell(unsigned row, unsigned column);
    void putCell(unsigned row, unsigned column, std::unique_ptr<Gui::Object> object);
    int32_t alignmentOf(unsigned column) const;
    std::set<unsigned> visibleColumnsAt(int32_t offset) const;
    std::set<unsigned> visibleRowsAt(int32_t offset) const;
    void updateColumnVisibility(int32_t offset);
    void updateRowVisibility(int32_t offset);
    void onHorizontalScroll(int32_t offset);
    void onVerticalScroll(int32_t offset);
    void onHeaderWidthChanged(int32_t width);
    void onHeaderColumnCountChanged(unsigned count);
    int32_t horizontalOffset() const;
    int32_t verticalOffset() const;
    void deleteCells();
    void deleteGridLines();
    void setCellShown(Gui::Object* object, bool shown);
    void noteFirstCellY(unsigned row, unsigned column, int32_t y);
    std::string& shownText(unsigned r, unsigned column);

    std::unique_ptr<TableHeader> header_;
    std::unique_ptr<TableScrollingArea> scrollArea_;
    TablePlane* plane_;  // owned by the scroll area
    int32_t planeWidth_ = 100;
    unsigned initialRows_;
    unsigned initialColumns_;
    int32_t leftMargin_ = 5;
    int32_t topMargin_ = 5;
    int32_t rowHeight_ = 16;
    unsigned rowCount_ = 0;
    unsigned columnCount_ = 0;
    std::vector<std::vector<std::unique_ptr<Gui::Object>>> cells_;  // null where empty
    // Each row's y in the plane at the last relayout (-1: never placed). A cell put later
    // starts there, so that refreshVisibility after a refill finds it in view.
    std::vector<int32_t> rowY_;
    // Where the table last put each row's column-0 cell, relative to the plane: the row's
    // place for the visibility test (a parked cell's own position lags behind the plane).
    std::vector<int32_t> firstCellY_;
    std::map<unsigned, int32_t> alignments_;
    std::vector<std::unique_ptr<TableGridLine>> gridLines_;
    bool gridLinesVisible_ = true;
    std::set<unsigned> visibleColumns_;
    std::set<unsigned> visibleRows_;
    std::set<unsigned> hiddenRows_;
    bool paged_;
    unsigned currentPage_ = 0;
    unsigned lastPage_ = 0;
    TablePageStore store_;
    // The strings of the page shown, [rowsPerPage][columnsPerPage], that the labels point at.
    std::vector<std::string> shown_;
};

class TableContainer : public Gui::Object {
public:
    TableContainer(Gui::Object* parent, unsigned rows, unsigned columns, bool paged, int rowsPerPage,
                   int columnsPerPage, int pageCount);
    ~TableContainer() override;

    Table* table() const { return table_.get(); }
    TableCover* topCover() const { return topCover_.get(); }
    TableCover* bottomCover() const { return bottomCover_.get(); }
    // The top cover's height and the table's top.
    void setCoverHeight(int32_t height);
    int32_t coverHeight() const { return coverHeight_; }

    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<TableCover> topCover_;
    std::unique_ptr<Table> table_;
    std::unique_ptr<TableCover> bottomCover_;
    int32_t coverHeight_ = 45;
};

}  // namespace FXR
