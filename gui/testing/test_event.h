// GUI test events: one recorded or replayed user action, its text tables and text form.
//
// The tables convert both ways: a value outside a table gives "UNSPECIFIED"; a text that is
// not exactly (case-sensitive) one of the table's texts gives the table's UNSPECIFIED value.
#pragma once

#include <string>
#include <vector>

namespace Gui {

using TestEventAction = int;
enum : int {
    MOUSE_LEFT_PRESSED = 0,
    MOUSE_LEFT_RELEASED = 1,
    MOUSE_RIGHT_PRESSED = 2,
    MOUSE_RIGHT_RELEASED = 3,
    MOUSE_LEFT_DOUBLE_CLICK = 4,
    MOUSE_RIGHT_DOUBLE_CLICK = 5,
    MOUSE_MOVE = 6,
    MOUSE_SCROLL = 7,
    KEY_PRESS = 8,
    SCREENSHOT = 9,
    ACTION_UNSPECIFIED = 10,
};

// The element names of the file; 2 to 12 are event parameters.
using TestEventTag = int;
enum : int {
    TAG_GUI_TEST = 0,
    TAG_EVENT = 1,
    TAG_X = 2,
    TAG_Y = 3,
    TAG_WHEEL_DELTA_Y = 4,
    TAG_TEXT = 5,
    TAG_IMAGE_NAME = 6,
    TAG_KEY_CODE = 7,
    TAG_UTF8_KEY_CODE = 8,
    TAG_IS_COMMAND_KEY = 9,
    TAG_MODIFIERS = 10,
    TAG_SCREENSHOT_FORMAT = 11,
    TAG_SCREENSHOT_DATA = 12,
    TAG_UNSPECIFIED = 13,
};

using TestObjectType = int;
enum : int {
    OBJECT_BUTTON = 0,
    OBJECT_TEXT_FIELD = 1,
    OBJECT_UNSPECIFIED = 2,
};

std::string testEventActionToString(TestEventAction action);
TestEventAction testEventActionFromString(const std::string& text);
std::string testEventTagToString(TestEventTag tag);
TestEventTag testEventTagFromString(const std::string& text);
std::string testObjectTypeToString(TestObjectType type);
TestObjectType testObjectTypeFromString(const std::string& text);

struct TestEventParam {
    TestEventTag tag = TAG_UNSPECIFIED;
    std::string value;
};

struct TestComparison;

// A plain value, copied freely.
struct TestEvent {
    int id = 0;
    TestEventAction action = ACTION_UNSPECIFIED;
    TestObjectType objectType = OBJECT_UNSPECIFIED;
    std::string typeName;
    std::string timestamp;  // decimal milliseconds; "" when not stamped
    std::vector<TestEventParam> params;

    // "<id> <ACTION>: <typeName>;" then " (<tag>:<value>);" per parameter, with a
    // screenshotData value shown as "...binary data...".
    std::string toString() const;
    // The value of the first parameter with the tag, "" when there is none.
    std::string paramValue(TestEventTag tag) const;
    bool hasParam(TestEventTag tag) const;
    void addParam(TestEventTag tag, std::string value) { params.push_back({tag, std::move(value)}); }

    // Compares a replayed event with this expected one (test_report.cpp).
    TestComparison compare(const TestEvent& replayed) const;
};

}  // namespace Gui
