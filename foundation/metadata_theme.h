// The metadata model every reader reports in: a frame's metadata (MetaData) is a list of
// themes, each theme (MetaDataTheme) a named, ordered list of entries (MetaDataEntry).
//
// All three are plain values: copying copies every string and map; moving is cheap.
// Entries are looked up by exact name (same length, same bytes, case counts) with a
// linear scan from the first entry; when two entries share a name, every operation acts
// on the first. A name that is absent is reported only through the result (false, the
// default entry, or no change); the theme is then left exactly as it was.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Named annotations of an entry or a theme, unique keys in byte-wise order.
using MetaDataAttributes = std::map<std::string, std::string>;

struct MetaDataEntry {
    // User-provided, so that a value-initialised entry (entries.emplace_back()) is not
    // zero-filled before its members are constructed: builders append hundreds per frame.
    MetaDataEntry() {}
    // Builders pass "" for every text they do not use and {} for no attributes.
    MetaDataEntry(std::string name, std::string value, std::string override, std::string unit,
                  MetaDataAttributes attributes)
        : name(std::move(name)), value(std::move(value)), override(std::move(override)),
          unit(std::move(unit)), attributes(std::move(attributes)) {}

    std::string name;     // display name; identifies the entry in its theme; CSV column title
    std::string value;    // the value as text; "--" means not available
    std::string override; // second text printed only by the text form, after " Override:"
    std::string unit;     // "px", "bytes", ... or empty
    MetaDataAttributes attributes; // "QTKEY", "Hex", "TARVO_SUPPORT", "MELDA_SUPPORT", ...

    friend bool operator==(const MetaDataEntry&, const MetaDataEntry&) = default;
};

struct MetaDataTheme {
    std::string name;
    std::vector<MetaDataEntry> entries; // report order = CSV column order
    MetaDataAttributes attributes;      // annotations of the whole theme

    // The first entry named `name`, or null.
    MetaDataEntry* findEntry(std::string_view name);
    const MetaDataEntry* findEntry(std::string_view name) const;

    // A copy of the first entry named `name`; when there is none, an entry with that name
    // and empty value, override, unit and attributes.
    MetaDataEntry getEntry(std::string_view name) const;
    // Inserts `entry` in front of the first entry named `name`; false when there is none.
    bool insertEntryBefore(std::string_view name, MetaDataEntry entry);
    // Overwrites all fields (the name too) of the first entry named `name`; false when none.
    bool replaceEntry(std::string_view name, MetaDataEntry entry);
    // Removes the first entry named `name`, keeping the order of the others; false when none.
    bool removeEntry(std::string_view name);
    // replaceEntry(name, MetaDataEntry(name, value, "", "", {})): the entry loses its
    // override, unit and attributes.
    bool setEntryValue(std::string_view name, std::string value);
    // Adds (key, value) to the entry's attributes unless the key is there already (the old
    // value stays). True whenever the entry exists.
    bool addEntryAttribute(std::string_view name, const std::string& key, const std::string& value);
    // Adds every pair whose key the entry does not have yet; no change when it is absent.
    void mergeEntryAttributes(std::string_view name, const MetaDataAttributes& attributes);
    // keep: mergeEntryAttributes(name, attributes); otherwise removeEntry(name).
    void setOrRemoveEntry(std::string_view name, const MetaDataAttributes& attributes, bool keep);
    // Adds every pair whose key the theme's own attributes do not have yet.
    void addAttributes(const MetaDataAttributes& attributes);

    friend bool operator==(const MetaDataTheme&, const MetaDataTheme&) = default;
};

// The metadata of one frame, themes in report order.
using MetaData = std::vector<MetaDataTheme>;

// Text form, every line ended by std::endl:
//   entry: name ": " value " " unit [" Override:" override], then one line per attribute,
//          eight spaces, key ": " value.
//   theme: its name; each entry indented by four spaces (attribute lines keep their own
//          eight); one empty line; one line per theme attribute as above.
std::ostream& operator<<(std::ostream& out, const MetaDataEntry& entry);
std::ostream& operator<<(std::ostream& out, const MetaDataTheme& theme);
