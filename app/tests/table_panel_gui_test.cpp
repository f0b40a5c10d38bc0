// The selection dialog's panel and the single-file preview's paged panel in the main window.
// Needs a display.
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table.h"
#include "app/table_panel.h"
#include "app/tests/main_window_fixture.h"
#include "app/tests/preview_table.h"
#include "extraction/metadata_extractor.h"
#include "foundation/tests/scoped_env.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/slider.h"
#include "testing/gpu/image_compare.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
namespace table_panel_gui_test {

// A key as the key mapper gives it: a command key (the arrows, and Page Up and Down, which
// carry a text), unless command is false (a text key with that code and text).
Gui::KeyEvent key(uint8_t code, const char* text, bool command = true) {
    Gui::KeyEvent::KeyInfo info{};
    info.keyCode = code;
    std::strncpy(info.text, text, sizeof info.text);
    info.isCommandKey = command ? 1 : 0;
    return Gui::KeyEvent(0, 0, info, 0);
}

using app_test::fillPreview;

using TablePanelGuiTest = app_test::MainWindowTest;

TEST_F(TablePanelGuiTest, SelectionDialogLaysOutItsPanelAndPage) {
    FXR::CustomXmlEditingDialog& dialog = *h->window.customXmlDialog();
    EXPECT_EQ(dialog.title(), "Custom Metadata Selection");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.width(), 700);
    EXPECT_EQ(dialog.height(), 700);
    FXR::PreferencesPanel& panel = *dialog.preferencesPanel();
    EXPECT_EQ(panel.width(), 680);
    EXPECT_EQ(panel.height(), 650);
    EXPECT_EQ(panel.x() - dialog.x(), 10);
    EXPECT_EQ(panel.y() - dialog.y(), 40);
    const int b = panel.closeButton()->height();
    EXPECT_EQ(panel.page()->width(), 680);
    EXPECT_EQ(panel.page()->height(), 650 - 2 * b);
    EXPECT_EQ(panel.closeButton()->width(), 50);
    EXPECT_EQ(panel.closeButton()->y(), panel.page()->revertButton()->y());
    // The editor is centred in the window.
    EXPECT_EQ(dialog.x(false), static_cast<int>(h->window.width()) / 2 - 350);

    // Both panels are translucent panels above the dialog's own widgets; '-' over the
    // editor's panel makes it more transparent, the preview's panel keeps its keys.
    FXR::TablePanel& preview = *h->window.previewDialog()->tablePanel();
    EXPECT_EQ(panel.layer(), 100);
    EXPECT_EQ(preview.layer(), 100);
    dialog.setVisible(true);
    Gui::KeyEvent::KeyInfo minusKey{};
    minusKey.keyCode = '-';
    minusKey.text[0] = '-';
    Gui::KeyEvent minus(panel.x() + 5, panel.y() + 5, minusKey, 0);
    panel.keyDownEvent(minus);
    EXPECT_DOUBLE_EQ(panel.transparency(), 0.1);
    fillPreview(*preview.table(), 120, 4);
    Gui::KeyEvent overPreview(preview.x() + 5, preview.y() + 5, minusKey, 0);
    preview.keyDownEvent(overPreview);
    EXPECT_DOUBLE_EQ(preview.transparency(), 0.0);
}

TEST_F(TablePanelGuiTest, OnePageNeedsNoSliderAndIgnoresKeys) {
    FXR::MetadataDisplayDialog& dialog = *h->window.previewDialog();
    EXPECT_EQ(dialog.title(), "Single File Extraction Preview");
    FXR::TablePanel& panel = *dialog.tablePanel();
    EXPECT_EQ(panel.pageLabel()->text(), "Page 0/0");
    fillPreview(*panel.table(), 50, 6);
    EXPECT_FALSE(panel.slider()->isVisible());
    EXPECT_EQ(panel.pageLabel()->text(), "Page 1/1");
    const int before = panel.table()->scrollingArea()->horizontalScrollbar()->value();
    Gui::KeyEvent right = key(130, "");
    panel.keyDownEvent(right);
    EXPECT_EQ(panel.table()->scrollingArea()->horizontalScrollbar()->value(), before);
}

TEST_F(TablePanelGuiTest, PagesStepWithTheKeysAndArrowsScroll) {
    h->window.toggleSingleFilePreview("/some/folder/clip_001.csv");
    FXR::MetadataDisplayDialog& dialog = *h->window.previewDialog();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.subtitle(), "clip_001.csv");
    FXR::TablePanel& panel = *dialog.tablePanel();
    FXR::Table& table = *panel.table();
    fillPreview(table, 120, 40);
    EXPECT_TRUE(panel.slider()->isVisible());
    EXPECT_EQ(panel.slider()->maximum(), 2);
    EXPECT_EQ(panel.pageLabel()->text(), "Page 1/3");

    Gui::KeyEvent pageDown = key(0, "\xEF\x9C\xAD");
    Gui::KeyEvent pageUp = key(0, "\xEF\x9C\xAC");
    // Text keys with the same text or code are no page or arrow keys: U+F72D typed, and
    // U+0180 and U+0182, whose codes end in the bytes of Left and Right.
    for (Gui::KeyEvent typed : {key(0, "\xEF\x9C\xAD", false), key(128, "\xC6\x80", false), key(130, "\xC6\x82", false)})
        panel.keyDownEvent(typed);
    EXPECT_EQ(panel.pageLabel()->text(), "Page 1/3");
    EXPECT_EQ(table.scrollingArea()->horizontalScrollbar()->value(), 0);
    panel.keyDownEvent(pageDown);
    panel.keyDownEvent(pageDown);
    EXPECT_EQ(panel.pageLabel()->text(), "Page 3/3");
    EXPECT_EQ(table.currentPage(), 2u);
    EXPECT_EQ(static_cast<Gui::LabelLite*>(table.cell(0, 0))->text(), "100:0");
    EXPECT_EQ(static_cast<Gui::LabelLite*>(table.cell(19, 39))->text(), "119:39");
    EXPECT_EQ(static_cast<Gui::LabelLite*>(table.cell(20, 0))->text(), "");
    panel.keyDownEvent(pageDown);  // no fourth page
    EXPECT_EQ(panel.pageLabel()->text(), "Page 3/3");
    panel.keyDownEvent(pageUp);
    EXPECT_EQ(panel.pageLabel()->text(), "Page 2/3");

    Gui::Scrollbar& bar = *table.scrollingArea()->horizontalScrollbar();
    ASSERT_TRUE(bar.isVisible());
    Gui::KeyEvent right = key(130, "");
    Gui::KeyEvent left = key(128, "");
    panel.keyDownEvent(right);
    panel.keyDownEvent(right);
    EXPECT_EQ(bar.value(), 100);
    panel.keyDownEvent(left);
    EXPECT_EQ(bar.value(), 50);

    // 'p' gives way: the preview closes when the editor opens.
    h->window.toggleCustomXmlEditor();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(h->window.customXmlDialog()->isVisible());
}

// How the two dialogs look to the user: the editor with one group open and two of its
// entries cleared (half mark), then the preview's last of three pages.
TEST_F(TablePanelGuiTest, BothDialogsAsTheUserSeesThem) {
    h->show();
    FXR::PreferencesPage& page = *h->window.customXmlDialog()->preferencesPanel()->page();
    page.applyStripSet({});
    const MetaData catalogue = MetaDataExtractor::getCatalogue(false);
    const MetaDataTheme& theme = catalogue[1];
    h->window.toggleCustomXmlEditor();
    FXR::PreferencesArrow& arrow = *page.group(theme.name)->arrow();
    const int x = arrow.x() + arrow.width() / 2;
    const int y = arrow.y() + arrow.height() / 2;
    Gui::MouseEvent press(x, y, 0, 0);
    h->window.mousePressEvent(press);
    Gui::MouseEvent release(x, y, 0, 0);
    h->window.mouseReleaseEvent(release);
    ASSERT_TRUE(arrow.isExpanded());
    auto item = page.group(theme.name)->mark()->items().begin();
    item->second->onClicked();
    (++item)->second->onClicked();
    for (int i = 0; i < 3; ++i) h->frame(1);
    const fixtures::RgbaImage editor = harness_test::grabWindowFrame(h->window);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/selection_editor.png", editor,
                                harness_test::goldenTolerance(editor.width, editor.height));

    h->window.toggleSingleFilePreview("/clips/A001_C002.csv");
    FXR::TablePanel& panel = *h->window.previewDialog()->tablePanel();
    fillPreview(*panel.table(), 120, 30);
    Gui::KeyEvent pageDown = key(0, "\xEF\x9C\xAD");
    panel.keyDownEvent(pageDown);
    panel.keyDownEvent(pageDown);
    for (int i = 0; i < 3; ++i) h->frame(1);
    const fixtures::RgbaImage preview = harness_test::grabWindowFrame(h->window);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/single_file_preview.png", preview,
                                harness_test::goldenTolerance(preview.width, preview.height));
}

// The page label beside the slider is never under its handle, whatever the page, and the
// last of a page's 50 rows can be scrolled above the horizontal scrollbar.
TEST_F(TablePanelGuiTest, PageLabelAndLastRowStayInSight) {
    h->show();
    h->window.toggleSingleFilePreview("/clips/A001_C002.csv");
    FXR::TablePanel& panel = *h->window.previewDialog()->tablePanel();
    FXR::Table& table = *panel.table();
    fillPreview(table, 120, 30);
    for (int i = 0; i < 3; ++i) h->frame(1);
    Gui::Slider& slider = *panel.slider();
    Gui::Label& label = *panel.pageLabel();
    ASSERT_TRUE(slider.isVisible());
    for (int value : {0, slider.maximum() / 2, slider.maximum()}) {
        slider.setValue(value);
        // The handle: 12 x 12 at (handle pixel - 3, 3) in the slider.
        const int left = slider.x() + slider.handlePixel() - 3;
        const int top = slider.y() + 3;
        const bool apart = label.x() >= left + 12 || label.x() + label.width() <= left ||
                           label.y() >= top + 12 || label.y() + label.height() <= top;
        EXPECT_TRUE(apart) << "page " << value;
        EXPECT_LE(label.x() + label.width(), panel.closeButton()->x()) << "page " << value;
        EXPECT_LE(label.y() + label.height(), panel.y() + panel.height()) << "page " << value;
    }
    Gui::ScrollingArea& area = *table.scrollingArea();
    Gui::Scrollbar& vertical = *area.verticalScrollbar();
    Gui::Scrollbar& horizontal = *area.horizontalScrollbar();
    ASSERT_TRUE(horizontal.isVisible());
    vertical.setValue(1 << 30);
    for (int i = 0; i < 3; ++i) h->frame(1);
    Gui::Object* last = table.cell(49, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->y() + last->height(), horizontal.y());
    // The panel shows the bar: it lies inside the panel.
    EXPECT_LE(horizontal.y() + horizontal.height(), panel.y() + panel.height());
}

}  // namespace table_panel_gui_test
}  // namespace
