// The labels without a display: line splitting, heights, line positions, the text's
// owners and the caption and value pair, on a window without skin.
#include "gui/widgets/label.h"

#include "foundation/error_value.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Gui::LabelBase;

// A text with n line feeds gives n + 1 lines, and the empty text gives one empty line. Splitting
// happens only at '\n', so multi-byte characters stay whole.
TEST(LabelLines, EveryPieceBetweenLineFeedsIsALine) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"a\n\nc", {"a", "", "c"}},
        {"\xC3\xA9\n\xC3\xA9", {"\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelBase::splitLines(c.text), c.lines) << c.text;
}

TEST(LabelLines, HeightsAndFirstLineTops) {
    struct Height {
        int32_t fontSize;
        const char* text;
        int32_t height;
    };
    // The heights fit the font size times one for the first line plus one and a half for each
    // further line, with the fraction dropped. For example, size 11 with two lines gives 11 × 2.5
    // = 27.5, stored as 27. Font size 0 gives 0.
    const Height heights[] = {{10, "", 10},        {10, "one", 10},  {10, "a\nb", 25}, {10, "a\nb\nc", 40},
                              {10, "a\n\nc", 40},  {10, "a\n", 25},  {11, "a\nb", 27}, {11, "a\nb\nc", 44},
                              {12, "a\nb\nc", 48}, {0, "a\nb\nc", 0}};
    for (const Height& h : heights)
        EXPECT_EQ(LabelBase::linesHeight(h.fontSize, LabelBase::splitLines(h.text).size()), h.height)
            << h.fontSize << " " << h.text;
    // Top, centre and bottom of one and two lines in a 40-pixel label, font size 10.
    EXPECT_EQ(LabelBase::firstLineTop(0, 40, 10, 2), 0);
    EXPECT_EQ(LabelBase::firstLineTop(1, 40, 10, 2), 7);
    EXPECT_EQ(LabelBase::firstLineTop(1, 40, 10, 1), 15);
    // At the bottom, each line takes one and a half font sizes: two lines give 40 − 30 = 10, and
    // one line gives 40 − 15 = 25.
    EXPECT_EQ(LabelBase::firstLineTop(2, 40, 10, 2), 10);
    EXPECT_EQ(LabelBase::firstLineTop(2, 40, 10, 1), 25);
}

TEST(LabelTest, NamesDefaultsAndTheTextsOwners) {
    fixtures::TestWindow window(nullptr);
    Gui::Label label(&window);
    EXPECT_EQ(label.name(), "Label");
    // The all-ones colour is compared as an int32_t, so the unsigned literal is cast.
    EXPECT_EQ(label.color(), static_cast<int32_t>(0xFFFFFFFFu));
    EXPECT_EQ(label.disabledColor(), 0x555555FF);
    EXPECT_EQ(label.backgroundColor(), 0);
    label.setText("a\nb");
    EXPECT_EQ(label.text(), "a\nb");
    // The window has no skin and the label no font, so fitting to the text leaves the label 0 by
    // 0.
    label.fitToText();
    EXPECT_EQ(label.width(), 0);
    EXPECT_EQ(label.height(), 0);

    Gui::LabelLite lite(&window);
    EXPECT_EQ(lite.name(), "LabelLite");
    EXPECT_EQ(lite.text(), "");
    // The owner's string is shown as it is at the time of each read.
    std::string kept = "kept by the owner";
    // LabelLite keeps the owner's pointer and reads the string on each text() call. A null pointer
    // reads as the empty text.
    lite.setText(&kept);
    EXPECT_EQ(lite.text(), "kept by the owner");
    kept = "changed by the owner";
    EXPECT_EQ(lite.text(), "changed by the owner");
    lite.setText(nullptr);
    EXPECT_EQ(lite.text(), "");
}

// A missing resource throws before anything changes: the font stays null and no child is added.
TEST(LabelTest, LoadFontOfAMissingResourceThrowsAndChangesNothing) {
    fixtures::TestWindow window(nullptr);
    Gui::Label label(&window);
    const size_t children = label.children().size();
    try {
        label.loadFont("NoSuchFont", 14);
        ADD_FAILURE() << "no error";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Resource 'NoSuchFont' does not exist.");
    }
    EXPECT_EQ(label.font(), nullptr);
    EXPECT_EQ(label.children().size(), children);
}

TEST(LabelTest, ElidingWithoutFontLeavesTheText) {
    fixtures::TestWindow window(nullptr);
    Gui::Label label(&window);
    std::string text = "Metadata";
    // With no font there is nothing to measure, so the text is left as it was.
    label.elideText(text);
    EXPECT_EQ(text, "Metadata");
}

TEST(DualLabelTest, KeepsTheObjectNameAndPlacesItsLabels) {
    fixtures::TestWindow window(nullptr);
    Gui::DualLabel pair(&window);
    EXPECT_EQ(pair.name(), "Object");
    pair.setPosition(100, 100, true);
    pair.setTexts("Caption", "Value");
    // The pair measures 40 by 20 before any label widths are set.
    EXPECT_EQ(pair.width(), 40);
    EXPECT_EQ(pair.height(), 20);
    pair.setLabelWidth(0, 70);
    pair.setLabelWidth(1, 30);
    EXPECT_EQ(pair.labelWidth(0), 70);
    EXPECT_EQ(pair.labelWidth(1), 30);
    // The two label widths add up to 100, and the pair keeps the 40 it had without them.
    EXPECT_EQ(pair.width(), 140);
    EXPECT_EQ(pair.height(), 20);
    EXPECT_EQ(pair.caption().x(true), 110);
    EXPECT_EQ(pair.caption().y(true), 110);
    // The caption sits 10 pixels right of and below the pair's corner at 100. The value starts at
    // 110 + 70 + 10 = 190, so 10 pixels separate it from the caption.
    EXPECT_EQ(pair.value().x(true), 190);
    EXPECT_EQ(pair.caption().color(), static_cast<int32_t>(0x919191FFu));
    EXPECT_EQ(pair.value().color(), static_cast<int32_t>(0xD7D7D7FFu));
}

}  // namespace
