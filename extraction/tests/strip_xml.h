// A selection XML for tests: stripXml({"Theme", "Theme/Entry", ...}) strips each theme named
// alone whole and each named entry of its theme.
#pragma once

#include <map>
#include <string>
#include <vector>

inline std::string stripXml(const std::vector<std::string>& items) {
    std::map<std::string, std::vector<std::string>> themes;
    for (const std::string& item : items) {
        const std::size_t slash = item.find('/');
        auto& entries = themes[item.substr(0, slash)];
        if (slash != std::string::npos) entries.push_back(item.substr(slash + 1));
    }
    std::string xml = "<MetaData><MetaDataStripSet>";
    for (const auto& [theme, entries] : themes) {
        xml += "<MetaDataTheme name=\"" + theme + "\">";
        for (const std::string& entry : entries) xml += "<MetaDataEntry name=\"" + entry + "\"/>";
        xml += "</MetaDataTheme>";
    }
    return xml + "</MetaDataStripSet></MetaData>";
}
