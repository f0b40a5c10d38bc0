/*
 * Tests CicSignal and the error path, where guardedCall runs a body, turns any exception into a
 * return code and gives one report to the installed callback. The fixture swaps in a capturing
 * callback and restores the previous one after each test, so later tests keep theirs.
 */
#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

struct Report {
    std::string location;
    std::string text;
};
// Filled by capture and emptied before each test and each row.
std::vector<Report> reports;

int capture(const char* location, const char* format, va_list args) {
    char buffer[4096];
    // The report is formatted into a 4096-byte buffer, so longer text is cut; a null location is
    // stored as an empty string.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    reports.push_back({location ? location : "", buffer});
    return 0;
}

class CicSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        // setErrorCallback returns the callback it replaces, which is kept for TearDown.
        previous = setErrorCallback(&capture);
    }
    void TearDown() override { setErrorCallback(previous); }
    ErrorCallback previous = nullptr;
};

TEST_F(CicSignalTest, DefaultSignalHasCode999AndZeroMessage) {
    CicSignal s;
    EXPECT_EQ(s.code, 999);
    // Every byte of the message array must be zero, not only the first.
    for (char c : s.message) ASSERT_EQ(c, 0);
}

TEST_F(CicSignalTest, LongMessageIsCutTo1023BytesAndZero) {
    std::string text(2000, 'x');
    // The std::string and C-string constructors must both keep 1023 characters and a terminating
    // zero.
    for (const CicSignal& s : {CicSignal(3, "here", text), CicSignal(3, "here", text.c_str())}) {
        EXPECT_EQ(std::string(s.message).size(), 1023u);
        EXPECT_EQ(s.message[1023], '\0');
    }
}

TEST_F(CicSignalTest, GuardTurnsFailuresIntoCodesAndReports) {
    struct Row {
        const char* what;
        std::function<void()> body;
        bool catchStandard;
        int32_t code;
        std::string location, text;  // empty text: no report
    };
    // A signal returns its own code and reports its own location and text, with % signs passed
    // through verbatim. Other exceptions return 999 under guardedCall's location; std::exception
    // text is used only when the third argument is true.
    const std::vector<Row> rows = {
        {"success", [] {}, true, 0, "", ""},
        {"signal", [] { throw CicSignal(5, "sig.cpp:1 ERROR", "too many"); }, true, 5,
         "sig.cpp:1 ERROR", "too many"},
        {"format text in message", [] { throw CicSignal(3, "l", "value %d %s %n"); }, true, 3, "l",
         "value %d %s %n"},
        {"standard exception", [] { throw std::runtime_error("boom"); }, true, 999, "op",
         "unexpected error from standard library: boom"},
        {"allocation failure", [] { throw std::bad_alloc(); }, true, 999, "op",
         "unexpected error from standard library: std::bad_alloc"},
        {"standard exception, step left out", [] { throw std::runtime_error("boom"); }, false, 999,
         "op", "unknown error"},
        {"anything else", [] { throw 42; }, true, 999, "op", "unknown error"},
    };
    for (const Row& row : rows) {
        reports.clear();
        EXPECT_EQ(guardedCall("op", row.body, row.catchStandard), row.code) << row.what;
        if (row.text.empty()) {
            EXPECT_TRUE(reports.empty()) << row.what;
        } else {
            ASSERT_EQ(reports.size(), 1u) << row.what;
            EXPECT_EQ(reports[0].location, row.location) << row.what;
            EXPECT_EQ(reports[0].text, row.text) << row.what;
        }
    }
}

TEST_F(CicSignalTest, NullCallbackReportsNothingAndStillReturnsTheCode) {
    // Installing null returns the fixture's capture as the replaced callback.
    EXPECT_EQ(setErrorCallback(nullptr), &capture);
    EXPECT_EQ(guardedCall("op", [] { throw CicSignal(7, "l", "parameter is read only"); }), 7);
    // With no callback installed, reportError still returns 0 and nothing is recorded.
    EXPECT_EQ(reportError("l", "%s", "x"), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(CicSignalTest, DefaultCallbackWritesLocationColonMessage) {
    setErrorCallback(&defaultErrorCallback);
    testing::internal::CaptureStderr();
    // The default callback writes location, colon, space, message and newline to standard error,
    // again without formatting the message.
    guardedCall("op", [] { throw CicSignal(1, "file.cpp:12 ERROR", "illegal knot index 100%d"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file.cpp:12 ERROR: illegal knot index 100%d\n");
}

}  // namespace
}  // namespace CameraImageCore
