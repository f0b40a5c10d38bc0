#include "foundation/xml_text.h"

#include "foundation/tests/tinyxml_shape.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
namespace xml_text_test {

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

using xml_testing::parsedShape;

// `count` attributes a0, a1, ... each written as `pattern` with '#' standing for the name.
std::string attributes(int count, const std::string& pattern) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string one = pattern;
        one.replace(one.find('#'), 1, "a" + std::to_string(i));
        out += one;
    }
    return out;
}

// The scan finds what the parser builds: an element of 65 attributes is refused at its line
// however its attributes are written (values holding markup, unquoted values, no white space
// between them, characters that take the closing quote in UTF-8, entities that reach past a
// quote, markup before them that holds quotes), and one of 64 is not.
TEST(XmlText, ElementOfTooManyAttributesIsRefusedAtItsLine) {
    using foundation::XmlEncoding;
    const std::string many = std::to_string(foundation::kMaxXmlAttributes + 1);
    const struct {
        const char* label;
        std::string document;
        XmlEncoding encoding;
        std::size_t attributes;  // what the parser builds
    } cases[] = {
        {"64", "<r>\n<e " + attributes(64, "# = '1' ") + "/></r>", XmlEncoding::kDetect, 64},
        {"65", "<r>\n<e " + attributes(65, "# = '1' ") + "/></r>", XmlEncoding::kDetect, 65},
        {"values holding markup", "<r>\n<e " + attributes(65, " #=\"<x a='>\"") + "></e></r>", XmlEncoding::kDetect, 65},
        {"unquoted values", "<r>\n<e " + attributes(65, " #=1") + "/></r>", XmlEncoding::kDetect, 65},
        {"no white space between", "<r>\n<e " + attributes(65, "#='1'") + "/></r>", XmlEncoding::kDetect, 65},
        {"quotes in a comment, CDATA and an unknown tag before",
         "<r><!-- <e a=\" --><![CDATA[ <e b=' ]]><!x \"'>\n<e " + attributes(65, " #=\"\"") + "/></r>",
         XmlEncoding::kDetect, 65},
        // In UTF-8 the lead byte 0xC3 takes the closing quote: each value reads up to the next
        // quote, past an '=' that a scan by bytes would take for the next attribute's.
        {"lead byte before the quote, UTF-8", "<r>\n<e " + attributes(65, " #=\"\xC3\"=\"") + "/></r>",
         XmlEncoding::kUtf8, 65},
        {"lead byte before the quote, declared UTF-8",
         "<?xml version='1.0'?><r>\n<e " + attributes(65, " #=\"\xC3\"=\"") + "/></r>", XmlEncoding::kDetect, 65},
        {"lead byte before the quote, declared Latin-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?><r>\n<e " + attributes(65, " #=\"\xC3\"") + "/></r>",
         XmlEncoding::kDetect, 65},
        {"lead byte before the quote, undeclared", "<r>\n<e " + attributes(65, " #=\"\xC3\"") + "/></r>",
         XmlEncoding::kDetect, 65},
        // A numeric entity runs from "&#x" to the next ';' when hex digits lead back from it to an x.
        {"entity past a quote", "<r>\n<e " + attributes(65, " #=\"&#x\" b='x41;\"") + "/></r>", XmlEncoding::kDetect,
         65},
        {"byte-order mark", "\xEF\xBB\xBF<r>\n<e " + attributes(65, " #=\"\xC3\"=\"") + "/></r>",
         XmlEncoding::kDetect, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const foundation::XmlText text(c.document, c.encoding);
        EXPECT_EQ(parsedShape(text, c.encoding).attributes, c.attributes);
        EXPECT_EQ(text.attributes(), c.attributes);
        if (c.attributes > foundation::kMaxXmlAttributes) {
            EXPECT_EQ(text.refusal(), "More than 64 attributes in one element");
            EXPECT_EQ(text.refusalRow(), 2);
            EXPECT_EQ(text.refusalColumn(), 1);
        } else {
            EXPECT_EQ(text.refusal(), "");
        }
    }
}

// Random documents of the parser's tricky pieces, read both ways: the scan finds at least the
// attributes and nesting the parser builds, also where the parser stops at an error, and
// exactly those where it reads the document without error.
TEST(XmlText, ScanAgreesWithTheParserOverRandomDocuments) {
    const std::vector<std::string> pieces = {
        "<a", "<b", "<ab", "</a>", "</b>", "</ab>", ">", "/>", " ", "\n", "\t", "x=\"1\"", "y='2'", "z=3",
        "=", "\"", "'", "&#x22;", "&#x", "x41;", "&#34;", "&#", "4;", "&quot;", "&amp;", "&", ";", "\xC3",
        "\xE2\x82", "\xF0", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "<!--", "-->", "<![CDATA[", "]]>",
        "<?xml version=\"1.0\"?>", "<?xml encoding=\"latin1\"?>", "<?XML ENCODING='utf-8x'?>", "<?xml",
        "?>", "<!DOCTYPE r [", "]>", "text", "<", "_", "<_", "<\xC3", "</\xC3>", "-", ".", ":", "/",
    };
    std::size_t agreed = 0;
    for (unsigned seed = 0; seed < 4000; ++seed) {
        std::mt19937 random(seed);
        std::string document = random() % 2 ? "<ab>" : "";
        const int count = 5 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            if (random() % 8 == 0) {
                document += " n" + std::to_string(i) + "=\"v\"";
            } else {
                document += pieces[random() % pieces.size()];
            }
        }
        for (const auto encoding : {foundation::XmlEncoding::kDetect, foundation::XmlEncoding::kUtf8}) {
            const foundation::XmlText text(document, encoding);
            const xml_testing::ParsedShape built = parsedShape(text, encoding);
            ASSERT_GE(text.attributes(), built.attributes) << "seed " << seed;
            ASSERT_GE(text.depth(), built.depth) << "seed " << seed;
            if (!built.error) {
                ASSERT_EQ(text.attributes(), built.attributes) << "seed " << seed;
                ASSERT_EQ(text.depth(), built.depth) << "seed " << seed;
                ++agreed;
            }
        }
    }
    // Enough of them parse for the exact comparison to mean something.
    EXPECT_GT(agreed, 500u);
}

// `levels` start tags of elements named `name`, each inside the one before, and their end
// tags.
std::string opened(std::size_t levels, const std::string& name = "e") {
    const std::string tag = "<" + name + ">";
    std::string out;
    out.reserve(levels * tag.size());
    for (std::size_t i = 0; i < levels; ++i) out += tag;
    return out;
}
std::string closed(std::size_t levels, const std::string& name = "e") {
    const std::string tag = "</" + name + ">";
    std::string out;
    out.reserve(levels * tag.size());
    for (std::size_t i = 0; i < levels; ++i) out += tag;
    return out;
}
std::string nested(std::size_t levels, const std::string& name = "e") {
    return opened(levels, name) + closed(levels, name);
}

TEST(XmlText, DepthIsTheDeepestNestingOfElements) {
    const std::string deep = nested(foundation::kMaxXmlDepth);
    const struct {
        std::string document;
        std::size_t depth;
    } cases[] = {
        {"", 0},
        {"<a/>", 1},
        {"<a><b/><c><d></d></c></a>", 3},
        {"<a><b><c/>", 3},
        {deep, foundation::kMaxXmlDepth},
    };
    for (const auto& c : cases) {
        const foundation::XmlText text(c.document);
        EXPECT_EQ(text.depth(), c.depth) << c.document.substr(0, 40);
        EXPECT_EQ(parsedShape(text, foundation::XmlEncoding::kDetect).depth, c.depth);
    }
}

// The parser recurses once per level: a document is refused at the first element nested
// deeper than the limit (a lone root is level 1), wherever it stands and whatever comes
// between the levels, and the scan stops there, also in a document far deeper than any
// stack holds. Nesting the parser never reaches (after an error) is no reason to refuse.
TEST(XmlText, ElementNestedTooDeepIsRefusedWhereItStarts) {
    constexpr std::size_t kLimit = foundation::kMaxXmlDepth;
    constexpr int kPastTheLimit = static_cast<int>(3 * kLimit + 1);  // column of the element past <e> x kLimit
    // Each level with an attribute holding '>', a comment, text and CDATA before its child.
    const std::string level = "<b a='>'><!-- <x> -->t<![CDATA[<y>]]>";
    std::string busy;
    for (std::size_t i = 0; i <= kLimit; ++i) busy += level;
    busy += closed(kLimit + 1, "b");
    const struct {
        const char* label;
        std::string document;
        std::size_t depth;  // what the scan finds
        int row, column;    // where the refused element starts; 0 when none is refused
    } cases[] = {
        {"at the limit", nested(kLimit), kLimit, 0, 0},
        {"one past it", nested(kLimit + 1), kLimit + 1, 1, kPastTheLimit},
        {"an empty element one past it", opened(kLimit) + "<leaf/>" + closed(kLimit), kLimit + 1, 1, kPastTheLimit},
        {"one past it on a later line", opened(kLimit) + "\n  <x></x>" + closed(kLimit), kLimit + 1, 2, 3},
        {"siblings at the limit", opened(kLimit - 1) + "<x/><y></y>" + closed(kLimit - 1) + nested(kLimit), kLimit, 0,
         0},
        {"markup between the levels", busy, kLimit + 1, 1, static_cast<int>(kLimit * level.size() + 1)},
        {"a declaration and a comment first", "<?xml version='1.0'?>\n<!-- c -->\n" + nested(kLimit + 1), kLimit + 1, 3,
         kPastTheLimit},
        {"past an error", "<r><x y></x>" + nested(kLimit + 1) + "</r>", 2, 0, 0},
        {"the repro's depth", nested(45000), kLimit + 1, 1, kPastTheLimit},
        {"far deeper than any stack", nested(400000), kLimit + 1, 1, kPastTheLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const foundation::XmlText text(c.document);
        EXPECT_EQ(text.depth(), c.depth);
        if (c.row == 0) {
            EXPECT_EQ(text.refusal(), "");
            // Only documents the parser can take are parsed here.
            EXPECT_EQ(parsedShape(text, foundation::XmlEncoding::kDetect).depth, c.depth);
        } else {
            EXPECT_EQ(text.refusal(), "Elements nested deeper than 256 levels");
            EXPECT_EQ(text.refusalRow(), c.row);
            EXPECT_EQ(text.refusalColumn(), c.column);
        }
    }
}

}  // namespace xml_text_test
}  // namespace
