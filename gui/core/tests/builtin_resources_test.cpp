// The table of built-in resources made at build time: its rows, and the PNG files' headers
// read straight from the bytes (sizes the widgets lay out by, pixel layouts, interlacing).
#include "gui/core/resources/builtin_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Scans the table in order and compares names exactly, case included. Returns the first match, or
// nullptr when no row has the name.
const Gui::BuiltInResource* find(const std::string& name) {
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i)
        if (name == Gui::builtInResources[i].name)
            return &Gui::builtInResources[i];
    return nullptr;
}

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The IHDR fields that these checks use; compression and filter method are skipped.
struct Header {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colorType;
    int interlace;
};

// The IHDR chunk, which a PNG file must start with after its signature.
Header header(const Gui::BuiltInResource& entry) {
    // The fixed 8-byte signature that opens every PNG file.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes is the signature (8), the chunk length (4), the type (4), IHDR's 13 data bytes and
    // the CRC (4).
    EXPECT_GE(entry.size, 33) << entry.name;
    EXPECT_EQ(std::memcmp(entry.data, signature, 8), 0) << entry.name;
    EXPECT_EQ(std::memcmp(entry.data + 12, "IHDR", 4), 0) << entry.name;
    // IHDR data starts at offset 16: width, then height, then bit depth at 24, colour type at 25
    // and interlace method at 28.
    return {be32(entry.data + 16), be32(entry.data + 20), entry.data[24], entry.data[25], entry.data[28]};
}

TEST(BuiltInResources, TableRows) {
    ASSERT_EQ(Gui::builtInResourceCount, 246u);
    std::map<std::string, int> types;
    std::map<std::string, int> headers;
    std::set<std::string> names;
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& entry = Gui::builtInResources[i];
        ++types[entry.type];
        ++headers[entry.sourceHeader];
        // insert's second is false when the name was already present, so each duplicate name is
        // reported.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_NE(entry.data, nullptr);
        EXPECT_GT(entry.size, 0) << entry.name;
    }
    EXPECT_EQ(types, (std::map<std::string, int>{{"Gui::Png", 237}, {"Gui::Font", 9}}));
    // All 246 rows accounted for by their source header: 25 with none, 212 images and 9 fonts with
    // one.
    EXPECT_EQ(headers, (std::map<std::string, int>{{"", 25}, {"GuiLib/src/GuiPng", 212}, {"GuiLib/src/Font", 9}}));

    // Registration order: the first, some in the middle, the last.
    const struct {
        size_t index;
        const char* name;
    } order[] = {{0, "Logo"}, {9, "KrtBanner"}, {10, "Font8"}, {18, "Font12Bold"}, {19, "WindowHeaderKRT"},
                 {123, "ButtonImage"}, {245, "Port"}};
    for (const auto& row : order)
        EXPECT_STREQ(Gui::builtInResources[row.index].name, row.name) << row.index;

    const Gui::BuiltInResource* button = find("ButtonImage");
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->type, "Gui::Png");
    EXPECT_STREQ(button->parameter, "");
    EXPECT_STREQ(button->sourceHeader, "GuiLib/src/GuiPng");
    // The lookup is case-sensitive, so a name differing only in case finds nothing.
    EXPECT_EQ(find("buttonimage"), nullptr);

    // Fonts: the point size as the parameter, one face's entries sharing its bytes.
    const struct {
        const char* name;
        const char* parameter;
        const char* sameFaceAs;
    } fonts[] = {{"Font8", "8", "Font12"},        {"Font10", "10", "Font12"},    {"Font10Bold", "10", "Font12Bold"},
                 {"Font11", "11", "Font12"},      {"Font12", "12", "Font12"},    {"Font14", "14", "Font12"},
                 {"Font28", "28", "Font12"},      {"Font10Italic", "10", nullptr}, {"Font12Bold", "12", "Font10Bold"}};
    for (const auto& row : fonts) {
        const Gui::BuiltInResource* font = find(row.name);
        ASSERT_NE(font, nullptr) << row.name;
        EXPECT_STREQ(font->type, "Gui::Font");
        EXPECT_STREQ(font->parameter, row.parameter);
        EXPECT_STREQ(font->sourceHeader, "GuiLib/src/Font");
        // A TrueType face starts with version 1.0.
        EXPECT_EQ(be32(font->data), 0x00010000u) << row.name;
        if (row.sameFaceAs != nullptr) {
            // Pointer equality: entries of one face point at the same bytes and differ only in
            // their size parameter.
            EXPECT_EQ(font->data, find(row.sameFaceAs)->data) << row.name;
        }
    }
    // The italic and bold faces carry bytes of their own.
    EXPECT_NE(find("Font10Italic")->data, find("Font10")->data);
    EXPECT_NE(find("Font10Bold")->data, find("Font10")->data);
}

TEST(BuiltInResources, ImagesHaveTheirSizesAndLayouts) {
    const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
    } handedOut[] = {
        {"Dialog", 30, 50}, {"DialogShadow", 120, 120}, {"TreeIconArrowUp", 22, 20}, {"TreeIconArrowLeft", 22, 20},
        {"TreeIconArrowRight", 22, 20}, {"TreeIconArrowDown", 22, 20}, {"TreeProgressImage", 16, 8},
        {"GroupWithTitle", 60, 70}, {"GroupWithoutTitle", 30, 30}, {"GroupSmall", 50, 50}, {"GroupSeparator", 12, 5},
        {"TabImage", 24, 46}, {"TabCloseImage", 16, 8}, {"TextFieldImage", 40, 24}, {"ScrollbarImage", 100, 30},
        {"ButtonImage", 100, 26}, {"SliderImage", 52, 13}, {"RadioButtonImage", 26, 14},
        {"RadioButtonHalfImage", 26, 14}, {"RadioButtonImageCheckbox", 26, 14}, {"ButtonFileLocatorImage", 60, 20},
        {"CheckboxImage", 80, 20}, {"TooltipImage", 27, 22}, {"IconWarningTriangleSmall", 14, 12},
        {"MousePointer", 25, 38}, {"DropdownImage", 56, 48}, {"DropdownArrowImage", 30, 12},
        {"DropdownListImage", 8, 7}, {"ColorWheelImage", 248, 124}, {"ColorWheelPickerImage", 19, 20},
        {"BorderSunkenImage", 15, 15},
    };
    for (const auto& row : handedOut) {
        const Gui::BuiltInResource* entry = find(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        const Header png = header(*entry);
        EXPECT_EQ(png.width, row.width) << row.name;
        EXPECT_EQ(png.height, row.height) << row.name;
        // Colour type 6 is RGBA in the PNG standard.
        EXPECT_EQ(png.colorType, 6) << row.name;
    }

    // Every decoder path: 8-bit RGBA (some interlaced), 8-bit RGB, one 16-bit RGBA.
    int rgba8 = 0;
    int rgb8 = 0;
    int interlaced = 0;
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& entry = Gui::builtInResources[i];
        if (std::string(entry.type) != "Gui::Png")
            continue;
        const Header png = header(entry);
        // Interlace method 1 is Adam7.
        interlaced += png.interlace == 1 ? 1 : 0;
        // The only 16-bit image; it is left out of the 8-bit counts.
        if (std::string(entry.name) == "CudaLogo") {
            EXPECT_EQ(png.bitDepth, 16);
            EXPECT_EQ(png.colorType, 6);
            continue;
        }
        EXPECT_EQ(png.bitDepth, 8) << entry.name;
        if (png.colorType == 2) {
            ++rgb8;
            // Rows of whole 4-byte groups.
            EXPECT_EQ(png.width * 3 % 4, 0u) << entry.name;
        } else {
            EXPECT_EQ(png.colorType, 6) << entry.name;
            ++rgba8;
        }
    }
    // 220 RGBA plus 16 RGB plus the one 16-bit image make all 237 images.
    EXPECT_EQ(rgba8, 220);
    EXPECT_EQ(rgb8, 16);
    EXPECT_EQ(interlaced, 12);
}

}  // namespace
