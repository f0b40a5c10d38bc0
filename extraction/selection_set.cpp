/*
 * Reads selection XML into a list of themes and entry names, turns that list into a map from theme
 * name to the entry names to remove, strips frame themes with it, and writes a list back as XML.
 * File input is refused before parsing once it passes the byte limit, and any text is refused once
 * it passes the tag limit; only then does TinyXML parse it. Stripping marks entry positions, then
 * compacts each theme's entries in place and moves the WQN border names inward when a border entry
 * goes. StripPlan gives the same result as stripThemes. It remembers, per theme, the layouts of
 * entry names it has seen and, per position in a frame, the theme found there last.
 */
#include "extraction/selection_set.h"

#include "extraction/limits.h"
#include "foundation/text_equal.h"
#include "foundation/xml_text.h"

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string_view>

namespace {

// The text TinyXML itself reports when a file cannot be opened.
constexpr const char* kOpenFailure = "Failed to open file";

// The row stays 0 for failures that have no line, such as a file that cannot be opened or is too
// large.
struct XmlFailure {
    std::string description;
    int row = 0;
};

// Spaces are tested with a copy of the global locale. A name made only of white space becomes
// empty.
std::string trimmed(const char* text) {
    const std::locale locale;
    std::string_view view(text);
    while (!view.empty() && std::isspace(view.front(), locale)) view.remove_prefix(1);
    while (!view.empty() && std::isspace(view.back(), locale)) view.remove_suffix(1);
    return std::string(view);
}

// Reads a whole selection file, with its line ends made "\n" as the XML parser's own file
// loader does.
bool readSelectionFile(const std::string& path, std::string& content, XmlFailure& failure) {
    // Passing an error code keeps the check from throwing. A missing path, a directory and an
    // unreadable file all report TinyXML's own open-failure text.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        failure.description = kOpenFailure;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failure.description = kOpenFailure;
        return false;
    }
    std::string raw;
    char chunk[65536];
    // The last read fails on a partial chunk but still sets gcount, so that tail is appended. The
    // loop ends when a read yields no bytes.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const auto count = static_cast<std::size_t>(in.gcount());
        // Written as a subtraction from the limit so the sum cannot overflow; raw never exceeds
        // the limit, so the subtraction cannot wrap. With a limit of 100, 90 bytes held and a
        // 20-byte chunk, 20 > 10 and the file is refused.
        if (count > extraction_limits::kMaxSelectionXmlBytes - raw.size()) {
            failure.description = "File larger than " +
                                  std::to_string(extraction_limits::kMaxSelectionXmlBytes) +
                                  " bytes";
            return false;
        }
        raw.append(chunk, count);
    }
    // End of file sets failbit and eofbit only, so just badbit marks a real read error.
    if (in.bad()) {
        failure.description = kOpenFailure;
        return false;
    }
    content = foundation::normalizedXmlLineEnds(raw);
    return true;
}

// Refuses documents that could nest deeper than the parser can recurse (see limits.h).
bool checkTagCount(std::string_view text, XmlFailure& failure) {
    std::size_t tags = 0;
    // The row is raised on a newline before the '<' test, so the reported row is the line holding
    // the first '<' past the limit.
    int row = 1;
    for (char c : text) {
        if (c == '\n') ++row;
        // Every '<' is counted, including those in comments and text, so the count is an upper
        // bound on the elements.
        if (c == '<' && ++tags > extraction_limits::kMaxSelectionXmlTags) {
            failure.description =
                "More than " + std::to_string(extraction_limits::kMaxSelectionXmlTags) + " tags";
            failure.row = row;
            return false;
        }
    }
    return true;
}

}  // namespace

SelectionSet readSelectionXml(const std::string& textOrPath, bool isFile, bool& ok,
                              const SelectionLog& log) {
    ok = true;
    SelectionSet result;

    XmlFailure failure;
    std::string content;
    // Text given directly skips the file checks and is parsed as it is.
    bool loaded = isFile ? readSelectionFile(textOrPath, content, failure) : true;
    const std::string& xml = isFile ? content : textOrPath;
    TiXmlDocument document;
    if (loaded) loaded = checkTagCount(xml, failure);
    if (loaded) {
        // A non-empty refusal from XmlText stops the parse and reports its own description and row
        // in place of TinyXML's.
        const foundation::XmlText text(xml);
        if (!text.refusal().empty()) {
            failure.description = text.refusal();
            failure.row = text.refusalRow();
            loaded = false;
        } else {
            document.Parse(text.c_str());
        }
        if (loaded && document.Error()) {
            failure.description = document.ErrorDesc();
            failure.row = document.ErrorRow();
            loaded = false;
        }
    }
    // Every load failure ends in this single message, so callers see one level-4 line whatever the
    // cause.
    if (!loaded) {
        ok = false;
        log(4, "Failed to parse Custom Metadata XML: " + textOrPath + "\n" + "Desc: " +
                   failure.description + " Row: " + std::to_string(failure.row) + "\n");
        return result;
    }

    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        ok = false;
        log(4, "Missing root element. Likely not a Custom Metadata XML: " + textOrPath + "\n");
        return result;
    }
    // Only the first MetaDataStripSet under the root is read.
    const TiXmlElement* stripSet = root->FirstChildElement("MetaDataStripSet");
    if (stripSet == nullptr) {
        ok = false;
        log(4, "Not a Custom Metadata XML: " + textOrPath + "\n");
        return result;
    }

    for (const TiXmlElement* themeElement = stripSet->FirstChildElement("MetaDataTheme");
         themeElement != nullptr; themeElement = themeElement->NextSiblingElement("MetaDataTheme")) {
        const char* themeName = themeElement->Attribute("name");
        // Themes and entries without a name attribute are skipped. A theme with no named entries
        // is still kept and so removes the whole theme.
        if (themeName == nullptr) continue;
        MetaDataTheme theme;
        theme.name = trimmed(themeName);
        log(1, "\tPreparing metadata group ... " + theme.name + "\n");
        for (const TiXmlElement* entryElement = themeElement->FirstChildElement("MetaDataEntry");
             entryElement != nullptr;
             entryElement = entryElement->NextSiblingElement("MetaDataEntry")) {
            const char* entryName = entryElement->Attribute("name");
            if (entryName == nullptr) continue;
            // Only the name is filled; the other fields stay empty.
            theme.entries.emplace_back(trimmed(entryName), "", "", "", MetaDataAttributes{});
        }
        result.push_back(std::move(theme));
    }
    return result;
}

StripSet makeStripSet(const SelectionSet& set) {
    StripSet stripSet;
    for (const MetaDataTheme& theme : set) {
        // The first theme of a name wins: later duplicates are skipped, not merged.
        if (stripSet.contains(theme.name)) continue;
        auto& names = stripSet[theme.name];
        for (const MetaDataEntry& entry : theme.entries) names.insert(entry.name);
    }
    return stripSet;
}

namespace {

// Removes the entries at the ascending positions `removed`, keeping the order of the others.
// A removed WQN border moves inward: a removed first border becomes the name of the entry
// after it, a removed last border the name of the last entry kept before it.
void removeEntriesAt(std::vector<MetaDataEntry>& entries, const std::vector<std::size_t>& removed,
                     std::string& wqnFirstBorder, std::string& wqnLastBorder) {
    // kept is the write position. Entries that stay are moved down over the removed ones, and next
    // advances through the ascending positions in step with i.
    std::size_t kept = 0;
    auto next = removed.begin();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (next == removed.end() || *next != i) {
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
            continue;
        }
        ++next;
        // Removed entries are never moved from, and entries[i + 1] has not been visited yet, so
        // both names are intact. Example: with A B C D, removed positions 1 and 2 and first border
        // B, the border becomes C. C is then removed in turn, so the border becomes D.
        if (entries[i].name == wqnFirstBorder && i + 1 < entries.size()) {
            wqnFirstBorder = entries[i + 1].name;
        } else if (entries[i].name == wqnLastBorder && kept > 0) {
            wqnLastBorder = entries[kept - 1].name;
        }
    }
    // The tail holds only moved-from or removed entries.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
}

void findRemovedEntries(const std::vector<MetaDataEntry>& entries, const std::set<std::string, std::less<>>& names,
                        std::vector<std::size_t>& removed) {
    // The vector is cleared, not replaced, so one buffer serves each theme in turn.
    removed.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (names.contains(entries[i].name)) removed.push_back(i);
}

// What a strip set does to one theme: nothing (not listed), remove it whole, or remove the
// entries at the given positions.
struct ThemeRemoval {
    bool listed = false;
    // Points into a buffer that the next call to removalOf may overwrite, so it is used at once.
    const std::vector<std::size_t>* removed = nullptr;  // null: the whole theme
};

// The strip loop over a frame's themes; `removalOf(theme)` says what goes. A theme left
// without entries is removed as well.
template <typename RemovalOf>
void stripThemesWith(std::vector<MetaDataTheme>& themes, std::string& wqnFirstBorder, std::string& wqnLastBorder,
                     RemovalOf removalOf) {
    for (auto theme = themes.begin(); theme != themes.end();) {
        const ThemeRemoval removal = removalOf(*theme);
        if (!removal.listed) {
            ++theme;
            continue;
        }
        if (removal.removed != nullptr) {
            removeEntriesAt(theme->entries, *removal.removed, wqnFirstBorder, wqnLastBorder);
            if (!theme->entries.empty()) {
                ++theme;
                continue;
            }
        }
        // Reached both for a theme removed whole and for one its removals emptied.
        theme = themes.erase(theme);
    }
}

}  // namespace

void stripThemes(const StripSet& stripSet, std::vector<MetaDataTheme>& themes,
                 std::string& wqnFirstBorder, std::string& wqnLastBorder) {
    // An empty set leaves the themes and both borders untouched.
    if (stripSet.empty()) return;
    std::vector<std::size_t> removed;
    stripThemesWith(themes, wqnFirstBorder, wqnLastBorder, [&](const MetaDataTheme& theme) {
        auto listed = stripSet.find(theme.name);
        if (listed == stripSet.end()) return ThemeRemoval{};
        if (listed->second.empty()) return ThemeRemoval{true, nullptr};
        findRemovedEntries(theme.entries, listed->second, removed);
        return ThemeRemoval{true, &removed};
    });
}

StripPlan::StripPlan(const StripSet& stripSet) {
    // nextReplaced starts at 0, so the first layout replaced is the first one stored.
    for (const auto& [name, names] : stripSet) themes_.emplace(name, Theme{names, {}, 0});
}

void StripPlan::strip(std::vector<MetaDataTheme>& themes, std::string& wqnFirstBorder, std::string& wqnLastBorder) {
    if (themes_.empty()) return;
    // removalOf runs once per theme visited, so lookup is the theme's position in the frame as it
    // arrived, before any erasure.
    std::size_t lookup = 0;
    stripThemesWith(themes, wqnFirstBorder, wqnLastBorder, [this, &lookup](const MetaDataTheme& theme) {
        Theme* listed = themeOf(theme.name, lookup++);
        if (listed == nullptr) return ThemeRemoval{};
        if (listed->names.empty()) return ThemeRemoval{true, nullptr};
        return ThemeRemoval{true, &listed->removedOf(theme.entries)};
    });
}

StripPlan::Theme* StripPlan::themeOf(const std::string& name, std::size_t lookup) {
    // A hit requires the same name in the same slot. The cached pointer stays valid because
    // themes_ is filled only in the constructor and the plan cannot be copied.
    if (lookup < lastLookups_.size() && sameText(lastLookups_[lookup].first, name)) return lastLookups_[lookup].second;
    auto listed = themes_.find(name);
    Theme* theme = listed == themes_.end() ? nullptr : &listed->second;
    // Only the first themes of a frame are remembered: a frame has a few dozen at most.
    constexpr std::size_t kRemembered = 256;
    // A mismatched slot is overwritten. New slots are added only in order and only up to
    // kRemembered.
    if (lookup < lastLookups_.size()) {
        lastLookups_[lookup] = {name, theme};
    } else if (lookup == lastLookups_.size() && lookup < kRemembered) {
        lastLookups_.emplace_back(name, theme);
    }
    return theme;
}

const std::set<std::string, std::less<>>* StripPlan::removals(std::string_view name) const {
    auto listed = themes_.find(name);
    return listed == themes_.end() ? nullptr : &listed->second.names;
}

void StripPlan::collectRemovedNames(std::set<std::string, std::less<>>& names) const {
    for (const auto& [theme, plan] : themes_) names.insert(plan.names.begin(), plan.names.end());
}

const std::vector<std::size_t>& StripPlan::Theme::removedOf(const std::vector<MetaDataEntry>& entries) {
    // A layout matches only when it has the same number of names, in the same order.
    auto sameNames = [&entries](const Layout& layout) {
        return layout.names.size() == entries.size() &&
               std::equal(layout.names.begin(), layout.names.end(), entries.begin(),
                          [](const std::string& name, const MetaDataEntry& entry) { return sameText(name, entry.name); });
    };
    for (const Layout& layout : layouts)
        if (sameNames(layout)) return layout.removed;

    Layout layout;
    layout.names.reserve(entries.size());
    for (const MetaDataEntry& entry : entries) layout.names.push_back(entry.name);
    findRemovedEntries(entries, names, layout.removed);
    // Up to kLayoutsPerTheme layouts are appended; after that they are replaced in turn. The fifth
    // layout replaces slot 0, the sixth slot 1. The returned reference is used before the next
    // call.
    if (layouts.size() < kLayoutsPerTheme) return layouts.emplace_back(std::move(layout)).removed;
    Layout& replaced = layouts[nextReplaced];
    nextReplaced = (nextReplaced + 1) % kLayoutsPerTheme;
    replaced = std::move(layout);
    return replaced.removed;
}

namespace {

// Names are written inside double-quoted attributes, so '"' is escaped along with the markup
// characters.
void appendEscaped(std::string& out, const std::string& name) {
    for (const char c : name) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

}  // namespace

std::string selectionSetToXml(const SelectionSet& set, const std::string& generator) {
    std::string out;
    // The reserve is only an estimate of the output size. Longer names simply grow the string.
    out.reserve(160 + generator.size() + set.size() * 64);
    out += "<?xml version=\"1.0\" ?>\n";
    out += "<!-- Metadata custom XML generated by ";
    out += generator;
    out += " -->\n\n";
    out += "<MetaData>\n";
    out += "\t<MetaDataStripSet>\n";
    for (const MetaDataTheme& theme : set) {
        out += "\t\t<MetaDataTheme name=\"";
        appendEscaped(out, theme.name);
        out += "\">\n";
        for (const MetaDataEntry& entry : theme.entries) {
            // The blank after '=' is part of the format the files have always had.
            out += "\t\t\t<MetaDataEntry name= \"";
            appendEscaped(out, entry.name);
            out += "\"/>\n";
        }
        out += "\t\t</MetaDataTheme>\n";
    }
    out += "\t</MetaDataStripSet>\n";
    out += "</MetaData>\n";
    return out;
}
