/*
 * Parses each built-in selection XML and compares its per-theme entry counts, in order. It also
 * checks that no theme lists an entry name twice, spot-checks entries that differ between related
 * sets, and strips sample themes with the all-metadata set. A theme listed with no entries removes
 * that whole theme, whatever the theme holds.
 */
#include "extraction/builtin_selection_sets.h"

#include "extraction/selection_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Shape = std::vector<std::pair<std::string, std::size_t>>;

SelectionSet parse(const char* xml) {
    bool ok = false;
    // Any diagnostic from the reader must be level 1, and its text is printed when it is not. The
    // test also fails if ok comes back false.
    SelectionSet set = readSelectionXml(xml, false, ok, [](int32_t level, const std::string& text) {
        EXPECT_EQ(level, 1) << text;
    });
    EXPECT_TRUE(ok);
    return set;
}

// The list keeps set order, so comparing shapes checks theme order and duplicate theme names as
// well as counts.
Shape shapeOf(const SelectionSet& set) {
    Shape shape;
    for (const auto& theme : set) shape.emplace_back(theme.name, theme.entries.size());
    return shape;
}

// Searches every theme with a matching name, not just the first, and compares entry names exactly.
bool lists(const SelectionSet& set, const std::string& themeName, const std::string& entry) {
    for (const auto& theme : set) {
        if (theme.name != themeName) continue;
        for (const auto& e : theme.entries) {
            if (e.name == entry) return true;
        }
    }
    return false;
}

TEST(BuiltinSelectionSetsTest, ThemesAndEntryCounts) {
    // The zero counts, for example "Root Information" in the all set, are themes listed without
    // entries. The last test below shows that such themes are removed whole.
    const std::pair<const char*, Shape> cases[] = {
        {allMetadataStripSetXml,
         {{"Camera Device Information", 50}, {"Clip Information", 1}, {"Image Content Information", 16},
          {"Image Data Information", 10}, {"Lens Information", 7}, {"Lens Converter Information", 1},
          {"Root Information", 0}, {"Sound Information", 12}, {"Camera Information", 0},
          {"VFX Information", 7}, {"Frame Line Information", 13}, {"Noise Reduction Information", 1},
          {"Time Code", 1}}},
        {basicMetadataStripSetXml,
         {{"Camera Device Information", 59}, {"Clip Information", 1}, {"Image Content Information", 22},
          {"Image Data Information", 14}, {"Lens Information", 28}, {"Root Information", 0},
          {"Sound Information", 12}, {"Camera Information", 0}, {"VFX Information", 9},
          {"Frame Line Information", 13}, {"Noise Reduction Information", 1}, {"Time Code", 1}}},
        {unwantedForMeldaStripSetXml,
         {{"Camera Device Information", 10}, {"Clip Information", 1}, {"Image Content Information", 25},
          {"Image Data Information", 8}, {"Lens Information", 20}, {"Sound Information", 1},
          {"VFX Information", 2}}},
        {unwantedForTarvoDuvoStripSetXml,
         {{"Camera Device Information", 9}, {"Clip Information", 1}, {"Image Content Information", 20},
          {"Lens Information", 20}, {"Sound Information", 14}, {"VFX Information", 2},
          {"Frame Line Information", 19}}},
    };
    for (const auto& [xml, shape] : cases) {
        const SelectionSet set = parse(xml);
        EXPECT_EQ(shapeOf(set), shape);
        for (const auto& theme : set) {
            std::vector<std::string> names;
            for (const auto& e : theme.entries) names.push_back(e.name);
            // Sorting puts equal names next to each other, so adjacent_find returning end() means
            // the theme has no duplicate entry name.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << theme.name;
        }
    }
}

TEST(BuiltinSelectionSetsTest, DifferencesBetweenRelatedSets) {
    const SelectionSet all = parse(allMetadataStripSetXml);
    const SelectionSet basic = parse(basicMetadataStripSetXml);
    const SelectionSet melda = parse(unwantedForMeldaStripSetXml);
    const SelectionSet tarvo = parse(unwantedForTarvoDuvoStripSetXml);
    // Holds the set by reference. The four parsed sets are locals that outlive the cases array.
    struct Listing {
        const SelectionSet& set;
        const char* theme;
        const char* entry;
        bool listed;
    };
    // Most rows come in pairs: the same theme and entry is listed in one set and absent from a
    // related one. An example is Video Flags, which is in the all set and not in the basic set.
    const Listing cases[] = {
        {all, "Image Content Information", "Video Flags", true},
        {basic, "Image Content Information", "Video Flags", false},
        {basic, "Lens Information", "Lens Linear Iris", true},
        {all, "Lens Information", "Lens Linear Iris", false},
        {basic, "Lens Information", "Wqn Lag Value", true},
        {basic, "Camera Device Information", "Master TC", false},
        {basic, "Camera Device Information", "Master TC Frame Count", true},
        {melda, "Camera Device Information", "Recorder Type", true},
        {tarvo, "Camera Device Information", "Recorder Type", false},
        {melda, "Image Content Information", "WB Factor G", true},
        {tarvo, "Image Content Information", "WB Factor G", false},
        {tarvo, "Image Content Information", "Video Slope Blue", true},
        {tarvo, "Sound Information", "Channel 5 Input", true},
        {tarvo, "Frame Line Information", "Frame Line 2C Height", true},
        {tarvo, "Frame Line Information", "Frame Line 1A Height", false},
    };
    for (const Listing& c : cases) {
        EXPECT_EQ(lists(c.set, c.theme, c.entry), c.listed) << c.theme << " / " << c.entry;
    }
}

TEST(BuiltinSelectionSetsTest, AllSetRemovesWholeThemesWhateverTheyHold) {
    // There are three themes, two of which have zero entries in the all set. The Lens Converter
    // theme has two entries.
    std::vector<MetaDataTheme> themes(3);
    themes[0].name = "Root Information";
    themes[0].entries.emplace_back("Magic Number", "KELM", "", "", MetaDataAttributes{});
    themes[1].name = "Lens Converter Information";
    themes[1].entries.emplace_back("Valid LensConverterInformation", "1", "", "", MetaDataAttributes{});
    themes[1].entries.emplace_back("Converter Model", "X", "", "", MetaDataAttributes{});
    themes[2].name = "Camera Information";
    themes[2].entries.emplace_back("Sensor Temp", "30", "", "", MetaDataAttributes{});
    std::string first, last;
    // Root and Camera Information are dropped whole even though they hold entries. From Lens
    // Converter, only "Valid LensConverterInformation" is removed, leaving "Converter Model" as
    // its single entry. The first and last strings are filled by stripThemes but are not checked
    // here.
    stripThemes(makeStripSet(parse(allMetadataStripSetXml)), themes, first, last);
    ASSERT_EQ(themes.size(), 1u);
    EXPECT_EQ(themes[0].name, "Lens Converter Information");
    ASSERT_EQ(themes[0].entries.size(), 1u);
    EXPECT_EQ(themes[0].entries[0].name, "Converter Model");
}

}  // namespace
