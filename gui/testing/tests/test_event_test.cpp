/*
 * Tests the name tables that turn action, tag and object-type numbers into text and back. It also
 * checks the text form and parameter lookup of TestEvent, and the base64 encoder and decoder.
 * Lookups outside a table fall back to its UNSPECIFIED entry. Decoding stops at padding or at a
 * character outside the alphabet.
 */
#include "gui/testing/base64.h"
#include "gui/testing/test_event.h"

#include <gtest/gtest.h>

namespace {

TEST(TestEventTables, ConvertBothWaysAndFallBackToUnspecified) {
    struct Row {
        std::string (*toText)(int);
        int (*fromText)(const std::string&);
        int value;
        const char* text;
    };
    // In each table UNSPECIFIED is the value one past the last named entry: 10 for actions, 13 for
    // tags, 2 for object types.
    const Row rows[] = {
        {Gui::testEventActionToString, Gui::testEventActionFromString, 0, "MOUSE_LEFT_PRESSED"},
        {Gui::testEventActionToString, Gui::testEventActionFromString, 6, "MOUSE_MOVE"},
        {Gui::testEventActionToString, Gui::testEventActionFromString, 9, "SCREENSHOT"},
        {Gui::testEventActionToString, Gui::testEventActionFromString, 10, "UNSPECIFIED"},
        {Gui::testEventTagToString, Gui::testEventTagFromString, 0, "guiTest"},
        {Gui::testEventTagToString, Gui::testEventTagFromString, 4, "wheelDeltaY"},
        {Gui::testEventTagToString, Gui::testEventTagFromString, 12, "screenshotData"},
        {Gui::testEventTagToString, Gui::testEventTagFromString, 13, "UNSPECIFIED"},
        {Gui::testObjectTypeToString, Gui::testObjectTypeFromString, 0, "Button"},
        {Gui::testObjectTypeToString, Gui::testObjectTypeFromString, 1, "Text Field"},
        {Gui::testObjectTypeToString, Gui::testObjectTypeFromString, 2, "UNSPECIFIED"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.toText(r.value), r.text);
        EXPECT_EQ(r.fromText(r.text), r.value) << r.text;
    }
    // Numbers below or above a table's range give UNSPECIFIED as text.
    EXPECT_EQ(Gui::testEventActionToString(-1), "UNSPECIFIED");
    EXPECT_EQ(Gui::testEventActionToString(11), "UNSPECIFIED");
    // Lookup from text is case-sensitive, so a lowercase name gets the UNSPECIFIED value.
    EXPECT_EQ(Gui::testEventActionFromString("mouse_move"), 10);
    EXPECT_EQ(Gui::testEventTagToString(14), "UNSPECIFIED");
    EXPECT_EQ(Gui::testEventTagFromString("X"), 13);
    EXPECT_EQ(Gui::testObjectTypeToString(3), "UNSPECIFIED");
    EXPECT_EQ(Gui::testObjectTypeFromString("button"), 2);
}

TEST(TestEvent, TextFormListsParametersAndHidesScreenshotData) {
    Gui::TestEvent press{3, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_BUTTON, "Button", "120", {}};
    press.addParam(Gui::TAG_X, "120");
    press.addParam(Gui::TAG_Y, "44");
    press.addParam(Gui::TAG_TEXT, "Start");
    // The form is the id, the action name, a colon, the type name, then each parameter as
    // (tag:value) in the order added.
    EXPECT_EQ(press.toString(), "3 MOUSE_LEFT_PRESSED: Button; (x:120); (y:44); (text:Start);");

    Gui::TestEvent shot{7, Gui::SCREENSHOT, Gui::OBJECT_UNSPECIFIED, "", "", {}};
    shot.addParam(Gui::TAG_SCREENSHOT_FORMAT, "EncodedPNG");
    shot.addParam(Gui::TAG_SCREENSHOT_DATA, "iVBORw0KGgo=");
    // The screenshot data is shown as a placeholder, while other parameters print their values.
    EXPECT_EQ(shot.toString(), "7 SCREENSHOT: ; (screenshotFormat:EncodedPNG); (screenshotData:...binary data...);");
    EXPECT_EQ(shot.paramValue(Gui::TAG_SCREENSHOT_FORMAT), "EncodedPNG");
    // An absent parameter gives empty text.
    EXPECT_EQ(shot.paramValue(Gui::TAG_X), "");
    EXPECT_TRUE(shot.hasParam(Gui::TAG_SCREENSHOT_DATA));
    EXPECT_FALSE(shot.hasParam(Gui::TAG_TEXT));
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Gui::base64Encode(plain), encoded);
        EXPECT_EQ(Gui::base64Decode(encoded), plain);
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(Gui::base64Decode(Gui::base64Encode(bytes)), bytes);
    // The bytes 0 to 5 encode to this prefix.
    EXPECT_EQ(Gui::base64Encode(bytes).substr(0, 8), "AAECAwQF");
}

TEST(Base64, DecodingStopsAtPaddingOrAForeignCharacter) {
    const std::pair<const char*, std::string> rows[] = {
        {"Zm9v=Zm9v", "foo"},    // stops at the first '='
        {"Zm9v\nZm9v", "foo"},   // and at a character outside the alphabet
        {"Zm9vY", "foo"},        // a lone final character holds no whole byte
        {"Zm9vYg", "foob"},      // unpadded tails decode
        {"Zm9vYmE", "fooba"},
        {"====", ""},
    };
    // In "Zm9vY" the lone 'Y' carries only 6 bits, so no fourth byte comes out.
    for (const auto& [text, plain] : rows) EXPECT_EQ(Gui::base64Decode(text), plain) << text;
}

}  // namespace
