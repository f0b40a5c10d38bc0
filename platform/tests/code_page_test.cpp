#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, ConvertsBetweenCharsets) {
    struct Case {
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"K\xC3\xB6ln", "UTF-8", "ISO-8859-1", "K\xF6ln"},
        {"K\xF6ln", "ISO-8859-1", "UTF-8", "K\xC3\xB6ln"},
        {"", "UTF-8", "ISO-8859-1", ""},
        // A character the target lacks becomes one '?', whatever its UTF-8 length.
        {"a\xE2\x82\xAC" "b", "UTF-8", "ISO-8859-1", "a?b"},
        // Bytes that are not UTF-8 and a sequence cut at the end become '?'.
        {"a\xFF" "b", "UTF-8", "ISO-8859-1", "a?b"},
        {"ab\xC3", "UTF-8", "ISO-8859-1", "ab?"},
        // The input ends at its first zero byte.
        {std::string("ab\0cd", 5), "UTF-8", "ISO-8859-1", "ab"},
        {"abc", "NO-SUCH-CHARSET", "UTF-8", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::convertCharset(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(CodePage, LongTextsRoundTrip) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "\xC3\xA9x";
    const std::string latin = platform::convertCharset(text, "UTF-8", "ISO-8859-1");
    EXPECT_EQ(latin.size(), 6000u);
    EXPECT_EQ(platform::convertCharset(latin, "ISO-8859-1", "UTF-8"), text);
}

TEST(CodePage, CLocaleCountsAsUtf8) {
    // The tests run under LC_ALL=C.
    EXPECT_TRUE(platform::isUtf8Charset(platform::localCharset()));
    EXPECT_TRUE(platform::isUtf8Charset("utf8"));
    EXPECT_FALSE(platform::isUtf8Charset("ISO-8859-1"));
}

}  // namespace
