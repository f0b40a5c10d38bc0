// The custom selection that a run strips with, the editor saves and its buttons compare: the
// selection file's own set with the editor's marks over it, compared as the engine reads a
// set (theme to the entries it removes).
#include "app/custom_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace custom_selection_test {

struct Theme {
    std::string name;
    std::vector<std::string> entries;
};

SelectionSet set(const std::vector<Theme>& themes) {
    SelectionSet out;
    for (const Theme& t : themes) {
        MetaDataTheme theme;
        theme.name = t.name;
        for (const std::string& e : t.entries) theme.entries.emplace_back(e, "", "", "", MetaDataAttributes{});
        out.push_back(std::move(theme));
    }
    return out;
}

// What the editor lists: A with a1 and a2, B with b1, E without entries.
const SelectionSet kShown = set({{"A", {"a1", "a2"}}, {"B", {"b1"}}, {"E", {}}});
// What the engine knows: A also has k, which the editor does not list; of B only b1; E has
// e, and X, which the editor does not list, x and x2 (neither changes what a file chooses).
const SelectionSet kKnown = set({{"A", {"a1", "a2", "k"}}, {"B", {"b1"}}, {"E", {"e"}}, {"X", {"x", "x2"}}});

struct Case {
    const char* what;
    std::vector<Theme> file;
    std::vector<Theme> marks;  // the editor's removal list
    StripSet expected;
};

TEST(CustomSelectionSet, ShownEntriesFollowTheMarksAndTheOthersTheFile) {
    const std::vector<Case> cases = {
        {"no file, every mark set", {}, {}, {}},
        {"no file, a cleared mark", {}, {{"A", {"a1"}}}, {{"A", {"a1"}}}},
        {"no file, every mark of a theme cleared: the whole theme", {}, {{"A", {}}}, {{"A", {}}}},
        {"no file, a theme without entries in the editor stays", {}, {{"E", {}}}, {}},
        {"the file's marks, with an entry the editor does not list",
         {{"A", {"a1", "h"}}},
         {{"A", {"a1"}}},
         {{"A", {"a1", "h"}}}},
        {"a theme the file names only unlisted entries of", {{"A", {"h"}}}, {}, {{"A", {"h"}}}},
        {"a theme the file removes whole", {{"A", {}}}, {{"A", {}}}, {{"A", {}}}},
        {"a theme the file removes whole, one entry marked again: the entries the editor does not list stay removed",
         {{"A", {}}},
         {{"A", {"a2"}}},
         {{"A", {"a2", "k"}}}},
        {"a theme without entries in the editor that the file removes", {{"E", {}}}, {{"E", {}}}, {{"E", {}}}},
        {"a theme without entries in the editor that the file names entries of",
         {{"E", {"e"}}},
         {{"E", {}}},
         {{"E", {"e"}}}},
        {"themes the editor does not list", {{"X", {"x"}}, {"Y", {}}}, {}, {{"X", {"x"}}, {"Y", {}}}},
        {"a listed entry the file removes, marked again", {{"A", {"a1", "h"}}}, {}, {{"A", {"h"}}}},
        {"an entry the file keeps, cleared", {{"A", {"h"}}}, {{"A", {"a2"}}}, {{"A", {"a2", "h"}}}},
        {"every listed entry cleared over a file that names some: the whole theme",
         {{"A", {"a1", "h"}}},
         {{"A", {}}},
         {{"A", {}}}},
        {"every listed entry cleared over a file that names only unlisted ones: the whole theme",
         {{"A", {"h"}}},
         {{"A", {}}},
         {{"A", {}}}},
        {"a file that names every listed entry and an unlisted one, unchanged: the file's choice",
         {{"A", {"a1", "a2", "h"}}},
         {{"A", {}}},
         {{"A", {"a1", "a2", "h"}}}},
        {"the same file, one entry marked again", {{"A", {"a1", "a2", "h"}}}, {{"A", {"a1"}}}, {{"A", {"a1", "h"}}}},
        {"a theme the file removes whole, every listed entry marked again: the others stay removed",
         {{"A", {}}},
         {},
         {{"A", {"k"}}}},
        {"a theme the file removes whole, of which the editor lists every known entry, marked again",
         {{"B", {}}},
         {},
         {}},
        {"a theme the file removes whole, another theme changed",
         {{"A", {}}},
         {{"A", {}}, {"B", {}}},
         {{"A", {}}, {"B", {}}}},
        {"a theme the file names marked again, another left as the file shows it",
         {{"A", {"a1", "h"}}, {"B", {"b1"}}},
         {{"A", {"a1"}}},
         {{"A", {"a1", "h"}}}},
        {"a theme the file names twice: the first counts", {{"A", {"h"}}, {"A", {}}}, {}, {{"A", {"h"}}}},
        {"marks of two themes over a file of a third",
         {{"X", {}}},
         {{"A", {"a2"}}, {"B", {}}},
         {{"A", {"a2"}}, {"B", {}}, {"X", {}}}},
    };
    for (const Case& c : cases) {
        const SelectionSet chosen = FXR::customSelectionSet(set(c.file), set(c.marks), kShown, kKnown);
        EXPECT_EQ(makeStripSet(chosen), c.expected) << c.what;
        // Each theme once, in byte order, as the editor's own set is written.
        for (std::size_t i = 1; i < chosen.size(); ++i) EXPECT_LT(chosen[i - 1].name, chosen[i].name) << c.what;
        // Saved, the set is the file: the same marks over it keep it, so the buttons are off.
        EXPECT_EQ(makeStripSet(FXR::customSelectionSet(chosen, set(c.marks), kShown, kKnown)), c.expected) << c.what;
    }
}

// Without a change in the editor (its marks are what the file shows) the set strips what
// the file strips.
TEST(CustomSelectionSet, UnchangedMarksStripWhatTheFileStrips) {
    const std::vector<std::vector<Theme>> files = {
        {},
        {{"A", {}}, {"B", {"b1"}}},
        {{"A", {"a2", "h1", "h2"}}, {"E", {}}, {"X", {}}},
        {{"B", {"h"}}, {"E", {"e"}}, {"Y", {"y"}}},
        {{"A", {"a1", "a2", "h"}}, {"B", {"b1"}}},
    };
    for (const auto& file : files) {
        // The editor's marks: a shown entry is cleared when the file names it, or when the
        // file lists its theme without entries; a theme without entries is always cleared.
        std::vector<Theme> marks;
        for (const MetaDataTheme& shown : kShown) {
            if (shown.entries.empty()) {
                marks.push_back({shown.name, {}});
                continue;
            }
            const auto listed =
                std::find_if(file.begin(), file.end(), [&](const Theme& t) { return t.name == shown.name; });
            if (listed == file.end()) continue;
            if (listed->entries.empty()) {
                marks.push_back({shown.name, {}});
                continue;
            }
            Theme cleared{shown.name, {}};
            for (const MetaDataEntry& entry : shown.entries)
                if (std::find(listed->entries.begin(), listed->entries.end(), entry.name) != listed->entries.end())
                    cleared.entries.push_back(entry.name);
            if (!cleared.entries.empty()) marks.push_back(cleared);
        }
        EXPECT_EQ(makeStripSet(FXR::customSelectionSet(set(file), set(marks), kShown, kKnown)),
                  makeStripSet(set(file)));
    }
}

}  // namespace custom_selection_test
}  // namespace
