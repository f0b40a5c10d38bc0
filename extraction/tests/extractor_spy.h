// ExtractorSpy: the extraction engine as its tests observe it. It records what the engine
// tells its owner through the signals (log messages, scan events, frame indexes, written
// tables) and opens the few members that a test must set or read directly.
//
//   ExtractorSpy e;
//   e.scanAndRun(dir.path());
//   EXPECT_THAT(e.texts(4), IsEmpty());
//   EXPECT_THAT(e.writtenFiles, ElementsAre(dir.file("A_.csv")));
#pragma once

#include "extraction/metadata_extractor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class ExtractorSpy : public MetaDataExtractor {
public:
    using MetaDataExtractor::mActualFirst;
    using MetaDataExtractor::mCrcMismatchCount;
    using MetaDataExtractor::mCrcVerifiedCount;
    using MetaDataExtractor::mExrSequences;
    using MetaDataExtractor::mOutputDirectory;
    using MetaDataExtractor::mOverplus;
    using MetaDataExtractor::mRawSequences;
    using MetaDataExtractor::mSeparator;
    using MetaDataExtractor::mSingleClip;
    using MetaDataExtractor::mWqnFirstBorder;
    using MetaDataExtractor::mWqnLastBorder;
    using MetaDataExtractor::processQuickTimeFile;

    ExtractorSpy() {
        logSignal.connect([this](uint32_t level, const std::string& text) {
            messages.emplace_back(level, text);
            events.push_back(std::to_string(level) + " " + text);
        });
        scanStartedSignal.connect([this] { events.push_back("started"); });
        scanFinishedSignal.connect([this](const int32_t& clips, const int32_t& frames) {
            scanned = {clips, frames};
            events.push_back("finished " + std::to_string(clips) + " " + std::to_string(frames));
        });
        frameIndexSignal.connect([this](const int32_t& i) { indexes.push_back(i); });
        csvWrittenSignal.connect([this](const std::string& file, int32_t lines, int32_t columns, char separator) {
            written.emplace_back(file, lines, columns, separator);
            writtenFiles.push_back(file);
        });
    }

    // The texts logged at one level, in order.
    std::vector<std::string> texts(uint32_t level) const {
        std::vector<std::string> out;
        for (const auto& [l, text] : messages)
            if (l == level) out.push_back(text);
        return out;
    }
    // The texts logged at one level, joined (for failure messages and substring checks).
    std::string joined(uint32_t level) const {
        std::string out;
        for (const auto& [l, text] : messages)
            if (l == level) out += text;
        return out;
    }
    // The number of sequences the last scan found with an extension (".krf", ".exr").
    std::size_t sequences(const std::string& extension) const {
        const auto& groups = extension == ".exr" ? mExrSequences : mRawSequences;
        auto it = groups.find(extension);
        return it == groups.end() ? 0 : it->second.size();
    }
    void scanAndRun(const std::string& input) {
        scanInput(input);
        run();
    }

    std::vector<std::pair<uint32_t, std::string>> messages;  // logSignal
    // logSignal as "<level> <text>", scanStartedSignal as "started", scanFinishedSignal as
    // "finished <clips> <frames>", in the order they came.
    std::vector<std::string> events;
    std::pair<int32_t, int32_t> scanned{-1, -1};                           // the last scanFinishedSignal
    std::vector<int32_t> indexes;                                          // frameIndexSignal
    std::vector<std::tuple<std::string, int32_t, int32_t, char>> written;  // csvWrittenSignal
    std::vector<std::string> writtenFiles;                                 // its file names
};
