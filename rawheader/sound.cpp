/*
 * Appends the sound section's entries in a fixed order: the validity entry, the five "Sound TC"
 * timecode entries, then one entry per row of kSoundRows. The rows and the validity entry go
 * through appendFieldEntries, while the timecode goes through the timecode helpers. In debug mode
 * hex attributes are added to every entry.
 */
#include "rawheader/sound.h"

#include "rawheader/camera_device.h"
#include "rawheader/section_common.h"

#include <iterator>

namespace {

constexpr FieldRow kValidityRow = validityRow("Valid SoundInformation", kSoundOffset);

// The five text rows sit 32 bytes apart from kSoundFileNameOffset, and the two u32 rows follow
// them.
constexpr FieldRow kSoundRows[] = {
    {"Sound File Name", kSoundFileNameOffset, kSoundTextWidth, textField<kSoundTextWidth>, ""},
    {"Sound Roll", kSoundRollOffset, kSoundTextWidth, textField<kSoundTextWidth>, ""},
    {"Audio Scene Name", kAudioSceneNameOffset, kSoundTextWidth, textField<kSoundTextWidth>, ""},
    {"Audio Take Name", kAudioTakeNameOffset, kSoundTextWidth, textField<kSoundTextWidth>, ""},
    {"Audio Info", kAudioInfoOffset, kSoundTextWidth, textField<kSoundTextWidth>, ""},
    u32Row("Audio Data Offset", kAudioDataOffsetOffset, "bytes"),
    u32Row("Audio Data Size", kAudioDataSizeOffset, "bytes"),
};

constexpr std::string_view kSoundTcName = "Sound TC";

}  // namespace

void addSoundInformationEntries(const SoundInformation& section, std::vector<MetaDataEntry>& entries,
                                bool debug) {
    // 1 validity entry, 5 timecode entries and 7 rows make 13.
    reserveEntries(entries, 1 + 5 + std::size(kSoundRows));
    appendFieldEntries(section, {&kValidityRow, 1}, entries, debug);

    const HeaderTimecode soundTc = HeaderTimecode::read(section, kSoundTcOffset);
    if (debug) {
        // The hex pass works on a theme of just the timecode entries.
        MetaDataTheme scratch;
        // Built with debug false, so the entries carry no hex until the pass below adds it.
        addTimecodeEntries(kSoundTcName, soundTc, scratch.entries, false);
        addTimecodeHexAttributes(kSoundTcName, soundTc, scratch);
        // Moving the scratch entries after the validity entry keeps the same order as the
        // non-debug branch.
        std::move(scratch.entries.begin(), scratch.entries.end(), std::back_inserter(entries));
    } else {
        addTimecodeEntries(kSoundTcName, soundTc, entries, false);
    }

    // The rows come last, so their entries follow the timecode entries.
    appendFieldEntries(section, kSoundRows, entries, debug);
}
