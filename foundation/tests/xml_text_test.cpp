#include "foundation/xml_text.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The parser may step up to three bytes past the document after a lead byte at its end:
// every one of them, and the margin, is a readable NUL.
TEST(XmlText, DocumentEndsInNulPaddingAndKeepsEveryByte) {
    const std::string document = std::string("<a>\xF2", 4) + std::string(1, '\0') + "b";
    const foundation::XmlText text(document);
    ASSERT_EQ(text.size(), document.size());
    EXPECT_EQ(std::string(text.c_str(), text.size()), document);
    for (std::size_t i = 0; i < foundation::kXmlTextPadding; ++i) EXPECT_EQ(text.c_str()[text.size() + i], '\0') << i;
    EXPECT_GE(foundation::kXmlTextPadding, 4u);
}

TEST(XmlText, ParsedToEndOnlyAtTheFirstNulOrPastTheDocument) {
    const foundation::XmlText text("<a/>  x");
    EXPECT_TRUE(text.parsedToEnd(nullptr));
    EXPECT_TRUE(text.parsedToEnd(text.c_str() + text.size()));
    EXPECT_TRUE(text.parsedToEnd(text.c_str() + text.size() + 3));
    EXPECT_FALSE(text.parsedToEnd(text.c_str() + 6));
    EXPECT_FALSE(text.parsedToEnd(text.c_str() + text.size() + foundation::kXmlTextPadding));
}

TEST(XmlText, LineEndsAsTheParsersFileLoading) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\r\r\nb\r", "a\n\nb\n"}, {"a\n\rb", "a\n\nb"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(foundation::normalizedXmlLineEnds(c.in), c.out) << c.in;
}

TEST(XmlText, ReadsWholeFilesUpToTheLimitOnly) {
    char folder[] = "/tmp/ferrule_xml_text_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string path = dir + "/a.xml";
    std::ofstream(path, std::ios::binary) << "<a>\r\n</a>";
    std::string text = "unchanged";
    ASSERT_TRUE(foundation::readXmlFile(path, 9, text));
    EXPECT_EQ(text, "<a>\n</a>");
    text = "unchanged";
    EXPECT_FALSE(foundation::readXmlFile(path, 8, text));
    EXPECT_FALSE(foundation::readXmlFile(dir + "/missing.xml", 100, text));
    EXPECT_FALSE(foundation::readXmlFile(dir, 100, text));
    EXPECT_EQ(text, "unchanged");
    std::filesystem::remove_all(dir);
}

}  // namespace
