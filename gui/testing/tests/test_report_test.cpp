/*
 * Tests how recorded and replayed events are compared, how two screenshots are judged different,
 * and how results are gathered into a report and saved. TestEvent::compare yields a TestComparison
 * whose message, success flag and screenshot difference feed TestResult entries; TestReport::add
 * keeps the counts and messages, and toText, toXml and toCsv render them. writeTestReport chooses
 * the format from the file name and reports write failures. The PNG codec and base64 helpers build
 * and unpack screenshot data for these checks.
 */
#include "gui/testing/test_report.h"

#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "testing/support/golden.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace test_report_test {

using Gui::TestEvent;

// Reads the whole file in binary so line ends are compared byte for byte.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The timestamp is ten times the id, which keeps events distinct without mattering to any
// comparison here.
TestEvent event(int id, Gui::TestEventAction action, Gui::TestObjectType type, const std::string& typeName,
                std::vector<Gui::TestEventParam> params) {
    return TestEvent{id, action, type, typeName, std::to_string(id * 10), std::move(params)};
}

// Makes a 32x16 RGBA picture whose bytes follow a pattern offset by `shade`, encoded at
// compression `level`; the same shade at other levels gives the same pixels in different bytes.
std::string screenshot(int level, unsigned char shade) {
    std::vector<unsigned char> pixels(32 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + shade);
    std::vector<unsigned char> png;
    EXPECT_TRUE(Gui::encodePngAtLevel(pixels.data(), 32, 16, png, level));
    return Gui::base64Encode(png.data(), png.size());
}

// The same pixels as `picture`, compressed at another level.
std::string screenshotAtLevel(const std::string& picture, int level) {
    // Decodes and re-encodes so only the compressed bytes change, never the pixels.
    const std::string bytes = Gui::base64Decode(picture);
    const auto decoded = Gui::decodePng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(decoded.has_value());
    std::vector<unsigned char> png;
    EXPECT_TRUE(Gui::encodePngAtLevel(decoded->rgba.data(), decoded->width, decoded->height, png, level));
    return Gui::base64Encode(png.data(), png.size());
}

TEST(TestEventCompare, ChecksInOrder) {
    using P = std::vector<Gui::TestEventParam>;
    const TestEvent leftPress = event(4, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_BUTTON, "Button",
                                      P{{Gui::TAG_X, "10"}, {Gui::TAG_Y, "20"}, {Gui::TAG_TEXT, "Start"}});
    // A press 1 pixel to the right with another id, to show the message names the expected id
    // while eventId takes the replayed one.
    TestEvent movedPress = leftPress;
    movedPress.params[0].value = "11";
    movedPress.id = 9;
    const TestEvent release = event(5, Gui::MOUSE_LEFT_RELEASED, Gui::OBJECT_UNSPECIFIED, "Object",
                                    P{{Gui::TAG_X, "10"}, {Gui::TAG_Y, "20"}});
    TestEvent movedRelease = release;
    // A release with another y still succeeds, since the rows show position is checked for the
    // press and not for this release.
    movedRelease.params[1].value = "99";
    const TestEvent key = event(6, Gui::KEY_PRESS, Gui::OBJECT_UNSPECIFIED, "Text Field",
                                P{{Gui::TAG_KEY_CODE, "75"}, {Gui::TAG_UTF8_KEY_CODE, "k"}, {Gui::TAG_MODIFIERS, "0"}});
    TestEvent otherKey = key;
    otherKey.params[0].value = "76";
    TestEvent sameKeyOtherModifiers = key;
    sameKeyOtherModifiers.params[2].value = "3";
    const TestEvent imageButton = event(7, Gui::MOUSE_LEFT_RELEASED, Gui::OBJECT_BUTTON, "Button",
                                        P{{Gui::TAG_X, "1"}, {Gui::TAG_Y, "2"}, {Gui::TAG_IMAGE_NAME, "Play.png"}});
    TestEvent otherImage = imageButton;
    otherImage.params[2].value = "Stop.png";
    TestEvent otherText = leftPress;
    otherText.params[2].value = "Stop";
    const TestEvent field = event(8, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_TEXT_FIELD, "Text Field",
                                  P{{Gui::TAG_X, "10"}, {Gui::TAG_Y, "20"}});
    const TestEvent shot = event(3, Gui::SCREENSHOT, Gui::OBJECT_UNSPECIFIED, "",
                                 P{{Gui::TAG_SCREENSHOT_FORMAT, "EncodedPNG"},
                                   {Gui::TAG_SCREENSHOT_DATA, screenshot(9, 0)}});
    TestEvent sameShotOtherBytes = shot;
    // Same pixels at compression 1 instead of 9: the base64 text differs but the comparison
    // decodes and succeeds.
    sameShotOtherBytes.params[1].value = screenshot(1, 0);
    TestEvent otherShot = shot;
    // Shade 1 shifts every byte, so the pixels differ.
    otherShot.params[1].value = screenshot(9, 1);
    TestEvent otherFormat = shot;
    otherFormat.params[0].value = "EncodedBMP";
    TestEvent brokenShot = shot;
    brokenShot.params[1].value = "not a picture";

    // References into the local events; the rows must not outlive them.
    struct Row {
        const char* name;
        const TestEvent& expected;
        const TestEvent& replayed;
        bool success;
        std::string message;
    };
    // When action differs the message opens with the marker line and still reports object type and
    // type name; screenshot data is printed as a placeholder, not as its base64 text.
    const Row rows[] = {
        {"same", leftPress, leftPress, true,
         "Event id 4 success! Action: 4 MOUSE_LEFT_PRESSED: Button; (x:10); (y:20); (text:Start);\n"},
        {"press elsewhere", leftPress, movedPress, false,
         "Event id 4 action failed - wrong position! Ground truth: 10/20 - played: 11/20\n"},
        {"release elsewhere", release, movedRelease, true,
         "Event id 5 success! Action: 5 MOUSE_LEFT_RELEASED: Object; (x:10); (y:20);\n"},
        {"action and type name", leftPress, release, false,
         "!!!!!!!! Event id 4 action failed! Ground truth: MOUSE_LEFT_PRESSED - played: MOUSE_LEFT_RELEASED\n"
         "Event id 4 objectType failed! Ground truth: Button - played: UNSPECIFIED\n"
         "Event id 4 typeName failed! Ground truth: Button - played: Object\n"},
        {"wrong key", key, otherKey, false, "Event id 6 action failed - wrong key! Ground truth: 75 - played: 76\n"},
        {"modifiers are not compared", key, sameKeyOtherModifiers, true,
         "Event id 6 success! Action: 6 KEY_PRESS: Text Field; (keyCode:75); (utf8KeyCode:k); (modifiers:0);\n"},
        {"button text", leftPress, otherText, false,
         "Event id 4 button text different! Ground truth: Start - played: Stop\n"},
        {"button image when the text is empty", imageButton, otherImage, false,
         "Event id 7 button image different! Ground truth: Play.png - played: Stop.png\n"},
        {"object type", leftPress, field, false,
         "Event id 4 objectType failed! Ground truth: Button - played: Text Field\n"
         "Event id 4 typeName failed! Ground truth: Button - played: Text Field\n"},
        {"same pixels, other compression", shot, sameShotOtherBytes, true,
         "Event id 3 success! Action: 3 SCREENSHOT: ; (screenshotFormat:EncodedPNG); "
         "(screenshotData:...binary data...);\n"},
        {"other pixels", shot, otherShot, false, "Event id 3 action failed - screenshot data disagree! \n"},
        {"undecodable picture", shot, brokenShot, false, "Event id 3 action failed - screenshot data disagree! \n"},
        {"screenshot format", shot, otherFormat, false,
         "Event id 3 action failed - wrong screenshot format! Ground truth: EncodedPNG - played : EncodedBMP\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // eventId is taken from the replayed event, as the "press elsewhere" row shows with
        // message id 4 and eventId 9.
        const Gui::TestComparison result = row.expected.compare(row.replayed);
        EXPECT_EQ(result.success, row.success);
        EXPECT_EQ(result.eventId, row.replayed.id);
        EXPECT_EQ(result.message, row.message);
    }
}

// A picture of one grey whose first `changed` pixels carry another green.
std::string pictureWithChanges(int width, int height, int changed) {
    // All bytes start at 200 and the first `changed` pixels get green 17, so a count of changed
    // pixels maps directly to the expected difference.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    for (int i = 0; i < changed; ++i) pixels[static_cast<std::size_t>(i) * 4 + 1] = 17;
    std::vector<unsigned char> png;
    EXPECT_TRUE(Gui::encodePngAtLevel(pixels.data(), width, height, png, 6));
    return Gui::base64Encode(png.data(), png.size());
}

// The screenshot of the kept recording gui_test_png_bomb.xml.
const std::string kStatedHugePng =
    "iVBORw0KGgoAAAANSUhEUgAAQAAAAEAACAYAAACpyBCEAAAADElEQVR4nGNgoD0AAABkAAGGZDw1AAAAAElFTkSuQmCC";

// An empty result means the pictures match; otherwise it gives the number of differing pixels out
// of width times height, a size mismatch, or which side cannot be decoded.
TEST(ScreenshotDifference, CountsDifferingPixelsOrSaysWhyNot) {
    // 32x16 gives 512 pixels, the denominator in the counts below.
    const std::string plain = pictureWithChanges(32, 16, 0);
    struct Row {
        const char* name;
        std::string recorded;
        std::string replayed;
        std::string difference;
    };
    const Row rows[] = {
        {"same text", plain, plain, ""},
        {"same pixels, other compression", plain, screenshotAtLevel(plain, 1), ""},
        {"three pixels", plain, pictureWithChanges(32, 16, 3), "3 of 512 pixels differ"},
        {"every pixel", pictureWithChanges(32, 16, 512), plain, "512 of 512 pixels differ"},
        {"other size", plain, pictureWithChanges(16, 32, 0), "sizes differ: 32x16 recorded, 16x32 replayed"},
        {"recorded broken", "not a picture", plain, "the recorded picture cannot be decoded"},
        // A header that states 16384 x 16384 pixels over 12 bytes of data: its size is enough.
        {"recorded of another size, its pixels never decoded", kStatedHugePng, plain,
         "sizes differ: 16384x16384 recorded, 32x16 replayed"},
        {"replayed broken", plain, "", "the replayed picture cannot be decoded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Gui::screenshotDifference(row.recorded, row.replayed), row.difference);
        // The comparison of two screenshot events keeps what it found, for the replay's log.
        Gui::TestEvent recorded{3, Gui::SCREENSHOT, Gui::OBJECT_UNSPECIFIED, "", "0", {}};
        recorded.addParam(Gui::TAG_SCREENSHOT_FORMAT, "EncodedPNG");
        // Copied before the data parameter is added, so each event ends up with a format parameter
        // followed by its own data.
        Gui::TestEvent replayed = recorded;
        recorded.addParam(Gui::TAG_SCREENSHOT_DATA, row.recorded);
        replayed.addParam(Gui::TAG_SCREENSHOT_DATA, row.replayed);
        const Gui::TestComparison compared = recorded.compare(replayed);
        EXPECT_EQ(compared.screenshotDifference, row.difference);
        // A screenshot comparison succeeds exactly when no difference was found.
        EXPECT_EQ(compared.success, row.difference.empty());
    }
}

Gui::TestResult failure(int id, const std::string& message) {
    Gui::TestResult r;
    r.success = false;
    // Puts characters special to XML and the ';' that separates CSV fields into the saved reports.
    r.expected = event(id, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_BUTTON, "Button", {{Gui::TAG_TEXT, "<OK> & \"go\""}});
    r.replayed = event(id, Gui::MOUSE_MOVE, Gui::OBJECT_UNSPECIFIED, "Object;Panel", {{Gui::TAG_X, "3"}});
    r.message = message;
    return r;
}

Gui::TestReport sampleReport() {
    Gui::TestReport report;
    report.inputFile = "/home/tester/tests/start & stop;1.xml";
    // The trailing newline matches the form the text report prints after the time.
    report.replayTime = "Sun Dec 13 12:00:00 2026\n";
    // Total is 4 but three results are added, so the report shows 3 played of 4.
    report.total = 4;
    Gui::TestResult ok;
    ok.success = true;
    ok.message = "Event id 0 success! Action: 0 MOUSE_MOVE: Object;\n";
    report.add(ok);
    // Uses the real comparison message of the two events, so the golden files follow compare's
    // wording.
    report.add(failure(1, failure(1, "").expected.compare(failure(1, "").replayed).message));
    report.add(failure(2, "Event id 2 button text different! Ground truth: \"A\" - played: <B>\n"));
    return report;
}

TEST(TestReport, CountsAndTheSkippedLine) {
    Gui::TestReport report;
    report.total = 20;
    // Twelve failures against a limit of 8 in toText: eight messages each followed by a blank
    // line, then a line counting the 4 left out.
    for (int i = 0; i < 12; ++i) report.add(failure(i, "Event id " + std::to_string(i) + " failed\n"));
    Gui::TestResult ok;
    ok.success = true;
    report.add(ok);
    // played is successful plus failed, 1 + 12, independent of total.
    EXPECT_EQ(report.played, 13);
    EXPECT_EQ(report.successful, 1);
    EXPECT_EQ(report.failed, 12);
    std::string expected = "Played 13 out of 20 events;\n1 successful, 12 failed.\nFailed events:\n";
    for (int i = 0; i < 8; ++i) expected += "Event id " + std::to_string(i) + " failed\n\n";
    expected += "...skipped 4 further error messages\n";
    // Passing false leaves out the heading line that names the input file and time.
    EXPECT_EQ(report.toText(false, 8), expected);
}

TEST(TestReport, WithoutFailures) {
    Gui::TestReport report;
    report.inputFile = "t.xml";
    report.replayTime = "Sun Dec 13 12:00:00 2026\n";
    report.total = 1;
    Gui::TestResult ok;
    ok.success = true;
    report.add(ok);
    // With a heading, the file and time line is followed by a blank line; with no failures there
    // is no "Failed events:" section.
    EXPECT_EQ(report.toText(true, 8),
              "Test results for t.xml played at Sun Dec 13 12:00:00 2026\n\nPlayed 1 out of 1 events;\n"
              "1 successful, 0 failed.\n");
    // The XML still carries an empty failureMessages element when nothing failed.
    EXPECT_NE(report.toXml().find("        <failureMessages>\n        </failureMessages>\n"), std::string::npos);
    // Skips the CSV header line; the data line ends with a ';' and the time loses its trailing
    // newline.
    EXPECT_EQ(report.toCsv().substr(report.toCsv().find('\n') + 1), "t.xml;Sun Dec 13 12:00:00 2026;1;1;1;0;\n");
}

TEST(TestReport, SavedReportsMatchTheirGoldenFiles) {
    fixtures::TempDir dir;
    const Gui::TestReport report = sampleReport();
    // The extension chooses the format; an unknown one such as ".XML" falls back to text.
    const std::pair<const char*, const char*> rows[] = {
        {"report.txt", "report.txt"}, {"report.xml", "report.xml"}, {"report.csv", "report.csv"},
        {"report.XML", "report.txt"},  // the extension is case-sensitive
    };
    for (const auto& [name, golden] : rows) {
        SCOPED_TRACE(name);
        // The folders below the temporary directory do not exist yet, so the writer has to create
        // them.
        const std::string path = dir.file(std::string("sub/folder/") + name);
        EXPECT_TRUE(Gui::writeTestReport(report, path));
        fixtures::expectGolden(std::string(FERRULE_TEST_DATA_DIR "/") + golden, readText(path));
    }
    // The XML is then checked with xmllint, which must exit 0.
    FERRULE_REQUIRE_TOOL("xmllint");
    std::string out;
    EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", dir.file("sub/folder/report.xml")}, out), 0) << out;
}

TEST(TestReport, ANameWithoutStemAndFolderGoesToStandardOutput) {
    const Gui::TestReport report = sampleReport();
    testing::internal::CaptureStdout();
    // A name with no stem and no folder prints the CSV to stdout and still counts as success.
    EXPECT_TRUE(Gui::writeTestReport(report, ".csv"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), report.toCsv());
}

TEST(TestReport, AFileThatCannotBeWrittenIsReportedAndNotCounted) {
    fixtures::TempDir dir;
    const Gui::TestReport report = sampleReport();
    // A directory at the target path makes the write fail with "not a regular file", printed and
    // returned through the reason pointer.
    std::filesystem::create_directory(dir.file("taken.txt"));
    testing::internal::CaptureStderr();
    std::string reason;
    EXPECT_FALSE(Gui::writeTestReport(report, dir.file("taken.txt"), &reason));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write test report " + dir.file("taken.txt") + ": not a regular file\n");
    EXPECT_EQ(reason, "not a regular file");

    // A plain file used as a parent folder fails inside the writer and is printed with the
    // caught-exception prefix.
    std::ofstream(dir.file("file")) << "x";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Gui::writeTestReport(report, dir.file("file/below/report.txt")));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("caught exception saving test report: ", 0), 0u);

    // /dev/full is a device, so it is refused as not a regular file; the check runs only where it
    // exists.
    if (std::filesystem::exists("/dev/full")) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Gui::writeTestReport(report, "/dev/full"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to write test report /dev/full: not a regular file\n");
    }
}

TEST(PngCodec, EncodesAndDecodesRgba) {
    // 5x3 RGBA pixels with a byte pattern, to check a lossless round trip.
    std::vector<unsigned char> pixels(5 * 3 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 13);
    std::vector<unsigned char> png;
    ASSERT_TRUE(Gui::encodePng(pixels.data(), 5, 3, png));
    ASSERT_GE(png.size(), 8u);
    // The first 8 bytes are the standard PNG signature.
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
    const auto decoded = Gui::decodePng(png.data(), png.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 3);
    EXPECT_EQ(decoded->rgba, pixels);
}

TEST(PngCodec, BadInputIsRefused) {
    testing::internal::CaptureStdout();
    std::vector<unsigned char> png;
    // Null pixels and a zero width are both refused, each printing the setjmp failure line to
    // stdout and leaving `png` empty.
    EXPECT_FALSE(Gui::encodePng(nullptr, 4, 4, png));
    unsigned char pixel[4] = {};
    EXPECT_FALSE(Gui::encodePng(pixel, 0, 1, png));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "setjmp(png_jmpbuf(p)) failed\nsetjmp(png_jmpbuf(p)) failed\n");
    EXPECT_TRUE(png.empty());

    ASSERT_TRUE(Gui::encodePng(pixel, 1, 1, png));
    // Every cut before the closing IEND chunk (12 bytes) loses image data.
    for (std::size_t cut = 0; cut + 12 < png.size(); ++cut)
        EXPECT_FALSE(Gui::decodePng(png.data(), cut).has_value()) << cut;
    // Text that is not a PNG at all must also decode to nothing.
    const std::string text = "not a png at all";
    EXPECT_FALSE(Gui::decodePng(reinterpret_cast<const unsigned char*>(text.data()), text.size()).has_value());
}

}  // namespace test_report_test
}  // namespace
