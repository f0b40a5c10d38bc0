// The built-in resources on a real OpenGL context: every embedded image decodes, every
// font loads at its size, and a screen of the nine fonts and the images the widgets use
// matches its golden image.
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/tests/gpu_root.h"
#include "gui/core/resources/builtin_resources.h"

#include "foundation/error_value.h"

#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using fixtures::GpuTest;

// Reads four bytes as a big-endian 32-bit number, the byte order of PNG header fields. The first
// byte is cast to uint32_t before its shift by 24, because a byte of 0x80 or more shifted that far
// as an int would not fit; the other bytes, shifted 16 or less, stay well inside int. Example:
// bytes 00 00 00 64 give 100.
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Registers a table of its own, to show a load that fails part-way.
class SmallRegistry : public Gui::KelmResource {
public:
    // Hands its own rows and count to the base, so this registry loads only the given table
    // instead of the built-in one.
    SmallRegistry(const Gui::BuiltInResource* rows, size_t count) : KelmResource(rows, count) {}
};

TEST_F(GpuTest, BuiltInResourcesDecodeAndDraw) {
    fixtures::GpuRoot root(gpu());
    // Held by pointer so that it can be reset at the end while the root lives on, which shows that
    // the loaded objects go with the registry.
    auto registry = std::make_unique<Gui::KelmResource>();
    EXPECT_EQ(registry->image("ButtonImage"), nullptr);
    ASSERT_NO_THROW(registry->load(&root));
    // One child per table row: 237 images plus 9 fonts.
    ASSERT_EQ(root.children().size(), 246u);
    size_t imageCount = 0;
    size_t fontCount = 0;
    std::map<std::string, Gui::Png*> images;
    std::map<std::string, Gui::Font*> fonts;
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& entry = Gui::builtInResources[i];
        SCOPED_TRACE(entry.name);
        // Children in table order: images and fonts join the parent as they are made.
        Gui::Object* child = root.children()[i];
        // The row's type text decides whether the entry is looked up as an image or as a font.
        if (std::string(entry.type) == "Gui::Png") {
            Gui::Png* png = registry->image(entry.name);
            ASSERT_NE(png, nullptr);
            EXPECT_EQ(child, png);
            EXPECT_EQ(png->name(), "Png");
            EXPECT_EQ(png->fileName(), entry.name);
            // The decoded size must equal the width and height stored in the file's IHDR chunk, at
            // byte offsets 16 and 20.
            EXPECT_EQ(png->width(), static_cast<int32_t>(be32(entry.data + 16)));
            EXPECT_EQ(png->height(), static_cast<int32_t>(be32(entry.data + 20)));
            // Lookups are kept apart by kind, so an image's name finds no font.
            EXPECT_EQ(registry->font(entry.name), nullptr);
            images[entry.name] = png;
            ++imageCount;
        } else {
            Gui::Font* font = registry->font(entry.name);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(child, font);
            EXPECT_EQ(font->name(), "Font");
            // The size comes from the row's parameter text, for example "12" gives 12.
            EXPECT_EQ(font->size(), std::atoi(entry.parameter));
            EXPECT_FALSE(font->glyphs().empty());
            fonts[entry.name] = font;
            ++fontCount;
        }
    }
    ASSERT_EQ(imageCount, 237u);
    ASSERT_EQ(fontCount, 9u);
    EXPECT_EQ(images["ButtonImage"]->width(), 100);
    EXPECT_EQ(images["ButtonImage"]->height(), 26);
    EXPECT_EQ(images["ButtonImage"]->fileName(), "ButtonImage");
    EXPECT_EQ(fonts["Font12"]->size(), 12);
    EXPECT_EQ(fonts["Font28"]->size(), 28);

    // A load that fails part-way: the objects before the failing entry and the failing
    // one are kept, the later ones stay null, and all go with the registry.
    {
        // Sixteen bytes that begin 1, 2, 3 and are zero after that, which is not the PNG
        // signature, so decoding this row fails.
        const uint8_t notAPng[16] = {1, 2, 3};
        const Gui::BuiltInResource* button = nullptr;
        const Gui::BuiltInResource* font10 = nullptr;
        for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
            if (std::string(Gui::builtInResources[i].name) == "ButtonImage")
                button = &Gui::builtInResources[i];
            if (std::string(Gui::builtInResources[i].name) == "Font10")
                font10 = &Gui::builtInResources[i];
        }
        ASSERT_NE(button, nullptr);
        ASSERT_NE(font10, nullptr);
        // A good image, then the broken one, then a font, so the font comes after the failure and
        // is never made.
        const Gui::BuiltInResource rows[] = {
            *button,
            {"Broken", "Gui::Png", "", "", notAPng, sizeof notAPng},
            *font10,
        };
        fixtures::GpuRoot other(gpu());
        SmallRegistry small(rows, 3);
        try {
            small.load(&other);
            ADD_FAILURE() << "load did not fail";
        } catch (const ErrorValue& error) {
            EXPECT_EQ(error.message, "Error reading file content.");
        }
        ASSERT_NE(small.image("ButtonImage"), nullptr);
        EXPECT_EQ(small.image("ButtonImage")->width(), 100);
        ASSERT_NE(small.image("Broken"), nullptr);
        EXPECT_FALSE(small.image("Broken")->isValid());
        EXPECT_EQ(small.font("Font10"), nullptr);
        // Only ButtonImage and Broken joined the parent.
        EXPECT_EQ(other.children().size(), 2u);
    }

    // One screen: the nine fonts, then the images the widgets lay out by, in rows.
    pylon::Texture screen(gpu());
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    // Creation must succeed before anything can be drawn into the 720 x 480 texture.
    ASSERT_FALSE(screen.create(720, 480, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError);
    {
        // While the guard is in scope, the drawing in this block goes into the texture's frame
        // buffer.
        pylon::scoped_bind bound(screen.getFrameBuffer(false));
        glClearColor(0.18f, 0.18f, 0.18f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Standard alpha blending, so the transparent parts of glyphs and images let the cleared
        // colour show through.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        int y = 4;
        for (const char* name : {"Font8", "Font10", "Font10Bold", "Font11", "Font12", "Font14", "Font28",
                                 "Font10Italic", "Font12Bold"}) {
            Gui::Font& font = *fonts.at(name);
            font.drawTextWithShadow(8, y, std::string(name) + ": AVATAR To Wa \xC3\xA9t\xC3\xA9 0123456789 {[()]}",
                                    230, 230, 230);
            // Each line moves down by the font's size plus 6. Example: Font8 at y 4 puts Font10 at
            // 18.
            y += font.size() + 6;
        }
        int x = 8;
        int rowHeight = 0;
        for (const char* name : {"Dialog", "DialogShadow", "TreeIconArrowUp", "TreeIconArrowLeft",
                                 "TreeIconArrowRight", "TreeIconArrowDown", "TreeProgressImage", "GroupWithTitle",
                                 "GroupWithoutTitle", "GroupSmall", "GroupSeparator", "TabImage", "TabCloseImage",
                                 "TextFieldImage", "ScrollbarImage", "ButtonImage", "SliderImage", "RadioButtonImage",
                                 "RadioButtonHalfImage", "RadioButtonImageCheckbox", "ButtonFileLocatorImage",
                                 "CheckboxImage", "TooltipImage", "IconWarningTriangleSmall", "MousePointer",
                                 "DropdownImage", "DropdownArrowImage", "DropdownListImage", "ColorWheelImage",
                                 "ColorWheelPickerImage", "BorderSunkenImage"}) {
            Gui::Png& png = *images.at(name);
            // An image that would pass x 712, which leaves an 8-pixel margin on the 720-pixel
            // width, starts a new row. Example: ButtonImage, 100 wide, at x 650 ends at 750, so it
            // moves to x 8 below.
            if (x + png.width() > 712) {
                x = 8;
                y += rowHeight + 4;
                rowHeight = 0;
            }
            png.drawAt(x, y);
            x += png.width() + 4;
            // The next row starts below the tallest image of this one.
            rowHeight = std::max(rowHeight, png.height());
        }
        // The last row must still fit inside the 480-pixel height.
        EXPECT_LE(y + rowHeight, 480);
        glDisable(GL_BLEND);
    }
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/builtin_resources.png",
                                fixtures::readTextureFrameBuffer(screen), {24, 60});

    registry.reset();
    // Resetting the registry took every image and font it made off the root.
    EXPECT_TRUE(root.children().empty());
}

}  // namespace
