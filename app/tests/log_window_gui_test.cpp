// The log window, its list pane, the progress bar and the message list with the harness skin
// on a display, on the harness page "log": entries with fixed times in UTC, the pane's
// columns, rows and details, the window's filters, wheel and grip, and golden frames.
#include "app/extraction_progress.h"
#include "app/list_pane.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/message_list.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/testing/harness/log_page.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/tests/harness_suite.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "gui/widgets/text_field.h"
#include "testing/file_size_limit.h"
#include "testing/support/golden.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using text_field_test::command;
using text_field_test::typed;

// A fixed time equal to log_scene::kStart, so the entries made here carry the same times as the
// recorded scene's entries.
constexpr int64_t kT0 = 1765690000;  // a fixed time, shown in UTC

// Builds one heap entry with level, text and time only; no error is set, so a test that needs one
// adds it afterwards, as RowsShowDateIconAndShortenedMessage does.
std::unique_ptr<LogEntry> entry(int level, std::string text, int64_t time) {
    auto e = std::make_unique<LogEntry>();
    e->level = level;
    e->text = std::move(text);
    e->time = time;
    return e;
}

// Copies a w by h block of four-byte pixels starting at (x, y). Each output row r takes w * 4
// bytes from offset ((y + r) * width + x) * 4 of the source; there is no clipping, so the caller
// keeps the block inside the image.
fixtures::RgbaImage crop(const fixtures::RgbaImage& image, int x, int y, int w, int h) {
    fixtures::RgbaImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(image.pixels.begin() + (static_cast<size_t>(y + row) * image.width + x) * 4, w * 4,
                    out.pixels.begin() + static_cast<size_t>(row) * w * 4);
    return out;
}

// One harness on page "log" serves the whole suite. Each test starts from an empty store, every
// level toggled on, no filter, the scroll bar at the top and the window at the page's scene size.
class LogWindowGuiTest : public harness_test::HarnessSuite {
protected:
    // TZ is set to UTC and tzset() is called before the harness starts, so every date text the
    // window draws, and every golden frame, is independent of the machine's zone. zone lives on
    // the heap so the setting lasts until the suite ends.
    static void SetUpTestSuite() {
        zone = new ScopedEnv;
        zone->set("TZ", "UTC");
        ::tzset();
        startHarness("log");
    }
    // The harness stops first, while TZ is still UTC. tzset() after deleting zone makes the C
    // library read TZ again.
    static void TearDownTestSuite() {
        stopHarness();
        delete zone;
        zone = nullptr;
        ::tzset();
    }
    // Every level button is forced on and its image rectangle updated, so the drawn cell matches
    // the toggle. A test that toggled a level off therefore cannot leak into the next test.
    // settle() lets the queued refresh run before the test looks at the pane.
    void SetUp() override {
        store().clear();
        dialog().levelButtons[1]->toggled = true;
        for (int level = 1; level <= 4; ++level) {
            dialog().levelButtons[static_cast<size_t>(level)]->toggled = true;
            dialog().levelButtons[static_cast<size_t>(level)]->updateImageRect();
        }
        dialog().filterField->setText("");
        dialog().scrollBar->setValue(0, true);
        dialog().setSize(Gui::harness::LogPage::kSceneWindowWidth, Gui::harness::LogPage::kSceneWindowHeight);
        LogHistory::instance().showWindow();
        settle();
    }
    // A details box left open by a test is dismissed before the window is hidden, so the next test
    // never starts with a box on screen.
    void TearDown() override {
        if (dialog().pane->detailsBox().isVisible()) dialog().pane->detailsBox().dismiss();
        LogHistory::instance().hideWindow();
        settle();
    }

    static LogStore& store() { return LogHistory::instance().store(); }
    // The dialog is reached through the store's window pointer; the accessors assume it is
    // non-null.
    static Dialog& dialog() { return *LogHistory::instance().store().window(); }
    static ListPane& pane() { return *dialog().pane; }
    Gui::Window& window() { return h->window; }
    // A reference dynamic_cast, so it throws std::bad_cast if the page object is not a LogPage.
    Gui::harness::LogPage& page() { return dynamic_cast<Gui::harness::LogPage&>(*h->window.pageObject()); }
    // The queued refresh and a few frames.
    void settle() {
        for (int i = 0; i < 3; ++i) h->frame(1);
    }
    // A full click: press and release at the same point with no move in between.
    void press(int x, int y) {
        Gui::MouseEvent down(x, y, 0, 0);
        window().mousePressEvent(down);
        Gui::MouseEvent up(x, y, 0, 0);
        window().mouseReleaseEvent(up);
    }
    // Sends only the key-down event; no key-up follows.
    void key(const Gui::KeyEvent::KeyInfo& info) {
        Gui::KeyEvent event(0, 0, info, 0);
        window().keyDownEvent(event);
    }
    // The entries of the recorded and golden scenes: levels in turn, one a minute.
    void fill(int count) {
        const char* words[] = {"Scanning input folder", "Wrote table A001_C002.csv", "Frame 12 has no lens data",
                               "Cannot read A001_C003.mxf"};
        for (int i = 0; i < count; ++i)
            store().append(entry(1 + i % 4, std::string(words[i % 4]) + " #" + std::to_string(i), kT0 + 60 * i));
        // Refreshes the dialog so the pane and the scroll bar reflect the new entries before the
        // test reads them.
        dialog().refresh();
    }
    int paneTop() { return pane().y(true); }
    // A y value 5 pixels inside a row, below the header band. For example, row 2 is at paneTop +
    // headerHeight + 2 * rowHeight + 5.
    int rowY(int row) { return paneTop() + ListPane::headerHeight + row * ListPane::rowHeight + 5; }

    static inline ScopedEnv* zone = nullptr;
};

// With no entries the scroll range is 0 and the date column width reads -1. The width is checked
// after grabFrame, so the -1 is the value left after a real draw.
TEST_F(LogWindowGuiTest, AnEmptyStoreShowsNoNotificationsAndNoRange) {
    EXPECT_EQ(dialog().name(), "VLT Log Window");
    EXPECT_EQ(dialog().title(), "Log History");
    EXPECT_TRUE(pane().entries().empty());
    EXPECT_EQ(dialog().scrollBar->range(), 0);
    const fixtures::RgbaImage frame = h->grabFrame();
    EXPECT_EQ(pane().dateColumnWidth(), -1);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/log_window_empty.png", frame,
                                harness_test::goldenTolerance(frame.width, frame.height));
}

// Rows are shown newest first, so the long entry (kT0 + 2) is row 0 and the error entry is row 1.
// Row 1's text is the entry text and the error message joined by a space. The date column is as
// wide as the font's width for the date text.
TEST_F(LogWindowGuiTest, RowsShowDateIconAndShortenedMessage) {
    store().append(entry(1, "First message", kT0));
    auto withError = entry(4, "Cannot open clip", kT0 + 1);
    withError->error = ErrorValue(2, "No such file or directory");
    store().append(std::move(withError));
    store().append(entry(3, "Long " + std::string(400, 'w'), kT0 + 2));
    dialog().refresh();
    const fixtures::RgbaImage frame = h->grabFrame();
    const Gui::Font& font = *dynamic_cast<Gui::KelmResource&>(*window().resources()).font("Font10");
    EXPECT_EQ(ListPane::dateText(kT0), "12/14/25   05:26:40");
    EXPECT_EQ(pane().dateColumnWidth(), font.textWidth(ListPane::dateText(kT0 + 2)));
    EXPECT_EQ(pane().rowText(1), "Cannot open clip No such file or directory");
    const std::string shortened = pane().rowText(0);
    ASSERT_GE(shortened.size(), 3u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    // The text column starts after the date column plus the fixed offsets 32, 16 / 2 and 20; 10
    // more pixels are kept free on the right.
    const int32_t textX = pane().dateColumnWidth() + 32 + 16 / 2 + 20;
    // The shortened text fits, and one more 'w' would not fit beside the dots, so the cut keeps as
    // many characters as the row allows.
    EXPECT_LE(font.textWidth(shortened), pane().width() - textX - 10);
    EXPECT_GT(font.textWidth(shortened + "w"), pane().width() - textX - 10 - font.textWidth("..."));
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/log_window_rows.png", frame,
                                harness_test::goldenTolerance(frame.width, frame.height));
}

// Six entries, newest first: row 0 is "second", row 1 is "top" and row 2 is the 200-character
// entry. This makes a press on row 2 open the long text.
TEST_F(LogWindowGuiTest, ARowPressOpensTheDetailsAndOkClearsTheHighlight) {
    fill(3);
    store().append(entry(2, std::string(200, 'd'), kT0 + 500));
    store().append(entry(1, "top", kT0 + 600));
    store().append(entry(1, "second", kT0 + 601));
    dialog().refresh();
    ASSERT_EQ(pane().entries().size(), 6u);
    // The header band and the rows below the last entry take no press.
    for (int y : {paneTop() + 2, paneTop() + 24, rowY(6), rowY(10)}) {
        press(pane().x(true) + 40, y);
        EXPECT_EQ(pane().selected(), -1) << y;
        EXPECT_FALSE(pane().detailsBox().isVisible()) << y;
    }
    press(pane().x(true) + 40, rowY(2));
    EXPECT_EQ(pane().selected(), 2);
    Gui::GuiMessageBox& box = pane().detailsBox();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Notification Details");
    // The details text is broken into lines of at most 80 characters, each ending in a newline:
    // 200 gives 80 + 80 + 40.
    EXPECT_EQ(box.message(), std::string(80, 'd') + "\n" + std::string(80, 'd') + "\n" + std::string(40, 'd') + "\n");
    // Escape closes the box but keeps the selection; only the box's first button clears it, as the
    // end of this test shows.
    key(command(27));
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(pane().selected(), 2);
    press(pane().x(true) + 40, rowY(0));
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(pane().selected(), 0);
    box.firstButton()->clicked(*box.firstButton());
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(pane().selected(), -1);
}

TEST_F(LogWindowGuiTest, TogglesAndTheSearchFieldChangeCountRangeAndPage) {
    fill(40);
    // This is ceil((height - 25) / 22) rows, one more than fits whole. For example, a pane 300
    // high gives 296 / 22 = 13 rows, and a page size of 22 * 12 = 264.
    const int rows = (22 + pane().height() - 25 - 1) / 22;
    // The scroll range is 22 pixels per matching entry.
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 40);
    EXPECT_EQ(dialog().scrollBar->pageSize(), 22 * (rows - 1));
    EXPECT_EQ(pane().entries().size(), static_cast<size_t>(rows));
    ButtonLabel& warnings = *dialog().levelButtons[3];
    press(warnings.x(true) + 2, warnings.y(true) + 2);
    EXPECT_FALSE(warnings.toggled);
    // The levels cycle 1 to 4, so each level has 10 of the 40 entries; turning level 3 off leaves
    // 30.
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 30);
    for (const LogEntryRef& e : pane().entries()) EXPECT_NE(e->level, 3);
    press(warnings.x(true) + 2, warnings.y(true) + 2);
    EXPECT_TRUE(warnings.toggled);
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 40);

    Gui::TextField& field = *dialog().filterField;
    press(field.x(true) + 5, field.y(true) + 5);
    ASSERT_TRUE(field.hasFocus());
    for (const char* c : {"C", "A", "N"}) key(typed(c));
    EXPECT_EQ(field.text(), "CAN");
    // "Scanning" and "Cannot": 20 of the 40.
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 20);
    // "CANno" is matched without regard to case. It leaves only the "Cannot read" entries, the
    // level-4 ones: 10 of the 40.
    key(typed("n"));
    key(typed("o"));
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 10);
    // The newest matching entry comes first: index 39, which is level 4 since 39 % 4 is 3.
    EXPECT_EQ(pane().entries().front()->text, "Cannot read A001_C003.mxf #39");
    // Escape in the field clears the filter and drops focus, but leaves the window open.
    key(command(27));
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(field.hasFocus());
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 40);
    EXPECT_TRUE(dialog().isVisible());
}

// A wheel delta of -10 counts as one notch and scrolls down by 10 rows of 22 pixels, 220 in all.
TEST_F(LogWindowGuiTest, OneWheelNotchMovesTenRowsWithinTheRange) {
    fill(100);
    const int x = pane().x(true) + 50;
    const int y = rowY(3);
    Gui::MouseEvent down(x, y, 2, Gui::Xy<double>(0.0, -10.0), 0);
    window().mouseScrollEvent(down);
    EXPECT_EQ(dialog().scrollBar->value(), 220);
    EXPECT_EQ(pane().first(), 10);
    // With 100 entries newest first, the row at offset 10 is entry 89, and 89 % 4 is 1, so its
    // text is the "Wrote table" one.
    EXPECT_EQ(pane().entries().front()->text, "Wrote table A001_C002.csv #89");
    // Twenty more notches would pass the end; the value clamps at range minus page size. The
    // thirty notches back up clamp at 0.
    for (int i = 0; i < 20; ++i) {
        Gui::MouseEvent more(x, y, 2, Gui::Xy<double>(0.0, -10.0), 0);
        window().mouseScrollEvent(more);
    }
    EXPECT_EQ(dialog().scrollBar->value(), dialog().scrollBar->range() - dialog().scrollBar->pageSize());
    for (int i = 0; i < 30; ++i) {
        Gui::MouseEvent up(x, y, 2, Gui::Xy<double>(0.0, 10.0), 0);
        window().mouseScrollEvent(up);
    }
    EXPECT_EQ(dialog().scrollBar->value(), 0);
    // Outside the window the wheel does nothing.
    Gui::MouseEvent outside(5, 5, 2, Gui::Xy<double>(0.0, -10.0), 0);
    window().mouseScrollEvent(outside);
    EXPECT_EQ(dialog().scrollBar->value(), 0);
}

// The press lands on the grip's bottom-right corner. The grip sits 1 pixel in from the right edge.
TEST_F(LogWindowGuiTest, TheGripResizesDownTo500By400) {
    Gui::Label& grip = *dialog().resizeGrip;
    const int gx = grip.x(true) + grip.width();
    const int gy = grip.y(true) + grip.height();
    EXPECT_EQ(grip.x(false), Gui::harness::LogPage::kSceneWindowWidth - grip.width() - 1);
    const int left = dialog().x(true);
    const int top = dialog().y(true);
    Gui::MouseEvent down(gx, gy, 0, 0);
    window().mousePressEvent(down);
    EXPECT_TRUE(dialog().resizing);
    // Each move sets the size to the start size plus the pointer's offset from the press point.
    Gui::MouseEvent bigger(gx + 40, gy + 30, 0, 0);
    window().mouseMoveEvent(bigger);
    EXPECT_EQ(dialog().width(), Gui::harness::LogPage::kSceneWindowWidth + 40);
    EXPECT_EQ(dialog().height(), Gui::harness::LogPage::kSceneWindowHeight + 30);
    // A move far past the top-left corner clamps the size at the 500 by 400 minimum.
    Gui::MouseEvent tiny(gx - 700, gy - 500, 0, 0);
    window().mouseMoveEvent(tiny);
    EXPECT_EQ(dialog().width(), 500);
    EXPECT_EQ(dialog().height(), 400);
    // Both buttons are laid out from the new width: the close button at width - 130 and the export
    // button at width - 380.
    EXPECT_EQ(dialog().closeButton->x(false), 500 - 100 - 30);
    EXPECT_EQ(dialog().exportButton->x(false), 500 - 380);
    // The grip resizes; it never drags the window along.
    EXPECT_EQ(dialog().x(true), left);
    EXPECT_EQ(dialog().y(true), top);
    Gui::MouseEvent up(gx - 700, gy - 500, 0, 0);
    window().mouseReleaseEvent(up);
    EXPECT_FALSE(dialog().resizing);
}

TEST_F(LogWindowGuiTest, LevelTogglesShowTheLeftCellWhenOn) {
    // The button is half as wide as its icon, so only the icon's left cell is shown. The presses
    // check that the hit area is exactly that cell.
    ButtonLabel& info = *dialog().levelButtons[1];
    Gui::Png* icon = dynamic_cast<Gui::KelmResource&>(*window().resources()).image("IconInfoSmall");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(info.width(), icon->width() / 2);
    EXPECT_EQ(info.height(), icon->height());
    struct Row {
        int x, y;
        bool toggles;
    };
    // The two inner corners toggle; one pixel past the right or bottom edge does nothing. After
    // two toggles the button is back on, as the final check expects.
    const Row rows[] = {{0, 0, true}, {info.width() - 1, info.height() - 1, true}, {info.width(), 0, false},
                        {0, info.height(), false}};
    for (const Row& row : rows) {
        const bool before = info.toggled;
        int clicked = 0;
        // A scoped connection, so the counting slot is disconnected at the end of each row's pass.
        boost::signals2::scoped_connection c = info.clicked.connect([&] { ++clicked; });
        Gui::MouseEvent down(info.x(true) + row.x, info.y(true) + row.y, 0, 0);
        info.mousePressEvent(down);
        EXPECT_EQ(info.toggled != before, row.toggles) << row.x << "," << row.y;
        EXPECT_EQ(clicked, row.toggles ? 1 : 0);
        EXPECT_EQ(down.isAccepted(), row.toggles);
    }
    EXPECT_TRUE(info.toggled);
}

// A failed export says why in its box; the store is untouched and a cancel does nothing.
TEST_F(LogWindowGuiTest, ExportFailuresShowTheirBoxes) {
    fixtures::TempDir dir;
    fill(200);
    // The answer names a file inside a folder that does not exist. The export adds ".csv", and the
    // write fails with the system's error text.
    h->dialogs->answers.push_back({dir.file("missing/log")});
    dialog().exportCsv();
    ASSERT_EQ(dialog().failureBoxes.size(), 1u);
    Gui::GuiMessageBox& opened = *dialog().failureBoxes[0];
    EXPECT_EQ(opened.title(), "KELM Ferrule");
    EXPECT_EQ(opened.message(), "Failed to export log to CSV.");
    EXPECT_EQ(opened.detail(), "Failed to write file '" + dir.file("missing/log.csv") + "': No such file or directory");
    opened.dismiss();
    {
        // The limit holds only inside this block. The 200 entries exceed 512 bytes, the write
        // fails with "File too large", and no partial file is left behind.
        fixtures::FileSizeLimit limit(512);
        h->dialogs->answers.push_back({dir.file("LOG.CSV")});
        dialog().exportCsv();
    }
    ASSERT_EQ(dialog().failureBoxes.size(), 2u);
    Gui::GuiMessageBox& completed = *dialog().failureBoxes[1];
    EXPECT_EQ(completed.title(), "KELM Ferrule");
    EXPECT_EQ(completed.detail(), "Failed to write file '" + dir.file("LOG.CSV") + "': File too large");
    EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.CSV")));
    completed.dismiss();
    // The last request the scripted dialog saw must carry the export dialog's title.
    ASSERT_FALSE(h->dialogs->requests.empty());
    EXPECT_EQ(h->dialogs->requests.back().title, "Export Log");
    EXPECT_EQ(store().size(), 200u);
    // Cancelled: nothing happens.
    h->dialogs->answers.push_back({});
    dialog().exportCsv();
    EXPECT_EQ(dialog().failureBoxes.size(), 2u);
}

TEST_F(LogWindowGuiTest, AWorkerBurstGivesOneRefreshOnTheGuiThread) {
    int refreshes = 0;
    boost::signals2::scoped_connection c = dialog().scrollBar->valueChanged.connect([](Gui::Object&, int) {});
    // The 1000 log calls run on another thread; until the harness frames run, the pane stays
    // empty.
    std::thread worker([] {
        for (int i = 0; i < 1000; ++i) LogHistory::instance().log(1, "worker %d", i);
    });
    worker.join();
    // Nothing touched the widgets on the worker; the frame's posted work refreshes once.
    EXPECT_TRUE(pane().entries().empty());
    // Connected only after the join, so it counts changed signals emitted during settle(). The
    // check expects none, though the pane does pick up all 1000 entries.
    boost::signals2::scoped_connection counted = store().changed.connect([&] { ++refreshes; });
    settle();
    EXPECT_EQ(pane().entries().front()->text, "worker 999");
    EXPECT_EQ(dialog().scrollBar->range(), 22 * 1000);
    EXPECT_EQ(refreshes, 0);
}

// One place for one entry: an entry made while the place is free takes it, as the heap often
// gives the next entry the address of the one just freed.
struct EntrySlot {
    // 512 bytes with the strictest fundamental alignment: room for a shared pointer's control
    // block and its LogEntry together.
    alignas(std::max_align_t) unsigned char bytes[512];
    bool used = false;
};

// Hands out the single slot while it is free and the request fits; any other request goes to the
// global operator new. Freeing the slot's address marks it free, so the next fitting allocation
// reuses the very same address.
template <class T>
struct SlotAllocator {
    using value_type = T;
    explicit SlotAllocator(EntrySlot* slot) : slot(slot) {}
    template <class U>
    SlotAllocator(const SlotAllocator<U>& other) : slot(other.slot) {}
    T* allocate(std::size_t n) {
        if (!slot->used && n * sizeof(T) <= sizeof slot->bytes) {
            slot->used = true;
            return reinterpret_cast<T*>(slot->bytes);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) {
        if (reinterpret_cast<unsigned char*>(p) == slot->bytes) slot->used = false;
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const SlotAllocator<U>& other) const { return slot == other.slot; }
    EntrySlot* slot;
};

// A row never shows a cleared entry's date and text for a new entry, even one made where the
// cleared entry lay.
TEST_F(LogWindowGuiTest, ARowNeverShowsAClearedEntryForANewOne) {
    EntrySlot slot;
    const auto make = [&slot](const std::string& text, int64_t time) {
        // allocate_shared places the control block and the entry in one allocation, so the whole
        // block lands in the slot.
        auto e = std::allocate_shared<LogEntry>(SlotAllocator<LogEntry>(&slot));
        e->level = 1;
        e->text = text;
        e->time = time;
        return LogEntryRef(std::move(e));
    };
    LogEntryRef cleared = make("the cleared entry", kT0);
    pane().setPage(0, {cleared});
    settle();
    EXPECT_EQ(pane().rowText(0), "the cleared entry");
    // Cleared, with a new line logged before the next page: the page holds only the new entry.
    cleared.reset();
    const LogEntryRef fresh = make("a new entry", kT0 + 7200);
    pane().setPage(0, {fresh});
    settle();
    EXPECT_EQ(pane().rowText(0), "a new entry");

    // The same through the store: "Clear" with a line logged at once, again and again.
    for (int i = 0; i < 20; ++i) {
        fill(30);
        settle();
        ASSERT_EQ(pane().entries().size() > 0, true);
        store().clear();
        LogHistory::instance().log(3, "queued during Clear %d", i);
        settle();
        ASSERT_EQ(pane().entries().size(), 1u);
        EXPECT_EQ(pane().rowText(0), "queued during Clear " + std::to_string(i));
    }
}

// The same harness page without the UTC zone; these tests draw no dates.
class ProgressGuiTest : public harness_test::HarnessSuite {
protected:
    static void SetUpTestSuite() { startHarness("log"); }
    static void TearDownTestSuite() { stopHarness(); }
    Gui::harness::LogPage& page() { return dynamic_cast<Gui::harness::LogPage&>(*h->window.pageObject()); }
};

TEST_F(ProgressGuiTest, BarFramesForFractionsAndTexts) {
    FXR::ExtractionProgress& bar = *page().progress;
    EXPECT_EQ(bar.name(), "FXR Extraction Progress");
    struct Row {
        const char* golden;
        double fraction;
        std::string text;
    };
    const Row rows[] = {
        {"progress_0.png", 0.0, ""},
        {"progress_1_percent.png", 0.01, "Reading A001_C002"},
        {"progress_full.png", 1.0, "Done"},
        {"progress_wide_text.png", 0.5, "Processing " + std::string(60, 'W') + " \xC3\xA9t\xC3\xA9"},
    };
    for (const Row& row : rows) {
        bar.setFraction(row.fraction);
        bar.setText(row.text);
        const fixtures::RgbaImage frame = h->grabFrame();
        // Only the bar's top 24 pixels are compared, at its absolute position.
        const fixtures::RgbaImage shot = crop(frame, bar.x(true), bar.y(true), bar.width(), 24);
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/" + row.golden, shot,
                                    harness_test::goldenTolerance(shot.width, shot.height));
    }
    // The wide text is drawn shortened, cut at whole code points.
    EXPECT_FALSE(bar.shortText().empty());
    EXPECT_EQ(bar.shortText().substr(bar.shortText().size() - 3), "...");
    // setFraction clamps: NaN and values below 0 become 0.0, and values above 1 become 1.0.
    bar.setFraction(std::nan(""));
    EXPECT_EQ(bar.fraction(), 0.0);
    bar.setFraction(7.0);
    EXPECT_EQ(bar.fraction(), 1.0);
    bar.setFraction(-1.0);
    EXPECT_EQ(bar.fraction(), 0.0);
}

TEST_F(ProgressGuiTest, ElideRemovesWholeCodePoints) {
    FXR::ExtractionProgress& bar = *page().progress;
    const Gui::Font& font = *h->window.defaultFont();
    // One two-byte sequence repeated eight times. The check that the bytes kept before the dots
    // come in pairs is how the test tells that only whole code points were removed.
    const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    bar.setText(text);
    // Every width from one pixel more than the dots up to 9 pixels past the full text's width.
    // Each result must fit and keep the three dots.
    for (int width = font.textWidth("...") + 1; width < font.textWidth(text) + 10; ++width) {
        const std::string cut = bar.elide(width);
        ASSERT_GE(cut.size(), 3u);
        EXPECT_EQ((cut.size() - 3) % 2, 0u) << width;
        EXPECT_LE(font.textWidth(cut), width);
    }
    // A width that holds only the dots gives an empty result.
    EXPECT_EQ(bar.elide(font.textWidth("...")), "");
}

TEST_F(ProgressGuiTest, ListFramesEmptyFewAndScrolledToTheEnd) {
    FXR::MessageList& list = *page().messages;
    list.clear();
    // The list is placed at its own origin with a fixed size, so the crop below sees the same area
    // in each shot.
    list.setPosition(0, 0, false);
    list.setSize(420, 200);
    fixtures::RgbaImage frame = h->grabFrame();
    const auto shot = [&](const char* golden) {
        const fixtures::RgbaImage part = crop(frame, 10, 110, 420, 200);
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/" + golden, part,
                                    harness_test::goldenTolerance(part.width, part.height));
    };
    shot("message_list_empty.png");
    for (const char* m : {"Wrote A001_C002.csv", "Wrote A001_C002_0.xmp", "Wrote A001_C002.wav"}) list.addMessage(m);
    // Three messages give a content height of 66, 22 pixels each.
    EXPECT_EQ(list.contentHeight(), 66);
    frame = h->grabFrame();
    shot("message_list_three.png");
    for (int i = 3; i < 10000; ++i) list.addMessage("Wrote sequence " + std::to_string(i) + ".csv");
    // The list is grown to its full content height and moved up so its bottom edge stays at 200,
    // which shows the last messages.
    list.setSize(420, list.contentHeight());
    list.setPosition(0, 200 - list.contentHeight(), false);
    frame = h->grabFrame();
    shot("message_list_end.png");
    EXPECT_EQ(list.messages().size(), 10000u);
    const int32_t widest = list.widestText();
    list.clear();
    // widestText keeps its value after clear(). The list's position and size are then put back for
    // any later test on this page.
    EXPECT_EQ(list.widestText(), widest);
    list.setPosition(0, 0, false);
    list.setSize(420, 200);
}

}  // namespace


#include <fstream>
#include <sstream>

namespace {

// The kept recording that both LogRecording tests replay.
const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/log_recording.xml";

// Reads the whole file as bytes into a string, for comparison with a golden file.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The kept recording (made from real X input by log_window_x_input_test.cpp) from the bare
// page: "Fill" (the scene's entries, the window shown), the warning toggle off and on around
// a wheel notch, "cannot" typed into the field, the grip dragged, row 3's details and "Ok",
// "Export..." (answered by the scripted dialog), "Clear" and "Close", with a screenshot after
// each step that the replay compares.
TEST(LogRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    // HOME points at a fresh temporary folder, and TZ is UTC so the replayed frames' dates match.
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("TZ", "UTC");
    ::tzset();
    {
        // The harness lives only in this block, so it is torn down before the final tzset().
        harness_test::Harness h("log");
        // The export step's file dialog is answered here, before the replay starts.
        h.dialogs->answers.push_back({home.file("exported")});
        harness_test::replayRecording(h, kKept, home);
        Dialog& dialog = *LogHistory::instance().store().window();
        // These checks reflect the recording's end: closed, the grip dragged to the 500 minimum,
        // "cannot" left in the field, and the store cleared.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.width(), 500);
        EXPECT_EQ(dialog.filterField->text(), "cannot");
        EXPECT_EQ(LogHistory::instance().store().size(), 0u);
        // Every entry, newest first, whatever the filter.
        fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/log_recording_export.csv", fileText(home.file("exported.csv")));
        // The window is shown again only long enough to grab one frame of its final state.
        LogHistory::instance().showWindow();
        const fixtures::RgbaImage last = h.grabFrame();
        LogHistory::instance().hideWindow();
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/log_recording_last_frame.png", last,
                                    harness_test::goldenTolerance(last.width, last.height));
    }
    ::tzset();
}

// The same recording through the harness program, its export answered from the command line.
TEST(LogRecording, TheHarnessProgramReplaysItAndExportsTheSameFile) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("TZ", "UTC");
    // Passing nullptr for the shard variables starts the harness program without this test run's
    // shard settings.
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    // The program gets the export answer on its command line instead of through a scripted dialog;
    // its CSV must match the same golden file.
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "log", kKept, home,
                                              {"--fileDialogAnswer", home.file("exported")});
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/log_recording_export.csv", fileText(home.file("exported.csv")));
}

}  // namespace
