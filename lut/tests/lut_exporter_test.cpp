/*
 * Tests LutExporter and its helpers: the SPILUT text that canonicalText makes from a table, the
 * six-decimal formatting checked against printf, the error paths of exportLut, the choice of an
 * alternate name, and the bytes of each offered format against the OpenColorIO baker tool. cube
 * builds an n-point table of the look given by lookAt, with the first channel varying slowest, and
 * the export tests hand it to LutExporter with its mesh size. The LutExporterTest fixture points
 * TMPDIR at a folder of its own for each test and fails the test if anything is left there.
 */
#include "lut/lut_exporter.h"

#include "lut/baker_module.h"
#include "lut/fd_output_buffer.h"
#include "lut/lut_formats.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {
namespace lut_exporter_test {

// Read in binary mode, so line ends come back exactly as they were written.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Entry names in the order readdir gives them, with "." and ".." left out; a folder that cannot be
// opened gives an empty list.
std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct Rgb {
    double r, g, b;
};

// A look with cross-talk between the channels, or one channel by channel.
Rgb lookAt(double r, double g, double b, bool crossTalk) {
    // Each output channel depends only on its own input.
    if (!crossTalk) return {std::pow(r, 0.9), 0.95 * g + 0.02, std::pow(b, 1.1)};
    // Each output mixes all three inputs, and each row's weights add to 1 (0.85+0.1+0.05,
    // 0.05+0.9+0.05, 0.02+0.08+0.9), so white (1,1,1) maps to (1,1,1).
    return {0.85 * std::pow(r, 0.95) + 0.1 * g + 0.05 * b, 0.05 * r + 0.9 * g + 0.05 * b,
            0.02 * r + 0.08 * g + 0.9 * std::pow(b, 1.05)};
}

// n*n*n RGB triples (3*n^3 doubles) at grid coordinates i/(n-1), so n=3 gives 0, 0.5 and 1; the
// third index k varies fastest.
std::vector<double> cube(uint64_t n, bool crossTalk) {
    std::vector<double> table;
    table.reserve(3 * n * n * n);
    const double step = 1.0 / double(n - 1);
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t k = 0; k < n; ++k) {
                const Rgb v = lookAt(i * step, j * step, k * step, crossTalk);
                table.insert(table.end(), {v.r, v.g, v.b});
            }
    return table;
}

// Every temporary file goes to a folder of the test's own.
class LutExporterTest : public ::testing::Test {
protected:
    // hadTmp_ tells TearDown whether to put the old TMPDIR back or to unset it.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmp_ = old, hadTmp_ = true;
        setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override {
        // Checked before TMPDIR is restored, so any file an export left in tmp fails the test.
        EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{}) << "a temporary file remains";
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // tmp takes the temporary files through TMPDIR; out is where exports are written.
    fixtures::TempDir tmp;
    fixtures::TempDir out;

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// Two points per axis give 8 rows after the "SPILUT 1.0", "3 3" and "2 2 2" header lines, with the
// third index varying fastest.
TEST(LutExporterCanonical, TwoPointIdentityCube) {
    std::vector<double> table;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) table.insert(table.end(), {double(i), double(j), double(k)});
    EXPECT_EQ(LutExporter::canonicalText(table.data(), 2),
              "SPILUT 1.0\n3 3\n2 2 2\n"
              "0 0 0 0.000000 0.000000 0.000000\n"
              "0 0 1 0.000000 0.000000 1.000000\n"
              "0 1 0 0.000000 1.000000 0.000000\n"
              "0 1 1 0.000000 1.000000 1.000000\n"
              "1 0 0 1.000000 0.000000 0.000000\n"
              "1 0 1 1.000000 0.000000 1.000000\n"
              "1 1 0 1.000000 1.000000 0.000000\n"
              "1 1 1 1.000000 1.000000 1.000000\n");

    // Values outside [0,1], negative values and large values are written as they are, with six
    // decimals.
    table[0] = 1.25;
    table[1] = -0.03125;
    table[2] = 123456.5;
    EXPECT_NE(LutExporter::canonicalText(table.data(), 2).find("\n0 0 0 1.250000 -0.031250 123456.500000\n"),
              std::string::npos);
}

// appendFixed6 must match "%f" exactly on edge values (signed zero, halfway cases near 5e-7, huge
// and subnormal values) and on 40000 generated ones.
TEST(LutExporterCanonical, ValuesAreWhatPrintfWrites) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.0078125, 0.0234375, -0.0234375, 2.5e-7, 4.9e-7,
                                  5e-7, 5.1e-7, -4e-7, 1e-300, -1e-300, 0.9999995, 0.99999949, 999999.9999995,
                                  123456789.123456789, 1e11 + 0.0000005, 1e12, -3e15, 1e300, 5e-324};
    // A fixed seed and a multiply-add step give the same sequence on every run.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits give a unit in [0,1); the scale below runs from -8 to 8.
        const double unit = double(state >> 11) / double(1ull << 53);
        const int scale = int(state % 17) - 8;
        values.push_back((state & 1 ? -unit : unit) * std::pow(10.0, scale));
        // The same 64 bits read as a double, which reaches NaN, infinities and subnormals.
        uint64_t bits = state;
        double raw = 0;
        std::memcpy(&raw, &bits, sizeof raw);
        values.push_back(raw);
    }
    for (double v : values) {
        std::string ours;
        LutExporter::appendFixed6(ours, v);
        // 400 characters hold "%f" of the largest finite double: sign, 309 integer digits, point
        // and six decimals.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        ASSERT_EQ(ours, expected) << std::hexfloat << v;
        // The float handed to the library without the text is the one read from the text.
        if (const std::optional<float> direct = LutExporter::sixDecimalFloat(v)) {
            float read = 0;
            std::from_chars(ours.data(), ours.data() + ours.size(), read);
            ASSERT_EQ(std::bit_cast<uint32_t>(*direct), std::bit_cast<uint32_t>(read)) << std::hexfloat << v;
        }
    }
}

// 33^3 = 35937 rows plus three header lines give 35940 newlines, and the last row begins with the
// highest index, 32, on every axis.
TEST(LutExporterCanonical, ThirtyThreePointCube) {
    const std::vector<double> table = cube(33, true);
    const std::string text = LutExporter::canonicalText(table.data(), 33);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35940);
    // Searching back from size-2 skips the final newline and lands on the one before the last row.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 9), "32 32 32 ");
}

// Each refused export returns an ErrorValue rather than throwing and creates no file.
TEST_F(LutExporterTest, FailuresEndWithAnErrorAndLeaveNoFile) {
    const std::vector<double> table = cube(5, true);
    writeText(out.file("taken.cube"), "keep");
    // link.cube is a dangling link: it counts as taken, so its target is never created.
    ASSERT_EQ(symlink(out.file("target.cube").c_str(), out.file("link.cube").c_str()), 0);
    struct Row {
        std::string path;
        std::string format;
        std::string error;
    };
    const Row rows[] = {
        {out.file("x.cube"), "no_such_format", "does not support baking"},
        {out.file("missing/x.cube"), "iridas_cube",
         "Could not write LUT file '" + out.file("missing/x.cube") + "': No such file or directory"},
        {out.file("taken.cube"), "iridas_cube",
         "Could not write LUT file '" + out.file("taken.cube") + "': File exists"},
        {out.file("link.cube"), "iridas_cube", "Could not write LUT file '" + out.file("link.cube") + "': File exists"},
    };
    for (const Row& row : rows) {
        LutExporter exporter(table.data(), 5, row.path, row.format);
        ErrorValue e;
        EXPECT_NO_THROW(e = exporter.exportLut());
        EXPECT_TRUE(e.isError) << row.path;
        EXPECT_NE(e.message.find(row.error), std::string::npos) << e.message;
    }
    EXPECT_EQ(readText(out.file("taken.cube")), "keep");
    // Two entries only: no failed attempt left a file, and target.cube was not made through the
    // link.
    EXPECT_EQ(listDir(out.path()).size(), 2u);  // taken.cube and the link, nothing else

    // A mesh of one point is refused as well.
    LutExporter noMesh(table.data(), 1, out.file("y.cube"), "iridas_cube");
    EXPECT_TRUE(noMesh.exportLut().isError);
}

// The baker is loaded when it is first needed: one that cannot be loaded fails the export
// with the loader's reason and leaves the baker's formats unoffered, and nothing else.
TEST_F(LutExporterTest, BakerThatCannotBeLoadedFailsTheExportOnly) {
    const std::vector<double> table = cube(3, true);
    writeText(out.file("not-a-module.so"), "text");
    for (const std::string& module : {out.file("missing.so"), out.file("not-a-module.so")}) {
        // Each pass points the baker at a module that cannot load: first a missing file, then a
        // text file.
        setBakerModulePathForTesting(module);
        LutExporter exporter(table.data(), 3, out.file("x.cube"), "iridas_cube");
        ErrorValue e;
        EXPECT_NO_THROW(e = exporter.exportLut());
        EXPECT_TRUE(e.isError);
        EXPECT_NE(e.message.find("Cannot export LUT '" + out.file("x.cube") + "': Cannot load the LUT baker (" + module +
                                 "): "),
                  std::string::npos)
            << e.message;
        EXPECT_FALSE(std::filesystem::exists(out.file("x.cube")));
        // The table still lists Iridas but marks it unavailable, and no presentation name is
        // offered.
        const LutFormatTable formats = buildLutFormatTable();
        ASSERT_EQ(formats.count("Iridas"), 1u);
        EXPECT_FALSE(formats.at("Iridas").available);
        EXPECT_TRUE(getLutFormatPresentationNames().empty());
    }
    // With an empty path the test expects the next export to succeed and Iridas to be offered
    // again.
    setBakerModulePathForTesting("");
    LutExporter exporter(table.data(), 3, out.file("x.cube"), "iridas_cube");
    EXPECT_FALSE(exporter.exportLut().isError);
    EXPECT_TRUE(buildLutFormatTable().at("Iridas").available);
}

TEST_F(LutExporterTest, TakenNameGoesToTheFirstFreeAlternate) {
    const std::vector<double> table = cube(3, true);
    writeText(out.file("taken.cube"), "keep");
    writeText(out.file("taken-1.cube"), "keep too");
    // taken-2 is a dangling link and is skipped like a file; target.cube stays absent.
    ASSERT_EQ(symlink(out.file("target.cube").c_str(), out.file("taken-2.cube").c_str()), 0);
    LutExporter exporter(table.data(), 3, out.file("taken.cube"), "iridas_cube");
    // Alternates are asked for by number from 1; with taken, taken-1 and taken-2 in use, the first
    // free name is taken-3.
    exporter.setAlternateNames([&](uint64_t n) { return out.file("taken-" + std::to_string(n) + ".cube"); });
    ASSERT_FALSE(exporter.exportLut().isError);
    EXPECT_EQ(exporter.outputPath(), out.file("taken-3.cube"));
    // The new file holds the cube text with its mesh-size line.
    EXPECT_NE(readText(out.file("taken-3.cube")).find("LUT_3D_SIZE 3"), std::string::npos);
    EXPECT_EQ(readText(out.file("taken.cube")), "keep");
    EXPECT_EQ(readText(out.file("taken-1.cube")), "keep too");
    EXPECT_FALSE(std::filesystem::exists(out.file("target.cube")));
}

// The file is removed between exports so that the second one is not refused as taken; the same
// table must give identical bytes.
TEST_F(LutExporterTest, SecondExportOnOneObjectRepeatsEveryStep) {
    const std::vector<double> table = cube(17, true);
    LutExporter exporter(table.data(), 17, out.file("a.cube"), "iridas_cube");
    ASSERT_FALSE(exporter.exportLut().isError);
    const std::string first = readText(out.file("a.cube"));
    EXPECT_NE(first.find("LUT_3D_SIZE 17"), std::string::npos);
    unlink(out.file("a.cube").c_str());
    ASSERT_FALSE(exporter.exportLut().isError);
    EXPECT_EQ(readText(out.file("a.cube")), first);
}

// Every write to /dev/full fails with ENOSPC.
TEST(FdOutputBuffer, FailedWritesAreReported) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        FdOutputBuffer buffer(fd);
        std::ostream stream(&buffer);
        // The 100 bytes are held in the buffer; the failure shows only when flushAll writes them.
        stream << std::string(100, 'x');
        EXPECT_FALSE(buffer.flushAll());
        EXPECT_EQ(buffer.error(), ENOSPC);
        // After the error, further output leaves the stream not good.
        stream << std::string(200000, 'y');
        EXPECT_FALSE(stream.good());
    }
    close(fd);
}

// Each format the table offers, with each of its mesh sizes, against OpenColorIO's own tools.
struct FormatCase {
    std::string format;
    uint64_t meshPoints;
};

// Lets gtest print a case as "<format> with <n> mesh points" when it fails.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format << " with " << c.meshPoints << " mesh points";
}

// Read once when the suite is instantiated, before any test runs: one case per available format
// and per each of its mesh sizes.
std::vector<FormatCase> offeredFormats() {
    std::vector<FormatCase> cases;
    for (const auto& [presentation, info] : buildLutFormatTable())
        if (info.available)
            for (uint64_t n : info.meshPoints) cases.push_back({info.formatName, n});
    return cases;
}

// gtest names allow only letters, digits and '_', so any other character becomes '_';
// "iridas_cube" with 17 points gives "iridas_cube_17".
std::string caseName(const ::testing::TestParamInfo<FormatCase>& info) {
    std::string name;
    for (char ch : info.param.format) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + std::to_string(info.param.meshPoints);
}

// Takes the TMPDIR fixture, so each format case is also checked for leftover temporary files.
class LutExporterFormats : public LutExporterTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LutExporterFormats, SameBytesAsTheBakerToolAndReadsBack) {
    FERRULE_REQUIRE_TOOL("ociobakelut");
    FERRULE_REQUIRE_TOOL("ociochecklut");
    const FormatCase& c = GetParam();
    const std::vector<double> table = cube(c.meshPoints, true);
    const std::string ours = out.file("ours.out");
    LutExporter exporter(table.data(), c.meshPoints, ours, c.format);
    ErrorValue e = exporter.exportLut();
    ASSERT_FALSE(e.isError) << e.message;

    // The same table as SPILUT text is the baker tool's input, so both outputs come from identical
    // values.
    const std::string canon = out.file("canon.spi3d");
    writeText(canon, LutExporter::canonicalText(table.data(), c.meshPoints));
    const std::string theirs = out.file("theirs.out");
    std::string log;
    ASSERT_EQ(fixtures::runTool({"ociobakelut", "--lut", canon, "--format", c.format, "--cubesize",
                                 std::to_string(c.meshPoints), theirs},
                                log),
              0)
        << log;
    const std::string bytes = readText(ours);
    ASSERT_FALSE(bytes.empty());
    // Whole files are compared; the bytes themselves are not printed on failure.
    EXPECT_TRUE(bytes == readText(theirs)) << "differs from ociobakelut's output";

    // ociochecklut samples our file at mid-grey.
    ASSERT_EQ(fixtures::runTool({"ociochecklut", ours, "0.5", "0.5", "0.5"}, log), 0) << log;
    const Rgb expected = lookAt(0.5, 0.5, 0.5, true);
    // Only the last line of the tool's output; starting from size-2 skips its trailing newline.
    std::istringstream words(log.substr(log.find_last_of('\n', log.size() - 2) + 1));
    std::vector<double> numbers;
    std::string word;
    while (words >> word) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // Only words that parse whole as numbers count; labels and partly numeric words are
        // dropped.
        if (end != word.c_str() && *end == '\0') numbers.push_back(v);
    }
    ASSERT_GE(numbers.size(), 3u) << log;
    // The last three numbers are taken as the output RGB.
    const std::size_t at = numbers.size() - 3;
    // Checked against the look itself at (0.5, 0.5, 0.5) within 1e-3.
    EXPECT_NEAR(numbers[at], expected.r, 1e-3) << log;
    EXPECT_NEAR(numbers[at + 1], expected.g, 1e-3) << log;
    EXPECT_NEAR(numbers[at + 2], expected.b, 1e-3) << log;
}

INSTANTIATE_TEST_SUITE_P(Offered, LutExporterFormats, ::testing::ValuesIn(offeredFormats()), caseName);

}  // namespace lut_exporter_test
}  // namespace
