/*
 * Checks how a raw camera header is converted into a metadata container, and the text, BCD,
 * frame-rate, recorder and date helpers the conversion uses. Each test builds a header with
 * HeaderBuilder, starting from all-zero or all-0xFF bytes and then writing values at byte offsets.
 * It converts the header and checks both the container fields and the returned error value. A
 * table of single changes to a zeroed header drives one test. Fatal problems carry a nonzero code
 * and stop later steps; code 0 marks a reported problem after which conversion goes on.
 */
#include "rawheader/header_to_container.h"

#include "colorscience/color_calc.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace {
namespace header_to_container_test {

using Container = Kmc::KelmMetadataContainer;
using fixtures::HeaderBuilder;

// Keeps the container next to the result, so a check can see what was written before an error as
// well as the error itself.
struct Converted {
    Container container;
    Kmc::ErrorValue result;
};

// A colour space of 0 gives the rec709 primaries, as the ColorSpaces test shows.
Converted convert(const HeaderBuilder& builder, unsigned colorSpace = 0) {
    Converted out;
    out.result = kelmrawHeaderToContainer(out.container, builder.header(), colorSpace);
    return out;
}

// A zeroed header converts without a problem: every enumeration holds a known code.
HeaderBuilder zeroHeader() {
    HeaderBuilder b(0x00);
    b.prefix();
    return b;
}

// Reading stops at the first zero byte. Bytes that are all 0xFF mean unset and give nullopt, but a
// lone 0xFF inside text is kept as a raw byte. Empty input gives an empty string.
TEST(HeaderToContainerHelpers, ReadFixedText) {
    const struct {
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF}, std::nullopt},
        {{'a', 'b', 0, 'c'}, "ab"},
        {{'a', 'b', 'c'}, "abc"},
        {{'a', 0xFF, 'c'}, std::string("a\xFF" "c")},
        {{0, 0xFF}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(readFixedText(c.bytes), c.text);
}

// Hex digits are uppercase, two per byte. splitAtAny splits at any character of its set and drops
// empty pieces. underscoreBlanks replaces every space, including a trailing one.
TEST(HeaderToContainerHelpers, TextHelpers) {
    const uint8_t bytes[] = {0x00, 0x1F, 0xAB, 0xFF};
    EXPECT_EQ(hexDigits(bytes), "001FABFF");
    EXPECT_EQ(hexDigits({}), "");
    EXPECT_EQ(splitAtAny(";;a;bc;;d;", ";"), (std::vector<std::string>{"a", "bc", "d"}));
    EXPECT_EQ(splitAtAny(" \t ", " \t"), std::vector<std::string>{});
    EXPECT_EQ(splitAtAny("zeiss\tMaster  Prime", " \t"), (std::vector<std::string>{"zeiss", "Master", "Prime"}));
    EXPECT_EQ(underscoreBlanks("Tarvo JV R "), "Tarvo_JV_R_");
}

TEST(HeaderToContainerHelpers, Bcd) {
    EXPECT_EQ(bcd2ToInt(0x59), 59);
    EXPECT_EQ(bcd4ToInt(0x2024), 2024);
    const struct {
        int32_t value;
        uint8_t two;
        uint16_t four;
    } cases[] = {{0, 0x00, 0x0000}, {7, 0x07, 0x0007}, {99, 0x99, 0x0099}, {100, 0xFF, 0x0100},
                 {2024, 0xFF, 0x2024}, {9999, 0xFF, 0x9999}, {10000, 0xFF, 0xFFFF}, {-1, 0xFF, 0xFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(intToBcd2(c.value), c.two) << c.value;
        EXPECT_EQ(intToBcd4(c.value), c.four) << c.value;
    }
}

// Codes are rates in thousandths of a frame per second. Codes within 2 of 23976 map to 24000/1001,
// but 23979 maps to itself over 1000. Both 88910 and 89910 map to 90000/1001. In reverse, only the
// exact pairs listed give a code: 25/1 gives 0xFFFFFFFF even though 25000/1000 is the same rate.
TEST(HeaderToContainerHelpers, FrameRateCodes) {
    const struct {
        uint32_t code;
        int32_t numerator;
        uint32_t denominator;
    } toRational[] = {
        {23976, 24000, 1001}, {23974, 24000, 1001}, {23978, 24000, 1001}, {23979, 23979, 1000},
        {25000, 25000, 1000}, {29970, 30000, 1001}, {47952, 48000, 1001}, {59940, 60000, 1001},
        {88910, 90000, 1001}, {89910, 90000, 1001}, {119880, 120000, 1001}, {0, 0, 1000},
    };
    for (const auto& c : toRational) {
        Kmc::Rational r = frameRateCodeToRational(c.code);
        EXPECT_EQ(r.numerator, c.numerator) << c.code;
        EXPECT_EQ(r.denominator, c.denominator) << c.code;
    }
    const struct {
        Kmc::Rational rate;
        uint32_t code;
    } toCode[] = {
        {{24000, 1001}, 23976}, {{30000, 1001}, 29970}, {{48000, 1001}, 47952}, {{60000, 1001}, 59940},
        {{90000, 1001}, 89910}, {{120000, 1001}, 119880}, {{25000, 1000}, 25000}, {{25, 1}, 0xFFFFFFFF},
        {{50000, 1001}, 0xFFFFFFFF}, {{-1000, 1000}, 0xFFFFFFFF},
    };
    for (const auto& c : toCode) EXPECT_EQ(rationalToFrameRateCode(c.rate), c.code) << c.rate.numerator;
}

// The text splits at ';' into make, serial and firmware. The model is SIM2 when SIM2 is the
// firmware's second dot field, and Outboard when another field comes before it. If fields are
// missing, only the make is kept. A make the parser doesn't recognize empties every part.
TEST(HeaderToContainerHelpers, RecorderType) {
    const struct {
        const char* text;
        RecorderType want;
    } cases[] = {
        {"Codex Digital;1234;5.SIM2.7", {"Codex Digital", "SIM2", "1234", "5.SIM2.7"}},
        {"Codex Digital;1234;5.1.SIM2.7", {"Codex Digital", "Outboard", "1234", "5.1.SIM2.7"}},
        {"Codex Digital;1234;5", {"Codex Digital", "", "1234", "5"}},
        {"Codex Digital;1234", {"Codex Digital", "", "", ""}},
        {"Other;1;2", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        RecorderType r = parseRecorderType(c.text);
        EXPECT_EQ(r.make, c.want.make) << c.text;
        EXPECT_EQ(r.model, c.want.model) << c.text;
        EXPECT_EQ(r.serialNumber, c.want.serialNumber) << c.text;
        EXPECT_EQ(r.firmwareVersion, c.want.firmwareVersion) << c.text;
    }
}

// The bytes are BCD day, month, year low, year high, frames, seconds, minutes and hours. So 07,
// 03, 24, 20 is 2024-03-07; 11 is frame 11; and 02, 05, 09 is 09:05:02.
TEST(HeaderToContainerHelpers, DateTime) {
    const uint8_t bytes[8] = {0x07, 0x03, 0x24, 0x20, 0x11, 0x02, 0x05, 0x09};
    BcdDateTime d = decodeBcdDateTime(std::span<const uint8_t, 8>(bytes));
    EXPECT_EQ(d.frames, 11);
    std::ostringstream out;
    writeDateTime(out, d);
    EXPECT_EQ(out.str(), "2024-03-07 09:05:02");
}

// The adopted neutral is always the white point of the chosen primaries, and only code 3 sets the
// ACES flag.
TEST(HeaderToContainer, ColorSpaces) {
    const struct {
        unsigned code;
        Kmc::Chromaticities primaries;
        bool aces;
    } cases[] = {
        {0, Kmc::Chromaticities::rec709Preset(), false},
        {3, Kmc::Chromaticities::aces(), true},
        {5, Kmc::Chromaticities::kwg(), false},
        {8, Kmc::Chromaticities::kwg(), false},
    };
    for (const auto& c : cases) {
        Converted out = convert(zeroHeader(), c.code);
        EXPECT_FALSE(out.result.isError) << out.result.text;
        ASSERT_TRUE(out.container.chromaticities.present);
        EXPECT_EQ(out.container.chromaticities.value, c.primaries);
        EXPECT_EQ(out.container.adoptedNeutral, (Kmc::Field<Kmc::Vec2>{c.primaries.white(), true}));
        EXPECT_EQ(out.container.acesImageContainerFlag.present, c.aces);
    }
    EXPECT_EQ(Kmc::Chromaticities::rec709Preset().white(), Kmc::Vec2(0.3127f, 0.329f));

    // An unknown colour space is fatal with code 100 before anything is written, so the container
    // stays default-constructed.
    Converted bad = convert(zeroHeader(), 7);
    EXPECT_TRUE(bad.result.isError);
    EXPECT_EQ(bad.result.code, 100);
    EXPECT_EQ(bad.result.text, "Unknown colorspace value in KELMRAW header; enumeration value is `7'");
    EXPECT_EQ(bad.container, Container());
}

// With colour space 9, the primaries come from camera type (offset 356), ND code (904) and
// white-balance Kelvin (92). A nullptr entry marks a pair with no data set. Type 0 and all-ones
// fall back to the type 2 set.
TEST(HeaderToContainer, CameraNativePrimariesFollowCameraTypeAndNdFilter) {
    const struct {
        uint32_t type;
        uint16_t nd;
        const ColorCalcDataSet* set;
    } cases[] = {
        {2, 1, &cctDataType2Nd1},  {2, 0, &cctDataType2},     {2, 7, &cctDataType2},     {3, 9, &cctDataType4},
        {4, 0, &cctDataType4},     {5, 2, &cctDataType4Nd2},  {4, 3, &cctDataType4Nd3},  {5, 4, &cctDataType4Nd4},
        {4, 1, nullptr},           {5, 5, nullptr},           {8, 0, &cctDataType8},     {9, 2, &cctDataType8Nd2},
        {8, 3, &cctDataType8Nd3},  {9, 5, &cctDataType8Nd5},  {8, 1, nullptr},           {9, 4, nullptr},
        {0, 3, &cctDataType2},     {0xFFFFFFFF, 0xFFFF, &cctDataType2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " nd " << c.nd);
        // 4300 K is written at offset 92 so that the expected values below can be computed at the
        // same temperature.
        Converted out = convert(zeroHeader().u32(356, c.type).u16(904, c.nd).u32(92, 4300), 9);
        EXPECT_TRUE(out.container.make.present);  // the conversion went on
        if (c.set == nullptr) {
            // A missing data set is a code 0 problem: the conversion still fills make, but the
            // chromaticities and neutral stay absent.
            EXPECT_TRUE(out.result.isError);
            EXPECT_EQ(out.result.code, 0);
            EXPECT_EQ(out.result.text, "calcMatrix: No data set");
            EXPECT_FALSE(out.container.chromaticities.present);
            EXPECT_FALSE(out.container.adoptedNeutral.present);
            continue;
        }
        EXPECT_FALSE(out.result.isError) << out.result.text;
        ColorCalc calc;
        calc.setDataSet(c.set);
        double xy[8];
        // The expected values come from a separate ColorCalc at the same temperature, so the
        // comparison can be exact. xy holds the red, green, blue and white pairs in that order.
        ASSERT_FALSE(calc.calcChromaticities(4300.0, xy).isError);
        const Kmc::Chromaticities& got = out.container.chromaticities.value;
        ASSERT_TRUE(out.container.chromaticities.present);
        const Kmc::Vec2 pairs[4] = {got.red(), got.green(), got.blue(), got.white()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pairs[i].x, static_cast<float>(xy[2 * i]));
            EXPECT_EQ(pairs[i].y, static_cast<float>(xy[2 * i + 1]));
        }
        // The adopted neutral is the fixed 0.3127, 0.329 pair, not the computed white.
        EXPECT_EQ(out.container.adoptedNeutral.value, Kmc::Vec2(0.3127f, 0.329f));
    }
}

// One change to the zeroed header and what the container then holds.
struct Case {
    const char* name;
    // Writes values into a zeroed header before conversion.
    std::function<void(HeaderBuilder&)> change;
    std::function<void(const Converted&)> check;
};

void expectSuccess(const Converted& out) { EXPECT_FALSE(out.result.isError) << out.result.text; }

// A nonzero code means later conversion steps were skipped.
void expectFatal(const Converted& out, int32_t code, const std::string& text) {
    EXPECT_TRUE(out.result.isError);
    EXPECT_EQ(out.result.code, code);
    EXPECT_EQ(out.result.text, text);
}

// Code 0 with isError marks a reported problem after which conversion goes on.
void expectNonFatal(const Converted& out, const std::string& text) { expectFatal(out, 0, text); }

// Each case starts from its own fresh zeroed header, so no change leaks into another case.
const Case kCases[] = {
    {"model from serial number",
     [](HeaderBuilder& b) { b.fill(760, 20, 0xFF).u32(356, 2).u32(368, 6950).bytes(372, std::vector<uint8_t>{'D', 'C', 'B', 'A'}); },
     [](const Converted& out) {
         expectSuccess(out);
         // The model text at 760 is all 0xFF, so the model is derived from camera type 2 and
         // serial 6950. The identifier joins KELM-, the model with underscores for blanks, and
         // -SN_ with the bytes at 372 read last to first, so D, C, B, A gives ABCD.
         EXPECT_EQ(out.container.model.value, "Tarvo JV R");
         EXPECT_EQ(out.container.cameraIdentifier.value, "KELM-Tarvo_JV_R-SN_ABCD");
         EXPECT_EQ(out.container.bodySerialNumber.value, "6950");
     }},
    {"serial number outside every range",
     [](HeaderBuilder& b) { b.fill(760, 20, 0xFF).u32(356, 2).u32(368, 6000); },
     [](const Converted& out) {
         // Serial 6000 falls in no range for type 2, so neither the model nor the identifier is
         // set.
         EXPECT_FALSE(out.container.model.present);
         EXPECT_FALSE(out.container.cameraIdentifier.present);
     }},
    {"old camera types", [](HeaderBuilder& b) { b.fill(760, 20, 0xFF).u32(356, 1); },
     [](const Converted& out) { EXPECT_EQ(out.container.model.value, "Q-47"); }},
    {"model text wins",
     [](HeaderBuilder& b) { b.text(760, 20, "TARVO Duvo").u32(356, 2).u32(368, 6950).u32(372, 0x41424300); },
     [](const Converted& out) {
         // Model text that is present overrides the serial-number lookup and is also used in the
         // identifier.
         EXPECT_EQ(out.container.model.value, "TARVO Duvo");
         EXPECT_EQ(out.container.cameraIdentifier.value, "KELM-TARVO_Duvo-SN_ABC");
     }},
    {"camera label", [](HeaderBuilder& b) { b.u32(376, 'A'); },
     [](const Converted& out) { EXPECT_EQ(out.container.cameraLabel.value, "A"); }},
    {"unset camera label", [](HeaderBuilder& b) { b.u8(376, 0xFF); },
     [](const Converted& out) { EXPECT_FALSE(out.container.cameraLabel.present); }},
    {"frame rates", [](HeaderBuilder& b) { b.u32(416, 23976).u32(420, 23976); },
     [](const Converted& out) {
         // Offset 416 holds the capture-rate code and 420 the timecode-rate code, and both use
         // thousandths.
         EXPECT_EQ(out.container.videoCaptureRate.value.numerator, 24000);
         EXPECT_EQ(out.container.videoCaptureRate.value.denominator, 1001u);
         EXPECT_EQ(out.container.timecodeRate.value, 24);
     }},
    {"integral rate", [](HeaderBuilder& b) { b.u32(416, 25000).u32(420, 23500); },
     [](const Converted& out) {
         EXPECT_EQ(out.container.videoCaptureRate.value.numerator, 25000);
         EXPECT_EQ(out.container.videoCaptureRate.value.denominator, 1000u);
         EXPECT_EQ(out.container.timecodeRate.value, 24);  // 23.5 rounds away from zero
     }},
    {"capture date",
     [](HeaderBuilder& b) { b.bytes(380, std::vector<uint8_t>{0x07, 0x03, 0x24, 0x20, 0x00, 0x02, 0x05, 0x09}); },
     [](const Converted& out) { EXPECT_EQ(out.container.capDate.value, "2024-03-07 09:05:02"); }},
    {"unset capture time", [](HeaderBuilder& b) { b.u32(380, 0x20240307).u32(384, 0xFFFFFFFF); },
     [](const Converted& out) { EXPECT_FALSE(out.container.capDate.present); }},
    {"zone west of UTC", [](HeaderBuilder& b) { b.u32(388, 0x80000330).u32(392, 0); },
     [](const Converted& out) {
         // The low bytes are BCD hours and minutes, so 0330 is 3.5 h = 12600 s. A top byte of 0x80
         // or 0x08 makes the offset negative.
         EXPECT_EQ(out.container.utcOffset.value, -12600.0f);
         EXPECT_EQ(out.container.dst.value, 0.0f);
     }},
    {"zone west of UTC with the sign byte 8", [](HeaderBuilder& b) { b.u32(388, 0x08000330).u32(392, 0); },
     [](const Converted& out) { EXPECT_EQ(out.container.utcOffset.value, -12600.0f); }},
    {"zone east of UTC with daylight saving", [](HeaderBuilder& b) { b.u32(388, 0x00000530).u32(392, 0x0100); },
     [](const Converted& out) {
         // The daylight-saving value is added to the offset: 5:30 is 19800 s, and adding 3600
         // gives 23400.
         EXPECT_EQ(out.container.utcOffset.value, 23400.0f);
         EXPECT_EQ(out.container.dst.value, 3600.0f);
     }},
    {"zone west of UTC with daylight saving", [](HeaderBuilder& b) { b.u32(388, 0x80000500).u32(392, 0x0100); },
     [](const Converted& out) { EXPECT_EQ(out.container.utcOffset.value, -14400.0f); }},
    {"unset daylight saving", [](HeaderBuilder& b) { b.u32(388, 0x0200).u32(392, 0xFFFFFFFF); },
     [](const Converted& out) {
         // An all-ones daylight-saving word leaves both the offset and the daylight-saving value
         // absent.
         EXPECT_FALSE(out.container.utcOffset.present);
         EXPECT_FALSE(out.container.dst.present);
     }},
    {"iris", [](HeaderBuilder& b) { b.s32(900, 5000); },
     [](const Converted& out) {
         // Offset 900 holds the iris in thousandths, so 5000 gives 5.0.
         EXPECT_EQ(out.container.lensLinearIris.value, 5.0f);
         EXPECT_EQ(out.container.aperture.value, 4.0f);
     }},
    {"iris below T0.7", [](HeaderBuilder& b) { b.s32(900, -500); },
     [](const Converted& out) { EXPECT_EQ(out.container.lensLinearIris.value, -0.5f); }},
    {"closed iris", [](HeaderBuilder& b) { b.s32(900, -2); },
     [](const Converted& out) {
         // -2 and -3 leave the aperture absent, and -2 also removes the linear iris; -1 is the
         // unset value.
         EXPECT_FALSE(out.container.lensLinearIris.present);
         EXPECT_FALSE(out.container.aperture.present);
     }},
    {"nearly closed iris", [](HeaderBuilder& b) { b.s32(900, -3); },
     [](const Converted& out) { EXPECT_FALSE(out.container.aperture.present); }},
    {"unset iris", [](HeaderBuilder& b) { b.s32(900, -1); },
     [](const Converted& out) { EXPECT_FALSE(out.container.aperture.present); }},
    {"clip tags",
     [](HeaderBuilder& b) { b.text(1432, 256, "Operator: cam1 ;Location:Set 4;;x;UserInfo2:u"); },
     [](const Converted& out) {
         // The comment keeps the whole text. Keyed pieces are trimmed, pieces without a known key
         // are skipped, and a key that is not in the text stays absent.
         EXPECT_EQ(out.container.comment.value, "Operator: cam1 ;Location:Set 4;;x;UserInfo2:u");
         EXPECT_EQ(out.container.cameraOperator.value, "cam1");
         EXPECT_EQ(out.container.location.value, "Set 4");
         EXPECT_FALSE(out.container.userInfo1.present);
         EXPECT_EQ(out.container.userInfo2.value, "u");
     }},
    {"image windows", [](HeaderBuilder& b) { b.u32(20, 1920).u32(24, 1080); },
     [](const Converted& out) {
         // The windows are inclusive boxes, so a width of 1920 ends at 1919.
         const Kmc::Box want(Kmc::Vec2(0, 0), Kmc::Vec2(1919, 1079));
         EXPECT_EQ(out.container.dataWindow.value, want);
         EXPECT_EQ(out.container.displayWindow.value, want);
     }},
    {"focus in metres", [](HeaderBuilder& b) { b.u32(884, 1).u32(888, 2500).u32(892, 50000); },
     [](const Converted& out) {
         // Unit 1 is metric. The distance at 888 is in millimetres and is scaled by 0.001, and the
         // focal length at 892 is in thousandths, so 50000 gives 50.
         EXPECT_EQ(out.container.unitPref.value, "Metric");
         EXPECT_EQ(out.container.subjectDistance.value, 2500 * 0.001f);
         EXPECT_EQ(out.container.focalLength.value, 50.0f);
     }},
    {"focus at infinity in inches", [](HeaderBuilder& b) { b.u32(884, 0).u32(888, 0xFFFFFFFF); },
     [](const Converted& out) {
         EXPECT_EQ(out.container.unitPref.value, "Imperial");
         // An all-ones distance means infinity, and a focal length of zero is left absent.
         EXPECT_EQ(out.container.subjectDistance.value, std::numeric_limits<float>::infinity());
         EXPECT_FALSE(out.container.focalLength.present);
     }},
    {"southern latitude, eastern longitude",
     [](HeaderBuilder& b) { b.u32(1084, 0).u32(1088, 335000000).u32(1092, 1).u32(1096, 1512000000); },
     [](const Converted& out) {
         // A flag of 0 at 1084 means south and 1 at 1092 means east. The values are in units of
         // 1e-7 degrees, so 335000000 gives 33.5.
         EXPECT_EQ(out.container.latitude.value, -33.5f);
         EXPECT_EQ(out.container.longitude.value, 151.2f);
     }},
    {"lens make", [](HeaderBuilder& b) { b.text(920, 32, "zeiss\tMaster  Prime 50"); },
     [](const Converted& out) {
         // The first word becomes the make only for some words. The remaining words join with
         // single spaces, so the tab and double space collapse.
         EXPECT_EQ(out.container.lensType.value, "zeiss\tMaster  Prime 50");
         EXPECT_EQ(out.container.lensMake.value, "zeiss");
         EXPECT_EQ(out.container.lensModel.value, "Master Prime 50");
     }},
    {"lens without make", [](HeaderBuilder& b) { b.text(920, 32, "Ultra Prime 32"); },
     [](const Converted& out) {
         EXPECT_FALSE(out.container.lensMake.present);
         EXPECT_EQ(out.container.lensModel.value, "Ultra Prime 32");
     }},
    {"lens of one word", [](HeaderBuilder& b) { b.text(920, 32, "Cooke"); },
     [](const Converted& out) {
         EXPECT_FALSE(out.container.lensMake.present);
         EXPECT_EQ(out.container.lensModel.value, "Cooke");
     }},
    {"empty lens text", [](HeaderBuilder&) {},
     [](const Converted& out) {
         // An empty lens text is present as lens type but gives no model.
         EXPECT_EQ(out.container.lensType, (Kmc::Text{"", true}));
         EXPECT_FALSE(out.container.lensModel.present);
     }},
    {"credits",
     [](HeaderBuilder& b) { b.text(1400, 32, "Company").text(1304, 32, "Director").text(1336, 32, "Camera"); },
     [](const Converted& out) {
         // The text at 1304 does not fill production.
         EXPECT_EQ(out.container.owner.value, "Company");
         EXPECT_EQ(out.container.creator.value, "Camera");
         EXPECT_FALSE(out.container.production.present);
     }},
    {"recorder and storage",
     [](HeaderBuilder& b) { b.text(676, 32, "Codex Digital;77;4.SIM2.1").u32(616, 0xDEADBEEF).u32(620, 0x12); },
     [](const Converted& out) {
         EXPECT_EQ(out.container.recorderMake.value, "Codex Digital");
         EXPECT_EQ(out.container.recorderModel.value, "SIM2");
         EXPECT_EQ(out.container.recorderSerialNumber.value, "77");
         // The storage serial is 16 hex digits, with the word at 620 printed before the word at
         // 616.
         EXPECT_EQ(out.container.storageSerialNumber.value, "00000012DEADBEEF");
     }},
    {"timecode", [](HeaderBuilder& b) { b.u32(424, 0x10203004).u32(428, 77).u32(432, 0x80000000u | 29970).u32(436, 5); },
     [](const Converted& out) {
         // The four words at 424..436 form the record. The word at 428 is also the image counter,
         // and 29970 with the high bit set gives a time base of 29.97.
         EXPECT_EQ(out.container.timecode.value, (Kmc::TimecodeRecord{0x10203004, 77, 0x80000000u | 29970, 5}));
         EXPECT_EQ(out.container.imageCounter.value, 77);
         EXPECT_EQ(out.container.timeBase.value, 29.97f);
     }},
    {"UUID beginning with a zero byte",
     [](HeaderBuilder& b) {
         b.bytes(720, std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                                           0xCC, 0xDD, 0xEE, 0xFF});
     },
     [](const Converted& out) { EXPECT_EQ(out.container.kelmUuid.value, "00112233-4455-6677-8899-AABBCCDDEEFF"); }},
    {"unset UUID", [](HeaderBuilder& b) { b.fill(720, 16, 0xFF); },
     [](const Converted& out) { EXPECT_FALSE(out.container.kelmUuid.present); }},
    {"white balance", [](HeaderBuilder& b) { b.u32(92, 5600).f32(96, -3.7f).f32(100, 1.5f).f32(108, 2.0f); },
     [](const Converted& out) {
         // The tint float is truncated toward zero, so -3.7 becomes -3. The factors come from 100
         // and 108, and 104 is zero here.
         EXPECT_EQ(out.container.wbKelvin.value, 5600);
         EXPECT_EQ(out.container.wbTintCc.value, -3);
         EXPECT_EQ(out.container.wbFactor.value, Kmc::Vec3(1.5f, 0.0f, 2.0f));
     }},
    {"unset tint", [](HeaderBuilder& b) { b.u32(96, 0xFFFFFFFF); },
     [](const Converted& out) { EXPECT_FALSE(out.container.wbTintCc.present); }},
    {"matrix offsets unset", [](HeaderBuilder& b) { b.f32(128, 1.25f).u32(140, 0xFFFFFFFF); },
     [](const Converted& out) {
         // An all-ones offset at 140 removes only that offset.
         EXPECT_EQ(out.container.matrixRFromR.value, 1.25f);
         EXPECT_FALSE(out.container.matrixROffset.present);
     }},
    {"matrix coefficient unset", [](HeaderBuilder& b) { b.u32(164, 0xFFFFFFFF).f32(156, 0.5f); },
     [](const Converted& out) {
         // An all-ones word at 164 removes matrixRFromR even though that value lies at 128, while
         // the offset at 156 stays present.
         EXPECT_FALSE(out.container.matrixRFromR.present);
         EXPECT_EQ(out.container.matrixGOffset.value, 0.5f);
     }},
    {"unset target colour space", [](HeaderBuilder& b) { b.u32(188, 0xFFFFFFFF); },
     [](const Converted& out) {
         // An unset target colour space is not an error, and the later steps still run.
         expectSuccess(out);
         EXPECT_FALSE(out.container.colorGamma.present);
         EXPECT_TRUE(out.container.imageOrient.present);  // the steps after it ran
     }},
    {"target colour space 2020", [](HeaderBuilder& b) { b.u32(188, 0x30323032); },
     [](const Converted& out) { EXPECT_EQ(out.container.colorGamma.value, "REC-2020"); }},
    {"unknown target colour space", [](HeaderBuilder& b) { b.u32(188, 9); },
     [](const Converted& out) {
         // An unknown target colour space is fatal with code 500. White balance was written before
         // it, but sharpness, which comes after, was not.
         expectFatal(out, 500, "Unknown target colorspace value in KELMRAW header; enumeration value is `9'");
         EXPECT_FALSE(out.container.sharpness.present);
         EXPECT_TRUE(out.container.wbKelvin.present);
     }},
    {"unknown flip", [](HeaderBuilder& b) { b.u32(200, 2).u32(2520, 1).u32(2516, 3); },
     [](const Converted& out) {
         // An unknown flip at 200 is a code 0 problem, so noise reduction is still read.
         expectNonFatal(out, "Unknown flip/flop value in KELMRAW header; enumeration value is `2'");
         EXPECT_FALSE(out.container.imageOrient.present);
         EXPECT_EQ(out.container.noiseReductionMode.value, "KNR-3");
     }},
    {"look None", [](HeaderBuilder& b) { b.text(204, 32, "None").u32(236, 77).f32(256, 1.0f).u32(304, 99); },
     [](const Converted& out) {
         // A look file named None turns the other look fields into fixed texts and skips the
         // values, so 77, 1.0 and 99 are ignored.
         expectSuccess(out);
         EXPECT_EQ(out.container.lookLutMode.value, "No Look LUT");
         EXPECT_EQ(out.container.lookCdlMode.value, "No Look");
         EXPECT_EQ(out.container.lookLiveGrading.value, "Unchanged");
         EXPECT_FALSE(out.container.lookFileName.present);
         EXPECT_FALSE(out.container.lookCdlSlope.present);
     }},
    {"look with CDL",
     [](HeaderBuilder& b) {
         b.text(204, 32, "Day").u32(236, 2).f32(252, 0.9f).f32(256, 1.1f).f32(284, 0.7f).u32(292, 0xFFFFFFFF)
             .u32(304, 0x01000000).u32(248, 0x05000000);
     },
     [](const Converted& out) {
         // Saturation is at 252, the slope starts at 256, and 284 is the second power component.
         // The all-ones word at 292 removes the print light.
         expectSuccess(out);
         EXPECT_EQ(out.container.lookFileName.value, "Day");
         EXPECT_EQ(out.container.lookLutMode.value, "3D Look LUT");
         EXPECT_EQ(out.container.lookSaturation.value, 0.9f);
         EXPECT_EQ(out.container.lookCdlSlope.value, Kmc::Vec3(1.1f, 0, 0));
         EXPECT_EQ(out.container.lookCdlPower.value, Kmc::Vec3(0, 0.7f, 0));
         EXPECT_FALSE(out.container.lookPrintLight.present);
         EXPECT_EQ(out.container.lookCdlMode.value, "Tarvo Look Video");
         EXPECT_EQ(out.container.lookLiveGrading.value, "CDL+AUX Changed");
     }},
    {"live grading without known bits", [](HeaderBuilder& b) { b.text(204, 32, "Day").u32(248, 1); },
     [](const Converted& out) { EXPECT_EQ(out.container.lookLiveGrading.value, "Changed"); }},
    {"unknown look LUT mode", [](HeaderBuilder& b) { b.text(204, 32, "Day").u32(236, 5); },
     [](const Converted& out) {
         // An unknown LUT mode is fatal with code 700. The file name read before it is kept, and
         // the Bayer order is never reached.
         expectFatal(out, 700, "Unknown Look LUT type in KELMRAW header; enumeration value is `5'");
         EXPECT_EQ(out.container.lookFileName.value, "Day");
         EXPECT_FALSE(out.container.bayerColorOrder.present);
     }},
    {"unknown CDL mode", [](HeaderBuilder& b) { b.text(204, 32, "Day").u32(304, 4); },
     [](const Converted& out) {
         expectFatal(out, 800, "Unknown CDL application mode in KELMRAW header; enumeration value is `4'");
     }},
    {"Bayer order", [](HeaderBuilder& b) { b.u32(316, 0x52474742); },
     [](const Converted& out) { EXPECT_EQ(out.container.bayerColorOrder.value, "RGGB"); }},
    {"Bayer order as digits", [](HeaderBuilder& b) { b.u32(316, 0x7C303136); },
     [](const Converted& out) { EXPECT_EQ(out.container.bayerColorOrder.value, "GRBG"); }},
    {"unset Bayer order", [](HeaderBuilder& b) { b.u32(316, 0xFFFFFFFF); },
     [](const Converted& out) {
         // An unset Bayer order is skipped without error, while value 5 is fatal with code 1400; a
         // zero word gives GRBG.
         expectSuccess(out);
         EXPECT_FALSE(out.container.bayerColorOrder.present);
     }},
    {"unknown Bayer order", [](HeaderBuilder& b) { b.u32(316, 5); },
     [](const Converted& out) {
         expectFatal(out, 1400, "Unknown Bayer color order in KELMRAW header; enumeration value is `5'");
     }},
    {"camera flags", [](HeaderBuilder& b) { b.u32(708, 3).u32(400, 172800).text(760, 20, "TARVO Ostrel JV"); },
     [](const Converted& out) {
         // Both low bits at 708 are set. The shutter angle at 400 is in thousandths of a degree,
         // so 172800 gives 172.8.
         EXPECT_EQ(out.container.variframe.value, 1);
         EXPECT_EQ(out.container.mirrorShutterOn.value, 1);
         EXPECT_EQ(out.container.shutterAngle.value, 172.8f);
     }},
    {"mirror shutter only on mirror shutter cameras", [](HeaderBuilder& b) { b.u32(708, 1).text(760, 20, "TARVO"); },
     [](const Converted& out) { EXPECT_FALSE(out.container.mirrorShutterOn.present); }},
    {"mirror shutter by product", [](HeaderBuilder& b) { b.u32(708, 1).u16(780, 4).u16(782, 8); },
     [](const Converted& out) { EXPECT_EQ(out.container.mirrorShutterOn.value, 1); }},
    {"SMPTE UMID", [](HeaderBuilder& b) { b.u8(636, 0x06).u8(667, 0xAB); },
     [](const Converted& out) {
         // The 32 bytes from 636 to 667 are written as 64 hex digits.
         EXPECT_EQ(out.container.smpteUuid.value, "06" + std::string(60, '0') + "AB");
     }},
    {"ND filter on a mirror shutter camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Ostrel").u16(904, 1).u16(906, 1400); },
     [](const Converted& out) {
         // ND data is read only when the section size at 880 is large enough: 200 reads it and 24
         // skips it. Type 1 on this model names ND 1.4, and 1400 thousandths gives a density of
         // 1.4.
         EXPECT_EQ(out.container.ndFilterType.value, "ND 1.4 Rev A");
         EXPECT_EQ(out.container.ndFilterDensity.value, 1.4f);
     }},
    {"unknown ND filter on a mirror shutter camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Ostrel").u16(904, 2).u16(906, 600); },
     [](const Converted& out) {
         // Unknown filter types are fatal, with code 900 on this model and 1000 on both compact
         // models. The compact and QZ models accept different type codes.
         expectFatal(out, 900, "Unknown TARVO Ostrel ND filter type in KELMRAW header; enumeration value is `2'");
     }},
    {"ND filter on the compact camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Duvo").u16(904, 4).u16(906, 2100); },
     [](const Converted& out) { EXPECT_EQ(out.container.ndFilterType.value, "ND 2.1 Rev A"); }},
    {"unknown ND filter on the compact camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Duvo").u16(904, 5).u16(906, 1800); },
     [](const Converted& out) {
         expectFatal(out, 1000, "Unknown TARVO Duvo filter type in KELMRAW header; enumeration value is `5'");
     }},
    {"ND filter on the compact QZ camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Duvo QZ").u16(904, 5).u16(906, 1800); },
     [](const Converted& out) { EXPECT_EQ(out.container.ndFilterType.value, "ND 1.8 Rev A"); }},
    {"unknown ND filter on the compact QZ camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "TARVO Duvo QZ").u16(904, 4).u16(906, 1800); },
     [](const Converted& out) {
         expectFatal(out, 1000, "Unknown TARVO Duvo QZ filter type in KELMRAW header; enumeration value is `4'");
     }},
    {"ND filter of another camera",
     [](HeaderBuilder& b) { b.u32(880, 200).text(760, 20, "Other").u16(904, 9).u16(906, 900); },
     [](const Converted& out) {
         // Another model gets no filter type but still gets the density.
         EXPECT_FALSE(out.container.ndFilterType.present);
         EXPECT_EQ(out.container.ndFilterDensity.value, 0.9f);
     }},
    {"short lens section skips the ND filter",
     [](HeaderBuilder& b) { b.u32(880, 24).text(760, 20, "TARVO Ostrel").u16(904, 9).u16(906, 900); },
     [](const Converted& out) {
         expectSuccess(out);
         EXPECT_FALSE(out.container.ndFilterDensity.present);
     }},
    {"lens encoders",
     [](HeaderBuilder& b) {
         b.u8(988, 1).u8(989, 3).u16(952, 100).u16(954, 200).u16(966, 900).u16(956, 0xFFFF).u16(960, 7).u8(990, 7)
             .fill(976, 12, 0xFF).u16(986, 40);
     },
     [](const Converted& out) {
         const Container& c = out.container;
         // The limit bytes at 976..987 are all 0xFF except 986. The 0xFFFF values at 956 and 966
         // show that each raw value is absent when unset, while a maximum keeps 0xFFFF.
         EXPECT_EQ(c.wqnLagType.value, "CONSTANT");
         EXPECT_EQ(c.wqnLagValue.value, 3);
         EXPECT_EQ(c.wqnEncFocusRaw.value, 100);
         EXPECT_EQ(c.wqnEncFocusMax.value, 900);
         EXPECT_FALSE(c.wqnEncZoomRaw.present);
         EXPECT_EQ(c.wqnEncIrisRaw.value, 7);
         EXPECT_EQ(c.encLagTypeRaw.value, "UNKNOWN");
         EXPECT_EQ(c.zvmEncFocusRaw.value, 200);
         EXPECT_EQ(c.zvmEncFocusMax.value, 0xFFFF);
         EXPECT_FALSE(c.zvmEncZoomRaw.present);
         EXPECT_EQ(c.zvmEncIrisMax.value, 40);
     }},
    {"lens motors without limits", [](HeaderBuilder& b) { b.u8(990, 0).fill(976, 12, 0xFF); },
     [](const Converted& out) { EXPECT_FALSE(out.container.encLagTypeRaw.present); }},
    {"camera angles", [](HeaderBuilder& b) { b.u32(1112, 0xABCDFF83).u32(1116, 25).u32(1120, 0xFFFFFFFF); },
     [](const Converted& out) {
         // Only the low 16 bits are read as a signed value in tenths: 0xFF83 is -125, so -12.5.
         EXPECT_EQ(out.container.pan.value, -12.5f);
         EXPECT_EQ(out.container.tilt.value, 2.5f);
         EXPECT_FALSE(out.container.roll.present);
     }},
    {"stereo partner", [](HeaderBuilder& b) { b.u32(1124, 1).u32(1128, 2).u32(1132, 0x43414D31); },
     [](const Converted& out) {
         // 1124 selects master or slave, and 1128 selects the eye or channel setup; the partner
         // name at 1132 is kept as raw bytes.
         EXPECT_EQ(out.container.masterSlave.value, "MASTER");
         EXPECT_EQ(out.container.eyeIndex.value, "RIGHT");
         EXPECT_EQ(out.container.multicamPartner.value, "CAM1");
     }},
    {"partner bytes are kept", [](HeaderBuilder& b) { b.u32(1128, 1).u32(1132, 0xC3FF4100); },
     [](const Converted& out) { EXPECT_EQ(out.container.multicamPartner.value, "\xC3\xFF" "A"); }},
    {"single camera has no partner", [](HeaderBuilder& b) { b.u32(1128, 0).u32(1132, 0x43414D31); },
     [](const Converted& out) { EXPECT_FALSE(out.container.multicamPartner.present); }},
    {"unknown master and channel setups", [](HeaderBuilder& b) { b.u32(1124, 3).u32(1128, 4); },
     [](const Converted& out) {
         // With both values unknown, neither field is set, and the result carries the
         // channel-setup message.
         expectNonFatal(out, "Unknown channel setup configuration in KELMRAW header; enumeration value is `4'");
         EXPECT_FALSE(out.container.masterSlave.present);
         EXPECT_FALSE(out.container.eyeIndex.present);
     }},
    {"clip texts", [](HeaderBuilder& b) { b.text(1688, 24, "NONE").text(1280, 16, "12A").u32(1268, 7); },
     [](const Converted& out) {
         // A clip name of NONE becomes None, and a value of 7 at 1268 gives circleTake 0.
         EXPECT_EQ(out.container.cameraClipName.value, "None");
         EXPECT_EQ(out.container.sceneName.value, "12A");
         EXPECT_EQ(out.container.circleTake.value, 0);
     }},
    {"frame lines",
     [](HeaderBuilder& b) {
         b.u32(2192, 2).text(2196, 32, "Wide").u16(2228, 10).u16(2238, 5);
         b.u32(2240, 1).text(2244, 32, "Half").u16(2276, 0xFFFF);
         b.text(2160, 32, "second.xml").u32(2336, 3).text(2340, 32, "Ignored");
     },
     [](const Converted& out) {
         const Container& c = out.container;
         // Rectangle A of set 1 starts at 2192 and B at 2240. An all-ones left edge drops that
         // value, and B's type 1 is absent. Set 2 rectangles are not read when 2336 holds 3.
         EXPECT_EQ(c.framelineRect1AType.value, 1);
         EXPECT_EQ(c.framelineRect1AName.value, "Wide");
         EXPECT_EQ(c.framelineRect1ALeft.value, 10);
         EXPECT_EQ(c.framelineRect1AVerLength.value, 5);
         EXPECT_EQ(c.framelineRect1BName.value, "Half");
         EXPECT_FALSE(c.framelineRect1BType.present);
         EXPECT_FALSE(c.framelineRect1BLeft.present);
         EXPECT_EQ(c.framelineFileName2.value, "second.xml");
         EXPECT_FALSE(c.framelineRect2AName.present);
     }},
    {"noise reduction", [](HeaderBuilder& b) { b.u32(2520, 1).u32(2516, 1).u32(2528, 1).f32(2524, 0.25f); },
     [](const Converted& out) {
         // 2520 turns noise reduction on, the version at 2516 names KNR-1, 2528 marks it applied,
         // and 2524 holds the strength.
         EXPECT_EQ(out.container.noiseReductionMode.value, "KNR-1");
         EXPECT_EQ(out.container.noiseReductionApplied.value, 1);
         EXPECT_EQ(out.container.noiseReductionStrength.value, 0.25f);
     }},
    {"noise reduction without version", [](HeaderBuilder& b) { b.u32(2520, 1).u32(2516, 0xFFFFFFFF); },
     [](const Converted& out) {
         expectNonFatal(out, "Can't determine which version of KELM Noise Reduction (KNR) algorithm is in use because "
                             "version number is uninitialized");
     }},
    {"unknown noise reduction mode and application", [](HeaderBuilder& b) { b.u32(2520, 2).u32(2528, 5); },
     [](const Converted& out) {
         // An unknown application value is a code 0 problem, so that field stays absent.
         expectNonFatal(out,
                        "Unknown value in noise reduction application field in KELMRAW header; field value is `5'");
         EXPECT_FALSE(out.container.noiseReductionApplied.present);
     }},
};

TEST(HeaderToContainer, Fields) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeaderBuilder b = zeroHeader();
        c.change(b);
        c.check(convert(b));
    }
}

// Zeroed values are all known codes, so this gives the defaults that the table cases change.
TEST(HeaderToContainer, ZeroedHeader) {
    Converted out = convert(zeroHeader());
    expectSuccess(out);
    const Container& c = out.container;
    EXPECT_EQ(c.make.value, "KELM");
    EXPECT_EQ(c.creatorTool.value, "0");
    EXPECT_EQ(c.cameraLabel, (Kmc::Text{"", true}));
    EXPECT_FALSE(c.model.present);
    EXPECT_EQ(c.colorGamma.value, "REC-709");
    EXPECT_EQ(c.imageOrient.value, "No flip");
    EXPECT_EQ(c.bayerColorOrder.value, "GRBG");
    EXPECT_EQ(c.lineOrder.value, 0);
    EXPECT_EQ(c.originalImageFlag.value, 1);
    EXPECT_EQ(c.rotationAngle.value, 0.0f);
    EXPECT_FALSE(c.lookFileName.present);
    EXPECT_FALSE(c.unitPref.present);
    EXPECT_EQ(c.circleTake.value, 0);
}

// No prefix is written, so every byte stays 0xFF.
TEST(HeaderToContainer, UnsetHeaderAsClipReadersStartIt) {
    HeaderBuilder b(0xFF);
    Converted out = convert(b);
    // Unset fields are absent, not unknown values: nothing is reported.
    expectSuccess(out);
    const Container& c = out.container;
    EXPECT_FALSE(c.imageOrient.present);
    EXPECT_FALSE(c.sharpness.present);
    EXPECT_FALSE(c.dataWindow.present);
    EXPECT_FALSE(c.creatorTool.present);
    EXPECT_FALSE(c.colorGamma.present);
    EXPECT_FALSE(c.bayerColorOrder.present);
    EXPECT_FALSE(c.wbTintCc.present);
    EXPECT_FALSE(c.cameraLabel.present);
    EXPECT_FALSE(c.kelmUuid.present);
    EXPECT_FALSE(c.timecode.present);
    EXPECT_FALSE(c.utcOffset.present);
    EXPECT_FALSE(c.lensType.present);
    EXPECT_FALSE(c.comment.present);
    EXPECT_FALSE(c.aperture.present);
    EXPECT_FALSE(c.focalLength.present);
    EXPECT_FALSE(c.exposureTime.present);
    EXPECT_FALSE(c.videoCaptureRate.present);
    EXPECT_FALSE(c.videoFrameRate.present);
    EXPECT_FALSE(c.shutterAngle.present);
    EXPECT_FALSE(c.hardwareVersion.present);
    EXPECT_FALSE(c.wbKelvin.present);
    EXPECT_FALSE(c.variframe.present);
    EXPECT_FALSE(c.wbFactor.present);
    EXPECT_FALSE(c.timecodeRate.present);
}

}  // namespace header_to_container_test
}  // namespace
