// The OpenEXR module (see openexr/exr_module.h): the only code that calls the OpenEXR
// library, loaded when the first OpenEXR frame is read or an XMP value needs the library's
// rational approximation.
#include "openexr/exr_module.h"

#include "openexr/limits.h"

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRational.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <OpenEXR/ImfVersion.h>
#include <OpenEXR/openexr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A frame file that cannot be read as OpenEXR; what() is the reason.
class OpenExrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Header reads are small; one buffer holds the header of a usual frame.
constexpr std::size_t kStreamBufferSize = 16384;

// The library's input stream over a file we open ourselves. The open does not wait, so that
// a FIFO or a device that stands in a sequence folder fails to read instead of stalling the
// run (positioned reads refuse a FIFO). The library reads a header a few bytes at a time:
// those reads are served from one buffer, filled by positioned reads of the descriptor.
// The buffer is part of the object, which lives on the reading thread's stack: a heap block
// of its size, asked for after the library has freed its many small ones, made the allocator
// merge all of those first, every frame. The file's size is asked once, and a read that came
// back short at that size marks the end, so a read from there on asks the system no more.
class FrameFileStream : public Imf::IStream {
public:
    // `descriptor`: the file at `path`, open for reading (owned from here on).
    FrameFileStream(const std::string& path, int descriptor) : Imf::IStream(path.c_str()), descriptor_(descriptor) {}
    ~FrameFileStream() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FrameFileStream(const FrameFileStream&) = delete;
    FrameFileStream& operator=(const FrameFileStream&) = delete;

    bool read(char c[], int n) override {
        if (n < 0) throw Iex::InputExc("Negative read size.");
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            if (position_ >= bufferStart_ && position_ - bufferStart_ < bufferFill_) {
                const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
                const std::size_t take = std::min(left, bufferFill_ - offset);
                std::memcpy(c, buffer_ + offset, take);
                c += take;
                left -= take;
                position_ += take;
                continue;
            }
            fill();
        }
        return true;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }
    // The byte at `position`, through the buffer; leaves the read position where it was
    // unless the buffer had to be filled there.
    char at(uint64_t position) {
        if (position < bufferStart_ || position - bufferStart_ >= bufferFill_) {
            position_ = position;
            fill();
        }
        return buffer_[static_cast<std::size_t>(position - bufferStart_)];
    }
    // The bytes buffered from `position` on (at least that one), as at() finds it.
    std::string_view bufferedFrom(uint64_t position) {
        at(position);
        const auto offset = static_cast<std::size_t>(position - bufferStart_);
        return {buffer_ + offset, bufferFill_ - offset};
    }
    // Up to `n` bytes from `position` into `out`, through the buffer; the count read (short at
    // the end of the file), or -1 when the file cannot be read. Leaves the read position alone.
    int64_t readAt(void* out, uint64_t n, uint64_t position) {
        auto* to = static_cast<char*>(out);
        uint64_t done = 0;
        while (done < n) {
            const uint64_t at = position + done;
            if (at < bufferStart_ || at - bufferStart_ >= bufferFill_) {
                if (at > static_cast<uint64_t>(INT64_MAX)) return -1;
                if (at >= end_) break;
                ssize_t got;
                do {
                    got = ::pread(descriptor_, buffer_, kStreamBufferSize, static_cast<off_t>(at));
                } while (got < 0 && errno == EINTR);
                if (got < 0) return -1;
                if (got == 0) break;
                bufferStart_ = at;
                bufferFill_ = static_cast<std::size_t>(got);
                noteEnd();
            }
            const std::size_t offset = static_cast<std::size_t>(at - bufferStart_);
            const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(n - done, bufferFill_ - offset));
            std::memcpy(to + done, buffer_ + offset, take);
            done += take;
        }
        return static_cast<int64_t>(done);
    }
    // The file's size, asked of the system once; -1 when it does not tell it (asked again).
    int64_t size() {
        if (size_ >= 0) return size_;
        struct stat info {};
        if (::fstat(descriptor_, &info) != 0) return -1;
        size_ = static_cast<int64_t>(info.st_size);
        return size_;
    }

private:
    // Reads the buffer from the current position; a read that gives nothing is the end.
    void fill() {
        if (position_ > static_cast<uint64_t>(INT64_MAX)) throw Iex::InputExc("Read position out of range.");
        ssize_t got;
        do {
            got = ::pread(descriptor_, buffer_, kStreamBufferSize, static_cast<off_t>(position_));
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw Iex::InputExc(std::string("Cannot read the file (") + std::strerror(errno) + ").");
        if (got == 0) throw Iex::InputExc("Unexpected end of file.");
        bufferStart_ = position_;
        bufferFill_ = static_cast<std::size_t>(got);
        noteEnd();
    }

    // After a fill: a read shorter than the buffer that stops at the size the system gave is
    // the file's end.
    void noteEnd() {
        if (bufferFill_ < kStreamBufferSize && size_ >= 0 && bufferStart_ + bufferFill_ == static_cast<uint64_t>(size_))
            end_ = bufferStart_ + bufferFill_;
    }

    char buffer_[kStreamBufferSize];
    int descriptor_ = -1;
    int64_t size_ = -1;         // the file's size once asked
    uint64_t end_ = UINT64_MAX; // the file's end once a read found it
    uint64_t position_ = 0;     // where the next read starts
    uint64_t bufferStart_ = 0;  // file position of the buffer's first byte
    std::size_t bufferFill_ = 0;
};

// The attribute's value as one of the seven types, tested in their fixed order; nothing for
// any other type.
std::optional<ExrValue> attributeValue(const Imf::Attribute& attribute) {
    if (const auto* a = dynamic_cast<const Imf::TimeCodeAttribute*>(&attribute)) {
        const Imf::TimeCode& tc = a->value();
        return ExrTimeCode{static_cast<uint32_t>(tc.hours()), static_cast<uint32_t>(tc.minutes()),
                           static_cast<uint32_t>(tc.seconds()), static_cast<uint32_t>(tc.frame()),
                           tc.dropFrame()};
    }
    if (const auto* a = dynamic_cast<const Imf::StringAttribute*>(&attribute))
        return ExrValue(std::in_place_type<std::string_view>, a->value());
    if (const auto* a = dynamic_cast<const Imf::RationalAttribute*>(&attribute))
        return ExrRational{a->value().n, a->value().d};
    if (const auto* a = dynamic_cast<const Imf::V3fAttribute*>(&attribute))
        return ExrVector{a->value().x, a->value().y, a->value().z};
    if (const auto* a = dynamic_cast<const Imf::Box2iAttribute*>(&attribute)) {
        const Imath::Box2i& box = a->value();
        return ExrBox{box.min.x, box.min.y, box.max.x, box.max.y};
    }
    if (const auto* a = dynamic_cast<const Imf::FloatAttribute*>(&attribute)) return ExrValue(a->value());
    if (const auto* a = dynamic_cast<const Imf::IntAttribute*>(&attribute)) return ExrValue(int32_t{a->value()});
    return std::nullopt;
}

// How the library reads the value of a type it knows, where that is not by the attribute's
// stated size: most types by their own size, whatever size the attribute states; a channel
// list up to its empty name. Every other type (strings, string vectors, previews, ID
// manifests, unknown types) it reads by the stated size, or refuses.
enum class ValueRead { kFixedSize, kChannelList, kWholeFloats };

struct TypeLayout {
    std::string_view type;
    ValueRead read;
    uint32_t bytes;  // kFixedSize: the value's size
};

constexpr TypeLayout kTypeLayouts[] = {
    {"box2i", ValueRead::kFixedSize, 16},
    {"box2f", ValueRead::kFixedSize, 16},
    {"chlist", ValueRead::kChannelList, 0},
    {"chromaticities", ValueRead::kFixedSize, 32},
    {"compression", ValueRead::kFixedSize, 1},
    {"deepImageState", ValueRead::kFixedSize, 1},
    {"double", ValueRead::kFixedSize, 8},
    {"envmap", ValueRead::kFixedSize, 1},
    {"float", ValueRead::kFixedSize, 4},
    // n floats: a size that is no multiple of 4 leaves its last bytes unread.
    {"floatvector", ValueRead::kWholeFloats, 0},
    {"int", ValueRead::kFixedSize, 4},
    {"keycode", ValueRead::kFixedSize, 28},
    {"lineOrder", ValueRead::kFixedSize, 1},
    {"m33d", ValueRead::kFixedSize, 72},
    {"m33f", ValueRead::kFixedSize, 36},
    {"m44d", ValueRead::kFixedSize, 128},
    {"m44f", ValueRead::kFixedSize, 64},
    {"rational", ValueRead::kFixedSize, 8},
    {"tiledesc", ValueRead::kFixedSize, 9},
    {"timecode", ValueRead::kFixedSize, 8},
    {"v2d", ValueRead::kFixedSize, 16},
    {"v2f", ValueRead::kFixedSize, 8},
    {"v2i", ValueRead::kFixedSize, 8},
    {"v3d", ValueRead::kFixedSize, 24},
    {"v3f", ValueRead::kFixedSize, 12},
    {"v3i", ValueRead::kFixedSize, 12},
};

const TypeLayout* typeLayout(std::string_view type) {
    for (const TypeLayout& layout : kTypeLayouts)
        if (layout.type == type) return &layout;
    return nullptr;
}

// A channel's record after its name: pixel type, linear flag, 3 reserved bytes, x and y
// sampling.
constexpr uint64_t kChannelRecordBytes = 16;

// Walks the name/type/size triplets of every header of the file (a multi-part file holds
// several, ended by an empty one), consuming each value as the library reads it, and throws
// OpenExrError for an attribute whose stated size is negative, larger than the bytes left in
// the file or larger than kMaxAttributeBytes (the library would allocate and fill it before it
// finds the file too short), or disagrees with what the library reads: a fixed-size type that
// states another size, a float vector of part of a float, a channel list that does not end
// exactly at its stated size. Past such a disagreement the library would read the following
// bytes as attributes that this walk never saw. A header of more than kMaxHeaderAttributes
// attributes is refused at the first one past the limit (the library's cost grows with the
// square of their count). What the walk cannot follow (no OpenEXR magic, an overlong name)
// is left to the library's own checks, which stop there as well. The stream is back at its
// start afterwards. Returns where the first header ends (past its closing empty name), or 0
// when the walk did not follow it to its end.
uint64_t checkAttributeSizes(FrameFileStream& stream) {
    const int64_t fileSize = stream.size();
    if (fileSize < 8) return 0;
    const uint64_t end = static_cast<uint64_t>(fileSize);
    static constexpr unsigned char kMagic[4] = {0x76, 0x2F, 0x31, 0x01};
    for (uint64_t i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(stream.at(i)) != kMagic[i]) {
            stream.seekg(0);
            return 0;
        }
    const bool multiPart = (static_cast<unsigned char>(stream.at(5)) & 0x10) != 0;
    uint64_t at = 8;
    // A usual frame is whole in the buffer from its first read: then the walk reads it there.
    const std::string_view whole = stream.bufferedFrom(0);
    const bool inPlace = whole.size() >= end;
    const auto byteAt = [&](uint64_t position) {
        return static_cast<unsigned char>(inPlace ? whole[static_cast<std::size_t>(position)] : stream.at(position));
    };

    // A NUL-terminated name (it may be empty) in `out`, over `text` where it is copied; false
    // when it runs past the limit or the file.
    const auto readName = [&](std::string& text, std::string_view& out) {
        if (inPlace) {
            const std::string_view rest = whole.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
            const std::size_t length = rest.find('\0');
            if (length == std::string_view::npos || length >= openexr_limits::kMaxNameBytes) return false;
            out = rest.substr(0, length);
            at += length + 1;
            return true;
        }
        text.clear();
        while (at < end) {
            // The name's bytes in the buffer, up to its NUL, at once.
            std::string_view bytes = stream.bufferedFrom(at);
            bytes = bytes.substr(0, static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), end - at)));
            const std::size_t length = std::min(bytes.find('\0'), bytes.size());
            if (text.size() + length >= openexr_limits::kMaxNameBytes) return false;
            text.append(bytes.data(), length);
            at += length;
            if (length < bytes.size()) {
                ++at;
                out = text;
                return true;
            }
        }
        return false;
    };
    // The bytes of the channel list from `from` as the library reads it (each channel's name
    // and record, then an empty name), or nothing when it does not end within `size` bytes.
    const auto channelListBytes = [&](uint64_t from, uint64_t size) -> std::optional<uint64_t> {
        uint64_t position = from;
        const uint64_t stop = from + size;
        for (;;) {
            uint64_t length = 0;
            while (position + length < stop && byteAt(position + length) != 0) {
                if (++length >= openexr_limits::kMaxNameBytes) return std::nullopt;
            }
            if (position + length >= stop) return std::nullopt;
            position += length + 1;
            if (length == 0) return position - from;
            if (stop - position < kChannelRecordBytes) return std::nullopt;
            position += kChannelRecordBytes;
        }
    };
    std::string nameText, typeText;
    std::string_view name, type;
    uint64_t firstEnd = 0;
    for (bool firstHeader = true;; firstHeader = false) {
        if (at >= end) break;
        // Each header is a list of attributes ended by an empty name; in a multi-part file an
        // empty header (a lone NUL) ends the list of headers. The library takes an empty type
        // name, so its size is checked as well.
        std::size_t count = 0;
        bool complete = true;
        while ((complete = readName(nameText, name)) && !name.empty()) {
            if (++count > openexr_limits::kMaxHeaderAttributes)
                throw OpenExrError("attribute \"" + std::string(name) + "\" is past the " +
                                   std::to_string(openexr_limits::kMaxHeaderAttributes) +
                                   " attributes a header may hold");
            if (!readName(typeText, type) || end - at < 4) {
                stream.seekg(0);
                return 0;
            }
            uint32_t bytes = 0;
            for (int b = 0; b < 4; ++b, ++at) bytes |= uint32_t(byteAt(at)) << (8 * b);
            const int32_t size = static_cast<int32_t>(bytes);
            const uint64_t left = end - at;
            const auto refuse = [&](const std::string& why) {
                throw OpenExrError("attribute \"" + std::string(name) + "\" of type \"" + std::string(type) +
                                   "\" states " + std::to_string(size) + " bytes, " + why);
            };
            if (size < 0 || static_cast<uint64_t>(size) > left ||
                static_cast<uint64_t>(size) > openexr_limits::kMaxAttributeBytes)
                throw OpenExrError("attribute \"" + std::string(name) + "\" states " + std::to_string(size) +
                                   " bytes, " + std::to_string(left) + " are left in the file");
            const uint64_t stated = static_cast<uint64_t>(size);
            if (const TypeLayout* layout = typeLayout(type)) {
                switch (layout->read) {
                case ValueRead::kFixedSize:
                    if (stated != layout->bytes) refuse("the type holds " + std::to_string(layout->bytes));
                    break;
                case ValueRead::kWholeFloats:
                    if (stated % 4 != 0) refuse("no whole number of floats");
                    break;
                case ValueRead::kChannelList:
                    if (const std::optional<uint64_t> list = channelListBytes(at, stated); !list)
                        refuse("its channel list does not end within them");
                    else if (*list != stated)
                        refuse("its channel list ends after " + std::to_string(*list));
                    break;
                }
            }
            at += stated;
        }
        if (firstHeader && complete) firstEnd = at;
        if (!complete || !multiPart || (count == 0 && !firstHeader)) break;
    }
    stream.seekg(0);
    return firstEnd;
}

// Scan lines per chunk of each compression, as the file format defines them.
int64_t linesPerChunk(Imf::Compression compression) {
    switch (compression) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION:
        return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    case Imf::DWAB_COMPRESSION:
        return 256;
    default:
        return 0;
    }
}

// True for the first eight bytes of a single-part scan-line file of a version and flags the
// library reads.
bool singlePartScanLine(const char (&head)[8]) {
    int32_t magic = 0, version = 0;
    std::memcpy(&magic, head, 4);
    std::memcpy(&version, head + 4, 4);
    if constexpr (std::endian::native != std::endian::little) return false;
    return magic == Imf::MAGIC && Imf::getVersion(version) == Imf::EXR_VERSION &&
           Imf::supportsFlags(Imf::getFlags(version)) && !Imf::isMultiPart(version) && !Imf::isNonImage(version) &&
           !Imf::isTiled(version);
}

// True when a scan-line part of this compression, data window and bytes per pixel has tables
// and line buffers of a plausible size and its whole offset table, from `tableStart`, lies
// in a file of `fileSize` bytes (-1: unknown), so that reading it cannot end early.
bool plausibleScanLineLayout(Imf::Compression compression, const Imath::Box2i& window, int64_t pixelBytes,
                             int64_t fileSize, uint64_t tableStart) {
    constexpr int64_t kMaxTableEntries = int64_t{1} << 24;
    constexpr int64_t kMaxLineBufferBytes = int64_t{1} << 28;
    const int64_t lines = linesPerChunk(compression);
    if (lines == 0) return false;
    const int64_t height = int64_t{window.max.y} - window.min.y + 1;
    const int64_t width = int64_t{window.max.x} - window.min.x + 1;
    const int64_t table = (height - 1 + lines) / lines;
    if (height < 1 || width < 1 || height > kMaxTableEntries || pixelBytes > 1024 ||
        width > kMaxLineBufferBytes / std::max<int64_t>(pixelBytes, 1) / lines)
        return false;
    return fileSize >= 0 && tableStart <= static_cast<uint64_t>(fileSize) &&
           static_cast<uint64_t>(table) * 8 <= static_cast<uint64_t>(fileSize) - tableStart;
}

// The header of a single-part scan-line file read on its own, for the files that opening
// them with Imf::InputFile would accept for certain: the same magic number, version and
// flags, the header read and checked as the input file does (its "type" made a scan-line
// image's), and a plausible layout (plausibleScanLineLayout). Nothing for any other file
// (or any failure on the way), which the caller then opens the full way, messages and all.
std::optional<Imf::Header> scanLineHeader(FrameFileStream& stream) {
    try {
        char head[8];
        stream.read(head, sizeof head);
        if (!singlePartScanLine(head)) return std::nullopt;
        int32_t version = 0;
        std::memcpy(&version, head + 4, 4);
        Imf::Header header;
        header.readFrom(stream, version);
        if (header.hasType()) header.setType(Imf::SCANLINEIMAGE);
        header.sanityCheck(false);
        int64_t pixelBytes = 0;
        for (Imf::ChannelList::ConstIterator c = header.channels().begin(); c != header.channels().end(); ++c)
            pixelBytes += c.channel().type == Imf::HALF ? 2 : 4;
        if (!plausibleScanLineLayout(header.compression(), header.dataWindow(), pixelBytes, stream.size(),
                                     stream.tellg()))
            return std::nullopt;
        return header;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The value of an attribute the C core read, as one of the seven types; nothing for others.
std::optional<ExrValue> coreValue(const exr_attribute_t& attribute) {
    switch (attribute.type) {
    case EXR_ATTR_TIMECODE: {
        const Imf::TimeCode tc(attribute.timecode->time_and_flags, attribute.timecode->user_data);
        return ExrTimeCode{static_cast<uint32_t>(tc.hours()), static_cast<uint32_t>(tc.minutes()),
                           static_cast<uint32_t>(tc.seconds()), static_cast<uint32_t>(tc.frame()), tc.dropFrame()};
    }
    case EXR_ATTR_STRING:
        return ExrValue(std::in_place_type<std::string_view>,
                        std::string_view(attribute.string->str, static_cast<std::size_t>(attribute.string->length)));
    case EXR_ATTR_RATIONAL:
        return ExrRational{attribute.rational->num, attribute.rational->denom};
    case EXR_ATTR_V3F:
        return ExrVector{attribute.v3f->x, attribute.v3f->y, attribute.v3f->z};
    case EXR_ATTR_BOX2I:
        return ExrBox{attribute.box2i->min.x, attribute.box2i->min.y, attribute.box2i->max.x, attribute.box2i->max.y};
    case EXR_ATTR_FLOAT:
        return ExrValue(attribute.f);
    case EXR_ATTR_INT:
        return ExrValue(int32_t{attribute.i});
    default:
        return std::nullopt;
    }
}

// The C core's allocations for one frame's header: the context, its read buffer, each
// attribute and the lists that hold them, all let go together when the context is finished.
// They are taken from one block in turn and never given back one by one (the block is let go
// with the arena); what does not fit is the system's. The library's allocation functions
// take no user data, so the arena in use is the calling thread's current one (Scope),
// set around every call that may allocate or free: the start of the read, the look-ups
// after it and the finish, on whichever thread makes it.
class HeaderArena {
public:
    HeaderArena() = default;
    HeaderArena(const HeaderArena&) = delete;
    HeaderArena& operator=(const HeaderArena&) = delete;

    static void* allocate(std::size_t bytes) {
        if (HeaderArena* arena = current_) {
            // Aligned as malloc aligns.
            const std::size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
            if (rounded >= bytes && rounded <= sizeof arena->block_ - arena->used_) {
                void* block = arena->block_ + arena->used_;
                arena->used_ += rounded;
                return block;
            }
        }
        return std::malloc(bytes);
    }
    static void release(void* pointer) {
        if (HeaderArena* arena = current_; arena != nullptr && arena->holds(pointer)) return;
        std::free(pointer);
    }

    // Makes `arena` the calling thread's current one while it lives.
    class Scope {
    public:
        explicit Scope(HeaderArena& arena) : before_(std::exchange(current_, &arena)) {}
        ~Scope() { current_ = before_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HeaderArena* before_;
    };

private:
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    bool holds(const void* pointer) const {
        const auto at = reinterpret_cast<std::uintptr_t>(pointer);
        const auto start = reinterpret_cast<std::uintptr_t>(block_);
        return at >= start && at - start < sizeof block_;
    }

    static thread_local HeaderArena* current_;
    // A usual header's allocations fit (about 18 KiB for 120 attributes).
    alignas(kAlignment) unsigned char block_[32768];
    std::size_t used_ = 0;
};

thread_local HeaderArena* HeaderArena::current_ = nullptr;

// The header of a single-part scan-line file read through the library's C core, which reads
// it without the C++ library's attribute objects, several times faster. The core's checks
// are its own, so a file goes this way only where the core takes it, with every attribute
// that a header object holds in any file, and with scanLineHeader's version and layout
// checks; any other file is read the C++ library's way.
class CoreHeader {
public:
    CoreHeader() = default;
    ~CoreHeader() {
        if (context_ == nullptr) return;
        const HeaderArena::Scope scope(arena_);
        exr_finish(&context_);
    }
    CoreHeader(const CoreHeader&) = delete;
    CoreHeader& operator=(const CoreHeader&) = delete;

    // Reads the header from `stream`, which must outlive this object; `headerEnd` is where
    // the header ends (checkAttributeSizes). False when the file is not one for this way.
    bool read(FrameFileStream& stream, uint64_t headerEnd) {
        char head[8];
        if (headerEnd == 0 || stream.readAt(head, sizeof head, 0) != sizeof head || !singlePartScanLine(head))
            return false;
        const HeaderArena::Scope scope(arena_);
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.alloc_fn = HeaderArena::allocate;
        init.free_fn = HeaderArena::release;
        init.user_data = &stream;
        init.read_fn = [](exr_const_context_t, void* from, void* buffer, uint64_t size, uint64_t offset,
                          exr_stream_error_func_ptr_t) {
            return static_cast<FrameFileStream*>(from)->readAt(buffer, size, offset);
        };
        init.size_fn = [](exr_const_context_t, void* from) { return static_cast<FrameFileStream*>(from)->size(); };
        init.error_handler_fn = [](exr_const_context_t, exr_result_t, const char*) {};
        init.flags = EXR_CONTEXT_FLAG_STRICT_HEADER | EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;
        if (exr_start_read(&context_, stream.fileName(), &init) != EXR_ERR_SUCCESS) return false;

        int parts = 0;
        exr_storage_t storage{};
        if (exr_get_count(context_, &parts) != EXR_ERR_SUCCESS || parts != 1 ||
            exr_get_storage(context_, 0, &storage) != EXR_ERR_SUCCESS || storage != EXR_STORAGE_SCANLINE)
            return false;
        // A header object starts with these: one the file lacks would still be listed there.
        for (const char* name : {"channels", "compression", "dataWindow", "displayWindow", "lineOrder",
                                 "pixelAspectRatio", "screenWindowCenter", "screenWindowWidth"}) {
            const exr_attribute_t* found = nullptr;
            if (exr_get_attribute_by_name(context_, 0, name, &found) != EXR_ERR_SUCCESS) return false;
        }
        exr_compression_t compression{};
        exr_attr_box2i_t window{};
        const exr_attr_chlist_t* channels = nullptr;
        if (exr_get_compression(context_, 0, &compression) != EXR_ERR_SUCCESS ||
            exr_get_data_window(context_, 0, &window) != EXR_ERR_SUCCESS ||
            exr_get_channels(context_, 0, &channels) != EXR_ERR_SUCCESS || channels == nullptr)
            return false;
        int64_t pixelBytes = 0;
        for (int c = 0; c < channels->num_channels; ++c)
            pixelBytes += channels->entries[c].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
        const Imath::Box2i box(Imath::V2i(window.min.x, window.min.y), Imath::V2i(window.max.x, window.max.y));
        if (!plausibleScanLineLayout(static_cast<Imf::Compression>(compression), box, pixelBytes, stream.size(),
                                     headerEnd))
            return false;

        // By name, as the header object keeps them.
        int32_t count = 0;
        if (exr_get_attribute_count(context_, 0, &count) != EXR_ERR_SUCCESS || count < 0) return false;
        attributes_.assign(static_cast<std::size_t>(count), nullptr);
        int32_t listed = count;
        if (exr_get_attribute_list(context_, 0, EXR_ATTR_LIST_SORTED_ORDER, &listed, attributes_.data()) !=
                EXR_ERR_SUCCESS ||
            listed != count)
            return false;
        return std::find(attributes_.begin(), attributes_.end(), nullptr) == attributes_.end();
    }

    // After a successful read: the header's attributes, by name.
    const std::vector<const exr_attribute_t*>& attributes() const { return attributes_; }

private:
    HeaderArena arena_;  // holds the context's memory
    exr_context_t context_ = nullptr;
    std::vector<const exr_attribute_t*> attributes_;
};

std::string lowerHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// One frame's header between the two halves of a read. Its stream is part of it (see
// FrameFileStream): readHeader keeps it on its stack, parseHeader on the heap.
struct ExrParsedHeader {
    ExrParsedHeader(const std::string& path, int descriptor, bool debug)
        : path(path), stream(path, descriptor), debug(debug) {}

    std::string path;
    FrameFileStream stream;
    bool debug;
    std::string failure;  // why the file cannot be read (`failed`)
    bool failed = false;
    std::unique_ptr<Imf::InputFile> file;
    std::optional<Imf::Header> own;
    CoreHeader core;  // after the stream, which it reads
    bool fromCore = false;
};

namespace {

// The first half: reads and parses the header, calls nothing, throws nothing.
void parse(ExrParsedHeader& header) {
    try {
        const uint64_t headerEnd = checkAttributeSizes(header.stream);
        // The header alone where that is certain to give what the input file gives; the
        // completeness in the debug line needs the input file's look at the offset table.
        if (!header.debug) {
            header.fromCore = header.core.read(header.stream, headerEnd);
            if (!header.fromCore) header.own = scanLineHeader(header.stream);
        }
        if (!header.fromCore && !header.own) {
            header.stream.seekg(0);
            header.file = std::make_unique<Imf::InputFile>(header.stream, Imf::globalThreadCount());
        }
    } catch (const std::exception& error) {
        header.failure = error.what();
        header.failed = true;
    }
}

// The second half: the reason, or the calls.
std::string deliver(ExrParsedHeader& parsed, const std::function<void(const std::string&)>& opened,
                    const ExrAttributeSink& attribute) {
    if (parsed.failed) return parsed.failure;
    if (parsed.debug) {
        const auto version = static_cast<uint32_t>(parsed.file->version());
        opened("Exr: " + parsed.path + (parsed.file->isComplete() ? "" : " (incomplete)") + " version: " +
               std::to_string(version & 0xFFu) + ", flags 0x" + lowerHex(version & ~0xFFu) + "\n");
    }
    if (parsed.fromCore) {
        for (const exr_attribute_t* found : parsed.core.attributes()) attribute(found->name, coreValue(*found));
        return {};
    }
    const Imf::Header& header = parsed.own ? *parsed.own : parsed.file->header();
    for (Imf::Header::ConstIterator it = header.begin(); it != header.end(); ++it)
        attribute(it.name(), attributeValue(it.attribute()));
    return {};
}

// The frame file opened for reading (-1, errno set, when it cannot be). The open does not
// wait: see FrameFileStream.
int openFrameFile(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::string openFailure() {
    return "cannot open the file (" + std::string(std::strerror(errno)) + ")";
}

std::string readHeader(const std::string& path, int descriptor, bool debug,
                       const std::function<void(const std::string&)>& opened, const ExrAttributeSink& attribute) {
    if (descriptor < 0) {
        descriptor = openFrameFile(path);
        if (descriptor < 0) return openFailure();
    }
    // A plain local, not an optional (which would zero its whole buffer first).
    ExrParsedHeader header(path, descriptor, debug);
    parse(header);
    return deliver(header, opened, attribute);
}

ExrParsedHeader* parseHeader(const std::string& path, int descriptor, bool debug) {
    std::string failure;
    if (descriptor < 0) {
        descriptor = openFrameFile(path);
        if (descriptor < 0) failure = openFailure();
    }
    std::unique_ptr<ExrParsedHeader> header;
    try {
        header = std::make_unique<ExrParsedHeader>(path, descriptor, debug);
    } catch (...) {
        if (descriptor >= 0) ::close(descriptor);
        throw;
    }
    if (descriptor < 0) {
        header->failure = std::move(failure);
        header->failed = true;
    } else {
        parse(*header);
    }
    return header.release();
}

std::string deliverHeader(ExrParsedHeader* header, const std::function<void(const std::string&)>& opened,
                          const ExrAttributeSink& attribute) {
    return deliver(*header, opened, attribute);
}

void freeHeader(ExrParsedHeader* header) {
    delete header;
}

void floatToRational(double value, int32_t& numerator, uint32_t& denominator) {
    const Imf::Rational r(value);
    numerator = r.n;
    denominator = r.d;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ExrModule ferrule_exr_module{readHeader, floatToRational, parseHeader,
                                                                              deliverHeader, freeHeader};
