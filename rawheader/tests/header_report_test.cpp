/*
 * Tests headerReportText by building the expected text independently and comparing whole strings.
 * unsetReport lists every theme and row that a header of all 0xFF bytes should produce, in report
 * order. rowOf edits single rows of that table, and textOf renders it in the report's layout.
 * FilledHeader sets a field in most sections and patches only the matching rows. The debug test
 * checks that debug mode adds a hex line after most entries and changes nothing else. Because
 * whole strings are compared, any change in row order, spacing or wording breaks these tests.
 */
#include "rawheader/header_report.h"

#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
namespace header_report_test {

using fixtures::HeaderBuilder;

// The expected report, written from the section tables.
struct Row {
    // The label printed before the colon; rowOf looks rows up by this exact text.
    std::string name;
    // The printed value. Unset fields mostly show "--", but some show words such as "N/A",
    // "Inactive" or "OFF".
    std::string value;
    // Printed after the value and one space. When empty, the line still ends with that space.
    std::string unit;
    // When non-empty, " Override:" followed by this text is appended to the line.
    std::string override;
};
// One report section: its heading and its rows, both in the order the report prints them.
struct Theme {
    std::string name;
    std::vector<Row> rows;
};

// Appends the five rows that each timecode expands to, all unset; for example "Sound TC" is
// followed by "Sound TC Drop Frame" and ends with "Sound TC User Info".
void addTimecodeRows(std::vector<Row>& rows, const std::string& base) {
    for (const char* suffix : {"", " Drop Frame", " Time Base", " Frame Count", " User Info"})
        rows.push_back({base + suffix, "--", "", ""});
}

// Turns name and unit pairs into rows with value "--" and no override, the shape most unset fields
// take.
std::vector<Row> dashes(const std::vector<std::pair<std::string, std::string>>& namesAndUnits) {
    std::vector<Row> rows;
    for (const auto& [name, unit] : namesAndUnits)
        rows.push_back({name, "--", unit, ""});
    return rows;
}

// The report of a header of 4096 bytes 0xFF.
std::vector<Theme> unsetReport() {
    // Sections are appended in report order, and the UnsetHeader test asserts there are 12 of
    // them.
    std::vector<Theme> t;
    t.push_back({"Clip Information",
                 dashes({{"Valid ClipInformation", "bytes"}, {"Reel", ""}, {"Scene", ""}, {"Take", ""},
                         {"Director", ""}, {"Cinematographer", ""}, {"Production", ""}, {"Circle Take", ""},
                         {"Production Company", ""}, {"Location", ""}, {"Operator", ""},
                         {"User Info 1", ""}, {"User Info 2", ""}, {"Camera Clip Name", ""}})});

    std::vector<Row> device = dashes(
        {{"Valid CameraDeviceInformation", "bytes"}, {"Camera Revision", ""}, {"Camera Family", ""},
         {"Camera Type ID", ""}, {"Camera Serial Number", ""}, {"Camera ID", ""}, {"Camera Index", ""},
         {"Camera SUP Version", ""}, {"Camera SUP Name", ""}, {"Camera Model", ""},
         {"Camera Product", ""}, {"Camera SubProduct", ""}, {"System Image Creation Date", ""},
         {"System Image Creation Time", ""}, {"System Image Timezone Offset", ""},
         {"System Image Timezone DST", ""}, {"Exposure Time", ""}, {"Shutter Angle", "degrees"}});
    // These entries print text for an all-0xFF header rather than dashes, so they are added
    // directly instead of through dashes.
    device.push_back({"Mirror Shutter Running", "N/A", "", ""});
    device.push_back({"Sensor FPS", "--", "", ""});
    device.push_back({"Project FPS", "--", "", ""});
    for (const char* tc : {"Master TC", "Ext LTC", "Ext VITC", "Free Run Time of Day TC", "Free Run User TC",
                           "Edge Code TC", "Clip Code TC", "Rec Run TC"})
        addTimecodeRows(device, tc);
    for (const Row& r : dashes({{"Storage Media Serial Number", ""}, {"SMPTE UMID", ""}, {"Recorder Type", ""}}))
        device.push_back(r);
    // "Vari" shows "Valid Image" for the unset header, not "--".
    device.push_back({"Vari", "Valid Image", "", ""});
    device.push_back({"Exposure Phase", "--", "pct. frame duration", ""});
    device.push_back({"Subsecond Frame Count", "--", "", ""});
    device.push_back({"UUID", "--", "", ""});
    t.push_back({"Camera Device Information", device});

    t.push_back({"Image Data Information",
                 dashes({{"Valid ImageDataInformation", "bytes"}, {"Image Width", "px"}, {"Image Height", "px"},
                         {"RAW Data Type", ""}, {"RAW Data Space", ""}, {"Active Image Width", "px"},
                         {"Active Image Height", "px"}, {"Active Image Top", ""}, {"Active Image Left", ""},
                         {"Full Image Width", "px"}, {"Full Image Height", "px"}, {"Full Image Top", ""},
                         {"Full Image Left", ""}, {"Image Data Offset", ""}, {"Image Data Size", ""},
                         {"Sensor Readout Offset Horizontal", ""}, {"Sensor Readout Offset Vertical", ""}})});

    // Unset floats are NaNs: they differ from their identical copy and get an override text.
    std::vector<Row> content = {
        {"Valid ImageContentInformation", "--", "bytes", ""},
        {"Color Processing Version", "--", "", ""},
        {"White Balance", "--", "K", ""},
        {"White Balance CC", "--", "", "--"},
        {"WB Factor R", "--", "", "--"},
        {"WB Factor G", "--", "", "--"},
        {"WB Factor B", "--", "", "--"},
        {"WB Applied In Camera", "--", "", ""},
        {"Exposure Index ASA", "--", "", ""},
        {"Black Level", "--", "code values", ""},
        {"White Level", "--", "code values", ""},
        {"Color Matrix Desaturation Gain", "--", "", ""},
        {"Color Matrix Desaturation Offset", "--", "", ""},
        {"Highlight Desaturation", "--", "", ""},
        {"Target Color Space", "--", "", ""},
        {"Sharpness", "--", "", ""},
        {"Lens Squeeze", "--", "", "--"},
        {"Image Orientation", "--", "", ""},
        {"Look Name", "--", "", ""},
        {"Look Burned In", "No", "", ""},
        {"Look LUT Mode", "--", "", ""},
        {"Look LUT Offset", "--", "bytes", ""},
        {"Look LUT Size", "--", "bytes", ""},
        {"Look Live Grading Flags", "--", "", ""},
        {"CDL Saturation", "--", "", "--"},
    };
    // Each of the four groups expands into R, G and B rows placed after CDL Saturation; for
    // example "CDL Slope" gives "CDL Slope R", "CDL Slope G" and "CDL Slope B".
    for (const char* triple : {"CDL Slope", "CDL Offset", "CDL Power", "Printer Lights"})
        for (const char* c : {" R", " G", " B"})
            content.push_back({std::string(triple) + c, "--", "", ""});
    content.push_back({"CDL Mode", "--", "", ""});
    // An unset header still reports GRBG as its colour order.
    content.push_back({"Color Order", "GRBG", "", ""});
    for (const Row& r : dashes({{"Colorimetric Data Set", ""}, {"Colorimetric Data Offset", ""},
                                {"Colorimetric Data Size", ""}, {"Colorimetric Data CRC", ""}}))
        content.push_back(r);
    t.push_back({"Image Content Information", content});

    // Lens Focus Distance has "--" as its unit, so its line renders as "Lens Focus Distance: --
    // --".
    std::vector<std::pair<std::string, std::string>> lens = {
        {"Valid LensDataInformation", "bytes"}, {"Lens Model", ""}, {"Lens Serial Number", ""},
        {"Lens Distance Unit", ""}, {"Lens Focus Distance", "--"}, {"Lens Focal Length", "mm"}, {"Lens Iris", ""}};
    // Six raw encoder rows whose suffix starts with a space, such as "RawEncoderFocus RawWqn".
    for (const char* e : {"Focus", "Focal", "Iris"})
        for (const char* s : {" RawWqn", " RawMotor"})
            lens.push_back({std::string("RawEncoder") + e + s, ""});
    // Twelve limit rows joined without spaces, such as "EncoderLimFocusWqnMin".
    for (const char* e : {"Focus", "Focal", "Iris"})
        for (const char* s : {"WqnMin", "WqnMax", "MotorMin", "MotorMax"})
            lens.push_back({std::string("EncoderLim") + e + s, ""});
    for (const char* n : {"Wqn Lag Type", "Wqn Lag Value", "RawEncoderLagType", "RawEncoderLagValue",
                          "Lens Linear Iris", "ND Filter Type", "ND Filter Density", "UV Filter", "IR Filter",
                          "IR BlackFilter", "EF Lens IS active"})
        lens.push_back({n, ""});
    t.push_back({"Lens Information", dashes(lens)});

    t.push_back({"Lens Converter Information",
                 dashes({{"Valid LensConverterInformation", "bytes"}, {"Converter Model", ""},
                         {"Converter Serial Number", ""}, {"Physical Length", ""}, {"Light Loss Factor", ""},
                         {"Focal Length Multiplier", ""}})});
    t.push_back({"VFX Information",
                 dashes({{"Valid VfxInformation", "bytes"}, {"GPS Latitude", ""}, {"GPS Longitude", ""},
                         {"Camera X", "m"}, {"Camera Y", "m"}, {"Camera Z", "m"}, {"Camera Pan", "degrees"},
                         {"Camera Tilt", "degrees"}, {"Camera Roll", "degrees"}, {"Master Slave Setup Info", ""},
                         {"3D Eye Info", ""}})});

    // The sound section opens with its Valid row, then the five Sound TC rows, then the file and
    // audio rows.
    std::vector<Row> sound = dashes({{"Valid SoundInformation", "bytes"}});
    addTimecodeRows(sound, "Sound TC");
    for (const Row& r : dashes({{"Sound File Name", ""}, {"Sound Roll", ""}, {"Audio Scene Name", ""},
                                {"Audio Take Name", ""}, {"Audio Info", ""}, {"Audio Data Offset", "bytes"},
                                {"Audio Data Size", "bytes"}}))
        sound.push_back(r);
    t.push_back({"Sound Information", sound});

    std::vector<std::pair<std::string, std::string>> camera = {{"Valid CameraInformation", "bytes"}};
    for (const char* n : {"Sensor Temp", "Klog Fpga Temp", "Kpic Fpga Temp", "Kcom Fpga Temp", "Klog Board Temp",
                          "Kpic Board Temp", "Kcom Board Temp"})
        camera.push_back({n, "degC"});
    camera.push_back({"Main Voltage", "V"});
    camera.push_back({"OnBoard Voltage", "V"});
    for (const char* n : {"User Pixel Masking", "User Pixel Masking Data Offset", "User Pixel Masking Data Size",
                          "Defect Correction Data", "Defect Correction Data Offset", "Defect Correction Data Size"})
        camera.push_back({n, ""});
    t.push_back({"Camera Information", dashes(camera)});

    std::vector<Row> frameline = dashes({{"Valid FramelineInformation", "bytes"}, {"Frameline Version", ""},
                                         {"Frame Line File 1", ""}, {"Frame Line File 2", ""}});
    // Each of the six frame lines gets a Type of "Inactive", five dashed fields and two hints of
    // "Full". That is eight rows per line and 48 in all.
    for (const char* r : {"1A", "1B", "1C", "2A", "2B", "2C"}) {
        const std::string p = std::string("Frame Line ") + r;
        frameline.push_back({p + " Type", "Inactive", "", ""});
        for (const char* s : {" Name", " Left", " Top", " Width", " Height"})
            frameline.push_back({p + s, "--", "", ""});
        frameline.push_back({p + " H Hint", "Full", "", ""});
        frameline.push_back({p + " V Hint", "Full", "", ""});
    }
    t.push_back({"Frame Line Information", frameline});

    // Written out row by row because the mode and applied rows print "OFF" instead of dashes.
    t.push_back({"Noise Reduction Information",
                 {{"Valid NoiseReductionInformation", "--", "bytes", ""},
                  {"Noise Reduction Version", "--", "", ""},
                  {"Noise Reduction Mode", "OFF", "", ""},
                  {"Noise Reduction Strength", "--", "", ""},
                  {"Noise Reduction Applied", "OFF", "", ""}}});
    // Root Information is the last section, although its fields are the first words of the header.
    t.push_back({"Root Information",
                 dashes({{"Magic Number", ""}, {"Byte Order", ""}, {"Header Size", "bytes"}, {"Version Number", ""}})});
    return t;
}

// Returns a reference so that callers edit the expected table in place. A theme and name pair that
// is not found throws std::runtime_error, so a misspelt row fails the test instead of being
// skipped.
Row& rowOf(std::vector<Theme>& report, const std::string& theme, const std::string& name) {
    for (Theme& t : report)
        if (t.name == theme)
            for (Row& r : t.rows)
                if (r.name == name)
                    return r;
    throw std::runtime_error("no row " + theme + " / " + name);
}

// Renders each row as four spaces, the name, ": ", the value, a space and the unit; for example
// {"Reel", "R1", "", ""} becomes "    Reel: R1 \n". After each section's rows come two more
// newlines, which leaves two blank lines before the next heading.
std::string textOf(const std::vector<Theme>& report) {
    std::string text;
    for (const Theme& t : report) {
        text += t.name + "\n";
        for (const Row& r : t.rows) {
            text += "    " + r.name + ": " + r.value + " " + r.unit;
            if (!r.override.empty())
                text += " Override:" + r.override;
            text += "\n";
        }
        text += "\n\n";
    }
    return text;
}

TEST(HeaderReport, UnsetHeader) {
    const std::vector<Theme> expected = unsetReport();
    ASSERT_EQ(expected.size(), 12u);
    // The whole report is compared at once, so a missing, extra or reordered row shows up as a
    // text difference.
    EXPECT_EQ(headerReportText(HeaderBuilder(0xFF).header(), false), textOf(expected));
}

TEST(HeaderReport, FilledHeader) {
    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .prefix(3)
                                     .text(1272, 8, "R1").text(1432, 256, "Operator: Op")
                                     .u32(352, 528).u32(368, 12345).u32(708, 0)
                                     .u32(20, 2880)
                                     .f32(96, 2.0f).f32(196, 1.0f)
                                     .text(920, 32, "Zoom").s32(900, 5000)
                                     .u32(2704, 1500)
                                     .u32(1128, 1).u32(1132, 7)
                                     .u32(1996, 4096)
                                     .u32(2040, 452)
                                     .u32(2192, 1)
                                     .u32(2520, 1)
                                     .header();
    // Starts from the unset table, so every row not listed below must still print as it would for
    // an all-0xFF header.
    std::vector<Theme> expected = unsetReport();
    struct Change {
        const char* theme;
        const char* name;
        const char* value;
    };
    const Change changes[] = {
        {"Clip Information", "Reel", "R1"},
        {"Clip Information", "Operator", "Op"},
        {"Camera Device Information", "Valid CameraDeviceInformation", "528"},
        {"Camera Device Information", "Camera Serial Number", "12345"},
        {"Image Data Information", "Image Width", "2880"},
        {"Image Content Information", "White Balance CC", "  2"},
        {"Image Content Information", "Lens Squeeze", "1.000"},
        {"Lens Information", "Lens Model", "Zoom"},
        {"Lens Information", "Lens Iris", "4.0"},
        {"Lens Information", "Lens Linear Iris", "5000"},
        {"Lens Converter Information", "Light Loss Factor", "1.500"},
        {"VFX Information", "3D Eye Info", "left eye"},
        {"Sound Information", "Audio Data Offset", "4096"},
        {"Camera Information", "Sensor Temp", "45.2"},
        {"Frame Line Information", "Frame Line 1A Type", "Master"},
        {"Noise Reduction Information", "Noise Reduction Mode", "KNR-1"},
        {"Root Information", "Magic Number", "KELM"},
        {"Root Information", "Byte Order", "little endian"},
        {"Root Information", "Header Size", "4096"},
        {"Root Information", "Version Number", "3"},
    };
    for (const Change& c : changes)
        rowOf(expected, c.theme, c.name).value = c.value;
    // Set floats equal their copy: no override text.
    rowOf(expected, "Image Content Information", "White Balance CC").override.clear();
    rowOf(expected, "Image Content Information", "Lens Squeeze").override.clear();
    // A Partner Camera ID row appears only for this filled header. It is appended at the end of
    // section index 6, and the assert confirms that index is VFX Information.
    expected[6].rows.push_back({"Partner Camera ID", "7", "", ""});
    ASSERT_EQ(expected[6].name, "VFX Information");

    EXPECT_EQ(headerReportText(header, false), textOf(expected));
}

TEST(HeaderReport, DebugAddsOneHexLineAfterEachEntryThatHasOne) {
    const KelmrawHeader header = HeaderBuilder(0xFF).prefix(3).header();
    const std::string plain = headerReportText(header, false);
    const std::string debug = headerReportText(header, true);
    // The plain report has no eight-space indent, so in debug output any line with that indent
    // must be an added line.
    EXPECT_EQ(plain.find("        "), std::string::npos);

    // Dropping the attribute lines gives the plain report back.
    std::istringstream lines(debug);
    std::string line, withoutHex, previous;
    std::vector<std::string> entriesWithoutHex;
    // Each "        Hex: " line must follow an entry line, which has a four-space indent, and is
    // dropped. All other lines are kept to rebuild the plain text.
    while (std::getline(lines, line)) {
        if (line.rfind("        Hex: ", 0) == 0) {
            EXPECT_EQ(previous.rfind("    ", 0), 0u) << line;
            previous = line;
            continue;
        }
        // An entry line that is not followed by a hex line is recorded, so the test can pin down
        // exactly which entries have none.
        if (previous.rfind("    ", 0) == 0 && previous.rfind("        ", 0) != 0)
            entriesWithoutHex.push_back(previous);
        withoutHex += line + "\n";
        previous = line;
    }
    EXPECT_EQ(withoutHex, plain);
    // Look Burned In is expected to be the only entry without a hex line.
    EXPECT_EQ(entriesWithoutHex, std::vector<std::string>{"    Look Burned In: No "});
    // The hex line lists the stored bytes separated by dots: 4096 is 0x00001000, which stored
    // little-endian is 00 10 00 00.
    EXPECT_NE(debug.find("    Header Size: 4096 bytes\n        Hex: 00.10.00.00\n"), std::string::npos);
    // An unset timecode prints "--" and an empty unit, and its hex line shows the four 0xFF bytes.
    EXPECT_NE(debug.find("    Sound TC: -- \n        Hex: FF.FF.FF.FF\n"), std::string::npos);
}

}  // namespace header_report_test
}  // namespace
