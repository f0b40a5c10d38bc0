#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "extraction/csv_output.h"
#include "extraction/frame_read_ahead.h"
#include "extraction/frame_stream.h"
#include "extraction/sequence_names.h"
#include "extraction/text_output.h"
#include "foundation/env_utils.h"
#include "foundation/file_handle.h"
#include "foundation/path_utils.h"
#include "platform/byte_order.h"
#include "rawheader/dpx_readers.h"
#include "rawheader/header_readers.h"
#include "rawheader/limits.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The sequence groups in the order they are processed.
const std::string kRawFrames = ".krf";
const std::string kSideCars = ".krfmd";
const std::string kCompressedFrames = ".krx";
const std::string kDpxFrames = ".dpx";
const std::string* const kRawGroups[] = {&kRawFrames, &kSideCars, &kCompressedFrames, &kDpxFrames};

// The bytes of the render-settings text before its records (its comment of seven lines).
constexpr uint64_t kRenderSettingsHeadBytes = 256;

using foundation::FileHandle;

// The render settings record as the 140 bytes it is stored as.
std::array<uint8_t, RenderSettingsRecord::kBlockSize> renderSettingsBlock(const RawConverterMetaData& settings) {
    std::array<uint8_t, RenderSettingsRecord::kBlockSize> block{};
    std::memcpy(block.data(), settings.magic.data(), settings.magic.size());
    platform::storeLE32(block.data() + 32, settings.version);
    platform::storeLE32(block.data() + 36, settings.textLength);
    std::memcpy(block.data() + 40, settings.id.data(), settings.id.size());
    return block;
}

std::string blockText(const uint8_t* bytes, std::size_t width) {
    const void* zero = std::memchr(bytes, 0, width);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes) : width;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Keeps look export and the CRC check off while the side-car group runs.
class SideCarSwitch {
public:
    SideCarSwitch(bool active, bool& lookExport, bool& crcCheck)
        : active_(active), lookExport_(lookExport), crcCheck_(crcCheck), savedLookExport_(lookExport),
          savedCrcCheck_(crcCheck) {
        if (active_) lookExport_ = crcCheck_ = false;
    }
    ~SideCarSwitch() {
        if (!active_) return;
        lookExport_ = savedLookExport_;
        crcCheck_ = savedCrcCheck_;
    }
    SideCarSwitch(const SideCarSwitch&) = delete;
    SideCarSwitch& operator=(const SideCarSwitch&) = delete;

private:
    bool active_;
    bool& lookExport_;
    bool& crcCheck_;
    bool savedLookExport_;
    bool savedCrcCheck_;
};

}  // namespace

void MetaDataExtractor::run() {
    mWqnFirstBorder = "Lens Focus Distance";
    mWqnLastBorder = "Lens Linear Iris";
    mOutputFailures = 0;
    mCopyNumbers.clear();
    mFramesRead = 0;
    mFramesUnread = 0;
    mFailedClips = 0;
    runStartedSignal();
    if (!mRawSequences.empty()) processRawSequences();
    if (!mExrSequences.empty()) processExrSequences();
    if (!mQuickTimeFiles.empty()) processQuickTimeFiles();
    if (!mMxfFiles.empty()) processMxfFiles();
    if (!mKelmMxfFiles.empty()) processKelmMxfFiles();
    runFinishedSignal();
}

void MetaDataExtractor::processRawSequences() {
    for (const std::string* group : kRawGroups) {
        auto sequences = mRawSequences.find(*group);
        if (sequences == mRawSequences.end()) continue;
        const SideCarSwitch sideCars(*group == kSideCars, mLookExport, mCrcCheck);
        int32_t unnamed = 0;
        for (const ImageBrowserOutput& sequence : sequences->second) {
            // The sequence's bytes are those of the frame files it reads.
            runBoundedClip(sequence.plainPattern("#"), 0,
                           [&] { processRawSequence(sequence, *group, unnamed); });
        }
    }
}

void MetaDataExtractor::processRawSequence(const ImageBrowserOutput& sequence, const std::string& group,
                                           int32_t& unnamed) {
    boost::this_thread::interruption_point();
    std::string base = sequenceOutputBase(sequence, mOutputDirectory, unnamed);
    std::string csvName = base + ".csv";
    // The table's file is created first: its free name gives the base of every other
    // output of the sequence, so that the sidecars of two tables never share names.
    CrLfTextFile csvFile;
    if (!mConsoleOutput && openClipOutput(csvFile, csvName)) {
        csvName = csvFile.path();
        base = csvName.substr(0, csvName.size() - 4);
    }
    const std::string pattern = sequence.pattern("#");
    const int32_t count = sequenceFrameCount(sequence, pattern);
    log(1, "Extracting: " + csvName + " (" + std::to_string(count) + " frames)\n");

    CsvTable table;
    // Look outputs are files: a query, which leaves no file behind, records none.
    const bool lookExport = mLookExport && !mConsoleOutput;
    std::vector<XmlLookRecord> xmlLooks;
    std::map<int32_t, LookChangeRecord> lookChanges;
    mXmlLooks.clear();
    mLastXmlLookInputs.clear();
    mLookChanges.clear();
    mRenderSettings.clear();
    clipFrameCountSignal(count);
    mCrcMismatchCount = 0;
    mCrcVerifiedCount = 0;
    int32_t first = 0;
    int32_t end = count;
    prepareRange(&first, &end, count);
    const uint64_t digits = countDecimalDigits(static_cast<uint64_t>(end));

    const bool dpx = group == kDpxFrames;
    FrameMetadata frame;
    MetaData themes;
    FrameStreamOpener frameFiles;
    // The next frames are opened and read while this one is worked on.
    // A frame that cannot be named fails to open and is reported below.
    FrameReadAhead frameFilesAhead(first, end, sequenceFrameNamer(sequence, pattern, mConvertUtf8Paths));
    FrameReadAhead::Frame ahead;
    prepareFrameOmissions({"Primary", "Custom"});
    int32_t sidecarFrame = -1;  // the first frame read whole: the clip's single sidecar
    for (int32_t i = first; i < end; ++i) {
        boost::this_thread::interruption_point();
        frameIndexSignal(i);
        frameFilesAhead.next(ahead);
        const std::string& name = ahead.name;
        const std::string& openName = ahead.openName;
        // The DPX readers seek back and forth in the first bytes of the frame (user data id,
        // chunk heads, records).
        if (ahead.file.size > 0) addClipBytes(static_cast<uint64_t>(ahead.file.size));
        FileHandle file = frameFiles.open(ahead.file, dpx);
        if (!file) {
            log(4, "\nCannot open file " + name +
                       " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n");
            ++mFramesUnread;
            checkClipOutputs(i);
            continue;
        }
        frame.reset();
        // What a reader cannot fill stays unset and shows "--", never a zero taken for data.
        frame.header().fill(0xFF);
        ErrorValue error;
        bool found = false;
        bool textCut = false;
        RawConverterMetaData settings;
        std::string text;
        if (dpx) {
            error = readMetadataFromDpxFile(frame, found, settings, text, file.get(), &textCut);
        } else {
            error = readMetadataFromFile(frame, file.get());
        }
        const bool whole = !error.isError;
        if (!whole) {
            logFrameError(error.message, name);
            // A frame read in part shows nothing: its row is unset, as for a missing header.
            frame.reset();
            frame.header().fill(0xFF);
        }
        if (dpx) {
            if (!found) {
                log(3, "Metadata not found in DPX\n");
            } else if (whole) {
                if (textCut) {
                    const std::string limit = std::to_string(rawheader_limits::kMaxRenderSettingsTextBytes);
                    log(3, "Render settings text cut at " + limit + " bytes (" + name + ")\n");
                }
                if (mRenderSettings.empty() || mRenderSettings.back().text != text) {
                    // The record's lines in the render-settings text, counted now (see
                    // writeRenderSettings): about 100 bytes of head, the block's texts, and the
                    // settings text, whose line ends become CR LF.
                    countClipOutput(100 + RenderSettingsRecord::kBlockSize + text.size() +
                                    static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')));
                    mRenderSettings.push_back({i, renderSettingsBlock(settings), std::move(text)});
                }
            }
        }
        ++(whole ? mFramesRead : mFramesUnread);

        recycleThemes(themes);
        fillFrameThemes(frame, themes, whole ? file.get() : nullptr, frameOmissionsApply());
        if (lookExport) {
            recordXmlLook(i, frame, xmlLooks);
            recordLookChange(i, frame, lookChanges, openName);
        }
        if (whole && sidecarFrame < 0) sidecarFrame = i;
        if (mXmpExport && whole) writeXmpSidecar(frame.header(), i, sidecarFrame, end, base, digits);
        file.reset();

        applySelectionSet(themes, "Primary");
        applySelectionSet(themes, "Custom");
        pruneTimecodeTheme(themes);
        appendCsvRow(i, themes, table);
        if (!whole) table.markLastRowDamaged();
        frame.release();
        checkClipOutputs(i);
    }

    if (mCrcCheck) reportCrcCheck(static_cast<uint64_t>(count));
    clipRowsDoneSignal();
    writeCsv(csvName, table, mConsoleOutput ? nullptr : &csvFile);
    writeXmlLooks(base, xmlLooks);
    if (!lookChanges.empty()) exportLookChanges(base, dpx, lookChanges);
    if (dpx && !mRenderSettings.empty()) writeRenderSettings(base);
}

void MetaDataExtractor::logFrameError(const std::string& message, const std::string& frameName) {
    std::string text = message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    log(4, text + " (" + frameName + ")\n");
}

void MetaDataExtractor::writeRenderSettings(const std::string& base) {
    CrLfTextFile file;
    if (openClipOutput(file, base + "_RenderSettings" + ".txt")) {
        file.writeLine("/* ");
        file.writeLine("   Render settings file created by ferrule.");
        file.writeLine("   Settings apply at frame index INDEX (and beyond),i.e.");
        file.writeLine("   any subsequent entry denotes a change of render settings.");
        file.writeLine("   Total number of disjoint settings applied to this sequence: " +
                       std::to_string(mRenderSettings.size()));
        file.writeLine("*/");
        file.writeLine("");
        for (const RenderSettingsRecord& record : mRenderSettings) {
            file.writeLine("INDEX   :" + std::to_string(record.frameIndex));
            file.writeLine("Magic   :" + blockText(record.block.data(), 32));
            file.writeLine("Version :" + std::to_string(platform::loadLE32(record.block.data() + 32)));
            file.writeLine("Id      :" + blockText(record.block.data() + 40, 100));
            file.writeLine("------------------");
            file.writeLines(record.text);
            file.writeLine("");
        }
    }
    // The records' lines were counted as they were found; the head of the text is new.
    const bool closed = file.close();
    countClipOutput(kRenderSettingsHeadBytes);
    checkClipOutputs();
    if (!closed) {
        ++mOutputFailures;
        log(4, file.failureMessage());
        return;
    }
    log(2, "Finished (txt): " + file.path() + "\n");
}
