// MxfUtil: the generic MXF reader. It reads the metadata of MXF clips that the MXF library
// does not open, without parsing their MXF structure: it scans the clip's bytes for the
// static XML metadata document (static keys: name -> value) and for the per-frame dynamic
// metadata items, and turns each frame into a camera raw frame header and its themes.
//
//   MxfUtil reader(path, owner);
//   reader.setLensDataEnabled(true);
//   reader.extractFrames(frames, headers, true);   // one element per frame in each
//   reader.extractFramesStreamed(true, [](MxfUtil::FrameOut& frame) { ... });  // one frame at a time
//
// Bad input: a file that cannot be opened gives no frames (countFrames 0); a document that
// does not parse, or that foundation::XmlText refuses before parsing (getStaticXmlRefusal()
// then says why), logs a level-4 line and leaves no static keys; an item cut short by the
// end of the clip ends the scan with a level-4 line, keeping the frames before it. Nothing
// reads outside the clip. Exceptions of the owner, of allocation and the thread
// interruption of a long scan pass through.
//
// One object serves one clip on one thread. The owner is not owned; it receives log texts
// (levels 1 information, 3 warning, 4 error), frame progress, applies the selection sets
// and gives the debug flag. A null owner is allowed (nothing is reported).
#pragma once

#include "extraction/metadata_interface.h"
#include "foundation/metadata_theme.h"
#include "foundation/startup_tables.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mxfscan {
class ClipBytes;
}
class EntryOmissions;

// Static key name -> value text, from the clip's static XML document.
using StaticKeyMap = std::map<std::string, std::string>;

// One frame's dynamic metadata: the 256 bytes read for the frame, then 12 bytes of 0xFF.
// The 64 32-bit words at bytes 12 to 267 are big-endian in the bytes; word() gives them in
// host order. Bytes 0 to 11 are kept as read.
struct DynamicMetadataRecord {
    static constexpr std::size_t kSize = 268;
    static constexpr std::size_t kReadSize = 256;
    static constexpr std::size_t kFirstWord = 12;

    std::array<uint8_t, kSize> bytes;

    DynamicMetadataRecord() { bytes.fill(0xFF); }
    // The word at record byte `offset` (a multiple of 4 from 12 to 264).
    uint32_t word(std::size_t offset) const;
    // Test and fixture helper: stores `value` big-endian at record byte `offset`.
    void setWord(std::size_t offset, uint32_t value);
};

class MxfUtil {
public:
    MxfUtil(std::string clipPath, MetaDataInterface* owner);
    virtual ~MxfUtil();

    void setLensDataEnabled(bool enabled) { lensDataEnabled = enabled; }
    void setShowQuickTimeKeys(bool show) { showQuickTimeKeys = show; }

    // By section theme name, the entries that the owner's "Primary" and "Custom" selection
    // sets, applied in that order, remove from the theme as its builder makes it (null: none;
    // "Master TC" must never be among them). extractFramesStreamed then leaves them out while
    // it builds each frame, whose themes are the same once the sets are applied; mapToEntries
    // always builds every entry. Asked once per scan; the omissions must outlive it.
    using StrippedEntries = std::function<const EntryOmissions*(const std::string& themeName)>;
    void setStrippedEntries(StrippedEntries stripped) { strippedEntries = std::move(stripped); }

    // Frame-count estimate of the clip; 0 when it cannot be opened or has fewer than two
    // per-frame items.
    uint32_t countFrames();
    // One frame found by the scan, as extractFramesStreamed hands it over: its position among
    // the frames found (0 for the first), its themes (stripped by the owner's "Primary" and
    // "Custom" selection sets) and its header. Both are the reader's scratch for this frame:
    // the sink may change them or move from them.
    struct FrameOut {
        std::size_t position;
        MetaData& themes;
        KelmrawHeader& header;
    };
    using FrameSink = std::function<void(FrameOut&)>;

    // Hands each frame item found to `sink` as soon as it is mapped, in file order, and then
    // reports progress (1, 2, 3 ...): the reader holds one frame at a time, whatever the
    // length of the clip. With readStatic, the static XML document is read and parsed first.
    // What the sink throws ends the scan and passes through.
    void extractFramesStreamed(bool readStatic, const FrameSink& sink);
    // Appends one element to frames and to headers per frame item found, in file order;
    // reports progress 1, 2, 3 ... after each. With readStatic, the static XML document is
    // read and parsed first. Holds every frame until the clip ends: a run uses the streamed
    // form.
    void extractFrames(std::vector<MetaData>& frames, std::vector<KelmrawHeader>& headers, bool readStatic);
    // The clip's static XML document (empty when there is none); logs what it found at level 1.
    std::string readStaticXmlMetadata();
    // Fills the static keys from the document, settles the metadata version and the lens
    // key set; returns the number of static keys.
    int parseStaticXml(const std::string& document);
    // "SUP" or "SUP62" assigns that set of lens encoder key names; other names change nothing.
    void selectLensKeySet(const std::string& name);
    // One frame: the header (all ones where nothing is known) and its themes ("Time Code"
    // first). Always true. A frame-line value that is no 16-bit number leaves its field
    // unset; the first frame of the clip logs one level-3 warning naming such keys.
    bool mapToEntries(const DynamicMetadataRecord& record, MetaData& themes, KelmrawHeader& header);

    // The same reads over clip bytes that the caller opened (the path is not used).
    uint32_t countFrames(mxfscan::ClipBytes& clip);
    void extractFramesStreamed(mxfscan::ClipBytes& clip, bool readStatic, const FrameSink& sink);
    void extractFrames(mxfscan::ClipBytes& clip, std::vector<MetaData>& frames, std::vector<KelmrawHeader>& headers,
                       bool readStatic);
    std::string readStaticXmlMetadata(mxfscan::ClipBytes* clip);

    // Read-only views of the state the calls above settle.
    const StaticKeyMap& getStaticKeys() const { return staticKeys; }
    int32_t getMetadataVersion() const { return metadataVersion; }
    const LensKeyNames& getLensKeyNames() const { return lensKeyNames; }
    // Why the last static XML document parsed was refused before the parser saw it
    // (foundation::XmlText::refusal()); "" when it was not.
    const std::string& getStaticXmlRefusal() const { return staticXmlRefusal; }

private:
    // What mapToEntries takes from the static keys, the lens key names and the lens flag,
    // which is the same for every frame: made for the first frame after one of them changed.
    struct StaticPart;
    const StaticPart& staticPart();
    // mapToEntries, the builder of section theme k (in mapping order) leaving out omitted[k]
    // where given.
    void mapFrame(const DynamicMetadataRecord& record, MetaData& themes, KelmrawHeader& header,
                  std::span<const EntryOmissions* const> omitted);
    // What strippedEntries gives for each section theme, in mapping order; empty when unset.
    std::vector<const EntryOmissions*> sectionOmissions() const;
    // Empties a finished frame's themes, keeping their storage for the next frame's.
    void recycleThemes(MetaData& themes);

    void log(int32_t level, const std::string& text) const;
    bool debug() const;

    StaticKeyMap staticKeys;
    std::string staticXmlRefusal;
    int32_t metadataVersion = 2;
    std::string clipPath;
    MetaDataInterface* owner;
    LensKeyNames lensKeyNames;
    bool lensDataEnabled = false;
    bool showQuickTimeKeys = false;
    bool frameLineWarningGiven = false;
    StrippedEntries strippedEntries;
    // The last frame's themes, emptied, by mapping order ("Time Code" last), and the long
    // names of their entries, for the next frame's (see recycleThemes).
    MetaData spareThemes;
    std::vector<std::string> spareEntryNames;
    // Shared by copies of the reader; never changed once made (a change of its sources drops it).
    std::shared_ptr<const StaticPart> mappedStatics;
};
