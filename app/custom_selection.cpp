#include "app/custom_selection.h"

#include <string>

namespace FXR {

namespace {

using EntryNames = std::set<std::string, std::less<>>;

EntryNames entryNames(const MetaDataTheme& theme) {
    EntryNames names;
    for (const MetaDataEntry& entry : theme.entries) names.insert(entry.name);
    return names;
}

// The listed entries that a strip set's choice for a theme clears in the editor: none when
// it does not name the theme, all when it removes the theme whole, else those it names.
EntryNames clearedEntries(const StripSet& set, const std::string& theme, const EntryNames& listed) {
    const auto chosen = set.find(theme);
    if (chosen == set.end()) return {};
    if (chosen->second.empty()) return listed;
    EntryNames cleared;
    for (const std::string& name : chosen->second)
        if (listed.contains(name)) cleared.insert(name);
    return cleared;
}

}  // namespace

SelectionSet customSelectionSet(const SelectionSet& fileSet, const SelectionSet& marks, const SelectionSet& shown,
                                const SelectionSet& known) {
    const StripSet file = makeStripSet(fileSet);
    const StripSet marked = makeStripSet(marks);
    // The file's choice for every theme; the themes whose marks changed are replaced below.
    StripSet chosen = file;
    for (const MetaDataTheme& theme : shown) {
        const EntryNames listed = entryNames(theme);
        const EntryNames cleared = clearedEntries(marked, theme.name, listed);
        if (cleared == clearedEntries(file, theme.name, listed)) continue;
        if (cleared == listed) {
            chosen[theme.name].clear();
            continue;
        }
        EntryNames removed = cleared;
        if (const auto own = file.find(theme.name); own != file.end()) {
            // A theme the file removes whole: every entry the engine knows of it.
            EntryNames fileRemoves = own->second;
            if (fileRemoves.empty())
                for (const MetaDataTheme& all : known)
                    if (all.name == theme.name) fileRemoves.merge(entryNames(all));
            for (const std::string& name : fileRemoves)
                if (!listed.contains(name)) removed.insert(name);
        }
        // An empty list would remove the whole theme.
        if (removed.empty())
            chosen.erase(theme.name);
        else
            chosen[theme.name] = std::move(removed);
    }
    SelectionSet out;
    for (const auto& [name, entries] : chosen) {
        MetaDataTheme& theme = out.emplace_back();
        theme.name = name;
        for (const std::string& entry : entries) theme.entries.emplace_back(entry, "", "", "", MetaDataAttributes{});
    }
    return out;
}

}  // namespace FXR
