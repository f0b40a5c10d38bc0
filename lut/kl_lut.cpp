/*
 * Implements KLlut<T>, a table of channels × entries values of type T kept in one contiguous
 * block, with rows_ pointing at the start of each channel inside it. It is instantiated for six
 * element types. Tables are read from indexed or plain text, XML (a "lut" element or a kdicam
 * ToneMapLut), or binary. Reads go either straight from disk or through KLlutCache.
 * readFileFromDisk gathers the bytes into a string, can size the table from that content, and
 * hands it to readFromStream, which picks the binary or text reader. The readers store nothing
 * while rows_ is null, so the shape must be set before reading.
 */
#include "lut/kl_lut.h"

#include "foundation/logger.h"
#include "lut/kl_lut_cache.h"
#include "lut/lut_limits.h"
#include "lut/xml_document.h"
#include "platform/byte_order.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <type_traits>
#include <vector>

namespace {

// Logs only when a logger instance exists. Passing the text as a "%s" argument keeps any '%' in a
// path from being read as a format directive.
void lutLogError(const std::string& text) {
    if (BasicLogger* logger = BasicLogger::instance()) logger->error("%s", text.c_str());
}

void lutLogDebug(const std::string& text) {
    if (BasicLogger* logger = BasicLogger::instance()) logger->debug("%s", text.c_str());
}

// Per element type: the scan formats of text with index column (1, 3 and 4 channels) and the
// width of a value in binary files.
template <typename T>
struct LutTraits;

// The index column is always scanned into an unsigned long with %lu. %hhu scans straight into an
// unsigned char.
template <>
struct LutTraits<unsigned char> {
    static constexpr const char* scan[3] = {"%lu %hhu", "%lu %hhu %hhu %hhu", "%lu %hhu %hhu %hhu %hhu"};
    static constexpr std::size_t binaryWidth = 1;
};
template <>
struct LutTraits<unsigned short> {
    static constexpr const char* scan[3] = {"%lu %hu", "%lu %hu %hu %hu", "%lu %hu %hu %hu %hu"};
    static constexpr std::size_t binaryWidth = 2;
};
template <>
struct LutTraits<unsigned int> {
    static constexpr const char* scan[3] = {"%lu %u", "%lu %u %u %u", "%lu %u %u %u %u"};
    static constexpr std::size_t binaryWidth = 4;
};
// Where unsigned long is wider than 4 bytes, binary reading and writing go through the 32-bit
// little-endian load and store path instead of copying raw memory.
template <>
struct LutTraits<unsigned long> {
    static constexpr const char* scan[3] = {"%lu %lu", "%lu %lu %lu %lu", "%lu %lu %lu %lu %lu"};
    static constexpr std::size_t binaryWidth = 4;  // the file format's unsigned long is 32 bits
};
template <>
struct LutTraits<float> {
    // In scanf, %f expects a float*, unlike printf, and %lf is used for double below.
    static constexpr const char* scan[3] = {"%lu %f", "%lu %f %f %f", "%lu %f %f %f %f"};
    static constexpr std::size_t binaryWidth = 4;
};
template <>
struct LutTraits<double> {
    static constexpr const char* scan[3] = {"%lu %lf", "%lu %lf %lf %lf", "%lu %lf %lf %lf %lf"};
    static constexpr std::size_t binaryWidth = 8;
};

// Appends a value as the writer formats it: decimal integers, floating values in fixed
// notation with six decimals (what "%f" writes).
template <typename T>
void appendValue(std::string& line, T v) {
    char buf[400];  // the longest double in fixed notation with six decimals is 317 characters
    std::to_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    else
        r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long>(v));
    // The buffer is sized for the longest output, so r.ptr marks the end of the digits.
    line.append(buf, r.ptr);
}

// Only the text is lowered, so the suffix must be given in lower case. For example, "A.BINLUT"
// matches ".binlut".
bool endsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Reads one line without its line break (LF or CR LF). False when nothing could be read.
// A line longer than the limit sets tooLong.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
    tooLong = false;
    // getline fails only when it extracts no character, so a last line without a line break is
    // still returned.
    if (!std::getline(in, line)) return false;
    // Strips the CR of a CR LF line end, the form writeToStream produces.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    tooLong = line.size() > lut_limits::kMaxTextLineLength;
    return true;
}

// Sets first to the index of the first non-space character, which callers then test for '#'. An
// empty line counts as blank, with first equal to 0.
bool isBlank(const std::string& line, std::size_t& first) {
    first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    return first == line.size();
}

// The concatenated text children of an element, each after one blank; comments are skipped.
// False when another kind of child is present.
bool collectText(const TiXmlElement* element, std::string& text) {
    // Text is appended to what the caller passed. The blank before each piece keeps numbers in
    // neighbouring text nodes apart.
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == TiXmlNode::TINYXML_COMMENT) continue;
        if (child->Type() != TiXmlNode::TINYXML_TEXT) return false;
        text += ' ';
        text += child->Value();
    }
    return true;
}

// The text of the "lut" element: root, its first child element, that one's first child
// element, and there the first child element named "lut".
const TiXmlElement* findLutElement(const TiXmlDocument& doc) {
    // Only the first element at each level is followed, so a "lut" element under a later sibling
    // is not found.
    const TiXmlElement* e = doc.RootElement();
    if (e) e = e->FirstChildElement();
    if (e) e = e->FirstChildElement();
    if (e) e = e->FirstChildElement("lut");
    return e;
}

// Any result other than TIXML_WRONG_TYPE, including TIXML_NO_ATTRIBUTE, is reported as missing.
const char* attributeReason(int result) {
    return result == TIXML_WRONG_TYPE ? "value is not an integer" : "attribute is missing";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction, storage and whole-table operations

template <typename T>
KLlut<T>::KLlut() : entries_(65536), channels_(3) {
    // The default table has 3 channels of 65536 zeroed entries. If allocation fails, the object
    // still exists with rows_ null, and only the log reports the failure.
    ErrorValue e = allocate(true);
    if (e.isError)
        lutLogError(formatString("could not allocate memory for lut (%d chan with %d entries): %s.", int(channels_),
                              int(entries_), e.message.c_str()));
}

template <typename T>
KLlut<T>::KLlut(int channels, int entries)
    : entries_(static_cast<unsigned>(entries)), channels_(static_cast<unsigned>(channels)) {
    // A zero channel or entry count gives a table without storage and no error.
    ErrorValue e = allocate(true);
    if (e.isError)
        lutLogError(formatString("could not allocate memory for lut (%d default  chan with %d default entries): %s.",
                              channels, entries, e.message.c_str()));
}

template <typename T>
KLlut<T>::KLlut(const KLlut<T>& other) : entries_(other.entries_), channels_(other.channels_), name_(other.name_) {
    if (other.rows_ == nullptr) return;  // nothing to copy from a LUT without storage
    // allocate(false) skips zeroing because copy overwrites every value right after.
    if (allocate(false).isError) {
        lutLogError("KLlut<T>::KLlut(KLlut<T>& lut): Could not allocate memory for lut.");
        return;
    }
    if (copy(other).isError) lutLogError("KLlut<T>::KLlut(KLlut<T>& lut): Could not copy lut.");
}

// Works like the copy constructor but takes a pointer. For a null pointer the members keep the
// defaults the class declares.
template <typename T>
KLlut<T>::KLlut(KLlut<T>* other) {
    if (other == nullptr) {
        lutLogError("KLlut<T>::KLlut(KLlut<T>* lut): Failed to copy lut which is NULL.");
        return;
    }
    entries_ = other->entries_;
    channels_ = other->channels_;
    name_ = other->name_;
    if (other->rows_ == nullptr) return;
    if (allocate(false).isError) {
        lutLogError(formatString("KLlut<T>::KLlut(KLlut<T>* lut) Failed to allocate memory for copy lut (%d chan with "
                              "%d entries).",
                              int(channels_), int(entries_)));
        return;
    }
    if (copy(other).isError) lutLogError("KLlut<T>::KLlut(KLlut<T>* lut) Failed to copy lut.");
}

template <typename T>
KLlut<T>::~KLlut() = default;

template <typename T>
KLlut<T>& KLlut<T>::operator=(const KLlut<T>& other) {
    // Needed because release() would otherwise free the storage that is about to be copied.
    if (&other == this) return *this;
    // If the allocation below fails, this table ends with the other's shape and name but no
    // storage.
    release();
    entries_ = other.entries_;
    channels_ = other.channels_;
    name_ = other.name_;
    if (other.rows_ == nullptr) return *this;
    if (allocate(false).isError) {
        lutLogError("KLlut<T>::KLlut(KLlut<T>& lut): Could not allocate memory for lut.");
        return *this;
    }
    if (copy(other).isError) lutLogError("KLlut<T>::KLlut(KLlut<T>& lut): Could not copy lut.");
    return *this;
}

template <typename T>
void KLlut<T>::release() {
    // The shape fields are left as they are. rows_ is cleared, then the owning pointers free the
    // row table and the value block.
    rows_ = nullptr;
    rowTable_.reset();
    block_.reset();
}

template <typename T>
ErrorValue KLlut<T>::allocate(bool zero) {
    // Zero channels or zero entries form a valid empty table, not an error.
    if (channels_ == 0 || entries_ == 0) {
        release();
        return {};
    }
    // The product is taken in 64 bits so that, for example, 65536 × 65536 is not wrapped to 0 by
    // 32-bit unsigned arithmetic before the limit check.
    const uint64_t count = uint64_t(channels_) * entries_;
    auto fail = [this] {
        release();
        return ErrorValue("failed to allocate KLLut of depth %d / channels %d: could not allocate lut", int(entries_),
                          int(channels_));
    };
    if (count > lut_limits::kMaxLutValues) return fail();
    try {
        // If the second allocation throws, fail() releases the first one through the owning
        // pointer.
        rowTable_.reset(new T*[channels_]);
        block_.reset(new T[count]);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    rows_ = rowTable_.get();
    rows_[0] = block_.get();
    // Channel c starts c × entries_ values into the block. For example, 3 channels of 256 entries
    // start at offsets 0, 256 and 512. clear() and copy() rely on this by treating rows_[0] as the
    // whole block.
    for (unsigned c = 1; c < channels_; ++c) rows_[c] = rows_[c - 1] + entries_;
    if (zero) clear();
    return {};
}

template <typename T>
ErrorValue KLlut<T>::resize(unsigned channels, unsigned entries) {
    // Values and name are discarded and zeroed storage is allocated. The name survives only when
    // there was no storage and the new shape is empty, since clear() inside allocate also resets
    // it.
    if (rows_ != nullptr) {
        release();
        name_.clear();
    }
    channels_ = channels;
    entries_ = entries;
    return allocate(true);
}

template <typename T>
ErrorValue KLlut<T>::resize(unsigned entries) {
    // Keeps the current channel count.
    return resize(channels_, entries);
}

template <typename T>
void KLlut<T>::clear() {
    // One fill over the contiguous block covers every channel.
    if (rows_ != nullptr) std::fill_n(rows_[0], valueCount(), T(0));
    name_.clear();
}

template <typename T>
ErrorValue KLlut<T>::copy(const KLlut<T>* other) {
    // Both tables must have the same shape. A source without storage is refused only when this
    // table has storage.
    if (other == nullptr || other->channels_ != channels_ || other->entries_ != entries_ ||
        (rows_ != nullptr && other->rows_ == nullptr))
        return ErrorValue("KLlut<T>::copy: Failed.");
    if (other == this) return {};
    if (rows_ != nullptr) std::copy_n(other->rows_[0], valueCount(), rows_[0]);
    name_ = other->name_;
    return {};
}

template <typename T>
ErrorValue KLlut<T>::copy(const KLlut<T>& other) {
    return copy(&other);
}

// Unlike copy, this takes the source's shape. A null source resizes the table to 0 × 0, which
// leaves it empty.
template <typename T>
ErrorValue KLlut<T>::copyAndResize(const KLlut<T>* other) {
    if (other == this) return {};
    ErrorValue e = resize(other ? other->channels_ : 0, other ? other->entries_ : 0);
    if (e.isError) return e.append("failed to copy lut");
    if (other == nullptr) return {};
    if (rows_ != nullptr && other->rows_ != nullptr) std::copy_n(other->rows_[0], valueCount(), rows_[0]);
    name_ = other->name_;
    return {};
}

template <typename T>
ErrorValue KLlut<T>::copyAndResize(const KLlut<T>& other) {
    return copyAndResize(&other);
}

template <typename T>
ErrorValue KLlut<T>::resample(const KLlut<T>* source, int count, unsigned mode) {
    if (source == nullptr) return ErrorValue("cannot resample lut: source lut is NULL");
    if (count < 0 || count == 1)
        return ErrorValue("cannot resample lut to %d entries: at least 2 entries are needed", count);
    // A count of 0 needs no source values. It empties this table through the resize.
    if (count > 0 && source->isEmpty()) return ErrorValue("cannot resample lut: source lut holds no values");
    // Resampling a LUT onto itself reads from a copy, since the resize releases the source.
    std::unique_ptr<KLlut<T>> self;
    // Resizing releases this table's values, so when resampling onto itself the source must be a
    // copy.
    if (source == this) {
        self = std::make_unique<KLlut<T>>(*this);
        source = self.get();
    }
    const unsigned n = source->channels_;
    const unsigned m = source->entries_;
    ErrorValue e = resize(n, static_cast<unsigned>(count));
    if (e.isError) return e;
    if (rows_ == nullptr) return {};
    if (mode > 1) return ErrorValue("invalid lut interpolation mode %d", int(mode));
    // Mode 0 takes the lower neighbour and mode 1 interpolates linearly.
    for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
        // x maps i onto source positions so that the first and last entries line up. For example,
        // resampling 5 source entries to 3 gives x = 0, 2 and 4.
        const double x = double(i) / double(count - 1) * double(m - 1);
        if (mode == 0) {
            // x never exceeds m − 1, so j stays inside the source.
            const unsigned j = static_cast<unsigned>(std::floor(x));
            for (unsigned c = 0; c < n; ++c) rows_[c][i] = source->rows_[c][j];
            continue;
        }
        const unsigned f = static_cast<unsigned>(x);
        const unsigned g = f + 1;
        for (unsigned c = 0; c < n; ++c) {
            // At the last entry x equals m − 1, where g would be past the end, so the last source
            // value is copied.
            if (g >= m) {
                rows_[c][i] = source->rows_[c][m - 1];
                continue;
            }
            // The weights x − f and g − x add up to 1. For example, x = 2.25 between values 10 and
            // 20 gives 12.5.
            const double v = double(source->rows_[c][g]) * (x - f) + double(source->rows_[c][f]) * (g - x);
            if constexpr (std::is_floating_point_v<T>)
                rows_[c][i] = static_cast<T>(v);
            else
                rows_[c][i] = static_cast<T>(static_cast<int64_t>(v + 0.5));
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// Checked setters

template <typename T>
int KLlut<T>::set(unsigned i, T v) {
    // Writes channel 0 only.
    if (rows_ == nullptr || channels_ == 0 || i >= entries_) return -1;
    rows_[0][i] = v;
    return 0;
}

template <typename T>
int KLlut<T>::set(unsigned c, unsigned i, T v) {
    if (rows_ == nullptr || c >= channels_ || i >= entries_) return -1;
    rows_[c][i] = v;
    return 0;
}

template <typename T>
int KLlut<T>::set(unsigned i, T first, T second, T third) {
    // Every channel is tried even after one fails. In a 1-channel table, channel 0 is still
    // written and −1 is returned.
    int stored = 0;
    const T values[3] = {first, second, third};
    for (unsigned c = 0; c < 3; ++c)
        if (set(c, i, values[c]) == 0) ++stored;
    return stored == 3 ? 0 : -1;
}

template <typename T>
int KLlut<T>::set(unsigned i, T first, T second, T third, T fourth) {
    int stored = 0;
    const T values[4] = {first, second, third, fourth};
    for (unsigned c = 0; c < 4; ++c)
        if (set(c, i, values[c]) == 0) ++stored;
    return stored == 4 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Reading

template <typename T>
ErrorValue KLlut<T>::readFile(const std::string& path, int fileType, int cacheMode, bool adjust) {
    // cacheMode chooses between disk and cache. With LUT_CACHE_ON, the read still goes to disk
    // when cacheEnabled_ is false.
    if (cacheMode == LUT_CACHE_OFF) {
        lutLogDebug(formatString("KLlut<T>::readFile: Reading lut '%s' from disk.", path.c_str()));
        return readFileFromDisk(path, fileType, adjust);
    }
    if (cacheMode != LUT_CACHE_ON) {
        lutLogError(formatString("KLlut<T>::readFile: internal error. Invalid cache mode %d.", cacheMode));
        return ErrorValue("KLlut<T>::readFile: system error.");
    }
    if (!cacheEnabled_) {
        lutLogDebug(formatString("KLlut<T>::readFile: Reading lut '%s' from disk since cache is disabled.", path.c_str()));
        return readFileFromDisk(path, fileType, adjust);
    }
    lutLogDebug(formatString("KLlut<T>::readFile: Requesting lut '%s' from cache.", path.c_str()));
    // Element types the cache does not serve get an error here instead of a disk read.
    if constexpr (KLlutCache<T>::kServed) {
        if (!KLlutCache<T>::instance().copyLutData(*this, path, adjust)) {
            lutLogError(formatString("KLlut<T>::readFile: Cannot read lut '%s'.", path.c_str()));
            return ErrorValue("KLlut<T>::readFile: Cannot read lut '%s'.", path.c_str());
        }
        return {};
    } else {
        return ErrorValue("KLlut<T>::readFile: unsupported data type for the Lut.");
    }
}

template <typename T>
ErrorValue KLlut<T>::readFileFromDisk(const std::string& path, int fileType, bool adjust) {
    try {
        bool binary = false;
        bool indexColumn = true;
        // The switch only validates fileType and sets the read mode. LUT_FILE_AUTO with a .binlut
        // or .rawlut suffix, in any case, reads binary. Otherwise the file is tried as XML.
        switch (fileType) {
        case LUT_FILE_TEXT_INDEX: break;
        case LUT_FILE_TEXT: indexColumn = false; break;
        case LUT_FILE_BINARY: binary = true; break;
        case LUT_FILE_AUTO: binary = endsWithNoCase(path, ".binlut") || endsWithNoCase(path, ".rawlut"); break;
        case LUT_FILE_XML: break;
        default: return ErrorValue("KLlut<T>::readFileFromDisk: internal error: invalid lut file type %d", fileType);
        }

        int type = fileType;
        TiXmlDocument doc;
        bool loaded = false;
        // A file that loads as XML is Look XML when its root is named kdicam, and plain XML
        // otherwise. A file that fails to load stays AUTO and is read below as indexed text.
        if (type == LUT_FILE_AUTO && !binary) {
            loaded = loadXmlDocument(path, doc);
            if (loaded) {
                const TiXmlElement* root = doc.RootElement();
                type = (root && std::strcmp(root->Value(), "kdicam") == 0) ? LUT_FILE_LOOK_XML : LUT_FILE_XML;
            }
        }

        std::string data;
        int lookRows = 0;
        int lookCols = 0;
        if (type == LUT_FILE_XML || type == LUT_FILE_LOOK_XML) {
            // loaded prevents parsing the file a second time when the AUTO probe already did.
            if (!loaded && !loadXmlDocument(path, doc)) {
                lutLogError(formatString("KLlut<T>::readFileFromDisk: Could not open file \"%s\".", path.c_str()));
                return ErrorValue("Could not load file \"%s\".", path.c_str());
            }
            if (type == LUT_FILE_XML) {
                const TiXmlElement* lut = findLutElement(doc);
                if (lut == nullptr) {
                    lutLogError(formatString("KLlut<T>::readFileFromDisk: Could not find lut element in XML file \"%s\".",
                                          path.c_str()));
                    return ErrorValue("Could not find lut in file \"%s\".", path.c_str());
                }
                // An element without text leaves data empty.
                if (const char* text = lut->GetText()) data = text;
            } else {
                // Look XML values have no index column. Their shape comes from the rows and cols
                // attributes instead.
                indexColumn = false;
                const TiXmlElement* root = doc.RootElement();
                const TiXmlElement* tone = root ? root->FirstChildElement("ToneMapLut") : nullptr;
                if (tone == nullptr) {
                    lutLogError(formatString("KLlut<T>::readFileFromDisk: Could not find kdicam.ToneMapLut element in "
                                          "Look XML file \"%s\".",
                                          path.c_str()));
                    return ErrorValue(" Could not find ToneMapLut element in Look XML fil \"%s\".", path.c_str());
                }
                const struct {
                    const char* name;
                    int* out;
                } attributes[] = {{"rows", &lookRows}, {"cols", &lookCols}};
                for (const auto& a : attributes) {
                    const int r = tone->QueryIntAttribute(a.name, a.out);
                    if (r != TIXML_SUCCESS) {
                        lutLogError(formatString("KLlut<T>::readFileFromDisk: Could not read attribute %s of ToneMapLut "
                                              "element in Look XML file \"%s\" : %s.",
                                              a.name, path.c_str(), attributeReason(r)));
                        return ErrorValue("Could not read attribute %s of ToneMapLut element in Look XML file \"%s\" "
                                          ": %s.",
                                          a.name, path.c_str(), attributeReason(r));
                    }
                }
                if (!collectText(tone, data)) {
                    lutLogError("KLlut<T>::readFileFromDisk: Could not parse look data");
                    return ErrorValue("KLlut<T>::readFileFromDisk: Could not parse look data");
                }
            }
        }

        // Adds the path as context to an error before it is returned.
        auto failed = [&path](ErrorValue e) { return e.append("reading lut file '%s' failed: ", path.c_str()); };

        if (type != LUT_FILE_XML && type != LUT_FILE_LOOK_XML) {
            std::ifstream file(path, binary ? std::ios::in | std::ios::binary : std::ios::in);
            if (!file) {
                lutLogError(formatString("KLlut<T>::readFileFromDisk: Could not open file \"%s\".", path.c_str()));
                return ErrorValue("Could not open file \"%s\".", path.c_str());
            }
            // Measuring the size first lets the limit be checked before the buffer is allocated.
            if (!file.seekg(0, std::ios::end)) return failed(ErrorValue("failed to seek to end of stream"));
            const int64_t size = static_cast<int64_t>(file.tellg());
            if (!file.seekg(0, std::ios::beg)) return failed(ErrorValue("failed to rewind to begin of stream"));
            if (size < 1) return failed(ErrorValue("file is empty"));
            if (size > lut_limits::kMaxLutFileBytes)
                return failed(ErrorValue("file is too large (%lld bytes)", static_cast<long long>(size)));
            data.resize(static_cast<std::size_t>(size));
            file.read(data.data(), size);
            // A short read is treated as a failure, as is a stream error.
            if (file.bad() || file.gcount() != size)
                return failed(ErrorValue("failed to read file (read only %ld bytes of %ld",
                                         static_cast<long>(file.gcount()), static_cast<long>(size)));
        }

        // With adjust, the table takes its shape from the data before reading. A binary file
        // carries no shape in its bytes.
        if (adjust) {
            if (binary) return failed(ErrorValue("auto-adjusting not supported for binary luts"));
            int channels = 0;
            unsigned depth = 0;
            if (type == LUT_FILE_LOOK_XML) {
                channels = lookCols;
                // Negative rows become depth 0, which the check below refuses.
                depth = lookRows < 0 ? 0 : static_cast<unsigned>(lookRows);
            } else {
                ErrorValue e = analyzeLutData(data, channels, depth, indexColumn);
                if (e.isError) return failed(e);
            }
            // Every value takes at least one character of the text, so a shape that needs more
            // values than the data has characters is refused before anything is allocated.
            if (depth < 1 || channels < 1 || uint64_t(depth) * uint64_t(channels) > data.size())
                return failed(ErrorValue("invalid lut file (depth=%d numChan=%d)", int(depth), channels));
            ErrorValue e = resize(static_cast<unsigned>(channels), depth);
            if (e.isError) return failed(e);
        }

        // Without adjust, the table's current shape decides how many values are read.
        ErrorValue e = readFromString(data, binary, indexColumn);
        if (e.isError) {
            lutLogError(formatString("Error reading \"%s\" : %s.", path.c_str(), e.message.c_str()));
            return failed(e);
        }
        return {};
    } catch (const std::exception& ex) {
        const char* what = ex.what();
        throw ErrorValue("reading lut file '%s' failed: %s", path.c_str(),
                         (what && *what) ? what : "Unknown exception");
    }
}

template <typename T>
ErrorValue KLlut<T>::readFromString(const std::string& data, bool binary, bool indexColumn) {
    std::istringstream in(data);
    return readFromStream(in, binary, indexColumn);
}

template <typename T>
ErrorValue KLlut<T>::readFromBuffer(const char* data, unsigned length, bool binary) {
    // Null data reads as an empty stream. Buffers are always read as indexed text.
    std::istringstream in(std::string(data ? data : "", data ? length : 0));
    return readFromStream(in, binary, true);
}

template <typename T>
ErrorValue KLlut<T>::readFromStream(std::istream& in, bool binary, bool indexColumn) {
    if (binary) return readBinary(in);
    return indexColumn ? readTextIndexed(in) : readTextPlain(in);
}

template <typename T>
ErrorValue KLlut<T>::readBinary(std::istream& in) {
    if (rows_ == nullptr) return {};
    constexpr std::size_t width = LutTraits<T>::binaryWidth;
    // Bytes per channel in the file, for example 512 for 256 unsigned short entries. The channels
    // follow one another, channel 0 first.
    const std::streamsize bytes = static_cast<std::streamsize>(uint64_t(entries_) * width);
    std::vector<uint8_t> packed;
    for (unsigned c = 0; c < channels_; ++c) {
        if constexpr (width == sizeof(T)) {
            in.read(reinterpret_cast<char*>(rows_[c]), bytes);
        } else {
            packed.resize(static_cast<std::size_t>(bytes));
            in.read(reinterpret_cast<char*>(packed.data()), bytes);
            // Values are converted only when a whole channel arrived. A short read is reported
            // just below as end of file.
            if (in.gcount() == bytes)
                for (unsigned i = 0; i < entries_; ++i) rows_[c][i] = platform::loadLE32(packed.data() + 4u * i);
        }
        // A short read sets both eof and fail, so eof is tested first to give the more specific
        // message.
        if (in.eof()) return ErrorValue("Unexpected end of file.");
        if (!in) return ErrorValue("Serious I/O error.");
    }
    return {};
}

template <typename T>
ErrorValue KLlut<T>::readTextIndexed(std::istream& in) {
    int formatIndex = -1;
    // Scan formats exist only for 1, 3 and 4 channels.
    switch (channels_) {
    case 1: formatIndex = 0; break;
    case 3: formatIndex = 1; break;
    case 4: formatIndex = 2; break;
    default: break;
    }
    if (formatIndex < 0) return ErrorValue("Internal error: no default format for this datatype.");
    if (rows_ == nullptr) return {};
    const char* format = LutTraits<T>::scan[formatIndex];

    // Lines may come in any index order, but each index exactly once. So the walk stops once
    // entries_ data lines have been stored.
    std::vector<bool> seen(entries_, false);
    unsigned long stored = 0;
    unsigned long lineNumber = 0;
    bool dataSeen = false;
    std::string line;
    bool tooLong = false;
    // Once every entry is stored, the rest of the stream is not read.
    while (!in.eof() && stored < entries_) {
        if (!readLine(in, line, tooLong)) {
            // At the end this is the empty last line; a failed stream ends the walk.
            if (!in.eof()) break;
            line.clear();
        }
        ++lineNumber;
        if (tooLong) return ErrorValue("line %lu is longer than %zu characters", lineNumber,
                                       lut_limits::kMaxTextLineLength);
        std::size_t first = 0;
        // Blank lines and '#' comments are allowed only before the first data line.
        if (isBlank(line, first)) {
            if (dataSeen) return ErrorValue("empty line within lut data");
            continue;
        }
        if (line[first] == '#') {
            if (dataSeen) return ErrorValue("comment within lut data");
            continue;
        }
        dataSeen = true;
        unsigned long index = 0;
        T v[4] = {};
        // sscanf stops at the first mismatch, so fields counts what matched. In a 3-channel table,
        // "5 10 20" gives 3 and is refused, while text after the last value is ignored.
        const int fields = std::sscanf(line.c_str() + first, format, &index, &v[0], &v[1], &v[2], &v[3]);
        if (fields != int(channels_) + 1) {
            if (channels_ == 1) return ErrorValue("Incorrect number of channels %d.", int(channels_));
            return ErrorValue("Incorrect number of channels.");
        }
        // The index is range-checked before seen is indexed with it.
        if (index >= entries_) return ErrorValue("Index %lu out of range.", index);
        if (seen[index]) return ErrorValue("Index %lu specified twice.", index);
        for (unsigned c = 0; c < channels_; ++c) rows_[c][index] = v[c];
        seen[index] = true;
        ++stored;
    }
    // The data ended before every index was given.
    if (stored < entries_)
        return ErrorValue("Expected %ld entries (%ld entries read: depth = %ld).", long(entries_), long(stored),
                          long(entries_));
    return {};
}

template <typename T>
ErrorValue KLlut<T>::readTextPlain(std::istream& in) {
    // Values are whitespace-separated and read in entry order: all channels of entry 0, then entry
    // 1, and so on. Line breaks carry no meaning.
    if (rows_ == nullptr) return {};
    try {
        for (unsigned long i = 0; i < entries_; ++i) {
            for (unsigned long c = 0; c < channels_; ++c) {
                // A stream that ends before a value is needed reports which color and index were
                // missing.
                if (!in.good()) {
                    if (in.eof())
                        return ErrorValue("unexpected end of file while trying to read value for color %lu , index %lu",
                                          c, i);
                    return ErrorValue("failed to read file");
                }
                T v{};
                bool ok;
                if constexpr (std::is_same_v<T, unsigned char>) {
                    // Written as decimal numbers, so read as decimal numbers.
                    unsigned number = 0;
                    // Values above 255 are refused instead of wrapping.
                    ok = static_cast<bool>(in >> number) && number <= std::numeric_limits<unsigned char>::max();
                    v = static_cast<unsigned char>(number);
                } else {
                    ok = static_cast<bool>(in >> v);
                }
                if (!ok)
                    return ErrorValue("invalid value for color %lu of %d , index %lu of %lu", c, int(channels_), i,
                                      static_cast<unsigned long>(entries_));
                rows_[c][i] = v;
            }
        }
    } catch (const std::exception& ex) {
        const char* what = ex.what();
        return ErrorValue("failed to read from file : %s", (what && *what) ? what : "Unknown exception");
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// Analysing

template <typename T>
ErrorValue KLlut<T>::analyzeLutData(std::istream& in, int& channels, unsigned& depth, bool indexColumn) {
    // depth counts every line from the first data line to the end, including later blank, comment
    // and trailing empty lines. channels comes from the word count of the first data line only.
    // For example, "# head", "0 1 2 3", "1 4 5 6" gives depth 2 and 3 channels with an index
    // column.
    channels = 0;
    depth = 0;
    std::string line;
    bool tooLong = false;
    bool dataSeen = false;
    unsigned long lineNumber = 0;
    unsigned counted = 0;
    int fields = 0;
    while (readLine(in, line, tooLong)) {
        ++lineNumber;
        if (tooLong)
            return ErrorValue("line %lu is longer than %zu characters", lineNumber, lut_limits::kMaxTextLineLength)
                .append("failed to analyze lut data");
        if (!dataSeen) {
            std::size_t first = 0;
            if (isBlank(line, first) || line[first] == '#') continue;
            dataSeen = true;
            std::istringstream words(line);
            std::string word;
            while (words >> word) ++fields;
        }
        // Stops the line counter before it would wrap.
        if (counted == std::numeric_limits<unsigned>::max())
            return ErrorValue("too many lines").append("failed to analyze lut data");
        ++counted;
    }
    depth = counted;
    // The index column accounts for one word. Data without a data line gives 0 channels and depth
    // 0.
    channels = (indexColumn && fields > 0) ? fields - 1 : fields;
    return {};
}

template <typename T>
ErrorValue KLlut<T>::analyzeLutData(const std::string& data, int& channels, unsigned& depth, bool indexColumn) {
    std::istringstream in(data);
    return analyzeLutData(in, channels, depth, indexColumn);
}

template <typename T>
ErrorValue KLlut<T>::analyzeLutData(const char* data, unsigned length, int& channels, unsigned& depth,
                                    bool indexColumn) {
    std::istringstream in(std::string(data ? data : "", data ? length : 0));
    return analyzeLutData(in, channels, depth, indexColumn);
}

template <typename T>
ErrorValue KLlut<T>::analyzeLutFile(const std::string& path, int& channels, unsigned& depth, bool indexColumn) {
    channels = 0;
    depth = 0;
    std::string data;
    TiXmlDocument doc;
    if (loadXmlDocument(path, doc)) {
        const TiXmlElement* lut = findLutElement(doc);
        if (lut == nullptr) return ErrorValue("Could not find lut in file \"%s\".", path.c_str());
        if (const char* text = lut->GetText()) data = text;
    } else {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        if (!file)
            return ErrorValue("failed to open lut file '%s'", path.c_str())
                .append("failed to analyze lut file '%s'", path.c_str());
        std::ostringstream all;
        all << file.rdbuf();
        data = all.str();
    }
    ErrorValue e = analyzeLutData(data, channels, depth, indexColumn);
    return e.append("failed to analyze lut file '%s'", path.c_str());
}

// ---------------------------------------------------------------------------------------
// Writing

template <typename T>
int KLlut<T>::writeToStream(std::ostream& out, bool binary, bool indexColumn) const {
    if (rows_ == nullptr) return 0;
    // Binary output writes one channel after another, the layout readBinary expects.
    if (binary) {
        constexpr std::size_t width = LutTraits<T>::binaryWidth;
        std::vector<uint8_t> packed;
        for (unsigned c = 0; c < channels_; ++c) {
            if constexpr (width == sizeof(T)) {
                out.write(reinterpret_cast<const char*>(rows_[c]),
                          static_cast<std::streamsize>(uint64_t(entries_) * sizeof(T)));
            } else {
                // Each value is stored as 4 little-endian bytes, cast to uint32_t, to match the
                // 32-bit file format.
                packed.resize(std::size_t(entries_) * 4u);
                for (unsigned i = 0; i < entries_; ++i)
                    platform::storeLE32(packed.data() + 4u * i, static_cast<uint32_t>(rows_[c][i]));
                out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
            }
            if (!out) {
                lutLogError("Serious I/O error while writing.");
                return -1;
            }
        }
        return 0;
    }
    // Each text line holds the optional index and the values, separated by single spaces. The last
    // space is then replaced by CR and followed by LF. For example, entry 2 of a 3-channel table
    // with 1, 2, 3 gives "2 1 2 3\r\n".
    std::string line;
    for (unsigned long i = 0; i < entries_; ++i) {
        line.clear();
        if (indexColumn) {
            appendValue(line, i);
            line += ' ';
        }
        for (unsigned c = 0; c < channels_; ++c) {
            appendValue(line, rows_[c][i]);
            line += ' ';
        }
        // A table with storage has at least one channel, so the line always ends with a space to
        // replace.
        line.back() = '\r';
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        if (out.bad() || out.fail()) {
            lutLogError("Serious I/O error while writing to file!");
            return -1;
        }
    }
    return 0;
}

template <typename T>
int KLlut<T>::writeFile(const std::string& path, int fileType) const {
    // fileType values outside 0 to 2 act as automatic: a .rawlut suffix, in any case, selects
    // binary. Text has an index column unless the type is LUT_FILE_TEXT.
    const bool binary =
        fileType == LUT_FILE_BINARY || ((fileType < 0 || fileType > 2) && endsWithNoCase(path, ".rawlut"));
    const bool indexColumn = fileType != LUT_FILE_TEXT;
    std::ofstream file(path, binary ? std::ios::out | std::ios::trunc | std::ios::binary
                                    : std::ios::out | std::ios::trunc);
    if (!file) {
        lutLogError(formatString("could not open \"%s\".", path.c_str()));
        return -1;
    }
    if (writeToStream(file, binary, indexColumn) != 0) return -1;
    // A full disk shows only when the buffered bytes reach the file.
    file.flush();
    // Close is attempted only after a good flush. A failing close is caught by the check below.
    if (file) file.close();
    if (!file) {
        lutLogError(binary ? "Serious I/O error while writing." : "Serious I/O error while writing to file!");
        return -1;
    }
    return 0;
}

template <typename T>
int KLlut<T>::writeToString(std::string& out, bool binary, bool indexColumn) const {
    // out receives whatever was written, even when −1 is returned.
    std::ostringstream stream;
    const int result = writeToStream(stream, binary, indexColumn);
    out = stream.str();
    return result;
}

// ---------------------------------------------------------------------------------------

KL3ChanLut<unsigned long>* SwapShortLutIdx(KL3ChanLut<unsigned long>* source) {
    // Builds a new 65536-entry, 3-channel table where entry i moves to the index with i's two low
    // bytes swapped, for example 0x1234 to 0x3412. The caller owns the returned table.
    if (source == nullptr) {
        lutLogError(formatString("SwapShortLutIdx: input (%p) pointer is NULL.", static_cast<void*>(source)));
        return nullptr;
    }
    if (source->channels() < 3) {
        lutLogError(formatString("SwapShortLutIdx: input lut has %u channels, 3 are needed.", source->channels()));
        return nullptr;
    }
    // The unique_ptr frees the table on each early return until release() hands it out.
    auto target = std::make_unique<KL3ChanLut<unsigned long>>(65536);
    if (target->isEmpty()) {
        lutLogError("SwapShortLutIdx: could not allocate the swapped lut.");
        return nullptr;
    }
    // An empty source copies nothing into the new table.
    const unsigned count = source->isEmpty() ? 0 : source->entries();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned j = ((i & 0xFFu) << 8) | ((i >> 8) & 0xFFu);
        for (unsigned c = 0; c < 3; ++c) target->rows()[c][j] = source->rows()[c][i];
    }
    return target.release();
}

// Explicit instantiations for the six element types that have LutTraits. No other element type
// gets these definitions.
template class KLlut<unsigned char>;
template class KLlut<unsigned short>;
template class KLlut<unsigned int>;
template class KLlut<unsigned long>;
template class KLlut<float>;
template class KLlut<double>;
