/*
 * Implements lookup and editing for a metadata theme, plus the text forms of an entry and a theme.
 * Every editing method calls findEntry, which scans for the first entry with the exact name. A
 * found pointer becomes a vector position by subtracting entries.data(), and a missing name leaves
 * the theme as it was. Both stream operators print attributes through one helper: an entry is one
 * line plus its attribute lines, and a theme is its name, its indented entries, a blank line and
 * its own attributes.
 */
#include "foundation/metadata_theme.h"

#include <algorithm>

namespace {

// Prints one line per attribute in the map's key order, indented by eight spaces; an empty map
// prints nothing.
void writeAttributeLines(std::ostream& out, const MetaDataAttributes& attributes) {
    for (const auto& [key, value] : attributes)
        out << "        " << key << ": " << value << std::endl;
}

} // namespace

const MetaDataEntry* MetaDataTheme::findEntry(std::string_view name) const {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [name](const MetaDataEntry& e) { return e.name == name; });
    // &*found turns the iterator into a pointer into the vector; it stays valid only until entries
    // is next inserted into, erased from or resized.
    return found == entries.end() ? nullptr : &*found;
}

MetaDataEntry* MetaDataTheme::findEntry(std::string_view name) {
    // Reuses the const scan and strips const from the result, which is sound because *this is not
    // const in this overload.
    return const_cast<MetaDataEntry*>(std::as_const(*this).findEntry(name));
}

MetaDataEntry MetaDataTheme::getEntry(std::string_view name) const {
    if (const MetaDataEntry* found = findEntry(name))
        return *found;
    // The not-found result carries only the asked name, so callers can still print or compare it
    // like a real entry.
    MetaDataEntry missing;
    missing.name = name;
    return missing;
}

bool MetaDataTheme::insertEntryBefore(std::string_view name, MetaDataEntry entry) {
    MetaDataEntry* found = findEntry(name);
    if (!found)
        return false;
    // The pointer's distance from entries.data() is the index: with entries {A, B} and name B it
    // is 1, so the new entry lands between A and B. The pointer is stale after the insert.
    entries.insert(entries.begin() + (found - entries.data()), std::move(entry));
    return true;
}

bool MetaDataTheme::replaceEntry(std::string_view name, MetaDataEntry entry) {
    MetaDataEntry* found = findEntry(name);
    if (!found)
        return false;
    *found = std::move(entry);
    return true;
}

bool MetaDataTheme::removeEntry(std::string_view name) {
    MetaDataEntry* found = findEntry(name);
    if (!found)
        return false;
    // Erasing shifts every later entry one place forward and keeps their order.
    entries.erase(entries.begin() + (found - entries.data()));
    return true;
}

bool MetaDataTheme::setEntryValue(std::string_view name, std::string value) {
    MetaDataEntry* found = findEntry(name);
    if (!found)
        return false;
    // The found entry already carries exactly this name.
    found->value = std::move(value);
    // Clearing the other fields makes the result equal to a fresh entry holding only this name and
    // value.
    found->override.clear();
    found->unit.clear();
    found->attributes.clear();
    return true;
}

bool MetaDataTheme::addEntryAttribute(std::string_view name, const std::string& key,
                                      const std::string& value) {
    MetaDataEntry* found = findEntry(name);
    if (!found)
        return false;
    // try_emplace leaves the value of an existing key untouched, and the result is still true.
    found->attributes.try_emplace(key, value);
    return true;
}

void MetaDataTheme::mergeEntryAttributes(std::string_view name, const MetaDataAttributes& attributes) {
    if (MetaDataEntry* found = findEntry(name))
        found->attributes.insert(attributes.begin(), attributes.end());
}

void MetaDataTheme::setOrRemoveEntry(std::string_view name, const MetaDataAttributes& attributes,
                                     bool keep) {
    if (keep)
        mergeEntryAttributes(name, attributes);
    else
        removeEntry(name);
}

void MetaDataTheme::addAttributes(const MetaDataAttributes& more) {
    attributes.insert(more.begin(), more.end());
}

std::ostream& operator<<(std::ostream& out, const MetaDataEntry& entry) {
    // The space before the unit is written even when the unit is empty, so such a line ends in a
    // space before its newline.
    out << entry.name << ": " << entry.value << ' ' << entry.unit;
    if (!entry.override.empty())
        out << " Override:" << entry.override;
    out << std::endl;
    writeAttributeLines(out, entry.attributes);
    return out;
}

std::ostream& operator<<(std::ostream& out, const MetaDataTheme& theme) {
    out << theme.name << std::endl;
    for (const MetaDataEntry& entry : theme.entries)
        out << "    " << entry;
    out << std::endl;
    writeAttributeLines(out, theme.attributes);
    return out;
}
