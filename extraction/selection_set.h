// Selection sets: removal lists that decide which metadata items reach the outputs.
//
// A SelectionSet is a list of themes as read from a selection XML: each theme names a
// theme of a frame and holds one entry (name only) per item to remove from it. A theme
// listed without entries removes the whole theme. The StripSet made from it is what the
// engine strips frames with; the first occurrence of a theme name wins.
//
// Selection XML: a root element (any name) with a child "MetaDataStripSet" whose
// "MetaDataTheme" children carry a "name" attribute and hold "MetaDataEntry" children with
// a "name" attribute. Everything else is ignored (other elements, comments, elements
// without a name, further "MetaDataStripSet" elements). Names are trimmed of leading and
// trailing white space.
#pragma once

#include "foundation/metadata_theme.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using SelectionSet = std::vector<MetaDataTheme>;

// Theme name to the names of the entries to remove; an empty set removes the theme.
using StripSet = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// Receives the reader's messages: level (1 information, 4 error) and text.
using SelectionLog = std::function<void(int32_t level, const std::string& text)>;

// Reads a selection set from XML text (isFile false) or from the file whose path the text
// is (isFile true). ok becomes true, or false when the text or file is not a readable
// selection XML; then the result is empty and one message at level 4 says why:
//   "Failed to parse Custom Metadata XML: " text "\n" "Desc: " reason " Row: " row "\n"
//   "Missing root element. Likely not a Custom Metadata XML: " text
//   "Not a Custom Metadata XML: " text
// Each theme read logs "\tPreparing metadata group ... " name "\n" at level 1.
// Files larger than extraction_limits::kMaxSelectionXmlBytes and documents with more than
// extraction_limits::kMaxSelectionXmlTags '<' characters are refused with the first message.
SelectionSet readSelectionXml(const std::string& textOrPath, bool isFile, bool& ok,
                              const SelectionLog& log);

// The selection XML of a set, the form readSelectionXml reads back: an XML declaration, a
// comment naming the generator, then "MetaData" holding "MetaDataStripSet" with one
// "MetaDataTheme" per theme and one "MetaDataEntry" per entry, in the set's order, one tab of
// indent per level, lines ended by "\n". Only the names are written. Names are XML-escaped
// ('&', '<', '>', '"'); the catalogue's names hold none of these, so they appear as they are.
// The generator text goes into the comment as it is.
std::string selectionSetToXml(const SelectionSet& set, const std::string& generator);

StripSet makeStripSet(const SelectionSet& set);

// Removes from `themes` what the strip set names. An entry that is removed while it is one
// of the two WQN border names moves that border inward: a removed first border becomes the
// name of the entry after it, a removed last border the name of the entry before it (when
// there is one). A theme left without entries is removed as well.
void stripThemes(const StripSet& stripSet, std::vector<MetaDataTheme>& themes,
                 std::string& wqnFirstBorder, std::string& wqnLastBorder);

// A strip set for stripping frame after frame. The themes of a clip's frames repeat their
// entry names, so for each theme it strips the plan keeps the names it met and the positions
// it removed from them; a theme with the same names again is stripped by those positions,
// without a name lookup per entry. The result is always that of stripThemes.
class StripPlan {
public:
    explicit StripPlan(const StripSet& stripSet);
    // Remembered look-ups point into the plan's own themes.
    StripPlan(const StripPlan&) = delete;
    StripPlan& operator=(const StripPlan&) = delete;
    void strip(std::vector<MetaDataTheme>& themes, std::string& wqnFirstBorder, std::string& wqnLastBorder);
    // What the plan removes from the theme `name`: null when it leaves the theme alone, else
    // the names of the entries it removes (empty: the whole theme).
    const std::set<std::string, std::less<>>* removals(std::string_view name) const;
    // Adds to `names` every entry name the plan removes from some theme.
    void collectRemovedNames(std::set<std::string, std::less<>>& names) const;

private:
    // Frames may alternate between a few layouts of a theme (with and without look entries).
    static constexpr std::size_t kLayoutsPerTheme = 4;

    struct Layout {
        std::vector<std::string> names;    // the entry names of the theme, in order
        std::vector<std::size_t> removed;  // ascending positions of the entries to remove
    };
    struct Theme {
        std::set<std::string, std::less<>> names;  // to remove; empty: the whole theme
        std::vector<Layout> layouts;
        std::size_t nextReplaced;  // once kLayoutsPerTheme are known, the one a new layout replaces

        const std::vector<std::size_t>& removedOf(const std::vector<MetaDataEntry>& entries);
    };
    // The theme of this name, or null when the plan leaves it alone. A frame's themes come in
    // the same order frame after frame: the answers of the last frame, by lookup number, are
    // tried first.
    Theme* themeOf(const std::string& name, std::size_t lookup);

    std::map<std::string, Theme, std::less<>> themes_;
    std::vector<std::pair<std::string, Theme*>> lastLookups_;
};
