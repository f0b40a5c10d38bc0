/*
 * Tests for MetaDataTheme, an ordered list of named MetaDataEntry records (value, override, unit,
 * attribute map) plus theme-level attributes, and for MetaData, an indexable collection of themes.
 * Each check builds the same four-entry sample, runs one operation and compares a one-line
 * rendering of the whole theme against an expected string. A change to entry order, unit, override
 * or attributes therefore shows up in a single text comparison. The sample holds "Lens Iris" twice
 * so that lookups and edits can be seen to touch only the first match.
 */
#include "foundation/metadata_theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// One line per theme state: "name=value/unit!override{key:value,...}" joined by " | ".
std::string describe(const MetaDataTheme& theme) {
    // Entries are rendered in list order, so the string also checks ordering; an entry with empty
    // unit, override and attributes renders as just "name=value", e.g. "Reel=A001".
    std::string text;
    for (const MetaDataEntry& e : theme.entries) {
        if (!text.empty())
            text += " | ";
        text += e.name + "=" + e.value;
        if (!e.unit.empty())
            text += "/" + e.unit;
        if (!e.override.empty())
            text += "!" + e.override;
        if (!e.attributes.empty()) {
            text += "{";
            for (const auto& [k, v] : e.attributes)
                text += k + ":" + v + ",";
            // Each attribute appends a trailing comma, so overwriting the last character closes
            // the brace instead: "{Hex:0A.00," becomes "{Hex:0A.00}". This is only reached with at
            // least one attribute, so text is never empty here.
            text.back() = '}';
        }
    }
    return text;
}

MetaDataTheme sampleTheme() {
    MetaDataTheme t;
    t.name = "Lens Information";
    t.entries.emplace_back("Reel", "A001", "", "", MetaDataAttributes{});
    t.entries.emplace_back("Lens Iris", "T2.8", "", "", MetaDataAttributes{{"Hex", "0A.00"}});
    // Argument order is name, value, override, unit, attributes, as the expected text "Image
    // Width=4448/px!4096" shows: 4448 is the value and 4096 the override.
    t.entries.emplace_back("Image Width", "4448", "4096", "px", MetaDataAttributes{{"Hex", "60.11"}});
    // A second "Lens Iris" after the first; lookups, inserts, replaces and removes by name are
    // expected to act on the earlier one only.
    t.entries.emplace_back("Lens Iris", "T4", "", "", MetaDataAttributes{});
    return t;
}

const std::string kSample =
    "Reel=A001 | Lens Iris=T2.8{Hex:0A.00} | Image Width=4448/px!4096{Hex:60.11} | Lens Iris=T4";

TEST(MetaDataTheme, GetEntryReturnsCopyOfFirstOrDefault) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Names match exactly and case-sensitively: a different case, a prefix or a trailing blank
    // finds nothing, and getEntry then returns a fresh entry carrying the asked-for name with
    // everything else empty.
    const Case cases[] = {
        {"Lens Iris", "Lens Iris=T2.8{Hex:0A.00}"},
        {"Image Width", "Image Width=4448/px!4096{Hex:60.11}"},
        {"reel", "reel="},
        {"Ree", "Ree="},
        {"Reel ", "Reel ="},
        {"", "="},
    };
    const MetaDataTheme theme = sampleTheme();
    for (const Case& c : cases) {
        MetaDataTheme one;
        one.entries.push_back(theme.getEntry(c.name));
        EXPECT_EQ(describe(one), c.expected) << c.name;
    }
    // getEntry hands back a copy, so the theme itself must still render as the untouched sample.
    EXPECT_EQ(describe(theme), kSample);
    // An empty theme has nothing to find, so the default entry comes back with only its name set.
    EXPECT_EQ(MetaDataTheme{}.getEntry("X").name, "X");
}

TEST(MetaDataTheme, EditingOperations) {
    const MetaDataEntry fresh("New", "1", "", "m", MetaDataAttributes{{"QTKEY", "com.kelm.camera.X"}});
    struct Case {
        const char* what;
        std::function<bool(MetaDataTheme&)> op;
        bool result;
        std::string after;
    };
    // Each case runs on its own fresh sample; operations that return false must leave the theme
    // exactly as kSample.
    const Case cases[] = {
        {"insert before first", [&](MetaDataTheme& t) { return t.insertEntryBefore("Reel", fresh); }, true,
         "New=1/m{QTKEY:com.kelm.camera.X} | " + kSample},
        {"insert before a duplicate name goes before the first",
         [&](MetaDataTheme& t) { return t.insertEntryBefore("Lens Iris", fresh); }, true,
         "Reel=A001 | New=1/m{QTKEY:com.kelm.camera.X} | Lens Iris=T2.8{Hex:0A.00} | "
         "Image Width=4448/px!4096{Hex:60.11} | Lens Iris=T4"},
        {"insert before absent", [&](MetaDataTheme& t) { return t.insertEntryBefore("reel", fresh); }, false,
         kSample},
        {"replace takes the new name too",
         [&](MetaDataTheme& t) { return t.replaceEntry("Image Width", fresh); }, true,
         "Reel=A001 | Lens Iris=T2.8{Hex:0A.00} | New=1/m{QTKEY:com.kelm.camera.X} | Lens Iris=T4"},
        {"replace absent", [&](MetaDataTheme& t) { return t.replaceEntry("Image Width ", fresh); }, false,
         kSample},
        {"remove first of two",
         [](MetaDataTheme& t) { return t.removeEntry("Lens Iris"); }, true,
         "Reel=A001 | Image Width=4448/px!4096{Hex:60.11} | Lens Iris=T4"},
        {"remove both, then nothing left",
         [](MetaDataTheme& t) {
             // The first two removals each take out the earliest remaining "Lens Iris"; the third
             // finds none and returns false, which the negation turns into true for the whole
             // chain.
             return t.removeEntry("Lens Iris") && t.removeEntry("Lens Iris") && !t.removeEntry("Lens Iris");
         },
         true, "Reel=A001 | Image Width=4448/px!4096{Hex:60.11}"},
        {"set value drops override, unit and attributes",
         [](MetaDataTheme& t) { return t.setEntryValue("Image Width", "3840"); }, true,
         "Reel=A001 | Lens Iris=T2.8{Hex:0A.00} | Image Width=3840 | Lens Iris=T4"},
        {"set value absent", [](MetaDataTheme& t) { return t.setEntryValue("Width", "1"); }, false, kSample},
        {"add attribute",
         [](MetaDataTheme& t) { return t.addEntryAttribute("Reel", "QTKEY", "com.kelm.camera.ReelName"); },
         true, "Reel=A001{QTKEY:com.kelm.camera.ReelName} | Lens Iris=T2.8{Hex:0A.00} | "
               "Image Width=4448/px!4096{Hex:60.11} | Lens Iris=T4"},
        {"add attribute keeps the old value",
         [](MetaDataTheme& t) { return t.addEntryAttribute("Lens Iris", "Hex", "FF.FF"); }, true, kSample},
        {"add attribute absent", [](MetaDataTheme& t) { return t.addEntryAttribute("Iris", "Hex", "1"); },
         false, kSample},
        {"merge keeps existing keys",
         [](MetaDataTheme& t) {
             // Merging only adds keys the entry lacks: "Hex" keeps "60.11" while TARVO_SUPPORT is
             // added. mergeEntryAttributes returns nothing, so the lambda reports true itself.
             t.mergeEntryAttributes("Image Width", {{"Hex", "00"}, {"TARVO_SUPPORT", "YES"}});
             return true;
         },
         true, "Reel=A001 | Lens Iris=T2.8{Hex:0A.00} | Image Width=4448/px!4096{Hex:60.11,TARVO_SUPPORT:YES} | "
               "Lens Iris=T4"},
        {"merge empty map or absent name changes nothing",
         [](MetaDataTheme& t) {
             t.mergeEntryAttributes("Reel", {});
             t.mergeEntryAttributes("Nope", {{"A", "B"}});
             return true;
         },
         true, kSample},
        {"set-or-remove keeps with flags",
         [](MetaDataTheme& t) {
             // With the flag true the entry stays and the given attributes are added to it; with
             // false, as in the next case, the entry is removed whatever attributes are given.
             t.setOrRemoveEntry("Reel", {{"MELDA_SUPPORT", "NO"}}, true);
             return true;
         },
         true, "Reel=A001{MELDA_SUPPORT:NO} | Lens Iris=T2.8{Hex:0A.00} | Image Width=4448/px!4096{Hex:60.11} | "
               "Lens Iris=T4"},
        {"set-or-remove removes despite flags",
         [](MetaDataTheme& t) {
             t.setOrRemoveEntry("Reel", {{"MELDA_SUPPORT", "NO"}}, false);
             return true;
         },
         true, "Lens Iris=T2.8{Hex:0A.00} | Image Width=4448/px!4096{Hex:60.11} | Lens Iris=T4"},
    };
    for (const Case& c : cases) {
        MetaDataTheme theme = sampleTheme();
        EXPECT_EQ(c.op(theme), c.result) << c.what;
        EXPECT_EQ(describe(theme), c.after) << c.what;
        // No entry operation touches the theme's own name.
        EXPECT_EQ(theme.name, "Lens Information") << c.what;
    }
}

TEST(MetaDataTheme, AddAttributesKeepsExistingKeys) {
    MetaDataTheme theme;
    theme.attributes = {{"TARVO_SUPPORT", "YES"}};
    // Theme-level addAttributes follows the same rule as entry merging: an existing key keeps its
    // value and only new keys are inserted.
    theme.addAttributes({{"TARVO_SUPPORT", "NO"}, {"MELDA_SUPPORT", "NO"}});
    // The map compares by content in key order, so the order of the expected literal does not
    // matter.
    EXPECT_EQ(theme.attributes, (MetaDataAttributes{{"MELDA_SUPPORT", "NO"}, {"TARVO_SUPPORT", "YES"}}));
}

TEST(MetaDataTheme, AttributeKeysSortByteWise) {
    MetaDataEntry e("E", "", "", "", {{"b", "1"}, {"\xC3\xA9", "2"}, {"B", "3"}, {"a", "4"}});
    std::string keys;
    for (const auto& [k, v] : e.attributes)
        keys += k + ",";
    // Ordering is plain byte comparison: uppercase letters sort before lowercase, and a key
    // beginning with a byte above 0x7F comes last.
    EXPECT_EQ(keys, "B,a,b,\xC3\xA9,");
}

TEST(MetaDataTheme, TextForm) {
    struct Case {
        const char* what;
        MetaDataTheme theme;
        std::string expected;
    };
    MetaDataTheme full = sampleTheme();
    // Shrinking to three entries drops the second "Lens Iris", keeping the expected text short.
    full.entries.resize(3);
    full.attributes = {{"TARVO_SUPPORT", "YES"}, {"MELDA_SUPPORT", "NO"}};
    MetaDataTheme empty;
    empty.name = "Time Code";
    // The text form is the theme name on its own line, then each entry indented four spaces as
    // "name: value unit", with " Override:x" only when an override exists. Each entry attribute is
    // indented eight, followed by a blank line and the theme attributes indented eight in key
    // order. An empty unit still leaves its separating blank, hence "A001 ".
    const Case cases[] = {
        {"empty theme", empty, "Time Code\n\n"},
        {"entries and attributes", full,
         "Lens Information\n"
         "    Reel: A001 \n"
         "    Lens Iris: T2.8 \n"
         "        Hex: 0A.00\n"
         "    Image Width: 4448 px Override:4096\n"
         "        Hex: 60.11\n"
         "\n"
         "        MELDA_SUPPORT: NO\n"
         "        TARVO_SUPPORT: YES\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out << c.theme;
        EXPECT_EQ(out.str(), c.expected) << c.what;
    }
    std::ostringstream entryOnly;
    // An entry streamed on its own uses the same layout without the four-space indent before its
    // name.
    entryOnly << MetaDataEntry("Fps", "25", "", "", {{"Hex", "A8.61"}});
    EXPECT_EQ(entryOnly.str(), "Fps: 25 \n        Hex: A8.61\n");
}

TEST(MetaDataTheme, CopiesAreIndependent) {
    // MetaData holds themes by value and is indexed by position; here it holds one theme.
    MetaData frame{sampleTheme()};
    MetaData copy = frame;
    copy[0].setEntryValue("Reel", "B002");
    copy[0].addEntryAttribute("Reel", "QTKEY", "k");
    // Editing the copy must leave the original's value and attributes unchanged, so copying
    // MetaData copies the themes and their entries.
    EXPECT_EQ(describe(frame[0]), kSample);
    EXPECT_EQ(frame[0].getEntry("Reel").value, "A001");
    EXPECT_EQ(copy[0].getEntry("Reel").attributes.at("QTKEY"), "k");
}

} // namespace
