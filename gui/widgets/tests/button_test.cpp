// Gui::Button without a display: cells, state rules and the signals of presses, releases
// and moves, on a window without skin.
#include "gui/widgets/button.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the order in which the button's pressed, released and clicked signals fire.
struct Journal {
    explicit Journal(Gui::Button& button) {
        button.pressed.connect([this](Gui::Control&) { seen.push_back("pressed"); });
        button.released.connect([this](Gui::Control&) { seen.push_back("released"); });
        button.clicked.connect([this](Gui::Control&) { seen.push_back("clicked"); });
    }
    std::vector<std::string> seen;
};

class ButtonTest : public ::testing::Test {
protected:
    // The button spans x 100 to 180 and y 50 to 70; the cases below show that both right and
    // bottom edges count as inside.
    ButtonTest() : window(nullptr), button(&window) {
        button.setPosition(100, 50, true);
        button.setSize(80, 20);
    }

    void move(int x, int y) {
        Gui::MouseEvent event(x, y, -1, 0);
        button.mouseMoveEvent(event);
    }
    // Both helpers report whether the button took part in the event.
    bool press(int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        button.mousePressEvent(event);
        return event.hasParticipants();
    }
    bool release(int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        button.mouseReleaseEvent(event);
        return event.hasParticipants();
    }

    fixtures::TestWindow window;
    Gui::Button button;
};

// The index for state k counts the set bits below bit k. For example, 0x00B sets bits 0, 1 and 3,
// giving 3 cells; states 2 and 3 share index 2, and every later state gets 3.
TEST(ButtonCells, IndicesCountTheSetBitsBelowEachState) {
    struct Case {
        int32_t mask;
        int32_t count;
        Gui::Button::CellIndices indices;
    };
    const Case cases[] = {
        {0x001, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {0x0F1, 5, {0, 1, 1, 1, 1, 2, 3, 4, 5}},
        {0x00B, 3, {0, 1, 2, 2, 3, 3, 3, 3, 3}},
        {0x1FF, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {0x000, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Bits above the ninth are no states.
        {0x601, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        int32_t count = -1;
        Gui::Button::CellIndices indices{};
        Gui::Button::computeCellIndices(c.mask, count, indices);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(indices, c.indices);
    }
}

TEST_F(ButtonTest, TheCurrentCellFollowsTheFlagsInTheirOrder) {
    struct Case {
        int32_t mask;
        bool highlighted, toggled, hover, pressed, disabled;
        int32_t cell;
    };
    // Each row sets the flags, then checks the button's cell under that mask. For example, with
    // 0x0F1, highlighted plus pressed gives cell 3, and disabled gives 4 even when toggled.
    const Case cases[] = {
        // One cell shows in every state.
        {0x001, true, true, true, true, true, 0},
        {0x001, false, false, false, false, false, 0},
        // The default strip: normal, pressed, highlighted, pressed while highlighted, disabled.
        {0x0F1, false, false, false, false, false, 0},
        {0x0F1, false, false, true, false, false, 0},
        {0x0F1, false, false, true, true, false, 1},
        {0x0F1, true, false, false, false, false, 2},
        {0x0F1, true, false, true, true, false, 3},
        {0x0F1, true, false, true, true, true, 4},
        {0x0F1, false, true, false, false, true, 4},
        // Normal, hover, toggled: a hovered toggled button keeps the toggled cell.
        {0x00B, false, true, true, false, false, 2},
        {0x00B, false, false, true, false, false, 1},
        {0x00F, false, true, true, false, false, 2},
        {0x10F, false, true, false, false, true, 4},
        {0x18F, false, false, false, false, true, 4},
        {0x18F, false, true, false, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " h" << c.highlighted << " t" << c.toggled << " o"
                                        << c.hover << " p" << c.pressed << " d" << c.disabled);
        Gui::Button b(&window);
        b.setPosition(0, 0, true);
        b.setSize(10, 10);
        b.setImageStates(c.mask);
        b.setHighlighted(c.highlighted);
        b.setToggled(c.toggled);
        // A hovered or pressed row moves to (5, 5), inside the 10 x 10 button; other rows move to
        // (50, 5), outside it.
        Gui::MouseEvent at(c.hover || c.pressed ? 5 : 50, 5, 0, 0);
        b.mouseMoveEvent(at);
        if (c.pressed) b.mousePressEvent(at);
        // A pressed but unhovered row presses inside and then moves away, so the hover clears
        // while the press is held.
        if (!c.hover) {
            Gui::MouseEvent away(50, 5, -1, 0);
            b.mouseMoveEvent(away);
        }
        // Enabling comes last so the disabled rows still carry the earlier flags. The press
        // survives disabling.
        b.setEnabled(!c.disabled);
        EXPECT_EQ(b.isPressed(), c.pressed);
        EXPECT_EQ(b.currentImageCell(), c.cell);
    }
}

TEST_F(ButtonTest, SignalsOfPressesAndReleases) {
    struct Step {
        char kind;  // 'p' press, 'r' release, 'd' disable
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> seen;
    };
    // The right-edge (180) and bottom-edge (70) releases still click, while (181, 71) does not.
    // Disabling during a held press still gives the click. A second press inside does not repeat
    // pressed, and a press outside drops the held press so the release emits nothing.
    const Case cases[] = {
        {"click inside", {{'p', 120, 60}, {'r', 121, 61}}, {"pressed", "released", "clicked"}},
        {"drag out", {{'p', 120, 60}, {'r', 300, 60}}, {"pressed", "released"}},
        {"press outside, release inside", {{'p', 10, 10}, {'r', 120, 60}}, {}},
        {"release on the right edge", {{'p', 120, 60}, {'r', 180, 60}}, {"pressed", "released", "clicked"}},
        {"release on the bottom edge", {{'p', 120, 60}, {'r', 120, 70}}, {"pressed", "released", "clicked"}},
        {"release past the corner", {{'p', 120, 60}, {'r', 181, 71}}, {"pressed", "released"}},
        {"press on the left top corner", {{'p', 100, 50}, {'r', 100, 50}}, {"pressed", "released", "clicked"}},
        {"disabled while held", {{'p', 120, 60}, {'d', 0, 0}, {'r', 120, 60}}, {"pressed", "released", "clicked"}},
        {"disabled before", {{'d', 0, 0}, {'p', 120, 60}, {'r', 120, 60}}, {}},
        {"second press while held",
         {{'p', 120, 60}, {'p', 121, 60}, {'r', 120, 60}},
         {"pressed", "released", "clicked"}},
        {"a press outside drops a held press", {{'p', 120, 60}, {'p', 10, 10}, {'r', 120, 60}}, {"pressed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gui::Button b(&window);
        b.setPosition(100, 50, true);
        b.setSize(80, 20);
        Journal journal(b);
        for (const Step& s : c.steps) {
            // The 'd' step ignores its coordinates.
            Gui::MouseEvent event(s.x, s.y, 0, 0);
            if (s.kind == 'p') b.mousePressEvent(event);
            if (s.kind == 'r') b.mouseReleaseEvent(event);
            if (s.kind == 'd') b.setEnabled(false);
        }
        EXPECT_EQ(journal.seen, c.seen);
        // No sequence leaves the button held.
        EXPECT_FALSE(b.isPressed());
    }
}

TEST_F(ButtonTest, TakesPartWithoutAcceptingSoSiblingsSeeThePress) {
    // A sibling over the same rectangle that never accepts shows the button takes part without
    // accepting, so the window passes the press on and the sibling records it.
    fixtures::TestObject sibling(&window, -1, fixtures::TestObject::Accept::Never);
    sibling.setPosition(100, 50, true);
    sibling.setSize(80, 20);
    Gui::MouseEvent event(120, 60, 0, 0);
    window.mousePressEvent(event);
    EXPECT_EQ(event.participants(), std::vector<Gui::Object*>{&button});
    EXPECT_FALSE(event.isAccepted());
    ASSERT_EQ(sibling.records.size(), 1u);
    // The first release ends the held press; the second finds none, so the button does not take
    // part.
    EXPECT_TRUE(release(120, 60));
    EXPECT_FALSE(release(120, 60));
}

TEST_F(ButtonTest, ADoublePressIsOneMorePressAndReachesTheChildrenOnce) {
    // The child lies inside the button. It gets the double press once, as "doublePress", not as
    // another press.
    fixtures::TestObject child(&button, -1, fixtures::TestObject::Accept::Never);
    child.setPosition(100, 50, true);
    child.setSize(80, 20);
    Journal journal(button);
    EXPECT_TRUE(press(120, 60));
    EXPECT_TRUE(release(120, 60));
    Gui::MouseEvent second(120, 60, 0, 0);
    button.mouseDoublePressEvent(second);
    EXPECT_TRUE(second.hasParticipants());
    EXPECT_TRUE(release(120, 60));
    EXPECT_EQ(journal.seen,
              (std::vector<std::string>{"pressed", "released", "clicked", "pressed", "released", "clicked"}));
    std::vector<std::string> kinds;
    for (const auto& r : child.records) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"press", "release", "doublePress", "release"}));
}

TEST_F(ButtonTest, HoverFollowsMovesAlsoWhileDisabled) {
    button.setEnabled(false);
    // (180, 70) is the inclusive bottom-right corner; one pixel further right leaves the button.
    move(180, 70);
    EXPECT_TRUE(button.isHovered());
    move(181, 70);
    EXPECT_FALSE(button.isHovered());
}

TEST_F(ButtonTest, WithoutSkinItMeasuresNothing) {
    // The test window has no skin, so the button has no image or font and fits itself to 0 x 0.
    EXPECT_EQ(button.image(), nullptr);
    EXPECT_EQ(button.font(), nullptr);
    button.setText("Caption");
    button.fitToContent();
    EXPECT_EQ(button.width(), 0);
    EXPECT_EQ(button.height(), 0);
    EXPECT_EQ(button.name(), "Button");
}

TEST_F(ButtonTest, AnIconMaskBelowTwoIsOneCell) {
    // Masks 0, 1 and negative values all give one state and one cell. 0x0F1, with five set bits,
    // gives five cells.
    for (int32_t mask : {0, 1, -5}) {
        button.setIcon(nullptr, mask, Gui::Xy<int>(0, 0));
        EXPECT_EQ(button.iconStates(), 1);
        EXPECT_EQ(button.iconCellCount(), 1);
        EXPECT_EQ(button.currentIconCell(), 0);
    }
    button.setIcon(nullptr, 0x0F1, Gui::Xy<int>(0, 0));
    EXPECT_EQ(button.iconCellCount(), 5);
}

TEST_F(ButtonTest, TheTooltipIsTheControls) {
    // Non-empty text creates a tooltip, and empty text removes it.
    button.setTooltip("Tip", 1.5);
    EXPECT_NE(button.tooltip(), nullptr);
    button.setTooltip("", 1.5);
    EXPECT_EQ(button.tooltip(), nullptr);
}

}  // namespace
