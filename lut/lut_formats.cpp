/*
 * Builds the LUT format table by merging a fixed list of presentation names, baker format names
 * and mesh-point choices with the formats the loaded baker reports, then answers lookups from that
 * table. Fixed entries start unavailable. A format the baker reports sets the extension of its
 * fixed entry and marks it available, except the withheld format. A format missing from the fixed
 * list is added with its format name as the key and 33 points. Each public lookup calls
 * buildLutFormatTable again, so its result depends on whether the baker loads at that call.
 */
#include "lut/lut_formats.h"

#include "lut/baker_module.h"

namespace {

// One row of the fixed list; meshPoints are the cube sizes offered for that format.
struct FixedFormat {
    const char* presentationName;
    const char* formatName;
    std::vector<uint64_t> meshPoints;
};

const FixedFormat kFixedFormats[] = {
    {"Autodesk", "flame", {16, 17, 32, 33}},
    {"Autodesk Lustre", "lustre", {17, 33, 65}},
    {"Cinespace", "cinespace", {33}},
    {"Houdini", "houdini", {33}},
    {"Iridas (ITX)", "iridas_itx", {33}},
    {"Iridas", "iridas_cube", {16, 17, 32, 33, 64, 65}},
    {"Filmlight", "truelight", {16, 32, 64}},
};

// The baker can write this format, but it is not offered to users.
constexpr const char* kWithheldFormat = "iridas_itx";

// Scans values, not keys, and returns the first match in key order; when two entries share a
// format name, the alphabetically first presentation name wins.
LutFormatTable::iterator findByFormatName(LutFormatTable& table, const std::string& formatName) {
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->second.formatName == formatName) return it;
    return table.end();
}

}  // namespace

LutFormatTable buildLutFormatTable() {
    LutFormatTable table;
    for (const FixedFormat& f : kFixedFormats) {
        LutFormatInfo info;
        info.formatName = f.formatName;
        info.meshPoints = f.meshPoints;
        table.emplace(f.presentationName, std::move(info));
    }
    // Without the baker nothing can be written: the fixed formats stay unavailable.
    const BakerModule* baker = bakerModule();
    if (baker == nullptr) return table;
    // For example, a reported "iridas_itx" gives "Iridas (ITX)" its extension but leaves it
    // unavailable, while an unknown "foo" becomes key "foo", available, with only 33 points.
    for (const auto& [formatName, extension] : baker->formats()) {
        auto it = findByFormatName(table, formatName);
        if (it != table.end()) {
            it->second.extension = extension;
            if (formatName != kWithheldFormat) it->second.available = true;
        } else {
            // The fields are, in order, available, formatName, extension and meshPoints; emplace
            // leaves an existing entry with that key as it is.
            table.emplace(formatName, LutFormatInfo{true, formatName, extension, {33}});
        }
    }
    return table;
}

std::vector<std::string> getLutFormatPresentationNames() {
    std::vector<std::string> names;
    // Without a baker every fixed entry stays unavailable, so the list is empty.
    for (const auto& [presentationName, info] : buildLutFormatTable())
        if (info.available) names.push_back(presentationName);
    return names;
}

ErrorValue getLutFormatNameFromPresentationName(const std::string& presentationName, std::string& formatName) {
    const LutFormatTable table = buildLutFormatTable();
    // Lookup by key ignores availability, so a fixed format is found even when the baker is not
    // loaded.
    auto it = table.find(presentationName);
    if (it == table.end())
        return ErrorValue("'%s' is not a known LUT format presentation name", presentationName.c_str());
    formatName = it->second.formatName;
    return {};
}

ErrorValue getLutPresentationNameFromFormatName(const std::string& formatName, std::string& presentationName) {
    LutFormatTable table = buildLutFormatTable();
    auto it = findByFormatName(table, formatName);
    if (it == table.end())
        return ErrorValue("'%s' is not a known LUT format presentation name", formatName.c_str());
    presentationName = it->first;
    return {};
}

ErrorValue getLutMeshPointsFromFormatName(const std::string& name, std::vector<uint64_t>& meshPoints) {
    const LutFormatTable table = buildLutFormatTable();
    auto it = table.find(name);
    if (it == table.end()) return ErrorValue("'%s' is not a known LUT format name", name.c_str());
    meshPoints = it->second.meshPoints;
    return {};
}

ErrorValue getLutExtensionFromFormatName(const std::string& name, std::string& extension) {
    const LutFormatTable table = buildLutFormatTable();
    // Entries are tried in key order and the first one matching either name answers; its extension
    // can be empty when the baker did not report the format.
    for (const auto& [presentationName, info] : table) {
        if (presentationName == name || info.formatName == name) {
            extension = info.extension;
            return {};
        }
    }
    return ErrorValue("'%s' is not a known LUT format name", name.c_str());
}
