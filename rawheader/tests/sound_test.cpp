/*
 * Checks the entries that addSoundInformationEntries appends for the sound section: every entry is
 * "--" with no attributes for a header built over 0xFF, a filled section gives its formatted
 * values in entry order, and in debug mode each entry gets one hex attribute even where the value
 * is "--".
 */
#include "rawheader/sound.h"

#include "rawheader/tests/entry_rows.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

namespace {
namespace sound_test {

using fixtures::HeaderBuilder;

// Wraps the header in a SoundInformation and returns only what this section appends, so each test
// compares this section alone.
std::vector<MetaDataEntry> soundEntries(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addSoundInformationEntries(SoundInformation(header), entries, debug);
    return entries;
}

TEST(Sound, UnsetSection) {
    const std::vector<EntryRow> expected = {
        {"Valid SoundInformation", "--", "bytes"},
        {"Sound TC", "--", ""},
        {"Sound TC Drop Frame", "--", ""},
        {"Sound TC Time Base", "--", ""},
        {"Sound TC Frame Count", "--", ""},
        {"Sound TC User Info", "--", ""},
        {"Sound File Name", "--", ""},
        {"Sound Roll", "--", ""},
        {"Audio Scene Name", "--", ""},
        {"Audio Take Name", "--", ""},
        {"Audio Info", "--", ""},
        {"Audio Data Offset", "--", "bytes"},
        {"Audio Data Size", "--", "bytes"},
    };
    const auto entries = soundEntries(HeaderBuilder(0xFF).header());
    EXPECT_EQ(entryRows(entries), expected);
    for (const MetaDataEntry& e : entries)
        EXPECT_TRUE(e.attributes.empty()) << e.name;
}

TEST(Sound, FilledSection) {
    // Exactly 32 characters, so it fills its 32-byte field with no terminating zero; the test
    // still expects it back whole.
    const std::string roll32 = "ROLL_0123456789_ABCDEFGHIJKLMNOP";
    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .u32(1816, 220)
                                     .u32(1820, 0x10203004).u32(1824, 900).u32(1828, 0x80005DC0)
                                     .u32(1832, 0x01A200FF)
                                     .text(1836, 32, "take1.wav")
                                     .text(1868, 32, roll32)
                                     .fill(1900, 32, 0x00)
                                     .text(1932, 32, "3")
                                     .text(1964, 32, "Boom + lav")
                                     .u32(1996, 4096).u32(2000, 0)
                                     .header();
    // The values follow entry order; the scene name field at 1900 holds only zero bytes and is
    // expected as "--", not as empty text.
    const std::vector<std::string> expected = {
        "220", "10:20:30:04", "yes", "24.000", "900", "01:A2:00:FF", "take1.wav", roll32,
        "--", "3", "Boom + lav", "4096", "0"};
    EXPECT_EQ(entryValues(soundEntries(header)), expected);
}

TEST(Sound, DebugHexOnEveryEntryEvenForAnUnsetTimecode) {
    // Only the audio data offset is written; 4096 is 0x1000, whose bytes are expected least
    // significant first as 00.10.00.00.
    const KelmrawHeader header = HeaderBuilder(0xFF).u32(1996, 4096).header();
    const auto entries = soundEntries(header, true);
    ASSERT_EQ(entries.size(), 13u);
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
    EXPECT_EQ(valueOf(entries, "Sound TC"), "--");
    EXPECT_EQ(hexOf(entries, "Sound TC"), "FF.FF.FF.FF");
    EXPECT_EQ(hexOf(entries, "Audio Data Offset"), "00.10.00.00");
    // Each of the 32 bytes prints as two hex digits, and 31 dots join them: 32 * 3 - 1 = 95
    // characters.
    EXPECT_EQ(hexOf(entries, "Sound Roll").size(), 32u * 3 - 1);
}

}  // namespace sound_test
}  // namespace
