/*
 * Implements FrameMetadata's deep-copy value semantics, its look test and its equality. copyText
 * and copyBytes duplicate every text and byte buffer, and both the copy constructor and each
 * setter use them, so two records never share storage. A size is set to 0 whenever its buffer ends
 * up null. Copy assignment builds a complete copy first and only then moves it in, so a failing
 * allocation leaves the target unchanged. lookState and operator== read the header only through
 * its typed accessors.
 */
#include "rawheader/frame_metadata.h"

#include "rawheader/camera_device.h"
#include "rawheader/image_content.h"

#include <cstring>

namespace {

// Mask for bit 4 of the camera sub-product word. When that bit is set, lookState reports no look.
constexpr uint16_t kSubProductWithoutLook = 0x0010;

// Duplicates the text together with its terminator. Null gives null, so an absent text stays
// absent instead of becoming an empty one.
std::unique_ptr<char[]> copyText(const char* text) {
    if (!text) return nullptr;
    std::size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    return copy;
}

// Null bytes or a size of 0 give null, and callers then record a size of 0. The new buffer starts
// uninitialised because memcpy overwrites all size bytes.
std::unique_ptr<uint8_t[]> copyBytes(const void* bytes, uint32_t size) {
    if (!bytes || size == 0) return nullptr;
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::memcpy(copy.get(), bytes, size);
    return copy;
}

// Same size, and the same bytes where both hold them; bytes on one side only differ.
bool sameBuffer(uint32_t sizeA, const uint8_t* a, uint32_t sizeB, const uint8_t* b) {
    if (sizeA != sizeB) return false;
    if (!a || !b) return !a && !b;
    return std::memcmp(a, b, sizeA) == 0;
}

// Makes an absent text compare like an empty text in operator==.
const char* textOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Duplicates every owned buffer. The extra-bytes count becomes 0 when the source has no extra
// bytes (after release(), for example), whereas attachedSize_ is copied as it is; operator= zeroes
// it in that case.
FrameMetadata::FrameMetadata(const FrameMetadata& other)
    : header_(other.header_),
      attachedSize_(other.attachedSize_),
      firstId_(other.firstId_),
      secondId_(other.secondId_),
      firstText_(copyText(other.firstText_.get())),
      extraWords_(other.extraWords_),
      attachedData_(copyBytes(other.attachedData_.get(), other.attachedSize_)),
      secondText_(copyText(other.secondText_.get())),
      thirdText_(copyText(other.thirdText_.get())),
      parameterBlock_(other.parameterBlock_),
      extraBytesSize_(other.extraBytes_ ? other.extraBytesSize_ : 0),
      extraBytes_(copyBytes(other.extraBytes_.get(), other.extraBytesSize_)) {}

// The copy is complete before *this changes, so if an allocation throws while copying, this record
// keeps its old contents.
FrameMetadata& FrameMetadata::operator=(const FrameMetadata& other) {
    if (this == &other) return *this;
    FrameMetadata copy(other);
    // An assigned record without attached data also has the size 0.
    if (!copy.attachedData_) copy.attachedSize_ = 0;
    *this = std::move(copy);
    return *this;
}

void FrameMetadata::reset() {
    header_.fill(0);
    attachedSize_ = 0;
    // -1 marks an identifier as unset, the same value the members are initialised with.
    firstId_ = -1;
    secondId_ = -1;
    firstText_.reset();
    extraWords_.fill(0);
    attachedData_.reset();
    secondText_.reset();
    thirdText_.reset();
    parameterBlock_.fill(0);
    extraBytesSize_ = 0;
    extraBytes_.reset();
}

// Only the heap buffers are freed. The header, identifiers, words and parameter block are
// untouched, and attachedSize() may stay non-zero while lutData() is null until reset() or a
// setter runs.
void FrameMetadata::release() {
    attachedData_.reset();
    secondText_.reset();
    firstText_.reset();
    thirdText_.reset();
    extraBytes_.reset();
}

void FrameMetadata::setAttachedData(const void* bytes, uint32_t size) {
    attachedData_ = copyBytes(bytes, size);
    // The size follows what copyBytes returned: setAttachedData(p, 0) and setAttachedData(nullptr,
    // 6144) both leave no buffer and a size of 0.
    attachedSize_ = attachedData_ ? size : 0;
}

void FrameMetadata::setFirstText(const char* text) { firstText_ = copyText(text); }
void FrameMetadata::setSecondText(const char* text) { secondText_ = copyText(text); }
void FrameMetadata::setThirdText(const char* text) { thirdText_ = copyText(text); }

void FrameMetadata::setExtraBytes(const void* bytes, uint32_t size) {
    extraBytes_ = copyBytes(bytes, size);
    extraBytesSize_ = extraBytes_ ? size : 0;
}

bool FrameMetadata::lookState() const {
    uint16_t subProduct = header_.u16(kCameraSubProductOffset);
    // An all-ones sub-product is unset and does not rule out a look. For example, 0x0012 has bit 4
    // set and gives false.
    if (subProduct != 0xFFFF && (subProduct & kSubProductWithoutLook) != 0) return false;

    uint32_t cdlMode = header_.u32(kCdlModeOffset);
    // An all-ones CDL mode is unset and leaves the decision to the look name. Any other mode
    // decides alone: 0 means no look and any other value means a look.
    if (cdlMode != 0xFFFFFFFF) return cdlMode != 0;

    auto name = header_.raw(kLookNameOffset, kLookNameLength);
    // A name whose first byte is 0 is empty, and one whose first byte is 0xFF is unset; neither
    // counts as a look.
    if (name[0] == 0x00 || name[0] == 0xFF) return false;
    // A last byte other than 0 counts as a look without any text comparison.
    if (name[kLookNameLength - 1] != 0) return true;
    // Five bytes are compared, the terminator included, so only the exact text "None" matches and
    // "Nonesuch" counts as a look.
    return std::memcmp(name.data(), "None", 5) != 0;
}

bool operator==(const FrameMetadata& a, const FrameMetadata& b) {
    if (a.header_ != b.header_) return false;
    if (!sameBuffer(a.attachedSize_, a.attachedData_.get(), b.attachedSize_, b.attachedData_.get()))
        return false;
    // Only as many characters as a's text has are compared. If a is "Ab" and b is "Abc", this test
    // passes; the other way round, 'c' meets b's terminator and the test fails. An absent text in
    // a matches any text in b.
    const char* secondA = textOrEmpty(a.secondText_.get());
    if (std::strncmp(secondA, textOrEmpty(b.secondText_.get()), std::strlen(secondA)) != 0)
        return false;
    if (a.firstId_ != b.firstId_ || a.secondId_ != b.secondId_) return false;
    if (a.extraWords_ != b.extraWords_) return false;
    if (std::strcmp(textOrEmpty(a.firstText_.get()), textOrEmpty(b.firstText_.get())) != 0)
        return false;
    // The counts must match. When a holds no extra bytes, the counts alone decide.
    if (a.extraBytesSize_ != b.extraBytesSize_) return false;
    return !a.extraBytes_ ||
           sameBuffer(a.extraBytesSize_, a.extraBytes_.get(), b.extraBytesSize_, b.extraBytes_.get());
}

void copyHeader(KelmrawHeader& destination, const KelmrawHeader& source) { destination = source; }

// Compares the two sections byte for byte through their ImageContentInformation views, using
// sectionA's size for both.
bool sameImageContent(const KelmrawHeader& a, const KelmrawHeader& b) {
    auto sectionA = ImageContentInformation(a).bytes();
    auto sectionB = ImageContentInformation(b).bytes();
    return std::memcmp(sectionA.data(), sectionB.data(), sectionA.size()) == 0;
}
