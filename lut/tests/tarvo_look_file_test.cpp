/*
 * Tests TarvoLookFile: its default and commented XML, the tone-map table written one row of column
 * values per line, CR LF line ends in written files, round trips through parseXML and buildXML,
 * the exact error text for each malformed input, what reading tolerates, and the power and slope
 * clamps. ramp fills a table whose value at row i, column c is i*16+c, so one number shows which
 * cell it came from.
 */
#include "lut/tarvo_look_file.h"

#include "testing/support/golden.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>

namespace {
namespace tarvo_look_file_test {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// KLlut takes columns before rows. Values are masked to 16 bits; 4096 rows in one column reach
// 4095*16 = 65520 without wrapping.
KLlut<unsigned short> ramp(int rows, int cols) {
    KLlut<unsigned short> lut(cols, rows);
    for (int c = 0; c < cols; ++c)
        for (int i = 0; i < rows; ++i) lut.set(c, i, static_cast<unsigned short>((i * 16 + c) & 0xFFFF));
    return lut;
}

TEST(TarvoLookFile, DefaultTextIsGolden) {
    TarvoLookFile look;
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/tarvo_default.xml", look.getXML());
    // getXML and buildXML agree for a default look.
    EXPECT_EQ(look.getXML(), look.buildXML());

    // The comment goes on its own line between the file's header comment and the <kdicam element.
    look.setComment("graded on set");
    const std::string withComment = look.buildXML();
    const std::string second = "camera(\"look file\")-->\n";
    EXPECT_NE(withComment.find(second + "<!-- graded on set -->\n<kdicam "), std::string::npos);
}

TEST(TarvoLookFile, ToneMapOf4096RowsIsWrittenAndValid) {
    TarvoLookFile look;
    ASSERT_FALSE(look.setToneMapLut(ramp(4096, 1)).isError);
    const std::string text = look.getXML();
    // One value per line after a tab: rows 0 and 1 give 0 and 16.
    EXPECT_NE(text.find("\t<ToneMapLut rows=\"4096\" cols=\"1\">\n\t0\n\t16\n"), std::string::npos);
    EXPECT_NE(text.find("\t65520\n\t</ToneMapLut>\n</kdicam>\n"), std::string::npos);

    FERRULE_REQUIRE_TOOL("xmllint");
    fixtures::TempDir dir;
    // Both the filled look and a default one must pass xmllint; the default one is deleted after
    // its pass.
    for (const TarvoLookFile* file : {&look, new TarvoLookFile()}) {
        const std::string path = dir.file("look.xml");
        ASSERT_FALSE(file->writeFile(path).isError);
        std::string out;
        EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", path}, out), 0) << out;
        if (file != &look) delete file;
    }
}

TEST(TarvoLookFile, WriteFileEndsLinesWithCrLfAndReportsFailures) {
    fixtures::TempDir dir;
    TarvoLookFile look;
    ASSERT_FALSE(look.writeFile(dir.file("a.xml")).isError);
    const std::string text = readText(dir.file("a.xml"));
    // 38 characters of header comment, then CR LF and the next element: 41 characters.
    EXPECT_EQ(text.substr(0, 41), "<!-- KELM Digital Camera Look File -->\r\n<");
    // The first LF before an element comes right after a CR.
    EXPECT_EQ(text.find("\n<"), text.find("\r\n<") + 1);

    // A missing folder fails on opening and /dev/full fails on writing, each with its own message.
    EXPECT_EQ(look.writeFile(dir.file("no/dir.xml")).message, "Error writing XML: error opening file.");
    EXPECT_EQ(look.writeFile("/dev/full").message, "Error writing XML: error writing to file.");

    TarvoLookFile back;
    EXPECT_FALSE(back.readFile(dir.file("a.xml")).isError);
    // An absent file gives the same message as one that does not parse.
    EXPECT_EQ(back.readFile(dir.file("none.xml")).message, "Error reading XML file: " + dir.file("none.xml"));
    // A look file nested deeper than the parser may recurse is refused as one that does not
    // parse.
    std::string deep = "<kdicam>";
    // 45000 open <a> elements, never closed.
    for (int i = 0; i < 45000; ++i) deep += "<a>";
    std::ofstream(dir.file("deep.xml"), std::ios::binary) << deep << "</kdicam>";
    EXPECT_EQ(back.readFile(dir.file("deep.xml")).message, "Error reading XML file: " + dir.file("deep.xml"));
}

TEST(TarvoLookFile, ParseBuildRoundTripKeepsValues) {
    TarvoLookFile look;
    look.setSaturation(1.234567);
    look.setPrinterLights(-0.5, 0.25, 3.0);
    look.setPrinterLightsScaled(8.192, 16.384, -81.92);
    look.setSlope(1.1, 1.2, 1.3);
    look.setOffset(-0.01, 0.02, 0.03);
    look.setPower(0.9, 1.0, 1.1);
    for (int cols : {1, 2, 3}) {
        ASSERT_FALSE(look.setToneMapLut(ramp(100, cols)).isError);
        TarvoLookFile back;
        // A second object parses the first one's text; building it again gives identical text for
        // 1, 2 and 3 columns.
        ErrorValue e = back.parseXML(look.buildXML());
        ASSERT_FALSE(e.isError) << e.message;
        EXPECT_EQ(back.buildXML(), look.buildXML()) << cols;
        double r, g, b;
        back.getPrinterLightsScaled(r, g, b);
        // Scaled printer lights survive within 1e-4.
        EXPECT_NEAR(r, 8.192, 1e-4);
        EXPECT_NEAR(b, -81.92, 1e-4);
        int rows = 0, readCols = 0;
        const unsigned short* values = nullptr;
        back.getToneMapLut(rows, readCols, values);
        EXPECT_EQ(rows, 100);
        EXPECT_EQ(readCols, cols);
        // Last row and last column: with three columns, 99*16+2 = 1586.
        EXPECT_EQ(back.getToneMapTable().value(cols - 1, 99), 99 * 16 + cols - 1);
        // values[1] is 16 whatever the column count: the array holds column 0's rows first, then
        // the next column.
        EXPECT_EQ(values[1], 16);
    }
}

TEST(TarvoLookFile, ParseErrors) {
    struct Row {
        std::string xml;
        std::string error;
    };
    const std::string open = "<kdicam>";
    const std::string close = "</kdicam>";
    // A look held by a clip: the parser would compare each attribute with every earlier one.
    std::string manyAttributes = open + "\n  <SOPNode";
    // 65 attributes, one more than the limit of 64 that the message names.
    for (int i = 0; i < 65; ++i) manyAttributes += " a" + std::to_string(i) + "=\"1\"";
    manyAttributes += "/>" + close;
    // A look held by a clip, nested deeper than the parser may recurse (on its second line
    // the look element is level 1, the 256th <a> level 257).
    const auto nested = [&](std::size_t levels) {
        std::string text = open + "\n";
        for (std::size_t i = 0; i < levels; ++i) text += "<a>";
        for (std::size_t i = 0; i < levels; ++i) text += "</a>";
        return text + close;
    };
    // Column 766: 255 <a> tags of three characters fill columns 1 to 765, so the 256th starts at
    // 766; 256 and 400000 levels both stop at that same element.
    const std::string tooDeep =
        "Malformed XML in prepareXmlRoot: Elements nested deeper than 256 levels At line 2, col 766";
    const Row rows[] = {
        {"<kdicam><a></kdicam>", "Malformed XML in prepareXmlRoot: Error reading end tag. At line 1, col 12"},
        {manyAttributes, "Malformed XML in prepareXmlRoot: More than 64 attributes in one element At line 2, col 3"},
        {nested(256), tooDeep},
        {nested(400000), tooDeep},
        {"<!-- only -->", "Malformed XML: No root element found"},
        {"<a><b><kdicam/></b></a>", "Malformed XML: No <kdicam> element found"},
        {open + "<ToneMapLut cols=\"1\"/>" + close,
         "Could not read attribute rows of ToneMapLut element in Look XML: attribute is missing."},
        {open + "<ToneMapLut rows=\"1\" cols=\"one\"/>" + close,
         "Could not read attribute cols of ToneMapLut element in Look XML: value is not an integer."},
        {open + "<ToneMapLut rows=\"1\" cols=\"4\">1</ToneMapLut>" + close,
         "Value 4 of attribut col of ToneMapLut element is out of range (1,2,3)"},
        {open + "<ToneMapLut rows=\"65536\" cols=\"1\">1</ToneMapLut>" + close,
         "Value 65536 of attribut rows of ToneMapLut element is out of range"},
        {open + "<ToneMapLut rows=\"-1\" cols=\"1\">1</ToneMapLut>" + close,
         "Value -1 of attribut rows of ToneMapLut element is out of range"},
        {open + "<ToneMapLut rows=\"1\" cols=\"1\"><x/></ToneMapLut>" + close,
         "TarvoLookFile::setXML: Could not parse look data"},
        {open + "<SOPNode><Slope>1 <b/> 2 3</Slope></SOPNode>" + close,
         "TarvoLookFile::setXML: Could not parse look data"},
        {open + "<PrinterLight>0.5 0.25</PrinterLight>" + close,
         "unexpected end of stream while trying to read value for printer lights in loop index 2. Text: ' 0.5 "
         "0.25'"},
        {open + "<PrinterLight>0.5 x 1</PrinterLight>" + close, "invalid value for printer lights"},
        {open + "<Saturation></Saturation>" + close, "invalid value for saturation"},
        {open + "<Saturation>abc</Saturation>" + close, "invalid value for saturation"},
        {open + "<SOPNode><Offset>1 2</Offset></SOPNode>" + close,
         "unexpected end of stream while trying to read value for offset"},
        {open + "<SOPNode><Power>1 2 z</Power></SOPNode>" + close, "invalid value for power"},
    };
    for (const Row& row : rows) {
        TarvoLookFile look;
        EXPECT_EQ(look.parseXML(row.xml).message, row.error) << row.xml;
    }
}

TEST(TarvoLookFile, LenientReading) {
    TarvoLookFile look;
    // The <kdicam> element is found below another root, and its unknown children are skipped,
    // leaving the defaults.
    EXPECT_FALSE(look.parseXML("<doc><kdicam><Other/></kdicam></doc>").isError);
    EXPECT_EQ(look.buildXML(), TarvoLookFile().buildXML());

    // The comment inside Slope is skipped and its fourth number ignored; 65535 rows are accepted
    // with only one value given.
    EXPECT_FALSE(look.parseXML("<kdicam><SOPNode><Slope>1.5 <!-- c --> 2 3 4</Slope></SOPNode>"
                               "<ToneMapLut rows=\"65535\" cols=\"1\">7</ToneMapLut></kdicam>")
                     .isError);
    double r, g, b;
    look.getSlope(r, g, b);
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(b, 3.0);
    // entries counts rows: 65535 here.
    EXPECT_EQ(look.getToneMapTable().entries(), 65535u);
    EXPECT_EQ(look.getToneMapTable().value(0, 0), 7);
}

TEST(TarvoLookFile, FailedToneMapChecksKeepRowsAndColsWithTheTable) {
    TarvoLookFile look;
    ASSERT_FALSE(look.setToneMapLut(ramp(8, 1)).isError);
    // Each of these is refused for its rows, its cols or a non-integer value.
    for (const char* bad : {"<ToneMapLut rows=\"65536\" cols=\"3\"/>", "<ToneMapLut rows=\"9\" cols=\"4\"/>",
                            "<ToneMapLut rows=\"9\" cols=\"x\"/>"}) {
        EXPECT_TRUE(look.parseXML(std::string("<kdicam>") + bad + "</kdicam>").isError);
        int rows = 0, cols = 0;
        const unsigned short* values = nullptr;
        look.getToneMapLut(rows, cols, values);
        // The earlier table keeps its own rows and cols after each refusal.
        EXPECT_EQ(rows, 8) << bad;
        EXPECT_EQ(cols, 1) << bad;
        EXPECT_NE(look.buildXML().find("rows=\"8\" cols=\"1\""), std::string::npos);
    }
}

TEST(TarvoLookFile, ValueSetterAndClamps) {
    TarvoLookFile look;
    const unsigned short values[] = {1, 2, 3, 4, 5, 6};
    // Three rows and two columns, given column by column (1 2 3, then 4 5 6), are written row by
    // row as "1 4", "2 5", "3 6".
    ASSERT_FALSE(look.setToneMapLut(values, 3, 2).isError);
    EXPECT_NE(look.buildXML().find("\t1 4\n\t2 5\n\t3 6\n"), std::string::npos);
    // 65536 by 65536 is refused, and the earlier table no longer appears in the XML.
    EXPECT_TRUE(look.setToneMapLut(values, 65536, 65536).isError);
    EXPECT_EQ(look.buildXML().find("ToneMapLut"), std::string::npos);

    look.setPower(0.0, 0.5, 8.0);
    // Each power is inverted, then clamped to [0.25, 4]: 0 goes to 4, 0.5 to 2, and 8 to 1/8,
    // which is raised to 0.25.
    look.clampInvertPower(0.25, 4.0);
    double r, g, b;
    look.getPower(r, g, b);
    EXPECT_EQ(r, 4.0);
    EXPECT_EQ(g, 2.0);
    EXPECT_EQ(b, 0.25);
    look.setSlope(-1, 0.5, 9);
    // Slope is clamped without inversion: -1 goes to 0 and 9 goes to 2.
    look.clampSlope(0, 2);
    look.getSlope(r, g, b);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b, 2.0);
}

TEST(TarvoLookFile, FindElementSearchesDepthFirst) {
    TiXmlDocument doc;
    const TiXmlElement* root = nullptr;
    // prepareXmlRoot parses the text and sets root to its kdicam element.
    ASSERT_FALSE(prepareXmlRoot("<kdicam><a><b><x id=\"1\"/></b></a><c><x id=\"2\"/></c></kdicam>", doc, root,
                                "kdicam")
                     .isError);
    // Depth first: the x under a/b is met before the one under c.
    const TiXmlElement* found = TarvoLookFile::findElement(root, "x");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Attribute("id"), "1");
    EXPECT_EQ(TarvoLookFile::findElement(root, "none"), nullptr);
}

}  // namespace tarvo_look_file_test
}  // namespace
