// MetaDataExtractor: the extraction engine. One object serves one extraction.
//
// Its owner constructs it, configures it through the setters (and, for the LUT export,
// the six public LUT settings), registers the selection sets by name, connects handlers
// to the signals, then calls scanInput and run, in that order. Clip readers get the
// object as its MetaDataInterface.
//
// Every signal is emitted synchronously on the thread that calls into the engine; each
// signal guards its connections with its own mutex. Destroying the engine disconnects
// every handler and emits nothing.
#pragma once

#include "extraction/csv_table.h"
#include "extraction/limits.h"
#include "extraction/metadata_interface.h"
#include "extraction/text_output.h"
#include "extraction/selection_set.h"

#include "clipio/image_browser_output.h"
#include "foundation/diagnostics.h"
#include "foundation/error_value.h"
#include "foundation/metadata_theme.h"
#include "rawheader/frame_metadata.h"
#include "rawheader/section_common.h"

#include <boost/signals2/signal.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// One XML look recorded for the sequence under way: the frame at which it first showed,
// its name and the look XML built for that frame.
struct XmlLookRecord {
    int32_t frameIndex = 0;
    std::string lookName;
    std::string xml;
};

// One look change recorded for the sequence under way: the frame file that first showed the
// look, its name, and whether the frame's header points at a look LUT block (colour
// processing version 5 or more).
struct LookChangeRecord {
    std::string framePath;
    std::string lookName;
    bool hasLookLut = false;
};

// The 3D LUT export's file name: base + "_" + name + "_" + format + "-" + meshPoints + "-" +
// colour space + "-" + "true" or "false" (withCdl) + "." + extension.
std::string lutExportFileName(const std::string& base, const std::string& name, const std::string& formatName,
                              uint32_t meshPoints, const std::string& colorSpaceName, bool withCdl,
                              const std::string& extension);

namespace CameraImageCore {
class NoCamImageCore;
}

// DPX render settings that apply from one frame on: the 140-byte block that the DPX
// reader returns (magic text of 32 characters, u32 version, u32 payload size, identifier
// text of 100 characters) and the settings text.
struct RenderSettingsRecord {
    static constexpr std::size_t kBlockSize = 140;
    int32_t frameIndex = 0;
    std::array<uint8_t, kBlockSize> block{};
    std::string text;
};

// The number of decimal digits of a value (1 for 0 to 9).
uint32_t countDecimalDigits(uint64_t value);

class MetaDataExtractor : public MetaDataInterface {
public:
    MetaDataExtractor();
    ~MetaDataExtractor() override;
    MetaDataExtractor(const MetaDataExtractor&) = delete;
    MetaDataExtractor& operator=(const MetaDataExtractor&) = delete;

    // Owner interface.
    // Makes the set registered under `name` the strip set and strips the themes with it:
    // setStripSet(getSelectionSet(name)) then applyStripSet(themes), without copying the set.
    void applySelectionSet(std::vector<MetaDataTheme>& themes, const std::string& name) override;
    // The frame range of a clip of `count` frames after the requested range: [*first,
    // *end). Sets the first frame of the clip and, with WQN realignment on, adds up to five
    // overplus frames after the range (never the clip's last frame). Logs the range.
    void prepareRange(int32_t* first, int32_t* end, int32_t count) override;
    void setLookTargetColorSpace(const std::string& name) override;
    // Emits logSignal(level, text).
    void log(int32_t level, const std::string& text) override;
    // Emits frameIndexSignal(*index).
    void reportFrameIndex(int32_t* index) override;
    // A reader's file of the clip under way and the bytes it wrote: counted with the clip's
    // outputs (see setClipOutputBound); false once they passed the bound.
    void outputCreated(const foundation::CreatedFile& file) override;
    bool outputWritten(uint64_t bytes) override;

    // Setters and getters; none of them logs or fails.
    // "\t" (backslash and t) or "tab" in any letter case make the separator a TAB; any
    // other text makes it its first character (the empty text an empty separator).
    void setSeparator(const std::string& text);
    // Stores the path after turning a "/cygdrive/<letter>/" path into "<letter>:/".
    void setOutputDirectory(const std::string& path);
    void setLookExport(bool on) { mLookExport = on; }
    void setDynamicMetadataVersion(int32_t version) { mDynamicMetadataVersion = version; }
    void setConvertUtf8Paths(bool on) { mConvertUtf8Paths = on; }
    void setDebug(bool on) { mDebug = on; }
    bool isDebug() const override { return mDebug; }
    void setWqnLagRealignment(bool on) { mWqnLagRealignment = on; }
    bool isWqnLagRealignment() const { return mWqnLagRealignment; }
    void setWqnSectionBorders(const std::string& first, const std::string& last) {
        mWqnFirstBorder = first;
        mWqnLastBorder = last;
    }
    const std::string& wqnFirstBorder() const { return mWqnFirstBorder; }
    const std::string& wqnLastBorder() const { return mWqnLastBorder; }
    void setShowQuickTimeKeys(bool on) { mShowQuickTimeKeys = on; }
    bool isShowQuickTimeKeys() const override { return mShowQuickTimeKeys; }
    void setCrcCheck(bool on) { mCrcCheck = on; }
    bool isCrcCheck() const { return mCrcCheck; }
    void setAudioExport(bool on) { mAudioExport = on; }
    bool isAudioExport() const { return mAudioExport; }
    // Bit n-1 selects sound channel n; -1 selects all.
    void setAudioChannelMask(int32_t mask) { mAudioChannelMask = mask; }
    int32_t audioChannelMask() const override { return mAudioChannelMask; }
    void setConsoleOutput(bool on) { mConsoleOutput = on; }
    bool isConsoleOutput() const { return mConsoleOutput; }
    void setXmpExport(bool on) { mXmpExport = on; }
    bool isXmpExport() const { return mXmpExport; }
    void setXmpFirstFrameOnly(bool on) { mXmpFirstFrameOnly = on; }
    bool isXmpFirstFrameOnly() const { return mXmpFirstFrameOnly; }
    // A negative index is stored as 0; -1 (no range) is the value before any call.
    void setRangeFirst(int32_t index) { mRangeFirst = index < 0 ? 0 : index; }
    int32_t rangeFirst() const { return mRangeFirst; }
    void setRangeLast(int32_t index) { mRangeLast = index < 0 ? 0 : index; }
    int32_t rangeLast() const { return mRangeLast; }
    // The bound on what a run (scanInput, then run) produces: `baseBytes` + `bytesPerClipByte` x
    // the bytes of all the clips it reads. Each clip (a QuickTime file, an MXF clip, a frame
    // sequence) has its own share, `bytesPerClipByte` x its bytes (the sizes of its files; for a
    // sequence, of the frame files read so far); the base is what the whole run may spend beyond
    // the shares. A clip's bound is its share and what is left of the base when it begins. A
    // clip's outputs are its table's rows as they are made, its sidecars, look files, LUTs, sound
    // files, render settings and frame-line XML as they are written, the query's console table,
    // and every text logged while it runs (readers' diagnostics on the run's thread included).
    // A clip that ends within its bound keeps its outputs and spends of the base what it produced
    // beyond its share. A clip whose outputs pass its bound is stopped at the next frame or
    // output, and nothing it logs from the text that passed the bound until then is shown (a
    // reader's long listing, say): one
    // message at level 4 names it, its bound (what was left of the base, and its share), the
    // bytes reached and the frame; every file it created in this run is removed (once, and only
    // while its name still refers to it); it counts as a failed clip (failedInputCount) and the
    // run goes on with the next clip. What stays of it (what it logged and showed, and the
    // message) spends the base beyond its share. Everything the run logs outside its clips (the
    // scan's messages, say) spends the base too. The values before any call (extraction_limits)
    // hold every real clip.
    void setClipOutputBound(uint64_t baseBytes, uint64_t bytesPerClipByte) {
        mClipOutputBase = baseBytes;
        mClipOutputPerClipByte = bytesPerClipByte;
    }
    // The threads that parse OpenEXR headers ahead of the run; 0 (the value before any call)
    // or less: one fewer than the processors the process may run on, at most 4. Below 3 the
    // run reads each frame on its own thread.
    void setExrParsingThreads(int32_t threads) { mExrParsingThreads = threads; }

    // The LUT colour-space names in ascending byte order.
    std::vector<std::string> getLutColorSpaceNames() const;
    // The first name in byte order whose id is `id`, or "" when there is none.
    std::string lutColorSpaceName(int32_t id) const;

    // Selection sets (see selection_set.h). Messages go out through logSignal.
    SelectionSet readSelectionSetXml(const std::string& textOrPath, bool isFile);
    // As readSelectionSetXml; *ok becomes false when the XML is not a readable selection.
    SelectionSet parseSelectionSetXml(const std::string& textOrPath, bool isFile, bool* ok);
    // Registers a copy under `name`; a name already registered keeps its first set.
    void addSelectionSet(const std::string& name, const SelectionSet& set);
    void removeSelectionSet(const std::string& name);
    // A copy of the registered set, or an empty set for a name not registered.
    SelectionSet getSelectionSet(const std::string& name) const;
    void setStripSet(const SelectionSet& set);
    // Strips a frame's themes with the strip set in force; may move the WQN borders.
    void applyStripSet(std::vector<MetaDataTheme>& themes);

    // Finds what the input path holds (input_scanning.cpp): a single QuickTime or MXF clip,
    // or the QuickTime and MXF clips (mxf_run.cpp) and the frame sequences below a directory, of camera raw frames (".krf"), compressed raw frames (".krx"), raw metadata
    // side-cars (".krfmd"), DPX (".dpx") and OpenEXR (".exr"). Replaces what an earlier
    // scan found. Logs "Scanning ...", emits scanStartedSignal first and
    // scanFinishedSignal(sequences, frames) last (OpenEXR sequences are not counted), and
    // returns the error of the last discovery call, or the error that ended the scan.
    // A thread interruption leaves it at the next sequence group without the last signal.
    // It begins a run: the base of the run's bound (setClipOutputBound) is whole again.
    ErrorValue scanInput(const std::string& path);
    // Processes what the last scan found (raw_sequence_run.cpp): one CSV table per raw,
    // side-car, compressed raw and DPX sequence, in that group order, and one
    // render-settings text per DPX sequence that carries render settings; then one CSV
    // table per OpenEXR sequence (openexr_run.cpp), then the QuickTime clips, the generic
    // MXF clips and the camera raw MXF clips (mxf_run.cpp). Emits
    // runStartedSignal first and runFinishedSignal last; a thread interruption leaves it
    // before a sequence or frame, without the last signal.
    void run();
    // The outputs that could not be written since run() began (or since construction, for
    // the output calls made directly): CSV tables, render-settings texts and XMP sidecars.
    // Each of them has also been logged at level 4. The console program ends with exit code
    // 1 when it is not 0.
    uint32_t outputFailureCount() const { return mOutputFailures; }
    // The frames of the raw, DPX and OpenEXR sequences and the QuickTime clips that the
    // last run read without error, and those it could not open or read. A run that found
    // frames but read none of them fails: the console program ends with exit code 1.
    uint32_t framesReadCount() const { return mFramesRead; }
    uint32_t framesUnreadCount() const { return mFramesUnread; }
    // The directory entries that the last scan could not read (a link loop, a link or
    // folder without access): each is logged at level 4 with its path and the system's
    // reason and skipped, and the walk goes on. The console program ends with exit code 1
    // when it is not 0.
    uint32_t skippedEntryCount() const { return mSkippedEntries; }
    // The QuickTime and MXF files that the last scan found but could not read (a file that
    // is no clip, a movie without a frame table, a camera raw clip the MXF library refused),
    // and the clips of the last run that gave no frame or whose outputs passed their bound
    // (see setClipOutputBound). Each is logged at level 4 with its path and the reason. The
    // console program ends with exit code 1 when it is not 0.
    uint32_t failedInputCount() const { return mUnreadableInputs + mFailedClips; }

    // The thirteen themes of a camera raw or DPX frame (frame_themes.cpp), appended to
    // `themes` ("Time Code" first, holding a copy of the frame's "Master TC", then the twelve
    // section themes in report order). For cameras of the TARVO family whose header points at
    // look data, the look entries are read from the file under `frameFile` (may be null; the
    // stream itself is neither moved nor closed) and the look's target colour space becomes
    // the engine's. Reports nothing; a look that cannot be read is left out.
    // With `omitStripped`, the section builders leave out what prepareFrameOmissions found the
    // given selection sets remove (see there).
    void fillFrameThemes(const FrameMetadata& frame, MetaData& themes, std::FILE* frameFile,
                         bool omitStripped = false);
    // Notes which section theme entries the registered selection sets `setNames` remove, so
    // that a run which strips its frames with exactly these sets, in this order, can have them
    // left out while the themes are built. The entries the engine itself looks up in a frame's
    // themes are always built.
    void prepareFrameOmissions(std::initializer_list<const char*> setNames);
    // True when leaving those entries out gives the same stripped themes for the next frame:
    // no name those sets remove is a WQN border (whose removal moves the border).
    bool frameOmissionsApply() const;
    // What prepareFrameOmissions found for the section theme `name`: null when it leaves out
    // nothing there, or when the name is no section theme's.
    const EntryOmissions* frameOmissionsOf(const std::string& name) const;
    // Empties a finished frame's themes, keeping the themes (names, entry lists) for the
    // next fillFrameThemes.
    void recycleThemes(MetaData& themes);

    // CSV output (csv_output.cpp). The separator is the first character of the one set
    // (',' when none is set).
    // Appends the row of frame `index` (its index in the clip): the index right-aligned in 8
    // characters, then for every theme that has entries the separator and its values joined
    // by the separator; in debug mode every value is followed by " [" + its "Hex" attribute
    // + "]". The first row appended to the table also collects the header names and, while
    // QuickTime keys are shown, every entry's "QTKEY" attribute ("None" when absent).
    void appendCsvRow(int32_t index, const std::vector<MetaDataTheme>& themes, CsvTable& table);
    // The cells of one theme as a row wrote them, kept for later rows: the text (each cell
    // after its separator) and, once found (empty until then), per cell the offset in it
    // just past the cell.
    struct KeptCells {
        std::string text;
        std::vector<uint32_t> ends;
    };
    // The cells of one theme in a row that appendCsvRowCells writes: copied from `kept` (as
    // an earlier row wrote the same theme) with `reuse`, else written from the theme's
    // entries and, where `kept` is given, kept there for later rows. With `changed` (the
    // positions of the entries whose values may differ from those the kept cells were
    // written from, ascending; the caller vouches for the others) and kept cells as many as
    // the theme's entries, only the listed entries whose values are not their kept cells'
    // text are written anew, and the other kept cells copied.
    struct ThemeCells {
        KeptCells* kept = nullptr;
        bool reuse = false;
        const std::vector<uint32_t>* changed = nullptr;
    };
    // appendCsvRow with the cells of theme t as `cells[t]` says. With `sameLayout` the themes
    // hold the same entries (themes and names, in order) as the table's last row.
    void appendCsvRowCells(int32_t index, const std::vector<MetaDataTheme>& themes,
                           std::span<const ThemeCells> cells, bool sameLayout, CsvTable& table);
    // Writes the table of a clip after its frame loop: settles its columns (every row is
    // rewritten to the header's columns, see CsvTable), emits frameIndexSignal per row and
    // clipRowsDoneSignal, writes the file (with the WQN lens columns realigned when
    // realignment is on), or prints it in console mode. The file is `reserved` when given
    // (a file the driver created before its frame loop), else created new under csvName or
    // the first free copy name (see CrLfTextFile). Rows of frames at or past the requested
    // end of the range (the overplus frames) are left out. A file that cannot be written is
    // logged at level 4 and announced by no signal; while the scan found a single clip,
    // csvWrittenSignal announces the table otherwise.
    void writeCsv(const std::string& csvName, CsvTable& table, CrLfTextFile* reserved = nullptr);

    // XMP sidecars and the CRC report (xmp_sidecar.cpp), called from the frame loops.
    // Writes the XMP packet of the frame's header to base + "_" + frameIndex (zero-padded to
    // `digits`; no suffix when digits is 0) + ".xmp", with CR LF line ends, in a new file
    // (the first free copy name when the name is taken, see CrLfTextFile). Only for the frame
    // `first` in first-frame-only mode (the raw road passes the first frame it read whole),
    // else for every frame before the overplus frames of [first, end). Every failure (a
    // target colour space other than 0 and 2, a header the container cannot take, a mapping
    // or toolkit error, a file that cannot be written) is logged at level 4, with a line
    // end, and leaves no file.
    void writeXmpSidecar(const KelmrawHeader& header, int32_t frameIndex, int32_t first, int32_t end,
                         const std::string& base, uint64_t digits);
    // The summary of a clip's CRC check over `total` frames, when frames were verified or
    // mismatched. As the frames carry no image CRC, a run with CRC checking on says so once,
    // at level 3, instead.
    void reportCrcCheck(uint64_t total);

    // Look outputs (look_outputs.cpp). The recorders run for every frame while look export
    // is on; the writers take a core instrumented with one look and write next to `base`.
    // Look names become one safe file-name component each; an output that should be
    // written and is not is logged at level 4, leaves no partial file and counts as a
    // failed output. Names already taken get the first free copy name (see CrLfTextFile).
    //
    // Records the frame's XML look (colour processing version below 5, a look name other
    // than "None") once per distinct name and XML in the sequence.
    void recordXmlLook(const int32_t& frameIndex, const FrameMetadata& frame, std::vector<XmlLookRecord>& records);
    // Records the first frame of each look name of a camera of the TARVO family.
    void recordLookChange(const int32_t& frameIndex, const FrameMetadata& frame,
                          std::map<int32_t, LookChangeRecord>& changes, const std::string& framePath);
    // The 12-bit values packed two to three bytes, in decimal, each followed by a blank.
    std::string& formatLutTriplets12(std::string& out, const uint8_t* data, uint32_t length) const;
    // base + "_" + name + ".klk": the core's binary look file.
    void writeLookFile(const std::string& base, const std::string& lookName, CameraImageCore::NoCamImageCore* core);
    // base + "_" + name + ".asc.cdl": the core's ASC CDL values as a colour decision list.
    void writeAscCdl(const std::string& base, const std::string& lookName, CameraImageCore::NoCamImageCore* core);
    // The core's look (with its ASC CDL when mWithCdl is set) as a 3D LUT file in the export
    // format, mesh points and colour space of the LUT export settings.
    void exportLut(const std::string& base, const std::string& lookName, CameraImageCore::NoCamImageCore* core);

    // Every metadata item a user can pick, grouped by theme, with the attributes
    // "TARVO_SUPPORT" and "MELDA_SUPPORT" on themes and entries. The public form has ten
    // themes; the internal form adds the internal entries and the themes "Camera
    // Information", "Root Information" and "Time Code". Reads nothing of the engine.
    static MetaData getCatalogue(bool includeInternal);
    // The removal set of query mode: the internal catalogue less the queried names (exact
    // match, in every theme), with "Look Live Grading Flags" unless it was queried. A theme
    // left without entries is dropped, so that it does not remove the whole theme.
    static MetaData queryStripSet(const std::set<std::string>& queriedNames);

    // LUT export settings; the console program sets them directly.
    std::string mFormatName;
    int32_t mMeshPoints;
    bool mColorSpaceGiven;      // true: mColorSpaceId; false: the clip's look target space
    int32_t mColorSpaceId;
    bool mWithCdl;              // the exported LUT includes the look's ASC CDL
    std::string mLookTargetColorSpace;

    // Signals, each emitted on the calling thread.
    boost::signals2::signal<void()> scanStartedSignal;
    boost::signals2::signal<void(const int32_t& clips, const int32_t& frames)> scanFinishedSignal;
    boost::signals2::signal<void(const int32_t& frames)> clipFrameCountSignal;
    boost::signals2::signal<void()> runStartedSignal;
    boost::signals2::signal<void()> runFinishedSignal;
    boost::signals2::signal<void(const std::string& file, int32_t lines, int32_t columns,
                                 char separator)>
        csvWrittenSignal;
    boost::signals2::signal<void(const int32_t&)> spareSignal;
    boost::signals2::signal<void()> clipRowsDoneSignal;
    boost::signals2::signal<void(uint32_t level, const std::string& text)> logSignal;
    boost::signals2::signal<void(const int32_t& index)> frameIndexSignal;

protected:
    // What the clip under way produced, against its bound (setClipOutputBound).
    struct ClipOutputs {
        std::string clip;                // its name in the stop message
        uint64_t clipBytes = 0;          // the sizes of its files
        uint64_t baseLeft = 0;           // what was left of the run's base when it began
        uint64_t produced = 0;           // bytes of its outputs and log so far
        uint64_t shown = 0;              // of those, what stays when it is stopped (log, console)
        int64_t frame = -1;              // the frame it last reached (-1: none yet)
        std::vector<foundation::CreatedFile> files;  // the files it created, in order
        // Its table, announced (csvWrittenSignal) once the clip has ended without being
        // stopped: file, lines, columns, separator.
        std::optional<std::tuple<std::string, int32_t, int32_t, char>> table;
    };
    // Thrown where a clip's outputs are found past the bound; runBoundedClip catches it. No
    // std::exception, so that no handler of a failing clip takes it for one.
    struct ClipOutputBoundPassed {};
    // Runs `body`, the run of one clip of `clipBytes` bytes, with its outputs counted: a
    // clip found past the bound is stopped there (see setClipOutputBound). Anything else
    // `body` throws goes on to the caller.
    void runBoundedClip(const std::string& clip, uint64_t clipBytes, const std::function<void()>& body);
    // The bound of a clip: what was left of the run's base when it began and its share.
    uint64_t clipOutputBound(const ClipOutputs& clip) const;
    // Whether the clip under way (none: false) produced more than its bound.
    bool clipPastBound() const;
    // A clip's share of the run's bound, from its bytes.
    uint64_t clipOutputShare(uint64_t clipBytes) const;
    // What is left of the run's base.
    uint64_t runOutputBaseLeft() const;
    // The size of the file under `path` (0 when it cannot be read).
    static uint64_t clipFileBytes(const std::string& path);
    // Counts bytes the clip under way produced; without one they spend the run's base.
    void countClipOutput(uint64_t bytes);
    // The same for bytes that stay when the clip is stopped: its log, the console's lines.
    void countShownOutput(uint64_t bytes);
    // A sink for what readers below the engine print on this thread while it is installed: the
    // text counts as shown output (of the clip under way, else of the run), then goes on to the
    // sink that was installed before (the GUI's, which logs it: counted once).
    foundation::DiagnosticSink countedDiagnostics();
    // Notes that `bytes` the clip under way counted already were shown (the query's console
    // table, whose rows are counted as they are made; a logged text within the bound).
    void noteShownOutput(uint64_t bytes);
    // Counts the last row of `table`, with its line end.
    void countTableRow(const CsvTable& table) {
        if (mClip != nullptr) countClipOutput(table.row(table.rowCount() - 1).size() + 2);
    }
    // Counts a frame file of the sequence under way into its bytes.
    void addClipBytes(uint64_t bytes);
    // Stops the clip under way (throws ClipOutputBoundPassed) when its outputs passed the
    // bound; `frame`, when not negative, is the frame it has reached.
    void checkClipOutputs(int64_t frame = -1) {
        if (mClip == nullptr) return;
        if (frame >= 0) mClip->frame = frame;
        if (clipPastBound()) throw ClipOutputBoundPassed{};
    }
    // Creates one of the clip's files (CrLfTextFile::open with the run's copy numbers) and notes
    // it among the clip's files.
    bool openClipOutput(CrLfTextFile& file, const std::string& path);
    // Counts a written file's bytes, then stops the clip when they passed the bound.
    void countClipFile(const CrLfTextFile& file) {
        countClipOutput(file.bytesWritten());
        checkClipOutputs();
    }
    void processRawSequences();
    // The OpenEXR sequences (openexr_run.cpp): one CSV table per sequence, one row per frame
    // of the range; a frame that cannot be read as OpenEXR is logged at level 4 and gets a
    // row of "--" with the columns of every other row. No XMP sidecar, no look file.
    void processExrSequences();
    // The QuickTime clips (quicktime_run.cpp): one CSV table per clip, the clip's look XML
    // with look export on, and its frame-line XML; query mode writes no file but the table.
    void processQuickTimeFiles();
    void processQuickTimeFile(const std::string& path);
    // Writes `text` and a line end into a new file of the clip under `path` or its first free
    // copy name, which `written` receives; false (with the message in `failure`) when it cannot
    // be written.
    bool writeClipTextFile(const std::string& path, const std::string& text, std::string& written,
                           std::string& failure);
    // The QuickTime stage of the scan; true when the input was a single QuickTime clip.
    bool scanQuickTime(const std::string& input, int32_t& clips, int64_t& frames);
    // Counts one found clip file; a file that gives no frame is logged at level 4 with its
    // path and the reason and counted as an unreadable input.
    void probeQuickTimeFile(const std::string& path, bool single, bool& marker, int32_t& clips, int64_t& frames);
    // The MXF clips (mxf_run.cpp): one CSV table per clip read by the generic reader, rows
    // numbered from 0; one CSV table per camera raw clip, with its XMP sidecars, the CRC
    // report, its look outputs and one WAV file per sound channel on request.
    void processMxfFiles();
    void processMxfFile(const std::string& path);
    void processKelmMxfFiles();
    void processKelmMxfFile(const std::string& path);
    // The MXF stage of the scan; true when the input was a single MXF file.
    bool scanMxf(const std::string& input, int32_t& clips, int64_t& frames);
    // Probes one MXF file with the camera raw reader, then with the generic reader, and
    // records it where one of them finds frames.
    void detectKelmMxfClip(const std::string& path, int32_t* clips, int64_t* frames);
    void resetCrcCounters();
    // The filter of the directory walks: false for AppleDouble files and folders.
    bool isScannableEntry(const std::string& path);
    // Logs at level 4 "Cannot read <path>: not a regular file (skipped)" and counts it as a
    // skipped entry: a FIFO, device or socket named like a clip is never opened.
    void skipNonRegularEntry(const std::string& path);
    // The clip stages' walk below `root`: depth first, in listing order; every file whose path
    // matches `clipName` goes to `onClip`. A folder or entry that cannot be read is logged at
    // level 4 ("<errorPrefix>Cannot read …"), skipped, and counted in the result. Every path
    // that `clipName` matches ends with one of `nameEndings`; no other path is tried against it.
    int32_t walkClipFolders(const std::string& root, const std::regex& clipName,
                            std::initializer_list<std::string_view> nameEndings, const std::string& errorPrefix,
                            const std::function<void(const std::string&)>& onClip);
    void processExrSequence(const ImageBrowserOutput& sequence, const std::string& group, int32_t& unnamed);
    // One sequence of a group (".krf", ".krfmd", ".krx", ".dpx"); `unnamed` counts the
    // sequences of the group that had no base name.
    void processRawSequence(const ImageBrowserOutput& sequence, const std::string& group,
                            int32_t& unnamed);
    // Logs a reader's error for a frame at level 4: the message with its frame file's name,
    // ending its line.
    void logFrameError(const std::string& message, const std::string& frameName);
    // base + "_RenderSettings.txt" (or its first free copy name) from mRenderSettings.
    void writeRenderSettings(const std::string& base);
    // The XML look files of a sequence: base + "_" + look name + ".xml" per record.
    void writeXmlLooks(const std::string& base, const std::vector<XmlLookRecord>& records);
    // The look files, ASC CDL files and LUTs of a sequence's look changes, each from a clean
    // core given the frame's CDL values and, when it holds a valid one, its look LUT block.
    // The frames are read again as DPX frames when `dpx` is set, else as raw frames.
    void exportLookChanges(const std::string& base, bool dpx, const std::map<int32_t, LookChangeRecord>& changes);
    // The look outputs of a camera raw MXF clip from frame 0's header and its assembled frame
    // (header, picture, look block, 8 zero bytes): the block as the core's look LUT, the
    // header's ASC CDL values, then the look file, ASC CDL file and LUT named after the look.
    // A look block outside the frame gives "KLF2 - No Look found" and no files.
    void exportMxfLook(const std::string& base, const KelmrawHeader& header, const uint8_t* frame, uint64_t frameSize);
    // Gives the core the header's ASC CDL values; a value it refuses keeps its default.
    void setHeaderCdl(CameraImageCore::NoCamImageCore& core, const KelmrawHeader& header);

    // Inserts the look entries of fillFrameThemes into "Image Content Information".
    void addFrameLookEntries(const KelmrawHeader& header, MetaDataTheme& imageContent,
                             std::FILE* frameFile);

    char csvSeparator() const { return mSeparator.empty() ? ',' : mSeparator[0]; }
    // The cells of a theme's entries, each after the separator, as appendCsvRow writes them.
    void appendThemeCells(CsvRowWriter& row, const MetaDataTheme& theme, std::string& debugCell) const;
    // The realignment of writeCsv: reads the lag from the table, logs what it finds and
    // writes the table with the WQN columns moved up by the lag.
    bool realignWqnColumns(CrLfTextFile& file, const std::string& headerLine,
                           const std::string& keyLine, const CsvTable& table);
    struct WqnShift;
    // Has the rows of a new table keep the separators WqnShift::markRows looks for, when the
    // run realigns WQN columns.
    void markWqnColumns(CsvTable& table) const;
    // The row the lag is read from: the first row of the lag value that most rows read
    // without error hold (logged at level 3 when others differ); the middle row when the
    // table has no such value. `marks` holds the rows' separators (WqnShift::markRows).
    std::size_t lagSampleRow(const CsvTable& table, std::optional<std::size_t> valueColumn,
                             const std::vector<std::size_t>& marks);
    // Writes (or in console mode prints) the header, the key line when not empty and every
    // row of a requested frame, shifted by `shift` when given. False when the file could not
    // be written (logged at level 4; a partial file is removed).
    bool writeCsvFile(const CsvTable& table, const std::string& headerLine,
                      const std::string& keyLine, CrLfTextFile& file, const WqnShift* shift);

    ClipOutputs* mClip = nullptr;                 // the clip under way, while runBoundedClip runs
    uint64_t mClipOutputBase = extraction_limits::kClipOutputBaseBytes;
    uint64_t mClipOutputPerClipByte = extraction_limits::kClipOutputBytesPerClipByte;
    // What the run has spent of the base of its bound (setClipOutputBound); 0 again at scanInput.
    uint64_t mRunOutputSpent = 0;
    // The text going to the log was counted already (a reader's diagnostic, a stop message).
    bool mLogCounted = false;
    uint32_t mOutputFailures = 0;                 // outputs that could not be written
    // The copy numbers that the run's outputs got, by the name asked for: the next output of
    // a name that was taken goes on from there (emptied by run()).
    foundation::CopyNumbers mCopyNumbers;
    uint32_t mFramesRead = 0;                     // frames of the run read without error
    uint32_t mFramesUnread = 0;                   // frames of the run that could not be read
    uint32_t mSkippedEntries = 0;                 // entries of the scan that could not be read
    uint32_t mUnreadableInputs = 0;               // clip files of the scan that could not be read
    uint32_t mFailedClips = 0;                    // clips of the run that gave no frame
    uint32_t mCrcMismatchCount = 0;
    uint32_t mCrcVerifiedCount = 0;
    bool mCrcNoticeLogged = false;                // the run said that no CRC can be verified
    // Sequences found by the scan: ".krf", ".krfmd", ".krx" and ".dpx" in the first map,
    // ".exr" in the second.
    std::map<std::string, std::vector<ImageBrowserOutput>> mRawSequences;
    std::map<std::string, std::vector<ImageBrowserOutput>> mExrSequences;
    std::vector<std::string> mQuickTimeFiles;     // clips with at least one frame
    std::vector<std::string> mMxfFiles;           // clips for the generic MXF reader
    std::vector<std::string> mKelmMxfFiles;       // MXF clips with camera raw frames
    std::map<std::string, int32_t> mClipFrameCounts;  // every probed clip, also empty ones
    std::string mSeparator = ",";                 // only its first character is written
    std::string mOutputDirectory;                 // empty: the current directory
    bool mLookExport = false;
    std::shared_ptr<StripPlan> mStripSet;         // the strip set in force, never null
    std::multimap<std::string, XmlLookRecord> mXmlLooks;  // keyed by the look XML
    std::vector<RenderSettingsRecord> mRenderSettings;
    int32_t mDynamicMetadataVersion = -1;         // -1: automatic
    bool mDebug = false;
    bool mConvertUtf8Paths = false;
    bool mWqnLagRealignment = false;
    std::string mWqnFirstBorder;
    std::string mWqnLastBorder;
    bool mSingleClip = false;                     // the last scan found exactly one clip
    bool mShowQuickTimeKeys = false;
    int32_t mExrParsingThreads = 0;  // 0: from the processors (setExrParsingThreads)
    bool mCrcCheck = false;
    bool mAudioExport = false;
    int32_t mAudioChannelMask = -1;
    std::map<std::string, SelectionSet> mSelectionSets;
    std::map<std::string, std::shared_ptr<StripPlan>> mRegisteredStripSets;  // made once
    std::shared_ptr<StripPlan> mEmptyStripSet;    // in force for a name not registered
    std::set<std::string> mLookChanges;           // look names recorded in this sequence
    std::string mLastXmlLookInputs;               // header fields and LUT of the last XML look
    // A finished frame's themes, emptied, for the next frame: by section theme, then "Time
    // Code" (which keeps its one entry, overwritten in place).
    std::vector<MetaDataTheme> mSpareThemes;
    // The allocated names of a finished frame's entries, for the next frame's entries.
    std::vector<std::string> mSpareEntryNames;
    // What prepareFrameOmissions found: by section theme, and every removed name of any theme.
    std::vector<EntryOmissions> mFrameOmissions;
    std::set<std::string, std::less<>> mStrippedEntryNames;
    int32_t mRangeFirst = -1;                     // -1: no range requested
    int32_t mRangeLast = -1;
    int32_t mActualFirst = 0;                     // first frame of the clip under way
    int32_t mOverplus = 0;                        // frames added after its range
    int32_t mRequestedEnd = INT32_MAX;            // end of the range before the overplus
    bool mConsoleOutput = false;
    bool mXmpExport = false;
    bool mXmpFirstFrameOnly = false;
};
