/*
 * Opens a QuickTime clip through a file accessor and finds its moov atom by walking the top-level
 * atoms. A copy of that atom goes to a parser, which answers the track, sample description, static
 * key and frame index queries. Frame data is read from the accessor itself: findFirstFrameOffset
 * falls back to scanning for an icpf head, and readFrameAtoms reads a frame's icpf header and the
 * kvmd record it points to. positionKnown and knownPosition cache the accessor's position, so that
 * a read continuing where the last stopped skips its seek. Calls that move the position any other
 * way clear positionKnown.
 */
#include "quicktime/quicktime_util.h"

#include "foundation/byte_cursor.h"
#include "foundation/checked_math.h"
#include "platform/byte_order.h"
#include "quicktime/limits.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

constexpr const char* kLookFileXmlKey = "com.kelm.camera.LookFileXml";
constexpr const char* kLookFileActiveKey = "com.kelm.camera.LookFileActive";

// The first-frame search reads the heads at this many bytes of offsets with one read.
constexpr uint64_t kHeadSearchBlock = 1 << 20;

std::unique_ptr<KelmFileIO::FileAccessor> openClip(const std::string& path, const std::string& operationName,
                                                   bool metered) {
    // A POSIX disk accessor opened for reading. When metered, it is wrapped with the operation
    // name so that its I/O is measured.
    auto disk = std::make_unique<KelmFileIO::DiskFileAccessorPosix>(path, KelmFileIO::ModeRead);
    if (!metered) return disk;
    return std::make_unique<KelmFileIO::DiskFileMeteredAccessor>(std::move(disk), operationName);
}

// A name from the clip made into one safe file-name component: separators, drive colons
// and control characters become '_', and a name of dots only is replaced.
std::string safeNameComponent(const std::string& name) {
    // Example: "a/b:c" becomes "a_b_c" and ".." becomes "__", so the result cannot climb or split
    // a path.
    std::string out = name;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
    }
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
    return out;
}

}  // namespace

QuicktimeUtil::QuicktimeUtil(const std::string& path, MetaDataInterface* ownerIn, const std::string& operation,
                             bool metered)
    : QuicktimeUtil(openClip(path, operation, metered), path, ownerIn, operation) {}

// This relies on the members being declared in this order. findMoovAtom reads through accessor and
// sets fileSizeAtOpen, which the parser's construction then uses. The parser gets its own copy of
// the moov bytes. A clip without a usable moov makes the constructor throw std::runtime_error.
QuicktimeUtil::QuicktimeUtil(std::unique_ptr<KelmFileIO::FileAccessor> accessorIn, const std::string& path,
                             MetaDataInterface* ownerIn, const std::string& operation)
    : clipPath(path),
      owner(ownerIn),
      operationName(operation),
      accessor(std::move(accessorIn)),
      moovAtom(findMoovAtom()),
      parser(std::vector<uint8_t>(moovAtom), fileSizeAtOpen) {
    // The default lens key set. setMetadataVersion may switch it later.
    selectLensKeySet("SUP62");
}

QuicktimeUtil::~QuicktimeUtil() {
    // Only a metered accessor has statistics. Any exception is swallowed, because it must not
    // escape a destructor.
    if (auto* metered = dynamic_cast<KelmFileIO::DiskFileMeteredAccessor*>(accessor.get())) {
        try {
            metered->printStatistics(std::cout);
        } catch (const std::exception&) {
            // A destructor cannot report; the accessor's own destructor still writes them.
        }
    }
}

void QuicktimeUtil::log(int32_t level, const std::string& text) const {
    if (owner) owner->log(level, text);
}

void QuicktimeUtil::forwardLog(uint32_t level, const std::string& text) const { log(static_cast<int32_t>(level), text); }

void QuicktimeUtil::connectParserLog() {
    // Connects at most once, since a second connection would repeat every message. It only
    // connects once debug is set, so turning debug on later takes effect on the next parser query.
    if (!debug || parserLogConnected) return;
    parserLogConnected = true;
    parser.verbose = true;
    parser.logSignal.connect([this](uint32_t level, const std::string& text) { forwardLog(level, text); });
}

int64_t QuicktimeUtil::getFileSize() {
    // Seeking to the end makes the cached frame position stale. The failure flag is reset first so
    // that an earlier error is not taken for this one.
    positionKnown = false;
    accessor->failure = false;
    accessor->seekRead(0, KelmFileIO::SeekFromEnd);
    if (accessor->failure) {
        log(4, "cannot seek to end of file\n");
        return -1;
    }
    return accessor->tellRead();
}

std::vector<uint8_t> QuicktimeUtil::findMoovAtom() {
    const auto notFound = [this]() -> std::runtime_error {
        log(4, "Failed to retrieve moov atom.\n");
        return std::runtime_error("failed to retrieve moov atom");
    };
    const int64_t fileSize = getFileSize();
    // A file of 16 bytes or fewer cannot hold a full 16-byte head read.
    if (fileSize <= 16) throw notFound();
    const uint64_t size64 = static_cast<uint64_t>(fileSize);
    fileSizeAtOpen = size64;
    uint64_t position = 0;
    for (;;) {
        if (!seekAccessor(*accessor, position)) {
            log(4, "Failed to seek to pos " + std::to_string(position) + " while looking for moov atom.\n");
            throw std::runtime_error("failed to seek, looking for moov atom");
        }
        uint8_t head[16];
        if (!readAccessor(*accessor, head, sizeof head)) {
            log(4, "Failed to read atom header, looking for moov atom.\n");
            throw std::runtime_error("failed to read atom header, looking for moov atom");
        }
        foundation::ByteCursor cur(head);
        uint64_t size = cur.be32("atom size");
        cur.skip(4, "atom type");
        uint64_t headerSize = 8;
        // A 32-bit size of 1 means the real size is the 64-bit word after the type, and the header
        // is then 16 bytes long.
        if (size == 1) {
            size = cur.be64("64-bit atom size");
            headerSize = 16;
        }
        // A size of 0 (to the end of the file) or one below its own header cannot be
        // stepped over: the walk ends here.
        if (size < headerSize || size > size64 - position) {
            if (std::memcmp(head + 4, "moov", 4) == 0 && size > size64 - position) {
                log(4, "Unexpectedly large moov atom.\n");
                throw std::runtime_error("unexpectedly large moov atom");
            }
            throw notFound();
        }
        if (std::memcmp(head + 4, "moov", 4) == 0) {
            if (size > quicktime_limits::kMaxMoovAtomBytes) {
                log(4, "Unexpectedly large moov atom.\n");
                throw std::runtime_error("unexpectedly large moov atom");
            }
            // The 16 head bytes are copied into the buffer, so a moov below 16 bytes is treated as
            // not found.
            if (size < 16) throw notFound();
            std::vector<uint8_t> moov(size);
            std::memcpy(moov.data(), head, sizeof head);
            // The accessor sits right after the 16 head bytes, so the rest of the atom follows
            // them.
            if (!readAccessor(*accessor, moov.data() + 16, size - 16)) {
                log(4, "Failed to read moov atom contents.\n");
                throw std::runtime_error("failed to read moov atom contents");
            }
            return moov;
        }
        position += size;
        // The next head must have more than 16 bytes after it. Ending here also keeps size64 -
        // position from wrapping at the top of the loop.
        if (position >= size64 || size64 - position <= 16) throw notFound();
    }
}

void QuicktimeUtil::setMetadataVersion(int32_t version) {
    // The version is stored in any case. Version 2 and anything below 1 keep the current lens key
    // set.
    forcedMetadataVersion = version;
    if (version == 1)
        selectLensKeySet("SUP");
    else if (version >= 3)
        selectLensKeySet("SUP62");
}

// Tries three sources in turn: the parser's first index entry, a head at offset 0, and a scan of
// the file. It returns the offset, a nonzero readIcpfHeader code on a read error, or -1 when no
// head is found.
int64_t QuicktimeUtil::findFirstFrameOffset() {
    FrameIndex index;
    if (buildFrameIndex(index, true) && !index.empty()) return static_cast<int64_t>(index.front().offset);
    positionKnown = false;

    const int64_t fileSize = getFileSize();
    if (!seekAccessor(*accessor, 0)) {
        log(4, "cannot seek to beginning of file\n");
        return -1;
    }
    IcpfFrameHeader header;
    int32_t code = readIcpfHeader(*accessor, header);
    if (code != 0) return code;
    if (header.size != 0 && header.isIcpf()) return 0;

    // A frame head is looked for every 16 bytes, up to the last whose 24 bytes fit the file.
    // The file is read a block at a time: the heads of kHeadSearchBlock bytes of offsets,
    // with the bytes the last of them reach into the next block.
    if (fileSize < int64_t(sizeof header)) return -1;
    const uint64_t lastHead = uint64_t(fileSize) - sizeof header;
    // The extra sizeof header - 16 bytes let the last offset of a block, kHeadSearchBlock - 16,
    // hold a whole head. With a 24-byte head that makes 2^20 + 8 bytes. The buffer is capped at
    // the file size.
    std::vector<uint8_t> block(std::min<uint64_t>(kHeadSearchBlock + sizeof header - 16, uint64_t(fileSize)));
    for (uint64_t start = 0; start <= lastHead; start += kHeadSearchBlock) {
        // got can be shorter than asked for. Heads past it take the slower path below.
        accessor->readAt(block.data(), std::min<uint64_t>(block.size(), uint64_t(fileSize) - start),
                         static_cast<int64_t>(start));
        const uint64_t got = accessor->lastReadCount();
        for (uint64_t at = 0; at < kHeadSearchBlock && start + at <= lastHead; at += 16) {
            if (at + sizeof header <= got) {
                std::memcpy(&header, block.data() + at, sizeof header);
                // Only the size field is converted from big-endian. The rest of the head stays as
                // its bytes lie.
                header.size = platform::loadBE32(block.data() + at);
            } else {
                // The file ended before the size it gave: that head read alone fails and says why.
                if (!seekAccessor(*accessor, start + at)) return -1;
                code = readIcpfHeader(*accessor, header);
                if (code != 0) return code;
            }
            if (header.size != 0 && header.isIcpf()) {
                log(1, "First frame offset : " + std::to_string(start + at) + "\n");
                return static_cast<int64_t>(start + at);
            }
        }
    }
    return -1;
}

int64_t QuicktimeUtil::getFrameCount() {
    connectParserLog();
    // -1 when the parser fails or the count does not fit int64_t.
    uint64_t count = 0;
    if (!parser.countFrames(count)) return -1;
    return count > uint64_t(INT64_MAX) ? -1 : static_cast<int64_t>(count);
}

// Returns the position of "None.xml" in the file name, with the text emptied. When the name lacks
// it, the result is -1 and both outputs are left as copied.
int64_t QuicktimeUtil::getLookFileNames(std::string& name, std::string& text) const {
    name = lookXmlFileName;
    text = lookXmlText;
    const std::size_t at = name.find("None.xml");
    if (at == std::string::npos) return -1;
    text.clear();
    return static_cast<int64_t>(at);
}

bool QuicktimeUtil::readStaticKeys(bool lookExport) {
    connectParserLog();
    // Cleared first, so keys from an earlier call do not linger after a failed read.
    staticKeyMap.clear();
    const bool ok = parser.readStaticMetadata(staticKeyMap);
    // Runs even when the read failed, on whatever keys were gathered.
    noteCameraModel();
    log(1, "Number of static keys: " + std::to_string(staticKeyMap.size()) + "\n");
    if (lookExport) {
        const auto xml = staticKeyMap.find(kLookFileXmlKey);
        const auto active = staticKeyMap.find(kLookFileActiveKey);
        const std::string xmlText = xml == staticKeyMap.end() ? std::string() : xml->second;
        const std::string activeText = active == staticKeyMap.end() ? std::string() : active->second;
        // A look file is named only when both the XML and the active-look keys are non-empty.
        if (!xmlText.empty() && !activeText.empty()) {
            std::string base = clipPath.substr(clipPath.find_last_of('/') == std::string::npos
                                                   ? 0
                                                   : clipPath.find_last_of('/') + 1);
            // Every ".mov" is removed, wherever it appears. Example: "/x/clip.mov" with active
            // look "My/Look" gives "clip_My_Look.xml".
            for (std::size_t at; (at = base.find(".mov")) != std::string::npos;) base.erase(at, 4);
            lookXmlFileName = base + "_" + safeNameComponent(activeText) + ".xml";
            lookXmlText = xmlText;
        } else {
            log(1, "Look does not apply ...\n");
        }
    }
    // The meaning is inverted: true reports that the parser failed.
    return !ok;
}

bool QuicktimeUtil::readTrackHeader(uint32_t& width, uint32_t& height) {
    connectParserLog();
    return parser.readTrackHeader(width, height);
}

bool QuicktimeUtil::readApertureDimensions(int32_t& width, int32_t& height) {
    connectParserLog();
    return parser.readApertureDimensions(width, height);
}

bool QuicktimeUtil::readFieldInfo(uint8_t fields[2]) {
    connectParserLog();
    return parser.readFieldInfo(fields);
}

bool QuicktimeUtil::readSampleDescription(QtSampleDescription& description) {
    connectParserLog();
    return parser.readSampleDescription(description);
}

bool QuicktimeUtil::buildFrameIndex(FrameIndex& index, bool firstFrameOnly) {
    connectParserLog();
    return parser.buildFrameIndex(index, firstFrameOnly);
}

bool QuicktimeUtil::seekForFrame(uint64_t offset) {
    // The seek is skipped only when the cached position is exactly the target and no failure is
    // pending.
    if (positionKnown && knownPosition == offset && !accessor->failure) return true;
    positionKnown = false;
    return seekAccessor(*accessor, offset);
}

// Fast path using positional reads. It gives false on anything unexpected, so that readFrameAtoms
// can redo the frame step by step.
bool QuicktimeUtil::readWellFormedFrameAtoms(uint64_t p, IcpfFrameHeader& header, KvmdAtom& atom) {
    // readAt takes a signed offset, so positions above INT64_MAX are refused.
    if (p > uint64_t(INT64_MAX)) return false;
    uint8_t head[sizeof header];
    accessor->readAt(head, sizeof head, static_cast<int64_t>(p));
    if (accessor->lastReadCount() != sizeof head) return false;
    std::memcpy(&header, head, sizeof header);
    header.size = platform::loadBE32(head);
    uint64_t q = 0;
    // The kvmd atom starts header.size bytes past the icpf head. An overflowing sum gives false.
    if (!header.isIcpf() || header.size == 0 || foundation::addOverflows(p, uint64_t(header.size), q) ||
        q > uint64_t(INT64_MAX))
        return false;
    uint8_t* b = atom.bytes.data();
    accessor->readAt(b, KvmdAtom::kRecordSize, static_cast<int64_t>(q));
    const uint64_t delivered = accessor->lastReadCount();
    // Fewer than 8 bytes cannot hold both the size and the type.
    if (delivered < 8) return false;
    const uint32_t size = platform::loadBE32(b);
    // delivered < size means the file ended inside the atom.
    if (std::memcmp(b + 4, "kvmd", 4) != 0 || size < KvmdAtom::kMinAtomSize || size > KvmdAtom::kMaxAtomSize ||
        delivered < size)
        return false;
    // As readKvmdAtom leaves a whole atom: its size little-endian, its words swapped, the
    // record past the atom all ones.
    platform::storeLE32(b, size);
    std::memset(b + size, 0xFF, KvmdAtom::kRecordSize - size);
    for (std::size_t at = KvmdAtom::kFirstWordOffset; at + 4 <= size; at += 4)
        platform::storeLE32(b + at, platform::loadBE32(b + at));
    return true;
}

bool QuicktimeUtil::readFrameAtoms(uint32_t i, uint64_t p, IcpfFrameHeader& header, KvmdAtom& atom,
                                   int32_t& result) {
    // Everything not read stays all ones.
    std::memset(&header, 0xFF, sizeof header);
    atom.bytes.fill(0xFF);
    // A frame laid out as expected takes one positional read per atom; anything else is read
    // again below, step by step, with its messages.
    if (readWellFormedFrameAtoms(p, header, atom)) {
        result = 0;
        positionKnown = false;
        return true;
    }
    // The fast path may have filled part of the header or atom before failing, so both are reset.
    std::memset(&header, 0xFF, sizeof header);
    atom.bytes.fill(0xFF);
    const auto where = [i](const char* text, uint64_t at) {
        // The frame number replaces '#' and the position follows. Example: i = 7 gives "Error
        // frame 7 Cannot seek to pos: 1024".
        return std::string(text).replace(std::string(text).find('#'), 1, std::to_string(i)) + std::to_string(at) + "\n";
    };
    bool headerRead = false;
    bool whole = false;
    if (!seekForFrame(p)) {
        log(4, where("Error frame # Cannot seek to pos: ", p));
    } else {
        result = readIcpfHeader(*accessor, header);
        headerRead = result == 0;
        if (result != 0)
            log(4, where("Error frame # Cannot get icpf header: ", p));
        else if (!header.isIcpf())
            log(4, where("Gap Frame # Wrong atom type at pos : ", p));
        else if (header.size == 0)
            log(4, where("Inval Frame # Wrong atom size at pos: ", p));
        else
            whole = true;
    }
    // Records where the header read left the accessor. The kvmd seek below is skipped only when
    // header.size equals sizeof header.
    positionKnown = headerRead && p <= UINT64_MAX - sizeof header;
    knownPosition = p + sizeof header;
    uint64_t q = 0;
    const bool reachable = !foundation::addOverflows(p, uint64_t(header.size), q);
    if (!reachable || !seekForFrame(q)) {
        log(4, where("Error Frame # Cannot seek to kvmd atom at pos: ", q));
        atom.bytes.fill(0xFF);
        // A zero size word makes the atom read as empty.
        platform::storeLE32(atom.bytes.data(), 0);
        positionKnown = false;
        return false;
    }
    const int32_t code = readKvmdAtom(*accessor, atom);
    // The cache is kept only after a clean, non-empty atom read, and points just past that atom.
    positionKnown = code == 0 && atom.size() != 0 && !accessor->failure;
    knownPosition = q + atom.size();
    if (code != 0) {
        log(4, where("Error Frame # Cannot get kvmd atom at pos: ", q));
        whole = false;
    } else if (atom.size() == 0) {
        // A zero-size atom is logged at level 3 but does not make the frame fail.
        log(3, where(isMeldaFamilyCamera() ? "Frame w/o dynamic metadata. # kvmd atom size is 0 at pos: "
                                           : "Invalid frame (no dynamic metadata). # kvmd atom size is 0 at pos: ",
                     q));
    }
    return whole;
}

// Returns true for a frame whose counter breaks the sequence. The counter is the low 28 bits of
// the flags word.
bool QuicktimeUtil::checkFrameNumber(const KvmdAtom& atom, uint32_t i, uint64_t q, int32_t& previous) {
    const uint32_t counter = atom.u32(KvmdAtom::kFlagsOffset) & 0x0FFFFFFFu;
    const uint32_t expected = static_cast<uint32_t>(previous) + 1;
    // previous == 0 accepts any counter, as for the first frame. A counter of 0 also leaves
    // previous at 0, so the next frame is accepted too.
    if (previous == 0 || counter == expected) {
        previous = static_cast<int32_t>(counter);
        return false;
    }
    // previous is left unchanged, so the next frame is checked against the same expected number.
    // Example: with previous at 5, a counter of 6 sets previous to 6 and returns false. A counter
    // of 9 is logged, returns true and leaves previous at 5.
    log(4, "Ghost Frame " + std::to_string(i) + " in kvmd atom at offset " + std::to_string(q) +
               ": wrong frame number: expected " + std::to_string(expected) + ", but saw " + std::to_string(counter) +
               "\n");
    return true;
}
