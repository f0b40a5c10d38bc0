/*
 * Exercises the logger. BasicLogger fans each message out to its attached outputs, here a
 * CaptureOutput that collects text in memory. The free front ends such as logError and logMessage
 * reach whichever logger installLogger made the process-wide instance. The InstalledLogger fixture
 * installs its own logger for each test and uninstalls it in TearDown, so front-end calls never
 * reach a logger from another test. Further tests cover the line length read from
 * KELM_LOGGER_LINELEN, the level switches, interleaving between threads, the ErrorObject name
 * prefix, and BasicLoggerFile with its size-based rotation into numbered files.
 */
#include "foundation/logger.h"

#include "foundation/clocks.h"
#include "foundation/tests/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class CaptureOutput : public BasicLoggerOutput {
public:
    CaptureOutput() : BasicLoggerOutput("capture") {}
    // Text is appended as delivered, and lines() splits it on newlines afterwards; a trailing line
    // without its newline still appears last.
    void output(const char* text) override { text_ += text; }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string text_;
};

// The text after the time stamp and level tag of a line ("YYYY.MM.DD hh:mm:ss TAG: ").
std::string messageOf(const std::string& line) { return line.size() > 25 ? line.substr(25) : ""; }

// A logger with one capturing output, installed as the process-wide instance for one test.
class InstalledLogger : public ::testing::Test {
protected:
    void SetUp() override {
        logger_.addOutput(&capture_);
        installLogger(&logger_);
    }
    // Installing nullptr leaves no process-wide instance pointing at the fixture's logger once it
    // is destroyed.
    void TearDown() override { installLogger(nullptr); }

    BasicLogger logger_;
    CaptureOutput capture_;
};

// Wraps the variadic arguments in a va_list so that any level, including ones the named methods
// never use, can be passed straight to dispatch.
void dispatchAt(BasicLogger& logger, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logger.dispatch(level, format, args);
    va_end(args);
}

TEST_F(InstalledLogger, FrontEndLineLayout) {
    // The stamp has second resolution and a second boundary can fall between the two readings, so
    // the line must match the time either just before or just after the call.
    const std::time_t before = std::time(nullptr);
    // The front end returns false as well as logging.
    EXPECT_FALSE(logError("cannot open %s", "x"));
    const std::time_t after = std::time(nullptr);

    // Front-end lines carry a running number in brackets and repeat the level tag after it: stamp,
    // tag, [n], tag, text.
    const std::regex layout(R"(^(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d) ERR: \[(\d+)\] ERR: cannot open x\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(capture_.text_, m, layout)) << capture_.text_;
    const std::string stamp = m[1];
    EXPECT_TRUE(stamp == formatTimeStamp(&before) || stamp == formatTimeStamp(&after)) << stamp;
}

TEST_F(InstalledLogger, FrontEndsShareOneRunningNumber) {
    logMessage("one");
    logMessage("two");
    logWarning("three");
    logDebug("four");
    logTrace("five %d", 5);
    const std::vector<std::string> lines = capture_.lines();
    ASSERT_EQ(lines.size(), 5u);
    // Groups 1 and 3 are the outer and the repeated tag, and group 2 is the running number.
    const std::regex numbered(R"(^.{19} (MSG|WAR|DBG): \[(\d+)\] (MSG|WAR|DBG): \w+$)");
    std::vector<long> numbers;
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, numbered)) << lines[i];
        EXPECT_EQ(m[1], m[3]);
        numbers.push_back(std::stol(m[2]));
    }
    // The front ends share one counter, so consecutive calls differ by one whatever their level.
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[2], numbers[0] + 2);
    EXPECT_EQ(numbers[3], numbers[0] + 3);
    // A trace goes out under the DBG tag, with its text prefixed by "TRACE: " and no running
    // number.
    EXPECT_EQ(messageOf(lines[4]), "TRACE: five 5");
    EXPECT_EQ(lines[4].substr(19, 6), " DBG: ");
}

TEST_F(InstalledLogger, FrontEndsCutTextAt2047Characters) {
    // The line length is raised above the default of 512, so the cut seen here is the front end's
    // own at 2047 characters and not the logger's.
    logger_.lineLength = 4096;
    const std::string longText(3000, 'y');
    logError("%s", longText.c_str());
    const std::string message = messageOf(capture_.lines().at(0));
    // Only the tail is compared, because the running number before it varies.
    const std::string expectedTail = "] ERR: " + std::string(2047, 'y');
    ASSERT_GE(message.size(), expectedTail.size());
    EXPECT_EQ(message.substr(message.size() - expectedTail.size()), expectedTail);
}

// An unset, zero, negative or non-numeric value keeps the default of 512. Larger values are capped
// at 65536, even when they overflow an int. Leading digits before other characters are used, so
// "12abc" gives 12.
TEST(BasicLogger, LineLengthFromEnvironment) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {nullptr, 512}, {"0", 512},          {"-3", 512},           {"abc", 512},
        {"40", 40},     {"65536", 65536},    {"65537", 65536},      {"2147483647", 65536},
        {"99999999999999999999", 65536},     {"12abc", 12},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("KELM_LOGGER_LINELEN", c.value);
        BasicLogger logger;
        EXPECT_EQ(logger.lineLength, c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(BasicLogger, MessagesAreCutToTheLineLength) {
    // A message keeps one character less than the line length: 40 keeps 39, and the capped 65536
    // keeps 65535 of the 70000 characters.
    const std::pair<const char*, size_t> cases[] = {{"40", 39}, {"2147483647", 65535}};
    for (auto [value, kept] : cases) {
        ScopedEnv env;
        env.set("KELM_LOGGER_LINELEN", value);
        BasicLogger logger;
        CaptureOutput capture;
        logger.addOutput(&capture);
        const std::string text(70000, 'm');
        logger.error("%s", text.c_str());
        EXPECT_EQ(messageOf(capture.lines().at(0)), std::string(kept, 'm')) << value;
    }
}

TEST(BasicLogger, SwitchesGateEveryLevel) {
    BasicLogger logger;
    CaptureOutput first;
    logger.addOutput(&first);
    // With every level switched off, the logger reports itself silent and nothing reaches the
    // output.
    logger.setAllEnabled(false);
    EXPECT_TRUE(logger.isSilent());
    logger.error("e");
    logger.warning("w");
    logger.message("m");
    logger.debug("d");
    EXPECT_EQ(first.text_, "");

    logger.setAllEnabled(true);
    logger.setDebugEnabled(false);
    EXPECT_FALSE(logger.isSilent());
    EXPECT_FALSE(logger.isDebugEnabled());
    CaptureOutput later;  // receives the logger's switches when added
    logger.addOutput(&later);
    logger.debug("d");
    logger.warning("w");
    // Levels 4 and -1 fall outside the accepted range and are dropped.
    dispatchAt(logger, 4, "out of range");
    dispatchAt(logger, -1, "out of range");
    // Only the warning reached either output, because debug was switched off; the first output
    // received it too.
    ASSERT_EQ(later.lines().size(), 1u);
    EXPECT_EQ(later.lines()[0].substr(19), " WAR: w");
    EXPECT_EQ(first.lines().size(), 1u);

    // After clearOutputs the logger holds no outputs, so nothing more reaches the captures that
    // were attached before.
    logger.clearOutputs();
    logger.error("gone");
    EXPECT_EQ(later.lines().size(), 1u);
}

TEST_F(InstalledLogger, TwoThreadsNeverMixALine) {
    constexpr int kLines = 2000;
    // The latch releases both writers together, so that their calls overlap.
    std::latch ready(2);
    auto writer = [&ready](const char* who) {
        ready.arrive_and_wait();
        for (int i = 0; i < kLines; ++i) logMessage("%s line %d of a longer text", who, i);
    };
    std::thread a(writer, "alpha"), b(writer, "beta");
    a.join();
    b.join();
    const std::vector<std::string> lines = capture_.lines();
    ASSERT_EQ(lines.size(), 2u * kLines);
    const std::regex whole(R"(^.{19} MSG: \[\d+\] MSG: (alpha|beta) line \d+ of a longer text$)");
    // Each line must match whole, which would fail if text from the two threads were mixed within
    // one line.
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(InstalledLogger, ErrorObjectPrefixesTheNameAsData) {
    struct Case {
        int kind;
        const char* name;
        std::string expected;
    };
    // Kind 1 prefixes DEVICE::, kind 0 adds no kind, and an unlisted kind gives UNKNOWN::. The
    // last case shows that the name is printed as data, with its percent signs left alone.
    const Case cases[] = {
        {1, "dev", "DEVICE::dev::x 7"},
        {0, "dev", "dev::x 7"},
        {7, "dev", "UNKNOWN::dev::x 7"},
        {0, "50%s%n", "50%s%n::x 7"},
    };
    for (const Case& c : cases) {
        capture_.text_.clear();
        ErrorObject source(c.kind, c.name);
        source.error("x %d", 7);
        ASSERT_EQ(capture_.lines().size(), 1u);
        EXPECT_EQ(capture_.lines()[0].substr(19), " ERR: " + c.expected);
    }

    capture_.text_.clear();
    // The string overloads of DummyLogReplacement also pass their text as data, so "a%d" comes out
    // literally.
    Kelm::DummyLogReplacement source(0, "dev");
    source.warning(std::string("a%d"));
    source.message("m");
    source.debug(std::string("d"));
    const std::vector<std::string> lines = capture_.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(19), " WAR: dev::a%d");
    EXPECT_EQ(lines[1].substr(19), " MSG: dev::m");
    EXPECT_EQ(lines[2].substr(19), " DBG: dev::d");
}

TEST(BasicLogger, DefaultInstanceWritesToStandardOutput) {
    // With no instance installed, createLogger makes the default one, whose output goes to
    // standard output. shutdownLogger is called at the end to close it.
    installLogger(nullptr);
    createLogger();  // a logger of its own with the console output
    ASSERT_NE(BasicLogger::instance(), nullptr);
    testing::internal::CaptureStdout();
    logError("to the console");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(^.{19} ERR: \[\d+\] ERR: to the console\n$)"))) << out;
    shutdownLogger();
}

// A temporary folder, removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/ferrule_logger_XXXXXX";
        // If mkdtemp fails, the path stays empty; the tests check for that, and the destructor
        // then removes nothing.
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The sentinel text marks a file that cannot be opened; no content written in these tests
    // equals it.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BasicLoggerFile, RotatesIntoNumberedFiles) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string log = dir.file("app.log");
    { std::ofstream(log) << std::string(90, 'a'); }

    // With the flag set, the existing 90 bytes are kept and counted toward the size. As the checks
    // below show, 2 is the number of numbered files kept and 100 is the size limit.
    BasicLoggerFile file(log.c_str(), true, 2, 100);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.currentSize(), 90);

    // beforeWrite rotates only when the current size plus the coming text would pass 100, so a
    // total of exactly 100 still fits.
    file.beforeWrite("0123456789");  // 90 + 10 fits
    EXPECT_EQ(readFile(dir.file("app001.log")), "<missing>");
    // Rotation moves the current file to app001.log and starts an empty one.
    file.beforeWrite("0123456789X");  // 90 + 11 does not
    EXPECT_EQ(readFile(dir.file("app001.log")), std::string(90, 'a'));
    EXPECT_EQ(file.currentSize(), 0);

    // output writes without checking the size, leaving the file at 101 bytes. The next beforeWrite
    // then rotates it into app001 and shifts the older file to app002.
    file.output(std::string(101, 'b').c_str());
    file.beforeWrite("x");
    file.output("c");
    // This third rotation has no room past app002. The 90 'a' bytes are dropped, the 101 'b' bytes
    // move to app002 and "c" moves to app001.
    file.beforeWrite(std::string(200, 'x').c_str());
    EXPECT_EQ(readFile(dir.file("app002.log")), std::string(101, 'b'));  // the oldest went
    EXPECT_EQ(readFile(dir.file("app001.log")), "c");
    EXPECT_EQ(readFile(dir.file("app003.log")), "<missing>");
    EXPECT_EQ(readFile(log), "");
}

TEST(BasicLoggerFile, WritesWholeLinesAndExpandsHome) {
    TempDir dir;
    ScopedEnv env;
    env.set("HOME", dir.path().c_str());
    // A leading ~/ is expanded from HOME for the path, while name() keeps the text as it was
    // given.
    BasicLoggerFile file("~/x.log", false, 0, 0);
    EXPECT_EQ(file.path(), dir.file("x.log"));
    EXPECT_EQ(file.name(), "~/x.log");
    // Level 2 writes under the MSG tag with a time stamp and a newline, and the counted size
    // equals the bytes on disk.
    file.write(2, "hello");
    const std::string text = readFile(dir.file("x.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(^.{19} MSG: hello\n$)"))) << text;
    EXPECT_EQ(file.currentSize(), static_cast<int64_t>(text.size()));

    // A file in a missing folder fails to open, and writes to it are dropped without an error.
    BasicLoggerFile missing(dir.file("no/such/folder.log").c_str(), true, 1, 1);
    EXPECT_FALSE(missing.isOpen());
    missing.write(0, "lost");  // silently dropped
}

}  // namespace
