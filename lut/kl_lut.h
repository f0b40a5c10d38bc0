// KLlut<T>: a one-dimensional lookup table of one or more parallel channels of one element
// type, with its text, binary and XML files.
//
// All values sit in one block, channel-major: rows()[0] is the start of the block and
// rows()[c] = rows()[c - 1] + entries(). A LUT with 0 channels or 0 entries has no storage.
// When an allocation fails (or channels x entries does not fit 32 bits) the shape fields keep
// the requested values while the LUT has no storage; such a LUT counts as empty everywhere:
// row() gives null, the checked setters give -1, and copies, readers and writers handle no
// values.
//
// The template exists for unsigned char, unsigned short, unsigned int, unsigned long, float
// and double. unsigned long is a type of its own; its binary files hold 4 bytes per value.
//
// Operations that can fail return an ErrorValue (success: flag clear, empty message).
// Constructors and assignment log their failures through BasicLogger::error.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

// How readFile, readFileFromDisk and writeFile treat a file (see the readers for details).
enum LutFileType {
    LUT_FILE_TEXT_INDEX = 0,     // text with an index column
    LUT_FILE_TEXT = 1,           // text without an index column
    LUT_FILE_BINARY = 2,         // headerless binary, channel after channel
    LUT_FILE_AUTO = 3,           // by name (".binlut"/".rawlut" binary) and content (XML)
    LUT_FILE_XML = 4,            // XML with a "lut" element holding text with index column
    LUT_FILE_LOOK_XML = 5,       // the look file's "ToneMapLut"; reached only through type 3
};

enum LutCacheMode {
    LUT_CACHE_OFF = 0,           // read from disk
    LUT_CACHE_ON = 1,            // through the element type's cache when its switch is on
};

template <typename T>
class KLlut {
public:
    // 3 channels of 65536 zeros.
    KLlut();
    KLlut(int channels, int entries);
    KLlut(const KLlut<T>& other);
    // A null other gives a LUT of 0 channels and 0 entries.
    explicit KLlut(KLlut<T>* other);
    virtual ~KLlut();
    KLlut<T>& operator=(const KLlut<T>& other);

    // Builds storage for the current shape; does not release earlier storage.
    ErrorValue allocate(bool zero);
    // Releases the storage (and empties the name) when there is some, then allocates the new
    // shape zeroed.
    ErrorValue resize(unsigned channels, unsigned entries);
    ErrorValue resize(unsigned entries);
    // Zeroes all values and empties the name.
    void clear();
    // Same shape required; copies the values, and the name unless other is this LUT.
    ErrorValue copy(const KLlut<T>* other);
    ErrorValue copy(const KLlut<T>& other);
    // Takes other's shape (0 x 0 for null), then its values and name.
    ErrorValue copyAndResize(const KLlut<T>* other);
    ErrorValue copyAndResize(const KLlut<T>& other);
    // This LUT becomes source resampled to count entries; mode 0 floor, 1 linear. A count of
    // 1 or below 0, or a count above 0 from a source without values, is an error that leaves
    // this LUT unchanged; a count of 0 empties it.
    ErrorValue resample(const KLlut<T>* source, int count, unsigned mode);

    // True when the LUT holds no values (0 channels, 0 entries, or no storage).
    bool isEmpty() const { return channels_ == 0 || entries_ == 0 || rows_ == nullptr; }
    unsigned entries() const { return entries_; }
    unsigned channels() const { return channels_; }
    std::string name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool hasName(const std::string& name) const { return !name_.empty() && name_ == name; }
    T** rows() const { return rows_; }
    // Unchecked channel index; null without storage.
    T* row(unsigned c) const { return rows_ ? rows_[c] : nullptr; }
    // Unchecked.
    T value(unsigned c, unsigned i) const { return rows_[c][i]; }

    // Checked setters: 0 on success, -1 when anything was out of range (values in range are
    // still stored).
    int set(unsigned i, T v);
    int set(unsigned c, unsigned i, T v);
    int set(unsigned i, T first, T second, T third);
    int set(unsigned i, T first, T second, T third, T fourth);

    // Files. Types and cache modes: LutFileType, LutCacheMode.
    ErrorValue readFile(const std::string& path, int fileType, int cacheMode, bool adjust);
    ErrorValue readFile(const std::string& path, int fileType, int cacheMode) {
        return readFile(path, fileType, cacheMode, false);
    }
    ErrorValue readFileAdjusting(const std::string& path, int fileType, int cacheMode) {
        return readFile(path, fileType, cacheMode, true);
    }
    // Throws an ErrorValue when a standard exception (out of memory) passes through.
    ErrorValue readFileFromDisk(const std::string& path, int fileType, bool adjust);
    ErrorValue readFromStream(std::istream& in, bool binary, bool indexColumn);
    ErrorValue readFromString(const std::string& data, bool binary, bool indexColumn);
    // Always with an index column for text.
    ErrorValue readFromBuffer(const char* data, unsigned length, bool binary);

    // Shape of text LUT data: depth = data lines, channels = fields of the first data line
    // (minus the index column).
    static ErrorValue analyzeLutData(std::istream& in, int& channels, unsigned& depth, bool indexColumn);
    static ErrorValue analyzeLutData(const std::string& data, int& channels, unsigned& depth, bool indexColumn);
    static ErrorValue analyzeLutData(const char* data, unsigned length, int& channels, unsigned& depth,
                                     bool indexColumn);
    static ErrorValue analyzeLutFile(const std::string& path, int& channels, unsigned& depth, bool indexColumn);

    // Text lines end with CR LF. 0 on success, -1 (logged) on failure.
    int writeToStream(std::ostream& out, bool binary, bool indexColumn) const;
    int writeFile(const std::string& path, int fileType) const;
    int writeToString(std::string& out, bool binary, bool indexColumn) const;

    // Whether readFile with LUT_CACHE_ON goes through the cache; off at start, one switch per
    // element type. Set it before concurrent reading starts.
    static void setCacheEnabled(bool on) { cacheEnabled_ = on; }
    static bool isCacheEnabled() { return cacheEnabled_; }

protected:
    // Number of values held: channels x entries, or 0 without storage.
    uint64_t valueCount() const { return isEmpty() ? 0 : uint64_t(channels_) * entries_; }
    void release();
    ErrorValue readBinary(std::istream& in);
    ErrorValue readTextIndexed(std::istream& in);
    ErrorValue readTextPlain(std::istream& in);

    T** rows_ = nullptr;
    unsigned entries_ = 0;
    unsigned channels_ = 0;
    std::string name_;

private:
    std::unique_ptr<T*[]> rowTable_;
    std::unique_ptr<T[]> block_;
    static inline bool cacheEnabled_ = false;
};

template <typename T>
class KL1ChanLut : public KLlut<T> {
public:
    KL1ChanLut() : KLlut<T>(1, 65536) {}
    explicit KL1ChanLut(int entries) : KLlut<T>(1, entries) {}
    ~KL1ChanLut() override = default;
    T& value0(unsigned i) { return this->rows_[0][i]; }
    T* row0() { return this->rows_[0]; }
};

template <typename T>
class KL3ChanLut : public KLlut<T> {
public:
    KL3ChanLut() : KLlut<T>(3, 65536) {}
    explicit KL3ChanLut(int entries) : KLlut<T>(3, entries) {}
    ~KL3ChanLut() override = default;
    T& value0(unsigned i) { return this->rows_[0][i]; }
    T& value1(unsigned i) { return this->rows_[1][i]; }
    T& value2(unsigned i) { return this->rows_[2][i]; }
    T* row0() { return this->rows_[0]; }
    T* row1() { return this->rows_[1]; }
    T* row2() { return this->rows_[2]; }
};

template <typename T>
class KL4ChanLut : public KLlut<T> {
public:
    KL4ChanLut() : KLlut<T>(4, 65536) {}
    explicit KL4ChanLut(int entries) : KLlut<T>(4, entries) {}
    ~KL4ChanLut() override = default;
    T& value0(unsigned i) { return this->rows_[0][i]; }
    T& value1(unsigned i) { return this->rows_[1][i]; }
    T& value2(unsigned i) { return this->rows_[2][i]; }
    T& value3(unsigned i) { return this->rows_[3][i]; }
    T* row0() { return this->rows_[0]; }
    T* row1() { return this->rows_[1]; }
    T* row2() { return this->rows_[2]; }
    T* row3() { return this->rows_[3]; }
};

// A new 3 x 65536 LUT (owned by the caller) that can be indexed with byte-swapped 16-bit
// values: target[c][swap16(i)] = source[c][i]. Null (logged) for a null source or one with
// fewer than 3 channels.
KL3ChanLut<unsigned long>* SwapShortLutIdx(KL3ChanLut<unsigned long>* source);

extern template class KLlut<unsigned char>;
extern template class KLlut<unsigned short>;
extern template class KLlut<unsigned int>;
extern template class KLlut<unsigned long>;
extern template class KLlut<float>;
extern template class KLlut<double>;
