/*
 * Pins the behaviour of ErrorValue, which holds a message, a numeric code and an isError flag, and
 * of the two printf-style formatting helpers beside it. The constructors format their text and
 * mark an error. append stacks context with the newest text first. set and setMessage replace the
 * text and reset the code unless one is passed. Context given to a success through the formatted
 * append calls is dropped.
 */
#include "foundation/error_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ErrorValue, DefaultIsSuccess) {
    ErrorValue e;
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.isError, 0);
}

TEST(ErrorValue, ConstructorsFormatAndFlag) {
    ErrorValue a("failed to get file size. errno is %d", 5);
    EXPECT_EQ(a.message, "failed to get file size. errno is 5");
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.isError, 1);

    ErrorValue b(42, "code %s", "here");
    EXPECT_EQ(b.message, "code here");
    EXPECT_EQ(b.code, 42);
    EXPECT_EQ(b.isError, 1);

    const char* nullFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    ErrorValue c(nullFormat);
#pragma GCC diagnostic pop
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(c.isError, 1);
}

TEST(ErrorValue, MessagesAreCutAt2047Characters) {
    std::string longText(3000, 'x');
    ErrorValue e("%s", longText.c_str());
    // Formatted messages keep at most 2047 characters: 3000 go in and 2047 come out.
    EXPECT_EQ(e.message, std::string(2047, 'x'));
}

TEST(ErrorValue, AppendPutsNewestContextFirst) {
    ErrorValue e(7, "a");
    e.append("b");
    // Each append puts the new text first and indents the previous message under it after a dash.
    // The coded form also replaces the code.
    EXPECT_EQ(e.message, "b\n  - a");
    e.append(9, "c");
    EXPECT_EQ(e.message, "c\n  - b\n  - a");
    EXPECT_EQ(e.code, 9);

    // Appending empty text leaves the message as it was, and append returns the object itself so
    // calls can be chained.
    e.append("%s", "");
    EXPECT_EQ(e.message, "c\n  - b\n  - a");
    EXPECT_EQ(&e.append("d"), &e);

    ErrorValue empty;
    empty.setMessage("");
    // On an error whose message is empty, the appended text stands alone with no separator.
    empty.append("b");
    EXPECT_EQ(empty.message, "b");
}

TEST(ErrorValue, AppendOnSuccessChangesNothing) {
    ErrorValue ok;
    ok.append("context");
    ok.append(3, "context");
    EXPECT_EQ(ok.message, "");
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.isError, 0);
}

TEST(ErrorValue, AppendStringIgnoresFlagAndExtendsCallerText) {
    ErrorValue ok;
    std::string first = "first";
    ok.append(first);
    EXPECT_EQ(ok.message, "first");
    EXPECT_EQ(first, "first");
    EXPECT_EQ(ok.isError, 0);

    std::string second = "second";
    ok.append(second);
    EXPECT_EQ(second, "second\n  - ");
    EXPECT_EQ(ok.message, "second\n  - first");
}

TEST(ErrorValue, SetResetsCodeUnlessGiven) {
    ErrorValue e(5, "x");
    e.set("y %d", 1);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "y 1");
    e.set(8, "z");
    EXPECT_EQ(e.code, 8);
    e.setMessage("plain");
    EXPECT_EQ(e.code, 0);
    // Setting the message from its own text keeps it intact.
    e.setMessage(e.message);
    EXPECT_EQ(e.message, "plain");

    ErrorValue ok;
    // setMessage with a code turns a success into an error.
    ok.setMessage(4, "now an error");
    EXPECT_EQ(ok.isError, 1);
    EXPECT_EQ(ok.code, 4);
}

TEST(ErrorValue, CopiesAreDeep) {
    ErrorValue a(1, "one");
    ErrorValue b = a;
    b.append("two");
    EXPECT_EQ(a.message, "one");
    EXPECT_EQ(b.message, "two\n  - one");
    const ErrorValue& same = b;
    // Self-assignment through a reference keeps the message.
    b = same;
    EXPECT_EQ(b.message, "two\n  - one");
}

TEST(FormatString, HasNoLengthLimit) {
    std::string big(100000, 'q');
    // formatString has no 2047-character cut, unlike ErrorValue: all 100000 characters survive.
    EXPECT_EQ(formatString("%s", big.c_str()), big);
    EXPECT_EQ(formatString("%d-%s", 3, "x"), "3-x");
}

TEST(FormatAlloc, ReturnsCountAndBuffer) {
    char* out = nullptr;
    int n = formatAlloc(&out, "%s=%d", "v", 12);
    ASSERT_NE(out, nullptr);
    // formatAlloc returns the character count without the terminator and a buffer that the caller
    // releases with free.
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "v=12");
    std::free(out);
}

}  // namespace
