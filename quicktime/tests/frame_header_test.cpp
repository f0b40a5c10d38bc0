/*
 * Checks how the reader fills a KelmrawHeader for one frame from a clip's keys. Each test builds a
 * one-frame clip with the fixtures and opens it with a RecordingOwner that keeps the log lines. It
 * reads the static keys, sets lens data, applies frame metadata, and then compares bytes at fixed
 * header offsets. A field the reader leaves alone reads back as all 0xFF bytes, so the tests can
 * tell an unset field from a zero one. Camera model normalization and the frame-number flag dump
 * are checked on their own.
 */
#include "qt_test_support.h"

#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
namespace frame_header_test {

using fixtures::qtTextKey;
using qt_test::RecordingOwner;

// Prefix of every camera key name; tests append the key's own part, as in P + "ReelName".
const std::string P = "com.kelm.camera.";

// Keeps the header and the owner that got the reader's log lines in one heap object, so tests can
// read both after the reader is gone, and the owner's address given to openClip stays the same on
// return.
struct Built {
    KelmrawHeader header;
    RecordingOwner owner;
};

// The header of frame 1 of a clip holding `keys` (and the camera model when given).
std::unique_ptr<Built> headerOf(std::vector<fixtures::QtKey> keys, bool lens = true) {
    fixtures::QtClipSpec spec;
    spec.frameCount = 1;
    spec.keys = std::move(keys);
    const auto clip = fixtures::buildQuicktimeClip(spec);
    auto built = std::make_unique<Built>();
    auto reader = qt_test::openClip(clip.bytes, &built->owner);
    // Static keys are read first and then applied with an empty dynamic atom, so every checked
    // field comes from `keys` or the clip's tracks.
    reader->readStaticKeys(false);
    reader->setLensDataEnabled(lens);
    KvmdAtom atom;  // no dynamic metadata
    reader->applyFrameMetadata(atom, built->header);
    return built;
}

// Returns exactly n raw bytes from offset `at`, NULs included, so padding and terminators are
// compared too; at + n must lie inside h.bytes.
std::string text(const KelmrawHeader& h, std::size_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(h.bytes.data() + at), n);
}

TEST(FrameHeader, ReelOnlyFillsReelAndLeavesTheRestUnset) {
    const auto b = headerOf({qtTextKey(P + "ReelName", "A001")});
    EXPECT_EQ(text(b->header, 1272, 8), std::string("A001\0\0\0\0", 8));
    // No key sets these fields, so each keeps the 0xFFFFFFFF fill.
    for (std::size_t at : {0u, 1264u, 1280u, 2040u, 2528u, 2568u, 4000u})
        EXPECT_EQ(b->header.u32(at), 0xFFFFFFFFu) << at;
    // The video track's size.
    EXPECT_EQ(b->header.u32(20), 1920u);
    EXPECT_EQ(b->header.u32(24), 1080u);
}

struct FieldCase {
    std::vector<fixtures::QtKey> keys;
    std::size_t offset;
    std::string bytes;  // expected bytes at offset
};

// Expected values are encoded little-endian, so the comparison is byte-exact on any host.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    platform::storeLE32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}
std::string le16(uint16_t v) {
    std::string s(2, '\0');
    platform::storeLE16(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}
std::string f32(float v) {
    std::string s(4, '\0');
    platform::storeLEFloat(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}

TEST(FrameHeader, KeysLandInTheirFields) {
    // A 32-bit field whose key value was rejected keeps these four 0xFF bytes.
    const std::string ones4(4, '\xFF');
    // Worked examples: ShutterAngle 172 with a model is stored as 17200, and "0x10" parses as 16.
    // "  4711xyz" keeps its leading 4711, while "0" is rejected. The clip name loses one trailing
    // ".mov". Product 70000 keeps only its low 16 bits. A zero PixelAspectRatio text falls back to
    // the _RAW key and gives 1.5. Frame line value 40000 leaves 0xFFFF, like "12px" and "". The
    // VerLength offset is 2192 + 240 + 46 = 2478.
    const std::vector<FieldCase> cases = {
        {{qtTextKey(P + "ProductionInfoLocation", "Studio"), qtTextKey(P + "ProductionInfoUser2", "x")},
         1432, std::string("Location:Studio; UserInfo2:x; \0", 31)},
        {{qtTextKey(P + "CameraClipName", "A001C002.mov.mov")}, 1688, std::string("A001C002.mov\0", 13)},
        {{qtTextKey(P + "PixelAspectRatio", "2.0")}, 196, f32(2.0f)},
        {{qtTextKey(P + "PixelAspectRatio", "0.0"), fixtures::qtRawKey(P + "PixelAspectRatio_RAW", 0, {0, 0, 0xC0, 0x3F})},
         196, f32(1.5f)},
        {{qtTextKey(P + "PixelAspectRatio", "0.0")}, 196, ones4},
        {{qtTextKey(P + "ShutterAngle", "172"), qtTextKey(P + "CameraModel", "KELM MELDA")}, 400, le32(17200)},
        {{qtTextKey(P + "UnitPreference", "  feet ")}, 884, le32(0)},
        {{qtTextKey(P + "UnitPreference", "metric")}, 884, le32(1)},
        {{qtTextKey(P + "UnitPreference", "yard")}, 884, ones4},
        {{qtTextKey(P + "ImageDenoising", "1")}, 2520, le32(1) + f32(2.5f) + le32(1)},
        {{qtTextKey(P + "ImageDenoising", "1e30")}, 2528, ones4},
        {{qtTextKey(P + "ImageDenoising", "nan")}, 2528, ones4},
        {{qtTextKey(P + "FramelineRect1A.Left", "-12")}, 2228, le16(static_cast<uint16_t>(-12))},
        {{qtTextKey(P + "FramelineRect2C.VerLength", "+7")}, 2192 + 5 * 48 + 46, le16(7)},
        {{qtTextKey(P + "FramelineRect1A.Left", "12px")}, 2228, std::string(2, '\xFF')},
        {{qtTextKey(P + "FramelineRect1A.Left", "")}, 2228, std::string(2, '\xFF')},
        {{qtTextKey(P + "FramelineRect1A.Left", "40000")}, 2228, std::string(2, '\xFF')},
        {{qtTextKey(P + "ImageOrientation", "0x10")}, 200, le32(16)},
        {{qtTextKey(P + "CdlApplicationMode", "KELM_LOOK_CDL_LOGQ")}, 304, le32(3)},
        {{qtTextKey(P + "CdlApplicationMode", "other")}, 304, ones4},
        {{qtTextKey(P + "ColorGammaSxS", "LOG-Q")}, 188, le32(2)},
        {{qtTextKey(P + "UserPixelMasking", " on ")}, 2076, le32(1)},
        {{qtTextKey(P + "LensSerialNumber", "  4711xyz")}, 896, le32(4711)},
        {{qtTextKey(P + "LensSerialNumber", "0")}, 896, ones4},
        {{qtTextKey(P + "SoundReel", "S01")}, 1868, std::string("S01\0", 4)},
        {{qtTextKey(P + "Product", "70000")}, 780, le16(static_cast<uint16_t>(70000))},
        {{qtTextKey(P + "TakeName", "")}, 1296, std::string(8, '\0')},
    };
    // Each case builds its own clip, so keys never carry over; a failure names the case's first
    // key.
    for (const auto& c : cases) {
        const auto b = headerOf(c.keys);
        EXPECT_EQ(text(b->header, c.offset, c.bytes.size()), c.bytes) << c.keys[0].name;
    }
}

TEST(FrameHeader, BadFrameLineValueWarnsAndGoesOn) {
    // The bad frame line value comes first, so the ReelName check shows that processing continues
    // after it.
    const auto b = headerOf({qtTextKey(P + "FramelineRect1B.Top", "12px"), qtTextKey(P + "ReelName", "R1")});
    // The level-3 warning must name both the key and the rejected value.
    EXPECT_NE(b->owner.at(3).find(P + "FramelineRect1B.Top"), std::string::npos);
    EXPECT_NE(b->owner.at(3).find("12px"), std::string::npos);
    EXPECT_EQ(text(b->header, 1272, 2), "R1");
}

TEST(FrameHeader, LensKeysNeedLensDataEnabled) {
    const auto b = headerOf({qtTextKey(P + "LensType", "Prime 50")}, false);
    EXPECT_EQ(b->header.u32(920), 0xFFFFFFFFu);
}

TEST(FrameHeader, DynamicValuesAndLensLayoutsFollowTheVersion) {
    struct Case {
        std::vector<fixtures::QtKey> keys;
        uint32_t focusAt888;
        uint32_t lagBytes;  // header bytes 988-991
    };
    fixtures::KvmdAtomBuilder k;
    // Each atom word from offset 12 to 264 holds its own offset, so a header word shows where it
    // came from: 176 at header 888 means atom offset 176.
    for (std::size_t at = 12; at + 4 <= 268; at += 4) k.word(at, static_cast<uint32_t>(at));
    // Offset 200 gets a distinct pattern so its copy to header 988 is recognizable.
    k.word(200, 0x44332211u);
    k.word(264, 0);
    KvmdAtom atom;
    ASSERT_TRUE(atom.load(k.bytes()));
    // Versions 2 and 3 take focus from atom offset 176, and no version key takes it from 192. Only
    // version 3 copies the lag word.
    const std::vector<Case> cases = {
        {{qtTextKey(P + "DynamicMetadataVersion", "2")}, 176, 0xFFFFFFFFu},
        {{qtTextKey(P + "DynamicMetadataVersion", "3")}, 176, 0x44332211u},
        {{}, 192, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        fixtures::QtClipSpec spec;
        spec.frameCount = 1;
        spec.keys = c.keys;
        const auto clip = fixtures::buildQuicktimeClip(spec);
        RecordingOwner owner;
        auto reader = qt_test::openClip(clip.bytes, &owner);
        reader->readStaticKeys(false);
        reader->setLensDataEnabled(true);
        KelmrawHeader h;
        reader->applyFrameMetadata(atom, h);
        EXPECT_EQ(h.u32(888), c.focusAt888);
        EXPECT_EQ(h.u32(988), c.lagBytes);
        // Master TC record, GPS/position words.
        EXPECT_EQ(h.u32(352 + 72), 112u);
        EXPECT_EQ(h.u32(352 + 72 + 12), 20u);
        EXPECT_EQ(h.u32(1084), 204u);
        EXPECT_EQ(h.u32(1120), 240u);
    }
}

TEST(FrameHeader, FrameNumberFlagsDump) {
    fixtures::QtClipSpec spec;
    spec.frameCount = 1;
    const auto clip = fixtures::buildQuicktimeClip(spec);
    RecordingOwner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    // The flag word is 0xA0000005: bits 29 and 31 set above frame number 5. The dump goes to log
    // level 1.
    reader->dumpFrameNumFlags((1u << 29) | (1u << 31) | 5u);
    EXPECT_EQ(owner.at(1), "FrameNum exploit. NUM: 5, PREREC, RUN \n");
}

TEST(FrameHeader, NormalizeCameraModel) {
    // Output is upper case and trimmed. Inner spaces are joined in "tarvo qz" but cut in "A  QZ"
    // and in the three-word model, and empty or blank input gives "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  tarvo qz ", "TARVOQZ"}, {"KELM MELDA 2", "KELM"}, {"", ""}, {"  ", ""}, {"A  QZ", "A"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeCameraModel(in), out) << in;
}

}  // namespace frame_header_test
}  // namespace
