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
// With `debug` set, each parser call made through the reader connects the parser's log
// signal to the owner once more (connections are never removed, so the Nth such call
// delivers each parser message N times); without it the parser's messages are dropped.
#pragma once

#include "clipio/file_accessor.h"
#include "extraction/metadata_interface.h"
#include "quicktime/frame_atoms.h"
#include "quicktime/kvmd_atom.h"
#include "quicktime/moov_parser.h"

#include <array>
#include <cstdint>
#include <memory>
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
    bool buildFrameIndex(FrameIndex& index);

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
    std::vector<std::string> getTimecodeTexts() const { return timecodeTexts; }
    std::vector<std::string> getZeroBasedTimecodeTexts() const { return zeroBasedTimecodeTexts; }

    // Per-frame atoms.
    void readFrameAtoms(uint32_t frameNumber, uint64_t offset, IcpfFrameHeader& header, KvmdAtom& atom,
                        int32_t& result);
    bool checkFrameNumber(const KvmdAtom& atom, uint32_t frameNumber, uint64_t kvmdOffset, int32_t& previous);

    const std::array<std::string, 12>& lensKeys() const { return lensKeyNames; }
    bool isDropFrame() const { return dropFrame; }
    // The open clip, for looking at (the frame reads remember where they left it, so a
    // caller that moves it must not read frames afterwards).
    KelmFileIO::FileAccessor& fileAccessor() { return *accessor; }

    bool debug = false;

private:
    std::vector<uint8_t> findMoovAtom();
    void connectParserLog();
    void log(int32_t level, const std::string& text) const;
    void failTimecodes();
    // Seeks for the frame reads, skipping the system call when the accessor is known to be
    // there already (frames of a chunk follow each other).
    bool seekForFrame(uint64_t offset);

    bool lensDataEnabled = false;
    bool showQuickTimeKeys = false;
    int32_t forcedMetadataVersion = -1;
    std::string clipPath;
    MetaDataInterface* owner;
    std::string operationName;
    std::unique_ptr<KelmFileIO::FileAccessor> accessor;
    std::vector<uint8_t> moovAtom;
    MoovParser parser;
    StaticKeyMap staticKeyMap;
    std::array<std::string, 12> lensKeyNames;
    std::string lookXmlFileName;
    std::string lookXmlText;
    std::string lookLutKeyName;
    bool dropFrame = false;
    std::vector<std::string> timecodeTexts;
    std::vector<std::string> zeroBasedTimecodeTexts;
    // Where the last frame read left the accessor; only readFrameAtoms trusts and sets it.
    bool positionKnown = false;
    uint64_t knownPosition = 0;
};
