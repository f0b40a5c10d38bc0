// The widgets with the harness skin on a display: measures, eliding against the shortening
// steps, line positions and the type-2 title gap by pixels, a label's own font, and a worker
// that sets a label's text while frames draw.
#include "foundation/error_value.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/utf8.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/tests/harness_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One harness window for the suite (building it loads every resource); each test draws
// widgets of its own over the hidden page and deletes them.
class WidgetsGuiTest : public harness_test::HarnessSuite {
protected:
    // Hiding the page means the widgets each test makes are drawn over the bare window background
    // alone.
    static void SetUpTestSuite() {
        startHarness("buttons");
        h->window.pageObject()->setVisible(false);
    }
    static void TearDownTestSuite() { stopHarness(); }

    Gui::Window& window() { return h->window; }

    // The default font; the first test checks it is size 10, which the expected measures below
    // depend on.
    Gui::Font* font = h->window.defaultFont();
};

// The shortening steps done one at a time, measuring the whole line after each.
std::string elideByTheSteps(const Gui::Font& font, std::string line, int32_t limit) {
    // Removes the one UTF-8 sequence that ends at end; used is preset to 1 before the decoder
    // reports the sequence's length.
    auto cut = [](std::string& s, size_t end) {
        uint32_t used = 1;
        Gui::utf8DecodeBefore(reinterpret_cast<const unsigned char*>(s.data()), end, used);
        s.erase(end - used, used);
    };
    // Each pass either removes the code point before trailing dots, or cuts two code points and
    // appends dots. Traced against the width of "Meta...": "Metadata" becomes "Metada...", then
    // "Metad...", then "Meta...", which fits.
    while (font.textWidth(line) > limit) {
        const std::string before = line;
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0) {
            // A line of only "..." is left as it is, and the no-progress check below ends the
            // loop.
            if (line.size() > 3) cut(line, line.size() - 3);
        } else {
            std::string copy = line;
            size_t points = 0;
            // Counts code points; a byte the decoder gives no length for counts as one.
            for (size_t i = 0; i < copy.size(); ++points)
                i += std::max<uint32_t>(
                    1,
                    Gui::utf8SequenceLength(reinterpret_cast<const unsigned char*>(copy.data()) + i, copy.size() - i));
            // A line of a single code point is never shortened, even when it is too wide.
            if (points >= 2) {
                cut(line, line.size());
                cut(line, line.size());
                line += "...";
            }
        }
        // Stops when a pass changes nothing, which happens for a lone "..." or a single code point
        // still too wide.
        if (line == before) break;
    }
    return line;
}

TEST_F(WidgetsGuiTest, FitToContentAndFitToText) {
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->size(), 10);
    Gui::Button button(&window());
    button.setText("OK");
    button.fitToContent();
    // A button's width is its caption's width plus 20, never less than 20, and its height is 26
    // with a caption.
    EXPECT_EQ(button.width(), std::max(font->textWidth("OK") + 20, 20));
    EXPECT_EQ(button.height(), 26);
    button.setText("A much longer caption");
    button.fitToContent();
    EXPECT_EQ(button.width(), font->textWidth("A much longer caption") + 20);
    button.setText("");
    button.fitToContent();
    EXPECT_EQ(button.width(), 20);  // one cell of the five-cell strip
    // With no image, the measure falls back to width 0 and a height of the font size, 10.
    button.setImage(nullptr);
    button.fitToContent();
    EXPECT_EQ(button.width(), 0);
    EXPECT_EQ(button.height(), 10);
    Gui::Png* icon = window().warningIconSmall();
    ASSERT_NE(icon, nullptr);
    button.setIcon(icon, 0, Gui::Xy<int>(0, 0));
    button.fitToContent();
    EXPECT_EQ(button.width(), icon->width());
    // With an icon, the width is the icon's width and the height is the larger of the icon's
    // height and 10.
    EXPECT_EQ(button.height(), std::max(10, icon->height()));

    Gui::RadioButton radio(&window());
    radio.setText("Green");
    radio.fitToContent();
    // A radio button adds 18 to its caption's width and is 14 high.
    EXPECT_EQ(radio.width(), font->textWidth("Green") + 18);
    EXPECT_EQ(radio.height(), 14);

    Gui::Label label(&window());
    label.setText("one\nlonger line\n");
    label.fitToText();
    // A label is as wide as its widest line; the trailing newline adds no width.
    EXPECT_EQ(label.width(), font->textWidth("longer line"));
    EXPECT_EQ(label.height(), 40);
    Gui::Label image(&window());
    image.setImage(icon, 0);
    image.fitToText();
    EXPECT_EQ(image.width(), icon->width());
    EXPECT_EQ(image.height(), icon->height());
}

TEST_F(WidgetsGuiTest, ElidingMatchesTheShorteningSteps) {
    Gui::Label label(&window());
    // The width of the dots is the threshold: any narrower and elideText empties the whole text.
    const int32_t dots = font->textWidth("...");
    struct Case {
        std::string text;
        int32_t width;
        std::string expected;  // empty: whatever the steps give
    };
    std::string accents;
    // Forty two-byte sequences, so a cut that splits a sequence would leave an odd byte count.
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
    // The cases cover an exact fit, widths just below and at the dots, a single letter, text
    // already ending in dots, multi-byte text, several lines, a long run and invalid bytes.
    const std::vector<Case> cases = {
        {"Metadata", font->textWidth("Meta..."), "Meta..."},
        {"Metadata", font->textWidth("Metadata"), "Metadata"},
        {"Metadata", dots - 1, ""},
        {"Metadata", dots, "..."},
        {"M", dots, "M"},
        {"Metadata...", font->textWidth("Met..."), "Met..."},
        {accents, 100, ""},
        {"first line is long\nshort\n", 60, ""},
        {std::string(2000, 'x'), 300, ""},
        {"ab\xFF\xFE"
         "cdefgh",
         font->textWidth("ab??c..."), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " in " + std::to_string(c.width));
        label.setSize(c.width, 20);
        std::string text = c.text;
        label.elideText(text);
        // Below the width of the dots the whole text becomes empty, whatever its lines are.
        if (c.width < dots) {
            EXPECT_EQ(text, "");
            continue;
        }
        std::string stepped;
        // The expected result elides each line on its own with the stepwise reference and joins
        // the results with newlines.
        for (std::string_view line : Gui::LabelBase::splitLines(c.text)) {
            stepped += elideByTheSteps(*font, std::string(line), c.width);
            stepped += '\n';
        }
        // Drops the newline appended after the last line.
        stepped.pop_back();
        EXPECT_EQ(text, stepped);
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected);
        }
        for (std::string_view line : Gui::LabelBase::splitLines(text)) {
            // Lines of one byte are skipped, since the steps never shorten a single code point.
            if (line.size() > 1) {
                EXPECT_LE(font->textWidth(std::string(line)), c.width);
            }
        }
    }
    std::string accented = accents;
    label.setSize(100, 20);
    label.elideText(accented);
    ASSERT_GT(accented.size(), 3u);
    EXPECT_EQ(accented.substr(accented.size() - 3), "...");
    // An even count of bytes before the dots shows that no two-byte sequence was split.
    EXPECT_EQ((accented.size() - 3) % 2, 0u);  // whole code points only
}

TEST_F(WidgetsGuiTest, DualLabelIsFortyWiderAndTwentyHigherThanItsLabels) {
    Gui::DualLabel pair(&window());
    pair.setTexts("Caption", "Two\nlines");
    // The pair is as wide as the caption plus the widest value line plus 40, and its value starts
    // 20 pixels right of the caption.
    EXPECT_EQ(pair.width(), font->textWidth("Caption") + font->textWidth("lines") + 40);
    EXPECT_EQ(pair.height(), 25 + 20);
    EXPECT_EQ(pair.value().x(false), pair.caption().width() + 20);
}

TEST_F(WidgetsGuiTest, LoadFontGivesTheLabelAFontOfItsOwn) {
    Gui::Font* shared = window().defaultFont();
    auto label = std::make_unique<Gui::Label>(&window());
    label->loadFont("Font10", 20);
    ASSERT_NE(label->font(), nullptr);
    // The label gets a font object of its own, and the window's shared default stays at size 10.
    EXPECT_NE(label->font(), shared);
    EXPECT_EQ(label->font()->size(), 20);
    EXPECT_EQ(shared->size(), 10);
    EXPECT_EQ(window().defaultFont(), shared);
    Gui::Font* own = label->font();
    // A font that fails to load throws ErrorValue and leaves the label's earlier font in place.
    EXPECT_THROW(label->loadFont("NoSuchFont", 30), ErrorValue);
    EXPECT_EQ(label->font(), own);
    EXPECT_EQ(own->size(), 20);
    // Destroying the label leaves the shared font unharmed.
    label.reset();
    EXPECT_EQ(shared->size(), 10);
}

TEST_F(WidgetsGuiTest, CentredLinesOfATwoLineLabelStartAtSevenAndTwentyTwo) {
    // The labels live in made until the lambda returns, so they exist while the frame is grabbed
    // and are deleted afterwards.
    auto draw = [&](const std::vector<std::pair<std::string, int32_t>>& labels, int32_t vertical) {
        std::vector<std::unique_ptr<Gui::Label>> made;
        for (const auto& [text, y] : labels) {
            auto label = std::make_unique<Gui::Label>(&window());
            label->setText(text);
            label->setShadow(false);
            label->setAlignment(0, vertical);
            label->setPosition(20, 20 + y, false);
            label->setSize(200, 40);
            made.push_back(std::move(label));
        }
        return h->grabFrame();
    };
    const fixtures::RgbaImage together = draw({{"Xy\nXy", 0}}, 1);
    const fixtures::RgbaImage apart = draw({{"Xy", 7}, {"Xy", 22}}, 0);
    ASSERT_EQ(together.pixels.size(), apart.pixels.size());
    EXPECT_TRUE(together.pixels == apart.pixels);
    // The empty frame must differ, so the match above cannot come from two blank frames.
    EXPECT_FALSE(together.pixels == draw({}, 0).pixels);
}

TEST_F(WidgetsGuiTest, TheTitleOfATypeTwoGroupBreaksItsTopLine) {
    Gui::Group group(&window(), 2);
    group.setTitle("Output", 0, 0, 0);
    group.setPosition(40, 100, false);
    group.setSize(200, 60);
    const int32_t tw = font->textWidth("Output");
    const fixtures::RgbaImage frame = h->grabFrame();
    // Reads the green channel of the group's top row, at y 100, x pixels right of its left edge.
    auto grey = [&](int x) { return static_cast<int>(frame.at(40 + x, 100)[1]); };
    // The top line is the frame's edge colour, the window behind it grey 80.
    for (int x : {5, 6, tw + 15, tw + 16, 190}) EXPECT_NE(grey(x), 80) << x;
    // The gap runs from 7 to tw+14 past the left edge; with a 40-pixel title it covers 7 to 54,
    // while 5, 6, 55 and 56 keep the line.
    for (int x : {7, 8, 9, 10, tw + 12, tw + 13, tw + 14}) EXPECT_EQ(grey(x), 80) << x;

    // Narrower than its title: the pieces of no size are left out. Everything it draws lies
    // in its rectangle, but for the title that runs on past its right edge.
    group.setSize(30, 20);
    const fixtures::RgbaImage narrow = h->grabFrame();
    group.setVisible(false);
    const fixtures::RgbaImage without = h->grabFrame();
    group.setVisible(true);
    ASSERT_EQ(narrow.pixels.size(), without.pixels.size());
    const int32_t fs = font->size();
    int inside = 0;
    int stray = 0;
    for (int y = 0; y < narrow.height; ++y) {
        for (int x = 0; x < narrow.width; ++x) {
            // Pixels that hiding the group leaves unchanged were not drawn by it.
            if (std::equal(narrow.at(x, y), narrow.at(x, y) + 4, without.at(x, y))) continue;
            const bool inRectangle = x >= 40 && x < 70 && y >= 100 && y < 120;
            // The title's box starts 11 pixels in, runs tw+2 wide and reaches one font size above
            // and below the top line.
            const bool inTitle = x >= 40 + 11 && x <= 40 + 11 + tw + 2 && y >= 100 - fs && y <= 100 + fs;
            if (inRectangle) ++inside;
            if (!inRectangle && !inTitle) ++stray;
        }
    }
    // The group must still draw more than 30 pixels inside its 30 by 20 rectangle.
    EXPECT_GT(inside, 30);
    EXPECT_EQ(stray, 0);
}

TEST_F(WidgetsGuiTest, ADisabledGroupDrawsItsSubtreeAtHalfOpacityAndOnlyIt) {
    Gui::Group group(&window(), 0);
    group.setPosition(40, 150, false);
    group.setSize(200, 100);
    Gui::Label inside(&group);
    // The colour reads back as red 255 in the first channel, as the first check below shows.
    inside.setBackgroundColor(static_cast<int32_t>(0xFF0000FFu));
    inside.setPosition(60, 200, true);
    inside.setSize(40, 20);
    Gui::Label after(&window());
    after.setBackgroundColor(static_cast<int32_t>(0xFF0000FFu));
    after.setPosition(300, 200, false);
    after.setSize(40, 20);
    auto red = [](const fixtures::RgbaImage& frame, int x, int y) { return static_cast<int>(frame.at(x, y)[0]); };

    fixtures::RgbaImage frame = h->grabFrame();
    EXPECT_EQ(red(frame, 70, 210), 255);
    // Disabling the group should halve the opacity of its subtree only.
    group.setEnabled(false);
    frame = h->grabFrame();
    // Half of the red over a half-drawn frame body; the group's sibling drawn after it is whole.
    EXPECT_GT(red(frame, 70, 210), 150);
    EXPECT_LT(red(frame, 70, 210), 200);
    // Low green shows that the blend stays reddish rather than washing out to grey.
    EXPECT_LT(static_cast<int>(frame.at(70, 210)[1]), 60);
    EXPECT_EQ(red(frame, 310, 210), 255);
    // The window's drawing opacity is back to 1 once the group has been drawn.
    EXPECT_EQ(window().drawingOpacity(), 1.0f);
}

TEST_F(WidgetsGuiTest, AWorkerSetsALabelsTextWhileFramesDraw) {
    Gui::Label label(&window());
    label.setPosition(10, 10, false);
    label.setSize(300, 60);
    label.setAlignment(1, 1);
    std::atomic<bool> stop{false};
    const std::string last = "the worker's last text";
    std::thread worker([&] {
        const std::string texts[] = {"", "short", "a longer text that is not short at all\nwith a second line",
                                     std::string(300, 'w')};
        // Cycles empty, short, two-line and 300-character texts until the main thread sets stop.
        for (size_t i = 0; !stop; ++i) label.setText(texts[i % 4]);
        label.setText(last);
    });
    for (int i = 0; i < 300; ++i) {
        // Frames draw while the worker writes, and every 50th frame also fits and elides the text
        // on the main thread.
        h->frame(0);
        if (i % 50 == 0) {
            label.fitToText();
            std::string copy = label.text();
            label.elideText(copy);
        }
    }
    stop = true;
    worker.join();
    // The next frame shows the worker's last text, as a label that only ever had it does.
    EXPECT_EQ(label.text(), last);
    // fitToText changed the size, so it is set back before the comparison.
    label.setSize(300, 60);
    const fixtures::RgbaImage shown = h->grabFrame();
    label.setVisible(false);
    Gui::Label reference(&window());
    // The reference label has the same position, size and alignment but was only ever given the
    // final text.
    reference.setPosition(label.x(false), label.y(false), false);
    reference.setSize(label.width(), label.height());
    reference.setAlignment(1, 1);
    reference.setText(last);
    const fixtures::RgbaImage expected = h->grabFrame();
    // (5, 5) lies outside both labels, so it samples the bare background.
    const uint8_t* background = expected.at(5, 5);
    int drawn = 0;
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 310; ++x) {
            // Every pixel in the label's rectangle must match the reference exactly.
            ASSERT_TRUE(std::equal(shown.at(x, y), shown.at(x, y) + 4, expected.at(x, y))) << x << "," << y;
            // Counts pixels whose colour differs from the background, to show that text was drawn.
            if (!std::equal(background, background + 3, expected.at(x, y))) ++drawn;
        }
    }
    EXPECT_GT(drawn, 20);  // the text is there
}

}  // namespace
