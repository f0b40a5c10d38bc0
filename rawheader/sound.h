// The sound section of the frame header (bytes 1816-2035): the sound timecode, the sound
// file, roll, scene and take names, a free text and the audio data's offset and size; its
// entries go under "Sound Information".
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <vector>

// Absolute header offsets of the section's fields.
inline constexpr std::size_t kSoundTcOffset = 1820;         // 16-byte HeaderTimecode
inline constexpr std::size_t kSoundFileNameOffset = 1836;   // 32-byte texts from here on
inline constexpr std::size_t kSoundRollOffset = 1868;
inline constexpr std::size_t kAudioSceneNameOffset = 1900;
inline constexpr std::size_t kAudioTakeNameOffset = 1932;
inline constexpr std::size_t kAudioInfoOffset = 1964;
inline constexpr std::size_t kSoundTextWidth = 32;
inline constexpr std::size_t kAudioDataOffsetOffset = 1996;  // u32, bytes
inline constexpr std::size_t kAudioDataSizeOffset = 2000;    // u32, bytes

// Appends "Valid SoundInformation", the five "Sound TC" timecode entries, and the seven
// entries after them. In debug mode every entry gets "Hex", the timecode entries even when
// the record is unset.
void addSoundInformationEntries(const SoundInformation& section, std::vector<MetaDataEntry>& entries,
                                bool debug);
