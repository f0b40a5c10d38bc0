/*
 * Checks the look outputs that a look-exporting extractor run writes for each change of look: the
 * .klk look file, the ASC CDL file, the exported 3D LUT, and XML looks for version 4 frames. Most
 * tests build a LookRun, write raw or DPX frames carrying a given look into its input folder, and
 * call scanAndRun. They then compare the output folder's file names and the spy's logged texts,
 * where level 4 holds errors and level 2 information. Contents are verified with zlib's CRC, the
 * colour core NoCamImageCore and, where required, xmllint, ociobakelut and ociochecklut. Other
 * tests call writeLookFile, writeAscCdl and exportLut directly to provoke write and range
 * failures.
 */
#include "extraction/metadata_extractor.h"
#include "extraction/tests/extractor_spy.h"

#include "colorscience/no_cam_image_core.h"
#include "testing/file_size_limit.h"
#include "testing/frame_files.h"
#include "testing/look_atoms.h"
#include "testing/look_frames.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::StartsWith;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace looks = fixtures::looks;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string outputText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects plain file names without recursing; the set makes comparisons independent of directory
// order.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// True when `wanted` appears in `texts` in this order (other texts may stand between them).
bool inOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted) {
    // Each search starts just past the previous match, so a text wanted twice must appear twice.
    auto at = texts.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, texts.end(), w);
        if (at == texts.end()) return false;
        ++at;
    }
    return true;
}

// A look LUT block with a small user LUT in the P3-D65 colour space.
std::vector<uint8_t> userLutBlock() {
    looks::RawLutBlockSpec spec;
    spec.lutFileName = "grade.cube";
    spec.shortColorSpaceName = "p3.d65.gamma26";
    spec.meshPoints = 5;
    spec.samples = looks::rampMesh(5);
    return looks::rawLutBlock(spec);
}

// Carries the user LUT block. Its name keeps the .klk suffix, which the outputs do not double: the
// look file is A__Warm.klk and the CDL is A__Warm.asc.cdl.
fixtures::FrameLook warm() {
    fixtures::FrameLook look;
    look.name = "Warm.klk";
    look.slope = {1.25f, 1.0f, 0.75f};
    look.block = userLutBlock();
    return look;
}

// Has no LUT block, so its outputs hold no user LUT, and its LUT export targets REC-709, as the
// file names in the tests show.
fixtures::FrameLook cool() {
    fixtures::FrameLook look;
    look.name = "Cool";
    look.slope = {1.5f, 1.0f, 1.0f};
    look.offset = {0.125f, 0.0f, 0.0f};
    look.power = {1.25f, 1.0f, 1.0f};
    look.saturation = 0.5f;
    return look;
}

// Run fixture whose folders come from RunFolders; output goes to out and look export is on.
struct LookRun : fixtures::RunFolders {
    ExtractorSpy e;
    LookRun() {
        e.setOutputDirectory(out);
        e.setLookExport(true);
    }
    // Builds zero-padded frame names, e.g. frame(10, ".krf") gives in + "/A_0010.krf". The outputs
    // then share the base "A_", so a look named Cool gives A__Cool.klk.
    std::string frame(int32_t i, const std::string& extension) const {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        return in + "/A_" + number + extension;
    }
    void writeRaw(int32_t i, const fixtures::FrameLook& look) const {
        fixtures::writeFile(frame(i, ".krf"), fixtures::lookRawFrame(look));
    }
};

// Starts at -1 so that a failed read, which the EXPECT also flags, cannot pass as a real value.
double coreParameter(CameraImageCore::NoCamImageCore& core, int32_t id) {
    double v = -1;
    EXPECT_EQ(core.getParameter(id, v), 0);
    return v;
}

// The three numbers of the last line that ociochecklut prints.
std::vector<double> checkLut(const std::string& lut, double r, double g, double b) {
    std::string log;
    EXPECT_EQ(fixtures::runTool({"ociochecklut", lut, std::to_string(r), std::to_string(g), std::to_string(b)}, log),
              0)
        << log;
    // Searching for the last line feed from size - 2 skips the log's closing line feed, so the
    // words come from the final printed line. Reading stops at the first word that is not a
    // number.
    std::istringstream words(log.substr(log.find_last_of('\n', log.size() - 2) + 1));
    std::vector<double> numbers;
    for (double v; words >> v;) numbers.push_back(v);
    return numbers;
}

// The numbers of a .cube file's table lines, in file order.
std::vector<double> cubeValues(const std::string& text) {
    std::vector<double> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Table lines start with a digit, a minus sign or a point. Keyword lines such as the size
        // or title line start with a letter and are skipped.
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-' || line[0] == '.'))
            continue;
        std::istringstream words(line);
        for (double v; words >> v;) values.push_back(v);
    }
    return values;
}

TEST(LookOutputsTest, TripletsAndExportFileNames) {
    MetaDataExtractor e;
    struct Triplet {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // Each three bytes give two 12-bit values: 0x12 0x34 0x56 gives 0x123 = 291 and 0x456 = 1110,
    // and all-ones bytes give 4095. A trailing pair that is no full triplet adds nothing.
    const Triplet triplets[] = {
        {{0x12, 0x34, 0x56}, "291 1110 "},
        {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, "4095 4095 0 0 "},
        {{0x12, 0x34}, ""},  // an incomplete triplet is left out
    };
    for (const Triplet& t : triplets) {
        std::string out = "old";
        EXPECT_EQ(e.formatLutTriplets12(out, t.bytes.data(), static_cast<uint32_t>(t.bytes.size())), t.text);
    }
    // Export names join base, look, format (a slash becomes an underscore), mesh points, colour
    // space and the boolean. An empty colour space therefore leaves two adjacent hyphens.
    EXPECT_EQ(lutExportFileName("o/B", "Warm", "iridas_cube", 33, "P3-D65", false, "cube"),
              "o/B_Warm_iridas_cube-33-P3-D65-false.cube");
    EXPECT_EQ(lutExportFileName("B", "Warm", "iridas_cube", 65, "", true, "cube"), "B_Warm_iridas_cube-65--true.cube");
    EXPECT_EQ(lutExportFileName("o/B", "Warm", "Academy/ASC Common LUT Format", 33, "REC-709", false, "clf"),
              "o/B_Warm_Academy_ASC Common LUT Format-33-REC-709-false.clf");
}

TEST(LookOutputsTest, RawRunWritesTheFilesOfEachLookChange) {
    LookRun run;
    // Frames 0 to 9 carry Warm, 10 to 19 Cool and frame 20 Warm again; the expected file set shows
    // that the return to Warm writes no further files.
    for (int32_t i = 0; i < 21; ++i) run.writeRaw(i, i < 10 || i >= 20 ? warm() : cool());
    run.e.scanAndRun(run.in);

    EXPECT_THAT(run.e.texts(4), IsEmpty());
    EXPECT_EQ(run.e.outputFailureCount(), 0u);
    const std::string base = run.out + "/A_";
    EXPECT_EQ(filesIn(run.out),
              (std::set<std::string>{"A_.csv", "A__Warm.klk", "A__Warm.asc.cdl",
                                     "A__Warm_iridas_cube-33-P3-D65-false.cube", "A__Cool.klk", "A__Cool.asc.cdl",
                                     "A__Cool_iridas_cube-33-REC-709-false.cube"}));
    // The info texts must show Warm's LUT block being read and its three outputs written, then
    // Cool's. Cool's LUT takes REC-709, while Warm's takes the block's P3-D65.
    EXPECT_TRUE(inOrder(run.e.texts(2),
                        {"\nKLF2 - Look in frame " + run.frame(0, ".krf") + "\n",
                         "KLF2 - Extracted KELMRAW LookLut block\n", "KLF2 - ColorSpace: p3.d65.gamma26\n",
                         "KLF2 - Custom 3D LutFileName: grade.cube\n", "KLF2 - Lut Data is set\n",
                         "KLF2 - CIC has User 3D Lut\n", "KLF2 - Finished Look File: " + base + "_Warm.klk\n",
                         "KLF2 - Finished ASC CDL file: " + base + "_Warm.asc.cdl\n",
                         "KLF2 - LUT Export: Apply Look Target Color Space from Clip\n",
                         "LUT export succeeded: wrote " + base + "_Warm_iridas_cube-33-P3-D65-false.cube\n",
                         "\nKLF2 - Look in frame " + run.frame(10, ".krf") + "\n",
                         "KLF2 - Finished Look File: " + base + "_Cool.klk\n",
                         "KLF2 - Finished ASC CDL file: " + base + "_Cool.asc.cdl\n",
                         "LUT export succeeded: wrote " + base + "_Cool_iridas_cube-33-REC-709-false.cube\n"}))
        << ::testing::PrintToString(run.e.texts(2));
    EXPECT_THAT(run.e.texts(2), Contains(AllOf(StartsWith("KLF2 - LUT Export Format: "),
                                               EndsWith("|iridas_cube|cube|33|P3-D65|false\n"))));
    const std::vector<std::string> infos = run.e.texts(2);
    // The user LUT is reported once, since only the Warm outputs carry it.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "KLF2 - CIC has User 3D Lut\n"), 1);

    // The look files: zlib's CRC, and the core reads each back with its own values; the look
    // without a block has no user LUT although the one before it had.
    for (const char* name : {"Warm", "Cool"}) {
        SCOPED_TRACE(name);
        const std::string bytes = outputText(base + "_" + name + ".klk");
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(0, 4), "KOLK");
        const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
        // Bytes 0 to 3 are the KOLK tag, and bytes 8 to 11 hold a little-endian CRC32 over
        // everything from byte 12 on.
        const uint32_t stored = uint32_t(data[11]) << 24 | uint32_t(data[10]) << 16 | uint32_t(data[9]) << 8 | data[8];
        EXPECT_EQ(stored, crc32(0, data + 12, static_cast<uInt>(bytes.size() - 12)));
        CameraImageCore::NoCamImageCore core(1, 3);
        ASSERT_EQ(core.setLookFile(data, static_cast<uint32_t>(bytes.size())), 0);
        // Only Warm, the look with a LUT block, gives the core a 3D LUT. The value read for 3011
        // must equal 1.25 for Warm and 1.5 for Cool, the first slope values of the two looks.
        EXPECT_EQ(core.hasLut3d(), std::string(name) == "Warm");
        EXPECT_EQ(coreParameter(core, 3011), std::string(name) == "Warm" ? 1.25 : 1.5);
    }

    // The CDL text is compared whole: CR LF line ends, a space after the look name, and values
    // printed in shortest form (1.5 1 1).
    EXPECT_EQ(outputText(base + "_Cool.asc.cdl"),
              "<!-- ASC CDL Parameters written by ferrule --> \r\n"
              "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">\r\n"
              "\t<InputDescription>Corresponding to Look File Cool </InputDescription>\r\n"
              "\t<ColorDecision>\r\n\t\t<ColorCorrection>\r\n\t\t\t<SOPNode>\r\n"
              "\t\t\t\t<Description>ASC CDL Parameters to be applied to LogQ data</Description>\r\n"
              "\t\t\t\t<Slope> 1.5 1 1 </Slope>\r\n"
              "\t\t\t\t<Offset> 0.125 0 0 </Offset>\r\n"
              "\t\t\t\t<Power> 1.25 1 1 </Power>\r\n"
              "\t\t\t</SOPNode>\r\n\t\t\t<SatNode>\r\n"
              "\t\t\t\t<Saturation> 0.5 </Saturation>\r\n"
              "\t\t\t</SatNode>\r\n\t\t</ColorCorrection>\r\n\t</ColorDecision>\r\n</ColorDecisionList>\r\n");
    // The description keeps the look's name as given, .klk suffix included.
    EXPECT_THAT(outputText(base + "_Warm.asc.cdl"),
                HasSubstr("<InputDescription>Corresponding to Look File Warm.klk </InputDescription>"));
}

// An unset colour processing version (all ones) counts as 5 or more: the look block goes
// into the look file and the LUT takes the block's colour space, as the frame's row says.
TEST(LookOutputsTest, UnsetColorProcessingVersionKeepsTheLookBlock) {
    LookRun run;
    fixtures::FrameLook look = warm();
    look.colorProcessingVersion = 0xFFFFFFFFu;
    run.writeRaw(0, look);
    run.e.scanAndRun(run.in);
    EXPECT_THAT(run.e.texts(4), IsEmpty());
    const std::string base = run.out + "/A_";
    const std::string lut = base + "_Warm_iridas_cube-33-P3-D65-false.cube";
    EXPECT_EQ(filesIn(run.out), (std::set<std::string>{"A_.csv", "A__Warm.klk", "A__Warm.asc.cdl",
                                                       "A__Warm_iridas_cube-33-P3-D65-false.cube"}));
    EXPECT_THAT(run.e.texts(2), Contains("KLF2 - CIC has User 3D Lut\n"));
    const std::string bytes = outputText(base + "_Warm.klk");
    CameraImageCore::NoCamImageCore core(1, 3);
    ASSERT_EQ(core.setLookFile(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_TRUE(core.hasLut3d());
    const std::string csv = outputText(run.out + "/A_.csv");
    // The frame's CSV row names the block's LUT file, marks it ON and gives P3-D65, matching the
    // LUT file name.
    EXPECT_THAT(csv, HasSubstr(",grade.cube,ON,P3-D65,"));
    // This last check needs ociochecklut: the exported LUT must load and map a grey value to three
    // numbers.
    FERRULE_REQUIRE_TOOL("ociochecklut");
    EXPECT_EQ(checkLut(lut, 0.5, 0.5, 0.5).size(), 3u);
}

TEST(LookOutputsTest, IndependentReadersAcceptTheOutputs) {
    FERRULE_REQUIRE_TOOL("xmllint");
    FERRULE_REQUIRE_TOOL("ociobakelut");
    FERRULE_REQUIRE_TOOL("ociochecklut");
    LookRun run;
    run.writeRaw(0, cool());
    run.e.scanAndRun(run.in);
    ASSERT_THAT(run.e.texts(4), IsEmpty());
    const std::string base = run.out + "/A_";
    std::string log;
    // The CDL output must be well-formed XML.
    EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", base + "_Cool.asc.cdl"}, log), 0) << log;

    // The CDL file as a colour transform: at the grid point 0.5 the ASC CDL formula.
    const std::string baked = run.dir.file("cdl.cube");
    // Bakes the CDL into a 3-point cube, so 0.5 is a grid point and the check reads no
    // interpolated value.
    ASSERT_EQ(fixtures::runTool({"ociobakelut", "--cccid", "0", "--lut", base + "_Cool.asc.cdl", "--format",
                                 "iridas_cube", "--cubesize", "3", baked},
                                log),
              0)
        << log;
    const std::vector<double> cdl = checkLut(baked, 0.5, 0.5, 0.5);
    ASSERT_EQ(cdl.size(), 3u);
    // Worked through Cool's values: red = (0.5 × 1.5 + 0.125)^1.25 = 0.875^1.25 ≈ 0.846, while
    // green and blue stay 0.5. Luma with the Rec. 709 weights is ≈ 0.574. Saturation 0.5 moves
    // each channel halfway to luma, so red ≈ 0.710 and green ≈ 0.537.
    const double red = std::pow(0.5 * 1.5 + 0.125, 1.25), green = 0.5;
    const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * green;
    EXPECT_NEAR(cdl[0], luma + 0.5 * (red - luma), 1e-4);
    EXPECT_NEAR(cdl[1], luma + 0.5 * (green - luma), 1e-4);

    // The LUT at a grid point equals the core's node 10 there (the target is the chosen space).
    CameraImageCore::NoCamImageCore core(1, 3);
    // Sets the four parameters to Cool's values 1.5, 0.125, 1.25 and 0.5, so the core holds the
    // look the run exported.
    const int32_t ids[] = {3011, 3001, 3021, 3040};
    const double values[] = {1.5, 0.125, 1.25, 0.5};
    for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(core.setParameter(ids[i], values[i]), 0);
    // Holds three values for each of the 33 × 33 × 33 grid points.
    std::vector<double> node(3 * 33 * 33 * 33);
    ASSERT_EQ(core.get3dLut(10, 33, node.data(), false), 0);
    // On a 33-point grid, index i stands for i / 32, so (16, 8, 24) is (0.5, 0.25, 0.75), the
    // input given to ociochecklut below. In this buffer blue varies fastest.
    const std::size_t at = 3 * ((16 * 33 + 8) * 33 + 24);  // red 16, green 8, blue 24
    const std::vector<double> lut = checkLut(base + "_Cool_iridas_cube-33-REC-709-false.cube", 0.5, 0.25, 0.75);
    ASSERT_EQ(lut.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lut[c], node[at + c], 1e-5) << c;
}

TEST(LookOutputsTest, DpxRunWritesTheLookOutputs) {
    LookRun run;
    // Three mesh points show up as -3- in the LUT's name.
    run.e.mMeshPoints = 3;
    fixtures::writeFile(run.frame(0, ".dpx"), fixtures::lookDpxFrame(warm()));
    run.e.scanAndRun(run.in);
    EXPECT_THAT(run.e.texts(4), IsEmpty());
    EXPECT_EQ(filesIn(run.out), (std::set<std::string>{"A_.csv", "A__Warm.klk", "A__Warm.asc.cdl",
                                                        "A__Warm_iridas_cube-3-P3-D65-false.cube"}));
    EXPECT_THAT(run.e.texts(2), Contains("KLF2 - CIC has User 3D Lut\n"));
}

TEST(LookOutputsTest, ChosenColorSpaceConvertsTheLook) {
    LookRun run;
    run.e.mMeshPoints = 3;
    run.e.mColorSpaceGiven = true;
    run.e.mColorSpaceId = 3;  // P3-D65 for a look whose target is REC-709
    run.writeRaw(0, cool());
    run.e.scanAndRun(run.in);
    EXPECT_THAT(run.e.texts(4), IsEmpty());
    // With a colour space chosen, the clip's target is not applied and the LUT name carries
    // P3-D65.
    EXPECT_THAT(run.e.texts(2), Not(Contains("KLF2 - LUT Export: Apply Look Target Color Space from Clip\n")));
    const std::string lut = run.out + "/A__Cool_iridas_cube-3-P3-D65-false.cube";
    ASSERT_TRUE(std::filesystem::exists(lut));
    // Against the same look in its own space: white stays, pure red loses saturation.
    LookRun plain;
    plain.e.mMeshPoints = 3;
    plain.writeRaw(0, cool());
    plain.e.scanAndRun(plain.in);
    const std::vector<double> converted = cubeValues(outputText(lut));
    const std::vector<double> own = cubeValues(outputText(plain.out + "/A__Cool_iridas_cube-3-REC-709-false.cube"));
    // A 3-point cube has 27 grid points, so 81 numbers.
    ASSERT_EQ(converted.size(), 81u);
    ASSERT_EQ(own.size(), 81u);
    // Entry 26, the last, is grid point (2, 2, 2), white.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(converted[3 * 26 + c], own[3 * 26 + c], 1e-3) << c;
    // Red-fastest order: grid point (2, 0, 0) is entry 2.
    EXPECT_LT(converted[3 * 2], own[3 * 2] - 0.01);
}

TEST(LookOutputsTest, XmlLooksOfVersion4Frames) {
    FERRULE_REQUIRE_TOOL("xmllint");
    LookRun run;
    std::vector<uint8_t> toneMap = fixtures::patternLut(3);
    // The tone map's first bytes are set to the triplet tested above, so its first two values must
    // read 291 and 1110.
    toneMap[0] = 0x12, toneMap[1] = 0x34, toneMap[2] = 0x56;
    auto v4 = [&](const std::string& name, float slope) {
        fixtures::FrameLook look;
        look.name = name;
        look.productId = 2;  // outside the family: no look change
        look.colorProcessingVersion = 4;
        look.slope = {slope, 1.0f, 1.0f};
        look.block = toneMap;
        return look;
    };
    // Frames 0 and 1 one look; "../x", "a<b" and "a--b" names; "Dup" twice with other values.
    const fixtures::FrameLook frames[] = {v4("Plain", 1.0f), v4("Plain", 1.0f), v4("../x", 1.0f), v4("a<b", 1.0f),
                                          v4("a--b", 1.0f),  v4("Dup", 1.0f),   v4("Dup", 2.0f), v4("Warm.klk", 1.0f)};
    // Writes the frames in array order, so Dup's second look lands on frame 6.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(frames)); ++i) run.writeRaw(i, frames[i]);
    run.e.scanAndRun(run.in);
    EXPECT_THAT(run.e.texts(4), IsEmpty());
    const std::set<std::string> files = filesIn(run.out);
    // The slash in ../x becomes an underscore, while < and -- stay in file names. The same look
    // over frames 0 and 1 gives one file, and Dup's second, different look gets a copy name.
    EXPECT_EQ(files, (std::set<std::string>{"A_.csv", "A__Plain.xml", "A__.._x.xml", "A__a<b.xml", "A__a--b.xml",
                                            "A__Dup.xml", "A__Dup copy (1).xml", "A__Warm.klk.xml"}));
    for (const std::string& name : files) {
        if (name == "A_.csv") continue;
        std::string log;
        EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", run.out + "/" + name}, log), 0) << name << log;
    }
    const std::string plain = outputText(run.out + "/A__Plain.xml");
    // Compares the header comments up to the first blank line.
    EXPECT_EQ(plain.substr(0, plain.find("\r\n\r\n") + 4),
              "<!-- Look file created by ferrule -->\r\n<!-- Original Look file name : Plain -->\r\n"
              "<!-- Appears at frame index  : 0 (check csv file) -->\r\n\r\n");
    // The tone map comes from the 12-bit pairs of the LUT bytes.
    const std::size_t toneMapAt = plain.find("<ToneMapLut");
    ASSERT_NE(toneMapAt, std::string::npos) << plain;
    std::istringstream values(plain.substr(plain.find('>', toneMapAt) + 1));
    int first = -1, second = -1;
    values >> first >> second;
    EXPECT_EQ(first, 291);
    EXPECT_EQ(second, 1110);
    // Inside the XML comment the double hyphen is split by a space, since XML comments may not
    // contain --.
    EXPECT_THAT(outputText(run.out + "/A__a--b.xml"), HasSubstr("<!-- Original Look file name : a- -b -->"));
    // Every line ends with CR LF; the XML text's own line feed makes one more, empty line.
    for (const std::string& name : files) {
        if (name.ends_with(".xml")) {
            EXPECT_THAT(outputText(run.out + "/" + name), EndsWith("\r\n</kdicam>\r\n\r\n")) << name;
        }
    }
    // The copy belongs to frame 6, the second Dup frame.
    EXPECT_THAT(outputText(run.out + "/A__Dup copy (1).xml"), HasSubstr("frame index  : 6 (check csv file)"));
    EXPECT_THAT(run.e.texts(2), Contains("Finished (xml): " + run.out + "/A__Plain.xml\n"));
    // Version 4 frames are no look changes: no look file.
    EXPECT_THAT(run.e.texts(2), Not(Contains(HasSubstr("KLF2 - Look in frame"))));
}

TEST(LookOutputsTest, BadLookLutBlocksCountAsNoBlock) {
    struct Case {
        const char* what;
        fixtures::FrameLook look;
        std::string reason;
    };
    // Each case breaks the look LUT block in its own way. The single error names the frame and the
    // reason, and the run otherwise behaves as for a look without a block.
    fixtures::FrameLook huge = cool();
    huge.blockOffsetField = 4096;
    // 0xFFFFFFF0 is 4294967280, the number the reason quotes.
    huge.blockSizeField = 0xFFFFFFF0u;
    fixtures::FrameLook pastEnd = cool();
    pastEnd.block = userLutBlock();
    // An offset of 1 << 30 lies far past the frame file's end.
    pastEnd.blockOffsetField = 1u << 30;
    fixtures::FrameLook design = cool();
    {
        looks::RawLutBlockSpec spec;
        spec.meshPoints = 3;
        spec.samples = looks::rampMesh(3);
        spec.design = looks::RawLutBlockSpec::Design::Data;
        spec.designKey = "k";
        spec.designData = {1, 2, 3};
        design.block = looks::rawLutBlock(spec);
        // The design size reaches past the block's end.
        const std::size_t at = 176;
        const uint32_t size = 0x7FFFFFFFu;
        // Writes the size into the four bytes from offset 176, least significant byte first.
        for (int b = 0; b < 4; ++b) design.block[at + b] = static_cast<uint8_t>(size >> (8 * b));
    }
    fixtures::FrameLook toneMap = cool();
    // A one-point pattern LUT is the tone map the reason rejects as no KRFLUT3D block.
    toneMap.block = fixtures::patternLut(1);
    const Case cases[] = {
        {"size of 0xFFFFFFF0", huge, "its size 4294967280 is not that of a look LUT block"},
        {"offset past the file", pastEnd, "it does not lie inside the file"},
        {"design data beyond the block", design, "its design data lies outside it"},
        {"a version 5 tone map", toneMap, "it is no KRFLUT3D block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookRun run;
        run.e.mMeshPoints = 3;
        run.writeRaw(0, c.look);
        run.e.scanAndRun(run.in);
        EXPECT_THAT(run.e.texts(4),
                    ElementsAre("KLF2 - Look LUT block of " + run.frame(0, ".krf") + " ignored: " + c.reason + ".\n"));
        // Cool's outputs are still written with its own REC-709 target, and no output counts as
        // failed.
        EXPECT_EQ(filesIn(run.out), (std::set<std::string>{"A_.csv", "A__Cool.klk", "A__Cool.asc.cdl",
                                                            "A__Cool_iridas_cube-3-REC-709-false.cube"}));
        EXPECT_THAT(run.e.texts(2), Not(Contains("KLF2 - CIC has User 3D Lut\n")));
        EXPECT_EQ(run.e.outputFailureCount(), 0u);
    }
}

TEST(LookOutputsTest, OutputsThatCannotBeWrittenAreReported) {
    LookRun run;
    run.e.mMeshPoints = 3;
    run.writeRaw(0, cool());
    const std::string missing = run.out + "/missing";
    // The output folder does not exist, so every write of the run fails.
    run.e.setOutputDirectory(missing);
    run.e.scanAndRun(run.in);
    const std::string base = missing + "/A_";
    // Failures come in writing order (CSV, look file, CDL, LUT), and each adds one to the failure
    // count.
    EXPECT_THAT(run.e.texts(4), ElementsAre("Could not write " + base + ".csv: No such file or directory\n",
                                            "KLF2 - Error while saving Look File: " + base +
                                                "_Cool.klk (No such file or directory).\n",
                                            "Could not write " + base + "_Cool.asc.cdl: No such file or directory\n",
                                            HasSubstr("LUT export failed: Could not write LUT file")));
    EXPECT_THAT(run.e.texts(2), Not(Contains(HasSubstr("Finished"))));
    EXPECT_THAT(run.e.texts(2), Not(Contains(HasSubstr("succeeded"))));
    EXPECT_EQ(run.e.outputFailureCount(), 4u);
}

TEST(LookOutputsTest, AFailedWriteLeavesNoFile) {
    fixtures::TempDir dir;
    MetaDataExtractor e;
    std::vector<std::string> errors;
    e.logSignal.connect([&](uint32_t level, const std::string& text) {
        if (level == 4) errors.push_back(text);
    });
    CameraImageCore::NoCamImageCore core(1, 3);
    const std::string base = dir.file("B");
    {
        // With file sizes limited to 100 bytes inside this block, all three writes fail, and the
        // empty folder below shows that no partly written file is kept.
        fixtures::FileSizeLimit limit(100);
        e.writeLookFile(base, "Warm", &core);
        e.writeAscCdl(base, "Warm", &core);
        e.exportLut(base, "Warm", &core);
    }
    EXPECT_THAT(errors, ElementsAre("KLF2 - Error while saving Look File: " + base + "_Warm.klk (File too large).\n",
                                    "Could not write " + base + "_Warm.asc.cdl: File too large\n",
                                    HasSubstr("LUT export failed: ")));
    EXPECT_THAT(filesIn(dir.path()), IsEmpty());
    EXPECT_EQ(e.outputFailureCount(), 3u);
}

TEST(LookOutputsTest, MeshPointsOutsideTheCoreRangeWriteNoLut) {
    fixtures::TempDir dir;
    // 2 and 66 lie outside what the core accepts, unlike the 3 and 33 used elsewhere, and -1 is
    // negative. Each gets core error code 3, one counted failure and no file.
    for (int32_t n : {2, 66, -1}) {
        SCOPED_TRACE(n);
        MetaDataExtractor e;
        std::vector<std::string> errors;
        e.logSignal.connect([&](uint32_t level, const std::string& text) {
            if (level == 4) errors.push_back(text);
        });
        e.mMeshPoints = n;
        CameraImageCore::NoCamImageCore core(1, 3);
        e.exportLut(dir.file("B"), "Warm", &core);
        EXPECT_THAT(errors, ElementsAre("Error exporting 3d LUT. Camera Image Core error code: 3.\n"));
        EXPECT_EQ(e.outputFailureCount(), 1u);
    }
    EXPECT_THAT(filesIn(dir.path()), IsEmpty());
}

TEST(LookOutputsTest, TakenNamesGetCopyNames) {
    LookRun run;
    run.e.mMeshPoints = 3;
    run.writeRaw(0, cool());
    const std::string base = run.out + "/A_";
    // Occupies the three names the run would use, so each output must move to a copy name.
    for (const char* name : {"_Cool.klk", "_Cool.asc.cdl", "_Cool_iridas_cube-3-REC-709-false.cube"})
        fixtures::writeFile(base + name, std::vector<uint8_t>{'x'});
    run.e.scanAndRun(run.in);
    EXPECT_THAT(run.e.texts(4), IsEmpty());
    EXPECT_THAT(run.e.texts(2), Contains("LUT export succeeded: wrote " + base +
                                         "_Cool_iridas_cube-3-REC-709-false copy (1).cube\n"));
    // The copy number goes before the whole .asc.cdl suffix, and the existing file keeps its
    // content.
    EXPECT_TRUE(std::filesystem::exists(base + "_Cool copy (1).klk"));
    EXPECT_TRUE(std::filesystem::exists(base + "_Cool copy (1).asc.cdl"));
    EXPECT_EQ(outputText(base + "_Cool.klk"), "x");
}

TEST(LookOutputsTest, NoFilesWithoutLookExportOrInAQuery) {
    // With query false, look export is off and only the CSV is written. With query true, export is
    // on but so is console output, and nothing at all is written.
    for (bool query : {false, true}) {
        LookRun run;
        run.e.setLookExport(query);
        run.e.setConsoleOutput(query);
        run.writeRaw(0, warm());
        run.e.scanAndRun(run.in);
        std::set<std::string> expected;
        if (!query) expected.insert("A_.csv");
        EXPECT_EQ(filesIn(run.out), expected);
    }
}

}  // namespace
