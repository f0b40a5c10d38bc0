/*
 * Checks the readable dumps of look, color and audio keys and the text of a look LUT. Each test
 * builds a clip holding only chosen raw or text keys and reads its static keys. It then looks for
 * exact fragments in the output, using values cut short so that decoding must stop at each value's
 * end.
 */
#include "quicktime/quicktime_util.h"

#include "qt_test_support.h"

#include <gtest/gtest.h>

namespace {
namespace quicktime_dumps_test {

using fixtures::QtClipSpec;

// Packs each value big-endian, high byte first: {1, 0x8001} gives 00 01 80 01.
std::vector<uint8_t> be16s(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out;
    for (uint16_t v : values) out.push_back(uint8_t(v >> 8)), out.push_back(uint8_t(v));
    return out;
}

// Opens the clip with no owner and reads its static keys with false before returning.
std::unique_ptr<QuicktimeUtil> readerWithKeys(std::vector<fixtures::QtKey> keys) {
    QtClipSpec spec;
    spec.keys = std::move(keys);
    auto reader = qt_test::openClip(fixtures::buildQuicktimeClip(spec).bytes, nullptr);
    reader->readStaticKeys(false);
    return reader;
}

TEST(QuicktimeDumps, LookAndSoundKeysWithinTheirValues) {
    // The second word, 0x8001, is what the dump prints as flags 1000000000000001.
    std::vector<uint8_t> cdl = be16s({1, 0x8001});
    // Ten big-endian float bit patterns follow. The first, 1.5, prints as saturation and the next
    // three as the slope.
    for (float f : {1.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        cdl.push_back(uint8_t(bits >> 24)), cdl.push_back(uint8_t(bits >> 16)), cdl.push_back(uint8_t(bits >> 8)),
            cdl.push_back(uint8_t(bits));
    }
    // The look.information value stops after size 90 and version 1, so modified prints as --. In
    // the audio value, ff f6 read as a signed 16-bit number is -10, and the absent highpass prints
    // --.
    auto reader = readerWithKeys({
        fixtures::qtTextKey("com.kelm.camera.look.name", "Warm"),
        fixtures::qtRawKey("com.apple.proapps.color.asc-cdl", 0, cdl),
        fixtures::qtRawKey("com.kelm.camera.look.information", 0, {0, 0, 0, 90, 0, 1}),  // cut after the version
        fixtures::qtRawKey("com.kelm.camera.audio.Configuration", 0, {0, 1, 1, 0, 3, 2, 0xFF, 0xF6}),
    });
    const std::string dump = reader->dumpLookAndAudioKeys();
    for (const char* expected : {
             "com.kelm.camera.ColorGammaSxS: NOT PRESENT\n",
             "com.kelm.camera.look.name: Warm\n",
             "\tflags: 1000000000000001\n",
             "\tsaturation: 1.500000\n",
             "\tslope: 1.000000 1.000000 1.000000\n",
             "\tsize: 90\n\tversion: 1\n\tmodified: --\n",
             "\tlut_file_name: \n",
             "com.kelm.camera.look.lut3d: NOT PRESENT.\n",
             "com.kelm.camera.audio.Configuration: 00 01 01 00 03 02 ff f6 \n",
             "\tChannel: 1\n\tinput: 3\n\tlevel_mode: 2\n\tgain: -10\n\thighpass: --\n",
         })
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
}

TEST(QuicktimeDumps, LookLutTextStopsAtTheValue) {
    // The value is 28 zero bytes whose last holds the name length, then the name AB, the 16-bit
    // values 7 and 65535, and one stray byte.
    std::vector<uint8_t> lut(28, 0);
    lut[27] = 2;  // name length 2
    lut.push_back('A'), lut.push_back('B');
    for (uint16_t v : {7, 65535}) lut.push_back(uint8_t(v >> 8)), lut.push_back(uint8_t(v));
    lut.push_back(9);  // half a value
    auto reader = readerWithKeys({fixtures::qtRawKey("com.kelm.camera.look.lut3d", 0, lut)});
    // Only whole 16-bit values are listed and the trailing byte is dropped; a key the clip lacks
    // gives an empty string.
    EXPECT_EQ(reader->writeLookLutText("com.kelm.camera.look.lut3d"), "7\n65535\n");
    EXPECT_EQ(reader->writeLookLutText("com.kelm.camera.look.lut3d.master"), "");
}

}  // namespace quicktime_dumps_test
}  // namespace
