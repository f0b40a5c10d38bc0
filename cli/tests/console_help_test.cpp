/*
 * Checks the texts the console help functions print, each captured in a string stream. The usage
 * block is compared with a golden file; the colour space, CDL and version lines are checked word
 * for word. The tests also check how names are aligned in the LUT format listing, how the help
 * screen begins and ends and which sections it has, and how the item list prints a small
 * catalogue. The colour spaces come from a default MetaDataExtractor and the options from
 * makeOptionTable.
 */
#include "cli/console_help.h"

#include "cli/option_table.h"
#include "extraction/metadata_extractor.h"
#include "lut/lut_formats.h"
#include "testing/support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// getline splits on '\n' and adds no empty element for a final newline: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST(ConsoleHelp, UsageBlockMatchesReference) {
    std::ostringstream out;
    printUsage(out, "ferrule_cmd", makeOptionTable());
    // FERRULE_TEST_DATA_DIR is a string literal; placing it next to "/usage.txt" joins the two
    // into one path.
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/usage.txt", out.str());
}

TEST(ConsoleHelp, ShortListingsAndVersion) {
    MetaDataExtractor extractor;
    std::ostringstream colorSpaces, withCdl, version;
    printColorSpaceOptions(colorSpaces, extractor);
    printWithCdlOptions(withCdl);
    printVersion(version);
    EXPECT_EQ(colorSpaces.str(),
              "--- COLORSPACE options ---\n"
              "\tP3-D60 P3-D65 P3-DCI REC-2020 REC-2100-HLG REC-2100-PQ REC-709 \n");
    EXPECT_EQ(withCdl.str(), "--- WITHCDL options ---\n\ttrue false\n");
    EXPECT_EQ(version.str(), "Version 4.4.0.0 \n");
}

TEST(ConsoleHelp, LutFormatListingAlignsNamesExtensionsAndMeshPoints) {
    std::ostringstream out;
    printLutFormatOptions(out);
    const auto listed = lines(out.str());
    const auto names = getLutFormatPresentationNames();
    // One heading line, then one line per format name, in the same order as
    // getLutFormatPresentationNames.
    ASSERT_EQ(listed.size(), names.size() + 1);
    EXPECT_EQ(listed[0], "--- LUT format NAME, EXTENSION and MESHPOINTS options --- ");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& line = listed[i + 1];
        // Names are right-aligned in a field at least 25 wide, and longer names are not cut. Each
        // is followed by two spaces. "Iridas" has 6 characters, so it gets 19 leading spaces,
        // which matches the literal below.
        const std::size_t width = std::max<std::size_t>(25, names[i].size());
        EXPECT_EQ(line.substr(0, width + 2),
                  std::string(width - names[i].size(), ' ') + names[i] + "  ");
    }
    EXPECT_TRUE(std::find(listed.begin(), listed.end(),
                     "                   Iridas  (.cube)  16 17 32 33 64 65") != listed.end());
}

TEST(ConsoleHelp, HelpScreenEndsWithAnEmptyLine) {
    MetaDataExtractor extractor;
    std::ostringstream out;
    printHelpScreen(out, "prog", makeOptionTable(), extractor);
    const std::string text = out.str();
    // rfind with start position 0 can match only at 0, so this is a starts-with test.
    EXPECT_EQ(text.rfind("prog: Exporting metadata from KELMRAW, DPX, Quicktime, OpenEXR, and MXF\n", 0), 0u);
    EXPECT_NE(text.find("\n\n--- LUT format NAME"), std::string::npos);
    EXPECT_NE(text.find("\n\n--- COLORSPACE options ---\n"), std::string::npos);
    const std::string ending = "\n\n--- WITHCDL options ---\n\ttrue false\n\n";
    // Without this check, size() minus ending.size() would wrap around, and substr would throw
    // std::out_of_range instead of failing the test.
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST(ConsoleHelp, ItemListShowsThemesAndEntries) {
    // Two themes. The second has no entries, and the expected text still gives it its heading line
    // and a blank line.
    MetaData catalogue(2);
    catalogue[0].name = "Clip Information";
    catalogue[0].entries = {MetaDataEntry("Reel", "", "", "", {}), MetaDataEntry("Take", "", "", "", {})};
    catalogue[1].name = "Empty";
    std::ostringstream out;
    printItemList(out, catalogue);
    // Each theme prints as a blank line, then " Name:", then each entry indented by four spaces.
    // The output ends with one more blank line.
    EXPECT_EQ(out.str(), "\n Clip Information:\n    Reel\n    Take\n\n Empty:\n\n");
}

}  // namespace
