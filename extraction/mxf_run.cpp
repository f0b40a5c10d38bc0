// The MXF road of scan and run: the scan probes each MXF file with the camera raw reader and,
// when that refuses the file, with the generic reader; run writes one CSV table per clip,
// and for camera raw clips the XMP sidecars, the CRC report, the look file, ASC CDL file and
// LUT of frame 0's look and one WAV file per sound channel on request.
#include "extraction/metadata_extractor.h"

#include "extraction/csv_output.h"
#include "extraction/text_output.h"
#include "foundation/path_utils.h"
#include "mxf/kelm_mxf_util.h"
#include "mxf/mxf_util.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The expression matches at the end of a path only: a path it matches ends in "mxf".
const std::regex& mxfExpression() {
    static const std::regex expression(".(mxf)$", std::regex::ECMAScript);
    return expression;
}

// The base name of a clip's outputs: the clip's file name, below the output directory.
std::string clipOutputBase(const std::string& path, const std::string& outputDirectory) {
    std::string base = fs::path(path).filename().string();
    if (base.empty()) base = ".";
    if (!outputDirectory.empty()) base = cygwinToWindowsPath(outputDirectory + "/" + base);
    return base;
}

// The digits of the frame numbers in sidecar names: 1 up to an end of 9, then one per decade.
uint64_t frameNumberWidth(int32_t end) {
    return end <= 9 ? 1 : countDecimalDigits(static_cast<uint64_t>(end / 10)) + 1;
}

}  // namespace

bool MetaDataExtractor::scanMxf(const std::string& input, int32_t& clips, int64_t& frames) {
    const fs::path inputPath(input);
    std::error_code ec;
    const bool isDirectory = fs::is_directory(inputPath, ec);
    // Only a file takes the single-clip branch: a folder named "x.mxf" is walked.
    if (!isDirectory && std::regex_search(inputPath.filename().string(), mxfExpression())) {
        log(1, "Single Mxf file: \"" + input + "\"\n");
        detectKelmMxfClip(input, &clips, &frames);
        return true;
    }
    if (!isDirectory) return false;
    log(1, "Scanning for Mxf ...\n");
    const int32_t unreadable = walkClipFolders(input, mxfExpression(), {"mxf"}, "ERROR. ", [&](const std::string& text) {
        log(1, "File: \"" + text + "\"\n");
        detectKelmMxfClip(text, &clips, &frames);
    });
    if (unreadable > 0) log(3, "Entries skipped while scanning for Mxf: " + std::to_string(unreadable) + "\n");
    return false;
}

void MetaDataExtractor::detectKelmMxfClip(const std::string& path, int32_t* clips, int64_t* frames) {
    try {
        KelmMxfUtil reader(path, this);
        const uint64_t count = reader.duration();
        const int32_t shown = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        mClipFrameCounts.emplace(path, shown);
        log(1, "Detected " + reader.essenceName() + " frames: " + std::to_string(count) + "\n");
        if (count != 0) {
            *frames = std::min<int64_t>(*frames + shown, INT32_MAX);
            ++*clips;
            mKelmMxfFiles.push_back(path);
        }
        return;
    } catch (const std::invalid_argument& refused) {
        log(4, std::string("Mxf probing KELMRAW: ") + refused.what() + ". No KELMRAW.\n");
    } catch (const std::exception&) {
        // Any other failure of one file must not end the scan and lose the later clips.
        log(4, "Cannot access: " + path + "\n");
        return;
    } catch (const ErrorValue&) {
        log(4, "Cannot access: " + path + "\n");
        return;
    }
    try {
        MxfUtil reader(path, this);
        const uint32_t counted = reader.countFrames();
        const int32_t count = static_cast<int32_t>(std::min<uint32_t>(counted, INT32_MAX));
        mClipFrameCounts.emplace(path, count);
        log(1, "Mxf probing DNxHD: " + std::to_string(count) + " frames\n");
        if (count > 0) {
            *frames = std::min<int64_t>(*frames + count, INT32_MAX);
            ++*clips;
            mMxfFiles.push_back(path);
        } else {
            // Neither reader can make a table of it: a failure of the run, not a silent skip.
            log(4, "No table for " + path +
                       ": its picture essence cannot be read and no frames of another kind were found in it\n");
            ++mSkippedEntries;
        }
    } catch (const std::exception&) {
        log(4, "Cannot access: " + path + "\n");
        ++mSkippedEntries;
    } catch (const ErrorValue&) {
        log(4, "Cannot access: " + path + "\n");
        ++mSkippedEntries;
    }
}

void MetaDataExtractor::resetCrcCounters() {
    mCrcMismatchCount = 0;
    mCrcVerifiedCount = 0;
}

void MetaDataExtractor::processMxfFiles() {
    log(1, "Processing Mxf ... \n");
    for (const std::string& path : mMxfFiles) {
        log(1, path + "\n");
        try {
            processMxfFile(path);
        } catch (const std::exception& exception) {
            log(4, std::string("Failed to process mxf:\n") + exception.what() + "\n");
        } catch (const ErrorValue& error) {
            log(4, "Failed to process mxf:\n" + error.message + "\n");
        }
    }
}

void MetaDataExtractor::processMxfFile(const std::string& path) {
    boost::this_thread::interruption_point();
    MxfUtil reader(path, this);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(mShowQuickTimeKeys);
    const auto counted = mClipFrameCounts.find(path);
    clipFrameCountSignal(counted == mClipFrameCounts.end() ? 0 : counted->second);

    std::vector<MetaData> frameThemes;
    std::vector<KelmrawHeader> frameHeaders;
    reader.extractFrames(frameThemes, frameHeaders, true);
    frameHeaders.clear();
    frameHeaders.shrink_to_fit();
    clipRowsDoneSignal();
    // The reader has no frame index to start from: rows are numbered from 0, whatever range
    // was asked for.
    CsvTable table;
    for (std::size_t i = 0; i < frameThemes.size(); ++i) {
        boost::this_thread::interruption_point();
        pruneTimecodeTheme(frameThemes[i]);
        appendCsvRow(static_cast<int32_t>(i), frameThemes[i], table);
        MetaData().swap(frameThemes[i]);
        ++mFramesRead;
        frameIndexSignal(static_cast<int32_t>(i));
    }
    const std::string base = clipOutputBase(path, mOutputDirectory);
    clipRowsDoneSignal();
    writeCsv(base + ".csv", table);
    clipRowsDoneSignal();
}

void MetaDataExtractor::processKelmMxfFiles() {
    for (const std::string& path : mKelmMxfFiles) {
        try {
            processKelmMxfFile(path);
        } catch (const std::exception& exception) {
            log(4, std::string("Failed to process KELMRAW Mxf:\n") + exception.what() + "\n");
        } catch (const ErrorValue& error) {
            log(4, "Failed to process KELMRAW Mxf:\n" + error.message + "\n");
        }
    }
}

void MetaDataExtractor::processKelmMxfFile(const std::string& path) {
    boost::this_thread::interruption_point();
    std::string base = clipOutputBase(path, mOutputDirectory);
    KelmMxfUtil reader(path, this);
    log(1, "Processing " + reader.essenceName() + " Mxf: " + path);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(mShowQuickTimeKeys);

    std::string csvName = base + ".csv";
    // The table's file is created first: its free name gives the base of every other output
    // of the clip, so that the sidecars and sound files of two tables never share names.
    CrLfTextFile csvFile;
    if (!mConsoleOutput && csvFile.open(csvName)) {
        csvName = csvFile.path();
        base = csvName.substr(0, csvName.size() - 4);
    }

    const auto counted = mClipFrameCounts.find(path);
    clipFrameCountSignal(counted == mClipFrameCounts.end() ? 0 : counted->second);
    resetCrcCounters();

    const uint64_t duration = reader.duration();
    const int32_t count = static_cast<int32_t>(std::min<uint64_t>(duration, INT32_MAX));
    int32_t first = 0;
    int32_t end = count;
    prepareRange(&first, &end, count);
    const uint64_t digits = frameNumberWidth(end);

    CsvTable table;
    KelmrawHeader header;
    MetaData themes;
    int32_t failedHeaders = 0;
    int32_t withoutMetadata = 0;  // frames read whole that carry no camera metadata
    int32_t sidecarFrame = -1;  // the first frame with a header: the clip's single sidecar
    for (int32_t i = first; i < end; ++i) {
        boost::this_thread::interruption_point();
        frameIndexSignal(i);
        // What the library cannot fill stays unset and shows "--", never an earlier frame's
        // values.
        header.bytes.fill(0xFF);
        const int32_t code = reader.frameHeader(static_cast<uint32_t>(i), &header);
        const bool whole = code == 0;
        // A frame of another writer's clip is read but has no camera metadata to show.
        const bool noMetadata = code == KELMMXF_NOT_AVAILABLE;
        if (noMetadata) {
            header.bytes.fill(0xFF);
            ++withoutMetadata;
        } else if (!whole) {
            header.bytes.fill(0xFF);
            if (failedHeaders == 0)
                log(4, "Failed to retrieve header of frame " + std::to_string(i) + ": " + kelmmxf_error_text(code) +
                           "\n");
            ++failedHeaders;
        }
        themes.clear();
        reader.fillFrameEntries(header, themes, static_cast<uint32_t>(i));
        applySelectionSet(themes, "Primary");
        applySelectionSet(themes, "Custom");
        applySelectionSet(themes, "UnwantedForTarvoDuvo");
        pruneTimecodeTheme(themes);
        appendCsvRow(i, themes, table);
        if (!whole) table.markLastRowDamaged();
        ++(whole || noMetadata ? mFramesRead : mFramesUnread);
        if (whole && sidecarFrame < 0) sidecarFrame = i;
        if (mXmpExport && whole) writeXmpSidecar(header, i, sidecarFrame, end, base, digits);
    }
    if (failedHeaders > 0)
        log(4, "Frames without a header in " + path + ": " + std::to_string(failedHeaders) + "\n");
    if (withoutMetadata > 0)
        log(3, "Frames without camera metadata in " + path + ": " + std::to_string(withoutMetadata) + "\n");

    if (mCrcCheck) reportCrcCheck(duration);
    clipRowsDoneSignal();
    writeCsv(csvName, table, mConsoleOutput ? nullptr : &csvFile);

    if (mLookExport && !mConsoleOutput) {
        KelmrawHeader lookHeader;
        lookHeader.bytes.fill(0xFF);
        std::unique_ptr<uint8_t[]> frame;
        uint64_t frameSize = 0;
        reader.readFrameHeaderAndLook(0, &lookHeader, frame, &frameSize);
        exportMxfLook(base, lookHeader, frame.get(), frameSize);
    }

    if (mAudioExport) {
        log(2, "Extracting Audio ...\n");
        if (reader.extractAudio(base) == -1) ++mOutputFailures;
    }
}
