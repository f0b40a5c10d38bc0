/*
 * Checks the environment helpers against table-driven cases, each pass of a loop creating a fresh
 * ScopedEnv and setting its variables before calling the helper. The null entries are the cases
 * where the fallback results are expected. The remaining tests pin the error texts for one errno
 * value and the code-page conversions under the C locale.
 */
#include "foundation/env_utils.h"
#include "foundation/tests/scoped_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// HOME wins whenever it is set, even to empty text. Otherwise HOMEDRIVE and HOMEPATH are joined
// with backslashes turned into forward slashes. A drive without a path, or no variable at all,
// gives ".".
TEST(EnvUtils, HomeDirectory) {
    struct Case {
        const char* home;
        const char* drive;
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {"c:\\Users\\x", "d:", "\\y", "c:\\Users\\x"},
        {"", nullptr, nullptr, ""},
        {nullptr, "c:", "\\Users\\x", "c:/Users/x"},
        {nullptr, "c:", nullptr, "."},
        {nullptr, nullptr, nullptr, "."},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("HOME", c.home);
        env.set("HOMEDRIVE", c.drive);
        env.set("HOMEPATH", c.path);
        EXPECT_EQ(getHomeDirectory(), c.expected);
    }
}

// USERNAME is preferred over USER, and ORVET_VERSION gives the branch. Each falls back to its own
// placeholder text when unset.
TEST(EnvUtils, UserNameAndBuildBranch) {
    struct Case {
        const char* username;
        const char* user;
        const char* branch;
        std::string expectedUser, expectedBranch;
    };
    const Case cases[] = {
        {"ann", "bob", "b-7", "ann", "b-7"},
        {nullptr, "bob", nullptr, "bob", "UnknownBranch"},
        {nullptr, nullptr, nullptr, "UnknownUser", "UnknownBranch"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("USERNAME", c.username);
        env.set("USER", c.user);
        env.set("ORVET_VERSION", c.branch);
        EXPECT_EQ(getUserName(), c.expectedUser);
        EXPECT_EQ(getBuildBranch(), c.expectedBranch);
    }
}

TEST(EnvUtils, ErrorTexts) {
    errno = ENOENT;
    EXPECT_STREQ(lastErrorText(), "No such file or directory");
    // errno is set again before the second call, so its result does not depend on what the first
    // call left there.
    errno = ENOENT;
    EXPECT_EQ(windowsErrorText(), "Failed with error 2: No such file or directory");
}

TEST(EnvUtils, CodePageRoundTrip) {
    // The tests run under LC_ALL=C, which counts as UTF-8: texts pass through unchanged.
    const std::string texts[] = {"", "plain", "K\xC3\xB6ln/\xE2\x82\xAC.krf", "\xFF\xFE raw bytes"};
    for (const std::string& s : texts) {
        EXPECT_EQ(localToUtf8(s), s);
        EXPECT_EQ(utf8ToLocal(localToUtf8(s)), s);
    }
    // Converting from UTF-8 into code page 1252 gives empty text in this setting.
    EXPECT_EQ(convertCodePage("abc", kCodePageUtf8, 1252), "");
    // The embedded NUL ends the text: of the five bytes, only the two before it come back.
    EXPECT_EQ(utf8ToLocal(std::string("ab\0cd", 5)), "ab");
}

}  // namespace
