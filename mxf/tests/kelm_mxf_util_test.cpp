// KelmMxfUtil: opening clips, frame headers, the frame assembled with its look atom, the
// themes of a frame, and the sound written as WAV files (checked with sox and ffmpeg where
// they are installed).
#include "mxf/kelm_mxf_util.h"

#include "mxf/lib/kelmmxf_audio.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "platform/file_descriptor.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/file_size_limit.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"
#include "testing/mxf/maker_items.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using fixtures::LayoutItem;
using fixtures::LayoutMakerSet;
using fixtures::LayoutOptions;
namespace klv = fixtures::klv;

// Records every log line and colour space the reader reports; debug and mask are set per test to
// steer the reader.
struct Owner : MetaDataInterface {
    std::vector<std::pair<int32_t, std::string>> logs;
    std::vector<std::string> colourSpaces;
    bool debug = false;
    // Returned as the audio channel mask; tests set bits such as 0x5 to pick channels 1 and 3
    // (bits 0 and 2).
    int32_t mask = -1;

    void log(int32_t level, const std::string& text) override { logs.emplace_back(level, text); }
    void setLookTargetColorSpace(const std::string& name) override { colourSpaces.push_back(name); }
    bool isDebug() const override { return debug; }
    int32_t audioChannelMask() const override { return mask; }
    // Matches level and whole text, so expected texts carry their trailing newline.
    bool logged(int32_t level, const std::string& text) const {
        for (const auto& [l, t] : logs)
            if (l == level && t == text) return true;
        return false;
    }
};

Bytes be(uint64_t v, int w) { return klv::bigEndian(v, w); }
void add(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }
// The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more cannot
// reach the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

const std::string kPrefix = "com.apple.proapps.colorspace.";

// A LUT item of the maker's older layout: head, text, padding, N^3 x 3 entries (entry i = 7 i).
Bytes lutItem(uint16_t n, const std::string& text) {
    Bytes b;
    add(b, be(1, 4));
    add(b, be(2, 4));
    add(b, be(3, 2));
    add(b, be(4, 2));
    add(b, be(4095, 4));
    add(b, be(5, 4));
    add(b, be(6, 4));
    add(b, be(n, 2));
    add(b, be(text.size(), 2));
    b.insert(b.end(), text.begin(), text.end());
    // The head is 28 bytes, so this pads head plus text to a multiple of four: a 7-byte text gives
    // 35 bytes, padded to 36.
    b.resize((text.size() + 31) & ~size_t{3}, 0);
    // Each of the n cubed mesh points has three 16-bit entries, e.g. n = 3 gives 81 entries, 162
    // bytes.
    const uint64_t entries = uint64_t{n} * n * n * 3;
    b.reserve(b.size() + 2 * entries);
    for (uint64_t i = 0; i < entries; ++i) add(b, be((7 * i) & 0xFFFF, 2));
    return b;
}

Bytes videoParamsItem(const std::vector<uint32_t>& words) {
    Bytes b;
    add(b, be(88, 4));
    add(b, be(1, 2));
    add(b, be(2, 2));
    for (uint32_t w : words) add(b, be(w, 4));
    add(b, be(0, 2));
    add(b, {0, 0});
    return b;
}

Bytes lookInfoItem(const std::string& name, const std::string& note) {
    return fixtures::lookFileInformationItem(name, note, {.version = 3});
}

LayoutItem lut(uint8_t k, const Bytes& value) {
    Bytes key = fixtures::layoutKey(KELMMXF_UL_KELM_LOOK_3D_LUT_DATA);
    // The LUT items differ only by byte 15 of their key; with two present, the tests expect the
    // higher key's LUT to be used.
    key[15] = k;
    return {KELMMXF_UL_KELM_LOOK_3D_LUT_DATA, value, key};
}

// Clip header: 0x5C everywhere, Project FPS 25000.
Bytes clipHeader() {
    Bytes h(4096, 0x5C);
    const uint32_t fps = 25000, base = 25;
    // Copied in host byte order, the order in which the frame tests read byte 420 back as 25000
    // through h.u32.
    std::memcpy(h.data() + 420, &fps, 4);
    std::memcpy(h.data() + 432, &base, 4);
    return h;
}

// The frame's dynamic block: exposure time 1000 + f (block offset 80).
Bytes dynamicBlock(uint64_t f) {
    Bytes b(256, 0);
    const Bytes e = be(1000 + f, 4);
    std::copy(e.begin(), e.end(), b.begin() + 80);
    // Sets the first two bytes at block offsets 176, 180 and 184 to 0xFF; apart from these and the
    // exposure word, the block is zero.
    for (size_t at : {176, 180, 184}) b[at] = b[at + 1] = 0xFF;
    return b;
}

std::vector<uint32_t> videoWords() {
    // Word i holds the bits of the float 0.5 + i, so word 10 reads as 10.5, before the first two
    // words are replaced.
    std::vector<uint32_t> w(19);
    for (uint32_t i = 0; i < 19; ++i) {
        const float v = 0.5f + static_cast<float>(i);
        std::memcpy(&w[i], &v, 4);
    }
    w[0] = 0x3F800000;  // 1.0
    w[1] = 0xFFFFFFFF;  // not set
    return w;
}

// Default: clip header present, no LUT, no video parameters and no look file information.
struct MakerItems {
    bool header = true;
    std::vector<std::pair<uint8_t, Bytes>> luts;
    std::optional<std::vector<uint32_t>> video;
    std::optional<std::pair<std::string, std::string>> look;  // name, note
};

// Builds one maker set of the chosen items; every frame f gets the dynamic block whose exposure
// time is 1000 + f.
LayoutOptions makerClip(const MakerItems& m, uint32_t frames = 3) {
    LayoutMakerSet set;
    if (m.header) set.items.push_back({KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, clipHeader()});
    for (const auto& [k, value] : m.luts) set.items.push_back(lut(k, value));
    if (m.video) set.items.push_back({KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, videoParamsItem(*m.video)});
    if (m.look) set.items.push_back({KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookInfoItem(m.look->first, m.look->second)});
    LayoutOptions o;
    o.frames = frames;
    o.picture = fixtures::LayoutPicture::KelmRaw;
    o.makerSets = {set};
    o.pictureMetadataValue = [](uint64_t f) { return fixtures::layoutDynamicEntry(dynamicBlock(f)); };
    return o;
}

// dir is declared before path, so it is built first and path can name a file inside it; the clip
// bytes are also kept in layout for byte comparisons.
struct ClipFile {
    fixtures::TempDir dir;
    std::string path;
    fixtures::LayoutClip layout;
    explicit ClipFile(const LayoutOptions& o) : path(dir.file("clip.mxf")), layout(fixtures::buildLayout(o)) {
        fixtures::writeFile(path, layout.bytes);
    }
};

// Null when the name is absent; the callers dereference it, so they must ask only for themes that
// exist.
const MetaDataTheme* theme(const std::vector<MetaDataTheme>& themes, const std::string& name) {
    for (const MetaDataTheme& t : themes)
        if (t.name == name) return &t;
    return nullptr;
}

std::vector<std::string> names(const MetaDataTheme& t) {
    std::vector<std::string> n;
    for (const MetaDataEntry& e : t.entries) n.push_back(e.name);
    return n;
}

// Writes the bytes to a file and runs md5sum on it; the first 32 characters of its output are the
// hex digest.
std::string md5sumOf(const fixtures::TempDir& dir, const uint8_t* bytes, size_t size) {
    const std::string file = dir.file("md5.bin");
    fixtures::writeFile(file, std::span<const uint8_t>(bytes, size));
    std::string out;
    EXPECT_EQ(fixtures::runTool({"md5sum", file}, out), 0) << out;
    return out.substr(0, 32);
}

// Lowercase, high nibble first, the same form md5sum prints, so the two strings compare directly.
std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// ---------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------
TEST(KelmMxfUtilOpen, RefusedFilesThrow) {
    fixtures::TempDir dir;
    Owner owner;
    const std::string missing = dir.file("missing.mxf");
    try {
        KelmMxfUtil reader(missing, &owner);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The message carries the path and the system's text for the open error.
        EXPECT_EQ(std::string(e.what()), "Failed to open file: " + missing + " : No such file or directory");
    }

    const std::string text = dir.file("notes.mxf");
    const std::string words = "not a clip at all, only some words in a file\n";
    fixtures::writeFile(text, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(words.data()), words.size()));
    EXPECT_THROW(KelmMxfUtil(text, &owner), std::invalid_argument);

    // An unfinished clip opens in the library with status 1 (recovery needed).
    fixtures::MxfClipOptions o;
    o.preset.channels = 1;
    o.finalize = false;
    const std::string unfinished = dir.file("unfinished.mxf");
    ASSERT_EQ(fixtures::writeMxfClip(unfinished, o).code, 0);
    try {
        KelmMxfUtil reader(unfinished, &owner);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        // rfind with position 0 only finds a match at the start, so this checks that the message
        // begins with the path and " : ".
        EXPECT_EQ(std::string(e.what()).rfind(unfinished + " : ", 0), 0u) << e.what();
    }
}

TEST(KelmMxfUtilOpen, BuilderClipAndReadCallback) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions o;
    o.frames = 4;
    const std::string path = dir.file("clip.mxf");
    const fixtures::MxfClipResult written = fixtures::writeMxfClip(path, o);
    ASSERT_EQ(written.code, 0);
    // A null owner is accepted; nothing is logged.
    KelmMxfUtil reader(path, nullptr);
    EXPECT_EQ(reader.pictureEssenceType, 1);
    EXPECT_EQ(reader.duration(), 4u);
    EXPECT_TRUE(reader.isLensDataEnabled());
    EXPECT_FALSE(reader.isShowQuickTimeKeys());

    std::unique_ptr<uint8_t[]> bytes;
    uint64_t offset = 0, size = 0;
    // Frame 2's span must match the writer's offset and length, and its first and last bytes the
    // writer's fill byte for frame 2.
    ASSERT_EQ(reader.frameSpan(2, bytes, &offset, &size), 0);
    EXPECT_EQ(offset, written.pictureOffsets[2]);
    EXPECT_EQ(size, written.pictureLengths[2]);
    EXPECT_EQ(bytes[0], fixtures::mxfClipPictureByte(2));
    EXPECT_EQ(bytes[size - 1], fixtures::mxfClipPictureByte(2));

    // From the end of the file, and the refusals.
    Bytes tail(12);
    kelmmxf_media_buffer buffer{};
    buffer.data = tail.data();
    // A read of 12 bytes from the position named fromEnd must return the file's last 12 bytes.
    const kelmmxf_read_position fromEnd{-12, 1};
    EXPECT_EQ(KelmMxfUtil::readCallback(&buffer, 0, &fromEnd, 12, &reader), 12);
    const Bytes file = fixtures::readFile(path);
    EXPECT_EQ(tail, Bytes(file.end() - 12, file.end()));
    testing::internal::CaptureStderr();
    // A null buffer and a position far before the file's start each give -1 with a line on stderr,
    // which is captured to be checked.
    EXPECT_EQ(KelmMxfUtil::readCallback(nullptr, 0, &fromEnd, 12, &reader), -1);
    const kelmmxf_read_position beforeStart{-100000000, 1};
    EXPECT_EQ(KelmMxfUtil::readCallback(&buffer, 0, &beforeStart, 12, &reader), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[KelmMxfUtil::readCallback:624] called with zero pointer\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[KelmMxfUtil::readCallback:634] seek failed, errno: 22\n"), std::string::npos) << err;

    Owner owner;
    KelmMxfUtil logged(path, &owner);
    // Frame 9 is past the clip's four frames.
    EXPECT_EQ(logged.frameSpan(9, bytes, &offset, &size), KELMMXF_OUT_OF_RANGE);
    EXPECT_TRUE(owner.logged(4, "Failed to retrieve span of frame 9\n"));
    KelmrawHeader header;
    EXPECT_EQ(logged.readFrameHeaderAndLook(9, &header, bytes, &size), KELMMXF_OUT_OF_RANGE);
    EXPECT_EQ(logged.probeMetadataRefs(), KELMMXF_BAD_PARAM);  // track type 16 is no type
}

// ---------------------------------------------------------------------------------------
// Frame header and the assembled frame
// ---------------------------------------------------------------------------------------
TEST(KelmMxfUtilFrame, HeaderIsTheClipHeaderWithTheFramesBlock) {
    // Default maker items: a clip header and no look items, three frames.
    const ClipFile clip(makerClip({}));
    KelmMxfUtil reader(clip.path, nullptr);
    EXPECT_EQ(reader.duration(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        KelmrawHeader h;
        ASSERT_EQ(reader.frameHeader(f, &h), 0);
        // The block's exposure word at block offset 80 lands at header byte 396, and frame f reads
        // 1000 + f.
        EXPECT_EQ(h.u32(396), 1000 + f);      // the block's exposure time
        EXPECT_EQ(h.bytes[2000], 0x5C);       // the clip header elsewhere
        EXPECT_EQ(h.u32(420), 25000u);
    }
}

// One look case: the expected result, atom size (0: no atom), mesh size, target colour space and
// note length (0: no note).
struct AtomCase {
    const char* label;
    MakerItems items;
    int32_t result;
    uint64_t atomSize;   // 0: no atom
    uint32_t mesh;
    std::string colourSpace;
    uint32_t noteSize;   // 0: none
};

TEST(KelmMxfUtilFrame, FrameWithLookAtom) {
    const Bytes lut33 = lutItem(33, kPrefix + "rec1886");
    // Atom sizes trace as 192 + note + LUT + design block: 33 points give a 215636-byte LUT, so
    // 192 + 215636 + 64 = 215892 without video parameters and 192 + 215636 + 140 = 215968 with
    // them.
    const AtomCase cases[] = {
        {"no LUT", {}, KELMMXF_NOT_AVAILABLE, 0, 0, "", 0},
        {"33 points, no video parameters", {true, {{0, lut33}}, {}, {}}, KELMMXF_NOT_AVAILABLE, 215892, 33, "rec1886", 0},
        {"33 points with video parameters", {true, {{0, lut33}}, videoWords(), {}}, 0, 215968, 33, "rec1886", 0},
        {"keys 0 and 2: key 2", {true, {{0, lut33}, {2, lutItem(5, kPrefix + "rec2100.d65.pq")}}, videoWords(), {}},
         0, 192 + 12 + 752 + 140, 5, "rec2100.d65.pq", 0},
        {"with a note", {true, {{0, lutItem(3, kPrefix + "rec1886")}}, videoWords(), std::make_pair("day.look", "a note!")},
         0, 192 + 7 + 12 + 164 + 140, 3, "rec1886", 7},
    };
    // Checked once; without md5sum the digests are skipped but every other check still runs.
    const bool haveMd5 = fixtures::haveTool("md5sum");
    for (const AtomCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ClipFile clip(makerClip(c.items));
        Owner owner;
        KelmMxfUtil reader(clip.path, &owner);
        KelmrawHeader h;
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t size = 0;
        EXPECT_EQ(reader.readFrameHeaderAndLook(1, &h, bytes, &size), c.result);
        const uint64_t s = clip.layout.pictureSizes[1];
        // The buffer is the 4096-byte header, the picture, the atom if any, and 8 zero bytes: 4104
        // = 4096 + 8.
        EXPECT_EQ(size, s + c.atomSize + 4104);
        EXPECT_EQ(h.u32(68), 4096u);
        EXPECT_EQ(h.u32(72), s);
        EXPECT_EQ(h.u32(236), 2u);
        // Byte 240 holds the atom's offset in the buffer, just after header and picture, or all
        // ones without an atom; byte 244 holds its size.
        EXPECT_EQ(h.u32(240), c.atomSize == 0 ? 0xFFFFFFFFu : 4096 + s);
        EXPECT_EQ(h.u32(244), c.atomSize);
        EXPECT_EQ(h.u32(396), 1001u);
        // The buffer starts with the same 4096 header bytes returned through h, then the picture
        // copied from the clip.
        EXPECT_EQ(0, std::memcmp(bytes.get(), h.bytes.data(), 4096));
        EXPECT_EQ(0, std::memcmp(bytes.get() + 4096, clip.layout.bytes.data() + clip.layout.pictureOffsets[1], s));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[size - 1 - i], 0);
        if (c.atomSize == 0) continue;

        const uint8_t* a = bytes.get() + 4096 + s;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), 8), "KRFLUT3D");
        EXPECT_EQ(le32(a + 8), 1u);
        EXPECT_EQ(le32(a + 12), 0u);
        EXPECT_EQ(le32(a + 16), c.atomSize);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a + 100)), c.colourSpace);
        // The LUT follows the fixed part of the atom and the note, e.g. 192 + 7 = 199 with the
        // 7-byte note.
        const uint32_t lutAt = 192 + c.noteSize;
        const uint64_t points = uint64_t{c.mesh} * c.mesh * c.mesh;
        // 12 bytes of head plus 6 bytes per point rounded up to four: 27 points give 12 + 164 =
        // 176.
        const uint32_t lutSize = static_cast<uint32_t>(12 + ((6 * points + 3) & ~uint64_t{3}));
        EXPECT_EQ(le32(a + 164), lutAt);
        EXPECT_EQ(le32(a + 168), lutSize);
        if (c.mesh == 33) {
            EXPECT_EQ(lutSize, 215636u);
        }
        EXPECT_EQ(le32(a + 172), lutAt + lutSize);
        const bool video = c.items.video.has_value();
        // With video parameters the design block is 140 bytes, else 64 zero bytes, the difference
        // between the first two cases' sizes.
        EXPECT_EQ(le32(a + 176), video ? 140u : 64u);
        EXPECT_EQ(le32(a + 180), c.noteSize ? 192u : 0xFFFFFFFFu);
        EXPECT_EQ(le32(a + 184), c.noteSize ? c.noteSize : 0xFFFFFFFFu);
        EXPECT_EQ(le32(a + 188), 0u);
        if (c.noteSize) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(a + 192), c.noteSize), "a note!");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(a + 36)), "day.look");
        }
        EXPECT_EQ(le32(a + lutAt), c.mesh);
        EXPECT_EQ(le32(a + lutAt + 4), 4095u);
        EXPECT_EQ(le32(a + lutAt + 8), 0u);
        // The first, second and last entries: the big-endian values 7 i from the item come out
        // little-endian, e.g. entry 1 reads 7.
        for (uint64_t i : {uint64_t{0}, uint64_t{1}, 3 * points - 1}) EXPECT_EQ(le16(a + lutAt + 12 + 2 * i), (7 * i) & 0xFFFF);
        const uint8_t* design = a + lutAt + lutSize;
        if (video) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(design)), "com.kelm.kct.video_param");
            EXPECT_EQ(le32(design + 64), 0x3F800000u);
            EXPECT_EQ(le32(design + 64 + 4 * 18), videoWords()[18]);
        } else {
            EXPECT_EQ(Bytes(design, design + 64), Bytes(64, 0));
        }
        if (haveMd5) {
            // Bytes 20 to 35 must hold the MD5 digest of the atom from byte 36 to its end.
            EXPECT_EQ(hex(a + 20, 16), md5sumOf(clip.dir, a + 36, c.atomSize - 36));
        }
    }
    // Reported after the loop, so every case still runs its other checks.
    if (!haveMd5) FERRULE_SKIP_MISSING("md5sum is not installed: the atom digests were not checked");
}

TEST(KelmMxfUtilFrame, LutTooBigForTheAtom) {
    // 56 points: 6 x 56^3 = 1,053,696 bytes of entries, more than the 1 MiB atom.
    const ClipFile clip(makerClip({true, {{0, lutItem(56, kPrefix + "rec1886")}}, videoWords(), {}}, 2));
    Owner owner;
    KelmMxfUtil reader(clip.path, &owner);
    KelmrawHeader h;
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0;
    reader.readFrameHeaderAndLook(0, &h, bytes, &size);
    EXPECT_TRUE(owner.logged(4, "Error reading Look LUT: LUT is too big!\n"));
    // The atom is dropped: header, picture and the 8 zero bytes only.
    EXPECT_EQ(size, clip.layout.pictureSizes[0] + 4104);
    EXPECT_EQ(h.u32(240), 0xFFFFFFFFu);
    EXPECT_EQ(h.u32(244), 0u);
}

// A picture read that fails or comes short: -4 after a level-4 line; the look stays usable.
TEST(KelmMxfUtilFrame, ShortPictureRead) {
    const ClipFile clip(makerClip({true, {{0, lutItem(3, kPrefix + "rec1886")}}, videoWords(), {}}, 2));
    // Frame 0's picture comes short (half, then the end of the file); frame 1's read fails.
    static uint64_t picture0 = 0, picture1 = 0;
    picture0 = clip.layout.pictureOffsets[0];
    picture1 = clip.layout.pictureOffsets[1];
    static const platform::DescriptorIo failing{
        platform::systemDescriptorIo().read, platform::systemDescriptorIo().write,
        [](int d, void* b, uint64_t n, uint64_t at) -> int64_t {
            // Frame 0's first read returns half, and reads just after it return 0 as at the end of
            // the file.
            if (at == picture0) return platform::systemDescriptorIo().readAt(d, b, n / 2, at);
            if (at > picture0 && at < picture0 + 1000) return 0;
            // Frame 1's picture read fails outright with EIO.
            if (at == picture1) {
                errno = EIO;
                return -1;
            }
            return platform::systemDescriptorIo().readAt(d, b, n, at);
        }};
    Owner owner;
    KelmMxfUtil reader(clip.path, &owner);
    // Installed after the reader opened the clip and removed right after the two calls, so only
    // these reads pass through the hook.
    platform::setDescriptorIoForTesting(&failing);
    KelmrawHeader h;
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0, offset = 0;
    const int32_t rc = reader.readFrameHeaderAndLook(0, &h, bytes, &size);
    const int32_t spanRc = reader.frameSpan(1, bytes, &offset, &size);
    platform::setDescriptorIoForTesting(nullptr);
    EXPECT_EQ(rc, KELMMXF_READ_FAILED);
    // The look was still assembled: the atom offset is set even though the picture read failed.
    EXPECT_NE(h.u32(240), 0xFFFFFFFFu);
    EXPECT_TRUE(owner.logged(4, "Failed to read frame 0\n"));
    EXPECT_EQ(spanRc, KELMMXF_READ_FAILED);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(owner.logged(4, "Failed to read frame 1\n"));
}

// ---------------------------------------------------------------------------------------
// Frame entries
// ---------------------------------------------------------------------------------------
std::vector<MetaDataTheme> entriesOf(const MakerItems& items, Owner& owner) {
    const ClipFile clip(makerClip(items, 1));
    KelmMxfUtil reader(clip.path, &owner);
    KelmrawHeader h;
    EXPECT_EQ(reader.frameHeader(0, &h), 0);
    std::vector<MetaDataTheme> themes;
    reader.fillFrameEntries(h, themes, 0);
    return themes;
}

TEST(KelmMxfUtilEntries, ThemesAndTheClipsOwnEntries) {
    Owner owner;
    const std::vector<MetaDataTheme> themes =
        entriesOf({true, {{1, lutItem(3, kPrefix + "rec1886")}}, videoWords(), std::make_pair("day.look", "")}, owner);
    std::vector<std::string> themeNames;
    for (const MetaDataTheme& t : themes) themeNames.push_back(t.name);
    EXPECT_EQ(themeNames, (std::vector<std::string>{"Time Code", "Clip Information", "Camera Device Information",
                                                    "Image Data Information", "Image Content Information",
                                                    "Lens Information", "Lens Converter Information", "VFX Information",
                                                    "Sound Information", "Camera Information", "Frame Line Information",
                                                    "Noise Reduction Information", "Root Information"}));
    // Time Code holds only a copy of Camera Device Information's Master TC entry.
    ASSERT_EQ(themes[0].entries.size(), 1u);
    EXPECT_EQ(themes[0].entries[0], themes[2].getEntry("Master TC"));
    EXPECT_EQ(themes[3].entries.back(), MetaDataEntry("Recording Codec", "MXF/KELMRAW", "", "", {}));

    const MetaDataTheme& content = themes[4];
    EXPECT_EQ(content.entries.back(), MetaDataEntry("Image Data CRC", "--", "", "", {}));
    const std::vector<std::string> n = names(content);
    const auto lookName = std::find(n.begin(), n.end(), "Look Name");
    ASSERT_NE(lookName, n.end());
    const std::vector<std::string> expected = {
        "Video Knee", "Video Black Gamma", "Video Gamma", "Video Saturation", "Video Saturation Red",
        "Video Saturation Yellow", "Video Saturation Green", "Video Saturation Cyan", "Video Saturation Blue",
        "Video Saturation Magenta", "Video Gamma Red", "Video Gamma Green", "Video Gamma Blue", "Video Pedestal Red",
        "Video Pedestal Green", "Video Pedestal Blue", "Video Slope Red", "Video Slope Green", "Video Slope Blue",
        "Look Name", "Custom LUT File Name", "Custom 3D LUT", "Look Target Color Space", "Look Burned In"};
    // The 19 video entries stand right before Look Name and four entries follow it: the slice
    // takes 19 + 5 = 24 names.
    ASSERT_GE(lookName - n.begin(), 19);
    EXPECT_EQ(std::vector<std::string>(lookName - 19, lookName + 5), expected);
    EXPECT_EQ(content.getEntry("Video Knee").value, "1.0000");
    EXPECT_EQ(content.getEntry("Video Black Gamma").value, "--");
    // Slope Red reads word 10, which videoWords made 0.5 + 10.
    EXPECT_EQ(content.getEntry("Video Slope Red").value, "10.5000");  // word 10
    // Without the owner's debug flag the video entries carry no Hex attribute.
    EXPECT_TRUE(content.getEntry("Video Knee").attributes.empty());
    EXPECT_EQ(content.getEntry("Custom LUT File Name").value, "day.look");
    EXPECT_EQ(content.getEntry("Custom 3D LUT").value, "ON");
    EXPECT_EQ(content.getEntry("Look Target Color Space").value, "REC-709");
    // The target colour space is also told to the owner, once.
    EXPECT_EQ(owner.colourSpaces, std::vector<std::string>{"REC-709"});
}

TEST(KelmMxfUtilEntries, LookFileAndTargetColourSpace) {
    struct Case {
        const char* label;
        MakerItems items;
        std::string fileName, lut3d, colourSpace;
        bool ownerSet;
    };
    const Bytes pq = lutItem(2, kPrefix + "rec2100.d65.pq");
    const Bytes rec = lutItem(2, kPrefix + "rec1886");
    const Case cases[] = {
        {"no look file, no LUT", {true, {}, {}, {}}, "--", "--", "--", false},
        {"empty look name", {true, {}, {}, std::make_pair("", "")}, "", "OFF", "--", false},
        {"keys 1 and 3: key 3", {true, {{1, rec}, {3, pq}}, {}, {}}, "--", "--", "REC-2100-PQ", true},
        {"key 0 only", {true, {{0, pq}}, {}, {}}, "--", "--", "REC-2100-PQ", true},
        {"unknown name unchanged", {true, {{0, lutItem(2, kPrefix + "my.space")}}, {}, {}}, "--", "--", kPrefix + "my.space", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Owner owner;
        owner.debug = true;
        const std::vector<MetaDataTheme> themes = entriesOf(c.items, owner);
        ASSERT_EQ(themes.size(), 13u);
        const MetaDataTheme& content = *theme(themes, "Image Content Information");
        EXPECT_EQ(content.getEntry("Custom LUT File Name").value, c.fileName);
        EXPECT_EQ(content.getEntry("Custom 3D LUT").value, c.lut3d);
        EXPECT_EQ(content.getEntry("Look Target Color Space").value, c.colourSpace);
        EXPECT_EQ(owner.colourSpaces.size(), c.ownerSet ? 1u : 0u);
        // With no video parameters item there are no video entries at all, not even "--".
        EXPECT_EQ(content.findEntry("Video Knee"), nullptr);
    }
    // Debug: the video entries carry their word's bytes.
    Owner owner;
    owner.debug = true;
    const std::vector<MetaDataTheme> themes = entriesOf({true, {}, videoWords(), {}}, owner);
    const MetaDataTheme& content = *theme(themes, "Image Content Information");
    EXPECT_EQ(content.getEntry("Video Knee").attributes.count("Hex"), 1u);
    EXPECT_EQ(content.getEntry("Video Slope Blue").attributes.count("Hex"), 1u);
}

// ---------------------------------------------------------------------------------------
// ffmpeg's ProRes clip
// ---------------------------------------------------------------------------------------
TEST(KelmMxfUtilFfmpeg, ProResClipAndItsSound) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string path = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25);
    Owner owner;
    KelmMxfUtil reader(path, &owner);
    // This clip's picture is not camera raw, so there is no frame header, yet the themes still
    // name the codec.
    EXPECT_EQ(reader.pictureEssenceType, 4);
    KelmrawHeader h;
    EXPECT_EQ(reader.frameHeader(0, &h), KELMMXF_NOT_AVAILABLE);
    std::vector<MetaDataTheme> themes;
    reader.fillFrameEntries(h, themes, 0);
    EXPECT_EQ(theme(themes, "Image Data Information")->getEntry("Recording Codec").value, "Apple ProRes 422 HQ");

    fixtures::TempDir dir;
    const std::string base = dir.file("prores");
    EXPECT_EQ(reader.extractAudio(base), 0);
    const Bytes wav = fixtures::readFile(base + ".00.wav");
    ASSERT_GT(wav.size(), 44u);
    std::string pcm;
    // ffmpeg decodes the first sound stream to raw 24-bit little-endian samples; the WAV's data
    // after its 44-byte header must match them byte for byte.
    ASSERT_EQ(fixtures::runTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s24le", "-"}, pcm), 0);
    EXPECT_EQ(wav.size() - 44, pcm.size());
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), reinterpret_cast<const uint8_t*>(pcm.data())));
    EXPECT_EQ(le32(wav.data() + 40), pcm.size());
}

// ---------------------------------------------------------------------------------------
// WAV files
// ---------------------------------------------------------------------------------------
constexpr const char* kNoSox = "sox is not installed (scripts/install-deps installs it): WAV files are not cross-checked";

// Both tools are needed: soxi for the header fields, sox for the sample statistics.
bool haveSox() { return fixtures::haveTool("soxi") && fixtures::haveTool("sox"); }

// Where sox is missing checks nothing: the test then ends with FERRULE_SKIP_MISSING.
void checkWithSox(const std::string& wav, uint32_t rate, uint32_t bits, uint64_t dataBytes) {
    if (!haveSox()) return;
    for (const auto& [option, expected] : std::vector<std::pair<std::string, uint64_t>>{
             {"-r", rate}, {"-b", bits}, {"-c", 1}, {"-s", dataBytes / (bits / 8)}}) {
        std::string out;
        EXPECT_EQ(fixtures::runTool({"soxi", option, wav}, out), 0) << out;
        EXPECT_EQ(out, std::to_string(expected) + "\n") << option;
    }
    std::string out;
    EXPECT_EQ(fixtures::runTool({"sox", wav, "-n", "stat"}, out), 0) << out;
    // sox stat prints warnings when the file does not read cleanly; neither a warning nor a
    // failure may appear.
    EXPECT_EQ(out.find("WARN"), std::string::npos) << out;
    EXPECT_EQ(out.find("sox FAIL"), std::string::npos) << out;
}

TEST(KelmMxfUtilAudio, BuilderClipsToWavFiles) {
    struct Case {
        uint32_t channels;
        kelmmxf_edit_rate rate;
    };
    // Mono and four channels at 25 fps, and four channels at 30000/1001.
    const Case cases[] = {{1, {25, 1}}, {4, {25, 1}}, {4, {30000, 1001}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        SCOPED_TRACE(c.rate.numerator);
        fixtures::TempDir dir;
        fixtures::MxfClipOptions o;
        o.frames = 6;
        o.preset.channels = c.channels;
        o.preset.rate = c.rate;
        const std::string path = dir.file("clip.mxf");
        const fixtures::MxfClipResult written = fixtures::writeMxfClip(path, o);
        ASSERT_EQ(written.code, 0);
        const Bytes file = fixtures::readFile(path);
        Owner owner;
        KelmMxfUtil reader(path, &owner);
        const std::string base = dir.file("out");
        EXPECT_EQ(reader.extractAudio(base), 0);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            EXPECT_TRUE(owner.logged(1, "Writing audio channel: " + std::to_string(ch + 1) + "\n"));
            // Channel ch is written to base.0<ch>.wav, e.g. channel index 2 to base.02.wav.
            const std::string wav = base + ".0" + std::to_string(ch) + ".wav";
            const Bytes bytes = fixtures::readFile(wav);
            uint64_t data = 0;
            // The channel's data must be its per-frame spans from the clip, in frame order and
            // back to back.
            for (uint32_t f = 0; f < 6; ++f) {
                uint64_t offset = 0, size = 0;
                ASSERT_EQ(kelmmxf_get_audio_frame_span(reader.handle(), f, ch, &offset, &size), 0);
                ASSERT_LE(44 + data + size, bytes.size());
                EXPECT_TRUE(std::equal(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset + size),
                                       bytes.begin() + static_cast<long>(44 + data)));
                data += size;
            }
            EXPECT_EQ(bytes.size(), 44 + data);
            EXPECT_EQ(le32(bytes.data() + 40), data);
            // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes
            // plus the data.
            EXPECT_EQ(le32(bytes.data() + 4), 36 + data);
            checkWithSox(wav, 48000, 24, data);
        }
    }
    if (!haveSox()) FERRULE_SKIP_MISSING(kNoSox);
}

// 16-bit sound: the sample count is the data bytes / 2.
TEST(KelmMxfUtilAudio, SixteenBitSound) {
    LayoutOptions o;
    o.frames = 4;
    o.editSoundDescriptor = [](std::vector<LayoutItem>& items) {
        for (LayoutItem& item : items)
            if (item.entry == KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS) item.value = be(16, 4);
    };
    const ClipFile clip(o);
    Owner owner;
    KelmMxfUtil reader(clip.path, &owner);
    const std::string base = clip.dir.file("sixteen");
    EXPECT_EQ(reader.extractAudio(base), 0);
    const Bytes bytes = fixtures::readFile(base + ".00.wav");
    const uint64_t data = bytes.size() - 44;
    // The items keep their 24-bit sizes, 48000 / 25 = 1920 samples of 3 bytes per frame, but the
    // header now says 16 bits.
    EXPECT_EQ(data, 4 * 1920 * 3u);  // the items' bytes, read as 16-bit samples
    EXPECT_EQ(le32(bytes.data() + 40), data);
    EXPECT_EQ(le16(bytes.data() + 34), 16u);
    checkWithSox(base + ".00.wav", 48000, 16, data);
    if (!haveSox()) FERRULE_SKIP_MISSING(kNoSox);
}

TEST(KelmMxfUtilAudio, ChannelMasksAndRefusals) {
    fixtures::TempDir dir;
    auto clipWith = [&](uint32_t channels) {
        fixtures::MxfClipOptions o;
        o.frames = 3;
        o.preset.channels = channels;
        const std::string path = dir.file("clip" + std::to_string(channels) + ".mxf");
        EXPECT_EQ(fixtures::writeMxfClip(path, o).code, 0);
        return path;
    };
    const std::string one = clipWith(1);
    const std::string four = clipWith(4);
    const std::string none = clipWith(0);
    namespace fs = std::filesystem;
    {
        Owner owner;
        owner.mask = 0x2;
        KelmMxfUtil reader(one, &owner);
        // Mask 0x2 asks only for channel 2 of a mono clip, so nothing is written.
        EXPECT_EQ(reader.extractAudio(dir.file("m2")), KELMMXF_NOT_AVAILABLE);
        EXPECT_TRUE(owner.logged(1, "Audio Channels to be extracted are not available in file: " + one + "\n"));
        EXPECT_FALSE(fs::exists(dir.file("m2.00.wav")));
        EXPECT_FALSE(fs::exists(dir.file("m2.01.wav")));
    }
    {
        Owner owner;
        owner.mask = 0x5;
        KelmMxfUtil reader(four, &owner);
        EXPECT_EQ(reader.extractAudio(dir.file("m5")), 0);
        EXPECT_TRUE(fs::exists(dir.file("m5.00.wav")));
        EXPECT_FALSE(fs::exists(dir.file("m5.01.wav")));
        EXPECT_TRUE(fs::exists(dir.file("m5.02.wav")));
        EXPECT_FALSE(fs::exists(dir.file("m5.03.wav")));
        EXPECT_TRUE(owner.logged(1, "Writing audio channel: 3\n"));
    }
    {
        Owner owner;
        KelmMxfUtil reader(none, &owner);
        EXPECT_EQ(reader.extractAudio(dir.file("none")), KELMMXF_NOT_AVAILABLE);
        EXPECT_TRUE(owner.logged(1, "No audio data in " + none + "\n"));
    }
    {
        // A folder that does not exist, and a name the system refuses (never cut short).
        Owner owner;
        // Both channels of the four-channel clip are selected; each fails and is logged on its
        // own.
        owner.mask = 0x3;
        KelmMxfUtil reader(four, &owner);
        const std::string missing = dir.file("no/such/folder/clip");
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.extractAudio(missing), -1);
        const std::string longName = dir.file(std::string(300, 'a'));
        EXPECT_EQ(KelmMxfUtil::writeChannelWav(reader.handle(), longName.c_str(), -1, 0, 0, 2), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        for (int ch : {0, 1})
            EXPECT_NE(err.find("could not open .wav file " + missing + ".0" + std::to_string(ch) +
                               ".wav for writing (2/No such file or directory)\n"),
                      std::string::npos)
                << err;
        // The message carries the whole name and the system's text for the error.
        EXPECT_NE(err.find("could not open .wav file " + longName + ".00.wav for writing (36/File name too long)\n"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(owner.logged(4, "Failed to write audio channel 1\n"));
        EXPECT_TRUE(owner.logged(4, "Failed to write audio channel 2\n"));
    }
}

// Reads and writes that fail at each call in turn: the channel ends with -1 and a level-4
// line, never a hang.
struct Faults {
    // Counts the calls that may fail, and fails the one whose index is failAt, reads or writes as
    // failReads says.
    static inline int calls = 0;
    static inline int failAt = -1;
    static inline bool failReads = true;
    static inline int64_t failResult = -1;  // -1 (EIO) or 0
    static int64_t fail() {
        errno = EIO;
        return failResult;
    }
    static int64_t read(int d, void* b, uint64_t n) {
        if (failReads && calls++ == failAt) return fail();
        return platform::systemDescriptorIo().read(d, b, n);
    }
    static int64_t write(int d, const void* b, uint64_t n) {
        if (!failReads && calls++ == failAt) return fail();
        return platform::systemDescriptorIo().write(d, b, n);
    }
    // The clip reader's own positioned reads pass; the sound copy reads whole frame spans.
    static inline uint64_t spanSize = 0;
    static int64_t readAt(int d, void* b, uint64_t n, uint64_t position) {
        // Only reads of exactly one frame span are counted, so the clip reader's own positioned
        // reads always pass.
        if (failReads && n == spanSize && calls++ == failAt) return fail();
        return platform::systemDescriptorIo().readAt(d, b, n, position);
    }
    static inline const platform::DescriptorIo io{read, write, readAt};
};

TEST(KelmMxfUtilAudio, FailedReadsAndWritesEndTheChannel) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions o;
    o.frames = 3;
    o.preset.channels = 1;
    const std::string path = dir.file("clip.mxf");
    ASSERT_EQ(fixtures::writeMxfClip(path, o).code, 0);
    for (bool reads : {true, false})
        for (int64_t result : {int64_t{-1}, int64_t{0}}) {
            int failures = 0;
            for (int n = 0; n < 20; ++n) {
                SCOPED_TRACE(n);
                Owner owner;
                KelmMxfUtil reader(path, &owner);
                Faults::calls = 0;
                Faults::failAt = n;
                Faults::failReads = reads;
                Faults::failResult = result;
                // One frame of mono sound: 1920 samples of 3 bytes.
                Faults::spanSize = 1920 * 3;  // 48 kHz, 25 fps, 24-bit mono
                testing::internal::CaptureStderr();
                platform::setDescriptorIoForTesting(&Faults::io);
                const int32_t rc = reader.extractAudio(dir.file("f"));
                platform::setDescriptorIoForTesting(nullptr);
                const std::string err = testing::internal::GetCapturedStderr();
                // The Nth call never came, so the copy finished; the file is removed so the next
                // pass reuses the name.
                if (Faults::calls <= n) {  // every call done before the Nth: a whole file
                    EXPECT_EQ(rc, 0) << err;
                    EXPECT_TRUE(fs::remove(dir.file("f.00.wav")));
                    break;
                }
                ++failures;
                EXPECT_EQ(rc, -1) << err;
                EXPECT_TRUE(owner.logged(4, "Failed to write audio channel 1\n"));
                // The unfinished file is gone: the next try takes the same name.
                EXPECT_FALSE(fs::exists(dir.file("f.00.wav")));
                const std::string expected = reads ? (result < 0 ? "read failed (5/" : "read failed 2 (")
                                                   : (result < 0 ? "write failed (5/" : "write failed 2 (");
                // Writes 0 and 2 are the header's, around data write 1, and report a header
                // failure.
                const bool header = !reads && (n == 0 || n == 2);  // the header's two writes, around the one data write
                if (!header) {
                    EXPECT_NE(err.find(expected), std::string::npos) << err;
                } else {
                    EXPECT_NE(err.find("header write failed ("), std::string::npos) << err;
                }
            }
            // Each combination must fail at three or more call indexes, e.g. the three writes of
            // the write case.
            EXPECT_GE(failures, 3);
        }
}

// Calls interrupted by a signal (the first `left` of them).
struct Interrupting {
    static inline int left = 0;
    static inline int64_t result = -1;
    static int64_t read(int d, void* b, uint64_t n) {
        if (left-- > 0) {
            errno = EINTR;
            return result;
        }
        return platform::systemDescriptorIo().read(d, b, std::min<uint64_t>(n, 1000));
    }
    static int64_t write(int d, const void* b, uint64_t n) {
        if (left-- > 0) {
            errno = EINTR;
            return -1;
        }
        return platform::systemDescriptorIo().write(d, b, n);
    }
};

TEST(KelmMxfUtilAudio, InterruptedCallsAreRepeated) {
    fixtures::TempDir dir;
    const std::string from = dir.file("from.bin");
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    fixtures::writeFile(from, data);
    static const platform::DescriptorIo io{Interrupting::read, Interrupting::write, platform::systemDescriptorIo().readAt};
    for (int64_t result : {int64_t{-1}, int64_t{0}}) {
        SCOPED_TRACE(result);
        platform::UniqueDescriptor in(platform::openReadOnly(from));
        platform::UniqueDescriptor out(platform::createReadWriteTruncate(dir.file("to.bin")));
        ASSERT_TRUE(in && out);
        Bytes buffer(1 << 12);
        Interrupting::left = 3;
        Interrupting::result = result;
        testing::internal::CaptureStderr();
        platform::setDescriptorIoForTesting(&io);
        // Copies the 5000 bytes through a 4096-byte buffer; interrupted calls that returned -1 are
        // retried.
        const int32_t rc = copyFdRange(buffer.data(), buffer.size(), in.get(), out.get(), data.size());
        platform::setDescriptorIoForTesting(nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (result < 0) {
            EXPECT_EQ(rc, 0) << err;
            EXPECT_EQ(fixtures::readFile(dir.file("to.bin")), data);
        } else {
            // A read of 0 bytes is the end of the file, whatever errno says.
            EXPECT_EQ(rc, -1);
            EXPECT_NE(err.find("read failed 2 (4/"), std::string::npos) << err;
        }
    }
    // A premature end of the source.
    platform::UniqueDescriptor in(platform::openReadOnly(from));
    platform::UniqueDescriptor out(platform::createReadWriteTruncate(dir.file("to.bin")));
    Bytes buffer(1 << 12);
    testing::internal::CaptureStderr();
    // Asks for one byte more than the file holds, so the copy meets the end early.
    EXPECT_EQ(copyFdRange(buffer.data(), buffer.size(), in.get(), out.get(), data.size() + 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("read failed 2 ("), std::string::npos);
}

// The WAV sizes are 32-bit: the copy stops before the RIFF size would pass them, and the
// header says what was written.
TEST(KelmMxfUtilAudio, DataLimitStopsTheCopy) {
    fixtures::TempDir dir;
    const std::string path = dir.file("clip.mxf");
    ASSERT_EQ(fixtures::writeMxfClip(path, fixtures::cameraRawClip(4, 1)).code, 0);
    KelmMxfUtil reader(path, nullptr);
    const uint64_t frameBytes = 1920 * 3;
    const platform::UniqueDescriptor clipFd(platform::openReadOnly(path));
    const std::string base = dir.file("limited");
    testing::internal::CaptureStderr();
    // The limit of 2.5 frames lets two whole frames in; the third, frame 2, would pass it.
    EXPECT_EQ(KelmMxfUtil::writeChannelWav(reader.handle(), base.c_str(), clipFd.get(), 0, 0, 3, frameBytes * 5 / 2), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("stopped before frame 2"), std::string::npos) << err;
    const Bytes wav = fixtures::readFile(base + ".00.wav");
    // The header still matches the two frames written: data size 2 x 5760 bytes, RIFF size 36
    // more.
    EXPECT_EQ(wav.size(), 44 + 2 * frameBytes);
    EXPECT_EQ(le32(wav.data() + 40), 2 * frameBytes);
    EXPECT_EQ(le32(wav.data() + 4), 36 + 2 * frameBytes);
    // The name is taken by the shorter file, so the full copy goes to " copy (1)" and the first
    // file stays unchanged.
    EXPECT_EQ(KelmMxfUtil::writeChannelWav(reader.handle(), base.c_str(), clipFd.get(), 0, 0, 3), 0);
    EXPECT_EQ(fixtures::readFile(base + ".00.wav").size(), 44 + 2 * frameBytes);
    EXPECT_EQ(fixtures::readFile(base + " copy (1).00.wav").size(), 44 + 4 * frameBytes);
}

// Whatever stands under a WAV's name (a file, a folder, a link to a file, a link to nothing)
// stays as it is, and nothing is written where a link points: the WAV takes the next free
// name. A WAV that cannot be written whole (the file-size limit) leaves no file behind.
TEST(KelmMxfUtilAudio, WavIsCreatedNewUnderAFreeNameAndRemovedWhenUnfinished) {
    fixtures::TempDir dir;
    fixtures::TempDir elsewhere;
    const std::string path = dir.file("clip.mxf");
    ASSERT_EQ(fixtures::writeMxfClip(path, fixtures::cameraRawClip(4, 1)).code, 0);
    KelmMxfUtil reader(path, nullptr);
    const platform::UniqueDescriptor clipFd(platform::openReadOnly(path));
    const Bytes kept = {'k', 'e', 'e', 'p'};
    const std::string target = elsewhere.file("target.wav");
    const std::string dangling = elsewhere.file("created.wav");
    const struct {
        const char* label;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"file", [&](const std::string& name) { fixtures::writeFile(name, kept); }},
        {"folder", [&](const std::string& name) { fs::create_directory(name); }},
        {"link to a file",
         [&](const std::string& name) {
             fixtures::writeFile(target, kept);
             fs::create_symlink(target, name);
         }},
        {"link to nothing", [&](const std::string& name) { fs::create_symlink(dangling, name); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string base = dir.file("planted" + std::to_string(n++));
        c.plant(base + ".00.wav");
        // Taken without following links, so a planted link's own type is compared.
        const auto before = fs::symlink_status(base + ".00.wav").type();
        EXPECT_EQ(KelmMxfUtil::writeChannelWav(reader.handle(), base.c_str(), clipFd.get(), 0, 0, 3), 0);
        EXPECT_EQ(fs::symlink_status(base + ".00.wav").type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(fixtures::readFile(base + ".00.wav"), kept);
        }
        EXPECT_EQ(fixtures::readFile(base + " copy (1).00.wav").size(), 44 + 4 * 1920 * 3u);
    }
    // Nothing was written through the link into its target.
    EXPECT_EQ(fixtures::readFile(target), kept);
    // The link to nothing was not followed, so no file appeared where it points.
    EXPECT_FALSE(fs::exists(dangling));

    const std::string base = dir.file("limited");
    testing::internal::CaptureStderr();
    {
        // Room for the header and one frame only: the write fails with EFBIG (27) and the partial
        // WAV is removed.
        fixtures::FileSizeLimit limit(44 + 1920 * 3);
        EXPECT_EQ(KelmMxfUtil::writeChannelWav(reader.handle(), base.c_str(), clipFd.get(), 0, 0, 3), -1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(27/File too large)"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(base + ".00.wav"));
}

}  // namespace
