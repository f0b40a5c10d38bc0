// Damaged LUT texts and look XML: every truncation and a sliding window of flipped bytes
// over generated good inputs give a clean result or a clean error, never a crash or a hang.
#include "lut/kl_lut.h"
#include "lut/tarvo_look_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string goodIndexedText() {
    KLlut<unsigned short> lut(3, 16);
    for (unsigned i = 0; i < 16; ++i) lut.set(i, i * 3, i * 5, 65535 - i);
    std::string text;
    lut.writeToString(text, false, true);
    return "# made by the test\n" + text;
}

std::string goodLook() {
    TarvoLookFile look;
    look.setSaturation(0.8);
    look.setPrinterLights(0.1, 0.2, 0.3);
    const unsigned short values[] = {1, 2, 3, 4, 5, 6, 7, 8};
    look.setToneMapLut(values, 4, 2);
    return look.getXML();
}

// Applies check to every truncation and to the input with each byte in turn replaced by
// each of a few damaging bytes.
template <typename Check>
void sweep(const std::string& good, Check check) {
    for (std::size_t n = 0; n <= good.size(); ++n) check(good.substr(0, n));
    for (std::size_t at = 0; at < good.size(); ++at)
        for (char bad : {'\0', '\n', '<', '9', '-', '#', ' '}) {
            std::string damaged = good;
            damaged[at] = bad;
            check(damaged);
        }
}

TEST(LutDamage, IndexedTextReaderAndAnalyser) {
    sweep(goodIndexedText(), [](const std::string& text) {
        KLlut<unsigned short> lut(3, 16);
        lut.readFromString(text, false, true);
        KLlut<float> plain(3, 16);
        plain.readFromString(text, false, false);
        int channels = 0;
        unsigned depth = 0;
        KLlut<unsigned short>::analyzeLutData(text, channels, depth, true);
        EXPECT_LE(depth, 20u);
    });
}

TEST(LutDamage, LookParser) {
    sweep(goodLook(), [](const std::string& text) {
        TarvoLookFile look;
        look.parseXML(text);
        // Whatever was read, the text it writes stays within its table.
        const std::string written = look.buildXML();
        EXPECT_NE(written.find("</kdicam>"), std::string::npos);
    });
}

}  // namespace
