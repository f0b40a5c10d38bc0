// Replay comparison and test reports: the outcome of comparing a replayed event with the
// recorded one, the report of a playback in text, XML and CSV form, and the report writer.
#pragma once

#include "gui/testing/test_event.h"

#include <string>
#include <vector>

namespace Gui {

// The outcome of TestEvent::compare: every line written by the checks ends in '\n'.
struct TestComparison {
    bool success = true;
    int eventId = 0;  // the replayed event's id
    std::string message;
    // Two screenshots of the same format that show different pictures: how (see
    // screenshotDifference); "" otherwise.
    std::string screenshotDifference;
};

struct TestResult {
    bool success = false;
    TestEvent expected;  // the recorded ground truth
    TestEvent replayed;
    std::string message;
    std::string screenshotDifference;  // as in TestComparison
};

struct TestReport {
    std::string inputFile;
    std::string replayTime;  // ctime form, ending in '\n'
    int played = 0;
    int total = 0;
    int successful = 0;
    int failed = 0;
    std::vector<TestResult> results;

    void add(const TestResult& result);
    // Lines end in '\n'. With more than maxMessages failures, the rest are summed up as
    // "...skipped N further error messages".
    std::string toText(bool header, int maxMessages) const;
    // Texts are XML-escaped; the last line has no line end.
    std::string toXml() const;
    // ';'-separated; a field holding ';', '"', CR or LF is quoted with doubled quotes.
    std::string toCsv() const;
};

std::string removeNewlines(const std::string& text);

// How a replayed screenshot differs from the recorded one (both Base64 PNG texts), for the
// replay's log: "N of M pixels differ", "sizes differ: WxH recorded, WxH replayed" or "the
// recorded (replayed) picture cannot be decoded"; "" when both show the same pixels.
std::string screenshotDifference(const std::string& recorded, const std::string& replayed);

// Writes the report to a file chosen by the path: exactly ".xml" selects toXml, exactly
// ".csv" toCsv, anything else toText(true, 10000). Missing folders are created. The file's
// lines end in CR LF; it is written through platform::replaceFileText, so only a regular file
// the user may write is replaced. When both the folder and the name before the extension are
// empty, the report goes to standard output ('\n' line ends). Returns true when the report
// was written; a failure is printed on standard error and its reason given in reason.
bool writeTestReport(const TestReport& report, const std::string& path, std::string* reason = nullptr);

}  // namespace Gui
