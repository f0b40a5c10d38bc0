// Gui::Font: a TrueType face loaded from memory with FreeType at one point size (96 dots
// per inch). A glyph is rendered the first time it is measured or drawn, and its pixels
// (white, coverage as alpha) go into one atlas texture, so that a string is drawn as one batch
// of quads with one texture bound; a load renders nothing but checks that every glyph of the
// face's Unicode map can be loaded. Where the glyphs sit in the atlas is shared by every font
// of the face at that size in the process (fonts of one face and size share its rendering).
// The kerning of a pair is asked of FreeType the first time the pair is measured or drawn, and
// kept in pixels. Rotated text, and text the atlas cannot take (a glyph wider than it, or an
// atlas texture that could not be made), are drawn through glyph lists: per glyph a rectangle
// texture of its own and a display list that draws it and moves the pen by its rounded-up
// advance (one pixel less for the space), made when first needed (the atlas quads put the same
// texels at the same places as the lists).
//
// Text is UTF-8 in narrow strings; undecodable bytes count as '?', characters the face does
// not map are skipped, and so is a glyph FreeType cannot render when it is first needed. A
// string drawn at (x, y) has its baseline pointSize pixels below y. Drawing sets no blending
// state: the caller enables (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) for smooth edges. Every
// operation that touches GL runs with the font's context current; measuring and drawing also
// upload glyphs met for the first time.
#pragma once

#include "gui/core/object.h"

#include "gpu/texture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gui {

// A font is an invisible member of the object tree (it draws nothing by itself): it joins
// its parent's child list, takes the GPU from it and leaves the list when destroyed.
class Font : public Object {
public:
    struct RenderedGlyph;
    struct Glyph {
        // Made with the glyph lists (see glyphs()): 0 until then.
        uint32_t displayList = 0;
        // Made with the glyph lists, for a glyph with pixels (not for the space).
        std::optional<pylon::Texture> texture;
        float advance = 0.0f;    // pixels; one less than the face gives for the space
        // How the glyph list places the texture: its top left from the pen, its size, and
        // the pen's step (the rounded-up advance).
        int32_t left = 0;
        int32_t down = 0;
        int32_t width = 0;
        int32_t height = 0;
        float step = 0.0f;
        // The glyph's top-left texel in the atlas; -1 without pixels or when the atlas cannot
        // take it.
        int32_t atlasX = -1;
        int32_t atlasY = -1;
        // What FreeType rendered; owned by the face's rendering, which the font keeps.
        const RenderedGlyph* rendered = nullptr;
    };

    // An empty font under parent (not null), on the parent's GPU.
    explicit Font(Object* parent);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() override;

    // Replaces the font's content with the face in data (valid only during the call).
    // Throws ErrorValue: "Error intializing freetype library.", "Internal error loading
    // memory font." (not a font, damaged data), "Internal error setting char map.",
    // "FT_Load_Glyph failed" (a glyph of the map whose outline cannot be loaded). A failed
    // load keeps the point size, the face's kerning and the glyphs of the characters before
    // the failing one; FreeType is released on every path. A glyph that FreeType cannot
    // render when it is first needed is left out as a character the face does not map. The
    // glyph lists, when they are made, throw the pixel-format errors and "Creating character
    // '%c' for font failed." (the code point's low byte) in front of a texture error.
    void load(const uint8_t* data, int32_t size, int32_t pointSize);
    // Deletes every display list and texture and empties both maps.
    void clear();

    // The point size, used as the line height in pixels.
    int32_t size() const { return pointSize; }
    // The glyph's advance rounded up; 0 without a glyph.
    int32_t advance(int32_t codePoint) const;
    // The glyph of the code point, rendered when first asked for; null when the face has none.
    // Without its texture and display list (see glyphs()).
    const Glyph* glyph(int32_t codePoint) const;
    // The kerning of the pair in pixels; 0 when the face kerns it by nothing or does not map
    // both characters. Safe from any thread: fonts of one face and size share its kerning.
    float kerning(int32_t left, int32_t right) const;
    // Every glyph of the face, with its texture and display list (all rendered and made here).
    // Horizontal text draws from the atlas alone; the glyph textures and lists are otherwise
    // made the first time they are needed: for rotated text, or for text the atlas cannot take.
    const std::map<int32_t, Glyph>& glyphs() const;
    // True while horizontal text is drawn from the atlas: the face is loaded, no atlas texture
    // failed and no glyph was too wide for the atlas.
    bool hasAtlas() const { return atlasUsable_; }

    // Width in pixels: the rounded-up advances plus the kerning, rounded up as a whole.
    int32_t textWidth(const std::string& text) const;
    int32_t textWidthUtf8(const char* bytes, size_t count) const;

    // The text in the colour, keeping the current alpha; the GL colour is restored after.
    void drawText(int32_t x, int32_t y, const std::string& text, uint8_t red, uint8_t green,
                  uint8_t blue, double angle = 0.0);
    // The text in black at (x, y + 1), then in the colour at (x, y).
    void drawTextWithShadow(int32_t x, int32_t y, const std::string& text, uint8_t red,
                            uint8_t green, uint8_t blue, double angle = 0.0);

    // The glyphs, kerning and atlas places of a face at one size as FreeType renders them,
    // without GL objects; defined in font.cpp.
    struct Rendered;
    struct Face;
    class Kerning;

private:
    // The glyph's measures, from the rendered face.
    Glyph& addGlyph(const RenderedGlyph& rendered) const;
    // Makes the texture and display list of every glyph that has none yet. Throws the
    // pixel-format errors and "Creating character '%c' for font failed." in front of a
    // texture error.
    void makeGlyphLists() const;
    void makeGlyphList(Glyph& glyph) const;
    // Renders the glyphs of the text that are new to the font and puts the new ones into the
    // atlas texture (made, or made larger, as needed). False when the text cannot be drawn from
    // the atlas: a glyph with pixels has no place in it, or the texture could not be made.
    bool prepareAtlasText(const std::string& text);
    void renderText(int32_t x, int32_t y, const std::string& text, double angle);
    void renderListed(const std::string& text);
    void renderBatched(const std::string& text);
    // The quads of a horizontal text from the atlas, inside the caller's glBegin(GL_QUADS)
    // with the atlas bound.
    void emitQuads(const std::string& text);

    int32_t pointSize = 0;
    // The glyphs met so far; they and their GL objects are made on demand, also through the
    // const accessors.
    mutable std::map<int32_t, Glyph> glyphMap;
    std::shared_ptr<const Rendered> rendered_;  // the face the glyphs are made from
    // Glyphs met with an atlas place that atlas_ does not hold yet.
    mutable std::vector<int32_t> unsent_;
    pylon::Texture atlas_;
    int32_t atlasRows_ = 0;  // the height of atlas_; 0 before it is made
    bool atlasUsable_ = false;
};

}  // namespace Gui
