// An owner for the generic MXF reader's tests: records every log text, progress report and
// selection set applied.
#pragma once

#include "extraction/metadata_interface.h"

#include <string>
#include <utility>
#include <vector>

struct RecordingOwner : MetaDataInterface {
    std::vector<std::pair<int32_t, std::string>> logs;
    std::vector<int32_t> progress;
    std::vector<std::string> selectionSets;
    bool debug = false;

    void log(int32_t level, const std::string& text) override { logs.emplace_back(level, text); }
    void reportFrameIndex(int32_t* index) override { progress.push_back(*index); }
    void applySelectionSet(std::vector<MetaDataTheme>&, const std::string& name) override {
        selectionSets.push_back(name);
    }
    bool isDebug() const override { return debug; }

    std::vector<std::string> textsAt(int32_t level) const {
        std::vector<std::string> texts;
        for (const auto& [l, t] : logs)
            if (l == level) texts.push_back(t);
        return texts;
    }
};
