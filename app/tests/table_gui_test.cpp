// FXR::Table on the main window's skin: cell placement, visibility, paging and clearing.
// Needs a display.
#include "app/table.h"
#include "app/table_panel.h"
#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/widgets/group.h"
#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "gui/widgets/label.h"
#include "gui/widgets/scrollbar.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace table_gui_test {

using TableGuiTest = app_test::MainWindowTest;

// A widget of its own width, for the alignment rules.
std::unique_ptr<Gui::Object> box(Gui::Object* parent, int width) {
    auto object = std::make_unique<Gui::Object>(parent);
    object->setSize(width, 10);
    return object;
}

int yInPlane(FXR::Table& table, unsigned row, unsigned column) {
    return table.cell(row, column)->y() - table.plane()->y();
}

TEST_F(TableGuiTest, CellsFollowTheColumnRulesAndHiddenRowsGiveWayToTheRest) {
    FXR::Table table(&h->window, 4, 3, false, 50, 100, 1000);
    table.setHeader({"Name", "Centre", "Right", "Extra"});
    table.setColumnWidth(0, 20);
    table.setColumnWidth(1, 10);
    table.setColumnWidth(2, 10);
    table.setColumnAlignment(1, FXR::Table::kCentre);
    table.setColumnAlignment(1, FXR::Table::kRight);  // the first value stays
    table.setColumnAlignment(2, FXR::Table::kRight);
    table.setRowHeight(19);
    table.setRowHeight(0);  // ignored
    EXPECT_EQ(table.rowHeight(), 19);
    FXR::TableHeader& header = *table.header();
    EXPECT_EQ(header.columnWidth(0), header.columnLabel(0)->textWidth(std::string(20, 'D')));
    EXPECT_EQ(header.columnWidth(9), 0);
    EXPECT_EQ(header.columnLabel(9), nullptr);
    EXPECT_EQ(header.totalWidth(), header.columnWidth(0) + header.columnWidth(1) + header.columnWidth(2) +
                                       header.columnWidth(3));

    for (unsigned row = 0; row < 4; ++row) {
        table.setCellWidget(row, 0, box(&h->window, 0));  // no width of its own: the column's
        table.setCellWidget(row, 1, box(&h->window, 12));
        table.setCellWidget(row, 2, box(&h->window, 14));
    }
    table.setCellText(5, 1, "only in column 1", 1);  // never visible: no column-0 cell
    table.setSize(600, 400);

    const int x0 = table.plane()->x();
    const int w0 = header.columnWidth(0);
    const int w1 = header.columnWidth(1);
    const int w2 = header.columnWidth(2);
    // Left cells stretch to the column; centred and right-aligned ones keep their width.
    EXPECT_EQ(table.cell(0, 0)->width(), w0);
    EXPECT_EQ(table.cell(0, 0)->x() - x0, 5);
    EXPECT_EQ(table.cell(0, 1)->width(), 12);
    EXPECT_EQ(table.cell(0, 1)->x() - x0, 5 + w0 + (w1 - 12) / 2);
    EXPECT_EQ(table.cell(0, 2)->width(), 14);
    EXPECT_EQ(table.cell(0, 2)->x() - x0, 5 + w0 + w1 + w2 - 14);
    EXPECT_EQ(table.cell(3, 0)->height(), 19);
    EXPECT_EQ(table.visibleRows(), (std::set<unsigned>{0, 1, 2, 3}));
    EXPECT_FALSE(table.cell(5, 1)->isVisible());
    // The plane is one row taller than the rows shown (six rows in use, the last two without
    // a column-0 cell, still take their place).
    EXPECT_EQ(table.plane()->height(), 7 * 19);
    // Grid lines end each header column but the last.
    ASSERT_EQ(table.gridLines().size(), 4u);
    EXPECT_EQ(table.gridLines()[0]->x() - x0, w0);
    EXPECT_TRUE(table.gridLines()[2]->isVisible());

    table.setRowsHidden({1, 2}, true);
    table.setSize(600, 401);
    EXPECT_EQ(yInPlane(table, 3, 0), 19);
    EXPECT_FALSE(table.cell(1, 0)->isVisible());
    EXPECT_FALSE(table.cell(2, 2)->isVisible());
    EXPECT_TRUE(table.cell(3, 2)->isVisible());
    EXPECT_EQ(table.plane()->height(), 5 * 19);
    table.setRowsHidden({1}, false);
    table.setSize(600, 400);
    EXPECT_EQ(yInPlane(table, 1, 0), 19);
    EXPECT_EQ(yInPlane(table, 3, 0), 38);

    // setColumnWidth(c, 0): the width of an empty text.
    table.setColumnWidth(2, 0);
    EXPECT_EQ(header.columnWidth(2), header.columnLabel(2)->textWidth(""));
}

TEST_F(TableGuiTest, OnlyRowsInTheViewportShowAndScrollingMovesThem) {
    FXR::Table table(&h->window, 200, 2, false, 50, 100, 1000);
    table.setHeader({"A", "B"});
    table.setColumnWidth(0, 10);
    table.setColumnWidth(1, 10);
    table.setRowHeight(19);
    for (unsigned row = 0; row < 200; ++row) {
        table.setCellText(row, 0, "a" + std::to_string(row), 0);
        table.setCellText(row, 1, "b" + std::to_string(row), 1);
    }
    table.setSize(400, 230);
    const int viewport = table.scrollingArea()->viewportSize().y;
    ASSERT_GT(viewport, 0);
    const unsigned expected = static_cast<unsigned>((viewport + 18) / 19);
    EXPECT_EQ(table.visibleRows().size(), expected);
    EXPECT_TRUE(table.cell(0, 1)->isVisible());
    EXPECT_FALSE(table.cell(150, 0)->isVisible());
    // Every cell shown sits at its row's and column's place in the plane, however far the
    // plane moved, and however often the rows were laid out again, while it was out of view.
    FXR::TablePlane& plane = *table.plane();
    auto inPlane = [&](unsigned r, unsigned c) {
        Gui::Object& cell = *table.cell(r, c);
        return std::make_pair(cell.x() - plane.x(), cell.y() - plane.y());
    };
    const int columnX[2] = {inPlane(0, 0).first, inPlane(0, 1).first};
    Gui::Scrollbar& bar = *table.scrollingArea()->verticalScrollbar();
    int shift = 0;
    for (int value : {19 * 150, 7, 19 * 40 + 3, 0, 19 * 199, 19 * 150, 19 * 3, 19 * 120}) {
        bar.setValue(value);
        ASSERT_FALSE(table.visibleRows().empty());
        for (unsigned row : table.visibleRows())
            for (unsigned column = 0; column < 2; ++column) {
                const int rowY = 19 * static_cast<int>(row) - (row >= 100 ? shift : 0);
                EXPECT_EQ(inPlane(row, column), std::make_pair(columnX[column], rowY))
                    << row << "/" << column << " at " << value;
                EXPECT_EQ(table.cell(row, column)->y() - table.scrollingArea()->viewport()->y(), rowY - bar.value());
            }
        EXPECT_EQ(plane.liveCount(), 2 * table.visibleRows().size() + table.gridLines().size());
        if (value == 19 * 3) {
            // Rows 90-99 go: the rows below them move up while out of view.
            std::set<unsigned> rows;
            for (unsigned row = 90; row < 100; ++row) rows.insert(row);
            table.setRowsHidden(rows, true);
            table.setSize(table.width(), table.height());
            shift = 19 * 10;
        }
    }
    EXPECT_EQ(*table.visibleRows().begin(), 130u);
    EXPECT_TRUE(table.cell(130, 0)->isVisible());
    EXPECT_FALSE(table.cell(0, 1)->isVisible());
}

TEST_F(TableGuiTest, PagedTableShowsOnePageThroughPageZeroLabels) {
    FXR::Table table(&h->window, 100, 100, true, 50, 4, 3);
    std::vector<unsigned> reported;
    table.lastPageChanged.connect([&](unsigned page) { reported.push_back(page); });
    table.setHeader({"c0", "c1", "c2"});
    table.setCellWidget(0, 0, box(&h->window, 10));  // widget mode only: ignored
    EXPECT_EQ(table.cell(0, 0), nullptr);
    for (unsigned row = 0; row < 120; ++row)
        for (unsigned column = 0; column < 3; ++column)
            table.setCellText(row, column, std::to_string(row) + "/" + std::to_string(column), 1);
    // Refused: beyond the columns per page, beyond the page count.
    table.setCellText(3, 4, "no place", 1);
    table.setCellText(150, 0, "no place", 1);
    EXPECT_EQ(reported, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(table.lastPage(), 2u);
    EXPECT_EQ(table.rowCount(), 50u);
    EXPECT_EQ(table.columnCount(), 3u);
    table.setSize(500, 2000);

    auto shown = [&](unsigned r, unsigned c) { return static_cast<Gui::LabelLite*>(table.cell(r, c))->text(); };
    EXPECT_EQ(shown(0, 0), "0/0");
    EXPECT_EQ(shown(49, 2), "49/2");
    table.setPage(2);
    EXPECT_EQ(table.currentPage(), 2u);
    EXPECT_EQ(shown(0, 0), "100/0");
    EXPECT_EQ(shown(19, 2), "119/2");
    EXPECT_EQ(shown(20, 0), "");
    EXPECT_EQ(shown(49, 1), "");
    table.setPage(3);  // beyond the last page
    EXPECT_EQ(table.currentPage(), 2u);
    table.setPage(1);
    EXPECT_EQ(shown(0, 1), "50/1");
    // A text for the page shown appears at once.
    table.setCellText(51, 1, "changed", 1);
    EXPECT_EQ(shown(1, 1), "changed");

    // clear: page 0 reported, the header stays, the labels go; a refill shows in view again.
    table.clear();
    EXPECT_EQ(reported.back(), 0u);
    EXPECT_EQ(table.lastPage(), 0u);
    EXPECT_EQ(table.currentPage(), 0u);
    EXPECT_EQ(table.header()->columnCount(), 3u);
    EXPECT_EQ(table.cell(0, 0), nullptr);
    EXPECT_FALSE(table.pageStore().isWritten(1));
    for (unsigned row = 0; row < 120; ++row)
        for (unsigned column = 0; column < 3; ++column) table.setCellText(row, column, "new", 1);
    EXPECT_FALSE(table.cell(0, 0)->isVisible());
    table.refreshVisibility();
    EXPECT_TRUE(table.cell(0, 0)->isVisible());
    EXPECT_TRUE(table.cell(49, 2)->isVisible());
}

// The helpers the application does not call yet, and the help dialog nothing opens.
TEST_F(TableGuiTest, UncalledHelpersAndTheShortcutsDialog) {
    FXR::TableContainer container(&h->window, 10, 3, true, 50, 4, 3);
    container.setSize(400, 300);
    FXR::Table& table = *container.table();
    EXPECT_EQ(table.y(false), 45 - 5);
    container.setCoverHeight(0);
    EXPECT_EQ(table.y(false), -5);
    table.setHeader({"a", "b", "c"});
    ASSERT_EQ(table.gridLines().size(), 3u);
    table.setGridLineVisible(1, false);
    table.setGridLineVisible(7, false);  // beyond the list: ignored
    EXPECT_FALSE(table.gridLines()[1]->isVisible());
    table.setCellText(60, 0, "page 1", 1);
    std::vector<unsigned> reported;
    table.lastPageChanged.connect([&](unsigned page) { reported.push_back(page); });
    table.clearPages();
    EXPECT_EQ(reported, (std::vector<unsigned>{0}));
    EXPECT_FALSE(table.pageStore().isWritten(1));
    auto ownedHeader = std::make_unique<FXR::TableHeader>(&h->window);
    FXR::TableHeader* header = ownedHeader.get();
    header->setColumns({"x"});
    table.replaceHeader(std::move(ownedHeader));
    EXPECT_EQ(table.header(), header);
    EXPECT_EQ(header->parent(), &table);
    table.replaceHeader(nullptr);
    EXPECT_EQ(table.header(), header);
    table.setRowHidden(3, true);
    EXPECT_EQ(table.hiddenRows().count(3), 1u);
    table.setRowHidden(3, false);
    EXPECT_TRUE(table.hiddenRows().empty());

    FXR::TableCover& cover = *container.topCover();
    EXPECT_EQ(cover.titleBoxWidth(), 250);
    cover.setFont(h->window.dialogTitleFont());
    cover.setText("Title");
    EXPECT_EQ(cover.titleBoxWidth(), 20 + h->window.dialogTitleFont()->textWidth("Title"));
    cover.setFont(nullptr);
    EXPECT_EQ(cover.titleBoxWidth(), 20);

    FXR::KeyboardShortcutsDialog shortcuts(&h->window);
    shortcuts.setVisible(false);
    EXPECT_EQ(shortcuts.title(), "Keyboard Shortcuts");
    EXPECT_EQ(shortcuts.width(), 700);
    EXPECT_EQ(shortcuts.height(), 500);
    EXPECT_EQ(shortcuts.group()->x(false), 16);
    EXPECT_EQ(shortcuts.group()->y(false), 64);
    EXPECT_EQ(shortcuts.group()->width(), 700 - 32);
}

}  // namespace table_gui_test
}  // namespace
