/*
 * Builds the "Clip Information" entries in two passes. First, appendFieldEntries formats the
 * fixed-width slate fields from the row table, with the four tag rows written as "--". Then the
 * tag list text is split over those four entries by label. splitClipTags and formatYesNo are also
 * declared for outside use.
 */
#include "rawheader/clip_section.h"

#include "rawheader/section_common.h"

#include <locale>

namespace {

// The word is read as signed so that all ones becomes -1, which formatYesNo shows as "--".
std::string circleTakeField(const uint8_t* p) {
    return formatYesNo(static_cast<int32_t>(platform::loadLE32(p)));
}
// The tag entries start unset; splitClipTags fills them.
std::string tagPlaceholder(const uint8_t*) { return "--"; }

// kLocationRow and kTagRowCount index this array, so the four tag rows must stay next to each
// other at positions 9 to 12, in the order Location, Operator, User Info 1, User Info 2.
constexpr FieldRow kClipRows[] = {
    validityRow("Valid ClipInformation", kClipOffset),
    {"Reel", kClipReelOffset, kClipReelWidth, textField<kClipReelWidth>, ""},
    {"Scene", kClipSceneOffset, kClipSceneWidth, textField<kClipSceneWidth>, ""},
    {"Take", kClipTakeOffset, kClipTakeWidth, textField<kClipTakeWidth>, ""},
    {"Director", kClipDirectorOffset, kClipDirectorWidth, textField<kClipDirectorWidth>, ""},
    {"Cinematographer", kClipCinematographerOffset, kClipCinematographerWidth,
     textField<kClipCinematographerWidth>, ""},
    {"Production", kClipProductionOffset, kClipProductionWidth, textField<kClipProductionWidth>, ""},
    {"Circle Take", kClipCircleTakeOffset, 4, circleTakeField, ""},
    {"Production Company", kClipProductionCompanyOffset, kClipProductionCompanyWidth,
     textField<kClipProductionCompanyWidth>, ""},
    {"Location", kClipTagListOffset, kClipTagListWidth, tagPlaceholder, ""},
    {"Operator", kClipTagListOffset, kClipTagListWidth, tagPlaceholder, ""},
    {"User Info 1", kClipTagListOffset, kClipTagListWidth, tagPlaceholder, ""},
    {"User Info 2", kClipTagListOffset, kClipTagListWidth, tagPlaceholder, ""},
    {"Camera Clip Name", kClipCameraClipNameOffset, kClipCameraClipNameWidth,
     textField<kClipCameraClipNameWidth>, ""},
};
// The rows splitClipTags fills, in its argument order.
constexpr std::size_t kLocationRow = 9;
constexpr std::size_t kTagRowCount = 4;  // Location, Operator, User Info 1, User Info 2

// Strips leading and trailing characters that the given ctype classes as space. An all-space text
// becomes empty.
std::string_view trimmed(std::string_view text, const std::ctype<char>& ctype) {
    while (!text.empty() && ctype.is(std::ctype_base::space, text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ctype.is(std::ctype_base::space, text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string formatYesNo(int32_t value) {
    switch (value) {
    case 1: return "yes";
    case 0: return "no";
    default: return "--";
    }
}

void splitClipTags(std::string_view text, MetaDataEntry& location, MetaDataEntry& operatorEntry,
                   MetaDataEntry& userInfo1, MetaDataEntry& userInfo2) {
    struct Tag {
        std::string_view label;
        std::string_view labelWithColon;
        MetaDataEntry& entry;
    };
    // Matching order: the first label a piece contains wins.
    const Tag tags[] = {
        {"Location", "Location:", location},
        {"Operator", "Operator:", operatorEntry},
        {"UserInfo1", "UserInfo1:", userInfo1},
        {"UserInfo2", "UserInfo2:", userInfo2},
    };
    // A default-constructed std::locale copies the global locale, so trimming follows whatever
    // locale the program has set.
    const std::locale global;
    const auto& ctype = std::use_facet<std::ctype<char>>(global);
    std::string piece;
    while (true) {
        const std::size_t end = text.find(';');
        piece.assign(text.substr(0, end));
        for (const Tag& tag : tags) {
            // The label may stand anywhere, even without its colon. "Operator: cam B " stores "cam
            // B", while "Location here" stores "Location here" whole, because no "Location:" is
            // erased.
            if (piece.find(tag.label) == std::string::npos)
                continue;
            if (std::size_t at = piece.find(tag.labelWithColon); at != std::string::npos)
                piece.erase(at, tag.labelWithColon.size());
            tag.entry.value.assign(trimmed(piece, ctype));
            break;
        }
        // The last piece has no ';' after it, so its end is npos. An empty text, or a trailing
        // ';', yields one empty piece that matches nothing.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

void addClipInformationEntries(const ClipInformation& section, std::vector<MetaDataEntry>& entries,
                               bool debug) {
    const std::size_t first = entries.size();
    appendFieldEntries(section, kClipRows, entries, debug);
    const std::string tagList =
        formatFixedText(section.raw(kClipTagListOffset, kClipTagListWidth).data(), kClipTagListWidth);
    // When the list formats as "--", the four tag entries keep the "--" that tagPlaceholder gave
    // them.
    if (tagList == "--")
        return;
    // A tag entry the omissions left out takes its value in a stand-in that is dropped.
    MetaDataEntry standIns[kTagRowCount];
    MetaDataEntry* tags[kTagRowCount];
    for (std::size_t i = 0; i < kTagRowCount; ++i) {
        tags[i] = appendedEntry(entries, first, kClipRows[kLocationRow + i].name);
        if (tags[i] == nullptr)
            tags[i] = &standIns[i];
    }
    splitClipTags(tagList, *tags[0], *tags[1], *tags[2], *tags[3]);
}
