/*
 * Checks Gui events and the key mapper: how a key event names its key combination, how any event
 * records participants, fires its finished signal on destruction and copies its state, how a
 * throwing listener is contained, and what makeKeyEvent keeps from a mapper's answer. Events are
 * built directly, and the results are read through accessors, connected finished slots and
 * captured standard output.
 */
#include "gui/core/events.h"

#include "foundation/error_value.h"
#include "gui/core/key_mapper.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds the KeyInfo a KeyEvent is made from; command defaults to 1, so a caller gets a command
// key unless it passes 0.
Gui::KeyEvent::KeyInfo key(uint8_t code, const char* text = "", uint8_t command = 1) {
    Gui::KeyEvent::KeyInfo info{};
    info.keyCode = code;
    std::strncpy(info.text, text, sizeof info.text);
    info.isCommandKey = command;
    return info;
}

TEST(KeyEventTest, ToStringNamesTheCombination) {
    struct Case {
        uint8_t code;
        uint8_t modifiers;
        const char* expected;
    };
    // The name lists modifiers as Shift, Alt, Ctrl whatever order the flags are combined in. A
    // modifier key drops its own flag: KeyAlt with Alt and Ctrl gives "Ctrl + Alt", and KeyShift
    // with Shift gives just "Shift". KeyControl is named "Control", not "Ctrl".
    const Case cases[] = {
        {Gui::KeyTab, Gui::ModifierShift, "Shift + Tab"},
        {Gui::KeyShift, Gui::ModifierShift, "Shift"},
        {Gui::KeyDelete, Gui::ModifierCtrl | Gui::ModifierAlt, "Alt + Ctrl + Del"},
        {'a', Gui::ModifierCtrl, "Ctrl + a"},
        {Gui::KeyF1 + 4, 0, "F5"},
        {Gui::KeySpace, 0, "Space"},
        {Gui::KeyF12, Gui::ModifierShift | Gui::ModifierCtrl | Gui::ModifierAlt, "Shift + Alt + Ctrl + F12"},
        {Gui::KeyAlt, Gui::ModifierAlt | Gui::ModifierCtrl, "Ctrl + Alt"},
        {Gui::KeyControl, Gui::ModifierCtrl, "Control"},
        {Gui::KeyEscape, 0, "Esc"},
        {Gui::KeyLeft, 0, "Left-Arrow"},
        {Gui::KeyDown, 0, "Down-Arrow"},
        {Gui::KeyEnter, 0, "Enter"},
        {Gui::KeyBackspace, 0, "Backspace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Gui::KeyEvent(0, 0, key(c.code), c.modifiers).toString(), c.expected);
    }
}

// Participants are stored as added, duplicates included: adding a, b, a gives three entries.
// printParticipants writes a header line, then one class name per entry.
TEST(EventTest, ParticipantsKeepDuplicatesInOrder) {
    fixtures::TestWindow window(nullptr);
    fixtures::TestObject a(&window);
    fixtures::TestObject b(&window);
    Gui::MouseEvent event(0, 0, 0, 0);
    EXPECT_FALSE(event.hasParticipants());
    event.addParticipant(&a);
    event.addParticipant(&b);
    event.addParticipant(&a);
    EXPECT_EQ(event.participants(), (std::vector<Gui::Object*>{&a, &b, &a}));

    testing::internal::CaptureStdout();
    event.printParticipants();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- Participants\nTestObject\nTestObject\nTestObject\n");
}

// The destructor emits finished with the event's own address even though accept() was never
// called.
TEST(EventTest, FinishedFiresOnDestructionAlsoWhenNeverAccepted) {
    std::vector<Gui::Event*> finished;
    Gui::Event* address = nullptr;
    {
        Gui::MouseEvent event(1, 2, 0, 0);
        address = &event;
        event.finished.connect([&finished](Gui::Event* e) { finished.push_back(e); });
        EXPECT_FALSE(event.isAccepted());
    }
    EXPECT_EQ(finished, std::vector<Gui::Event*>{address});
}

// A copy keeps the accepted flag, participants and position but not the playback flag. It is also
// connected to the source's finished signal, so resetting the source makes the copy's slot receive
// the source's address. The copy's own destruction then emits once more, which leaves the count at
// 1 after the clear.
TEST(EventTest, ACopyTakesStateButNotPlaybackAndReEmitsTheSourceSignal) {
    fixtures::TestWindow window(nullptr);
    fixtures::TestObject a(&window);
    auto source = std::make_unique<Gui::MouseEvent>(1, 2, 0, 0);
    source->accept();
    source->addParticipant(&a);
    source->setFromPlayback(true);
    std::vector<Gui::Event*> copyFinished;
    {
        Gui::MouseEvent copy(*source);
        EXPECT_TRUE(copy.isAccepted());
        EXPECT_FALSE(copy.isFromPlayback());
        EXPECT_EQ(copy.participants(), std::vector<Gui::Object*>{&a});
        EXPECT_EQ(copy.x(), 1);
        copy.finished.connect([&copyFinished](Gui::Event* e) { copyFinished.push_back(e); });
        Gui::Event* sourceAddress = source.get();
        source.reset();
        // The copy re-emitted the source's signal.
        EXPECT_EQ(copyFinished, std::vector<Gui::Event*>{sourceAddress});
        copyFinished.clear();
    }
    EXPECT_EQ(copyFinished.size(), 1u);  // its own destruction

    // A copy destroyed before its source leaves nothing behind in the source's signal.
    Gui::MouseEvent outer(0, 0, 0, 0);
    { Gui::MouseEvent inner(outer); }
    // Assignment takes the other event's position, so x goes from 5 to outer's 0.
    Gui::MouseEvent assigned(5, 5, 1, 0);
    assigned = outer;
    EXPECT_EQ(assigned.x(), 0);
}

// Each exception type thrown from a finished slot during destruction is caught. Its message is
// printed as one "[GUI] Error in Event::finished" line, and the test goes on.
TEST(EventTest, AThrowingFinishedSlotIsPrintedAndContained) {
    testing::internal::CaptureStdout();
    {
        Gui::KeyEvent event(0, 0, key('a', "a", 0), 0);
        event.finished.connect([](Gui::Event*) { throw ErrorValue("listener broke"); });
    }
    {
        Gui::KeyEvent event(0, 0, key('a', "a", 0), 0);
        event.finished.connect([](Gui::Event*) { throw std::runtime_error("runtime"); });
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[GUI] Error in Event::finished 'listener broke'.\n"
              "[GUI] Error in Event::finished 'runtime'.\n");
}

TEST(EventTest, MouseEventValues) {
    // The scroll value given to this constructor is kept apart from delta, which starts at zero.
    // The four-argument constructor gives a zero scroll.
    Gui::MouseEvent wheel(3, 4, 2, Gui::Xy<double>(0.0, 10.0), Gui::ModifierCtrl);
    EXPECT_EQ(wheel.scroll().y, 10.0);
    EXPECT_EQ(wheel.delta().x, 0.0);
    EXPECT_EQ(wheel.button(), 2);
    EXPECT_EQ(wheel.modifiers(), Gui::ModifierCtrl);
    wheel.setPosition(Gui::Xy<int>(7, 8));
    wheel.setDelta(Gui::Xy<double>(1.5, -2.0));
    EXPECT_EQ(wheel.position().x, 7);
    EXPECT_EQ(wheel.position().y, 8);
    EXPECT_EQ(wheel.delta().y, -2.0);
    Gui::MouseEvent plain(0, 0, 0, 0);
    EXPECT_EQ(plain.scroll().x, 0.0);
    EXPECT_EQ(plain.scroll().y, 0.0);
}

// A mapper that reports a fixed answer, to check what makeKeyEvent keeps.
class FixedMapper : public Gui::KeyMapper {
public:
    // Copies at most 8 text bytes and always reports Shift. It returns true only when the message
    // has no text, which makeKeyEvent turns into isCommandKey.
    bool map(const Gui::KeyMessage& message, uint8_t& keyCode, char text[8], uint8_t& modifiers) override {
        keyCode = static_cast<uint8_t>(message.key);
        std::memcpy(text, message.text.data(), std::min<size_t>(8, message.text.size()));
        modifiers = Gui::ModifierShift;
        return message.text.empty();
    }
};

// The text is a four-byte UTF-8 sequence followed by "xyz"; only those first four bytes survive in
// the key info. A message with no text gives a command key whose four text bytes are all zero.
TEST(KeyMapperTest, MakeKeyEventKeepsFourTextBytes) {
    FixedMapper mapper;
    Gui::KeyMessage message;
    message.key = 0x41;
    message.text = "\xF0\x9F\x98\x80xyz";  // one supplementary code point, then more
    Gui::KeyEvent event = mapper.makeKeyEvent(3, 4, message);
    const Gui::KeyEvent::KeyInfo info = event.key();
    EXPECT_EQ(info.keyCode, 0x41);
    EXPECT_EQ(std::string(info.text, 4), "\xF0\x9F\x98\x80");
    EXPECT_EQ(info.isCommandKey, 0);
    EXPECT_EQ(event.modifiers(), Gui::ModifierShift);
    EXPECT_EQ(event.x(), 3);

    Gui::KeyMessage command;
    command.key = Gui::KeyF1;
    Gui::KeyEvent f1 = mapper.makeKeyEvent(0, 0, command);
    EXPECT_EQ(f1.key().isCommandKey, 1);
    EXPECT_EQ(std::string(f1.key().text, 4), std::string(4, '\0'));
}

}  // namespace
