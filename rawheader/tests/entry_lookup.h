// Test helpers for section entry lists: find an entry by name, read its debug "Hex", and a
// table row that changes one header field and names the entry value it expects.
#pragma once

#include "foundation/metadata_theme.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The first entry named `name`; a test failure and a placeholder when there is none.
inline const MetaDataEntry& entryNamed(const std::vector<MetaDataEntry>& entries,
                                       const std::string& name) {
    for (const MetaDataEntry& e : entries)
        if (e.name == name)
            return e;
    static const MetaDataEntry missing("<missing>", "<missing>", "", "", {});
    ADD_FAILURE() << "no entry " << name;
    return missing;
}

// The entry's "Hex" attribute, or "<none>".
inline std::string hexOf(const MetaDataEntry& e) {
    auto it = e.attributes.find("Hex");
    return it == e.attributes.end() ? "<none>" : it->second;
}

struct FieldValueCase {
    std::function<void(fixtures::HeaderBuilder&)> set;
    const char* entry;
    const char* value;
};
