// The MXF road of scan and run: the scan probes each MXF file with the camera raw reader and,
// when that refuses the file, with the generic reader; run writes one CSV table per clip,
// and for camera raw clips the XMP sidecars, the CRC report, the look file, ASC CDL file and
// LUT of frame 0's look and one WAV file per sound channel on request.
#include "extraction/metadata_extractor.h"

#include "extraction/csv_output.h"
#include "extraction/text_output.h"
#include "foundation/startup_tables.h"
#include "foundation/path_utils.h"
#include "mxf/kelm_mxf_util.h"
#include "mxf/mxf_util.h"
#include "rawheader/camera_device_update.h"
#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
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

// The rows of a camera raw clip, frame after frame. A header theme is built and stripped
// again only where the header bytes it is made from changed, or where the last frame's
// timecode pruning took something out of it; the others keep the last frame's stripped
// entries and the cells written for them. Row for row this gives what building, stripping
// and pruning every theme of every frame gives, provided that stripping a theme depends on
// that theme alone: no selection set in force removes an entry named like a WQN border
// (whose removal moves the border). The reader's clip-level entries (codec, look) are the
// same for every frame of the clip.
class KelmMxfRows {
public:
    // `omissions`: by header theme, what the selection sets remove (prepareFrameOmissions),
    // left out while the theme is built.
    KelmMxfRows(MetaDataExtractor& engine, KelmMxfUtil& reader, const std::vector<EntryOmissions>& omissions)
        : engine_(engine), reader_(reader), omissions_(omissions) {}

    // The row of frame `index` from its header.
    void append(const KelmrawHeader& header, int32_t index, CsvTable& table) {
        const auto& sources = KelmMxfUtil::frameThemeBytes();
        std::array<bool, kSlots> rebuild{};
        for (std::size_t t = 0; t < KelmMxfUtil::kFrameThemeCount; ++t) {
            const std::size_t at = sources[t].offset;
            rebuild[t] = !slots_[t].valid ||
                         std::memcmp(header.bytes.data() + at, last_.bytes.data() + at, sources[t].length) != 0;
        }
        // "Time Code" holds the camera device's "Master TC" as it was before stripping.
        rebuild[kTimeCode] = !slots_[kTimeCode].valid || rebuild[kCameraDevice];
        rebuild[kCameraDevice] = rebuild[kCameraDevice] || rebuild[kTimeCode];
        // From frame to frame the camera device section changes in its timecodes and exposure:
        // where nothing else of it changed, the kept stripped theme is updated in place.
        const bool updateCameraDevice = rebuild[kCameraDevice] && slots_[kCameraDevice].valid &&
                                        CameraDeviceUpdate::onlyUpdatedFieldsDiffer(last_, header);
        const EntryNamePoolScope namePool(&spareNames_);
        // Per slot updated in place, the entries the update rewrote.
        std::array<const std::vector<uint32_t>*, kSlots> rewritten{};
        for (std::size_t t = 0; t < KelmMxfUtil::kFrameThemeCount; ++t) {
            if (!rebuild[t]) continue;
            // A kept theme whose values follow from its fields alone takes the changed ones in
            // place (stripping goes by names, which stay).
            Slot& kept = slots_[t];
            if (kept.valid && kept.present && reader_.refreshFrameTheme(last_, header, t, kept.theme, kept.refresh)) {
                rewritten[t] = &kept.refresh.rewritten();
                continue;
            }
            if (t == kCameraDevice && updateCameraDevice) {
                cameraDevice_.apply(slots_[t].theme, CameraDeviceInformation(header), false, false, deviceKept_);
                deviceKept_ = true;
                if (const MetaDataEntry* timecode = cameraDevice_.updatedEntry(kMasterTcName)) {
                    masterTc_ = *timecode;
                    rewritten[t] = &cameraDevice_.rewritten();
                    continue;
                }
            }
            // The long names of the theme scratch_ holds go to the new entries, in build order.
            spareNames_.clear();
            for (auto entry = scratch_.entries.rbegin(); entry != scratch_.entries.rend(); ++entry)
                if (entry->name.capacity() > kShortNameCapacity) spareNames_.push_back(std::move(entry->name));
            {
                const EntryOmissionScope omitted(t < omissions_.size() ? &omissions_[t] : nullptr);
                reader_.fillFrameTheme(header, t, scratch_);
            }
            if (t == kCameraDevice) masterTc_ = scratch_.getEntry(kMasterTcName);
            settle(t);
        }
        last_ = header;
        Slot& timeCode = slots_[kTimeCode];
        if (rebuild[kTimeCode] && timeCode.valid && timeCode.present && timeCode.theme.entries.size() == 1 &&
            timeCode.theme.entries.front().name == masterTc_.name) {
            // Stripping goes by names alone: the kept theme's one entry takes the new value.
            timeCode.theme.entries.front() = masterTc_;
            rewritten[kTimeCode] = &kFirstEntry;
        } else if (rebuild[kTimeCode]) {
            if (scratch_.name != kThemeTimeCode) scratch_.name = kThemeTimeCode;
            scratch_.entries.clear();
            scratch_.attributes.clear();
            scratch_.entries.push_back(masterTc_);
            settle(kTimeCode);
        }

        row_.clear();
        rowSlots_.clear();
        masterTcLists_.clear();
        for (std::size_t slot : kRowOrder) {
            Slot& s = slots_[slot];
            if (!s.present) continue;
            s.size = s.theme.entries.size();
            rowSlots_.push_back(slot);
            masterTcLists_.push_back(&s.masterTc);
            row_.push_back(std::move(s.theme));
        }
        pruneTimecodeTheme(row_, masterTcLists_);
        if (row_.size() != rowSlots_.size()) {
            // Pruning takes out the "Time Code" theme only, which comes first.
            slots_[rowSlots_.front()].valid = false;
            rowSlots_.erase(rowSlots_.begin());
        }

        cells_.clear();
        signature_.clear();
        for (std::size_t i = 0; i < row_.size(); ++i) {
            Slot& s = slots_[rowSlots_[i]];
            const bool pruned = row_[i].entries.size() != s.size;
            if (pruned) {
                s.valid = false;
                s.refresh.forget();
            }
            // Kept cells stand for the theme's entries before this frame's update, if any.
            cells_.push_back({pruned ? nullptr : &s.cells, !rebuild[rowSlots_[i]] && !pruned,
                              s.cellsKept ? rewritten[rowSlots_[i]] : nullptr});
            s.cellsKept = !pruned;
            signature_.push_back({rowSlots_[i], s.shape, row_[i].entries.size()});
        }
        const bool sameLayout = signature_ == lastSignature_;
        engine_.appendCsvRowCells(index, row_, cells_, sameLayout, table);
        signature_.swap(lastSignature_);
        for (std::size_t i = 0; i < row_.size(); ++i) slots_[rowSlots_[i]].theme = std::move(row_[i]);
    }

private:
    static constexpr std::size_t kSlots = KelmMxfUtil::kFrameThemeCount + 1;
    static constexpr std::size_t kTimeCode = KelmMxfUtil::kFrameThemeCount;
    static constexpr std::size_t kCameraDevice = KelmMxfUtil::kCameraDeviceTheme;
    static constexpr std::array<std::size_t, kSlots> kRowOrder{kTimeCode, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static constexpr std::string_view kMasterTcName = "Master TC";
    static inline const std::vector<uint32_t> kFirstEntry{0};
    // Names that fit in a string's own buffer are not worth keeping.
    static inline const std::size_t kShortNameCapacity = std::string().capacity();

    struct Slot {
        MetaDataTheme theme;   // stripped; in the row while it is written
        bool present = false;  // not stripped away
        bool valid = false;    // theme (and cells, where written) stand for the last header
        bool whole = false;    // the selection sets took nothing out of the theme last built
        uint64_t shape = 0;    // changes whenever the stripped theme's entry names may differ
        std::size_t size = 0;  // entries before pruning
        MetaDataExtractor::KeptCells cells;  // as the last row wrote them
        bool cellsKept = false;  // cells hold the theme's entries, apart from an update in place
        std::vector<uint32_t> masterTc;  // positions of the entries named "Master TC"
        FieldEntryRefresh refresh;  // where theme's entries lie, for the in-place refresh
    };
    struct RowTheme {
        std::size_t slot;
        uint64_t shape;
        std::size_t entries;
        friend bool operator==(const RowTheme&, const RowTheme&) = default;
    };

    // Strips the theme built in scratch_ and keeps it as the slot's.
    void settle(std::size_t slot) {
        settleTheme(slot);
        Slot& s = slots_[slot];
        s.cellsKept = false;
        if (slot == kCameraDevice) deviceKept_ = false;
        s.masterTc.clear();
        for (std::size_t j = 0; j < s.theme.entries.size(); ++j)
            if (s.theme.entries[j].name == kMasterTcName) s.masterTc.push_back(static_cast<uint32_t>(j));
    }
    void settleTheme(std::size_t slot) {
        Slot& s = slots_[slot];
        s.refresh.forget();
        // Stripping goes by names alone: a theme built with the names of the last one, which
        // the selection sets left whole, is left whole again. The row keeps no other changes
        // to these slots' themes than pruning, which makes them invalid.
        if (s.whole && s.valid && slot != kCameraDevice && slot != kTimeCode && sameEntryNames(scratch_, s.theme)) {
            std::swap(s.theme, scratch_);
            return;
        }
        const std::size_t built = scratch_.entries.size();
        single_.clear();
        single_.push_back(std::move(scratch_));
        for (const char* set : {"Primary", "Custom", "UnwantedForTarvoDuvo"}) engine_.applySelectionSet(single_, set);
        const bool present = !single_.empty();
        if (present != s.present || (present && !sameEntryNames(single_.front(), s.theme))) ++s.shape;
        s.whole = present && single_.front().entries.size() == built;
        if (present) {
            std::swap(s.theme, single_.front());
            scratch_ = std::move(single_.front());
        } else {
            scratch_ = MetaDataTheme();
        }
        s.present = present;
        s.valid = true;
    }

    static bool sameEntryNames(const MetaDataTheme& a, const MetaDataTheme& b) {
        return a.name == b.name && std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                                              [](const MetaDataEntry& x, const MetaDataEntry& y) { return x.name == y.name; });
    }

    MetaDataExtractor& engine_;
    KelmMxfUtil& reader_;
    const std::vector<EntryOmissions>& omissions_;
    std::vector<std::string> spareNames_;
    KelmrawHeader last_;
    std::array<Slot, kSlots> slots_;
    CameraDeviceUpdate cameraDevice_;
    bool deviceKept_ = false;  // the camera device slot's theme is as cameraDevice_ left it
    std::vector<const std::vector<uint32_t>*> masterTcLists_;
    MetaDataTheme scratch_;
    MetaDataEntry masterTc_;
    MetaData single_;
    MetaData row_;
    std::vector<std::size_t> rowSlots_;
    std::vector<MetaDataExtractor::ThemeCells> cells_;
    std::vector<RowTheme> signature_;
    std::vector<RowTheme> lastSignature_;
};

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
    const auto unreadable = [&](const std::string& reason) {
        log(4, "Cannot access: " + path + ": " + reason + "\n");
        ++mUnreadableInputs;
    };
    std::string refusal;
    try {
        KelmMxfUtil reader(path, this);
        const uint64_t count = reader.duration();
        const int32_t shown = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        mClipFrameCounts.emplace(path, shown);
        log(1, "Detected " + reader.essenceName() + " frames: " + std::to_string(count) + "\n");
        // The library counts only the frames the file holds: a header that states more is damaged.
        if (const uint64_t stated = reader.statedDuration(); stated > count)
            log(4, "The header of " + path + " states " + std::to_string(stated) + " frames, the file holds " +
                       std::to_string(count) + "\n");
        if (count != 0) {
            *frames = std::min<int64_t>(*frames + shown, INT32_MAX);
            ++*clips;
            mKelmMxfFiles.push_back(path);
        } else {
            unreadable("the clip holds no frame");
        }
        return;
    } catch (const std::invalid_argument& refused) {
        log(4, std::string("Mxf probing KELMRAW: ") + refused.what() + ". No KELMRAW.\n");
        refusal = refused.what();
    } catch (const std::exception& error) {
        // Any other failure of one file must not end the scan and lose the later clips.
        unreadable(error.what());
        return;
    } catch (const ErrorValue& error) {
        unreadable(error.message);
        return;
    }
    // A damaged camera raw clip still goes to the generic reader, which may find its frame
    // metadata; but it is not the clip it should be, and the run says so and fails.
    const bool cameraRaw = KelmMxfUtil::looksLikeCameraRawClip(path);
    if (cameraRaw) {
        log(4, path + " looks like a camera raw MXF clip that the MXF library could not open: " + refusal + "\n");
        ++mUnreadableInputs;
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
            // Neither reader can make a table of it: a failure of the run, not a silent skip
            // (a camera raw clip the library refused has been counted above).
            log(4, "No table for " + path +
                       ": its picture essence cannot be read and no frames of another kind were found in it\n");
            if (!cameraRaw) ++mSkippedEntries;
        }
    } catch (const std::exception& error) {
        unreadable(error.what());
    } catch (const ErrorValue& error) {
        unreadable(error.message);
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
            runBoundedClip(path, clipFileBytes(path), [&] { processMxfFile(path); });
        } catch (const std::exception& exception) {
            log(4, std::string("Failed to process mxf:\n") + exception.what() + " (" + path + ")\n");
            ++mFailedClips;
        } catch (const ErrorValue& error) {
            log(4, "Failed to process mxf:\n" + error.message + " (" + path + ")\n");
            ++mFailedClips;
        }
    }
}

void MetaDataExtractor::processMxfFile(const std::string& path) {
    boost::this_thread::interruption_point();
    MxfUtil reader(path, this);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(mShowQuickTimeKeys);
    // The reader strips each frame with these sets: what they remove need not be built.
    prepareFrameOmissions({"Primary", "Custom"});
    if (frameOmissionsApply())
        reader.setStrippedEntries([this](const std::string& theme) { return frameOmissionsOf(theme); });
    const auto counted = mClipFrameCounts.find(path);
    clipFrameCountSignal(counted == mClipFrameCounts.end() ? 0 : counted->second);

    // Each frame becomes its CSV row as soon as the reader has mapped it, so that a long clip
    // holds its table and one frame, not every frame's themes and header. The reader has no
    // frame index to start from: rows are numbered from 0, whatever range was asked for.
    CsvTable table;
    std::size_t rows = 0;
    reader.extractFramesStreamed(true, [&](MxfUtil::FrameOut& frame) {
        boost::this_thread::interruption_point();
        pruneTimecodeTheme(frame.themes);
        appendCsvRow(static_cast<int32_t>(frame.position), frame.themes, table);
        rows = frame.position + 1;
        checkClipOutputs(static_cast<int64_t>(frame.position));
    });
    clipRowsDoneSignal();
    // The rows' progress follows the reader's, once the scan has ended.
    for (std::size_t i = 0; i < rows; ++i) {
        boost::this_thread::interruption_point();
        ++mFramesRead;
        frameIndexSignal(static_cast<int32_t>(i));
    }
    // A static XML document refused before parsing loses the static keys as a damaged one
    // does, and fails the clip.
    const std::string& refusal = reader.getStaticXmlRefusal();
    if (!refusal.empty()) log(4, "The static XML meta data of " + path + " was refused: " + refusal + "\n");
    if (rows == 0) log(4, "No frame of " + path + " could be read.\n");
    if (!refusal.empty() || rows == 0) ++mFailedClips;
    const std::string base = clipOutputBase(path, mOutputDirectory);
    clipRowsDoneSignal();
    writeCsv(base + ".csv", table);
    clipRowsDoneSignal();
}

void MetaDataExtractor::processKelmMxfFiles() {
    for (const std::string& path : mKelmMxfFiles) {
        try {
            runBoundedClip(path, clipFileBytes(path), [&] { processKelmMxfFile(path); });
        } catch (const std::exception& exception) {
            log(4, std::string("Failed to process KELMRAW Mxf:\n") + exception.what() + " (" + path + ")\n");
            ++mFailedClips;
        } catch (const ErrorValue& error) {
            log(4, "Failed to process KELMRAW Mxf:\n" + error.message + " (" + path + ")\n");
            ++mFailedClips;
        }
    }
}

void MetaDataExtractor::processKelmMxfFile(const std::string& path) {
    boost::this_thread::interruption_point();
    std::string base = clipOutputBase(path, mOutputDirectory);
    KelmMxfUtil reader(path, this);
    log(1, "Processing " + reader.essenceName() + " Mxf: " + path + "\n");
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(mShowQuickTimeKeys);

    std::string csvName = base + ".csv";
    // The table's file is created first: its free name gives the base of every other output
    // of the clip, so that the sidecars and sound files of two tables never share names.
    CrLfTextFile csvFile;
    if (!mConsoleOutput && openClipOutput(csvFile, csvName)) {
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
    const std::initializer_list<const char*> sets = {"Primary", "Custom", "UnwantedForTarvoDuvo"};
    // Rows are made from kept themes where that gives the same rows (see KelmMxfRows); not in
    // debug mode, whose log shows the library's clip look queries for every frame.
    prepareFrameOmissions(sets);
    std::optional<KelmMxfRows> rows;
    if (frameOmissionsApply() && !mDebug) rows.emplace(*this, reader, mFrameOmissions);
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
        // A frame of another writer's clip is read but has no camera metadata to show; a frame
        // whose index entry is missing cannot be read at all.
        const bool noMetadata = code == KELMMXF_NOT_AVAILABLE && reader.frameInIndex(static_cast<uint32_t>(i));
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
        if (rows) {
            rows->append(header, i, table);
        } else {
            themes.clear();
            reader.fillFrameEntries(header, themes, static_cast<uint32_t>(i));
            for (const char* set : sets) applySelectionSet(themes, set);
            pruneTimecodeTheme(themes);
            appendCsvRow(i, themes, table);
        }
        if (!whole) table.markLastRowDamaged();
        ++(whole || noMetadata ? mFramesRead : mFramesUnread);
        if (whole && sidecarFrame < 0) sidecarFrame = i;
        if (mXmpExport && whole) writeXmpSidecar(header, i, sidecarFrame, end, base, digits);
        checkClipOutputs(i);
    }
    if (failedHeaders > 0)
        log(4, "Frames without a header in " + path + ": " + std::to_string(failedHeaders) + "\n");
    if (withoutMetadata > 0)
        log(3, "Frames without camera metadata in " + path + ": " + std::to_string(withoutMetadata) + "\n");
    if (end > first && failedHeaders == end - first) {
        log(4, "No frame of " + path + " could be read.\n");
        ++mFailedClips;
    }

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
        const int32_t audio = reader.extractAudio(base);
        // Sound files stopped by the bound stop the clip, which counts it.
        checkClipOutputs();
        if (audio == -1) ++mOutputFailures;
    }
}
