// QuicktimeUtil: the reader of one camera QuickTime clip, for one pass of the engine (the
// scan or the run).
//
// The object owns the open clip file, the whole movie atom in memory and a MoovParser over
// it, the clip's static keys, the lens key names, the look file names and the per-frame
// timecode texts. Messages go to the owner's log (level 1 information, 3 warning, 4 error);
// the dynamic metadata version messages go to standard error and the frame atom read
// errors and "INTERLACED" to standard output.
//
// Construction throws when the file cannot be opened (ErrorValue) or has no usable movie
// atom (std::runtime_error, after its level-4 message). Accessor exceptions of later reads
// pass through the operations unchanged; reads that come back short take each operation's
// own failure path.
//
// With `debug` set, the first parser call made through the reader connects the parser's log
// signal to the owner, so that each parser message reaches the log once; without it the
// parser's messages are dropped.
#pragma once

#include "clipio/file_accessor.h"
#include "extraction/metadata_interface.h"
#include "foundation/timecode.h"
#include "quicktime/frame_atoms.h"
#include "quicktime/kvmd_atom.h"
#include "quicktime/moov_parser.h"
#include "quicktime/qt_dynamic_entries.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QuicktimeUtil {
public:
    // Opens the clip (read mode; with metered, behind a metered accessor labelled with
    // operationName) and loads its movie atom.
    QuicktimeUtil(const std::string& clipPath, MetaDataInterface* owner, const std::string& operationName,
                  bool metered);
    // The same over an accessor the caller opened (a file in memory in the tests).
    QuicktimeUtil(std::unique_ptr<KelmFileIO::FileAccessor> accessor, const std::string& clipPath,
                  MetaDataInterface* owner, const std::string& operationName);
    QuicktimeUtil(const QuicktimeUtil&) = delete;
    QuicktimeUtil& operator=(const QuicktimeUtil&) = delete;
    // A metered accessor prints its statistics to standard output first.
    virtual ~QuicktimeUtil();

    // Scan.
    void setMetadataVersion(int32_t version);
    int64_t findFirstFrameOffset();
    int64_t getFileSize();
    int64_t getFrameCount();

    // Run.
    void setLensDataEnabled(bool flag) { lensDataEnabled = flag; }
    void setShowQuickTimeKeys(bool flag) { showQuickTimeKeys = flag; }
    int64_t getLookFileNames(std::string& name, std::string& text) const;
    const StaticKeyMap& staticKeys() const { return staticKeyMap; }

    // Static keys and the look names; true when reading the static metadata failed.
    bool readStaticKeys(bool lookExport);

    // The parser's answers, through the debug connection.
    bool readTrackHeader(uint32_t& width, uint32_t& height);
    bool readApertureDimensions(int32_t& width, int32_t& height);
    bool readFieldInfo(uint8_t fields[2]);
    bool readSampleDescription(QtSampleDescription& description);
    bool buildFrameIndex(FrameIndex& index, bool firstFrameOnly = false);

    // The slot of the debug connection.
    void forwardLog(uint32_t level, const std::string& text) const;

    // Text dumps of the look and sound keys and of a look LUT key's table.
    std::string dumpLookAndAudioKeys() const;
    std::string writeLookLutText(const std::string& key) const;

    // Camera models, metadata versions, lens key sets.
    bool cameraModelMatches(const std::string& model, int32_t mode) const;
    bool isMeldaFamilyCamera() const;
    bool isMeldaFamilyTarvoModel() const;
    bool isLateGenerationCamera() const;
    bool isPjvCamera() const;
    int32_t dynamicMetadataVersion() const;
    void selectLensKeySet(const std::string& generation);

    // Timecodes.
    bool readStartTimecodeSample(uint32_t& frame, bool& dropFrameOut);
    void computeTimecodes(uint32_t frameCount);
    // Steps of the start timecode split; false (nothing set) for a rate of 0 or above the
    // limit.
    bool framesToTimecode(int32_t rate, uint32_t frames, int32_t& hours, int32_t& tensOfMinutes,
                          int32_t& unitsOfMinutes, int32_t& seconds, int32_t& frameOut, bool drop) const;
    void generateTimecodeTexts(std::vector<std::string>& out, int32_t& rate, int32_t& hours, int32_t& minutes,
                               int32_t& seconds, int32_t& frames, uint32_t& count, bool& drop) const;
    // One text per clip frame (1 = first) as computeTimecodes set them up; made on each call.
    std::vector<std::string> getTimecodeTexts() const;
    std::vector<std::string> getZeroBasedTimecodeTexts() const;

    // Per-frame atoms. True when the frame's icpf header and kvmd atom were read whole; a
    // frame that fails is logged at level 4 and its atoms stay all ones.
    bool readFrameAtoms(uint32_t frameNumber, uint64_t offset, IcpfFrameHeader& header, KvmdAtom& atom,
                        int32_t& result);
    bool checkFrameNumber(const KvmdAtom& atom, uint32_t frameNumber, uint64_t kvmdOffset, int32_t& previous);

    // Frame header from the static keys and one frame's dynamic record. Every field nothing
    // writes stays all ones ("not set"). A frame-line value that is not a 16-bit integer
    // leaves its field unset with one level-3 warning.
    void applyFrameMetadata(const KvmdAtom& atom, KelmrawHeader& header);
    // The per-frame parts; the section is given by the header that holds it.
    void applyDynamicMetadata(const KvmdAtom& atom, KelmrawHeader& header, bool drop);
    void applyLensEncoderValues(const KvmdAtom& atom, KelmrawHeader& header);
    void mapProductionInfo(KelmrawHeader& header);
    void mapCameraInfo(KelmrawHeader& header);
    void mapColorInfo(KelmrawHeader& header);
    void mapLensInfo(KelmrawHeader& header);
    void mapSoundInfo(KelmrawHeader& header);
    void mapDeviceStatus(KelmrawHeader& header);
    void mapFramelines(KelmrawHeader& header);
    void mapNoiseReduction(KelmrawHeader& header);
    void mapImageDimensions(KelmrawHeader& header);
    void applyWbFactors(const KvmdAtom& atom, KelmrawHeader& header);
    void applyVfxValues(const KvmdAtom& atom, KelmrawHeader& header);
    void dumpFrameNumFlags(uint32_t word) const;

    // Runs `store` on the value of `key` when the clip has the key; true then.
    bool withStaticKey(const std::string& key, const std::function<void(const std::string&)>& store) const;

    // Frame driver: one header (and, with buildThemes, one theme list) per extracted frame.
    // An empty frame list takes the owner's range; otherwise the zero-based frames listed.
    // Positions in the range are those of the frame index (frame number - 1 while the index has
    // no gaps). A frame the index marks as too small for metadata is not read: it is a frame
    // without dynamic metadata, as one whose kvmd atom is missing, but logs nothing of its own
    // (one level-3 line counts such frames of the call); the frame counter check skips it.
    int32_t extractStaticAndFrames(const std::vector<uint32_t>& frameList, std::vector<MetaData>& themes,
                                   std::vector<KelmrawHeader>& headers, bool lookExport, bool readStatic,
                                   bool buildThemes);
    // One extracted frame handed to a FrameSink: its position among the extracted frames,
    // their count, its clip frame number, and its themes and header, which are the driver's
    // scratch copies. The sink may move from them, change the header, change the entries a
    // later frame's record may rewrite (rewrittenByFrameUpdates: in "Image Content
    // Information", "Camera Device Information", "Lens Information", "VFX Information" and
    // "Time Code") and take out entries or whole themes; all else it leaves as it is.
    struct FrameOut {
        std::size_t position;
        std::size_t count;
        uint32_t frameNumber;
        MetaData& themes;
        KelmrawHeader& header;
        bool read;  // its atoms were read whole; otherwise its values are the unset ones
        // Per theme of `themes`: nonzero where the theme is, entry for entry, the one handed
        // over for the frame before, as the sink left it (empty for the first frame).
        std::span<const uint8_t> unchanged;
    };
    using FrameSink = std::function<void(FrameOut&)>;
    // The frame driver of extractFrames, frame by frame: each frame goes to `sink` as soon as
    // it is built, so that only one frame is held at a time. A frame position the range
    // counts but no frame fills is not handed over.
    int32_t extractFramesStreamed(bool lookExport, bool readStatic, const FrameSink& sink);
    int32_t extractFrames(std::vector<MetaData>& themes, std::vector<KelmrawHeader>& headers, bool lookExport,
                          bool readStatic);
    int32_t extractFrameHeaders(std::vector<KelmrawHeader>& headers, bool lookExport, bool readStatic);
    int32_t extractListedFrameHeaders(const std::vector<uint32_t>& frameList, std::vector<KelmrawHeader>& headers,
                                      bool lookExport, bool readStatic);
    // Entries only a QuickTime clip has, completed from its keys on the first frame's themes,
    // each right after its theme's section builder. Absent keys and absent entries change
    // nothing; with showQuickTimeKeys, entries are tagged "QTKEY" with their source key. A
    // binary look or audio key shorter than the fields read from it counts as absent (one
    // level-3 warning naming the key and its length).
    void addProductionEntries(MetaDataTheme& theme);      // "Clip Information"
    void addCameraDeviceEntries(MetaDataTheme& theme);    // "Camera Device Information"
    void addImageDataEntries(MetaDataTheme& theme);       // "Image Data Information"
    // "Image Content Information". For a later-generation camera it also tells the owner the
    // look's target colour space (the display name, never decorated by debug).
    void addImageContentEntries(MetaDataTheme& theme);
    void addCameraSetupEntries(MetaDataTheme& theme);     // "VFX Information"
    void addSoundEntries(MetaDataTheme& theme);           // "Sound Information"
    void addDeviceStatusEntries(MetaDataTheme& theme);    // "Camera Information"
    void addFramelineEntries(MetaDataTheme& theme);       // "Frame Line Information"
    void addNoiseReductionEntries(MetaDataTheme& theme);  // "Noise Reduction Information"
    static void appendEntry(const MetaDataEntry& entry, MetaDataTheme& theme);
    // Sets the named entry of `theme` from `key` (a plain entry: unit, override and attributes
    // dropped) with the entry's own conversion; true when the key is present.
    bool setEntryFromKey(const std::string& entryName, const std::string& key, MetaDataTheme& theme) const;
    // The full name of the LUT key the image content entries read ("--": none).
    const std::string& lookLutKey() const { return lookLutKeyName; }

    // The first frame's themes.
    void updateFrameEntries(const KvmdAtom& atom, const KelmrawHeader& header, int32_t& frameNumber,
                            std::vector<MetaDataTheme>& themes);
    void updateWbFactors(const KvmdAtom& atom, MetaDataTheme& theme) const;
    void updateLensEntries(const KvmdAtom& atom, uint32_t distanceUnit, MetaDataTheme& theme) const;
    void updateTiltRoll(const KvmdAtom& atom, MetaDataTheme& theme) const;
    void updateTimecodeEntries(const KvmdAtom& atom, int32_t frameNumber, MetaDataTheme& theme) const;
    bool buildFrame(const KvmdAtom& atom, int32_t frameNumber, bool withThemes, KelmrawHeader& header,
                    std::vector<MetaDataTheme>& themes);
    // The clip frame number of each element the last extractFrames, extractFrameHeaders or
    // extractListedFrameHeaders call gave (0: not visited).
    const std::vector<uint32_t>& extractedFrameNumbers() const { return frameNumbersOut; }
    // Frames that the last driver call's frame index left out because they start outside
    // the file: no frame can be read there.
    std::size_t framesOutsideFile() const { return outsideFile; }
    // The generated timecode text of a clip frame (1 = first), "--" when there is none.
    std::string generatedTimecode(int64_t frameNumber) const;

    const std::array<std::string, 12>& lensKeys() const { return lensKeyNames; }
    bool isDropFrame() const { return dropFrame; }
    // The open clip, for looking at (the frame reads remember where they left it, so a
    // caller that moves it must not read frames afterwards).
    KelmFileIO::FileAccessor& fileAccessor() { return *accessor; }

    bool debug = false;

private:
    // The value of a binary key that holds at least `needed` bytes; null when the key is
    // absent or shorter (then with a level-3 warning naming the key and its length).
    int32_t driveFrames(const std::vector<uint32_t>& frameList, bool lookExport, bool readStatic, bool buildThemes,
                        const FrameSink& sink);
    // The entries a later frame's dynamic record changes, on its copy of the first themes.
    void updateLaterFrameThemes(const KvmdAtom& atom, const KelmrawHeader& header, uint32_t frameNumber,
                                const std::string& supVersion, CameraDeviceUpdate& cameraDevice,
                                MetaData& themes) const;
    // Makes the last frame's themes, as the sink left them, the first frame's again: copies
    // back the entries at the `rewritable` positions of each patched theme (those with a list) (those a later
    // frame or the sink may change, see FrameOut), a theme the sink took entries out of, and
    // the list where it lost a theme or was moved from. `unchanged` receives, per theme,
    // whether it was left as it was.
    static void restoreFirstThemes(const MetaData& first,
                                   const std::vector<std::optional<std::vector<std::size_t>>>& rewritable,
                                   MetaData& themes, std::vector<uint8_t>& unchanged);
    const std::string* binaryKey(const std::string& key, std::size_t needed) const;
    std::vector<uint8_t> findMoovAtom();
    void connectParserLog();
    void log(int32_t level, const std::string& text) const;
    void failTimecodes();
    // Sets cameraModel from the static keys.
    void noteCameraModel();
    // Seeks for the frame reads, skipping the system call when the accessor is known to be
    // there already (frames of a chunk follow each other).
    bool seekForFrame(uint64_t offset);
    // readFrameAtoms for a frame whose frame atom and whole kvmd atom can be read where they
    // should lie: both read by position, true. False (the outputs then undefined) for any
    // other frame.
    bool readWellFormedFrameAtoms(uint64_t offset, IcpfFrameHeader& header, KvmdAtom& atom);

    bool lensDataEnabled = false;
    bool showQuickTimeKeys = false;
    int32_t forcedMetadataVersion = -1;
    std::string clipPath;
    MetaDataInterface* owner;
    std::string operationName;
    std::unique_ptr<KelmFileIO::FileAccessor> accessor;
    // The clip file's size when its movie atom was found; the parser's frame index is bound by it.
    // Declared before moovAtom: findMoovAtom sets it while moovAtom is made, and parser reads it.
    uint64_t fileSizeAtOpen = 0;
    std::vector<uint8_t> moovAtom;
    MoovParser parser;
    // The parser's log connected to the owner (see connectParserLog); made once.
    bool parserLogConnected = false;
    StaticKeyMap staticKeyMap;
    // The camera model key's value trimmed and upper-cased, as the model tests compare it;
    // none without the key. Worked out whenever the static keys are read.
    std::optional<std::string> cameraModel;
    std::array<std::string, 12> lensKeyNames;
    std::string lookXmlFileName;
    std::string lookXmlText;
    std::string lookLutKeyName;
    bool dropFrame = false;
    // The timecode of the clip's first frame, the drop-frame flag its texts are written with and
    // the frames that have one, as computeTimecodes found them (none before it succeeds).
    std::optional<Timecode> timecodeStart;
    bool timecodeDrop = false;
    uint32_t timecodeCount = 0;
    // The timecodes from 00:00:00:00, made only when asked for: the rate, drop flag and count
    // they are made with while zeroBasedPending is set.
    mutable std::vector<std::string> zeroBasedTimecodeTexts;
    mutable bool zeroBasedPending = false;
    int32_t zeroBasedRate = 0;
    bool zeroBasedDrop = false;
    uint32_t zeroBasedCount = 0;
    std::vector<uint32_t> frameNumbersOut;
    std::size_t outsideFile = 0;
    // Set while the frame driver handles a frame known to have no dynamic metadata without a
    // read: the debug lines of the dynamic values are not written for it.
    bool quietFrame = false;
    // Where the last frame read left the accessor; only readFrameAtoms trusts and sets it.
    bool positionKnown = false;
    uint64_t knownPosition = 0;
};

// The camera family text of a model name: trimmed, upper case, the first word, joined to a
// second word "QZ".
std::string normalizeCameraModel(const std::string& model);
