/*
 * Tests the DPX metadata readers: each case builds a file from fixtures, writes it to a temporary
 * directory, reopens it, and checks every output of readMetadataFromDpxFile or
 * readMeldaMetadataChunk. The cases cover two file layouts: the single metadata V3 user-data
 * block, and the chunk list that is written in either byte order. They also cover damaged and
 * truncated files, chunk lengths that loop or overrun, the limit on render-settings text, a LUT
 * chunk that sets an offset in an earlier header, and the fixed 32-byte MELDA text slots.
 */
#include "rawheader/dpx_readers.h"

#include "platform/byte_order.h"
#include "rawheader/limits.h"
#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
namespace dpx_readers_test {

using fixtures::DpxByteOrder;
using fixtures::DpxChunk;
using fixtures::HeaderBuilder;

// Gathers every out-parameter of readMetadataFromDpxFile so that one case can check them together.
// found and textCut start false, so a reader that never sets them reads as "not found" and "not
// cut".
struct DpxResult {
    ErrorValue error;
    FrameMetadata record;
    bool found = false;
    RawConverterMetaData settings;
    std::string text;
    bool textCut = false;
};

class DpxReaders : public ::testing::Test {
protected:
    // Each call overwrites the same frame.dpx. The handle owner `file` stays alive until the
    // reader returns. The reader gets &r.textCut so that truncation of the render-settings text is
    // reported.
    DpxResult read(const std::vector<uint8_t>& bytes) {
        std::string path = dir.file("frame.dpx");
        fixtures::writeFile(path, bytes);
        auto file = fixtures::openFile(path);
        DpxResult r;
        r.error = readMetadataFromDpxFile(r.record, r.found, r.settings, r.text, file.get(), &r.textCut);
        return r;
    }
    // Same write-then-open sequence as read, but for the MELDA chunk reader and a separate file
    // name. found and melda are the caller's, so a case can check what was left untouched.
    ErrorValue readMelda(const std::vector<uint8_t>& bytes, bool& found, MeldaMetaData& melda) {
        std::string path = dir.file("melda.dpx");
        fixtures::writeFile(path, bytes);
        auto file = fixtures::openFile(path);
        return readMeldaMetadataChunk(found, melda, file.get());
    }

    // One temporary directory per test, owned by the fixture; every file a test writes goes in it.
    fixtures::TempDir dir;
};

// Copies a built header's raw bytes so they can serve as a chunk payload.
std::vector<uint8_t> bytesOf(const KelmrawHeader& header) { return {header.bytes.begin(), header.bytes.end()}; }

// Keeps all 32 bytes, embedded NULs included, so a test can see padding and a missing terminator;
// a C-string compare would stop at the first NUL.
std::string slot(const std::array<char, 32>& s) { return std::string(s.data(), s.size()); }

// A version 3 header with a sound section and an unset look LUT.
KelmrawHeader soundHeader() { return HeaderBuilder(0xFF).prefix(3).u32(kSoundOffset, 220).text(1850, 16, "roll 7").header(); }

// The record declares 12 text bytes, "gamma=2.4\0xy". The reader returns the text only up to the
// first NUL, "gamma=2.4", while textLength still reports 12.
TEST_F(DpxReaders, MetadataV3HeaderAndRenderSettings) {
    const auto header = soundHeader();
    auto record = fixtures::rawConverterRecord("KELMRAWRENDERER", 2, 12, "converter 1.0");
    // The explicit length of 12 keeps the embedded NUL and the trailing "xy"; built from the
    // literal alone, the string would end at the NUL.
    const std::string text("gamma=2.4\0xy", 12);
    record.insert(record.end(), text.begin(), text.end());

    DpxResult r = read(fixtures::dpxFile(fixtures::metadataV3UserData(header, record)));
    EXPECT_FALSE(r.error.isError) << r.error.message;
    EXPECT_EQ(r.record.header(), header);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.settings.magicText(), "KELMRAWRENDERER");
    EXPECT_EQ(r.settings.version, 2u);
    EXPECT_EQ(r.settings.textLength, 12u);
    EXPECT_EQ(r.settings.idText(), "converter 1.0");
    EXPECT_EQ(r.text, "gamma=2.4");
}

TEST_F(DpxReaders, MetadataV3Cases) {
    const auto header = soundHeader();
    // A version 9 prefix is rejected with "Incorrect version", and no header is kept.
    auto badVersion = HeaderBuilder(0xFF).prefix(9).header();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
        bool found;
        // True when the header was parsed before the failure, so the record must still equal it.
        bool headerRead;
    };
    // A render-settings record that declares `length` text bytes but carries none after it; only
    // the surrounding file decides how much follows.
    auto recordWithText = [](uint32_t length) { return fixtures::rawConverterRecord("KELMRAWRENDERER", 1, length, "x"); };
    // Truncates the built file to `size` bytes to simulate a file cut short at that point.
    auto cut = [](std::vector<uint8_t> bytes, std::size_t size) { bytes.resize(size); return bytes; };
    // The text lengths 5000, 0xFFFFFFFF and 4 all fail after found is already true: the record was
    // recognised, and only its text could not be read. A magic one character longer is not taken
    // as render settings, so found stays false and there is no error.
    const Case cases[] = {
        {"no render settings", fixtures::dpxFile(fixtures::metadataV3UserData(header)), "", false, true},
        {"text length beyond the file", fixtures::dpxFile(fixtures::metadataV3UserData(header, recordWithText(5000))), "Could not read RawConverterMetaData.", true, true},
        {"text length of 4 GiB", fixtures::dpxFile(fixtures::metadataV3UserData(header, recordWithText(0xFFFFFFFF))), "Could not read RawConverterMetaData.", true, true},
        // The 4 image bytes follow the user data: a text that reaches into them is damage.
        {"text running past the user data", fixtures::dpxFile(fixtures::metadataV3UserData(header, recordWithText(4))), "Could not read RawConverterMetaData.", true, true},
        {"another record magic", fixtures::dpxFile(fixtures::metadataV3UserData(header, fixtures::rawConverterRecord("KELMRAWRENDERERX", 1, 0, ""))), "", false, true},
        {"bad header version", fixtures::dpxFile(fixtures::metadataV3UserData(badVersion)), "Error in extractMetaData. Incorrect version of KELMRAW data", false, false},
        {"header cut short", cut(fixtures::dpxFile(fixtures::metadataV3UserData(header)), 3000), "Unable to read fileheader.", false, false},
        {"no identifier", cut(fixtures::dpxFile(fixtures::metadataV3UserData(header)), 2070), "Unable to read identifier", false, false},
        {"unknown identifier", fixtures::dpxFile(std::vector<uint8_t>(64, 'k')), "", false, false},
    };
    for (const auto& c : cases) {
        DpxResult r = read(c.file);
        EXPECT_EQ(r.error.message, c.error) << c.what;
        EXPECT_EQ(r.found, c.found) << c.what;
        // No case leaves partial text behind, not even the failures that come after found is set.
        EXPECT_EQ(r.text, "") << c.what;
        if (c.headerRead) {
            EXPECT_EQ(r.record.header(), header) << c.what;
        }
    }
    // An unknown identifier leaves the record's header default-constructed, not partly filled.
    EXPECT_EQ(read(fixtures::dpxFile(std::vector<uint8_t>(64, 'k'))).record.header(), KelmrawHeader{});
}

TEST_F(DpxReaders, MetadataV3LookLutLiesAtAFileOffset) {
    const auto lut = fixtures::patternLut(3);
    // The header stores the look LUT as a file offset, 8192, and the reader fetches kLookLutSize
    // bytes from there.
    auto header = HeaderBuilder(0xFF).prefix(3).lookLut(8192).header();
    auto file = fixtures::dpxFile(fixtures::metadataV3UserData(header));
    // The LUT pattern is written at offset 8192 only after the DPX file is built, so it lies
    // outside the user data.
    fixtures::placeBytes(file, 8192, lut);
    DpxResult r = read(file);
    EXPECT_FALSE(r.error.isError) << r.error.message;
    ASSERT_NE(r.record.lutData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(r.record.lutData(), r.record.lutData() + kLookLutSize), lut);
}

TEST_F(DpxReaders, MultiChunkHeadersInBothByteOrders) {
    const auto second = soundHeader();
    // The second header chunk is named with a dot; the record must end up holding its bytes, not
    // those of the earlier version 7 header.
    const std::vector<DpxChunk> chunks = {
        {"KELMMETADATAV3", bytesOf(HeaderBuilder(0xFF).prefix(7).header()), {}, 0},
        {"OTHER", {1, 2, 3}, {}, 0x01020304},
        {"KELM.RAWMETADATAV3", bytesOf(second), {}, 0},
    };
    // The same chunks are written in little- and big-endian order; the outcome must not depend on
    // it. With no render-settings chunk, found stays false.
    for (auto order : {DpxByteOrder::Little, DpxByteOrder::Big}) {
        DpxResult r = read(fixtures::dpxFile(fixtures::multiChunkUserData(chunks, order), order));
        EXPECT_FALSE(r.error.isError) << r.error.message;
        EXPECT_EQ(r.record.header(), second);
        EXPECT_FALSE(r.found);
    }
}

TEST_F(DpxReaders, MultiChunkResults) {
    const auto header = soundHeader();
    // Overwriting byte 0 breaks the DPX magic in both byte orders. The reader still succeeds when
    // a header chunk is found later, and otherwise reports "Not a DPX file?".
    auto notDpx = [](std::vector<uint8_t> file) { file[0] = 'Q'; return file; };
    auto cut = [](std::vector<uint8_t> bytes, std::size_t size) { bytes.resize(size); return bytes; };
    // With terminated false the list lacks its closing zero-length word, so only the end of the
    // user data or of the file stops the walk.
    auto file = [](const std::vector<DpxChunk>& chunks, bool terminated = true) {
        return fixtures::dpxFile(fixtures::multiChunkUserData(chunks, DpxByteOrder::Little, terminated));
    };
    // Rewrites the little-endian 32-bit user-data size in the DPX header at byte 32.
    auto userDataSize = [](std::vector<uint8_t> file, uint32_t size) {
        platform::storeLE32(&file[32], size);
        return file;
    };
    const std::vector<DpxChunk> headerOnly = {{"KELMMETADATAV3", bytesOf(header)}};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
        bool headerRead;
    };
    // A chunk length of 4 lies inside the chunk's own head and is rejected, with the chunk's
    // position in the message. 0xFFFFFFD8 is 2^32 − 40, so 32-bit arithmetic would step back 40
    // bytes to the first chunk; the walk stops quietly and never reaches the header. A size of 32
    // + 40 ends the walk after the first empty chunk. Sizes 0xFFFFFFFF, 0 and 0x7FFFFFFF still let
    // the header be read.
    const Case cases[] = {
        {"no terminating zero length", file(headerOnly, false), "", true},
        {"magic in neither order, later success", notDpx(file(headerOnly)), "", true},
        {"magic in neither order, nothing else", notDpx(file({{"OTHER", {}}})), "Not a DPX file?", false},
        {"success, then a bad version", file({headerOnly[0], {"KELMMETADATAV3", bytesOf(HeaderBuilder(0xFF).prefix(0).header())}}),
         "Error in extractMetaData. Incorrect version of KELMRAW data", false},
        {"header chunk cut by the end of the file", cut(file(headerOnly), 2080 + 40 + 1000),
         "Error in readMetadataFromFile. (result from fread =  0)", false},
        {"chunk length inside its own head", file({{"OTHER", {}, 4}, headerOnly[0]}),
         "Invalid DPX user data chunk length 4 at byte 2080.", false},
        {"chunk length that would lead back to the first chunk in 32 bits",
         file({{"OTHER", {}}, {"OTHER", {}, 0xFFFFFFD8}, headerOnly[0]}), "", false},
        {"chunk length past the end", file({headerOnly[0], {"OTHER", {}, 0x7FFFFFFF}}), "", true},
        // The walk covers the user data as the DPX header sizes it (byte 32).
        {"chunk after the declared user data", userDataSize(file({{"OTHER", {}}, headerOnly[0]}), 32 + 40), "", false},
        {"user data size not given", userDataSize(file({{"OTHER", {}}, headerOnly[0]}), 0xFFFFFFFF), "", true},
        {"user data size of 0", userDataSize(file({{"OTHER", {}}, headerOnly[0]}), 0), "", true},
        {"user data size past the file", userDataSize(file(headerOnly), 0x7FFFFFFF), "", true},
    };
    for (const auto& c : cases) {
        DpxResult r = read(c.file);
        EXPECT_EQ(r.error.message, c.error) << c.what;
        // The error flag must be set exactly when there is a message, so neither can be set
        // without the other.
        EXPECT_EQ(r.error.isError != 0, *c.error != '\0') << c.what;
        if (c.headerRead) {
            EXPECT_EQ(r.record.header(), header) << c.what;
        }
    }
}

TEST_F(DpxReaders, MultiChunkRenderSettings) {
    struct Case {
        const char* what;
        std::vector<DpxChunk> chunks;
        const char* error;
        const char* magic;
        uint32_t textLength;
        std::string text;
    };
    // Appends raw text bytes after a converter record; the declared length can differ from what
    // follows.
    auto withText = [](uint32_t length, const std::string& text) {
        auto record = fixtures::rawConverterRecord("KELMRAWRENDERER", 5, length, "conv");
        record.insert(record.end(), text.begin(), text.end());
        return record;
    };
    // Builds a version 5 renderer payload with the id "conv" and the given NUL-ended lines.
    auto renderer = [](const std::vector<std::string>& lines) {
        return fixtures::rawRendererPayload(5, "conv", lines);
    };
    // A payload whose lines run to the chunk's end, without the empty line that ends them.
    auto unended = [&](const std::vector<std::string>& lines, const std::string& rest) {
        auto payload = renderer(lines);
        payload.pop_back();
        payload.insert(payload.end(), rest.begin(), rest.end());
        return payload;
    };
    // A list whose first line is empty, with a stray 'z' after it. The expected "\n" shows that
    // the reader stops before reading the 'z'.
    auto twoNuls = renderer({""});
    twoNuls.push_back('z');
    // With no line ends, the three 300-byte chunks concatenate to 900 letters with no separator.
    const std::string letters(300, 'A');
    // Renderer chunks report the magic KELMRAWCONVERTER with textLength 0 and newline-joined
    // lines. Converter records keep their own magic and declared length; a length of 4 GiB, or 8
    // bytes with only 4 present, fails and leaves the text empty.
    const Case cases[] = {
        {"renderer lines", {{"KELM.RAWRENDERER", renderer({"a", "b"})}}, "", "KELMRAWCONVERTER", 0, "a\nb\n"},
        {"renderer list that starts empty", {{"KELM.RAWRENDERER", twoNuls}}, "", "KELMRAWCONVERTER", 0, "\n"},
        // The lines of a chunk end at its end, whatever follows it.
        {"renderer lines to the chunk's end, then text",
         {{"KELM.RAWRENDERER", unended({"a"}, "bc")}, {"OTHER", {'z', 'z', 'z'}}}, "", "KELMRAWCONVERTER", 0, "a\nbc"},
        {"renderer line cut by the chunk's end after its NUL",
         {{"KELM.RAWRENDERER", unended({"a"}, "")}, {"OTHER", {0, 'z'}}}, "", "KELMRAWCONVERTER", 0, "a\n"},
        // The lines of a frame's renderer chunks are appended.
        {"two renderer chunks",
         {{"KELM.RAWRENDERER", renderer({"a"})}, {"OTHER", {'z'}}, {"KELM.RAWRENDERER", renderer({"b", "c"})}},
         "", "KELMRAWCONVERTER", 0, "a\nb\nc\n"},
        {"three renderer chunks of letters only",
         {{"KELM.RAWRENDERER", unended({}, letters)},
          {"KELM.RAWRENDERER", unended({}, letters)},
          {"KELM.RAWRENDERER", unended({}, letters)}},
         "", "KELMRAWCONVERTER", 0, letters + letters + letters},
        {"converter record with text", {{"KELMRAWRENDERER", withText(4, "look")}}, "", "KELMRAWRENDERER", 4, "look"},
        {"converter record without text", {{"KELMRAWRENDERER", withText(0, "")}}, "", "KELMRAWRENDERER", 0, ""},
        {"converter text of 4 GiB", {{"KELMRAWRENDERER", withText(0xFFFFFFFF, "abc")}}, "Could not read RawConverterMetaData.", "KELMRAWRENDERER", 0xFFFFFFFF, ""},
        // The closing zero word and the image bytes follow the chunk: the text must end in it.
        {"converter text running past its chunk", {{"KELMRAWRENDERER", withText(8, "look")}}, "Could not read RawConverterMetaData.", "KELMRAWRENDERER", 8, ""},
    };
    for (const auto& c : cases) {
        DpxResult r = read(fixtures::dpxFile(fixtures::multiChunkUserData(c.chunks)));
        EXPECT_EQ(r.error.message, c.error) << c.what;
        // found is true in every case, including the failed text reads.
        EXPECT_TRUE(r.found) << c.what;
        EXPECT_EQ(r.settings.magicText(), c.magic) << c.what;
        EXPECT_EQ(r.settings.version, 5u) << c.what;
        EXPECT_EQ(r.settings.idText(), "conv") << c.what;
        EXPECT_EQ(r.settings.textLength, c.textLength) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        // Every text here stays under the limit, so textCut must stay false.
        EXPECT_FALSE(r.textCut) << c.what;
    }
}

// A frame's renderer lines stop at the render settings limit: what fits is kept, the rest
// left unread, and the cut is told.
TEST_F(DpxReaders, RendererLinesStopAtTheLimit) {
    // The cap on render-settings text bytes that the reader enforces.
    constexpr std::size_t kLimit = rawheader_limits::kMaxRenderSettingsTextBytes;
    auto renderer = [](const std::vector<std::string>& lines) {
        return DpxChunk("KELM.RAWRENDERER", fixtures::rawRendererPayload(5, "conv", lines));
    };
    // Dropping the final byte of a payload with no lines leaves a chunk that has a head but no
    // line section.
    auto headOnly = fixtures::rawRendererPayload(5, "conv", {});
    headOnly.pop_back();
    // x is kLimit − 2 characters. x + "x" plus its "\n" fills the limit exactly and is not cut. x
    // + "xx" reaches kLimit and its "\n" would be byte kLimit + 1, so the "\n" is dropped and the
    // text is marked cut.
    const std::string x(kLimit - 2, 'x');
    struct Case {
        const char* what;
        std::vector<DpxChunk> chunks;
        std::string text;
        bool cut;
    };
    // For x followed by "ab": x plus "\n" is kLimit − 1 bytes, "a" makes kLimit, and "b" is
    // dropped. Once the limit is full, any later chunk with a line, or with a lone NUL, marks the
    // text cut; a chunk with no line section does not.
    const Case cases[] = {
        {"one line over the limit", {renderer({std::string(kLimit + 10, 'x')})}, std::string(kLimit, 'x'), true},
        {"lines that fill the limit", {renderer({x + "x"})}, x + "x\n", false},
        {"a line one past the limit", {renderer({x + "xx"})}, x + "xx", true},
        {"a second chunk past the limit", {renderer({x}), renderer({"ab"})}, x + "\na", true},
        {"a second chunk after the limit is reached",
         {renderer({x + "x"}), renderer({"ab"}), renderer({"cd"})}, x + "x\n", true},
        // A first NUL adds a line end: only a chunk without lines adds nothing.
        {"a second chunk of one NUL after the limit is reached", {renderer({x + "x"}), renderer({})}, x + "x\n", true},
        {"a second chunk without lines after the limit is reached",
         {renderer({x + "x"}), {"KELM.RAWRENDERER", headOnly}}, x + "x\n", false},
    };
    for (const auto& c : cases) {
        DpxResult r = read(fixtures::dpxFile(fixtures::multiChunkUserData(c.chunks)));
        EXPECT_FALSE(r.error.isError) << c.what << ": " << r.error.message;
        EXPECT_TRUE(r.found) << c.what;
        // Comparing sizes first, then equality through EXPECT_TRUE, keeps a failure from printing
        // two strings of kLimit bytes.
        EXPECT_EQ(r.text.size(), c.text.size()) << c.what;
        EXPECT_TRUE(r.text == c.text) << c.what;
        EXPECT_EQ(r.textCut, c.cut) << c.what;
    }
}

// A frame of 4 GiB that holds almost nothing on disk, whose user data size is not given:
// the text length is refused by the limit before anything is allocated or read.
TEST_F(DpxReaders, ARenderSettingsTextOverTheLimitIsRefusedUnread) {
    // The record declares 0xF0000000 text bytes, close to 4 GiB.
    auto record = fixtures::rawConverterRecord("KELMRAWRENDERER", 1, 0xF0000000u, "x");
    std::vector<uint8_t> bytes = fixtures::dpxFile(fixtures::metadataV3UserData(soundHeader(), record));
    // A user-data size of 0 gives the reader no bound from the DPX header, leaving only the limit
    // to stop the read.
    platform::storeLE32(bytes.data() + 32, 0);  // user data size not given
    const std::string path = dir.file("sparse.dpx");
    fixtures::writeFile(path, bytes);
    // Extends the file to 2^32 bytes without writing them, so a check against the file size alone
    // would let the declared text length through.
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 32), 0);
    auto file = fixtures::openFile(path);
    DpxResult r;
    // Called without the textCut argument.
    r.error = readMetadataFromDpxFile(r.record, r.found, r.settings, r.text, file.get());
    EXPECT_EQ(r.error.message, "Could not read RawConverterMetaData.");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.text, "");
}

TEST_F(DpxReaders, LutChunkSetsTheLookLutOffsetOfAnEarlierHeader) {
    // 1234 is written at header offset 240, the look LUT offset that the test name refers to.
    auto header = HeaderBuilder(0xFF).prefix(3).u32(240, 1234).header();
    const std::vector<DpxChunk> lutAfter = {{"KELMMETADATAV3", bytesOf(header)}, {"KELM.KELMRAW3DLUT", fixtures::patternLut()}};
    DpxResult r = read(fixtures::dpxFile(fixtures::multiChunkUserData(lutAfter)));
    EXPECT_FALSE(r.error.isError) << r.error.message;
    // A 3D LUT chunk after the header overwrites offset 240 with the position of the LUT payload
    // in the file.
    EXPECT_EQ(r.record.header().u32(240), fixtures::chunkPayloadPosition(lutAfter, 1));

    const std::vector<DpxChunk> lutBefore = {lutAfter[1], lutAfter[0]};
    r = read(fixtures::dpxFile(fixtures::multiChunkUserData(lutBefore)));
    // When the LUT chunk comes first, the header read later replaces the record and keeps its own
    // 1234.
    EXPECT_EQ(r.record.header().u32(240), 1234u);
}

TEST_F(DpxReaders, MeldaChunk) {
    auto payload = fixtures::meldaPayload(2, "melda", "Rec709", "800", "5600", "");
    // The last slot's text runs past its 32 bytes: only 32 are kept, without a terminator.
    const std::string longGamma(40, 'g');
    // 40 'g' bytes at payload offset 200 fill the last 32-byte slot and run 8 bytes past it; the
    // pushed 0 ends the run.
    fixtures::placeBytes(payload, 200, std::vector<uint8_t>(longGamma.begin(), longGamma.end()));
    payload.push_back(0);
    const std::vector<DpxChunk> chunks = {{"KELMMETADATAV3", bytesOf(soundHeader())}, {"KELM.MELDAMETADATA", payload}};

    for (auto order : {DpxByteOrder::Little, DpxByteOrder::Big}) {
        bool found = false;
        MeldaMetaData melda;
        ErrorValue result = readMelda(fixtures::dpxFile(fixtures::multiChunkUserData(chunks, order), order), found, melda);
        EXPECT_FALSE(result.isError) << result.message;
        EXPECT_TRUE(found);
        EXPECT_EQ(melda.version, 2u);
        EXPECT_STREQ(melda.id.data(), "melda");
        // Shorter slot texts come back padded with NULs to 32 bytes.
        EXPECT_EQ(slot(melda.lookNameText), std::string("Rec709") + std::string(26, '\0'));
        EXPECT_EQ(slot(melda.exposureIndexText), std::string("800") + std::string(29, '\0'));
        EXPECT_EQ(slot(melda.whiteBalanceText), std::string("5600") + std::string(28, '\0'));
        EXPECT_EQ(slot(melda.colorGammaText), std::string(32, 'g'));
    }

    struct Case { const char* what; std::vector<uint8_t> file; const char* error; };
    const Case cases[] = {
        {"metadata V3 identifier", fixtures::dpxFile(fixtures::metadataV3UserData(soundHeader())), ""},
        {"no identifier", std::vector<uint8_t>(2000, 0), "Unable to read identifier"},
        {"no MELDA chunk", fixtures::dpxFile(fixtures::multiChunkUserData({chunks[0]})), ""},
    };
    for (const auto& c : cases) {
        bool found = false;
        MeldaMetaData melda;
        ErrorValue result = readMelda(c.file, found, melda);
        EXPECT_EQ(result.message, c.error) << c.what;
        EXPECT_FALSE(found) << c.what;
    }
}

TEST_F(DpxReaders, MeldaPayloadCutShort) {
    // The head cannot be read: the first slot is left alone, the later ones are cleared.
    std::string path = dir.file("melda.bin");
    // 50 bytes is too short for the MELDA head, and readMeldaMetaData reads straight from the
    // start of this file.
    fixtures::writeFile(path, std::vector<uint8_t>(50, 'q'));
    auto file = fixtures::openFile(path);
    MeldaMetaData melda;
    // Filling the first and last slots beforehand shows which slots the reader writes.
    melda.lookNameText.fill('L');
    melda.colorGammaText.fill('G');
    // A head that cannot be read is not reported as an error; the version is left at 0.
    EXPECT_FALSE(readMeldaMetaData(melda, file.get()).isError);
    EXPECT_EQ(slot(melda.lookNameText), std::string(32, 'L'));
    EXPECT_EQ(slot(melda.colorGammaText), std::string(32, '\0'));
    EXPECT_EQ(melda.version, 0u);
}

}  // namespace dpx_readers_test
}  // namespace
