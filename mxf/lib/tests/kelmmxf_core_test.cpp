/*
 * Tests the library's support functions: error codes mapped to text, the process-wide log level
 * and callback, a per-thread quiet switch, the fallback to standard output, truncation of long
 * messages, and hex dumps written through the log. MxfLogCapture collects logged messages at the
 * level it is given.
 */
#include "mxf/lib/kelmmxf.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// 0, 2 and -19 fall outside the known codes and all map to the same fallback text; 1 is the one
// positive code with its own text.
TEST(KelmmxfErrorText, CodesAndUnknownValues) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Unknown error code"},
        {-19, "Unknown error code"},
        {2, "Unknown error code"},
        {1, "Recovery of the file is needed"},
        {-1, "Bad parameter in function call"},
        {-6, "No matching UL key found"},
        {-15, "Internal error in KELM MXF library"},
        {-18, "Error during write"},
    };
    for (const auto& c : cases) EXPECT_STREQ(kelmmxf_error_text(c.code), c.text) << c.code;
}

// At level 3, a level-3 message is kept, a level-4 message is dropped and negative levels always
// pass.
TEST(KelmmxfLog, LevelsAndCallback) {
    fixtures::MxfLogCapture capture(3);
    kelmmxf_log(3, "kept %d", 3);
    kelmmxf_log(4, "dropped");
    kelmmxf_log(-1, "negative levels pass");
    // A level above 6 installs the callback and keeps the level.
    EXPECT_EQ(kelmmxf_set_logging(7, nullptr), 3u);
    // kelmmxf_set_logging returns the level in effect after the call, which is 3 after the
    // kept-level case above and 0 here.
    EXPECT_EQ(kelmmxf_set_logging(0, nullptr), 0u);
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "kept 3");
    EXPECT_EQ(messages[0].level, 3u);
    EXPECT_EQ(messages[1].text, "negative levels pass");
}

// A quiet thread (a browser's probe of a clip, whose reader sets a level when it opens)
// neither logs nor changes the level and callback another thread's run set; that thread logs
// on as before.
TEST(KelmmxfLog, AQuietThreadLeavesTheProcessLogAlone) {
    fixtures::MxfLogCapture capture(5);
    std::thread probe([] {
        // kelmmxf_quiet_thread returns the thread's previous setting: false at first, then true
        // twice.
        EXPECT_FALSE(kelmmxf_quiet_thread(true));
        // While the thread is quiet, setting the level changes nothing and reports the other
        // thread's 5.
        EXPECT_EQ(kelmmxf_set_logging(0, nullptr), 5u);
        kelmmxf_log(0, "the probe's refusal");
        EXPECT_TRUE(kelmmxf_quiet_thread(true));
        EXPECT_TRUE(kelmmxf_quiet_thread(false));
    });
    probe.join();
    EXPECT_EQ(kelmmxf_get_logging(nullptr), 5u);
    kelmmxf_log(5, "the run's debug line");
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "the run's debug line");
    // The quiet setting is the thread's own.
    EXPECT_FALSE(kelmmxf_quiet_thread(false));
}

// Without a callback, the level-0 line goes to standard output with a newline added, and the
// level-2 line is dropped because it is above level 0.
TEST(KelmmxfLog, WithoutCallbackWritesStandardOutput) {
    kelmmxf_set_logging(0, nullptr);
    testing::internal::CaptureStdout();
    kelmmxf_log(0, "error %s", "text");
    kelmmxf_log(2, "notice");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error text\n");
    // Leaves the level at 2 for the tests that follow.
    kelmmxf_set_logging(2, nullptr);
}

TEST(KelmmxfLog, LongMessagesAreCutTo1023Characters) {
    fixtures::MxfLogCapture capture(0);
    const std::string longText(1500, 'x');
    // 1500 characters come out as 1023.
    kelmmxf_log(0, "%s", longText.c_str());
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, std::string(1023, 'x'));
}

TEST(KelmmxfDumpHex, LinesAndOffsets) {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    {
        fixtures::MxfLogCapture capture(5);
        // 20 bytes give one line of 16 and one line of 4, both logged at level 5.
        kelmmxf_dump_hex(bytes.data(), 20);
        const auto lines = capture.messages();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
        EXPECT_EQ(lines[1].text, " 10 11 12 13");
        EXPECT_EQ(lines[1].level, 5u);
    }
    {
        fixtures::MxfLogCapture capture(5);
        // Each line is prefixed with its offset: 32 is 0x20, and the next line starts at 32+16 =
        // 0x30.
        kelmmxf_dump_hex_offset(bytes.data(), 20, 32);
        const auto lines = capture.messages();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "0x00000020: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
        EXPECT_EQ(lines[1].text, "0x00000030: 10 11 12 13");
    }
    {
        fixtures::MxfLogCapture capture(4);
        // At capture level 4 the level-5 dump is dropped, while a null pointer still logs an error
        // at level 0.
        kelmmxf_dump_hex(bytes.data(), 20);
        EXPECT_TRUE(capture.messages().empty());
        kelmmxf_dump_hex(nullptr, 4);
        EXPECT_TRUE(capture.contains("kelmmxf_dump_hex: called with 0 pointer", 0));
    }
}

}  // namespace
