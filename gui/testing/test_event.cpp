/*
 * Maps the test-event enumerations to and from their file texts, and gives events their one-line
 * text form and parameter lookups. Each table is indexed by the enum value, and its last entry is
 * the UNSPECIFIED fallback in both directions. TestEvent's lookups scan the parameters in order
 * and use the first one with a matching tag.
 */
#include "gui/testing/test_event.h"

#include <array>
#include <string_view>

namespace Gui {
namespace {

// The order must match the enum values: index 9 is SCREENSHOT and index 10 is ACTION_UNSPECIFIED.
constexpr std::array<std::string_view, 11> kActionTexts = {
    "MOUSE_LEFT_PRESSED",       "MOUSE_LEFT_RELEASED", "MOUSE_RIGHT_PRESSED", "MOUSE_RIGHT_RELEASED",
    "MOUSE_LEFT_DOUBLE_CLICK",  "MOUSE_RIGHT_DOUBLE_CLICK", "MOUSE_MOVE",     "MOUSE_SCROLL",
    "KEY_PRESS",                "SCREENSHOT",          "UNSPECIFIED",
};

constexpr std::array<std::string_view, 14> kTagTexts = {
    "guiTest", "event",        "x",           "y",            "wheelDeltaY",      "text",           "imageName",
    "keyCode", "utf8KeyCode",  "isCommandKey", "modifiers",   "screenshotFormat", "screenshotData", "UNSPECIFIED",
};

constexpr std::array<std::string_view, 3> kObjectTypeTexts = {"Button", "Text Field", "UNSPECIFIED"};

// An index outside the table, such as -1 or 11 for actions, gives the last entry, "UNSPECIFIED".
template <std::size_t N>
std::string toText(const std::array<std::string_view, N>& table, int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= N) return std::string(table[N - 1]);
    return std::string(table[static_cast<std::size_t>(value)]);
}

// The match is exact and case-sensitive, so "key_press" gives the last index. The last entry is
// never compared, since any miss lands there anyway.
template <std::size_t N>
int fromText(const std::array<std::string_view, N>& table, const std::string& text) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (table[i] == text) return static_cast<int>(i);
    return static_cast<int>(N - 1);
}

}  // namespace

std::string testEventActionToString(TestEventAction action) { return toText(kActionTexts, action); }
TestEventAction testEventActionFromString(const std::string& text) { return fromText(kActionTexts, text); }
std::string testEventTagToString(TestEventTag tag) { return toText(kTagTexts, tag); }
TestEventTag testEventTagFromString(const std::string& text) { return fromText(kTagTexts, text); }
std::string testObjectTypeToString(TestObjectType type) { return toText(kObjectTypeTexts, type); }
TestObjectType testObjectTypeFromString(const std::string& text) { return fromText(kObjectTypeTexts, text); }

// An event with id 3, action KEY_PRESS, typeName "Button" and parameter x = "10" gives "3
// KEY_PRESS: Button; (x:10);".
std::string TestEvent::toString() const {
    std::string out = std::to_string(id);
    out += ' ';
    out += testEventActionToString(action);
    out += ": ";
    out += typeName;
    out += ';';
    for (const TestEventParam& p : params) {
        out += " (";
        out += testEventTagToString(p.tag);
        out += ':';
        out += p.tag == TAG_SCREENSHOT_DATA ? std::string("...binary data...") : p.value;
        out += ");";
    }
    return out;
}

// Returns the first matching value only, so later duplicates of a tag are not visible here.
std::string TestEvent::paramValue(TestEventTag tag) const {
    for (const TestEventParam& p : params)
        if (p.tag == tag) return p.value;
    return {};
}

bool TestEvent::hasParam(TestEventTag tag) const {
    for (const TestEventParam& p : params)
        if (p.tag == tag) return true;
    return false;
}

}  // namespace Gui
