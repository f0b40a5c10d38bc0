/*
 * Tests how selection XML becomes a SelectionSet and how that set strips metadata themes from a
 * frame. readSelectionXml parses text or a file into themes in document order, and reports through
 * a callback and an ok flag: level 1 for each theme kept, level 4 for a refusal. makeStripSet
 * turns the set into a map from theme name to entry names, and stripThemes and StripPlan use it to
 * remove entries or whole themes while moving the first and last border names inward. The last
 * tests drive the same steps through ExtractorSpy, which registers named sets and sends log lines
 * to its logSignal.
 */
#include "extraction/selection_set.h"
#include "extraction/tests/extractor_spy.h"

#include "extraction/metadata_extractor.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Messages = std::vector<std::pair<int32_t, std::string>>;

// Collects every (level, text) callback call into messages in call order, so a test can compare
// the whole log at once; ok is set by readSelectionXml itself.
SelectionSet read(const std::string& textOrPath, bool isFile, bool& ok, Messages& messages) {
    return readSelectionXml(textOrPath, isFile, ok, [&](int32_t level, const std::string& text) {
        messages.emplace_back(level, text);
    });
}

// Each entry gets the given name, the value "v" and empty remaining fields, so comparisons between
// built themes rest on names and their order.
MetaDataTheme theme(const std::string& name, const std::vector<std::string>& entries) {
    MetaDataTheme t;
    t.name = name;
    for (const auto& e : entries) t.entries.emplace_back(e, "v", "", "", MetaDataAttributes{});
    return t;
}

std::vector<std::string> entryNames(const MetaDataTheme& t) {
    std::vector<std::string> names;
    for (const auto& e : t.entries) names.push_back(e.name);
    return names;
}

std::vector<std::string> themeNames(const std::vector<MetaDataTheme>& themes) {
    std::vector<std::string> names;
    for (const auto& t : themes) names.push_back(t.name);
    return names;
}

// Only MetaDataTheme elements inside the first MetaDataStripSet count, so "Second set" is absent.
// Names are trimmed of spaces and tabs, entries without a name are dropped, and a theme without a
// name is dropped with its "lost" entry. Duplicate theme names stay in the set, and each kept
// theme logs one level-1 line.
TEST(SelectionSetTest, ReadsThemesAndEntriesInDocumentOrder) {
    const std::string xml = R"(<?xml version="1.0"?>
<Anything>
  <!-- a comment -->
  <Other name="ignored"/>
  <MetaDataStripSet>
    <MetaDataTheme name= "  Lens Information	">
      <MetaDataEntry name = " IR Filter "/>
      <MetaDataEntry/>
      <Other name="x"/>
      <MetaDataEntry name="UV Filter"></MetaDataEntry>
    </MetaDataTheme>
    <MetaDataTheme><MetaDataEntry name="lost"/></MetaDataTheme>
    <MetaDataTheme name="Root Information"/>
    <MetaDataTheme name="Lens Information"><MetaDataEntry name="Lens Iris"/></MetaDataTheme>
  </MetaDataStripSet>
  <MetaDataStripSet>
    <MetaDataTheme name="Second set"/>
  </MetaDataStripSet>
</Anything>)";
    bool ok = false;
    Messages messages;
    SelectionSet set = read(xml, false, ok, messages);
    EXPECT_TRUE(ok);
    // ASSERT because the lines below index set[0] and set[1].
    ASSERT_EQ(themeNames(set),
              (std::vector<std::string>{"Lens Information", "Root Information", "Lens Information"}));
    EXPECT_EQ(entryNames(set[0]), (std::vector<std::string>{"IR Filter", "UV Filter"}));
    EXPECT_TRUE(set[1].entries.empty());
    // A parsed entry has an empty value, unlike the "v" entries that theme() builds.
    EXPECT_EQ(set[0].entries[0], MetaDataEntry("IR Filter", "", "", "", {}));
    EXPECT_EQ(messages, (Messages{{1, "\tPreparing metadata group ... Lens Information\n"},
                                  {1, "\tPreparing metadata group ... Root Information\n"},
                                  {1, "\tPreparing metadata group ... Lens Information\n"}}));
}

// Every case must give an empty set, a cleared ok flag and exactly one level-4 message. Parse
// failures quote the input and add "Desc: <error> Row: n", while well-formed XML that is not a
// selection gets its own wording.
TEST(SelectionSetTest, RefusesWhatIsNotASelection) {
    // 100000 '<' characters, none forming a complete tag, are still expected to trip the 8192-tag
    // limit on row 1.
    const std::string deep = std::string(100000, '<');
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "<a>";
    // The parser compares each attribute of an element with every earlier one.
    std::string manyAttributes = "<MetaData>\n<MetaDataStripSet";
    // 65 attributes is one past the 64 allowed; the element sits on row 2 because it follows the
    // newline.
    for (int i = 0; i < 65; ++i) manyAttributes += " a" + std::to_string(i) + "='v'";
    manyAttributes += "/></MetaData>";
    // Nesting within the tag limit but past what the XML parser may recurse into.
    std::string tooDeep = "<MetaData>\n<MetaDataStripSet>\n";
    // 300 open tags sit on row 3 and pass 256 levels, while the 302 tags in all stay under 8192,
    // so the depth limit is what is hit.
    for (int i = 0; i < 300; ++i) tooDeep += "<a>";
    const std::pair<std::string, std::string> cases[] = {
        {"<MetaData><MetaDataStripSet></MetaData>",
         "Failed to parse Custom Metadata XML: <MetaData><MetaDataStripSet></MetaData>\n"
         "Desc: Error reading end tag. Row: 1\n"},
        {"", "Failed to parse Custom Metadata XML: \nDesc: Error document empty. Row: 0\n"},
        {"<!-- only a comment -->",
         "Missing root element. Likely not a Custom Metadata XML: <!-- only a comment -->\n"},
        {"<MetaData>\n  <MetaDataTheme name=\"x\"/>\n</MetaData>",
         "Not a Custom Metadata XML: <MetaData>\n  <MetaDataTheme name=\"x\"/>\n</MetaData>\n"},
        {"\n\n" + nested,
         "Failed to parse Custom Metadata XML: \n\n" + nested + "\nDesc: More than 8192 tags Row: 3\n"},
        {deep, "Failed to parse Custom Metadata XML: " + deep + "\nDesc: More than 8192 tags Row: 1\n"},
        {manyAttributes, "Failed to parse Custom Metadata XML: " + manyAttributes +
                             "\nDesc: More than 64 attributes in one element Row: 2\n"},
        {tooDeep,
         "Failed to parse Custom Metadata XML: " + tooDeep + "\nDesc: Elements nested deeper than 256 levels Row: 3\n"},
    };
    for (const auto& [xml, message] : cases) {
        SCOPED_TRACE(xml.substr(0, 60));
        // ok starts true so that the test sees the reader clear it.
        bool ok = true;
        Messages messages;
        EXPECT_TRUE(read(xml, false, ok, messages).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages, (Messages{{4, message}}));
    }
}

// With isFile true the string is a path: failure messages quote the path instead of the content,
// and rows count the file's lines, CRLF included.
TEST(SelectionSetTest, ReadsFiles) {
    fixtures::TempDir dir;
    const std::string good = dir.file("good.xml");
    const std::string text =
        "<MetaData>\r\n<MetaDataStripSet>\r\n<MetaDataTheme name=\"Clip Information\">\r\n"
        "<MetaDataEntry name=\"Reel\"/>\r\n</MetaDataTheme>\r\n</MetaDataStripSet>\r\n</MetaData>\r\n";
    // writeFile takes bytes, hence the cast of the string's characters.
    fixtures::writeFile(good, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const std::string broken = dir.file("broken.xml");
    // MetaDataStripSet is never closed; </MetaData> is on row 4 because the blank line counts.
    const std::string brokenText = "<MetaData>\r\n\r\n<MetaDataStripSet>\r\n</MetaData>\r\n";
    fixtures::writeFile(broken, {reinterpret_cast<const uint8_t*>(brokenText.data()), brokenText.size()});

    bool ok = false;
    Messages messages;
    SelectionSet set = read(good, true, ok, messages);
    EXPECT_TRUE(ok);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].name, "Clip Information");
    EXPECT_EQ(entryNames(set[0]), std::vector<std::string>{"Reel"});

    // The kept file of a theme element with 1,000 attributes.
    const std::string bomb = FERRULE_TEST_DATA_DIR "/selection_attribute_bomb.xml";
    // A missing file and a directory both fail at open, before any row, so they report row 0.
    const std::pair<std::string, std::string> failures[] = {
        {dir.file("missing.xml"), "Desc: Failed to open file Row: 0\n"},
        {dir.path(), "Desc: Failed to open file Row: 0\n"},
        {broken, "Desc: Error reading end tag. Row: 4\n"},
        {bomb, "Desc: More than 64 attributes in one element Row: 2\n"},
    };
    for (const auto& [path, tail] : failures) {
        SCOPED_TRACE(path);
        // messages is reused across cases, so it is emptied first to keep exactly one message per
        // case.
        messages.clear();
        EXPECT_TRUE(read(path, true, ok, messages).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages, (Messages{{4, "Failed to parse Custom Metadata XML: " + path + "\n" + tail}}));
    }
}

// 16 MiB plus one byte is 16777217 bytes, one past the 16777216 limit, so the file is refused at
// row 0 before parsing.
TEST(SelectionSetTest, RefusesOversizedFiles) {
    fixtures::TempDir dir;
    const std::string path = dir.file("big.xml");
    std::vector<uint8_t> bytes(16u * 1024u * 1024u + 1u, ' ');
    fixtures::writeFile(path, bytes);
    bool ok = true;
    Messages messages;
    EXPECT_TRUE(read(path, true, ok, messages).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages, (Messages{{4, "Failed to parse Custom Metadata XML: " + path +
                                          "\nDesc: File larger than 16777216 bytes Row: 0\n"}}));
}

// A later theme with the same name is ignored rather than merged, so only "IR Filter" is listed.
TEST(SelectionSetTest, FirstOccurrenceOfAThemeWins) {
    const StripSet strip =
        makeStripSet({theme("Lens Information", {"IR Filter"}), theme("Lens Information", {"UV Filter"})});
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip.at("Lens Information"), (std::set<std::string, std::less<>>{"IR Filter"}));
}

// what labels the trace, set is the selection to apply, themes is the frame before stripping and
// expected is the frame after.
struct StripCase {
    const char* what;
    SelectionSet set;
    std::vector<MetaDataTheme> themes;
    std::vector<MetaDataTheme> expected;
};

// A theme listed with no entries removes every theme of that name. Listed entries that are absent
// are ignored, a theme left with no entries goes, names must match exactly in case and spacing,
// and every entry with a listed name goes, duplicates included.
TEST(SelectionSetTest, StripThemes) {
    const MetaDataTheme lens = theme("Lens Information", {"Lens Iris", "IR Filter", "UV Filter"});
    const MetaDataTheme root = theme("Root Information", {"Magic Number"});
    const MetaDataTheme clip = theme("Clip Information", {"Reel", "Scene"});
    const StripCase cases[] = {
        {"empty set strips nothing", {}, {lens, root}, {lens, root}},
        {"theme without entries goes whole", {theme("Root Information", {})}, {root, lens, root, clip},
         {lens, clip}},
        {"listed entries go", {theme("Lens Information", {"IR Filter", "UV Filter", "Absent"})},
         {lens, clip}, {theme("Lens Information", {"Lens Iris"}), clip}},
        {"theme left empty goes", {theme("Clip Information", {"Reel", "Scene"})}, {clip, lens, clip},
         {lens}},
        {"names match exactly", {theme("Lens Information", {"ir filter", "UV Filter "}),
                                 theme("clip information", {})},
         {lens, clip}, {lens, clip}},
        {"every entry of that name", {theme("Lens Information", {"Lens Iris"})},
         {theme("Lens Information", {"Lens Iris", "Lens Iris", "IR Filter"})},
         {theme("Lens Information", {"IR Filter"})}},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MetaDataTheme> themes = c.themes;
        // These borders name no entry, and this test checks only the themes.
        std::string first = "x", last = "y";
        stripThemes(makeStripSet(c.set), themes, first, last);
        EXPECT_EQ(themes, c.expected);
    }
}

struct BorderCase {
    std::vector<std::string> removed;
    std::string first, last;  // expected borders
};

// A removed border moves to the nearest surviving entry inward: first forward, last backward.
// Removing "Lens Focus Distance" and "Lens Focal Length" moves first past both to "Lens Iris".
// When no survivor lies inward, as for last after the first five entries go, the border stays
// where it was.
TEST(SelectionSetTest, StrippedBordersMoveInward) {
    const MetaDataTheme lens = theme("Lens Information", {"Lens Model", "Lens Focus Distance",
                                                          "Lens Focal Length", "Lens Iris",
                                                          "Lens Linear Iris", "ND Filter Type"});
    const BorderCase cases[] = {
        {{"Lens Model"}, "Lens Focus Distance", "Lens Linear Iris"},
        {{"Lens Linear Iris"}, "Lens Focus Distance", "Lens Iris"},
        {{"Lens Focus Distance"}, "Lens Focal Length", "Lens Linear Iris"},
        {{"Lens Focus Distance", "Lens Focal Length"}, "Lens Iris", "Lens Linear Iris"},
        {{"Lens Iris", "Lens Linear Iris"}, "Lens Focus Distance", "Lens Focal Length"},
        {{"Lens Model", "Lens Focus Distance", "Lens Focal Length", "Lens Iris", "Lens Linear Iris"},
         "ND Filter Type", "Lens Linear Iris"},
    };
    for (const BorderCase& c : cases) {
        std::vector<MetaDataTheme> themes{lens};
        std::string first = "Lens Focus Distance", last = "Lens Linear Iris";
        stripThemes(makeStripSet({theme("Lens Information", c.removed)}), themes, first, last);
        EXPECT_EQ(first, c.first) << c.removed.size();
        EXPECT_EQ(last, c.last) << c.removed.size();
    }
}

// With every entry removed no survivor exists in either direction, so both borders keep their
// values even though the theme itself is gone.
TEST(SelectionSetTest, RemovedFirstEntryLeavesTheLastBorderAndTheLastEntryTheFirstBorder) {
    std::vector<MetaDataTheme> themes{theme("Lens Information", {"A", "B"})};
    std::string first = "B", last = "A";
    stripThemes(makeStripSet({theme("Lens Information", {"A", "B"})}), themes, first, last);
    EXPECT_TRUE(themes.empty());
    EXPECT_EQ(first, "B");
    EXPECT_EQ(last, "A");
}

// A plan strips frame after frame as stripThemes does, also when a theme's layout changes
// from frame to frame, comes back, or when there are more layouts than the plan keeps.
TEST(SelectionSetTest, StripPlanStripsAsStripThemes) {
    // Each entry's value becomes its index, so entries sharing a name or moved to another place
    // compare unequal and the comparison sees exactly which entry was removed.
    auto numbered = [](MetaDataTheme t) {
        for (std::size_t i = 0; i < t.entries.size(); ++i) t.entries[i].value = std::to_string(i);
        return t;
    };
    auto lens = [&](const std::vector<std::string>& names) { return numbered(theme("Lens Information", names)); };
    const MetaDataTheme root = theme("Root Information", {"Magic Number"});
    const MetaDataTheme clip = numbered(theme("Clip Information", {"Reel", "Scene", "Take"}));
    const std::vector<std::vector<MetaDataTheme>> frames = {
        {lens({"Lens Focus Distance", "IR Filter", "Lens Iris", "Lens Linear Iris"}), root, clip},
        {lens({"IR Filter", "Lens Focus Distance", "Lens Linear Iris"})},
        {root, lens({"Lens Focus Distance", "Lens Iris", "Lens Iris", "Lens Linear Iris"}), clip},
        {lens({"Lens Focus Distance", "UV Filter", "Lens Linear Iris", "IR Filter"})},
        {lens({"Lens Linear Iris", "Lens Iris", "Lens Focus Distance", "Lens Model"}), clip},
        {lens({}), numbered(theme("Clip Information", {"Reel", "Scene"}))},
        {lens({"Lens Iris", "IR Filter"}), clip, root},
        // Names as long as a listed theme's, at the places where the listed themes stood.
        {theme("Lens Informatiom", {"IR Filter", "Lens Iris"}), root, theme("Clip Informatiom", {"Reel"})},
        {clip, lens({"Lens Iris", "Lens Model"}), theme("Root Informatiom", {"Magic Number"})},
    };
    const StripSet set = makeStripSet({theme("Lens Information", {"IR Filter", "Lens Iris", "Lens Focus Distance"}),
                                       theme("Root Information", {}), theme("Clip Information", {"Reel", "Scene"})});
    // One plan is reused for every frame, while stripThemes serves as the reference; each keeps
    // its own borders, carried from frame to frame.
    StripPlan plan(set);
    std::string first = "Lens Focus Distance", last = "Lens Linear Iris";
    std::string planFirst = first, planLast = last;
    // Every frame after every other, twice over.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            for (std::size_t j = 0; j < frames.size(); ++j) {
                // Visits frame i and then frame j for every pair, so each layout follows every
                // other: 9 frames give 81 pairs, 2 strips each, 2 rounds, 324 strips.
                for (std::size_t k : {i, j}) {
                    SCOPED_TRACE(testing::Message() << "round " << round << " frame " << k);
                    std::vector<MetaDataTheme> expected = frames[k];
                    stripThemes(set, expected, first, last);
                    std::vector<MetaDataTheme> themes = frames[k];
                    plan.strip(themes, planFirst, planLast);
                    // ASSERT stops at the first divergence, since the borders carry on into the
                    // following frames.
                    ASSERT_EQ(themes, expected);
                    ASSERT_EQ(planFirst, first);
                    ASSERT_EQ(planLast, last);
                }
            }
        }
    }
}

using Registry = ExtractorSpy;

TEST(SelectionSetTest, RegisteredSets) {
    Registry e;
    const SelectionSet a{theme("Clip Information", {"Reel"})};
    const SelectionSet b{theme("Clip Information", {"Scene"})};
    e.addSelectionSet("Primary", a);
    e.addSelectionSet("Primary", b);
    // The second add under "Primary" leaves the first set in place.
    EXPECT_EQ(e.getSelectionSet("Primary"), a);
    EXPECT_TRUE(e.getSelectionSet("Custom").empty());

    const MetaDataTheme clip = theme("Clip Information", {"Reel", "Scene"});
    std::vector<MetaDataTheme> themes{clip};
    e.applySelectionSet(themes, "Primary");
    // Set a lists "Reel", so only "Scene" survives.
    EXPECT_EQ(entryNames(themes[0]), std::vector<std::string>{"Scene"});

    // An owner's own strip set is replaced by the next named set, also by one not registered.
    e.setStripSet({theme("Clip Information", {})});
    themes = {clip};
    e.applySelectionSet(themes, "Custom");
    // After "Custom", which is unregistered, nothing is stripped, not even by the set from
    // setStripSet.
    EXPECT_EQ(themes, std::vector<MetaDataTheme>{clip});

    e.removeSelectionSet("Primary");
    // Removing a name that is no longer registered is accepted.
    e.removeSelectionSet("Primary");
    EXPECT_TRUE(e.getSelectionSet("Primary").empty());
    // After removal the name takes a new set, which now strips "Scene" and leaves "Reel".
    e.addSelectionSet("Primary", b);
    e.applySelectionSet(themes, "Primary");
    EXPECT_EQ(entryNames(themes[0]), std::vector<std::string>{"Reel"});
}

// parseSelectionSetXml reports success through the ok pointer, and readSelectionSetXml returns the
// set alone; both log through logSignal. "<a/>" has a root but no MetaDataStripSet, so it logs at
// level 4. A root of any name that holds a strip set is read, and its theme logs at level 1.
TEST(SelectionSetTest, ParseReportsTheOkFlagAndLogsThroughTheEngine) {
    Registry e;
    std::vector<std::string> logs;
    e.logSignal.connect([&](uint32_t level, const std::string& text) {
        logs.push_back(std::to_string(level) + ":" + text);
    });
    bool ok = true;
    EXPECT_TRUE(e.parseSelectionSetXml("<a/>", false, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(e.readSelectionSetXml("<a><MetaDataStripSet><MetaDataTheme name='T'/></MetaDataStripSet></a>",
                                    false).size(),
              1u);
    EXPECT_EQ(logs, (std::vector<std::string>{"4:Not a Custom Metadata XML: <a/>\n",
                                              "1:\tPreparing metadata group ... T\n"}));
}

}  // namespace
