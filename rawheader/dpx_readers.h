// Readers of the camera metadata that DPX frames carry in their user data, which begins at
// byte 2048 with a 32-byte NUL-padded identifier:
//  - "KELMMETADATAV3": the 4096-byte header at 2080, optionally followed at 6176 by the
//    raw converter's render settings record and its text;
//  - "MULTICHUNK USER DATA V1": a list of chunks from byte 2080, each {u32 length (bytes to
//    the next chunk, 0 ends the list), u32 spare, char[32] id, payload}. The chunk heads are
//    in the DPX file's byte order (magic "XPDS" little-endian, "SDPX" big-endian); payloads
//    are never swapped.
// Same conventions as header_readers.h: C streams owned by the caller, ErrorValue results,
// nothing thrown. Every length read from the file is checked against the bytes left before
// anything is allocated or read; a chunk list that does not advance past each chunk's head
// ends with an error. The chunk list is read with one read into a buffer bounded by the
// user data size of the DPX header (byte 32), the file size and
// rawheader_limits::kMaxDpxChunkListBytes, and walked with a foundation::ByteCursor.
#pragma once

#include "foundation/error_value.h"
#include "rawheader/frame_metadata.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr long kDpxUserDataSizeOffset = 32;         // u32 in the file's byte order
inline constexpr long kDpxUserDataOffset = 2048;
inline constexpr std::size_t kDpxUserDataIdSize = 32;
inline constexpr long kDpxHeaderOffset = 2080;              // header, or the first chunk
inline constexpr long kDpxRenderSettingsOffset = 6176;      // after a "KELMMETADATAV3" header
inline constexpr std::size_t kDpxChunkHeadSize = 40;
inline constexpr uint32_t kDpxMagic = 0x53445058;           // "XPDS" read little-endian

// The raw converter's render settings record (140 bytes, stored as it lies).
struct RawConverterMetaData {
    static constexpr std::size_t kSize = 140;
    std::array<char, 32> magic{};
    uint32_t version = 0;
    uint32_t textLength = 0;  // bytes of settings text that follow the record; 0 = none
    std::array<char, 100> id{};

    std::string magicText() const;  // up to the first NUL
    std::string idText() const;
};

// The MELDA camera's metadata chunk, as kept (232 bytes). A text slot holds at most 32
// bytes, without a terminator when the text fills it.
struct MeldaMetaData {
    static constexpr std::size_t kSize = 232;
    uint32_t version = 0;
    std::array<char, 100> id{};
    std::array<char, 32> lookNameText{};
    std::array<char, 32> exposureIndexText{};
    std::array<char, 32> whiteBalanceText{};
    std::array<char, 32> colorGammaText{};
};

// Reads a DPX frame's user data into the record. renderSettingsFound (false on entry)
// becomes true when a render settings block is met; renderSettings and renderText (empty
// on entry) receive it. A file with neither identifier is no error. *renderTextCut, when
// given, becomes true when the lines of the frame's renderer chunks were cut at the limit
// (see readRawRendererChunk).
ErrorValue readMetadataFromDpxFile(FrameMetadata& record, bool& renderSettingsFound,
                                   RawConverterMetaData& renderSettings, std::string& renderText, std::FILE* file,
                                   bool* renderTextCut = nullptr);

// Scans a multi-chunk user data list for "KELM.MELDAMETADATA"; found (false on entry)
// becomes true when such a chunk is met and meldaRecord receives its content.
ErrorValue readMeldaMetadataChunk(bool& found, MeldaMetaData& meldaRecord, std::FILE* file);

// A 140-byte record at the current position and the text that follows it. A record that
// cannot be read, or a text length of 0, is success with the text unchanged; a text that
// cannot be read in full, that runs past the `room` bytes of user data that hold the record
// (record included), or that is longer than rawheader_limits::kMaxRenderSettingsTextBytes
// is "Could not read RawConverterMetaData.", and nothing of it is read.
ErrorValue readRawConverterMetaData(RawConverterMetaData& renderSettings, std::string& renderText,
                                    std::FILE* file, uint64_t room = UINT64_MAX);
// The same at byte 6176, bounded by the end of the user data as the DPX header sizes it.
ErrorValue readRawConverterMetaDataAfterHeader(RawConverterMetaData& renderSettings,
                                               std::string& renderText, std::FILE* file);
// A "KELM.RAWRENDERER" payload at the current position: {u32 version, char[100] id} and
// NUL-ended lines up to an empty line, appended to renderText as lines ended by "\n". The
// lines end at the end of the payload's `room` bytes (head included) or of the file as
// well. renderText never grows past rawheader_limits::kMaxRenderSettingsTextBytes: lines
// beyond it are left unread and *textCut, when given, becomes true. Always success.
ErrorValue readRawRendererChunk(RawConverterMetaData& renderSettings, std::string& renderText, std::FILE* file,
                                uint64_t room = UINT64_MAX, bool* textCut = nullptr);
// A "KELM.MELDAMETADATA" payload at the current position. Always success.
ErrorValue readMeldaMetaData(MeldaMetaData& meldaRecord, std::FILE* file);
