/*
 * Checks SequenceName against tables of cases. It covers parsing a path pattern with one
 * printf-style integer conversion into directory, prefix, digit count and postfix, composing those
 * parts back into a full name, and naming single frames from either. Each row runs under
 * SCOPED_TRACE, so a failure reports its pattern. describe flattens a value's parts, pattern and
 * status into one string, so a row can state its whole expected state. Log output is checked
 * through capturedLog, which returns the ERR and MSG lines written while its lambda ran.
 */
#include "clipio/sequence_name.h"

#include <gtest/gtest.h>

#include "clipio/tests/log_capture.h"

namespace {

// Null accessors print as (null), so a value whose parse failed still gives a comparable string.
std::string orNull(const char* text) { return text ? text : "(null)"; }

// The parts of a value in one text: (directory,prefix,digits,postfix) offset:status.
std::string describe(const SequenceName& name) {
    // Builds, for example, (d,p.,4,.x) p.%04d.x good: the text parts in order with the digit count
    // between them, then namePattern (the pattern without its directory), then the status word.
    return "(" + orNull(name.directory()) + "," + orNull(name.prefix()) + "," + std::to_string(name.digits()) + "," +
           orNull(name.postfix()) + ") " + orNull(name.namePattern()) + (name.isGood() ? " good" : " bad");
}

}  // namespace

// The rows show how a pattern is split. The directory ends at the last slash or backslash, %d
// counts as 1 digit, and a space or minus flag gives 5 or -5. A failed parse leaves every part
// null and 0, while namePattern still holds the rejected text. CleanDotFolders drops ./ in the dr:
// and Dr: rows but leaves the x: row as written.
TEST(SequenceName, ParsesPatterns) {
    struct Case {
        std::string pattern;
        int32_t flags;
        std::string error;
        std::string parts;
    };
    const std::vector<Case> cases = {
        {"D:/shots/a/plate.%04d.krf", 0, "", "(D:/shots/a,plate.,4,.krf) plate.%04d.krf good"},
        {"dir/plate.%d.krf", 0, "", "(dir,plate.,1,.krf) plate.%d.krf good"},
        {"plate.%03d", 0, "", "(,plate.,3,) plate.%03d good"},
        {"c:\\x\\p.%02d.dpx", 0, "", "(c:\\x,p.,2,.dpx) p.%02d.dpx good"},
        {"p.% 5d.x", 0, "", "(,p.,5,.x) p.% 5d.x good"},
        {"p.%-5d.x", 0, "", "(,p.,-5,.x) p.%-5d.x good"},
        {"plate.krf", 0, "missing format specifier in 'plate.krf'", "((null),(null),0,(null)) plate.krf bad"},
        {"a/plate.krf", SequenceName::AcceptPlainName, "", "(a,plate.krf,0,) plate.krf good"},
        {"a%d%d", 0, "missing or invalid format specifier in 'a%d%d'", "((null),(null),0,(null)) a%d%d bad"},
        {"plate.%04x", 0, "missing or invalid format specifier in 'plate.%04x'", "((null),(null),0,(null)) plate.%04x bad"},
        {"p.%\t5d.x", 0, "missing or invalid format specifier in 'p.%\t5d.x'", "((null),(null),0,(null)) p.%\t5d.x bad"},
        {"a%04d/x.krf", 0, "missing or invalid format specifier in 'a%04d/x.krf'", "((null),(null),0,(null)) a%04d/x.krf bad"},
        {"plate.%xd.krf", 0, "format specifier in plate.%xd.krf does not specify integer numbers",
         "((null),(null),0,(null)) plate.%xd.krf bad"},
        {"plate.%0d.krf", 0, "format specifier in plate.%0d.krf does not specify integer numbers",
         "((null),(null),0,(null)) plate.%0d.krf bad"},
        {"p.%99999999999d", 0, "format specifier in p.%99999999999d does not specify integer numbers",
         "((null),(null),0,(null)) p.%99999999999d bad"},
        {"dr:/a/./b/%03d.x", SequenceName::CleanDotFolders, "", "(dr:/a/b,,3,.x) %03d.x good"},
        {"Dr:\\a\\.\\b/%03d.x", SequenceName::CleanDotFolders, "", "(Dr:\\a\\b,,3,.x) %03d.x good"},
        {"dr:/a/./b/%03d.x", 0, "", "(dr:/a/./b,,3,.x) %03d.x good"},
        {"x:/a/./b/%03d.x", SequenceName::CleanDotFolders, "", "(x:/a/./b,,3,.x) %03d.x good"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        SequenceName name;
        // An error is expected exactly when the row names a message, and the message must match it
        // in full.
        const ErrorValue result = name.setPattern(c.pattern.c_str(), c.flags);
        EXPECT_EQ(result.isError != 0, !c.error.empty());
        EXPECT_EQ(result.message, c.error);
        EXPECT_EQ(describe(name), c.parts);
    }
}

// Digits -1 writes a bare %d, and 0 writes no conversion, so the frame number is ignored. An empty
// directory still gives a leading slash. A frame wider than the width, such as 123456789 at width
// 2, is written whole. Percent signs in the parts stay literal text in both names.
TEST(SequenceName, ComposesFromParts) {
    struct Case {
        const char* directory;
        const char* prefix;
        int32_t digits;
        const char* postfix;
        std::string fullName;
        int32_t frame;
        std::string frameName;
    };
    const std::vector<Case> cases = {
        {"D:/shots/a", "plate.", 4, ".krf", "D:/shots/a/plate.%04d.krf", 7, "D:/shots/a/plate.0007.krf"},
        {"D:/shots/a", "plate.", -1, ".krf", "D:/shots/a/plate.%d.krf", 7, "D:/shots/a/plate.7.krf"},
        {"D:/shots/a", "plate.", 0, ".krf", "D:/shots/a/plate..krf", 7, "D:/shots/a/plate..krf"},
        {"dir", "plate", 0, "", "dir/plate", -1, "dir/plate"},
        {"", "p", 2, ".x", "/p%02d.x", 3, "/p03.x"},
        {"d", "p", 2, ".x", "d/p%02d.x", 123456789, "d/p123456789.x"},
        {"", "", 60, "", "/%060d", 5, "/" + std::string(59, '0') + "5"},
        // Percent signs in names are text, not conversions.
        {"50%", "a%s", 3, "%n", "50%/a%s%03d%n", 1, "50%/a%s001%n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullName);
        const SequenceName name(c.directory, c.prefix, c.digits, c.postfix);
        EXPECT_TRUE(name.isGood());
        EXPECT_EQ(orNull(name.fullName()), c.fullName);
        EXPECT_EQ(name.frameName(c.frame), c.frameName);
        // newFrameName must give the same text as frameName, as a heap copy held by the
        // unique_ptr.
        const std::unique_ptr<char[]> copy = name.newFrameName(c.frame);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string(copy.get()), c.frameName);
    }
}

// Frame names built from parsed patterns keep backslashes as written. %-5d with frame 12 is
// expected to give 12 with no padding, and a plain name accepted by AcceptPlainName ignores the
// frame.
TEST(SequenceName, ParsedPatternsNameFramesAsWritten) {
    const std::vector<std::tuple<std::string, int32_t, std::string>> cases = {
        {"plate.%04d.krf", 3, "plate.0003.krf"},
        {"c:\\x\\p.%02d.dpx", 3, "c:\\x\\p.03.dpx"},
        {"dir/plate.%d.krf", 12, "dir/plate.12.krf"},
        {"p.%-5d.x", 12, "p.12.x"},
        {"a/plate.krf", 12, "a/plate.krf"},
    };
    for (const auto& [pattern, frame, expected] : cases) {
        const SequenceName name(pattern.c_str(), SequenceName::AcceptPlainName);
        EXPECT_EQ(name.frameName(frame), expected) << pattern;
    }
}

TEST(SequenceName, ParsedPartsComposeAnEquivalentPattern) {
    SequenceName parsed;
    // Parsing %d records 1 digit, which composes as %01d; since width 1 pads nothing, frames 0
    // through 12345 name alike.
    ASSERT_FALSE(parsed.setPattern("dir/plate.%d.krf", 0).isError);
    const SequenceName composed(parsed.directory(), parsed.prefix(), parsed.digits(), parsed.postfix());
    EXPECT_STREQ(composed.fullName(), "dir/plate.%01d.krf");
    for (int32_t frame : {0, 9, 10, 12345}) EXPECT_EQ(composed.frameName(frame), parsed.frameName(frame));

    SequenceName original;
    original.setPattern("D:/shots/a/plate.%04d.krf", 0);
    // Passes the value's own parts back into set, so set must cope with arguments that point into
    // the object it rebuilds; the name and pattern must come out unchanged.
    original.set(original.directory(), original.prefix(), original.digits(), original.postfix());
    EXPECT_STREQ(original.fullName(), "D:/shots/a/plate.%04d.krf");
    EXPECT_STREQ(original.namePattern(), "plate.%04d.krf");
}

// With a digit count, frame -1 logs one ERR line per call and gives a null copy and an empty
// string. With no digits the frame is unused, so -1 is accepted silently.
TEST(SequenceName, NegativeFramesAreRefusedWhenNumbered) {
    const SequenceName numbered("d", "p.", 4, ".x");
    std::unique_ptr<char[]> copy;
    std::string name = "unset";
    EXPECT_EQ(capturedLog([&] {
                  copy = numbered.newFrameName(-1);
                  name = numbered.frameName(-1);
              }),
              "ERR: invalid (negative) frame number -1\nERR: invalid (negative) frame number -1\n");
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(name, "");

    const SequenceName plain("d", "p.x", 0, "");
    EXPECT_EQ(capturedLog([&] { name = plain.frameName(-1); }), "");
    EXPECT_EQ(name, "d/p.x");
}

TEST(SequenceName, StatusAndEmptiness) {
    SequenceName name;
    EXPECT_TRUE(name.isGood());
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(name.namePattern(), nullptr);

    // A null prefix makes the value bad, yet it still counts as not empty.
    name.set("d", nullptr, 4, ".x");
    EXPECT_FALSE(name.isGood());
    EXPECT_FALSE(name.isEmpty());

    name.setPattern("d/p.%04d.x", 0);
    // The copy must keep its parts after the source is cleared, and clear returns the source to
    // the default good, empty state.
    const SequenceName copy = name;
    name.clear();
    EXPECT_TRUE(name.isGood());
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(describe(copy), "(d,p.,4,.x) p.%04d.x good");
    EXPECT_EQ(copy.frameName(2), "d/p.0002.x");
}

TEST(SequenceName, DumpWritesFiveLines) {
    // A default value dumps good status and null names; the parsed one shows its base name as the
    // pattern without its directory.
    EXPECT_EQ(capturedLog([] { SequenceName().dump(); }),
              "MSG: dump of SequenceName:\n"
              "MSG:     status    : good\n"
              "MSG:     full name : '(null)'\n"
              "MSG:     base name : '(null)'\n"
              "MSG:     parts     : ((null),(null),0,(null))\n");
    EXPECT_EQ(capturedLog([] { SequenceName("a/p%3d.x", 0).dump(); }),
              "MSG: dump of SequenceName:\n"
              "MSG:     status    : good\n"
              "MSG:     full name : 'a/p%3d.x'\n"
              "MSG:     base name : 'p%3d.x'\n"
              "MSG:     parts     : (a,p,3,.x)\n");
}
