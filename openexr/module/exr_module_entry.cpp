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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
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
class FrameFileStream : public Imf::IStream {
public:
    // `descriptor`: the file already open for reading (owned from here on), or -1 to open
    // `path` here.
    FrameFileStream(const std::string& path, int descriptor)
        : Imf::IStream(path.c_str()), buffer_(new char[kStreamBufferSize]), descriptor_(descriptor) {
        if (descriptor_ >= 0) return;
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor_ < 0) throw OpenExrError("cannot open the file (" + std::string(std::strerror(errno)) + ")");
    }
    ~FrameFileStream() override { ::close(descriptor_); }
    FrameFileStream(const FrameFileStream&) = delete;
    FrameFileStream& operator=(const FrameFileStream&) = delete;

    bool read(char c[], int n) override {
        if (n < 0) throw Iex::InputExc("Negative read size.");
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            if (position_ >= bufferStart_ && position_ - bufferStart_ < bufferFill_) {
                const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
                const std::size_t take = std::min(left, bufferFill_ - offset);
                std::memcpy(c, buffer_.get() + offset, take);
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
    // The file's size; -1 when the system does not tell it.
    int64_t size() const {
        struct stat info {};
        return ::fstat(descriptor_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

private:
    // Reads the buffer from the current position; a read that gives nothing is the end.
    void fill() {
        if (position_ > static_cast<uint64_t>(INT64_MAX)) throw Iex::InputExc("Read position out of range.");
        ssize_t got;
        do {
            got = ::pread(descriptor_, buffer_.get(), kStreamBufferSize, static_cast<off_t>(position_));
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw Iex::InputExc(std::string("Cannot read the file (") + std::strerror(errno) + ").");
        if (got == 0) throw Iex::InputExc("Unexpected end of file.");
        bufferStart_ = position_;
        bufferFill_ = static_cast<std::size_t>(got);
    }

    std::unique_ptr<char[]> buffer_;
    int descriptor_ = -1;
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

// Walks the name/type/size triplets of every header of the file (a multi-part file holds
// several, ended by an empty one) and throws OpenExrError for an attribute whose stated size
// is negative, larger than the bytes left in the file or larger than kMaxAttributeBytes: the
// library would allocate and fill it before it finds the file too short. What the walk
// cannot follow (no OpenEXR magic, an overlong name) is left to the library's own checks.
// The stream is back at its start afterwards.
void checkAttributeSizes(FrameFileStream& stream) {
    const int64_t fileSize = stream.size();
    if (fileSize < 8) return;
    const uint64_t end = static_cast<uint64_t>(fileSize);
    static constexpr unsigned char kMagic[4] = {0x76, 0x2F, 0x31, 0x01};
    for (uint64_t i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(stream.at(i)) != kMagic[i]) {
            stream.seekg(0);
            return;
        }
    const bool multiPart = (static_cast<unsigned char>(stream.at(5)) & 0x10) != 0;
    uint64_t at = 8;

    // A NUL-terminated name (it may be empty); false when it runs past the limit or the file.
    std::string name;
    const auto readName = [&](std::string& out) {
        out.clear();
        while (at < end) {
            const char c = stream.at(at++);
            if (c == '\0') return true;
            if (out.size() + 1 >= openexr_limits::kMaxNameBytes) return false;
            out.push_back(c);
        }
        return false;
    };
    std::string type;
    for (bool firstHeader = true;; firstHeader = false) {
        if (at >= end) break;
        // Each header is a list of attributes ended by an empty name; in a multi-part file an
        // empty header (a lone NUL) ends the list of headers. The library takes an empty type
        // name, so its size is checked as well.
        bool any = false;
        bool complete = true;
        while ((complete = readName(name)) && !name.empty()) {
            any = true;
            if (!readName(type) || end - at < 4) {
                stream.seekg(0);
                return;
            }
            uint32_t bytes = 0;
            for (int b = 0; b < 4; ++b) bytes |= uint32_t(static_cast<unsigned char>(stream.at(at++))) << (8 * b);
            const int32_t size = static_cast<int32_t>(bytes);
            const uint64_t left = end - at;
            if (size < 0 || static_cast<uint64_t>(size) > left ||
                static_cast<uint64_t>(size) > openexr_limits::kMaxAttributeBytes)
                throw OpenExrError("attribute \"" + name + "\" states " + std::to_string(size) + " bytes, " +
                                   std::to_string(left) + " are left in the file");
            at += static_cast<uint64_t>(size);
        }
        if (!complete || !multiPart || (!any && !firstHeader)) break;
    }
    stream.seekg(0);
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

// The header of a single-part scan-line file read on its own, for the files that opening
// them with Imf::InputFile would accept for certain: the same magic number, version and
// flags, the header read and checked as the input file does (its "type" made a scan-line
// image's), a known compression, tables and line buffers of a plausible size, and the whole
// offset table in the file, so that reading it cannot end early. Nothing for any other file
// (or any failure on the way), which the caller then opens the full way, messages and all.
std::optional<Imf::Header> scanLineHeader(FrameFileStream& stream) {
    constexpr int64_t kMaxTableEntries = int64_t{1} << 24;
    constexpr int64_t kMaxLineBufferBytes = int64_t{1} << 28;
    try {
        char head[8];
        stream.read(head, sizeof head);
        int32_t magic = 0, version = 0;
        std::memcpy(&magic, head, 4);
        std::memcpy(&version, head + 4, 4);
        if constexpr (std::endian::native != std::endian::little) return std::nullopt;
        if (magic != Imf::MAGIC || Imf::getVersion(version) != Imf::EXR_VERSION ||
            !Imf::supportsFlags(Imf::getFlags(version)) || Imf::isMultiPart(version) || Imf::isNonImage(version) ||
            Imf::isTiled(version))
            return std::nullopt;
        Imf::Header header;
        header.readFrom(stream, version);
        if (header.hasType()) header.setType(Imf::SCANLINEIMAGE);
        header.sanityCheck(false);
        const int64_t lines = linesPerChunk(header.compression());
        if (lines == 0) return std::nullopt;
        const Imath::Box2i& window = header.dataWindow();
        const int64_t height = int64_t{window.max.y} - window.min.y + 1;
        const int64_t width = int64_t{window.max.x} - window.min.x + 1;
        int64_t pixelBytes = 0;
        for (Imf::ChannelList::ConstIterator c = header.channels().begin(); c != header.channels().end(); ++c)
            pixelBytes += c.channel().type == Imf::HALF ? 2 : 4;
        const int64_t table = (height - 1 + lines) / lines;
        if (height < 1 || width < 1 || height > kMaxTableEntries || pixelBytes > 1024 ||
            width > kMaxLineBufferBytes / std::max<int64_t>(pixelBytes, 1) / lines)
            return std::nullopt;
        const int64_t size = stream.size();
        const uint64_t tableStart = stream.tellg();
        if (size < 0 || tableStart > static_cast<uint64_t>(size) ||
            static_cast<uint64_t>(table) * 8 > static_cast<uint64_t>(size) - tableStart)
            return std::nullopt;
        return header;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string lowerHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string readHeader(const std::string& path, int descriptor, bool debug,
                       const std::function<void(const std::string&)>& opened, const ExrAttributeSink& attribute) {
    std::unique_ptr<FrameFileStream> stream;
    std::unique_ptr<Imf::InputFile> file;
    std::optional<Imf::Header> own;
    try {
        stream = std::make_unique<FrameFileStream>(path, descriptor);
        checkAttributeSizes(*stream);
        // The header alone where that is certain to give what the input file gives; the
        // completeness in the debug line needs the input file's look at the offset table.
        if (!debug) own = scanLineHeader(*stream);
        if (!own) {
            stream->seekg(0);
            file = std::make_unique<Imf::InputFile>(*stream, Imf::globalThreadCount());
        }
    } catch (const std::exception& error) {
        return error.what();
    }

    if (debug) {
        const auto version = static_cast<uint32_t>(file->version());
        opened("Exr: " + path + (file->isComplete() ? "" : " (incomplete)") + " version: " +
               std::to_string(version & 0xFFu) + ", flags 0x" + lowerHex(version & ~0xFFu) + "\n");
    }
    const Imf::Header& header = own ? *own : file->header();
    for (Imf::Header::ConstIterator it = header.begin(); it != header.end(); ++it)
        attribute(it.name(), attributeValue(it.attribute()));
    return {};
}

void floatToRational(double value, int32_t& numerator, uint32_t& denominator) {
    const Imf::Rational r(value);
    numerator = r.n;
    denominator = r.d;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ExrModule ferrule_exr_module{readHeader, floatToRational};
