/*
 * Tests containerToKelmrawHeader, which writes each present field of a KelmMetadataContainer into
 * a KelmrawHeader and adds a message for each value it cannot encode. Each table case fills a
 * container and converts it into a header of 0xAB bytes. The case lists the exact byte ranges it
 * expects to change and the expected messages, so a write anywhere else fails the test. The last
 * test reads a full header with kelmrawHeaderToContainer, writes it back and reads it again,
 * showing which fields survive the round trip.
 */
#include "rawheader/container_to_header.h"

#include "rawheader/header_to_container.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
namespace container_to_header_test {

using Container = Kmc::KelmMetadataContainer;
using fixtures::HeaderBuilder;

constexpr uint8_t kBackground = 0xAB;

// Little-endian encoders for the expected field bytes; f32 passes the float's bit pattern through
// le32.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le32(bits);
}
// A text field as written: the text, then NUL bytes to the width.
std::vector<uint8_t> textField(std::string_view text, std::size_t width) {
    std::vector<uint8_t> out(width, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// One expected change: bytes laid over the background, starting at offset.
struct Write {
    std::size_t offset;
    std::vector<uint8_t> bytes;
};

// fill sets the container fields, and writes lists the only bytes allowed to differ from the
// background. messages holds the expected lines in order and is empty when the conversion must
// succeed.
struct Case {
    const char* name;
    std::function<void(Container&)> fill;
    std::vector<Write> writes;
    std::vector<std::string> messages;
};

// Puts a newline between messages and none at the end, the form result.text takes.
std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) out += (out.empty() ? "" : "\n") + m;
    return out;
}

const std::string kTimeZoneMessageOne =
    "UTC offset is valid and DST offset is invalid but both must be supplied to construct KELMRAW timezone info";

// Traced: the capture date and time become BCD words, so 2024:03:07 gives 0x20240307 and 09:05:02
// gives 0x09050200, and leading text such as shot is skipped. Rates are stored in thousandths:
// 24000/1001 gives 23976 and 90000/1001 gives 89910, while 25/1 and 23976/1001 have no code.
// Number fields accept leading space, a plus sign and trailing text, but reject empty, negative
// and over-32-bit input. A 16-hex-digit storage serial splits into a low word at 616 and a high
// word at 620; any other serial goes to the text at 584.
const Case kCases[] = {
    {"nothing present", [](Container&) {}, {}, {}},
    {"camera label", [](Container& c) { c.setCameraLabel("A"); }, {{376, le32('A')}}, {}},
    {"camera label of two letters", [](Container& c) { c.setCameraLabel("AB"); }, {},
     {"camera label `AB' is not a single-character label"}},
    {"model of 19 characters", [](Container& c) { c.setModel("ABCDEFGHIJKLMNOPQRS"); },
     {{760, textField("ABCDEFGHIJKLMNOPQRS", 20)}}, {}},
    {"model of 20 characters", [](Container& c) { c.setModel("ABCDEFGHIJKLMNOPQRST"); }, {},
     {"The string `ABCDEFGHIJKLMNOPQRST' cannot fit into a field of 20 bytes"}},
    {"software version", [](Container& c) { c.creatorTool.set(" +42x"); }, {{364, le32(42)}}, {}},
    {"empty software version", [](Container& c) { c.creatorTool.set(""); }, {},
     {"could not parse string `' as unsigned 32-bit integer"}},
    {"negative serial number", [](Container& c) { c.setBodySerialNumber("-5"); }, {},
     {"could not parse string `-5' as unsigned 32-bit integer"}},
    {"serial number beyond 32 bits", [](Container& c) { c.setBodySerialNumber("4294967296"); }, {},
     {"could not parse string `4294967296' as unsigned 32-bit integer"}},
    {"capture date", [](Container& c) { c.setCaptureDate("shot 2024:03:07 09:05:02"); },
     {{380, {0x07, 0x03, 0x24, 0x20, 0x00, 0x02, 0x05, 0x09}}}, {}},
    {"capture date with dashes", [](Container& c) { c.setCaptureDate("2024-03-07 09:05:02"); }, {},
     {"The string `2024-03-07 09:05:02' cannot be parsed as a capture date in YYYY:MM:DD HH:MM:SS format [SMPTE "
      "ST 2065-4]"}},
    {"fractional sensor rate", [](Container& c) { c.videoCaptureRate.set({24000, 1001}); }, {{416, le32(23976)}}, {}},
    {"integral sensor rate", [](Container& c) { c.videoCaptureRate.set({25000, 1000}); }, {{416, le32(25000)}}, {}},
    {"sensor rate without a code", [](Container& c) { c.videoCaptureRate.set({25, 1}); }, {},
     {"The frame rate `25' is an unrecognized fractional sensor frame rate"}},
    {"project rate without a code", [](Container& c) { c.videoFrameRate.set({23976, 1001}); }, {},
     {"The frame rate `23.952' is an unrecognized fractional project frame rate"}},
    {"89.91 frames", [](Container& c) { c.videoFrameRate.set({90000, 1001}); }, {{420, le32(89910)}}, {}},
    {"clip tags",
     [](Container& c) {
         // Tags are joined as Label:value with ; between them, and the empty UserInfo1 is left
         // out.
         c.setCameraOperator("cam1");
         c.setLocation("Set 4");
         c.setUserInfo1("");
         c.setUserInfo2("u");
     },
     {{1432, textField("Operator:cam1;Location:Set 4;UserInfo2:u", 256)}}, {}},
    {"comment wins over tags",
     [](Container& c) {
         // When a comment is present, only the comment reaches 1432; the operator tag is not
         // written.
         c.setComment("free text");
         c.setCameraOperator("cam1");
     },
     {{1432, textField("free text", 256)}}, {}},
    {"windows",
     [](Container& c) {
         // Sizes count both corners: 1919 - 0 + 1 gives 1920, and 1909 - 10 + 1 gives 1900. The
         // data window fills 20, 24 and 52 to 64, and the display window fills 36 to 48.
         c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(1919, 1079)));
         c.displayWindow.set(Kmc::Box(Kmc::Vec2(10, 20), Kmc::Vec2(1909, 1059)));
     },
     {{20, le32(1920)}, {24, le32(1080)}, {52, le32(0)}, {56, le32(0)}, {60, le32(1920)}, {64, le32(1080)},
      {36, le32(10)}, {40, le32(20)}, {44, le32(1900)}, {48, le32(1040)}},
     {}},
    {"window beyond the header's range",
     [](Container& c) { c.displayWindow.set(Kmc::Box(Kmc::Vec2(-1, 0), Kmc::Vec2(9, 9))); }, {},
     {"The value `-1' of displayWindow is out of range for its KELMRAW header field"}},
    {"exposure and focal length",
     [](Container& c) {
         // An exposure of 0.02 s becomes 20000, and a focal length of 50.5 becomes 50500.
         c.exposureTime.set(0.02f);
         c.focalLength.set(50.5f);
     },
     {{396, le32(20000)}, {892, le32(50500)}}, {}},
    {"exposure that is not a number", [](Container& c) { c.exposureTime.set(std::nanf("")); }, {},
     {"The value `nan' of exposureTime is out of range for its KELMRAW header field"}},
    {"focus in metres",
     [](Container& c) {
         // Metric writes unit word 1, and a distance of 2.5 is stored as 2500.
         c.setUnitPref("Metric");
         c.subjectDistance.set(2.5f);
     },
     {{884, le32(1)}, {888, le32(2500)}}, {}},
    {"focus in inches",
     [](Container& c) {
         // Imperial writes unit word 0 and converts the distance: 2.54 / 0.0254 is 100, stored as
         // 100000.
         c.setUnitPref("Imperial");
         c.subjectDistance.set(2.54f);
     },
     {{884, le32(0)}, {888, le32(100000)}}, {}},
    {"focus at infinity",
     [](Container& c) {
         // An infinite distance is stored as all ones.
         c.setUnitPref("Metric");
         c.subjectDistance.set(std::numeric_limits<float>::infinity());
     },
     {{884, le32(1)}, {888, le32(0xFFFFFFFF)}}, {}},
    {"unit without a distance", [](Container& c) { c.setUnitPref("Metric"); }, {{884, le32(1)}}, {}},
    {"unknown unit",
     [](Container& c) {
         // An unknown unit name stops the focus write: neither the unit word nor the distance
         // changes.
         c.setUnitPref("Feet");
         c.subjectDistance.set(1.0f);
     },
     {}, {"focus unit `Feet' is neither Imperial nor Metric"}},
    {"empty unit with a distance",
     [](Container& c) {
         // With a distance set, an empty unit is reported and nothing is written.
         c.setUnitPref("");
         c.subjectDistance.set(1.0f);
     },
     {}, {"focus unit must be specified since focus distance is set"}},
    {"iris and ISO",
     [](Container& c) {
         // An iris of -0.5 is stored as the two's complement of -500, and an ISO of 799.5 rounds
         // to 800.
         c.lensLinearIris.set(-0.5f);
         c.isoSpeed.set(799.5f);
     },
     {{900, le32(static_cast<uint32_t>(-500))}, {116, le32(800)}}, {}},
    {"latitude and longitude",
     [](Container& c) {
         // Latitude -33.5 gives sign word 0 and magnitude 335000000. Longitude 0 gives sign word 1
         // and magnitude 0, so zero counts as non-negative.
         c.latitude.set(-33.5f);
         c.longitude.set(0.0f);
     },
     {{1084, le32(0)}, {1088, le32(335000000)}, {1092, le32(1)}, {1096, le32(0)}}, {}},
    {"lens name and serial",
     [](Container& c) {
         // Make and model are joined with one space into 920. The serial keeps its first run of
         // digits, 12345; a serial with no digits writes nothing and reports nothing.
         c.setLensMake("zeiss");
         c.setLensModel("Master Prime 50");
         c.setLensSerialNumber("SN 12345-7");
     },
     {{920, textField("zeiss Master Prime 50", 32)}, {896, le32(12345)}}, {}},
    {"lens serial without digits", [](Container& c) { c.setLensSerialNumber("SN"); }, {}, {}},
    {"lens serial beyond 32 bits", [](Container& c) { c.setLensSerialNumber("99999999999"); }, {},
     {"could not parse string `99999999999' as unsigned 32-bit integer"}},
    {"recorder",
     [](Container& c) {
         // For this maker, make, serial and firmware are joined with ; into 676. With another
         // maker the next case writes nothing and gives no message.
         c.setRecorderMake("Codex Digital");
         c.setRecorderSerialNumber("77");
         c.setRecorderFirmwareVersion("4.SIM2.1");
     },
     {{676, textField("Codex Digital;77;4.SIM2.1", 32)}}, {}},
    {"recorder of another maker",
     [](Container& c) {
         c.setRecorderMake("Other");
         c.setRecorderSerialNumber("77");
     },
     {}, {}},
    {"storage serial number", [](Container& c) { c.setStorageSerialNumber("00000012DEADBEEF"); },
     {{616, le32(0xDEADBEEF)}, {620, le32(0x12)}}, {}},
    {"short storage serial", [](Container& c) { c.setStorageSerialNumber("ABC"); }, {{584, textField("ABC", 32)}}, {}},
    {"storage serial not a number from its start",
     [](Container& c) { c.setStorageSerialNumber("x0123456789ABCDEF"); }, {{584, textField("x0123456789ABCDEF", 32)}},
     {}},
    {"timecode with frame count and time base",
     [](Container& c) {
         // The time base replaces the rate in 432, so 25.0 gives 25000, and the top bit is kept.
         // The other timecode words are copied as given, and the image counter writes no bytes of
         // its own.
         c.imageCounter.set(5);
         c.timecode.set({0x10203004, 77, 0x80000000u | 29970, 9});
         c.timeBase.set(25.0f);
     },
     {{424, le32(0x10203004)}, {428, le32(77)}, {432, le32(0x80000000u | 25000)}, {436, le32(9)}}, {}},
    {"time zone west of UTC",
     [](Container& c) {
         // The offset word holds the sign in its top bit and the hours and minutes as hex digits:
         // -12600 s is 3 h 30 min west, giving 0x80000330.
         c.utcOffset.set(-12600.0f);
         c.dst.set(0.0f);
     },
     {{388, le32(0x80000330)}, {392, le32(0)}}, {}},
    {"time zone with daylight saving",
     [](Container& c) {
         // The written offset excludes daylight saving: -14400 - 3600 is -18000 s, which is 5 h
         // west. The 3600 s of DST is written as 0x0100. A UTC offset without DST is rejected with
         // kTimeZoneMessageOne.
         c.utcOffset.set(-14400.0f);
         c.dst.set(3600.0f);
     },
     {{388, le32(0x80000500)}, {392, le32(0x0100)}}, {}},
    {"UTC offset alone", [](Container& c) { c.utcOffset.set(3600.0f); }, {}, {kTimeZoneMessageOne}},
    {"UUID",
     [](Container& c) { c.setKelmUuid("id 00112233-4455-6677-8899-aabbccddeeff"); },
     {{720, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}}}, {}},
    {"not a UUID", [](Container& c) { c.setKelmUuid("00112233-4455"); }, {}, {}},
    {"SMPTE UMID",
     [](Container& c) { c.setSmpteUuid("06" + std::string(60, '0') + "aB"); },
     {{636, [] {
           // 64 hex digits give the 32 bytes at 636, and mixed-case aB is accepted as 0xAB. With
           // 63 digits the next case writes nothing and reports nothing, as does the too-short
           // UUID above.
           std::vector<uint8_t> b(32, 0);
           b[0] = 0x06;
           b[31] = 0xAB;
           return b;
       }()}},
     {}},
    {"UMID of the wrong length", [](Container& c) { c.setSmpteUuid(std::string(63, '0')); }, {}, {}},
    {"enumerations",
     [](Container& c) {
         // Each text maps to a table value of its field's width, for example LEFT to 1 at 1128,
         // Slave to 2 at 1124, and NONE to a single 0 byte at 990.
         c.setBayerColorOrder("RGGB");
         c.setEyeIndex("LEFT");
         c.setLookCdlMode("CDL LogQ");
         c.setImageOrient("H+V flip for generated ProRes files");
         c.setWqnLagType("CONSTANT");
         c.setLookLutMode("3D Look LUT");
         c.setMasterSlave("Slave");
         c.setNdFilterType("ND 1.8 Rev A");
         c.setNoiseReductionMode("ON");
         c.setEncLagTypeRaw("NONE");
         c.setColorGamma("REC-2020");
     },
     {{316, le32(0x52474742)}, {1128, le32(1)}, {304, le32(3)}, {200, le32(3)}, {988, {1}}, {236, le32(2)},
      {1124, le32(2)}, {904, le16(5)}, {2520, le32(1)}, {990, {0}}, {188, le32(0x30323032)}},
     {}},
    {"enumeration texts not in the tables",
     [](Container& c) {
         // Each text outside its table adds a message listing the valid values, with either for
         // two choices and any for more. Matching is case-sensitive: MASTER and No Filter are
         // rejected next to Master and No filter.
         c.setWqnLagType("UNKNOWN");
         c.setMasterSlave("MASTER");
         c.setNdFilterType("No Filter");
         c.setNoiseReductionMode("KNR-1");
     },
     {},
     {"The string value `UNKNOWN' is not equal to either of the valid values (`CONSTANT'`NONE') for WQN lag type",
      "The string value `MASTER' is not equal to any of the valid values (`Independent'`Master'`Slave') for "
      "Multi-camera mode",
      "The string value `No Filter' is not equal to any of the valid values (`ND 0.6 Rev A'`ND 1.2 Rev A'`ND 1.4 "
      "Rev A'`ND 1.8 Rev A'`ND 2.1 Rev A'`No filter') for ND filter type",
      "The string value `KNR-1' is not equal to either of the valid values (`OFF'`ON') for noise reduction mode"}},
    {"live grading", [](Container& c) { c.setLookLiveGrading("CDL+AUX Changed"); }, {{248, le32(0x05000000)}}, {}},
    {"live grading with an unknown item", [](Container& c) { c.setLookLiveGrading("CDL+LUT Changed"); },
     {{248, le32(0x01000000)}},
     {"Look Live Grading flag `LUT' is not one of `CDL', `3DLUT', or `AUX'"}},
    {"live grading with empty items", [](Container& c) { c.setLookLiveGrading("CDL++AUX+ Changed"); },
     {{248, le32(0x05000000)}},
     {"Look Live Grading flag `' is not one of `CDL', `3DLUT', or `AUX'",
      "Look Live Grading flag `' is not one of `CDL', `3DLUT', or `AUX'"}},
    {"live grading without items", [](Container& c) { c.setLookLiveGrading(" Changed"); }, {{248, le32(0)}},
     {"Look Live Grading flag `' is not one of `CDL', `3DLUT', or `AUX'"}},
    {"live grading of a megabyte",
     [](Container& c) {
         // In 248, CDL sets 0x01000000 and AUX sets 0x04000000, so CDL+AUX gives 0x05000000.
         // Repeated items are accepted, and this megabyte-long list gives the same word. In the
         // neighbouring cases, unknown or empty items each add a message while the known ones are
         // still written. Unchanged writes nothing, and a list split by a newline or missing
         // before Changed is rejected whole.
         std::string items;
         for (int i = 0; i < 250000; ++i) items += "CDL+";
         c.setLookLiveGrading(items + "AUX Changed");
     },
     {{248, le32(0x05000000)}}, {}},
    {"live grading change on a second line", [](Container& c) { c.setLookLiveGrading("CDL\nAUX Changed"); }, {},
     {"Look Live Grading Flags `CDL\nAUX Changed' unrecognized"}},
    {"live grading unchanged", [](Container& c) { c.setLookLiveGrading("Unchanged"); }, {}, {}},
    {"live grading without a change", [](Container& c) { c.setLookLiveGrading("Changed"); }, {},
     {"Look Live Grading Flags `Changed' unrecognized"}},
    {"multicam partner", [](Container& c) { c.setMulticamPartner("CAM1"); }, {{1132, {0x31, 0x4D, 0x41, 0x43}}}, {}},
    {"multicam partner of three characters", [](Container& c) { c.setMulticamPartner("CAM"); }, {},
     {"multicam partner ID `CAM' cannot be encoded into U32"}},
    {"camera flags",
     [](Container& c) {
         // Only the two low bits of 708 change: bit 0 for the mirror shutter and bit 1 for
         // variframe. The low byte 0xAB becomes 0xA9, and the other bytes keep the background.
         c.mirrorShutterOn.set(1);
         c.variframe.set(0);
     },
     {{708, le32(0xABABABA9)}}, {}},
    {"angles",
     [](Container& c) {
         // Angles are stored in tenths as 16-bit two's complement inside a 32-bit word: -12.5
         // gives 0xFF83 and -0.1 gives 0xFFFF. A roll of 5000 is out of range, so 1120 keeps the
         // background.
         c.pan.set(-12.5f);
         c.tilt.set(-0.1f);
         c.roll.set(5000.0f);
     },
     {{1112, le32(0xFF83)}, {1116, le32(0xFFFF)}},
     {"The value `5000' of roll is out of range for its KELMRAW header field"}},
    {"ND filter density", [](Container& c) { c.ndFilterDensity.set(1.4f); }, {{906, le16(1400)}}, {}},
    {"flags and counters",
     [](Container& c) {
         // A circle take of 7 is written as 1. Hardware version -2 is written as its unsigned bit
         // pattern 0xFFFFFFFE. 989 and 991 take single bytes.
         c.circleTake.set(7);
         c.noiseReductionApplied.set(0);
         c.diagUsrPxlMpAct.set(1);
         c.wqnLagValue.set(3);
         c.encLagValueRaw.set(4);
         c.product.set(4);
         c.subProduct.set(8);
         c.hardwareVersion.set(-2);
     },
     {{1268, le32(1)}, {2528, le32(0)}, {2076, le32(1)}, {989, {3}}, {991, {4}}, {780, le16(4)}, {782, le16(8)},
      {360, le32(0xFFFFFFFE)}},
     {}},
    {"white balance and shutter",
     [](Container& c) {
         // Tint and the white balance factors are written as floats, and a shutter angle of 172.8
         // becomes 172800. Sharpness 3.9 is truncated to 3, whereas ISO rounds.
         c.wbKelvin.set(5600);
         c.wbTintCc.set(-3);
         c.wbFactor.set(Kmc::Vec3(1.5f, 1.0f, 2.0f));
         c.shutterAngle.set(172.8f);
         c.sharpness.set(3.9f);
     },
     {{92, le32(5600)}, {96, f32(-3.0f)}, {100, f32(1.5f)}, {104, f32(1.0f)}, {108, f32(2.0f)},
      {400, le32(172800)}, {192, le32(3)}},
     {}},
    {"texts",
     [](Container& c) {
         // Each text goes to its own fixed-width field, padded with NUL to the width.
         c.setCameraClipName("A001C002");
         c.setCompany("Co");
         c.setSceneName("12A");
         c.setTakeName("3");
         c.setReelName("A001");
         c.setSupVersion("SUP 7");
         c.setSoundRollName("S1");
         c.setLookFileName("Day");
     },
     {{1688, textField("A001C002", 24)}, {1400, textField("Co", 32)}, {1280, textField("12A", 16)},
      {1296, textField("3", 8)}, {1272, textField("A001", 8)}, {736, textField("SUP 7", 24)},
      {1868, textField("S1", 32)}, {204, textField("Day", 32)}},
     {}},
    {"frame lines",
     [](Container& c) {
         // Only the fields set for the second frame line reach the header; 2372 and 2382 are
         // 16-bit.
         c.setFramelineFileName2("second.xml");
         c.framelineRect2AType.set(1);
         c.setFramelineRect2AName("Wide");
         c.framelineRect2ALeft.set(10);
         c.framelineRect2AVerLength.set(5);
     },
     {{2160, textField("second.xml", 32)}, {2336, le32(1)}, {2340, textField("Wide", 32)}, {2372, le16(10)},
      {2382, le16(5)}},
     {}},
    {"look values",
     [](Container& c) {
         // Look values are stored as raw float bits.
         c.lookCdlSlope.set(Kmc::Vec3(1.1f, 1.2f, 1.3f));
         c.lookSaturation.set(0.9f);
         c.matrixGOffset.set(0.25f);
         c.noiseReductionStrength.set(0.5f);
         c.videoPixelAspectRatio.set(2.0f);
     },
     {{256, f32(1.1f)}, {260, f32(1.2f)}, {264, f32(1.3f)}, {252, f32(0.9f)}, {156, f32(0.25f)}, {2524, f32(0.5f)},
      {196, f32(2.0f)}},
     {}},
};

// Each case gets a fresh container and a header of background bytes. result.code must be 0 even
// when messages are produced. The byte loop stops at the first mismatch.
TEST(ContainerToHeader, WritesPresentFieldsOnly) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Container container;
        c.fill(container);
        KelmrawHeader header;
        header.fill(kBackground);
        // The copy is taken before conversion, so every byte outside writes must still equal
        // kBackground.
        KelmrawHeader expected = header;
        for (const Write& w : c.writes) expected.setRaw(w.offset, w.bytes);

        Kmc::ErrorValue result = containerToKelmrawHeader(container, header);
        EXPECT_EQ(result.isError, !c.messages.empty());
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.text, joined(c.messages));
        for (std::size_t i = 0; i < kKelmrawHeaderSize; ++i) {
            if (header.bytes[i] != expected.bytes[i]) {
                ADD_FAILURE() << "byte " << i << " is " << int(header.bytes[i]) << ", expected " << int(expected.bytes[i]);
                break;
            }
        }
    }
}

// Messages follow the conversion's own step order, not the order the fields were set. The time
// zone message comes before the multicam one, although utcOffset was set last.
TEST(ContainerToHeader, MessagesKeepTheOrderOfTheSteps) {
    Container c;
    c.setCameraLabel("AB");
    c.setModel(std::string(25, 'm'));
    c.setMulticamPartner("X");
    c.utcOffset.set(0.0f);
    KelmrawHeader header;
    Kmc::ErrorValue result = containerToKelmrawHeader(c, header);
    EXPECT_EQ(result.text, "camera label `AB' is not a single-character label\n"
                           "The string `" + std::string(25, 'm') + "' cannot fit into a field of 20 bytes\n" +
                               kTimeZoneMessageOne + "\n"
                               "multicam partner ID `X' cannot be encoded into U32");
}

TEST(ContainerToHeader, FieldWriters) {
    ConversionMessages messages;
    uint8_t bytes[4] = {9, 9, 9, 9};
    // An empty text adds no message. abc fits in 4 bytes with its NUL, while abcd would need five
    // and is reported.
    copyTextField("", bytes, messages);
    copyTextField("abc", bytes, messages);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    copyTextField("abcd", bytes, messages);
    EXPECT_EQ(messages, std::vector<std::string>{"The string `abcd' cannot fit into a field of 4 bytes"});

    // Each value is wrapped in ` and ' with nothing between, and an empty list gives an empty
    // string.
    EXPECT_EQ(formatValueList({"a", "b"}), "`a'`b'");
    EXPECT_EQ(formatValueList({}), "");
}

// Every field of a header that the conversion back writes, and the fields derived from them.
HeaderBuilder fullHeader() {
    // Zero is the background, so every field not listed reads back as zero. The date words
    // 0x20240307 and 0x09050200 are read as 2024-03-07 09:05:02, which the writer then rejects in
    // the round trip below.
    HeaderBuilder b(0x00);
    b.prefix()
        .s32(900, 2800)
        .u32(364, 7012)
        .u32(376, 'C')
        .text(760, 20, "TARVO Duvo")
        .u32(368, 4123)
        .u32(380, 0x20240307)
        .u32(384, 0x09050200)
        .u32(388, 0x80000330)
        .u32(392, 0x0100)
        .u32(416, 23976)
        .text(1432, 256, "Operator:cam1;Location:Set 4")
        .u32(88, 5)
        .u32(20, 4448)
        .u32(24, 3096)
        .u32(396, 20000)
        .u32(892, 35000)
        .u32(884, 1)
        .u32(888, 3000)
        .u32(420, 25000)
        .u32(116, 800)
        .u32(1084, 1)
        .u32(1088, 482000000)
        .text(920, 32, "cooke S4 32")
        .u32(896, 4711)
        .u32(1092, 0)
        .u32(1096, 1234567)
        .text(1368, 32, "Film")
        .text(1400, 32, "Company")
        .text(1304, 32, "Director")
        .text(1336, 32, "DoP")
        .f32(196, 1.0f)
        .text(676, 32, "Codex Digital;77;4.SIM2.1")
        .text(1272, 8, "A001")
        .u32(616, 0xDEADBEEF)
        .u32(620, 0x12)
        .u32(424, 0x10203004)
        .u32(428, 1234)
        .u32(432, 25000)
        .u32(436, 0x55)
        .bytes(720, std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7})
        .u32(92, 5600)
        .f32(96, 2.0f)
        .f32(100, 1.7f)
        .f32(104, 1.0f)
        .f32(108, 1.4f)
        .f32(128, 1.1f)
        .f32(148, 0.9f)
        .f32(172, 0.01f)
        .u32(188, 2)
        .u32(192, 3)
        .u32(200, 8)
        .text(204, 32, "Day")
        .u32(236, 2)
        .f32(252, 0.9f)
        .f32(256, 1.05f)
        .f32(268, 0.01f)
        .f32(280, 0.95f)
        .f32(292, 25.0f)
        .u32(304, 2)
        .u32(248, 0x03000000)
        .u32(316, 0x47425247)
        .u32(360, 3)
        .u32(400, 172800)
        .u32(708, 2)
        .u8(636, 0x06)
        .u8(667, 0x42)
        .text(736, 24, "SUP 4.1")
        .u16(780, 4)
        .u16(782, 1)
        .u32(880, 200)
        .u16(904, 3)
        .u16(906, 1200)
        .u8(988, 1)
        .u8(989, 2)
        .u16(952, 100)
        .u16(954, 110)
        .u16(956, 200)
        .u16(958, 210)
        .u16(960, 300)
        .u16(962, 310)
        .u16(964, 1)
        .u16(966, 1000)
        .u16(968, 2)
        .u16(970, 2000)
        .u16(972, 3)
        .u16(974, 3000)
        .u8(990, 0)
        .u8(991, 4)
        .u16(976, 5)
        .u16(978, 5000)
        .u16(980, 6)
        .u16(982, 6000)
        .u16(984, 7)
        .u16(986, 7000)
        .u32(1112, 0xFF83)
        .u32(1116, 25)
        .u32(1120, 0)
        .u32(1124, 1)
        .u32(1128, 1)
        .u32(1132, 0x43414D32)
        .u32(1268, 1)
        .text(1280, 16, "12A")
        .text(1296, 8, "3")
        .text(1688, 24, "A001C002")
        .text(1868, 32, "S1")
        .text(2128, 32, "first.xml")
        .u32(2192, 1)
        .text(2196, 32, "Wide")
        .u16(2228, 10)
        .u16(2230, 20)
        .u16(2232, 1900)
        .u16(2234, 1000)
        .u16(2236, 50)
        .u16(2238, 40)
        .text(2160, 32, "second.xml")
        .u32(2520, 1)
        .u32(2516, 1)
        .f32(2524, 0.5f)
        .u32(2528, 1);
    return b;
}

TEST(ContainerToHeader, HeaderRoundTripsThroughTheContainer) {
    Kmc::KelmMetadataContainer original;
    ASSERT_FALSE(kelmrawHeaderToContainer(original, fullHeader().header(), 0).isError);

    KelmrawHeader written;
    // The all-ones target keeps the bytes of any skipped field. On the second read, the capture
    // date, multi-camera mode and noise reduction mode are not present.
    written.fill(0xFF);
    Kmc::ErrorValue back = containerToKelmrawHeader(original, written);
    // The texts that the reading side produces for these three are not the writing side's.
    EXPECT_EQ(back.text,
              "The string `2024-03-07 09:05:02' cannot be parsed as a capture date in YYYY:MM:DD HH:MM:SS format "
              "[SMPTE ST 2065-4]\n"
              "The string value `MASTER' is not equal to any of the valid values (`Independent'`Master'`Slave') for "
              "Multi-camera mode\n"
              "The string value `KNR-1' is not equal to either of the valid values (`OFF'`ON') for noise reduction "
              "mode");

    Kmc::KelmMetadataContainer again;
    Kmc::ErrorValue reread = kelmrawHeaderToContainer(again, written, 0);
    EXPECT_FALSE(reread.isError) << reread.text;
    // Not written back: the camera id and position (not kept in the container) and the three
    // texts above.
    EXPECT_FALSE(again.capDate.present);
    EXPECT_FALSE(again.masterSlave.present);
    EXPECT_FALSE(again.noiseReductionMode.present);
    // The camera identifier differs after the second read. It, the position and the three rejected
    // fields are copied over before the final compare, so the equality checks every other field.
    EXPECT_NE(again.cameraIdentifier, original.cameraIdentifier);
    again.capDate = original.capDate;
    again.masterSlave = original.masterSlave;
    again.noiseReductionMode = original.noiseReductionMode;
    again.cameraIdentifier = original.cameraIdentifier;
    again.cameraPosition = original.cameraPosition;
    EXPECT_TRUE(again == original);
}

}  // namespace container_to_header_test
}  // namespace
