/*
 * Tests saveScreenshot, encodePngBase64 and bgraBottomUpToRgba against fixed images.
 * saveScreenshot picks BMP or PNG from the file's extension in any letter case. It refuses other
 * extensions with a message on standard error, and returns false with a reason for paths it cannot
 * write. The base64 text decodes to a PNG, and the BGRA converter flips rows and makes alpha
 * opaque.
 */
#include "gui/testing/screenshot.h"

#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// 3 x 2 pixels, R, G, B, A; the top row red, green, blue, the bottom row white, grey, black.
std::vector<unsigned char> threeByTwo() {
    // 24 values: 3 × 2 pixels of 4 bytes each, rows top-down.
    return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255};
}

TEST(Screenshot, BmpOfThreeByTwoStoresTheBottomRowFirst) {
    fixtures::TempDir dir;
    const std::vector<unsigned char> pixels = threeByTwo();
    const std::string path = dir.file("shot.bmp");
    ASSERT_TRUE(Gui::saveScreenshot(pixels.data(), 3, 2, path));
    const std::vector<uint8_t> bytes = fixtures::readFile(path);
    // 78 = 14-byte file header + 40-byte info header + 3 × 2 × 4 = 24 pixel bytes.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[2], 78);  // file size, little-endian
    // The pixels start at offset 54. The info header is 40 bytes and gives width 3 and height 2; a
    // positive height means rows are stored bottom-up. There is 1 plane, 32 bits per pixel, and 24
    // bytes of image.
    EXPECT_EQ(bytes[10], 54);
    EXPECT_EQ(bytes[14], 40);
    EXPECT_EQ(bytes[18], 3);
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(bytes[26], 1);
    EXPECT_EQ(bytes[28], 32);
    EXPECT_EQ(bytes[34], 24);
    // First stored pixel: the bottom row's white, then grey, as B, G, R, A.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 62),
              (std::vector<uint8_t>{255, 255, 255, 255, 128, 128, 128, 255}));
    // The top row's red comes last but two pixels: B 0, G 0, R 255.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 66, bytes.begin() + 70), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST(Screenshot, FormatsByExtension) {
    fixtures::TempDir dir;
    const std::vector<unsigned char> pixels = threeByTwo();
    struct Case {
        std::string name;
        bool written;
        std::string line;  // on standard error
    };
    const Case cases[] = {
        {"a.png", true, ""},
        {"b.Png", true, ""},
        {"c.BMP", true, ""},
        {"a.tif", false, "saving screenshot in .TIF is deactivated!\n"},
        {"a.tiff", false, "saving screenshot in .TIFF is deactivated!\n"},
        {"a.jpg", false, "saving screenshot in unknown format .JPG doesn't work\n"},
        {"noextension", false, "saving screenshot in unknown format  doesn't work\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool written = Gui::saveScreenshot(pixels.data(), 3, 2, dir.file(c.name));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(written, c.written);
    }
    // The mixed-case PNG decodes back to exactly the input pixels, top-down RGBA.
    const std::vector<uint8_t> png = fixtures::readFile(dir.file("b.Png"));
    const auto decoded = Gui::decodePng(png.data(), png.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rgba, pixels);
}

TEST(Screenshot, UnwritableFilesGiveFalse) {
    fixtures::TempDir dir;
    const std::vector<unsigned char> pixels = threeByTwo();
    // A folder in the file's place, and a FIFO, which is never opened (nothing waits for a
    // reader).
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    // A missing folder reports the system's error text. A folder or a FIFO in the file's place is
    // refused as not a regular file.
    const std::pair<const char*, const char*> rows[] = {{"missing/x.bmp", "No such file or directory"},
                                                        {"missing/x.png", "No such file or directory"},
                                                        {"folder.png", "not a regular file"},
                                                        {"pipe.png", "not a regular file"}};
    for (const auto& [name, expected] : rows) {
        std::string reason;
        EXPECT_FALSE(Gui::saveScreenshot(pixels.data(), 3, 2, dir.file(name), &reason)) << name;
        EXPECT_EQ(reason, expected) << name;
    }
}

TEST(Screenshot, Base64OfACaptureDecodesToThePngSignature) {
    const std::vector<unsigned char> pixels = threeByTwo();
    const std::string text = Gui::encodePngBase64(pixels.data(), 3, 2);
    const std::string bytes = Gui::base64Decode(text);
    ASSERT_GE(bytes.size(), 8u);
    // The first 8 decoded bytes must be the PNG signature.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    testing::internal::CaptureStderr();
    // An empty image gives empty text and a message on standard error.
    EXPECT_EQ(Gui::encodePngBase64(nullptr, 0, 0), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("conversion to PNG failed!\n"), std::string::npos);
}

TEST(Screenshot, BgraBottomUpBecomesRgbaTopDownWithOpaqueAlpha) {
    // 1 x 2: bottom row first, B, G, R, A with alpha 0.
    const std::vector<uint8_t> bgra = {1, 2, 3, 0, 10, 20, 30, 7};
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(Gui::bgraBottomUpToRgba(bgra.data(), 1, 2, rgba));
    // The second stored row comes out first. B 10, G 20, R 30 becomes R 30, G 20, B 10, and both
    // alphas become 255.
    EXPECT_EQ(rgba, (std::vector<unsigned char>{30, 20, 10, 255, 3, 2, 1, 255}));
    const std::vector<uint8_t> one = {9, 8, 7, 0};
    ASSERT_TRUE(Gui::bgraBottomUpToRgba(one.data(), 1, 1, rgba));
    EXPECT_EQ(rgba, (std::vector<unsigned char>{7, 8, 9, 255}));
    // A zero width is refused.
    EXPECT_FALSE(Gui::bgraBottomUpToRgba(one.data(), 0, 1, rgba));
}

}  // namespace
