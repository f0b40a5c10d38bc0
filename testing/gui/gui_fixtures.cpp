/*
 * Implements the recording test doubles. TestApplication and TestWindow store each shell,
 * clipboard, dialog, cursor and pointer call in public fields that tests read back. TestWindow
 * holds posted work in `posted` until runPosted takes it out. TestObject logs each event first and
 * then applies its accept rule. Its entries go to its own records and, when a journal is given,
 * also to that shared list, so a test can see the order in which several objects got their events.
 */
#include "testing/gui/gui_fixtures.h"

#include <utility>

namespace fixtures {

TestApplication::TestApplication(const std::string& name, pylon::OpenGlDeviceContext device)
        : Gui::Application(name, device) {}

bool TestApplication::clipboardText(std::string& text) {
    text = clipboard;
    // The text is assigned even when the clipboard is empty, so the caller gets "" together with
    // false.
    return !clipboard.empty();
}

TestWindow::TestWindow(Gui::Application* application, int32_t clientWidth, int32_t clientHeight)
        : NullSkin<Gui::Window>(application), clientWidth_(clientWidth), clientHeight_(clientHeight) {}

std::vector<std::string> TestWindow::fileDialog(const std::string& title, bool, const std::string&,
                                                const std::vector<std::string>&, bool, bool, const std::string&) {
    dialogTitles.push_back(title);
    // Every argument except the title is ignored, and each call returns the same dialogAnswer
    // until a test changes it.
    return dialogAnswer;
}

void TestWindow::postToGuiThread(std::function<void()> function) { posted.push_back(std::move(function)); }

bool TestWindow::setCursorShape(int32_t index) {
    cursorShapes.push_back(index);
    return cursorShapesWork;
}

bool TestWindow::warpMouse(Gui::Xy<int> position) {
    warps.push_back(position);
    return warpsWork;
}

int TestWindow::runPosted() {
    std::vector<std::function<void()>> due;
    // Swapping first empties posted before any function runs. A function that posts again adds to
    // the fresh list, so its work waits for the next runPosted, and the count covers only the
    // functions that ran in this call.
    due.swap(posted);
    for (auto& function : due) function();
    return static_cast<int>(due.size());
}

TestObject::TestObject(Gui::Object* parent, int32_t layer, Accept acceptRule, std::string name,
                       std::vector<std::string>* journal)
        : Gui::Object(parent, layer), accept(acceptRule), label(std::move(name)), journal_(journal) {
    // The inherited name_ is the same for every instance; label is what tells objects apart in the
    // journal.
    name_ = "TestObject";
}

void TestObject::note(const char* kind, int32_t x, int32_t y, int32_t button) {
    records.push_back(Record{kind, x, y, button});
    // A label "left" and kind "press" give the journal entry "left:press"; records gets an entry
    // whether or not a journal is given.
    if (journal_ != nullptr) journal_->push_back(label + ":" + kind);
}

template <class E>
bool TestObject::decide(E& event) {
    // onEvent runs before the rule, so a callback can change accept and affect this very event. E
    // must convert to Gui::Event& for this call.
    if (onEvent) onEvent(event);
    // With Never, take is always false, so the event is neither accepted nor marked with this
    // object as a participant.
    const bool take = accept == Accept::Always || (accept == Accept::Inside && event.isInside(*this));
    if (take) {
        event.accept();
        event.addParticipant(this);
    }
    return take;
}

void TestObject::mouseMoveEvent(Gui::MouseEvent& event) {
    note("move", event.x(), event.y(), event.button());
    // The event is recorded before the decision, so both taken and untaken events appear in
    // records; only untaken ones reach Gui::Object's handler.
    if (!decide(event)) Gui::Object::mouseMoveEvent(event);
}

void TestObject::mousePressEvent(Gui::MouseEvent& event) {
    note("press", event.x(), event.y(), event.button());
    if (!decide(event)) Gui::Object::mousePressEvent(event);
}

void TestObject::mouseDoublePressEvent(Gui::MouseEvent& event) {
    note("doublePress", event.x(), event.y(), event.button());
    if (!decide(event)) Gui::Object::mouseDoublePressEvent(event);
}

void TestObject::mouseReleaseEvent(Gui::MouseEvent& event) {
    note("release", event.x(), event.y(), event.button());
    if (!decide(event)) Gui::Object::mouseReleaseEvent(event);
}

void TestObject::mouseScrollEvent(Gui::MouseEvent& event) {
    note("scroll", event.x(), event.y(), event.button());
    if (!decide(event)) Gui::Object::mouseScrollEvent(event);
}

void TestObject::keyDownEvent(Gui::KeyEvent& event) {
    note("keyDown", event.x(), event.y(), -1);
    if (!decide(event)) Gui::Object::keyDownEvent(event);
}

void TestObject::keyUpEvent(Gui::KeyEvent& event) {
    note("keyUp", event.x(), event.y(), -1);
    if (!decide(event)) Gui::Object::keyUpEvent(event);
}

void TestObject::drawEvent() {
    // drawEvent has no accept rule. The count and the journal entry come before onDraw, so a draw
    // whose callback throws is still counted.
    ++drawCount;
    if (journal_ != nullptr) journal_->push_back(label + ":draw");
    if (onDraw) onDraw();
}

}  // namespace fixtures
