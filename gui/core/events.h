// Input events of the GUI toolkit and its point type.
//
// The platform layer and the GUI test player build an event per input, hand it to the
// window by reference and destroy it when routing returns. A handler that consumes an event
// accepts it (which stops the dispatch to further siblings) and usually records itself as a
// participant. The destructor emits `finished` with the event, so that listeners learn the
// participants once handling is over; an exception from one of its slots is printed on
// standard output and goes no further. Participants are not owned and must outlive the
// event's destruction. Events live on the GUI thread.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Gui {

class Object;

template <class T>
class Xy {
public:
    Xy() = default;  // x and y unset
    Xy(T xValue, T yValue) : x(xValue), y(yValue) {}
    Xy(const Xy&) = default;
    Xy& operator=(const Xy&) = default;
    virtual ~Xy() = default;

    T x;
    T y;
};

// Modifier bits of mouse and key events.
enum ModifierBits : uint8_t { ModifierShift = 1, ModifierCtrl = 2, ModifierAlt = 4 };

// The toolkit's key codes of command keys (a text key carries its ASCII character or a
// code derived from the platform's key instead).
enum KeyCode : uint8_t {
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyEscape = 27,
    KeyDelete = 31,
    KeySpace = 32,
    KeyLeft = 128,
    KeyUp = 129,
    KeyRight = 130,
    KeyDown = 131,
    KeyAlt = 132,
    KeyF1 = 133,  // F1 to F12 are 133 to 144
    KeyF12 = 144,
    KeyShift = 145,
    KeyControl = 146,
};

class Event {
public:
    Event() = default;
    // Copies accepted and the participants, never fromPlayback; the copy keeps its own
    // `finished` and re-emits the source's `finished` for as long as both live.
    Event(const Event& other);
    Event& operator=(const Event& other);
    // Emits `finished`(this) first.
    virtual ~Event();

    boost::signals2::signal<void(Event*)> finished;

    void accept() { accepted_ = true; }
    bool isAccepted() const { return accepted_; }
    // Appends; duplicates are kept.
    void addParticipant(Object* object) { participants_.push_back(object); }
    bool hasParticipants() const { return !participants_.empty(); }
    std::vector<Object*> participants() const { return participants_; }
    void setFromPlayback(bool value) { fromPlayback_ = value; }
    bool isFromPlayback() const { return fromPlayback_; }
    // "-- Participants\n", then each participant's name on a line, on standard output.
    void printParticipants() const;

private:
    void followSource(const Event& source);

    bool accepted_ = false;
    std::vector<Object*> participants_;
    bool fromPlayback_ = false;
    boost::signals2::scoped_connection sourceConnection_;
};

class MouseEvent : public Event {
public:
    MouseEvent(int32_t x, int32_t y, int32_t button, uint8_t modifiers);
    MouseEvent(int32_t x, int32_t y, int32_t button, Xy<double> scroll, uint8_t modifiers);

    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    Xy<int> position() const { return Xy<int>(x_, y_); }
    void setPosition(Xy<int> position) {
        x_ = position.x;
        y_ = position.y;
    }
    // 0 left, 1 right; the test player's moves and wheel turns carry 2.
    int32_t button() const { return button_; }
    void setButton(int32_t button) { button_ = button; }
    // Wheel movement: x 0, y a notch of 10 per wheel step, positive away from the user.
    Xy<double> scroll() const { return scroll_; }
    Xy<double> delta() const { return delta_; }
    void setDelta(Xy<double> delta) { delta_ = delta; }
    uint8_t modifiers() const { return modifiers_; }
    // x <= event x < x + width and the same for y, in absolute coordinates.
    bool isInside(Object& object) const;

private:
    int32_t x_;
    int32_t y_;
    int32_t button_;
    Xy<double> scroll_;
    Xy<double> delta_{0.0, 0.0};
    uint8_t modifiers_;
};

class KeyEvent : public Event {
public:
    // Six bytes, copied as a whole.
    struct KeyInfo {
        uint8_t keyCode;       // KeyCode, or the character of a text key
        char text[4];          // UTF-8, zero-filled; empty for command keys
        uint8_t isCommandKey;  // 1 for keys without text

        // The KeyCode of a command key; 0 (no command) for a text key, whose code may equal
        // a command's (a letter whose code point ends in that byte). Handlers compare command
        // codes through this.
        uint8_t command() const { return isCommandKey != 0 ? keyCode : 0; }
        // Whether the key typed exactly this ASCII character: a text key whose text is the
        // character alone (another letter may carry the same code).
        bool typed(char character) const {
            return isCommandKey == 0 && text[0] == character && text[1] == '\0';
        }
    };

    KeyEvent(int32_t x, int32_t y, KeyInfo key, uint8_t modifiers);

    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    Xy<int> position() const { return Xy<int>(x_, y_); }
    void setPosition(Xy<int> position) {
        x_ = position.x;
        y_ = position.y;
    }
    KeyInfo key() const { return key_; }
    uint8_t modifiers() const { return modifiers_; }
    bool isInside(Object& object) const;

    // The key combination: "Shift + ", "Alt + ", "Ctrl + " (in that order, each left out
    // for the modifier key itself) and the key's name, or the key code as one character.
    std::string toString() const;

private:
    int32_t x_;
    int32_t y_;
    KeyInfo key_;
    uint8_t modifiers_;
};

static_assert(sizeof(KeyEvent::KeyInfo) == 6, "a key is six packed bytes");

}  // namespace Gui
