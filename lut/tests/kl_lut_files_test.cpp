/*
 * Exercises KLlut's text, binary and XML readers and writers through strings and temporary files.
 * readFromString takes a binary flag and an index-column flag, and writeToString mirrors them.
 * readFileFromDisk and writeFile choose a format from a file-type number, and the reader can also
 * adjust the LUT's shape to the data. Table-driven tests pair each input with the exact error
 * message expected, where an empty message means success. The small helpers write and read whole
 * files byte for byte and copy one channel out as a vector.
 */
#include "lut/kl_lut.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void writeText(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

template <typename T>
std::vector<T> channel(const KLlut<T>& lut, unsigned c) {
    // row(c) points at channel c's entries() consecutive values.
    return std::vector<T>(lut.row(c), lut.row(c) + lut.entries());
}

TEST(KLlutFiles, TextWithoutIndexColumn) {
    struct Row {
        const char* text;
        const char* error;
    };
    // Space, tab and mixed line endings all separate values, and a fourth value beyond the three
    // entries is ignored. Too few values, a non-number and 70000 (beyond unsigned short's 65535)
    // are errors.
    for (const Row& row : {Row{"10 20 30", ""}, Row{"10\n20\r\n30\n", ""}, Row{"10\t20 30 40", ""},
                           Row{"10 20", "unexpected end of file while trying to read value for color 0 , index 2"},
                           Row{"10 x 30", "invalid value for color 0 of 1 , index 1 of 3"},
                           Row{"10 70000 30", "invalid value for color 0 of 1 , index 1 of 3"}}) {
        KLlut<unsigned short> lut(1, 3);
        // Arguments are text, binary = false and index column = false.
        ErrorValue e = lut.readFromString(row.text, false, false);
        EXPECT_EQ(e.message, row.error) << row.text;
        if (!e.isError) {
            EXPECT_EQ(channel(lut, 0), (std::vector<unsigned short>{10, 20, 30}));
        }
    }
}

TEST(KLlutFiles, EngineToneMapOf4096Numbers) {
    std::string text;
    // 4096 values with a line break after every tenth; the largest, 4095 * 16 = 65520, fits
    // unsigned short.
    for (int i = 0; i < 4096; ++i) text += std::to_string(i * 16) + (i % 10 == 9 ? "\n" : " ");
    KLlut<unsigned short> lut(1, 4096);
    ErrorValue e = lut.readFromString(text, false, false);
    EXPECT_FALSE(e.isError) << e.message;
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(lut.value(0, 4095), 4095 * 16);
}

TEST(KLlutFiles, TextWithIndexColumnErrors) {
    struct Row {
        const char* text;
        const char* error;
    };
    // Indexed lines may come in any order, and comments and blank lines are accepted only before
    // the data. The other rows cover a repeated index, an index at or past entries, a short file,
    // a trailing line break after too few lines, and too few columns.
    const Row rows[] = {
        {"# comment\n\n1 4 5 6\n0 1 2 3\n", ""},
        {"  \r\n# c\r\n0 1 2 3\r\n1 4 5 6\r\n", ""},
        {"0 1 2 3\n# c\n1 4 5 6\n", "comment within lut data"},
        {"1 4 5 6\n1 4 5 6\n", "Index 1 specified twice."},
        {"2 4 5 6\n", "Index 2 out of range."},
        {"0 1 2 3", "Expected 2 entries (1 entries read: depth = 2)."},
        {"0 1 2 3\n", "empty line within lut data"},
        {"0 1 2\n", "Incorrect number of channels."},
    };
    for (const Row& row : rows) {
        KLlut<unsigned short> lut(3, 2);
        ErrorValue e = lut.readFromString(row.text, false, true);
        EXPECT_EQ(e.message, row.error) << row.text;
        if (!e.isError) {
            EXPECT_EQ(channel(lut, 0), (std::vector<unsigned short>{1, 4}));
            EXPECT_EQ(channel(lut, 2), (std::vector<unsigned short>{3, 6}));
        }
    }
    KLlut<unsigned short> one(1, 2);
    // A one-channel LUT given two values per line gets a message that names its channel count.
    EXPECT_EQ(one.readFromString("0 1 2\n1\n", false, true).message, "Incorrect number of channels 1.");

    KLlut<unsigned short> two(2, 2);
    // Indexed text is refused for two channels, yet unindexed text is read entry by entry: "1 2 3
    // 4" gives entry 0 = (1, 2) and entry 1 = (3, 4), so channel 1 is {2, 4}.
    EXPECT_EQ(two.readFromString("0 1 2\n1 3 4\n", false, true).message,
              "Internal error: no default format for this datatype.");
    EXPECT_FALSE(two.readFromString("1 2 3 4", false, false).isError);
    EXPECT_EQ(channel(two, 1), (std::vector<unsigned short>{2, 4}));
}

TEST(KLlutFiles, OverlongLineIsAnErrorNamingIt) {
    KLlut<unsigned short> lut(1, 2);
    const std::string text = "# header\n0 " + std::string(3000, '1') + "\n1 2\n";
    EXPECT_EQ(lut.readFromString(text, false, true).message, "line 2 is longer than 2047 characters");
    int channels = 0;
    unsigned depth = 0;
    EXPECT_EQ(KLlut<unsigned short>::analyzeLutData(text, channels, depth, true).message,
              "failed to analyze lut data\n  - line 2 is longer than 2047 characters");
}

TEST(KLlutFiles, BinaryReading) {
    KLlut<unsigned short> lut(2, 3);
    // Two channels of three unsigned shorts need 12 bytes, so the 13th byte is ignored; binary
    // data is laid out channel by channel, and 11 bytes fall short.
    const std::string bytes("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\xff", 13);
    EXPECT_FALSE(lut.readFromString(bytes, true, false).isError);
    EXPECT_EQ(channel(lut, 1), (std::vector<unsigned short>{4, 5, 6}));
    EXPECT_EQ(lut.readFromString(bytes.substr(0, 11), true, false).message, "Unexpected end of file.");

    KLlut<unsigned long> wide(1, 2);
    // Each unsigned long takes four bytes, least significant first, as the expected 0x01000002
    // shows.
    EXPECT_FALSE(wide.readFromString(std::string("\x01\x00\x00\x00\x02\x00\x00\x01", 8), true, false).isError);
    EXPECT_EQ(channel(wide, 0), (std::vector<unsigned long>{1, 0x01000002}));
}

TEST(KLlutFiles, WritersFormatEveryType) {
    KLlut<unsigned short> shorts(3, 2);
    // set(index, v0, v1, v2) writes one entry across all three channels.
    shorts.set(0, 1, 3, 5);
    shorts.set(1, 2, 4, 6);
    std::string text;
    // Returns 0 on success and replaces the string rather than appending; lines end in CRLF.
    EXPECT_EQ(shorts.writeToString(text, false, true), 0);
    EXPECT_EQ(text, "0 1 3 5\r\n1 2 4 6\r\n");
    EXPECT_EQ(shorts.writeToString(text, false, false), 0);
    EXPECT_EQ(text, "1 3 5\r\n2 4 6\r\n");

    KLlut<float> floats(1, 2);
    floats.set(0u, 0u, 0.5f);
    floats.set(0u, 1u, -1.25f);
    EXPECT_EQ(floats.writeToString(text, false, true), 0);
    // Floats are written with six decimals.
    EXPECT_EQ(text, "0 0.500000\r\n1 -1.250000\r\n");

    KLlut<unsigned char> bytes(1, 2);
    bytes.set(0u, 0u, 200);
    bytes.set(0u, 1u, 7);
    EXPECT_EQ(bytes.writeToString(text, false, false), 0);
    // Unsigned char values are written as numbers, not characters, so reading the text back gives
    // 200 and 7 again.
    EXPECT_EQ(text, "200\r\n7\r\n");
    KLlut<unsigned char> back(1, 2);
    EXPECT_FALSE(back.readFromString(text, false, false).isError);
    EXPECT_EQ(channel(back, 0), (std::vector<unsigned char>{200, 7}));

    KLlut<unsigned long> wide(1, 1);
    wide.set(0u, 0u, 0x01020304ul);
    EXPECT_EQ(wide.writeToString(text, true, false), 0);
    // Binary output writes the value least significant byte first.
    EXPECT_EQ(text, std::string("\x04\x03\x02\x01", 4));
}

template <typename T>
class KLlutFilesTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<unsigned char, unsigned short, unsigned int, unsigned long, float, double>;
TYPED_TEST_SUITE(KLlutFilesTyped, ElementTypes);

TYPED_TEST(KLlutFilesTyped, EveryFileTypeRoundTrips) {
    using T = TypeParam;
    fixtures::TempDir dir;
    // Values c * 40 + i * 3 + 1 peak at 93, so they fit every element type exactly.
    KLlut<T> lut(3, 5);
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < 5; ++i) lut.set(c, i, static_cast<T>(c * 40 + i * 3 + 1));
    struct Row {
        const char* name;
        int type;
    };
    // Each row pairs a file name with a writeFile type; the file written with type 7 is read back
    // with type 3.
    for (const Row& row : {Row{"a.txt", 0}, Row{"b.txt", 1}, Row{"c.bin", 2}, Row{"d.rawlut", 3},
                           Row{"e.lut", 3}, Row{"f.rawlut", 7}}) {
        const std::string path = dir.file(row.name);
        ASSERT_EQ(lut.writeFile(path, row.type), 0) << row.name;
        KLlut<T> back(3, 5);
        // The third argument is false, so the LUT keeps its 3 x 5 shape instead of adjusting to
        // the file.
        ErrorValue e = back.readFileFromDisk(path, row.type == 7 ? 3 : row.type, false);
        EXPECT_FALSE(e.isError) << row.name << ": " << e.message;
        for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(channel(back, c), channel(lut, c)) << row.name;
    }
}

TEST(KLlutFiles, RawlutIsBinaryAndBinlutIsWrittenAsText) {
    fixtures::TempDir dir;
    KLlut<unsigned short> lut(2, 3);
    // The comma operator sets both channels in one loop body.
    for (unsigned i = 0; i < 3; ++i) lut.set(0, i, i + 1), lut.set(1, i, i + 10);
    ASSERT_EQ(lut.writeFile(dir.file("x.RawLut"), 3), 0);
    // The mixed-case extension is still written as binary, channel by channel.
    EXPECT_EQ(readText(dir.file("x.RawLut")), std::string("\x01\0\x02\0\x03\0\x0a\0\x0b\0\x0c\0", 12));

    ASSERT_EQ(lut.writeFile(dir.file("y.binlut"), 3), 0);
    // A .binlut file written with type 3 comes out as indexed text.
    EXPECT_EQ(readText(dir.file("y.binlut")), "0 1 10\r\n1 2 11\r\n2 3 12\r\n");
    // Read as binary: the text's first twelve bytes become the values.
    KLlut<unsigned short> back(2, 3);
    EXPECT_FALSE(back.readFileFromDisk(dir.file("y.binlut"), 3, false).isError);
    // The first value takes '0' as its low byte and the following space as its high byte.
    EXPECT_EQ(back.value(0, 0), '0' | (' ' << 8));
}

TEST(KLlutFiles, ReadFileFromDiskErrors) {
    fixtures::TempDir dir;
    // Each file triggers one failure path in the table below.
    writeText(dir.file("empty.txt"), "");
    writeText(dir.file("data.binlut"), std::string(12, '\0'));
    writeText(dir.file("other.xml"), "<a><b><c><nolut/></c></b></a>");
    writeText(dir.file("look.xml"), "<kdicam><Saturation>1</Saturation></kdicam>");
    writeText(dir.file("rows.xml"), "<kdicam><ToneMapLut rows=\"x\" cols=\"1\">1</ToneMapLut></kdicam>");
    writeText(dir.file("cols.xml"), "<kdicam><ToneMapLut rows=\"1\">1</ToneMapLut></kdicam>");
    // Adjusting to rows = 2000000000 is refused as an invalid shape.
    writeText(dir.file("huge.xml"), "<kdicam><ToneMapLut rows=\"2000000000\" cols=\"2\">1 2</ToneMapLut></kdicam>");
    writeText(dir.file("child.xml"), "<kdicam><ToneMapLut rows=\"1\" cols=\"1\"><b/></ToneMapLut></kdicam>");
    // Refused before parsing: the parser compares each attribute with every earlier one.
    std::string many = "<kdicam><ToneMapLut rows=\"1\" cols=\"1\"";
    for (int i = 0; i < 63; ++i) many += " a" + std::to_string(i) + "=\"1\"";
    writeText(dir.file("many.xml"), many + ">1</ToneMapLut></kdicam>");
    // Refused before parsing: nested deeper than the parser may recurse.
    std::string deep = "<kdicam><ToneMapLut rows=\"1\" cols=\"1\">1";
    for (int i = 0; i < 45000; ++i) deep += "<a>";
    writeText(dir.file("deep.xml"), deep + "</ToneMapLut></kdicam>");
    struct Row {
        std::string name;
        int type;
        bool adjust;
        std::string error;
    };
    const std::string d = dir.path() + "/";
    // Type 3 on other.xml finds no LUT, types 9 and 5 are invalid, and type 4 reports any XML that
    // will not load.
    const Row rows[] = {
        {"missing.txt", 0, false, "Could not open file \"" + d + "missing.txt\"."},
        {"empty.txt", 0, false, "reading lut file '" + d + "empty.txt' failed: \n  - file is empty"},
        {"data.binlut", 3, true,
         "reading lut file '" + d + "data.binlut' failed: \n  - auto-adjusting not supported for binary luts"},
        {"other.xml", 3, false, "Could not find lut in file \"" + d + "other.xml\"."},
        {"other.xml", 9, false, "KLlut<T>::readFileFromDisk: internal error: invalid lut file type 9"},
        {"other.xml", 5, false, "KLlut<T>::readFileFromDisk: internal error: invalid lut file type 5"},
        {"empty.txt", 4, false, "Could not load file \"" + d + "empty.txt\"."},
        {"many.xml", 4, false, "Could not load file \"" + d + "many.xml\"."},
        {"deep.xml", 4, false, "Could not load file \"" + d + "deep.xml\"."},
        {"look.xml", 3, false, " Could not find ToneMapLut element in Look XML fil \"" + d + "look.xml\"."},
        {"rows.xml", 3, false,
         "Could not read attribute rows of ToneMapLut element in Look XML file \"" + d +
             "rows.xml\" : value is not an integer."},
        {"cols.xml", 3, false,
         "Could not read attribute cols of ToneMapLut element in Look XML file \"" + d +
             "cols.xml\" : attribute is missing."},
        {"child.xml", 3, false, "KLlut<T>::readFileFromDisk: Could not parse look data"},
        {"huge.xml", 3, true,
         "reading lut file '" + d + "huge.xml' failed: \n  - invalid lut file (depth=2000000000 numChan=2)"},
    };
    for (const Row& row : rows) {
        KLlut<unsigned short> lut(3, 2);
        // Every row reads into a fresh 3 x 2 LUT.
        EXPECT_EQ(lut.readFileFromDisk(dir.file(row.name), row.type, row.adjust).message, row.error) << row.name;
    }
}

TEST(KLlutFiles, AdjustingTakesTheShapeFromTheData) {
    fixtures::TempDir dir;
    std::string lines = "# 256 entries\n";
    // Each line is "i 1 2 i" after one comment line, so the data has three channels plus the
    // index.
    for (int i = 0; i < 256; ++i) lines += std::to_string(i) + " 1 2 " + std::to_string(i) + "\n";
    // With or without a final line break, the data must count as 256 entries.
    for (bool finalBreak : {true, false}) {
        const std::string path = dir.file(finalBreak ? "a.lut" : "b.lut");
        writeText(path, finalBreak ? lines : lines.substr(0, lines.size() - 1));
        // Starts at 1 x 1 so that the adjusted read has to reshape the LUT to 3 x 256.
        KLlut<unsigned short> lut(1, 1);
        ErrorValue e = lut.readFileFromDisk(path, 0, true);
        ASSERT_FALSE(e.isError) << e.message;
        EXPECT_EQ(lut.channels(), 3u);
        EXPECT_EQ(lut.entries(), 256u) << "final line break " << finalBreak;
        EXPECT_EQ(lut.value(2, 255), 255);
        int channels = 0;
        unsigned depth = 0;
        // analyzeLutFile reports the same shape, counting channels without the index column.
        EXPECT_FALSE(KLlut<unsigned short>::analyzeLutFile(path, channels, depth, true).isError);
        EXPECT_EQ(depth, 256u);
        EXPECT_EQ(channels, 3);
    }
}

TEST(KLlutFiles, LookAndLutXml) {
    fixtures::TempDir dir;
    std::string numbers;
    for (int i = 0; i < 4096; ++i) {
        numbers += std::to_string(i) + "\n";
        // The comment splits the element text after entry 2000, yet entries 2001 and 4095 still
        // read correctly below.
        if (i == 2000) numbers += "<!-- split -->";
    }
    writeText(dir.file("look.xml"), "<kdicam version=\"1.0\"><Saturation>1</Saturation><ToneMapLut rows=\"4096\" "
                                     "cols=\"1\">" + numbers + "</ToneMapLut></kdicam>");
    // Adjusting takes one channel and 4096 entries from cols and rows; the fixed 1 x 10 LUT reads
    // only the first ten values.
    KLlut<unsigned short> adjusted(3, 2);
    ErrorValue e = adjusted.readFileFromDisk(dir.file("look.xml"), 3, true);
    ASSERT_FALSE(e.isError) << e.message;
    EXPECT_EQ(adjusted.channels(), 1u);
    EXPECT_EQ(adjusted.entries(), 4096u);
    EXPECT_EQ(adjusted.value(0, 2001), 2001);
    EXPECT_EQ(adjusted.value(0, 4095), 4095);
    KLlut<unsigned short> fixed(1, 10);
    EXPECT_FALSE(fixed.readFileFromDisk(dir.file("look.xml"), 3, false).isError);
    EXPECT_EQ(fixed.value(0, 9), 9);

    // The XML library joins the lines of an element's text, so such a file holds one entry.
    writeText(dir.file("lut.xml"), "<root><a><b><lut>\n0 8 9 10\n</lut></b></a></root>");
    // Types 3 and 4 both find the lut element under nested tags.
    for (int type : {3, 4}) {
        KLlut<unsigned short> lut(3, 1);
        ErrorValue r = lut.readFileFromDisk(dir.file("lut.xml"), type, false);
        EXPECT_FALSE(r.isError) << r.message;
        EXPECT_EQ(lut.value(2, 0), 10);
    }
}

TEST(KLlutFiles, CacheModes) {
    fixtures::TempDir dir;
    KLlut<double> lut(1, 2);
    // Cache mode 7 is refused even with caching off; with caching on, double is refused; with
    // caching off, mode 1 reads from disk.
    EXPECT_EQ(lut.readFile(dir.file("x"), 3, 7).message, "KLlut<T>::readFile: system error.");
    KLlut<double>::setCacheEnabled(true);
    EXPECT_EQ(lut.readFile(dir.file("x"), 3, 1).message, "KLlut<T>::readFile: unsupported data type for the Lut.");
    KLlut<double>::setCacheEnabled(false);
    writeText(dir.file("x"), "0 1.5\n1 2.5\n");
    EXPECT_FALSE(lut.readFile(dir.file("x"), 3, 1).isError);
    EXPECT_EQ(lut.value(0, 1), 2.5);
}

TEST(KLlutFiles, WriteFailuresAreReported) {
    KLlut<unsigned short> lut(1, 70000);
    fixtures::TempDir dir;
    // The missing directory makes the open fail, which writeFile reports as -1.
    EXPECT_EQ(lut.writeFile(dir.file("no/such/dir.lut"), 0), -1);
    // The device accepts the open and refuses the bytes when they are flushed.
    EXPECT_EQ(lut.writeFile("/dev/full", 0), -1);
    EXPECT_EQ(lut.writeFile("/dev/full", 2), -1);
}

}  // namespace
