/*
 * Compares MetaDataExtractor's internal and public catalogues against lines read from a data file,
 * and checks the values of a few specific entries. It also checks queryStripSet: its result,
 * passed through makeStripSet and stripThemes, must leave only what was queried in a sample frame,
 * and must mirror the catalogue minus the queried names.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/selection_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per theme ("name | attributes") and per entry ("  name | attributes").
std::string describe(const MetaData& catalogue) {
    // Joins the pairs as key=value with single spaces, in the map's iteration order, with no space
    // before the first pair.
    auto attributes = [](const MetaDataAttributes& map) {
        std::string text;
        for (const auto& [key, value] : map) text += (text.empty() ? "" : " ") + key + "=" + value;
        return text;
    };
    std::string lines;
    for (const MetaDataTheme& theme : catalogue) {
        lines += theme.name + " | " + attributes(theme.attributes) + "\n";
        for (const MetaDataEntry& entry : theme.entries)
            lines += "  " + entry.name + " | " + attributes(entry.attributes) + "\n";
    }
    return lines;
}

// The expected catalogue, kept as "name | internal | attributes" lines with entries
// indented; attributes in key order.
std::string expected(bool includeInternal) {
    std::ifstream in(FERRULE_TEST_DATA_DIR "/catalogue.txt");
    EXPECT_TRUE(in.good());
    std::string lines;
    bool internalTheme = false;
    for (std::string line; std::getline(in, line);) {
        // For an empty line, line[0] reads the terminating '\0', which is not a space, so that
        // line is taken as a theme.
        const bool isTheme = line[0] != ' ';
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '|');) {
            // Trims spaces at both ends. A field of spaces only becomes empty: find_first_not_of
            // returns npos, the first erase clears the field, and npos + 1 wraps to 0.
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
        }
        // Pads missing fields with empty strings, so a line "Reel" with no separators gives the
        // name "Reel", is not internal and has no attributes.
        fields.resize(3);
        const bool internal = fields[1] == "internal";
        // The theme's internal flag carries over to the entry lines below it, until the next theme
        // line.
        if (isTheme) internalTheme = internal;
        // When internals are excluded, an entry is skipped if it is marked internal itself or if
        // its theme is.
        if (!includeInternal && (internalTheme || internal)) continue;
        std::string attributes = fields[2];
        // The file lists TARVO first; the attribute map orders its keys.
        const auto melda = attributes.find("MELDA_SUPPORT");
        if (melda != std::string::npos)
            attributes = attributes.substr(melda) + " " + attributes.substr(0, melda - 1);
        lines += (isTheme ? "" : "  ") + fields[0] + " | " + attributes + "\n";
    }
    return lines;
}

TEST(CatalogueTest, InternalAndPublicCatalogues) {
    const MetaData internal = MetaDataExtractor::getCatalogue(true);
    const MetaData publicOnly = MetaDataExtractor::getCatalogue(false);
    EXPECT_EQ(describe(internal), expected(true));
    EXPECT_EQ(describe(publicOnly), expected(false));

    // The two catalogues differ by 3 themes (13 - 10) and 130 entries (348 - 218), all present
    // only in the internal catalogue.
    std::size_t entries = 0;
    for (const auto& theme : publicOnly) entries += theme.entries.size();
    EXPECT_EQ(publicOnly.size(), 10u);
    EXPECT_EQ(entries, 218u);
    entries = 0;
    for (const auto& theme : internal) entries += theme.entries.size();
    EXPECT_EQ(internal.size(), 13u);
    EXPECT_EQ(entries, 348u);
}

TEST(CatalogueTest, OwnEntriesAreEmptyAndNothingCarriesHex) {
    for (const MetaDataTheme& theme : MetaDataExtractor::getCatalogue(true)) {
        for (const MetaDataEntry& entry : theme.entries) {
            // No entry in the internal catalogue may carry a "Hex" attribute.
            EXPECT_FALSE(entry.attributes.contains("Hex")) << entry.name;
            if (entry.name == "Recording Codec") {
                EXPECT_EQ(entry.value, "--");
            } else if (entry.name == "WB Tracking" || entry.name == "Video Knee" ||
                       entry.name == "Bluetooth" || entry.name == "Generated TC") {
                EXPECT_EQ(entry.value, "") << entry.name;
            }
        }
    }
}

// Every entry gets the value "v" and no attributes, so describe() output depends only on theme and
// entry names.
MetaDataTheme namedTheme(const std::string& name, const std::vector<std::string>& entries) {
    MetaDataTheme t;
    t.name = name;
    for (const auto& e : entries) t.entries.emplace_back(e, "v", "", "", MetaDataAttributes{});
    return t;
}

// A raw frame reduced to a few entries of interest.
std::vector<MetaDataTheme> frame() {
    // "Master TC" appears under two themes, so a single queried name keeps it in both.
    return {
        namedTheme("Time Code", {"Master TC"}),
        namedTheme("Clip Information", {"Reel", "Scene"}),
        namedTheme("Camera Device Information", {"Master TC", "User Date"}),
        namedTheme("Image Content Information", {"White Balance", "Look Live Grading Flags"}),
        namedTheme("VFX Information", {"Camera Tilt", "Partner Camera ID"}),
        namedTheme("Root Information", {"Magic Number", "Byte Order", "Header Size", "Version Number"}),
    };
}

struct QueryCase {
    const char* what;
    std::set<std::string> queried;
    std::vector<MetaDataTheme> kept;
};

TEST(CatalogueTest, QueryStripSetKeepsOnlyWhatWasAsked) {
    // Matching is case-sensitive: querying "reel" does not keep "Reel". Entries kept when nothing
    // is queried are the ones the removal set does not list.
    const QueryCase cases[] = {
        {"nothing queried",
         {},
         {namedTheme("Time Code", {"Master TC"}), namedTheme("Camera Device Information", {"User Date"}),
          namedTheme("VFX Information", {"Partner Camera ID"})}},
        {"names match exactly",
         {"reel", "Look Live Grading Flags", "Master TC"},
         {namedTheme("Time Code", {"Master TC"}), namedTheme("Camera Device Information", {"Master TC", "User Date"}),
          namedTheme("Image Content Information", {"Look Live Grading Flags"}),
          namedTheme("VFX Information", {"Partner Camera ID"})}},
        {"a fully queried theme stays whole",
         {"Reel", "Magic Number", "Byte Order", "Header Size", "Version Number", "Generated TC",
          "Recording Flags"},
         {namedTheme("Time Code", {"Master TC"}), namedTheme("Clip Information", {"Reel"}),
          namedTheme("Camera Device Information", {"User Date"}), namedTheme("VFX Information", {"Partner Camera ID"}),
          namedTheme("Root Information", {"Magic Number", "Byte Order", "Header Size", "Version Number"})}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // queryStripSet returns what to remove, not what to keep. makeStripSet and stripThemes
        // then apply it to a fresh copy of the frame for each case.
        const MetaData removal = MetaDataExtractor::queryStripSet(c.queried);
        std::vector<MetaDataTheme> themes = frame();
        std::string first, last;
        stripThemes(makeStripSet(removal), themes, first, last);
        EXPECT_EQ(describe(themes), describe(c.kept));
    }
}

TEST(CatalogueTest, QueryStripSetListsTheCatalogueLessTheQueriedNames) {
    const MetaData removal = MetaDataExtractor::queryStripSet({"Reel", "Camera Tilt"});
    const MetaData catalogue = MetaDataExtractor::getCatalogue(true);
    // The removal set has one theme per catalogue theme, and the loop compares them by index.
    ASSERT_EQ(removal.size(), catalogue.size());
    for (std::size_t i = 0; i < removal.size(); ++i) {
        std::vector<std::string> names, expectedNames;
        for (const auto& e : removal[i].entries) names.push_back(e.name);
        for (const auto& e : catalogue[i].entries)
            if (e.name != "Reel" && e.name != "Camera Tilt") expectedNames.push_back(e.name);
        // The removal set's "Image Content Information" lists "Look Live Grading Flags" after the
        // catalogue's own entries.
        if (catalogue[i].name == "Image Content Information")
            expectedNames.push_back("Look Live Grading Flags");
        EXPECT_EQ(names, expectedNames) << catalogue[i].name;
    }
}

}  // namespace
