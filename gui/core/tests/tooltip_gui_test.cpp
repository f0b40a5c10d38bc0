// The tooltip's drawing on a real OpenGL context: box, arrow and text where the layout puts
// them, read back and compared with the same pieces drawn by hand at the expected places.
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/control.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/resources/builtin_resources.h"
#include "gui/core/tests/gpu_root.h"
#include "gui/core/tests/png_bytes.h"
#include "gui/core/tooltip.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <functional>
#include <string>

namespace {
namespace tooltip_gui_test {

using fixtures::GpuTest;
using fixtures::RgbaImage;

// A window whose skin hands out the tooltip's font and image.
class SkinWindow : public fixtures::TestWindow {
public:
    // Returns the test's font and artwork to the tooltip through defaultFont and tooltipImage.
    // Only the pointers are kept, so both objects must outlive the window.
    SkinWindow(Gui::Font* font, Gui::Png* image) : TestWindow(nullptr, 400, 300), font(font), image(image) {}
    Gui::Font* defaultFont() override { return font; }
    Gui::Png* tooltipImage() override { return image; }

    Gui::Font* font;
    Gui::Png* image;
};

// A 27 x 22 tooltip image: the box (top 27 x 16) red, the arrow (x 8, y 16, 11 x 6) green,
// the rest clear.
std::vector<uint8_t> tooltipArtwork() {
    fixtures::PngSpec spec;
    spec.width = 27;
    spec.height = 22;
    // Rows are appended top to bottom, four RGBA bytes per pixel, so pixel (x, y) lands at byte (y
    // * 27 + x) * 4.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 27; ++x) {
            if (y < 16)
                spec.rows.insert(spec.rows.end(), {200, 0, 0, 255});
            else if (x >= 8 && x < 19)
                spec.rows.insert(spec.rows.end(), {0, 200, 0, 255});
            else
                spec.rows.insert(spec.rows.end(), {0, 0, 0, 0});
        }
    return fixtures::encodePng(spec);
}

// Both the tooltip's drawing and the hand-drawn reference go through this function. Each draw gets
// a transparent clear, a white colour and standard alpha blending, so the two can be compared
// exactly. The binding ends before the read-back.
RgbaImage render(pylon::Texture& target, const std::function<void()>& drawing) {
    {
        pylon::scoped_bind bound(target.getFrameBuffer(false));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawing();
        glDisable(GL_BLEND);
    }
    return fixtures::readTextureFrameBuffer(target);
}

// Row-major RGBA with four bytes per pixel; x and y must lie inside the image.
const uint8_t* pixel(const RgbaImage& image, int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
}

TEST_F(GpuTest, TooltipDrawsBoxArrowAndLinesAboveItsControl) {
    fixtures::GpuRoot root(gpu());
    Gui::Font font(&root);
    // Loads the built-in resource named Font10 at size 10; the size check below fails if no such
    // resource was found.
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i)
        if (std::string(Gui::builtInResources[i].name) == "Font10")
            font.load(Gui::builtInResources[i].data, Gui::builtInResources[i].size, 10);
    ASSERT_EQ(font.size(), 10);
    Gui::Png image(&root);
    const std::vector<uint8_t> artwork = tooltipArtwork();
    image.loadFromMemory(artwork.data(), static_cast<int32_t>(artwork.size()), false);

    // A line exactly 100 pixels wide.
    std::string line;
    // Tries up to 11 of each of m, e, i and x for a string exactly 100 pixels wide in this font;
    // every loop checks line.empty(), so the search stops at the first hit.
    for (int a = 0; a < 12 && line.empty(); ++a)
        for (int b = 0; b < 12 && line.empty(); ++b)
            for (int c = 0; c < 12 && line.empty(); ++c)
                for (int d = 0; d < 12 && line.empty(); ++d) {
                    const std::string candidate =
                        std::string(a, 'm') + std::string(b, 'e') + std::string(c, 'i') + std::string(d, 'x');
                    if (font.textWidth(candidate) == 100) line = candidate;
                }
    ASSERT_FALSE(line.empty());

    SkinWindow window(&font, &image);
    Gui::Control control(&window, -1);
    control.setPosition(10, 200);
    control.setSize(40, 20);
    control.setTooltip(line, 1.5);
    Gui::Tooltip* tooltip = control.tooltip();
    ASSERT_NE(tooltip, nullptr);

    pylon::Texture target(gpu());
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    ASSERT_FALSE(target
                     .create(400, 300, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                             GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError);

    // Not shown yet: nothing drawn.
    const RgbaImage hidden = render(target, [&] { tooltip->drawOverlay(); });
    // Before show, drawOverlay draws nothing, not even at the box's top-left corner (0, 166).
    EXPECT_EQ(pixel(hidden, 0, 166)[3], 0);

    tooltip->show();
    EXPECT_EQ(window.tooltip(), tooltip);
    const RgbaImage drawn = render(target, [&] { tooltip->drawOverlay(); });
    // boxWidth 116, boxHeight 26, left 0, top 166; arrow at (25, 191); text at (8, 173).
    const RgbaImage expected = render(target, [&] {
        // The 116-pixel box leaves 8 pixels on each side of the 100-pixel line, which starts at x
        // 8. The arrow's x of 25 is the control's centre (10 + 40 / 2 = 30) minus 5 for the
        // 11-pixel arrow. The source rectangles match the artwork's box and arrow.
        image.drawNineSlice(0, 166, 116, 26, 0, 0, 27, 16, 3, 3, 3, 3);
        image.drawRegionAt(25, 191, 8, 16, 11, 6);
        font.drawTextWithShadow(8, 173, line, 215, 215, 215);
    });
    fixtures::expectImagesMatch(expected, drawn, {0, 0}, "tooltip_one_line");
    const struct {
        int x, y;
        uint8_t red, green, alpha;
    } probes[] = {
        {0, 166, 200, 0, 255}, {115, 166, 200, 0, 255}, {0, 190, 200, 0, 255},  {115, 190, 200, 0, 255},
        {116, 170, 0, 0, 0},   {0, 165, 0, 0, 0},       {25, 192, 0, 200, 255}, {35, 196, 0, 200, 255},
        {36, 194, 0, 0, 0},    {24, 194, 0, 0, 0},      {30, 197, 0, 0, 0},
    };
    // The probes check the box's four corners in red, transparent pixels just right of and above
    // the box, the arrow's green inside x 25 to 35 and rows 192 to 196, and transparent pixels
    // beside and below the arrow.
    for (const auto& p : probes) {
        const uint8_t* got = pixel(drawn, p.x, p.y);
        EXPECT_EQ(got[0], p.red) << p.x << "," << p.y;
        EXPECT_EQ(got[1], p.green) << p.x << "," << p.y;
        EXPECT_EQ(got[3], p.alpha) << p.x << "," << p.y;
    }
    // The text lies within its line inside the box.
    bool textDrawn = false;
    // The box is red with green 0, so a green value above 100 can only come from the light text
    // inside the line's rows and columns.
    for (int y = 173; y < 190; ++y)
        for (int x = 8; x < 108; ++x) textDrawn = textDrawn || pixel(drawn, x, y)[1] > 100;
    EXPECT_TRUE(textDrawn);

    // Two lines near the right edge: box 41 high, moved left to end at the client width,
    // the arrow still under the control's centre; lines 15 pixels apart.
    control.setPosition(380, 200);
    tooltip->setText(line + "\nmi");
    const RgbaImage twoLines = render(target, [&] { tooltip->drawOverlay(); });
    const int32_t second = font.textWidth("mi");
    const RgbaImage twoExpected = render(target, [&] {
        image.drawNineSlice(284, 151, 116, 41, 0, 0, 27, 16, 3, 3, 3, 3);
        image.drawRegionAt(395, 191, 8, 16, 11, 6);
        font.drawTextWithShadow(292, 158, line, 215, 215, 215);
        font.drawTextWithShadow(284 + (116 - second) / 2, 173, "mi", 215, 215, 215);
    });
    fixtures::expectImagesMatch(twoExpected, twoLines, {0, 0}, "tooltip_two_lines");

    control.setTooltip("", 1.5);
    // An empty text removes the tooltip from the window, so a full window draw leaves a point
    // inside the former box transparent.
    EXPECT_EQ(window.tooltip(), nullptr);
    const RgbaImage gone = render(target, [&] { window.drawWindow(); });
    EXPECT_EQ(pixel(gone, 290, 160)[3], 0);
}

}  // namespace tooltip_gui_test
}  // namespace
