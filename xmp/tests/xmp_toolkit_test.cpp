/*
 * Exercises the thin xmp wrapper over the toolkit: loading the library when first needed and what
 * happens when that fails, typed property access and packet round trips, the error codes thrown
 * for bad input, and the free conversion helpers for numbers, UTF-8 text and decimals that ignore
 * the locale. The XmpToolkit fixture initialises the toolkit and registers the test namespace
 * before each test. The XmpConversions and loading tests run without it; the loading test must set
 * the library path before the first initialisation.
 */
#include "xmp/xmp_toolkit.h"

#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

const std::string kTiff = "http://ns.adobe.com/tiff/1.0/";
const std::string kTest = "http://ferrule.invalid/xap/1.0/toolkitTest/";

// Each fixture test starts with an initialised toolkit and the test namespace bound to the prefix
// "ftest", which StructFieldPathUsesTheRegisteredPrefix expects to see in the composed path.
class XmpToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xmp::initialize());
        xmp::registerNamespace(kTest, "ftest");
    }
};

// The toolkit library is loaded when first needed: one that cannot be loaded fails
// initialisation with the loader's reason and every call with an error, never the process.
TEST(XmpToolkitLoading, LibraryThatCannotBeLoadedGivesAnErrorNotACrash) {
    const std::string missing = "/nonexistent/ferrule-test/libexempi.so";
    xmp::setToolkitLibraryForTesting(missing);
    EXPECT_FALSE(xmp::initialize());
    // rfind with position 0 can only match at the start, so this checks that the error text begins
    // with the fixed prefix and the library path, followed by whatever reason the loader gave.
    EXPECT_EQ(xmp::toolkitError().rfind("Cannot load the XMP toolkit (" + missing + "): ", 0), 0u) << xmp::toolkitError();
    // Constructing a Meta must throw XmpError carrying the load failure rather than build an
    // object over a library that is not there.
    try {
        xmp::Meta meta;
        ADD_FAILURE() << "a metadata object without the toolkit";
    } catch (const xmp::XmpError& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot load the XMP toolkit"), std::string::npos) << error.what();
    }
    // Resetting the path and initialising again leaves the toolkit usable for the tests that
    // follow; the round trip below confirms it, and the cleared error text shows that a successful
    // load forgets the earlier failure.
    xmp::setToolkitLibraryForTesting("");
    ASSERT_TRUE(xmp::initialize());
    EXPECT_TRUE(xmp::toolkitError().empty());
    xmp::Meta meta;
    meta.setProperty(kTiff, "Make", "maker");
    std::string text;
    EXPECT_TRUE(meta.getProperty(kTiff, "Make", text));
    EXPECT_EQ(text, "maker");
}

TEST_F(XmpToolkit, TypedPropertiesRoundTripThroughAPacket) {
    xmp::Meta meta;
    meta.setProperty(kTiff, "Make", "maker");
    meta.setPropertyInt(kTiff, "SamplesPerPixel", 3);
    meta.setPropertyFloat(kTest, "gain", 1.5);
    meta.setPropertyBool(kTest, "flag", true);
    meta.appendArrayItem(kTiff, "BitsPerSample", xmp::kPropArrayIsOrdered, "10");
    meta.appendArrayItem(kTiff, "BitsPerSample", xmp::kPropArrayIsOrdered, "12");
    // kOmitPacketWrapper leaves out the xpacket processing instructions, and a float is written
    // with six decimals, so 1.5 appears as "1.500000".
    const std::string packet = meta.serializeToBuffer(xmp::kOmitPacketWrapper);
    EXPECT_EQ(packet.find("<?xpacket"), std::string::npos);
    EXPECT_NE(packet.find("1.500000"), std::string::npos);

    xmp::Meta back;
    back.parseFromBuffer(packet);
    std::string text;
    int32_t i = 0;
    double d = 0;
    bool b = false;
    ASSERT_TRUE(back.getProperty(kTiff, "Make", text));
    EXPECT_EQ(text, "maker");
    ASSERT_TRUE(back.getPropertyInt(kTiff, "SamplesPerPixel", i));
    EXPECT_EQ(i, 3);
    ASSERT_TRUE(back.getPropertyFloat(kTest, "gain", d));
    EXPECT_EQ(d, 1.5);
    ASSERT_TRUE(back.getPropertyBool(kTest, "flag", b));
    EXPECT_TRUE(b);
    EXPECT_EQ(back.countArrayItems(kTiff, "BitsPerSample"), 2);
    // Array indices start at 1: index 2 is the second appended value "12", and index 3, past the
    // end, returns false instead of throwing.
    ASSERT_TRUE(back.getArrayItem(kTiff, "BitsPerSample", 2, text));
    EXPECT_EQ(text, "12");
    EXPECT_FALSE(back.getArrayItem(kTiff, "BitsPerSample", 3, text));
    // Serialising the unchanged source again gives the same text, so the packet is deterministic
    // for equal content.
    EXPECT_EQ(meta.serializeToBuffer(xmp::kOmitPacketWrapper), packet);
}

// An absent property answers false from every getter and 0 from countArrayItems; only unreadable
// content or bad arguments throw.
TEST_F(XmpToolkit, MissingPropertiesAreNotErrors) {
    xmp::Meta meta;
    std::string text;
    int32_t i = 0;
    EXPECT_FALSE(meta.doesPropertyExist(kTiff, "Model"));
    EXPECT_FALSE(meta.getProperty(kTiff, "Model", text));
    EXPECT_FALSE(meta.getPropertyInt(kTiff, "Model", i));
    EXPECT_EQ(meta.countArrayItems(kTiff, "BitsPerSample"), 0);
}

TEST_F(XmpToolkit, UnreadableValuesAndBadPacketsThrowWithACode) {
    xmp::Meta meta;
    // The text is stored as given; only the integer getter fails, with kErrBadParam and the
    // toolkit's "Invalid integer string" message.
    meta.setProperty(kTiff, "SamplesPerPixel", "three");
    int32_t i = 0;
    try {
        meta.getPropertyInt(kTiff, "SamplesPerPixel", i);
        FAIL() << "no exception";
    } catch (const xmp::XmpError& e) {
        EXPECT_EQ(e.GetID(), xmp::kErrBadParam);
        EXPECT_NE(std::string(e.what()).find("Invalid integer string"), std::string::npos);
    }
    // A packet cut off inside rdf:RDF fails to parse.
    EXPECT_THROW(meta.parseFromBuffer("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"), xmp::XmpError);
    EXPECT_THROW(meta.setProperty("", "Name", "v"), xmp::XmpError);
}

TEST_F(XmpToolkit, StructFieldPathUsesTheRegisteredPrefix) {
    EXPECT_EQ(xmp::composeStructFieldPath(kTest, "window", kTest, "x"), "window/ftest:x");
    // A namespace that was never registered has no prefix, so the path cannot be composed and the
    // call throws.
    EXPECT_THROW(xmp::composeStructFieldPath(kTest, "window", "http://unregistered.invalid/", "x"), xmp::XmpError);
}

TEST(XmpConversions, NumbersFollowTheToolkitRules) {
    struct IntCase {
        const char* text;
        int32_t value;
    };
    // Surrounding blanks, a sign and a hex prefix are accepted: "0x1F" is 1 * 16 + 15 = 31.
    for (const IntCase& c : {IntCase{"42", 42}, IntCase{" -7 ", -7}, IntCase{"+3", 3}, IntCase{"0x1F", 31}}) {
        EXPECT_EQ(xmp::convertToInt(c.text), c.value) << c.text;
    }
    // Empty or blank text, trailing characters, a fraction and 4294967296 (2^32, beyond int32) all
    // throw.
    for (const char* bad : {"", "  ", "12a", "4294967296", "1.5"}) {
        EXPECT_THROW(xmp::convertToInt(bad), xmp::XmpError) << bad;
    }
    EXPECT_EQ(xmp::convertToFloat("0.25"), 0.25);
    EXPECT_EQ(xmp::convertToFloat("-2"), -2.0);
    for (const char* bad : {"", "x", "1.5.2", "+-1"}) {
        EXPECT_THROW(xmp::convertToFloat(bad), xmp::XmpError) << bad;
    }
    EXPECT_EQ(xmp::convertFromInt(-12), "-12");
    // Without a format argument the float is printed with six decimals; the optional second
    // argument is a printf-style format.
    EXPECT_EQ(xmp::convertFromFloat(0.5), "0.500000");
    EXPECT_EQ(xmp::convertFromFloat(0.5, "%.2f"), "0.50");
}

TEST(XmpConversions, TextsBecomeValidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    for (const Case& c : {
             Case{"plain", "plain"},
             Case{"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xA5", "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xA5"},
             Case{std::string("cut\0here", 8), "cut"},
             Case{"a\xFF\xFEz", "a" + fffd + fffd + "z"},
             Case{"\xC3", fffd},                        // truncated sequence
             Case{"\xC0\xAF", fffd + fffd},             // overlong form
             Case{"\xED\xA0\x80", fffd + fffd + fffd}, // surrogate half
             Case{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
         }) {
        EXPECT_EQ(xmp::validUtf8(c.in), c.out) << c.in;
    }
}

TEST_F(XmpToolkit, TextValuesReachThePacketAsValidUtf8) {
    xmp::Meta meta;
    // The setter cleans the text before storing it: the stray byte is replaced, and everything
    // from the zero byte on is dropped.
    meta.setProperty(kTiff, "Make", std::string("Ma\xFFker\0junk", 11));
    // Array items go through the same cleaning as simple properties.
    meta.appendArrayItem(kTest, "names", xmp::kPropArrayIsOrdered, "\xE9t\xE9");
    xmp::Meta back;
    back.parseFromBuffer(meta.serializeToBuffer(xmp::kOmitPacketWrapper));
    std::string text;
    ASSERT_TRUE(back.getProperty(kTiff, "Make", text));
    EXPECT_EQ(text, "Ma\xEF\xBF\xBDker");
    ASSERT_TRUE(back.getArrayItem(kTest, "names", 1, text));
    EXPECT_EQ(text, "\xEF\xBF\xBDt\xEF\xBF\xBD");
}

TEST(XmpConversions, DecimalPointDoesNotFollowTheGlobalLocale) {
    // The pointer that setlocale returns may be overwritten by the next setlocale call, so the
    // name is copied into saved before switching.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old != nullptr ? old : "C";
    // This locale uses a decimal comma; where it is not installed, the test is skipped rather than
    // failed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) FERRULE_SKIP_MISSING("de_DE.UTF-8 locale not installed (scripts/install-deps adds it)");
    // Both directions must keep the dot even though the global numeric locale would use a comma.
    EXPECT_EQ(xmp::convertFromFloat(1.25), "1.250000");
    EXPECT_EQ(xmp::convertToFloat("1.25"), 1.25);
    // EXPECT rather than ASSERT above keeps this restore reachable after a mismatch, so later
    // tests see the original locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
