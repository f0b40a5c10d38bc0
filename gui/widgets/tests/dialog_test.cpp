// Gui::Dialog, Gui::GuiMessageBox and Gui::deleteLater without a display: Enter and Esc,
// the grab of shown dialogs, dragging, the box's choices and its deferred deletion.
#include "gui/widgets/dialog.h"

#include "gui/widgets/button.h"
#include "gui/widgets/delete_later.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "gui/widgets/text_field.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
namespace dialog_test {

using text_field_test::command;

// Records, in order, the names of the calls and signals a test observes.
class Journal {
public:
    void add(const std::string& what) { seen.push_back(what); }
    std::vector<std::string> seen;
};

// Logs close(), cancel() and the closed signal into the journal, then defers to Gui::Dialog, so
// the tests see which path ran and how often closed fired.
class RecordingDialog : public Gui::Dialog {
public:
    RecordingDialog(Gui::Object* parent, Journal& journal) : Gui::Dialog(parent), journal_(journal) {
        // Connected once in the constructor, so each closing logs "closed" exactly once.
        closed.connect([this] { journal_.add("closed"); });
    }
    void close() override {
        journal_.add("close");
        Gui::Dialog::close();
    }
    void cancel() override {
        journal_.add("cancel");
        Gui::Dialog::cancel();
    }

private:
    // A reference: the journal must outlive the dialog, which every test does by declaring the
    // journal first.
    Journal& journal_;
};

// Sends a command key to the window, which passes it to whoever holds the input grab.
void pressKey(Gui::Window& window, uint8_t code) {
    Gui::KeyEvent event(0, 0, command(code), 0);
    window.keyDownEvent(event);
}

TEST(DialogTest, EnterClosesAndEscCancelsEachClosingOnce) {
    fixtures::TestWindow window(nullptr);
    Journal journal;
    RecordingDialog dialog(&window, journal);
    EXPECT_EQ(dialog.name(), "Dialog");
    EXPECT_EQ(dialog.layer(), 1000);
    // The size a new dialog gets before any setSize.
    EXPECT_EQ(dialog.width(), 400);
    EXPECT_EQ(dialog.height(), 250);
    // Hiding a dialog that is already hidden takes no grab.
    dialog.setVisible(false);
    EXPECT_FALSE(window.hasInputGrab());

    // Showing a dialog makes it the top input grabber.
    dialog.setVisible(true);
    EXPECT_EQ(window.topInputGrabber(), &dialog);
    pressKey(window, Gui::KeyEnter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(window.hasInputGrab());
    dialog.setVisible(true);
    pressKey(window, Gui::KeyEscape);
    EXPECT_FALSE(dialog.isVisible());
    // Enter goes through close() and Esc through cancel(). cancel() logs no "close", so it does
    // not reach the overridden close(), and each path fires closed only once.
    EXPECT_EQ(journal.seen, (std::vector<std::string>{"close", "closed", "cancel", "closed"}));
}

TEST(DialogTest, EnterInAFieldReachesTheFieldAndThenCloses) {
    fixtures::TestWindow window(nullptr);
    Journal journal;
    RecordingDialog dialog(&window, journal);
    Gui::TextField field(&dialog);
    field.returnPressed.connect([&](Gui::TextField&) { journal.add("return"); });
    dialog.setVisible(true);
    // With the field focused, Enter reaches the field first: its returnPressed is logged before
    // the dialog closes.
    field.setFocus(true);
    pressKey(window, Gui::KeyEnter);
    EXPECT_EQ(journal.seen, (std::vector<std::string>{"return", "close", "closed"}));
}

TEST(DialogTest, InputGoesToTheNewestDialogUntilItHides) {
    fixtures::TestWindow window(nullptr);
    Journal first;
    Journal second;
    RecordingDialog one(&window, first);
    RecordingDialog two(&window, second);
    one.setVisible(true);
    // The second dialog shown grabs above the first.
    two.setVisible(true);
    // Esc goes only to the newest dialog; the first sees nothing.
    pressKey(window, Gui::KeyEscape);
    EXPECT_EQ(first.seen, std::vector<std::string>{});
    EXPECT_EQ(second.seen, (std::vector<std::string>{"cancel", "closed"}));
    // Once the second dialog has hidden, its grab is gone and Esc reaches the first.
    pressKey(window, Gui::KeyEscape);
    EXPECT_EQ(first.seen, (std::vector<std::string>{"cancel", "closed"}));
}

TEST(DialogTest, DraggingKeepsTheDialogInTheWindow) {
    fixtures::TestWindow window(nullptr, 800, 600);
    Journal journal;
    RecordingDialog dialog(&window, journal);
    dialog.setPosition(100, 100, false);
    // Calls the dialog's handlers directly, not the window's, and checks that every press is
    // accepted.
    auto drag = [&](int fromX, int fromY, int toX, int toY) {
        Gui::MouseEvent press(fromX, fromY, 0, 0);
        dialog.mousePressEvent(press);
        EXPECT_TRUE(press.isAccepted());
        Gui::MouseEvent move(toX, toY, 0, 0);
        dialog.mouseMoveEvent(move);
        Gui::MouseEvent release(toX, toY, 0, 0);
        dialog.mouseReleaseEvent(release);
    };
    // The press is at (150, 120) on a dialog at (100, 100); moving by (+100, +50) puts it at (200,
    // 150).
    drag(150, 120, 250, 170);
    EXPECT_EQ(dialog.x(), 200);
    EXPECT_EQ(dialog.y(), 150);
    // Clamped to the 800 x 600 window less the 400 x 250 dialog: (400, 350).
    drag(250, 170, 2000, 2000);
    EXPECT_EQ(dialog.x(), 400);
    EXPECT_EQ(dialog.y(), 350);
    // Clamped at the top-left corner.
    drag(500, 400, -500, -500);
    EXPECT_EQ(dialog.x(), 0);
    EXPECT_EQ(dialog.y(), 0);

    // Larger than the window: pinned at (0, 0) wherever the mouse goes.
    dialog.setSize(900, 700);
    drag(10, 10, 300, 200);
    EXPECT_EQ(dialog.x(), 0);
    EXPECT_EQ(dialog.y(), 0);
}

TEST(DialogTest, APressOnAChildButtonStartsNoDrag) {
    fixtures::TestWindow window(nullptr);
    Journal journal;
    RecordingDialog dialog(&window, journal);
    dialog.setPosition(100, 100, false);
    Gui::Button button(&dialog);
    // The button lies at window x 120..200 and y 300..320, so the press at (130, 310) lands on it.
    button.setPosition(20, 200, false);
    button.setSize(80, 20);
    Gui::MouseEvent press(130, 310, 0, 0);
    dialog.mousePressEvent(press);
    // A press on a child is accepted but starts no drag.
    EXPECT_FALSE(dialog.isDragging());
    EXPECT_TRUE(press.isAccepted());
    Gui::MouseEvent release(130, 310, 0, 0);
    dialog.mouseReleaseEvent(release);
    // A press on the dialog's own empty area starts a drag.
    Gui::MouseEvent empty(300, 150, 0, 0);
    dialog.mousePressEvent(empty);
    EXPECT_TRUE(dialog.isDragging());
}

struct BoxJournal {
    // Connects all four signals once; the lambdas capture this, so the journal must stay in place
    // while the box can emit.
    explicit BoxJournal(Gui::GuiMessageBox& box) {
        box.ok.connect([this] { seen.push_back("ok"); });
        box.yes.connect([this] { seen.push_back("yes"); });
        box.no.connect([this] { seen.push_back("no"); });
        box.closed.connect([this] { seen.push_back("closed"); });
    }
    std::vector<std::string> seen;
};

TEST(MessageBoxTest, EnterAndEscOnAOneButtonBox) {
    fixtures::TestWindow window(nullptr);
    // False: this box is not deleted after it closes, so it can live on the stack and be shown
    // again.
    Gui::GuiMessageBox box(&window, false);
    EXPECT_EQ(box.name(), "Message Box");
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(window.hasInputGrab());
    BoxJournal journal(box);

    box.showMessage("Title", "Message", "Detail", nullptr, "Ok");
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(window.topInputGrabber(), &box);
    pressKey(window, Gui::KeyEnter);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(window.hasInputGrab());
    EXPECT_EQ(journal.seen, std::vector<std::string>{"ok"});

    journal.seen.clear();
    box.showMessage("Title", "Message", "Detail", nullptr, "Ok");
    pressKey(window, Gui::KeyEscape);
    EXPECT_FALSE(box.isVisible());
    // Esc fires only closed, and no ok.
    EXPECT_EQ(journal.seen, std::vector<std::string>{"closed"});
}

TEST(MessageBoxTest, OneBoxShownTwiceAnswersOneClickOnce) {
    fixtures::TestWindow window(nullptr);
    Gui::GuiMessageBox box(&window, false);
    BoxJournal journal(box);
    box.showMessage("T", "M", "", nullptr, "Ok");
    // A second show of the same box must not connect the button twice: the single click below
    // answers once.
    box.showMessage("T", "M", "", nullptr, "Ok");
    Gui::Button& button = *box.firstButton();
    EXPECT_EQ(button.width(), 80);
    // Ten pixels into the 80-wide button.
    const int bx = button.x() + 10;
    const int by = button.y();  // no skin: the button is 0 pixels high
    Gui::MouseEvent press(bx, by, 0, 0);
    window.mousePressEvent(press);
    Gui::MouseEvent release(bx, by, 0, 0);
    window.mouseReleaseEvent(release);
    EXPECT_EQ(journal.seen, std::vector<std::string>{"ok"});
    EXPECT_FALSE(box.isVisible());
}

TEST(MessageBoxTest, TwoButtonsAnswerEnterByTheDefault) {
    fixtures::TestWindow window(nullptr);
    Gui::GuiMessageBox box(&window, false);
    BoxJournal journal(box);
    // True makes the second button the default, which is highlighted and answers Enter.
    box.showQuestion("T", "M", "D", nullptr, true, "Yes", "No");
    EXPECT_FALSE(box.firstButton()->isHighlighted());
    EXPECT_TRUE(box.secondButton()->isHighlighted());
    // The second button's x in the two-button layout, as the test pins it.
    EXPECT_EQ(box.secondButton()->x(false), box.width() - 27 - 80 + 3);
    // Enter answers "no" while the second button is the default; after the show below with false,
    // Enter answers "yes".
    pressKey(window, Gui::KeyEnter);
    box.showQuestion("T", "M", "D", nullptr, false, "Yes", "No");
    pressKey(window, Gui::KeyEnter);
    EXPECT_EQ(journal.seen, (std::vector<std::string>{"no", "yes"}));

    // Back to one button: the second hides, the first moves to the right edge.
    box.showMessage("T", "M", "D", nullptr, "Ok");
    EXPECT_FALSE(box.secondButton()->isVisible());
    // With one button, the first button sits 30 pixels from the right edge, like the one-button
    // layout in dialogs_gui_test.
    EXPECT_EQ(box.firstButton()->x(false), box.width() - 30 - 80);
}

TEST(MessageBoxTest, ExtraButtonsDismissWithoutASignal) {
    fixtures::TestWindow window(nullptr);
    Gui::GuiMessageBox box(&window, false);
    BoxJournal journal(box);
    Gui::Button* extra = box.addButton();
    extra->setText("More");
    box.showMessage("T", "M", "D", nullptr, "Ok");
    // An extra button goes to the left of the first, 3 pixels apart.
    EXPECT_EQ(extra->x(false), box.firstButton()->x(false) - 3 - extra->width());
    // Clicking an extra button hides the box but emits none of the box's signals.
    extra->clicked(*extra);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(journal.seen.empty());
}

TEST(MessageBoxTest, ABoxThatDeletesItselfGoesOnlyAfterTheEvent) {
    fixtures::TestWindow window(nullptr);
    // True: the box deletes itself after closing; raw new, with no other owner.
    auto* box = new Gui::GuiMessageBox(&window, true);
    bool okSeen = false;
    box->ok.connect([&] { okSeen = true; });
    box->showMessage("T", "M", "D", nullptr, "Ok");
    pressKey(window, Gui::KeyEnter);
    // Still alive: the deletion waits for the GUI thread's next turn.
    EXPECT_TRUE(okSeen);
    // The box is still alive when the key event has been handled.
    EXPECT_EQ(box->name(), "Message Box");
    // The one posted deletion frees the box and takes it off the window's children.
    EXPECT_EQ(window.runPosted(), 1);
    EXPECT_TRUE(window.children().empty());

    // Esc deletes later too.
    box = new Gui::GuiMessageBox(&window, true);
    box->showMessage("T", "M", "D", nullptr, "Ok");
    pressKey(window, Gui::KeyEscape);
    EXPECT_EQ(window.runPosted(), 1);
    EXPECT_TRUE(window.children().empty());
}

TEST(DeleteLaterTest, ARequestIsDroppedWhenTheObjectGoesFirst) {
    fixtures::TestWindow window(nullptr);
    auto* early = new Gui::Object(&window);
    Gui::deleteLater(std::unique_ptr<Gui::Object>(early));
    Gui::deleteLater(std::unique_ptr<Gui::Object>(early));
    delete early;
    auto* twice = new Gui::Object(&window);
    Gui::deleteLater(std::unique_ptr<Gui::Object>(twice));
    Gui::deleteLater(std::unique_ptr<Gui::Object>(twice));
    // Four requests are posted, and the test expects all four to be run and no child to be left on
    // the window.
    EXPECT_EQ(window.runPosted(), 4);
    EXPECT_TRUE(window.children().empty());
}

TEST(DeleteLaterTest, AnObjectWithoutAWindowIsDeletedAtOnce) {
    // A root with no application, and so no window to post to.
    Gui::Object root(static_cast<Gui::Application*>(nullptr));
    Gui::deleteLater(std::make_unique<Gui::Object>(&root));
    // Without a window the object goes at once, leaving root with no children before any posting
    // runs.
    EXPECT_TRUE(root.children().empty());
}

}  // namespace dialog_test
}  // namespace
