/*
 * These tests check Gui::GuiTestFile against the exact bytes it writes and reads. Constructed with
 * a final false, it writes a fresh file made of the header and the closing line; appendEvent then
 * keeps that closing line as the last 12 bytes. Constructed with true, it loads the file, sorts
 * and renumbers events that are out of order, and rewrites the file in that case. A file that
 * fails to load yields an error, no events and an untouched file. The helpers write files byte for
 * byte, so a test can hand the parser text that appendEvent would never produce.
 */
#include "gui/testing/test_file.h"

#include "testing/file_size_limit.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads in binary mode, so the CRLF line ends reach the comparisons unchanged.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream truncates the file and is closed at the end of this statement, so the bytes
// are on disk before the next line reads them. Binary mode keeps "\r\n" from being translated.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The first two lines of a new file. They are 23 + 84 = 107 bytes, and with kClosing they make the
// 119 bytes the first test expects.
const std::string kHeader =
    "<?xml version=\"1.0\"?>\r\n"
    "<guiTest version=\"1.0\" appVersion=\"4.4.0.0\" windowWidth=\"1280\" windowHeight=\"775\">\r\n";
// 10 characters plus CRLF is 12 bytes, which is why the tests compare the last 12 bytes of a file
// against this.
const std::string kClosing = "</guiTest>\r\n";

// Writes an event as raw text rather than through appendEvent, so ids and timestamps can be
// malformed or out of order. The x value repeats the timestamp, and extra lines go just before the
// event's closing tag.
std::string eventBlock(const std::string& id, const std::string& timestamp, const std::string& extra = "") {
    return "    <event id=\"" + id + "\" action=\"MOUSE_MOVE\" type=\"UNSPECIFIED\" typeName=\"Object\" timestamp=\"" +
           timestamp + "\">\r\n        <x value=\"" + timestamp + "\"/>\r\n" + extra + "    </event>\r\n";
}

// The parameters are added as x, y, text. The expected file in the append test shows them written
// in that order, and shows OBJECT_BUTTON written as type "Button".
Gui::TestEvent press(int id, const std::string& timestamp, const std::string& text) {
    Gui::TestEvent e{id, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_BUTTON, "Button", timestamp, {}};
    e.addParam(Gui::TAG_X, "120");
    e.addParam(Gui::TAG_Y, "44");
    e.addParam(Gui::TAG_TEXT, text);
    return e;
}

// Loads quietly: returns the load result and the object.
ErrorValue loadQuietly(const std::string& path, std::vector<Gui::TestEvent>& events, std::string* err = nullptr) {
    // The constructor with true already loads and prints, so its output is thrown away. The
    // explicit load() that follows is the call whose result and stderr text are reported, and the
    // events are copied after it.
    testing::internal::CaptureStderr();
    Gui::GuiTestFile file(path, 0, 0, "", true);
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const ErrorValue result = file.load();
    const std::string printed = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = printed;
    events = file.events();
    return result;
}

TEST(GuiTestFile, ANewFileIsTheThreeHeaderLines) {
    fixtures::TempDir dir;
    const std::string path = dir.file("new.xml");
    // Old content is written first to show that the constructor replaces the file rather than
    // adding to it.
    writeText(path, "old content that must go");
    Gui::GuiTestFile file(path, 1280, 775, "4.4.0.0", false);
    const std::string text = readText(path);
    EXPECT_EQ(text, kHeader + kClosing);
    EXPECT_EQ(text.size(), 119u);
}

TEST(GuiTestFile, EveryAppendLeavesAWellFormedFileEndingInTheClosingLine) {
    fixtures::TempDir dir;
    const std::string path = dir.file("append.xml");
    Gui::GuiTestFile file(path, 1280, 775, "4.4.0.0", false);
    // The file is checked after each append, not only at the end: the closing line must be back in
    // place each time, and xmllint, when present, must accept the file.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(file.appendEvent(press(i, std::to_string(i * 40), "Start")).isError);
        const std::string text = readText(path);
        ASSERT_GE(text.size(), 12u);
        EXPECT_EQ(text.substr(text.size() - 12), kClosing);
        if (fixtures::haveTool("xmllint")) {
            std::string out;
            EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", path}, out), 0) << out;
        }
    }
    EXPECT_EQ(readText(path), kHeader +
                                  "    <event id=\"0\" action=\"MOUSE_LEFT_PRESSED\" type=\"Button\" typeName=\"Button\" "
                                  "timestamp=\"0\">\r\n        <x value=\"120\"/>\r\n        <y value=\"44\"/>\r\n"
                                  "        <text value=\"Start\"/>\r\n    </event>\r\n"
                                  "    <event id=\"1\" action=\"MOUSE_LEFT_PRESSED\" type=\"Button\" typeName=\"Button\" "
                                  "timestamp=\"40\">\r\n        <x value=\"120\"/>\r\n        <y value=\"44\"/>\r\n"
                                  "        <text value=\"Start\"/>\r\n    </event>\r\n" +
                                  kClosing);
    // The skip is reported last, so the byte comparisons above still run on machines without
    // xmllint.
    if (!fixtures::haveTool("xmllint"))
        FERRULE_SKIP_MISSING("xmllint is not installed (scripts/install-deps installs it): the file is not cross-checked");
}

TEST(GuiTestFile, ValuesWithMarkupCharactersRoundTrip) {
    fixtures::TempDir dir;
    const std::string path = dir.file("escape.xml");
    // The value holds a quote, angle brackets, an ampersand, an apostrophe and a $-word. Reading
    // it back intact needs escaping on write and unescaping on load, with the $-word kept as
    // written.
    const std::string nasty = "say \"<&>\" it's $VALUE";
    {
        // The appVersion holds markup too, so a load without a parse error shows that the header
        // attributes are escaped. The enclosing block ends the writer before the file is read
        // back.
        Gui::GuiTestFile file(path, 1280, 775, "4.4 \"beta\" & <co>", false);
        Gui::TestEvent e = press(0, "5", nasty);
        e.typeName = "$TIMESTAMP <Button>";
        EXPECT_FALSE(file.appendEvent(e).isError);
    }
    std::vector<Gui::TestEvent> events;
    EXPECT_FALSE(loadQuietly(path, events).isError);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].paramValue(Gui::TAG_TEXT), nasty);
    EXPECT_EQ(events[0].typeName, "$TIMESTAMP <Button>");
    EXPECT_EQ(events[0].timestamp, "5");
}

TEST(GuiTestFile, LoadReadsEventsParametersInTagOrderAndTheFirstOfEachTag) {
    fixtures::TempDir dir;
    const std::string path = dir.file("load.xml");
    // The first event has the keyCode tag twice, an unknown tag "other" and a text element with no
    // value attribute. The second event has no type and a lowercase action.
    writeText(path, kHeader +
                        "    <event id=\"0\" action=\"KEY_PRESS\" type=\"Text Field\" typeName=\"Text Field\" "
                        "timestamp=\"7\">\r\n        <modifiers value=\"3\"/>\r\n        <keyCode value=\"75\"/>\r\n"
                        "        <keyCode value=\"76\"/>\r\n        <other value=\"1\"/>\r\n        <text/>\r\n"
                        "    </event>\r\n"
                        "    <event id=\"1\" action=\"mouse_move\" timestamp=\"9\"/>\r\n" +
                        kClosing);
    testing::internal::CaptureStderr();
    Gui::GuiTestFile file(path, 0, 0, "", true);
    // Ids and timestamps that are already in order load without the repair message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.windowWidth(), 1280);
    EXPECT_EQ(file.windowHeight(), 775);
    const auto events = file.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].action, Gui::KEY_PRESS);
    EXPECT_EQ(events[0].objectType, Gui::OBJECT_TEXT_FIELD);
    // There are three parameters because "other" is dropped and only the first keyCode (75) is
    // kept. They come back ordered text, keyCode, modifiers, not in file order.
    ASSERT_EQ(events[0].params.size(), 3u);
    EXPECT_EQ(events[0].params[0].tag, Gui::TAG_TEXT);
    EXPECT_EQ(events[0].params[0].value, "");  // no value attribute reads as empty
    EXPECT_EQ(events[0].params[1].tag, Gui::TAG_KEY_CODE);
    EXPECT_EQ(events[0].params[1].value, "75");
    EXPECT_EQ(events[0].params[2].tag, Gui::TAG_MODIFIERS);
    // "mouse_move" does not match MOUSE_MOVE, so it reads as unspecified, and a missing type reads
    // as an unspecified object.
    EXPECT_EQ(events[1].action, Gui::ACTION_UNSPECIFIED);  // case matters
    EXPECT_EQ(events[1].objectType, Gui::OBJECT_UNSPECIFIED);
    // The duration is the last timestamp minus the first: 9 - 7 = 2. Offset 1 is 9 - 7 = 2.
    // Indexes past the last event or below zero give -1.
    EXPECT_EQ(file.duration(), 2);
    EXPECT_EQ(file.timestampOffset(1), 2);
    EXPECT_EQ(file.timestampOffset(2), -1);
    EXPECT_EQ(file.timestampOffset(-1), -1);
}

TEST(GuiTestFile, OutOfOrderFilesAreSortedRenumberedAndRewritten) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> idAndTime;
        std::vector<std::string> expectedTimes;
    };
    // Row one only has a gap in ids (5 after 2), and it still needs the repair. Row three sorts 9
    // before 10 as numbers, which text order would not do. Row four shows a stable sort: 20 moves
    // first and the two 50s keep their relative order.
    const Row rows[] = {
        {"ids 0 1 2 5", {{"0", "10"}, {"1", "20"}, {"2", "30"}, {"5", "40"}}, {"10", "20", "30", "40"}},
        {"falling timestamps", {{"0", "100"}, {"1", "90"}}, {"90", "100"}},
        {"numbers, not text", {{"0", "10"}, {"1", "9"}}, {"9", "10"}},
        {"equal neighbours keep their order", {{"0", "50"}, {"1", "50"}, {"2", "20"}}, {"20", "50", "50"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::TempDir dir;
        const std::string path = dir.file("order.xml");
        std::string text = kHeader;
        int n = 0;
        for (const auto& [id, time] : row.idAndTime)
            text += eventBlock(id, time, "        <y value=\"" + std::to_string(n++) + "\"/>\r\n");
        writeText(path, text + kClosing);

        testing::internal::CaptureStderr();
        Gui::GuiTestFile file(path, 0, 0, "", true);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "fixing timestamp and/ or id order in " + path + "\n");
        const auto events = file.events();
        ASSERT_EQ(events.size(), row.expectedTimes.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].id, static_cast<int>(i));
            EXPECT_EQ(events[i].timestamp, row.expectedTimes[i]);
        }
        // The rewritten file holds the repaired order and the file's own version.
        const std::string rewritten = readText(path);
        // The header comes back byte for byte. The rewrite keeps the file's own version and window
        // size even though this reader was constructed with 0, 0 and "".
        EXPECT_EQ(rewritten.substr(0, kHeader.size()), kHeader);
        EXPECT_EQ(rewritten.substr(rewritten.size() - 12), kClosing);
        std::vector<Gui::TestEvent> reread;
        loadQuietly(path, reread);
        ASSERT_EQ(reread.size(), events.size());
        for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(reread[i].toString(), events[i].toString());
        // No file named path + ".tmp" remains once the rewrite is done.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    // Equal timestamps: the press stays before its release.
    fixtures::TempDir dir;
    const std::string path = dir.file("stable.xml");
    // Ids 0 and 1 are already in order and the timestamps are equal, yet the repair message is
    // still printed. The stable sort keeps the press before its release.
    writeText(path, kHeader + eventBlock("0", "30", "        <y value=\"press\"/>\r\n") +
                        eventBlock("1", "30", "        <y value=\"release\"/>\r\n") + kClosing);
    std::vector<Gui::TestEvent> events;
    std::string printed;
    EXPECT_FALSE(loadQuietly(path, events, &printed).isError);
    EXPECT_EQ(printed, "fixing timestamp and/ or id order in " + path + "\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].paramValue(Gui::TAG_Y), "press");
    EXPECT_EQ(events[1].paramValue(Gui::TAG_Y), "release");
}

TEST(GuiTestFile, BadFilesGiveAnErrorAndNoEvents) {
    const std::string good = eventBlock("0", "10");
    struct Row {
        const char* name;
        std::string content;
        const char* error;
    };
    // Each row's error text is matched as a substring of the message. The id overflow row uses
    // 2147483648, one above the largest 32-bit int. Width and height must be plain decimals from 1
    // to 16384, so a leading space, 0 and 16385 all fail.
    const Row rows[] = {
        {"bad id", kHeader + eventBlock("1x", "10") + kClosing, "The id attribute '1x' is not a decimal number"},
        {"id overflow", kHeader + eventBlock("2147483648", "10") + kClosing, "The id attribute"},
        {"bad timestamp", kHeader + good + eventBlock("1", "12ms") + kClosing, "The timestamp attribute '12ms'"},
        {"negative timestamp", kHeader + eventBlock("0", "-5") + kClosing, "The timestamp attribute '-5'"},
        {"timestamp overflow", kHeader + eventBlock("0", "99999999999") + kClosing, "The timestamp attribute"},
        {"bad width", "<guiTest windowWidth=\" 12\" windowHeight=\"10\">" + good + "</guiTest>",
         "The windowWidth attribute ' 12'"},
        {"width 0", "<guiTest windowWidth=\"0\" windowHeight=\"10\">" + good + "</guiTest>",
         "The windowWidth attribute 0 is outside 1 to 16384."},
        {"height too big", "<guiTest windowWidth=\"10\" windowHeight=\"16385\">" + good + "</guiTest>",
         "The windowHeight attribute 16385 is outside 1 to 16384."},
        {"no width", "<guiTest windowHeight=\"10\">" + good + "</guiTest>", "No windowWidth attribute found."},
        {"no height", "<guiTest windowWidth=\"10\">" + good + "</guiTest>", "No windowHeight attribute found."},
        {"no root", "<?xml version=\"1.0\"?>\r\n<guiTests windowWidth=\"1\" windowHeight=\"1\"/>\r\n",
         "No guiTest element found."},
        {"truncated", (kHeader + good + kClosing).substr(0, 150), "XML parsing error '"},
        {"nested 10000 deep",
         kHeader + [] {
             std::string s;
             for (int i = 0; i < 10000; ++i) s += "<a>";
             for (int i = 0; i < 10000; ++i) s += "</a>";
             return s;
         }() + kClosing,
         "nests elements deeper than 8 levels."},
        {"nested through a quote trick", kHeader + [] {
             std::string s;
             // The ">" inside the quoted value does not end the tag, so each repeat still opens an
             // element one level deeper.
             for (int i = 0; i < 20; ++i) s += "<a b=\">\">";
             return s;
         }() + kClosing,
         "nests elements deeper than 8 levels."},
        // The parser takes any byte over 127 for a letter.
        {"nested with a name of other letters", kHeader + [] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += "<\xC3\xA9>";
             return s;
         }() + kClosing,
         "nests elements deeper than 8 levels."},
        {"an element of 65 attributes", kHeader + "  <event" + [] {
             std::string s;
             for (int i = 0; i < 65; ++i) s += " a" + std::to_string(i) + "=\"v\"";
             return s;
         }() + "/>\r\n" + kClosing,
         "XML parsing error 'More than 64 attributes in one element' at line 3, column 3."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::TempDir dir;
        const std::string path = dir.file("bad.xml");
        writeText(path, row.content);
        std::vector<Gui::TestEvent> events;
        const ErrorValue result = loadQuietly(path, events);
        EXPECT_TRUE(result.isError);
        EXPECT_NE(result.message.find(row.error), std::string::npos) << result.message;
        EXPECT_TRUE(events.empty());
        // The load compares the file's bytes after it fails, so no error path rewrites or
        // truncates the file.
        EXPECT_EQ(readText(path), row.content);  // a bad file is never rewritten
    }
}

// The kept file of one event of 1,000 attributes (the parser compares each with every earlier
// one): refused before it is parsed.
TEST(GuiTestFile, TheKeptAttributeBombIsRefused) {
    std::vector<Gui::TestEvent> events;
    const ErrorValue result = loadQuietly(FERRULE_TEST_DATA_DIR "/gui_test_attribute_bomb.xml", events);
    EXPECT_EQ(result.message, "XML parsing error 'More than 64 attributes in one element' at line 3, column 5.");
    EXPECT_TRUE(events.empty());
}

// A FIFO or a device at the test file's path is neither waited on nor written: loading,
// creating and appending fail at once with their usual errors, and the FIFO stays a FIFO.
TEST(GuiTestFile, AFifoOrDeviceAtItsPathFailsAtOnce) {
    fixtures::TempDir dir;
    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<Gui::TestEvent> events;
    // A FIFO gives the same message as a missing file, so the open never waits for a writer.
    EXPECT_EQ(loadQuietly(fifo, events).message, "XML parsing error 'Failed to open file' at line 1, column 1.");
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        Gui::GuiTestFile atPath(path, 0, 0, "", false);
        // Code 23499 comes both from the FIFO and from the character device /dev/null, for a full
        // write as well as for an append.
        EXPECT_EQ(atPath.write(true).code, 23499);
        EXPECT_EQ(atPath.appendEvent(press(0, "1", "Start")).code, 23499);
    }
    // lstat does not follow links, so this checks that the path itself is still a FIFO and was not
    // replaced by a regular file.
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(GuiTestFile, AFileOver256MiBIsRefusedUnread) {
    fixtures::TempDir dir;
    const std::string path = dir.file("huge.xml");
    writeText(path, kHeader + eventBlock("0", "10") + kClosing);
    // 268,435,457 bytes is one byte over 256 MiB. The size alone triggers the refusal, before any
    // parsing.
    std::filesystem::resize_file(path, 256u * 1024u * 1024u + 1u);  // sparse: nothing is written
    std::vector<Gui::TestEvent> events;
    const ErrorValue result = loadQuietly(path, events);
    EXPECT_EQ(result.message, "The test file " + path + " is larger than 256 MiB.");
    EXPECT_TRUE(events.empty());
}

TEST(GuiTestFile, AMissingFileIsAParseError) {
    fixtures::TempDir dir;
    testing::internal::CaptureStderr();
    // A missing file reports the open failure through the constructor's stderr message and leaves
    // zero events and a zero duration.
    Gui::GuiTestFile file(dir.file("none.xml"), 0, 0, "", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "caught exception reading test file: XML parsing error 'Failed to open file' at line 1, column 1.\n");
    EXPECT_EQ(file.eventCount(), 0);
    EXPECT_EQ(file.duration(), 0);
}

TEST(GuiTestFile, MissingTimestampsCountAsZero) {
    fixtures::TempDir dir;
    const std::string path = dir.file("stamps.xml");
    // The first event has an empty timestamp and the second has none. Both count as 0, so the
    // duration and the third offset are 30 - 0 = 30.
    writeText(path, kHeader + "    <event id=\"0\" action=\"KEY_PRESS\" timestamp=\"\"/>\r\n" +
                        "    <event id=\"1\" action=\"KEY_PRESS\"/>\r\n" + eventBlock("2", "30") + kClosing);
    std::vector<Gui::TestEvent> events;
    testing::internal::CaptureStderr();
    Gui::GuiTestFile file(path, 0, 0, "", true);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(file.eventCount(), 3);
    EXPECT_EQ(file.duration(), 30);
    EXPECT_EQ(file.timestampOffset(2), 30);
}

TEST(GuiTestFile, AppendRefusesAFileThatDoesNotEndWithTheClosingLine) {
    // Each row fails the exact 12-byte closing check: an LF ending, an extra CRLF after the
    // closing line, a file only 10 bytes long, and a header with no closing line at all.
    const std::pair<const char*, std::string> rows[] = {
        {"LF only", kHeader + "</guiTest>\n"},
        {"trailing blank line", kHeader + kClosing + "\r\n"},
        {"too short", "</guiTest>"},
        {"edited", kHeader + "<!-- note -->\r\n"},
    };
    for (const auto& [name, content] : rows) {
        SCOPED_TRACE(name);
        fixtures::TempDir dir;
        const std::string path = dir.file("edited.xml");
        Gui::GuiTestFile file(path, 1280, 775, "4.4.0.0", false);
        // The constructor has already written a good file, so this overwrite is the only thing
        // that makes the append fail.
        writeText(path, content);
        const ErrorValue result = file.appendEvent(press(0, "1", "Start"));
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(result.code, 23499);
        EXPECT_EQ(readText(path), content);
    }
}

TEST(GuiTestFile, WriteFailuresAreReturned) {
    fixtures::TempDir dir;
    const std::string path = dir.file("gone.xml");
    Gui::GuiTestFile file(path, 1280, 775, "4.4.0.0", false);
    std::filesystem::remove(path);
    // appendEvent does not create a file that was removed. It returns 23499 with "Failed to create
    // file."
    const ErrorValue missing = file.appendEvent(press(0, "1", "Start"));
    EXPECT_EQ(missing.code, 23499);
    EXPECT_EQ(missing.message, "Failed to create file.");

    // An append to an empty file writes the header first.
    writeText(path, "");
    EXPECT_FALSE(file.appendEvent(press(0, "1", "Start")).isError);
    // formatEvent's text stops before the event's closing tag, which this expected text supplies.
    EXPECT_EQ(readText(path), kHeader + Gui::GuiTestFile::formatEvent(press(0, "1", "Start")) + "    </event>\r\n" + kClosing);

    // A write that fails, as on a full disk.
    {
        // The 16-byte limit is smaller than any header, so the write itself fails. It returns
        // 23500, unlike the 23499 that open and shape failures give.
        fixtures::FileSizeLimit limit(16);
        Gui::GuiTestFile full(dir.file("full.xml"), 10, 10, "", false);
        EXPECT_EQ(full.write(true).code, 23500);
    }
}

// Every truncation of a good file and a sliding window of damaged bytes: an error or events,
// never a crash (run under the sanitizers).
TEST(GuiTestFile, DamageSweep) {
    fixtures::TempDir dir;
    const std::string path = dir.file("damage.xml");
    std::string good = kHeader + eventBlock("0", "10") + eventBlock("1", "20") + kClosing;
    // Cut 0 writes an empty file. A truncation may still load successfully, so only an error is
    // required to leave no events.
    for (std::size_t cut = 0; cut < good.size(); cut += 4) {
        writeText(path, good.substr(0, cut));
        std::vector<Gui::TestEvent> events;
        const ErrorValue result = loadQuietly(path, events);
        if (result.isError) {
            EXPECT_TRUE(events.empty());
        }
    }
    for (std::size_t at = 0; at + 4 <= good.size(); at += 7) {
        std::string damaged = good;
        // Four consecutive bytes are flipped by XOR 0x5A at every seventh offset, and each damaged
        // copy is loaded on its own.
        for (std::size_t i = at; i < at + 4; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        writeText(path, damaged);
        std::vector<Gui::TestEvent> events;
        const ErrorValue result = loadQuietly(path, events);
        if (result.isError) {
            EXPECT_TRUE(events.empty());
        }
    }
}

}  // namespace
