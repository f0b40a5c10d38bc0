// Test helpers: entries reduced to their visible columns, for table comparisons.
#pragma once

#include "foundation/metadata_theme.h"

#include <ostream>
#include <string>
#include <vector>

// Only name, value and unit are kept, so table comparisons ignore attributes such as Hex.
struct EntryRow {
    std::string name;
    std::string value;
    std::string unit;

    // The defaulted == compares the three columns in order; << lets gtest print a mismatching row.
    friend bool operator==(const EntryRow&, const EntryRow&) = default;
    friend std::ostream& operator<<(std::ostream& out, const EntryRow& row) {
        return out << "{" << row.name << " | " << row.value << " | " << row.unit << "}";
    }
};

// Keeps entry order, so a comparison also checks the order in which the builder emits entries.
inline std::vector<EntryRow> entryRows(const std::vector<MetaDataEntry>& entries) {
    std::vector<EntryRow> rows;
    for (const MetaDataEntry& e : entries)
        rows.push_back({e.name, e.value, e.unit});
    return rows;
}

inline std::vector<std::string> entryNames(const std::vector<MetaDataEntry>& entries) {
    std::vector<std::string> names;
    for (const MetaDataEntry& e : entries)
        names.push_back(e.name);
    return names;
}

inline std::vector<std::string> entryValues(const std::vector<MetaDataEntry>& entries) {
    std::vector<std::string> values;
    for (const MetaDataEntry& e : entries)
        values.push_back(e.value);
    return values;
}

// The value of the first entry named `name`, or "<absent>".
inline std::string valueOf(const std::vector<MetaDataEntry>& entries, const std::string& name) {
    for (const MetaDataEntry& e : entries)
        if (e.name == name)
            return e.value;
    return "<absent>";
}

// The "Hex" attribute of the first entry named `name`, or "<none>".
inline std::string hexOf(const std::vector<MetaDataEntry>& entries, const std::string& name) {
    for (const MetaDataEntry& e : entries)
        if (e.name == name) {
            auto it = e.attributes.find("Hex");
            return it == e.attributes.end() ? "<none>" : it->second;
        }
    return "<absent>";
}
