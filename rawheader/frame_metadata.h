// FrameMetadata: one frame's 4096-byte header with the storage that belongs to that frame,
// above all the frame look LUT that the readers attach to a version 3 header.
//
// A value type that owns every buffer it holds: copies are deep, setters copy what they
// are given. The frame readers set only the header and the attached data; the other
// fields are kept, copied and compared for the record's users, never interpreted here.
#pragma once

#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstdint>
#include <memory>

class FrameMetadata {
public:
    static constexpr std::size_t kExtraWordsSize = 16;
    static constexpr std::size_t kParameterBlockSize = 84;

    FrameMetadata() { reset(); }
    FrameMetadata(const FrameMetadata& other);
    FrameMetadata& operator=(const FrameMetadata& other);
    FrameMetadata(FrameMetadata&&) noexcept = default;
    FrameMetadata& operator=(FrameMetadata&&) noexcept = default;
    ~FrameMetadata() = default;

    // Header and parameter block zero, identifiers -1, sizes and words 0, no buffers.
    // Owned buffers are freed.
    void reset();
    // Frees the attached data, the three texts and the extra bytes; the sizes keep their
    // values (lutData() and extraBytes() then give null).
    void release();

    KelmrawHeader& header() { return header_; }
    const KelmrawHeader& header() const { return header_; }
    KelmrawHeaderSections headerSections() const { return KelmrawHeaderSections(header_); }

    // The attached bytes (the frame look LUT), or null when none is attached.
    const uint8_t* lutData() const { return attachedData_.get(); }
    uint32_t attachedSize() const { return attachedSize_; }
    // Replaces the attached data by a copy of size bytes; null bytes attach nothing (size 0).
    void setAttachedData(const void* bytes, uint32_t size);

    // Texts: null when absent. A setter copies a NUL-terminated text; null makes it absent.
    const char* firstText() const { return firstText_.get(); }
    const char* secondText() const { return secondText_.get(); }
    const char* thirdText() const { return thirdText_.get(); }
    void setFirstText(const char* text);
    void setSecondText(const char* text);
    void setThirdText(const char* text);

    int32_t firstId() const { return firstId_; }
    int32_t secondId() const { return secondId_; }
    void setFirstId(int32_t value) { firstId_ = value; }
    void setSecondId(int32_t value) { secondId_ = value; }

    const std::array<uint8_t, kExtraWordsSize>& extraWords() const { return extraWords_; }
    void setExtraWords(const std::array<uint8_t, kExtraWordsSize>& words) { extraWords_ = words; }

    // 80 bytes followed by a u32; copied, never compared.
    const std::array<uint8_t, kParameterBlockSize>& parameterBlock() const { return parameterBlock_; }
    void setParameterBlock(const std::array<uint8_t, kParameterBlockSize>& block) {
        parameterBlock_ = block;
    }

    const uint8_t* extraBytes() const { return extraBytes_.get(); }
    uint32_t extraBytesSize() const { return extraBytesSize_; }
    // Replaces the extra bytes by a copy of size bytes; null bytes give none with count 0.
    void setExtraBytes(const void* bytes, uint32_t size);

    // True when the frame has a look: not when the camera sub-product (u16 at 782) is set
    // and has bit 4; else by the CDL mode (u32 at 304) when set; else by the look name
    // (32 bytes at 204): set, and not the text "None".
    bool lookState() const;

    // Equal header, attached data, second text (b's begins with a's), identifiers, extra
    // words, first text and extra bytes; the third text and the parameter block take no
    // part. Not symmetric in the second text.
    friend bool operator==(const FrameMetadata& a, const FrameMetadata& b);
    friend bool operator!=(const FrameMetadata& a, const FrameMetadata& b) { return !(a == b); }

private:
    KelmrawHeader header_;
    uint32_t attachedSize_ = 0;
    int32_t firstId_ = -1;
    int32_t secondId_ = -1;
    std::unique_ptr<char[]> firstText_;
    std::array<uint8_t, kExtraWordsSize> extraWords_{};
    std::unique_ptr<uint8_t[]> attachedData_;
    std::unique_ptr<char[]> secondText_;
    std::unique_ptr<char[]> thirdText_;
    std::array<uint8_t, kParameterBlockSize> parameterBlock_{};
    uint32_t extraBytesSize_ = 0;
    std::unique_ptr<uint8_t[]> extraBytes_;
};

// Copies the 4096 header bytes.
void copyHeader(KelmrawHeader& destination, const KelmrawHeader& source);

// True when the ImageContentInformation sections (header bytes 84 to 351) are equal.
bool sameImageContent(const KelmrawHeader& a, const KelmrawHeader& b);
