#include "gui/core/events.h"

#include "foundation/error_value.h"

#include <cstdio>
#include <exception>

namespace Gui {

Event::Event(const Event& other) : accepted_(other.accepted_), participants_(other.participants_) {
    followSource(other);
}

Event& Event::operator=(const Event& other) {
    if (this == &other) return *this;
    accepted_ = other.accepted_;
    participants_ = other.participants_;
    followSource(other);
    return *this;
}

void Event::followSource(const Event& source) {
    // The connection sits in the source's signal (it ends with the source) and is held
    // here as well, so that a copy destroyed first leaves no slot pointing at it.
    Event& from = const_cast<Event&>(source);
    sourceConnection_ = from.finished.connect([this](Event* event) { finished(event); });
}

Event::~Event() {
    sourceConnection_.disconnect();
    // A destructor must not throw: a failing listener is reported and the event still dies.
    try {
        finished(this);
    } catch (const ErrorValue& error) {
        std::printf("[GUI] Error in Event::finished '%s'.\n", error.message.c_str());
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::printf("[GUI] Error in Event::finished '%s'.\n", error.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("[GUI] Error in Event::finished 'unknown exception'.\n");
        std::fflush(stdout);
    }
}

MouseEvent::MouseEvent(int32_t x, int32_t y, int32_t button, uint8_t modifiers)
        : MouseEvent(x, y, button, Xy<double>(0.0, 0.0), modifiers) {}

MouseEvent::MouseEvent(int32_t x, int32_t y, int32_t button, Xy<double> scroll, uint8_t modifiers)
        : x_(x), y_(y), button_(button), scroll_(scroll), modifiers_(modifiers) {}

KeyEvent::KeyEvent(int32_t x, int32_t y, KeyInfo key, uint8_t modifiers)
        : x_(x), y_(y), key_(key), modifiers_(modifiers) {}

namespace {

struct KeyNameRow {
    uint8_t code;
    const char* name;
};

// The names of the command keys (F1 to F12 are made from their number).
constexpr KeyNameRow kKeyNames[] = {
    {KeyBackspace, "Backspace"}, {KeyTab, "Tab"},         {KeyEnter, "Enter"},     {KeyEscape, "Esc"},
    {KeyDelete, "Del"},          {KeySpace, "Space"},     {KeyLeft, "Left-Arrow"}, {KeyUp, "Up-Arrow"},
    {KeyRight, "Right-Arrow"},   {KeyDown, "Down-Arrow"}, {KeyAlt, "Alt"},         {KeyShift, "Shift"},
    {KeyControl, "Control"},
};

const char* keyName(uint8_t code) {
    for (const KeyNameRow& row : kKeyNames)
        if (row.code == code) return row.name;
    return nullptr;
}

}  // namespace

std::string KeyEvent::toString() const {
    std::string text;
    const uint8_t code = key_.keyCode;
    if (code != KeyShift && (modifiers_ & ModifierShift) != 0) text += "Shift + ";
    if (code != KeyAlt && (modifiers_ & ModifierAlt) != 0) text += "Alt + ";
    if (code != KeyControl && (modifiers_ & ModifierCtrl) != 0) text += "Ctrl + ";
    if (const char* name = keyName(code))
        text += name;
    else if (code >= KeyF1 && code <= KeyF12)
        text += "F" + std::to_string(code - KeyF1 + 1);
    else
        text += static_cast<char>(code);
    return text;
}

}  // namespace Gui
