// The Clip section of the frame header (bytes 1264-1815): the production slate of a clip
// and its tag list; its entries go under "Clip Information".
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Absolute header offsets and widths of the section's fields.
inline constexpr std::size_t kClipCircleTakeOffset = 1268;  // u32: 1 circled, 0 not
inline constexpr std::size_t kClipReelOffset = 1272, kClipReelWidth = 8;
inline constexpr std::size_t kClipSceneOffset = 1280, kClipSceneWidth = 16;
inline constexpr std::size_t kClipTakeOffset = 1296, kClipTakeWidth = 8;
inline constexpr std::size_t kClipDirectorOffset = 1304, kClipDirectorWidth = 32;
inline constexpr std::size_t kClipCinematographerOffset = 1336, kClipCinematographerWidth = 32;
inline constexpr std::size_t kClipProductionOffset = 1368, kClipProductionWidth = 32;
inline constexpr std::size_t kClipProductionCompanyOffset = 1400, kClipProductionCompanyWidth = 32;
// "Label:text" pieces joined by ';' (labels "Operator", "Location", "UserInfo1", "UserInfo2").
inline constexpr std::size_t kClipTagListOffset = 1432, kClipTagListWidth = 256;
inline constexpr std::size_t kClipCameraClipNameOffset = 1688, kClipCameraClipNameWidth = 24;

// Appends the fourteen "Clip Information" entries, "Valid ClipInformation" first and
// "Camera Clip Name" last; Location, Operator and the two user infos come from the tag list.
void addClipInformationEntries(const ClipInformation& section, std::vector<MetaDataEntry>& entries,
                               bool debug);

// 1 "yes", 0 "no", any other value "--".
std::string formatYesNo(int32_t value);

// Distributes a tag list over the values of the four entries: each ';'-separated piece goes
// to the first of Location, Operator, UserInfo1, UserInfo2 whose label it contains
// (case-sensitive, anywhere in the piece), without the first "<label>:" and trimmed of the
// global locale's white space; a later piece overwrites an earlier one; pieces that match
// nothing are ignored and leave the values as they were.
void splitClipTags(std::string_view text, MetaDataEntry& location, MetaDataEntry& operatorEntry,
                   MetaDataEntry& userInfo1, MetaDataEntry& userInfo2);
