// The QuickTime road of scan and run: the clips are found and counted by the scan; run
// writes one CSV table per clip (rows from the clip reader's frame driver), the clip's look
// XML, its look file, ASC CDL file and LUT, and its frame-line XML.
#include "extraction/metadata_extractor.h"

#include "colorscience/no_cam_image_core.h"
#include "extraction/csv_output.h"
#include "extraction/text_output.h"
#include "foundation/path_utils.h"
#include "foundation/xml_text.h"
#include "lut/tarvo_look_file.h"
#include "quicktime/quicktime_util.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <string_view>
#include <iterator>
#include <vector>
#include <filesystem>
#include <locale>
#include <regex>
#include <span>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The expression matches at the end of a path only: a path it matches ends in "mov" or "qt".
const std::regex& quickTimeExpression() {
    static const std::regex expression(".(mov|qt)$", std::regex::ECMAScript);
    return expression;
}

MetaDataTheme* findTheme(MetaData& themes, const std::string& name) {
    for (MetaDataTheme& theme : themes)
        if (theme.name == name) return &theme;
    return nullptr;
}

// The clip's look (step 10): a fresh core given the clip's look keys, then its look file, ASC
// CDL file and LUT. Every key goes to the core with its value's real length.
void exportClipLook(MetaDataExtractor& engine, const StaticKeyMap& keys, const std::string& base) {
    const std::string look = "com.kelm.camera.look.";
    const auto name = keys.find(look + "name");
    if (name == keys.end()) return;
    const std::string lookName = name->second.empty() ? "_MISSING_LOOKFILE_NAME_" : name->second;
    CameraImageCore::NoCamImageCore core(1, 3);

    std::vector<std::string> atoms = {"com.apple.proapps.color.asc-cdl"};
    const std::string videoKeys[] = {look + "video_param", look + "video_param_with_target_colorspace",
                                     look + "video_param_v2"};
    const auto video = std::find_if(std::begin(videoKeys), std::end(videoKeys),
                                    [&keys](const std::string& key) { return keys.count(key) != 0; });
    if (video != std::end(videoKeys)) {
        atoms.push_back(*video);
    } else {
        for (const std::string& key : {look + "lut3d.master", look + "lut3d"}) {
            if (keys.count(key) == 0) continue;
            atoms.push_back(key);
            break;
        }
        const std::string designKey = look + "lut_design_data";
        if (const auto design = keys.find(designKey); design != keys.end()) {
            const std::string& value = design->second;
            if (value.size() < 64) {
                engine.log(4, "QuickTime key " + designKey + " ignored: its value holds " +
                                  std::to_string(value.size()) + " bytes, 64 needed.\n");
            } else {
                core.setLutDesignDataKey(designKey.c_str(), static_cast<uint32_t>(designKey.size()));
                core.setLutDesignData(reinterpret_cast<const uint8_t*>(value.data()),
                                      static_cast<uint32_t>(value.size() - 64));
            }
        }
    }
    atoms.push_back(look + "information");
    for (const std::string& key : atoms) {
        const auto value = keys.find(key);
        if (value == keys.end()) continue;
        const std::string atomKey = key == look + "video_param_v2" ? look + "video_param_with_target_colorspace" : key;
        const int32_t code = core.setMetaDataAtom(atomKey.c_str(), reinterpret_cast<const uint8_t*>(value->second.data()),
                                                  static_cast<uint32_t>(value->second.size()));
        if (code != 0) engine.log(4, "Could not instrument the camera image core: " + std::to_string(code) + ".\n");
    }
    if (core.hasLut3d()) engine.log(1, "KLF2 - CIC has User 3D LUT\n");
    engine.writeLookFile(base, lookName, &core);
    engine.writeAscCdl(base, lookName, &core);
    engine.exportLut(base, lookName, &core);
}

// The rows of a clip's frames as the frame driver hands them over. A theme the driver reports
// unchanged since the frame before, and that the timecode pruning leaves whole, takes the
// cells written for it then; the row's layout is the last row's when every theme comes from
// the same place in the driver's list with as many entries (their names follow from that:
// the driver restores the first frame's names, and the pruning takes out by names alone).
class QuickTimeRows {
public:
    explicit QuickTimeRows(MetaDataExtractor& engine) : engine_(engine) {}

    void append(int32_t index, MetaData& themes, std::span<const uint8_t> unchanged, CsvTable& table) {
        sizes_.clear();
        std::size_t timeCode = themes.size();
        for (std::size_t i = 0; i < themes.size(); ++i) {
            sizes_.push_back(themes[i].entries.size());
            if (timeCode == themes.size() && themes[i].name == "Time Code") timeCode = i;
        }
        pruneTimecodeTheme(themes);
        // The pruning takes out at most the first "Time Code" theme.
        const bool removed = themes.size() + 1 == sizes_.size();
        const bool known = removed || themes.size() == sizes_.size();
        if (cells_.size() < sizes_.size()) {
            cells_.resize(sizes_.size());
            written_.resize(sizes_.size(), 0);
        }
        // Cells of an unknown place stand for nothing any more.
        if (!known) std::fill(written_.begin(), written_.end(), 0);
        row_.clear();
        signature_.clear();
        for (std::size_t i = 0; i < themes.size(); ++i) {
            const std::size_t from = removed && i >= timeCode ? i + 1 : i;
            const bool whole = known && themes[i].entries.size() == sizes_[from];
            const bool reuse = whole && from < unchanged.size() && unchanged[from] != 0 && written_[from] != 0;
            row_.push_back({whole ? &cells_[from] : nullptr, reuse});
            written_[from] = whole ? 1 : 0;
            signature_.emplace_back(known ? from : SIZE_MAX, themes[i].entries.size());
        }
        const bool sameLayout = known && signature_ == lastSignature_;
        engine_.appendCsvRowCells(index, themes, row_, sameLayout, table);
        signature_.swap(lastSignature_);
    }

private:
    MetaDataExtractor& engine_;
    std::vector<std::size_t> sizes_;
    std::vector<MetaDataExtractor::KeptCells> cells_;
    std::vector<uint8_t> written_;
    std::vector<MetaDataExtractor::ThemeCells> row_;
    std::vector<std::pair<std::size_t, std::size_t>> signature_;
    std::vector<std::pair<std::size_t, std::size_t>> lastSignature_;
};

}  // namespace

bool MetaDataExtractor::isScannableEntry(const std::string& path) {
    // Most paths hold no such name in any spelling: they pass without the upper-case copy.
    static constexpr std::string_view kSpecial = ".appledouble";
    const auto sameLetter = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b; };
    if (std::search(path.begin(), path.end(), kSpecial.begin(), kSpecial.end(), sameLetter) == path.end()) return true;
    std::string upper = path;
    const std::locale locale;
    for (char& c : upper) c = std::toupper(c, locale);
    if (upper.find(".APPLEDOUBLE") != std::string::npos) {
        log(1, "Skipping special file/folder: " + upper + "\n");
        return false;
    }
    return true;
}

bool MetaDataExtractor::scanQuickTime(const std::string& input, int32_t& clips, int64_t& frames) {
    bool marker = false;
    const fs::path inputPath(input);
    std::error_code ec;
    const bool isDirectory = fs::is_directory(inputPath, ec);
    // Only a file takes the single-clip branch: a folder named "x.mov" is walked.
    if (!isDirectory && std::regex_search(inputPath.filename().string(), quickTimeExpression())) {
        log(1, "Single QuickTime file: \"" + input + "\"\n");
        probeQuickTimeFile(input, true, marker, clips, frames);
        return marker;
    }
    if (!isDirectory) return false;
    log(1, "Scanning for QuickTime ...\n");
    const int32_t unreadable = walkClipFolders(input, quickTimeExpression(), {"mov", "qt"}, "", [&](const std::string& text) {
        log(1, "File: \"" + text + "\"\n");
        probeQuickTimeFile(text, false, marker, clips, frames);
    });
    if (unreadable > 0) log(3, "Entries skipped while scanning for QuickTime: " + std::to_string(unreadable) + "\n");
    return false;
}

void MetaDataExtractor::probeQuickTimeFile(const std::string& path, bool single,
                                           bool& marker, int32_t& clips, int64_t& frames) {
    const auto unreadable = [&](const std::string& reason) {
        log(4, "Cannot access: " + path + ": " + reason + "\n");
        ++mUnreadableInputs;
    };
    try {
        QuicktimeUtil reader(path, this, "", false);
        reader.setMetadataVersion(mDynamicMetadataVersion);
        const int64_t first = reader.findFirstFrameOffset();
        const int64_t size = reader.getFileSize();
        const int64_t count = reader.getFrameCount();
        const int32_t shown = static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
        mClipFrameCounts.emplace(path, shown);
        // One line, whatever the readers logged while the numbers were found.
        log(1, "Size: " + std::to_string(size / 1048576) + " MByte / 1st Frame at: " + std::to_string(first) +
                   " / Valid frames: " + std::to_string(count) + "\n");
        if (count < 0) {
            log(4, "Could not determine total frame count\n");
            unreadable("the movie atom holds no readable video sample table");
        } else if (count == 0) {
            unreadable("the movie holds no video frame");
        } else {
            frames = std::min<int64_t>(frames + count, INT32_MAX);
            ++clips;
            mQuickTimeFiles.push_back(path);
            if (single) marker = true;
        }
    } catch (const std::exception& error) {
        unreadable(error.what());
    } catch (const ErrorValue& error) {
        unreadable(error.message);
    }
}

void MetaDataExtractor::processQuickTimeFiles() {
    log(1, "Processing quicktime ...\n");
    for (const std::string& path : mQuickTimeFiles) {
        log(1, path + "\n");
        try {
            runBoundedClip(path, clipFileBytes(path), [&] { processQuickTimeFile(path); });
        } catch (const std::exception& exception) {
            log(4, std::string("ERROR. Failed to process quicktime:") + exception.what() + " (" + path + ")\n");
            ++mFailedClips;
        } catch (const ErrorValue& error) {
            log(4, "ERROR. Failed to process quicktime:" + error.message + " (" + path + ")\n");
            ++mFailedClips;
        }
    }
}

bool MetaDataExtractor::writeClipTextFile(const std::string& path, const std::string& text, std::string& written,
                                          std::string& failure) {
    CrLfTextFile file;
    if (openClipOutput(file, path)) file.writeLine(text);
    written = file.path();
    const bool closed = file.close();
    countClipFile(file);
    if (closed) return true;
    failure = file.failureMessage();
    return false;
}

void MetaDataExtractor::processQuickTimeFile(const std::string& path) {
    boost::this_thread::interruption_point();
    QuicktimeUtil reader(path, this, "", false);
    reader.debug = mDebug;
    reader.setMetadataVersion(mDynamicMetadataVersion);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(mShowQuickTimeKeys);
    const auto counted = mClipFrameCounts.find(path);
    clipFrameCountSignal(counted == mClipFrameCounts.end() ? 0 : counted->second);

    std::string base = fs::path(path).filename().string();
    if (base.empty()) base = ".";
    if (!mOutputDirectory.empty()) base = cygwinToWindowsPath(mOutputDirectory + "/" + base);
    std::string csvName = base + ".csv";
    // The table's file is created first: its free name gives the base of every other output
    // of the clip, so that the look, CDL, LUT and frame-line files of two tables never share
    // names. copyMark is what the free name added (" copy (N)"), or nothing.
    CrLfTextFile csvFile;
    std::string copyMark;
    if (!mConsoleOutput && openClipOutput(csvFile, csvName)) {
        csvName = csvFile.path();
        copyMark = csvName.substr(base.size(), csvName.size() - 4 - base.size());
        base = csvName.substr(0, csvName.size() - 4);
    }

    // The clip's own look target colour space: the reader names it for a later-generation
    // clip; any other clip gets "--" (the export's default), never an earlier clip's value.
    setLookTargetColorSpace("--");
    // Each frame becomes its CSV row as soon as the driver has built it, so that a long clip
    // holds its table and one frame, not every frame's themes. The driver asked for the
    // range with the frame index's count; the rows are numbered from the first frame it gave.
    CsvTable table;
    QuickTimeRows rowWriter(*this);
    std::size_t rows = 0;
    const uint32_t readBefore = mFramesRead;
    reader.extractFramesStreamed(mLookExport, true, [&](QuicktimeUtil::FrameOut& frame) {
        MetaData& themes = frame.themes;
        // The device's master timecode is the frame's generated one, whatever the
        // selection sets kept; the timecode theme shows it under "Master TC".
        const std::string generated = reader.generatedTimecode(frame.frameNumber);
        if (MetaDataTheme* device = findTheme(themes, "Camera Device Information")) {
            if (MetaDataEntry* master = device->findEntry("Master TC")) master->value = generated;
        }
        if (MetaDataTheme* timecode = findTheme(themes, "Time Code")) {
            if (MetaDataEntry* entry = timecode->findEntry("Generated TC")) entry->name = "Master TC";
        }
        const int32_t index = mActualFirst + static_cast<int32_t>(frame.position);
        rowWriter.append(index, themes, frame.unchanged, table);
        ++(frame.read ? mFramesRead : mFramesUnread);
        rows = std::max(rows, frame.position + 1);
        checkClipOutputs(index);
    });
    mFramesUnread += static_cast<uint32_t>(std::min<std::size_t>(reader.framesOutsideFile(), UINT32_MAX));
    const bool noFrameRead = mFramesRead == readBefore;
    if (noFrameRead) {
        log(4, "No frame of " + path + " could be read.\n");
        ++mFailedClips;
    }
    clipRowsDoneSignal();
    for (std::size_t i = 0; i < rows; ++i) frameIndexSignal(static_cast<int32_t>(i));
    clipRowsDoneSignal();
    writeCsv(csvName, table, mConsoleOutput ? nullptr : &csvFile);

    // Query mode prints the table and leaves no file behind. An interrupted run writes no
    // further output of the clip.
    boost::this_thread::interruption_point();
    if (!mConsoleOutput) {
        std::string lookFileName, lookXml;
        reader.getLookFileNames(lookFileName, lookXml);
        if (!lookXml.empty() && mLookExport) {
            TarvoLookFile look;
            const ErrorValue parsed = look.parseXML(lookXml);
            // "<clip>_<look>.xml" takes the table's copy mark after the clip's name.
            std::string clipStem = fs::path(path).filename().string();
            for (std::size_t at; (at = clipStem.find(".mov")) != std::string::npos;) clipStem.erase(at, 4);
            if (!copyMark.empty() && lookFileName.compare(0, clipStem.size(), clipStem) == 0)
                lookFileName.insert(clipStem.size(), copyMark);
            const std::string lookPath =
                mOutputDirectory.empty() ? lookFileName : cygwinToWindowsPath(mOutputDirectory + "/" + lookFileName);
            std::string written, failure;
            if (parsed.isError) {
                log(4, "Look XML of " + path + " not written: " + parsed.message + "\n");
                // A look XML refused before parsing (as foundation::XmlText refuses it) fails
                // the clip, once; a damaged one does not.
                if (!noFrameRead && !foundation::XmlText(lookXml).refusal().empty()) ++mFailedClips;
            } else if (!writeClipTextFile(lookPath, look.getXML(), written, failure)) {
                ++mOutputFailures;
                log(4, failure);
            } else {
                log(2, "Finished (xml): " + written + "\n");
            }
        }
        if (mLookExport && reader.isLateGenerationCamera()) exportClipLook(*this, reader.staticKeys(), base);
        const auto frameLines = reader.staticKeys().find("com.kelm.camera.FramelineXml");
        if (frameLines != reader.staticKeys().end()) {
            const std::string name = base + "_Frameline.xml";
            std::string written, failure;
            if (writeClipTextFile(name, frameLines->second, written, failure)) {
                log(1, "Finished Frameline XML: " + written + "\n");
            } else {
                ++mOutputFailures;
                log(4, failure);
            }
        }
    }
    clipRowsDoneSignal();
}
