// Gui::Font on a real OpenGL context with the Open Sans face: measuring against FreeType's
// own advances and kerning, where drawn coverage lands, and damaged faces.
#include "gui/core/font.h"
#include "gui/core/utf8.h"
#include "gui/core/tests/gpu_root.h"

#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"
#include "testing/temp_dir.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {
namespace font_gui_test {

using fixtures::GpuTest;
using fixtures::RgbaImage;

std::vector<uint8_t> regularFace() {
    std::ifstream in(FERRULE_OPEN_SANS_REGULAR, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void load(Gui::Font& font, const std::vector<uint8_t>& face, int32_t points) {
    font.load(face.data(), static_cast<int32_t>(face.size()), points);
}

// Loads bytes that must fail with the message.
void expectLoadFails(Gui::Font& font, const std::vector<uint8_t>& face, int32_t points, const std::string& message) {
    try {
        load(font, face, points);
        ADD_FAILURE() << "the face loaded; expected \"" << message << "\"";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, message);
    }
}

// An 8-bit RGBA rectangle texture to draw into (invalid when it could not be made).
pylon::Texture renderTarget(pylon::Gpu* gpu, int32_t width, int32_t height) {
    pylon::Texture target(gpu);
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    target.create(width, height, internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                  GL_CLAMP_TO_EDGE);
    return target;
}

// The face as FreeType itself gives it at the same size: advances and bitmap placement.
class Reference {
public:
    Reference(const std::vector<uint8_t>& bytes, int points) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
        FT_Set_Char_Size(face, points * 64, points * 64, 96, 96);
    }
    ~Reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    float advance(FT_ULong character) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_RENDER);
        return static_cast<float>(face->glyph->advance.x) / 64.0f;
    }
    float kerning(FT_ULong left, FT_ULong right) {
        FT_Vector delta{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_DEFAULT, &delta);
        return static_cast<float>(delta.x) / 64.0f;
    }
    // Top row and row count of the rendered bitmap.
    std::pair<int, int> placement(FT_ULong character) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_RENDER);
        return {face->glyph->bitmap_top, static_cast<int>(face->glyph->bitmap.rows)};
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST_F(GpuTest, FontMeasuresWithAdvancesAndKerning) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> bytes = regularFace();
    ASSERT_GT(bytes.size(), 100000u) << FERRULE_OPEN_SANS_REGULAR;
    Gui::Font font(&root);
    EXPECT_EQ(font.size(), 0);
    load(font, bytes, 10);
    EXPECT_EQ(font.size(), 10);
    Reference reference(bytes, 10);
    ASSERT_TRUE(FT_HAS_KERNING(reference.face));

    const float a = reference.advance('A');
    const float space = reference.advance(' ');
    const float b = reference.advance('B');
    EXPECT_EQ(font.kerning('A', ' '), 0.0f);
    EXPECT_EQ(font.kerning(' ', 'B'), 0.0f);
    EXPECT_EQ(font.advance(' '), static_cast<int>(std::ceil(space)) - 1);
    EXPECT_EQ(font.textWidth("A B"),
              static_cast<int>(std::ceil(a) + std::ceil(space) - 1 + std::ceil(b)));

    // Kerned pairs: both rounded-up advances plus the kerning, rounded up as a whole. The
    // face kerns only a few pairs; the printable ASCII ones are all checked.
    int kernedPairs = 0;
    for (char left = ' '; left < '~'; ++left) {
        for (char right = ' '; right < '~'; ++right) {
            const float kern = reference.kerning(left, right);
            ASSERT_EQ(font.kerning(left, right), kern) << left << right;
            if (kern == 0.0f)
                continue;
            ++kernedPairs;
            const float expected = std::ceil(reference.advance(left)) + std::ceil(reference.advance(right)) + kern;
            const std::string pair{left, right};
            EXPECT_EQ(font.textWidth(pair), static_cast<int>(std::ceil(expected))) << pair;
        }
    }
    EXPECT_GT(kernedPairs, 0);

    // Pairs beyond ASCII are kerned as FreeType kerns them, asked twice (the second answer is
    // the kept one); a character the face does not map, or no character at all, kerns nothing.
    const struct {
        int32_t left;
        int32_t right;
        bool kerned;
    } pairs[] = {
        {'T', 0xE1, true},      {'L', 0x2019, true},    {',', 0x427, true}, {0xE1, 'T', false},
        {'T', 0x10FFFF, false}, {0x10FFFF, 'T', false}, {-1, 'A', false},   {'A', -1, false},
    };
    for (const auto& pair : pairs) {
        const float expected = pair.left < 0 || pair.right < 0 ? 0.0f : reference.kerning(pair.left, pair.right);
        EXPECT_EQ(expected != 0.0f, pair.kerned) << pair.left << " " << pair.right;
        EXPECT_EQ(font.kerning(pair.left, pair.right), expected) << pair.left << " " << pair.right;
        EXPECT_EQ(font.kerning(pair.left, pair.right), expected) << pair.left << " " << pair.right;
    }
    const float tAcute =
        std::ceil(reference.advance('T')) + std::ceil(reference.advance(0xE1)) + reference.kerning('T', 0xE1);
    EXPECT_EQ(font.textWidth("T\xC3\xA1"), static_cast<int>(std::ceil(tAcute)));

    const int question = font.advance('?');
    const struct {
        const char* name;
        std::string text;
        int width;
    } rows[] = {
        {"empty", "", 0},
        {"byte_ff", "\xFF", question},
        {"ff_between", "A\xFF", font.textWidth("A?")},
        {"cjk_adds_nothing", "A\xE4\xB8\xAD", font.textWidth("A")},
        {"overlong_is_question", "\xC0\x80", 2 * question},
        {"e_acute", "\xC3\xA9", font.advance(0xE9)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(font.textWidth(row.text), row.width) << row.name;
    EXPECT_EQ(font.advance(0x4E2D), 0);
    EXPECT_GT(font.advance(0xE9), 0);

    // A second load leaves one glyph set: the first set's display lists are gone.
    const size_t glyphCount = font.glyphs().size();
    std::set<uint32_t> firstLists;
    for (const auto& [character, glyph] : font.glyphs())
        firstLists.insert(glyph.displayList);
    load(font, bytes, 10);
    EXPECT_EQ(font.glyphs().size(), glyphCount);
    std::set<uint32_t> secondLists;
    for (const auto& [character, glyph] : font.glyphs())
        secondLists.insert(glyph.displayList);
    for (uint32_t list : firstLists) {
        if (secondLists.count(list) == 0) {
            EXPECT_FALSE(glIsList(list)) << list;
        }
    }
    font.clear();
    EXPECT_TRUE(font.glyphs().empty());
    for (uint32_t list : secondLists)
        EXPECT_FALSE(glIsList(list)) << list;
}

// The lowest and leftmost rows and columns with coverage above the threshold in a channel.
struct Extent {
    int lowest = -1;
    int leftmost = 1 << 30;
};

Extent extent(const RgbaImage& image, int channel) {
    Extent found;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[channel] > 40) {
                found.lowest = y;
                found.leftmost = std::min(found.leftmost, x);
            }
    return found;
}

TEST_F(GpuTest, FontDrawsOnTheBaseline) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> bytes = regularFace();
    Gui::Font font(&root);
    load(font, bytes, 12);
    Reference reference(bytes, 12);
    const auto [top, rows] = reference.placement('H');

    pylon::Texture target = renderTarget(gpu(), 80, 40);
    ASSERT_TRUE(target.isValid());
    auto drawn = [&](auto drawing) {
        {
            pylon::scoped_bind bound(target.getFrameBuffer(false));
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(0.2f, 0.4f, 0.6f, 1.0f);
            drawing();
            GLfloat color[4];
            glGetFloatv(GL_CURRENT_COLOR, color);
            EXPECT_FLOAT_EQ(color[1], 0.4f);  // the caller's colour is back
            glDisable(GL_BLEND);
        }
        return fixtures::readTextureFrameBuffer(target);
    };

    // 'H' stands on the baseline, pointSize pixels below y.
    const RgbaImage plain = drawn([&] { font.drawText(10, 5, "H", 0, 255, 0); });
    const Extent green = extent(plain, 1);
    EXPECT_EQ(green.lowest, 5 + 12 - top + rows - 1);
    EXPECT_EQ(green.lowest, 5 + 12 - 1);
    EXPECT_EQ(extent(plain, 0).lowest, -1);  // no red: the colour was the one given

    // The shadow: black one pixel lower, the colour on top.
    const RgbaImage shadowed = drawn([&] { font.drawTextWithShadow(10, 5, "H", 255, 0, 0); });
    const Extent red = extent(shadowed, 0);
    const Extent covered = extent(shadowed, 3);
    EXPECT_EQ(red.lowest, green.lowest);
    EXPECT_EQ(covered.lowest, green.lowest + 1);
    for (int x = 0; x < shadowed.width; ++x) {
        const uint8_t* below = shadowed.at(x, covered.lowest);
        if (below[3] > 40) {
            EXPECT_EQ(below[0] + below[1] + below[2], 0) << x;
        }
    }

    // Nothing drawn for empty text or characters the face does not map.
    const RgbaImage nothing = drawn([&] {
        font.drawText(10, 5, "", 255, 255, 255);
        font.drawText(10, 5, "\xE4\xB8\xAD", 255, 255, 255);
    });
    EXPECT_EQ(extent(nothing, 3).lowest, -1);

    // A string advances as measured: "HH" ends one 'H' width further right.
    const RgbaImage pair = drawn([&] { font.drawText(10, 5, "HH", 255, 255, 255); });
    int rightmost = -1;
    int singleRightmost = -1;
    for (int x = 0; x < 80; ++x) {
        if (pair.at(x, green.lowest)[3] > 40)
            rightmost = x;
        if (plain.at(x, green.lowest)[3] > 40)
            singleRightmost = x;
    }
    EXPECT_EQ(rightmost - singleRightmost, font.advance('H'));
}

// Text drawn glyph by glyph through the display lists, kerning as translations: the way the
// font drew before it packed its glyphs into an atlas.
void drawThroughLists(const Gui::Font& font, int32_t x, int32_t y, const std::string& text) {
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    pylon::scoped_attrib enabled(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_RECTANGLE);
    bool hasPrevious = false;
    int32_t previous = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t used = 1;
        uint32_t cp = Gui::utf8Decode(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, used);
        if (cp == Gui::kUtf8Invalid)
            cp = '?';
        i += used;
        const auto code = static_cast<int32_t>(cp);
        if (hasPrevious)
            glTranslatef(font.kerning(previous, code), 0.0f, 0.0f);
        auto found = font.glyphs().find(code);
        if (found == font.glyphs().end())
            continue;
        glCallList(found->second.displayList);
        previous = code;
        hasPrevious = true;
    }
}

TEST_F(GpuTest, FontBatchesDrawExactlyAsTheGlyphListsDo) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> bytes = regularFace();
    pylon::Texture target = renderTarget(gpu(), 640, 120);
    ASSERT_TRUE(target.isValid());
    // Kerned pairs, overlapping bearings, accents, bytes that decode to '?', a character the
    // face lacks, spaces; drawn over a grey band so that blending shows every difference.
    const std::string text = "AVAT Wa Ty fj LT \"quoted\" r. y, \xC3\xA9\xC3\xBC\xC3\xB1 \xE4\xB8\xAD \xFF 0123 Error: {x}";
    const auto drawn = [&](auto drawing) {
        {
            pylon::scoped_bind bound(target.getFrameBuffer(false));
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_TEXTURE_RECTANGLE);
            glColor4f(0.15f, 0.15f, 0.15f, 1.0f);
            glRecti(0, 40, 640, 80);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(0.7f, 0.8f, 0.9f, 0.8f);
            pylon::scoped_matrix outer;
            glTranslatef(3.0f, 2.0f, 0.0f);
            drawing();
            glDisable(GL_BLEND);
        }
        return fixtures::readTextureFrameBuffer(target);
    };
    for (int32_t points : {8, 10, 14, 24}) {
        SCOPED_TRACE(points);
        Gui::Font font(&root);
        load(font, bytes, points);
        ASSERT_TRUE(font.hasAtlas());
        const auto both = [&](int32_t x, int32_t y) {
            const RgbaImage batched = drawn([&] { font.drawText(x, y, text, 200, 120, 40); });
            const RgbaImage listed = drawn([&] {
                pylon::scoped_color saved;
                glColor4f(200 / 255.0f, 120 / 255.0f, 40 / 255.0f, 0.8f);
                drawThroughLists(font, x, y, text);
            });
            fixtures::expectImagesMatch(listed, batched, {0, 0}, "font_batched_" + std::to_string(points));
            // The shadowed text's two passes under one state push equal two separate draws.
            const RgbaImage shadowed = drawn([&] { font.drawTextWithShadow(x, y, text, 200, 120, 40); });
            const RgbaImage twice = drawn([&] {
                font.drawText(x, y + 1, text, 0, 0, 0);
                font.drawText(x, y, text, 200, 120, 40);
            });
            fixtures::expectImagesMatch(twice, shadowed, {0, 0}, "font_shadowed_" + std::to_string(points));
        };
        both(0, 0);
        both(7, 45);
        both(-5, 61);
    }
}

TEST_F(GpuTest, FontRefusesDamagedFaces) {
    fixtures::GpuRoot root(gpu());
    Gui::Font font(&root);
    const std::vector<uint8_t> notAFont(4096, 0x41);
    expectLoadFails(font, notAFont, 10, "Internal error loading memory font.");
    EXPECT_EQ(font.size(), 10);
    EXPECT_TRUE(font.glyphs().empty());

    // Truncated faces: an error or a font, never a read past the bytes, and FreeType is
    // released on every path (leaks fail the run under the sanitizers). FreeType takes
    // glyph data cut off by the end as empty glyphs, so longer cuts load.
    const std::vector<uint8_t> bytes = regularFace();
    for (size_t length : {size_t{12}, size_t{600}, size_t{9000}, bytes.size() / 2}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<long>(length));
        try {
            load(font, truncated, 8);
        } catch (const ErrorValue& error) {
            EXPECT_EQ(error.message, "Internal error loading memory font.");
        }
    }

    // Outlines overwritten with garbage in a face cut short after them: the load fails
    // part-way, keeping the size and the glyphs rendered before the failure.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    const auto be32 = [&](size_t at) {
        return static_cast<size_t>(damaged[at]) << 24 | damaged[at + 1] << 16 | damaged[at + 2] << 8 | damaged[at + 3];
    };
    const size_t tables = static_cast<size_t>(damaged[4]) << 8 | damaged[5];
    bool overwritten = false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * i;
        if (std::string(damaged.begin() + static_cast<long>(record), damaged.begin() + static_cast<long>(record) + 4) != "glyf")
            continue;
        const size_t offset = be32(record + 8);
        const size_t length = std::min(be32(record + 12), damaged.size() - offset);
        std::fill_n(damaged.begin() + static_cast<long>(offset), length, 0x7F);
        overwritten = true;
    }
    ASSERT_TRUE(overwritten);
    // Twice, the second time in another font: a face that failed is not kept as rendered,
    // so it fails again with the same glyphs before the failure.
    size_t keptGlyphs = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Gui::Font fresh(&root);
        Gui::Font& target = attempt == 0 ? font : fresh;
        expectLoadFails(target, damaged, 9, "FT_Load_Glyph failed");
        EXPECT_EQ(target.size(), 9);
        EXPECT_FALSE(target.glyphs().empty());
        if (attempt == 0)
            keptGlyphs = target.glyphs().size();
        else
            EXPECT_EQ(target.glyphs().size(), keptGlyphs);
    }
}

// A second font of the same face and size, made from what the first load rendered, holds
// the same glyphs and kerning and draws the same pixels.
TEST_F(GpuTest, FontOfAFaceLoadedBeforeMatchesTheFirst) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> bytes = regularFace();
    Gui::Font first(&root);
    load(first, bytes, 11);
    // A copy of the bytes elsewhere in memory is the same face.
    const std::vector<uint8_t> copy = bytes;
    Gui::Font second(&root);
    load(second, copy, 11);
    ASSERT_EQ(first.glyphs().size(), second.glyphs().size());
    for (const auto& [character, glyph] : first.glyphs()) {
        const Gui::Font::Glyph& other = second.glyphs().at(character);
        EXPECT_EQ(glyph.advance, other.advance) << character;
        EXPECT_EQ(glyph.step, other.step) << character;
        EXPECT_EQ(std::make_tuple(glyph.left, glyph.down, glyph.width, glyph.height, glyph.atlasX, glyph.atlasY),
                  std::make_tuple(other.left, other.down, other.width, other.height, other.atlasX, other.atlasY))
            << character;
        EXPECT_NE(glyph.displayList, other.displayList);
    }
    for (char left = 'A'; left <= 'Z'; ++left)
        for (char right = 'a'; right <= 'z'; ++right)
            ASSERT_EQ(first.kerning(left, right), second.kerning(left, right)) << left << right;
    // Another size of the same face is rendered anew.
    Gui::Font larger(&root);
    load(larger, bytes, 12);
    EXPECT_GT(larger.textWidth("Wavy"), first.textWidth("Wavy"));

    pylon::Texture target = renderTarget(gpu(), 200, 40);
    ASSERT_TRUE(target.isValid());
    const auto drawn = [&](Gui::Font& font) {
        {
            pylon::scoped_bind bound(target.getFrameBuffer(false));
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            font.drawText(4, 6, "AVAWay, fjord!", 255, 255, 255);
            glDisable(GL_BLEND);
        }
        return fixtures::readTextureFrameBuffer(target);
    };
    const RgbaImage fromFirst = drawn(first);
    EXPECT_GE(extent(fromFirst, 3).lowest, 0);
    fixtures::expectImagesMatch(fromFirst, drawn(second), {0, 0}, "font_loaded_again");
}

// A preview thread measures its rows while the GUI thread draws: both meet glyphs new to the
// font, so each adds glyphs while the other reads them. The widths measured meanwhile are the
// widths measured after.
std::string utf8Of(uint32_t code) {
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

TEST_F(GpuTest, FontIsMeasuredFromAnotherThreadWhileItDraws) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> bytes = regularFace();
    Gui::Font font(&root);
    load(font, bytes, 11);
    std::vector<std::string> texts;
    for (uint32_t code = 0x21; code < 0x250; ++code)
        texts.push_back(utf8Of(code) + "a" + utf8Of(0x24F - (code - 0x21)));
    std::vector<int32_t> measured(texts.size());
    std::thread measuring([&] {
        for (size_t i = 0; i < texts.size(); ++i)
            measured[i] = font.textWidth(texts[i]);
    });
    pylon::Texture target = renderTarget(gpu(), 64, 32);
    ASSERT_TRUE(target.isValid());
    {
        pylon::scoped_bind bound(target.getFrameBuffer(false));
        for (size_t i = texts.size(); i-- > 0;)
            font.drawTextWithShadow(2, 2, texts[i], 255, 255, 255);
    }
    measuring.join();
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(measured[i], font.textWidth(texts[i])) << texts[i];
}

}  // namespace font_gui_test
}  // namespace
