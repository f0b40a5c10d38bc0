/*
 * Tests the conversion between container timecodes and the Dynamic Media `timeValue` and
 * `timeFormat` properties, along with a few text properties that need special handling. Rate and
 * drop-frame pairs map to format names, and format names map back to an integer rate and flags.
 * Timecodes are written from packed decimal digits and read back into a frame count that depends
 * on the stored format. The ACES container flag, the first creator and owner items, and the create
 * date with its UTC offset follow.
 */
#include "xmp/xmp_time_text.h"

#include "xmp/tests/xmp_test_support.h"
#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_values.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
namespace xmp_time_text_test {

using Kmc::KelmMetadataContainer;
using Kmc::TimecodeRecord;
using xmptest::XmpTest;

// Namespace of the timecode properties, kept as a reference to the shared string.
const std::string& kDm = Kmc::kXmpNsDynamicMedia;

// Errors use code 1600 and leave the output text untouched. A rate of 48000/2002 gets the same
// name as 24000/1001, so the rate is matched by value. An exact 2997/100 is reported as unknown.
TEST(XmpTimeFormats, RatesNameTheirTimeFormat) {
    struct Case {
        Kmc::Rational rate;
        bool drop;
        const char* text;     // expected name, or the error message (code 1600)
        bool error;
    };
    for (const Case& c : {
             Case{{30000, 1001}, true, "smpteTC2997drop", false},
             Case{{48000, 2002}, true, "smpteTC23976drop", false},
             Case{{24, 1}, false, "smpteTC24", false},
             Case{{120000, 1001}, true, "smpteTC11988drop", false},
             Case{{30000, 1001}, false, "Fractional framerate specified but drop-frame was NOT indicated", true},
             Case{{25, 1}, true, "integral framerate specified but drop-frame was also indicated", true},
             Case{{2997, 100}, false, "Unknown timecode rate 29.97", true},
             Case{{1, 1}, false, "Unknown timecode rate 1", true},
         }) {
        std::string text = "unchanged";
        Kmc::ErrorValue e = Kmc::xmpTimeFormatFromRate(c.rate, c.drop, text);
        EXPECT_EQ(e.isError, c.error) << c.text;
        if (c.error) {
            EXPECT_EQ(e.text, c.text);
            EXPECT_EQ(e.code, 1600);
            EXPECT_EQ(text, "unchanged");
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
}

// Both flags start opposite to the expected values, so each must really be written. Older names
// such as "30Timecode" are accepted, and fractional rates report the next integer, so 29.97 gives
// 30 and 59.94 gives 60.
TEST(XmpTimeFormats, TimeFormatsGiveRateAndFlags) {
    struct Case {
        const char* text;
        int32_t rate;
        bool drop;
    };
    for (const Case& c : {Case{"30Timecode", 30, false}, Case{"2997DropTimecode", 30, true},
                          Case{"smpteTC5994drop", 60, true}, Case{"smpteTC100", 100, false}}) {
        int32_t rate = 0;
        bool fractional = !c.drop, drop = !c.drop;
        ASSERT_FALSE(Kmc::xmpRateFromTimeFormat(c.text, rate, fractional, drop).isError) << c.text;
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(fractional, c.drop);
        EXPECT_EQ(drop, c.drop);
    }
    // Name matching is case-sensitive, so "Drop" fails. On failure the rate keeps its old value
    // while both flags are cleared.
    int32_t rate = 7;
    bool fractional = true, drop = true;
    Kmc::ErrorValue e = Kmc::xmpRateFromTimeFormat("smpteTC2997Drop", rate, fractional, drop);
    EXPECT_EQ(e.text, "Unknown time format `smpteTC2997Drop'");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(rate, 7);
    EXPECT_FALSE(fractional || drop);
}

// The first record field packs HH MM SS FF as one hex nibble per decimal digit, so 0x10595923
// gives "10:59:59:23". The separator before the frames becomes ';' when the high bit of the third
// field is set. Any nibble above 9, as in 0xFFFFFFFF or the A of 0x1A, writes nothing.
TEST_F(XmpTest, TimecodesAreWrittenFromTheirBcdDigits) {
    struct Case {
        TimecodeRecord record;
        const char* text;  // nullptr: nothing written
    };
    for (const Case& c : {Case{{0x10595923u, 0, 24000, 0}, "10:59:59:23"},
                          Case{{0x01000002u, 0, 0x80000000u | 30000, 0}, "01:00:00;02"},
                          Case{{0xFFFFFFFFu, 0, 0, 0}, nullptr}, Case{{0x0000001Au, 0, 0, 0}, nullptr}}) {
        xmp::Meta meta;
        Kmc::xmpSetTimecode(meta, c.record);
        std::string text;
        EXPECT_EQ(meta.getProperty(kDm, "timeValue", text), c.text != nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        }
    }
}

// The frame count follows the stored format: at 25 fps, 10:00:00:00 is 36000 s × 25 = 900000. With
// 29.97 drop, 00:10:00;00 is 18000 - 2 × 9 = 17982 and 01:00:00;02 is 108002 - 108 = 107894.
// Without a timeFormat, the count and rate stay 0, and only the separator's drop bit is set.
TEST_F(XmpTest, TimecodesCountFramesByTheirTimeFormat) {
    struct Case {
        const char* format;  // nullptr: no timeFormat
        const char* value;
        std::optional<TimecodeRecord> expected;  // nullopt: decode error
        const char* message;
    };
    const uint32_t drop = 0x80000000u;
    const Case cases[] = {
        {"smpteTC2997drop", "01:00:00;02", TimecodeRecord{0x01000002u, 107894, drop | 30000, 9}, ""},
        {"smpteTC2997drop", "00:01:00;00", TimecodeRecord{0x00010000u, 1800, drop | 30000, 9}, ""},
        {"smpteTC2997drop", "00:10:00;00", TimecodeRecord{0x00100000u, 17982, drop | 30000, 9}, ""},
        {"smpteTC2997drop", "10:59:59;23", TimecodeRecord{0x10595923u, 1186805, drop | 30000, 9}, ""},
        {"smpteTC25", "10:00:00:00", TimecodeRecord{0x10000000u, 900000, 25000, 9}, ""},
        {"smpteTC5994drop", "00:01:00;00", TimecodeRecord{0x00010000u, 3600, drop | 60000, 9}, ""},
        // The separator only sets the record's flag; the count follows the format.
        {"smpteTC30", "00:01:00;00", TimecodeRecord{0x00010000u, 1800, drop | 30000, 9}, ""},
        {nullptr, "10:00:00;05", TimecodeRecord{0x10000005u, 0, drop, 9}, ""},
        {nullptr, "10:00:00:05", TimecodeRecord{0x10000005u, 0, 0, 9}, ""},
        {"smpteTC23976drop", "00:00:01;00", std::nullopt,
         "Timecode was drop-frame, but stored timecode rate was 24, not 30 or 60"},
        {"smpteTC25", "1:00:00:00", std::nullopt, "Retrieved malformatted timecode from XMP metadata"},
        {"smpteTC25", "0a:00:00:00", std::nullopt, "Retrieved malformatted timecode from XMP metadata"},
        {"smpteTC25", "00:00:00:0\xC3\xA9", std::nullopt, "Retrieved malformatted timecode from XMP metadata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        xmp::Meta meta;
        meta.setProperty(kDm, "timeValue", c.value);
        if (c.format != nullptr) Kmc::xmpSetTimeFormat(meta, c.format);
        // The seeded record shows which fields the decoder overwrites; the fourth field must stay
        // 9 in every successful case.
        TimecodeRecord record{1, 2, 3, 9};
        Kmc::ErrorValue e = Kmc::xmpDecodeTimecode(meta, record);
        if (c.expected) {
            EXPECT_FALSE(e.isError) << e.text;
            EXPECT_EQ(record, *c.expected);
        } else {
            EXPECT_EQ(e.text, c.message);
            KelmMetadataContainer container;
            // The copy turns the decode failure into a `std::runtime_error` and leaves the field
            // not present.
            EXPECT_THROW(Kmc::xmpCopyTimecode(meta, container), std::runtime_error);
            EXPECT_FALSE(container.timecode.present);
        }
    }
    xmp::Meta meta;
    TimecodeRecord record;
    // A missing timeValue is its own decode error.
    EXPECT_EQ(Kmc::xmpDecodeTimecode(meta, record).text, "Could not retrieve timecode from XMP metadata");
}

// An unknown format stops both copies. The timecode message names the stored format and appends
// the underlying error, while the rate copy uses a shorter message. Once a known older format is
// stored, the rate copy succeeds.
TEST_F(XmpTest, UnknownTimeFormatsStopTheTimecode) {
    xmp::Meta meta;
    meta.setProperty(kDm, "timeValue", "10:00:00:00");
    Kmc::xmpSetTimeFormat(meta, "smpte");
    KelmMetadataContainer c;
    try {
        Kmc::xmpCopyTimecode(meta, c);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not parse stored time format `smpte' into timecode rate, or determine whether "
                               "frame rate was fractional, or had drop-frame flag: Unknown time format `smpte'");
    }
    try {
        Kmc::xmpCopyTimecodeRate(meta, c);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not parse stored time format into timecode rate, or determine whether frame "
                               "rate was fractional, or had drop-frame flag");
    }
    Kmc::xmpSetTimeFormat(meta, "25Timecode");
    Kmc::xmpCopyTimecodeRate(meta, c);
    EXPECT_EQ(c.timecodeRate.value, 25);
}

// The flag is written only for the value 1, so 0 and 2 leave no property. Reading marks the field
// present in every case, with 1 only when dc:format is exactly "img/aces", case included.
TEST_F(XmpTest, AcesContainerFlagIsTheFormatImgAces) {
    struct Case {
        int32_t flag;
        bool written;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
        xmp::Meta meta;
        Kmc::xmpSetAcesImageContainerFlag(meta, c.flag);
        EXPECT_EQ(Kmc::xmpHasAcesImageContainerFlag(meta), c.written) << c.flag;
    }
    struct ReadCase {
        const char* format;
        int32_t flag;
    };
    for (const ReadCase& c : {ReadCase{"img/aces", 1}, ReadCase{"image/aces", 0}, ReadCase{"img/ACES", 0}}) {
        xmp::Meta meta;
        meta.setProperty(Kmc::kXmpNsDc, "format", c.format);
        KelmMetadataContainer container;
        Kmc::xmpCopyAcesImageContainerFlag(meta, container);
        EXPECT_TRUE(container.acesImageContainerFlag.present);
        EXPECT_EQ(container.acesImageContainerFlag.value, c.flag) << c.format;
    }
}

// Copies take the first array item, so the owner appended later does not replace "studio". Empty
// arrays make the decode report an error, and make both copies throw without changing a default
// container.
TEST_F(XmpTest, CreatorAndOwnerKeepTheirFirstItem) {
    xmp::Meta meta;
    Kmc::xmpSetCreator(meta, {"first", "second"});
    Kmc::xmpSetOwner(meta, "studio");
    Kmc::xmpAppendTextArray(meta, Kmc::kXmpNsRights, "Owner", {"later"});
    KelmMetadataContainer c;
    Kmc::xmpCopyCreator(meta, c);
    Kmc::xmpCopyOwner(meta, c);
    EXPECT_EQ(c.creator.value, "first");
    EXPECT_EQ(c.owner.value, "studio");

    xmp::Meta empty;
    empty.setProperty(Kmc::kXmpNsRights, "Owner", "", xmp::kPropValueIsArray | xmp::kPropArrayIsOrdered);
    empty.setProperty(Kmc::kXmpNsDc, "creator", "", xmp::kPropValueIsArray | xmp::kPropArrayIsOrdered);
    std::string owner;
    EXPECT_EQ(Kmc::xmpDecodeOwner(empty, owner).text, "Could not retrieve owner from XMP metadata");
    for (auto copy : {&Kmc::xmpCopyOwner, &Kmc::xmpCopyCreator}) {
        KelmMetadataContainer untouched;
        EXPECT_THROW(copy(empty, untouched), std::runtime_error);
        EXPECT_EQ(untouched, KelmMetadataContainer());
    }
}

// The written date is split at '/' into the capture date and a UTC offset in seconds: "02:00"
// gives 2 × 3600 = 7200. The packet is reparsed so the copy reads what a sidecar reader would.
TEST_F(XmpTest, CreateDateCarriesCaptureDateAndUtcOffset) {
    struct Case {
        const char* written;
        float offset;
    };
    for (const Case& c : {Case{"2017-03-04 10:11:12/02:00", 7200}, Case{"2017-03-04 10:11:12/-6:30", -19800},
                          Case{"2017-03-04 10:11:12/00:00", 0}, Case{"2017-03-04 10:11:12/-1:30", -1800}}) {
        xmp::Meta meta;
        ASSERT_TRUE(Kmc::xmpSetCreateDate(meta, c.written));
        KelmMetadataContainer container;
        Kmc::xmpCopyCreateDate(reparsed(meta), container);
        EXPECT_EQ(container.capDate.value, "2017-03-04 10:11:12");
        ASSERT_TRUE(container.utcOffset.present);
        EXPECT_EQ(container.utcOffset.value, c.offset) << c.written;
    }
    // An empty `Meta` yields a decode error for capDate and no UTC offset. Text the toolkit cannot
    // parse as a date throws `xmp::XmpError` directly.
    xmp::Meta meta;
    std::string capDate;
    EXPECT_EQ(Kmc::xmpDecodeCapDate(meta, capDate).text, "Could not retrieve capDate from XMP metadata");
    EXPECT_FALSE(Kmc::xmpHasUtcOffset(meta));
    meta.setProperty(Kmc::kXmpNsXmp, "CreateDate", "yesterday");
    KelmMetadataContainer container;
    EXPECT_THROW(Kmc::xmpCopyCreateDate(meta, container), xmp::XmpError);
}

}  // namespace xmp_time_text_test
}  // namespace
