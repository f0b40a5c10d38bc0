// The built-in resources on a real OpenGL context: every embedded image decodes, every
// font loads at its size, and a screen of the nine fonts and the images the widgets use
// matches its golden image.
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/resources/builtin_resources.h"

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

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST_F(GpuTest, BuiltInResourcesDecodeAndDraw) {
    std::map<std::string, std::unique_ptr<Gui::Png>> images;
    std::map<std::string, std::unique_ptr<Gui::Font>> fonts;
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& entry = Gui::builtInResources[i];
        SCOPED_TRACE(entry.name);
        if (std::string(entry.type) == "Gui::Png") {
            auto png = std::make_unique<Gui::Png>(gpu());
            ASSERT_NO_THROW(png->loadFromMemory(entry.data, entry.size, false));
            png->setFileName(entry.name);
            EXPECT_EQ(png->width(), static_cast<int32_t>(be32(entry.data + 16)));
            EXPECT_EQ(png->height(), static_cast<int32_t>(be32(entry.data + 20)));
            images[entry.name] = std::move(png);
        } else {
            auto font = std::make_unique<Gui::Font>(gpu());
            ASSERT_NO_THROW(font->load(entry.data, entry.size, std::atoi(entry.parameter)));
            fonts[entry.name] = std::move(font);
        }
    }
    ASSERT_EQ(images.size(), 237u);
    ASSERT_EQ(fonts.size(), 9u);
    EXPECT_EQ(images["ButtonImage"]->width(), 100);
    EXPECT_EQ(images["ButtonImage"]->height(), 26);
    EXPECT_EQ(images["ButtonImage"]->fileName(), "ButtonImage");
    EXPECT_EQ(fonts["Font12"]->size(), 12);
    EXPECT_EQ(fonts["Font28"]->size(), 28);

    // One screen: the nine fonts, then the images the widgets lay out by, in rows.
    pylon::Texture screen(gpu());
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    ASSERT_FALSE(screen.create(720, 480, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError);
    {
        pylon::scoped_bind bound(screen.getFrameBuffer(false));
        glClearColor(0.18f, 0.18f, 0.18f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        int y = 4;
        for (const char* name : {"Font8", "Font10", "Font10Bold", "Font11", "Font12", "Font14", "Font28",
                                 "Font10Italic", "Font12Bold"}) {
            Gui::Font& font = *fonts[name];
            font.drawTextWithShadow(8, y, std::string(name) + ": AVATAR To Wa \xC3\xA9t\xC3\xA9 0123456789 {[()]}",
                                    230, 230, 230);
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
            Gui::Png& png = *images[name];
            if (x + png.width() > 712) {
                x = 8;
                y += rowHeight + 4;
                rowHeight = 0;
            }
            png.drawAt(x, y);
            x += png.width() + 4;
            rowHeight = std::max(rowHeight, png.height());
        }
        EXPECT_LE(y + rowHeight, 480);
        glDisable(GL_BLEND);
    }
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/builtin_resources.png",
                                fixtures::readTextureFrameBuffer(screen), {24, 60});
}

}  // namespace
