// Loading faces with FreeType, the atlas, a texture and display list per glyph when needed, and drawing and
// measuring UTF-8 text.
#include "gui/core/font.h"

#include "gui/core/utf8.h"

#include "gpu/pixel_format.h"
#include "gpu/scoped_guards.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Gui {

// One glyph as FreeType renders it: the placement of its bitmap, its advance, and its pixels
// as the glyph texture takes them (white, coverage as alpha); no pixels for an empty glyph.
struct Font::RenderedGlyph {
    uint32_t character = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t advanceX = 0;  // 26.6 fixed point
    std::vector<uint8_t> rgba;
    // The glyph's top-left texel in the packed atlas; -1 without pixels or without an atlas.
    int32_t atlasX = -1;
    int32_t atlasY = -1;
};

// The kerning of a face at one size, asked of FreeType pair by pair when first needed and
// kept. Asking for every pair of the ~900 mapped characters up front cost as much as
// rendering all the glyphs, at every start of a program. Owns the FreeType face it asks (over
// bytes that its Rendered owns and outlives it with) and the library that made it; one lock
// covers both, since a FreeType face serves one caller at a time. Pairs of the first 256 code
// points, nearly all text drawn, are kept in a table read without the lock, so that measuring
// and drawing cost no more than a lookup.
class Font::Kerning {
public:
    Kerning(FT_Library library, FT_Face face)
        : library_(library), face_(face), small_(std::make_unique<std::atomic<int32_t>[]>(kSmall * kSmall)) {}
    Kerning(const Kerning&) = delete;
    Kerning& operator=(const Kerning&) = delete;
    ~Kerning() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    float pair(int32_t left, int32_t right) {
        if (left < 0 || right < 0)
            return 0.0f;
        if (left < kSmall && right < kSmall) {
            // 0: not asked yet; otherwise twice the kerning in 26.6 pixels, plus one.
            std::atomic<int32_t>& slot = small_[static_cast<size_t>(left) * kSmall + static_cast<size_t>(right)];
            int32_t known = slot.load(std::memory_order_relaxed);
            if (known == 0) {
                const FT_Pos delta = ask(left, right);
                known = delta > -kLargestSmall && delta < kLargestSmall ? static_cast<int32_t>(delta * 2 + 1) : 0;
                if (known == 0)
                    return static_cast<float>(delta) / 64.0f;
                slot.store(known, std::memory_order_relaxed);
            }
            return static_cast<float>(known >> 1) / 64.0f;
        }
        const uint64_t key = (uint64_t{static_cast<uint32_t>(left)} << 32) | static_cast<uint32_t>(right);
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = kept_.find(key);
            if (found != kept_.end())
                return found->second;
        }
        const FT_Pos delta = ask(left, right);
        if (delta == kUnmapped)
            return 0.0f;
        const float pixels = static_cast<float>(delta) / 64.0f;
        std::lock_guard<std::mutex> guard(lock_);
        kept_.emplace(key, pixels);
        return pixels;
    }

private:
    static constexpr int32_t kSmall = 256;
    static constexpr FT_Pos kLargestSmall = FT_Pos{1} << 29;
    static constexpr FT_Pos kUnmapped = std::numeric_limits<FT_Pos>::min();

    // The pair's kerning in 26.6 pixels as FreeType gives it; kUnmapped when the face does
    // not map both characters (the pair kerns by nothing).
    FT_Pos ask(int32_t left, int32_t right) {
        std::lock_guard<std::mutex> guard(lock_);
        const FT_UInt leftIndex = FT_Get_Char_Index(face_, static_cast<FT_ULong>(left));
        const FT_UInt rightIndex = FT_Get_Char_Index(face_, static_cast<FT_ULong>(right));
        if (leftIndex == 0 || rightIndex == 0)
            return left < kSmall && right < kSmall ? 0 : kUnmapped;
        FT_Vector delta{};
        if (FT_Get_Kerning(face_, leftIndex, rightIndex, FT_KERNING_DEFAULT, &delta) != 0)
            return 0;
        return delta.x;
    }

    std::mutex lock_;
    FT_Library library_;
    FT_Face face_;
    std::unique_ptr<std::atomic<int32_t>[]> small_;  // kSmall x kSmall, by left then right
    // Pairs beyond the table, by the pair's code points. Only pairs of mapped characters are
    // kept, so what is kept stays within the square of the face's characters.
    std::unordered_map<uint64_t, float> kept_;
};

struct Font::Rendered {
    std::vector<uint8_t> faceBytes;
    int32_t pointSize = 0;
    // Null for a face without kerning. Declared after the bytes its face reads.
    std::unique_ptr<Kerning> kerning;
    std::vector<RenderedGlyph> glyphs;  // in the face's character map order
    // The atlas: kAtlasWidth x atlasHeight RGBA texels; empty when the glyphs do not pack.
    std::vector<uint8_t> atlasPixels;
    int32_t atlasHeight = 0;
};

namespace {
namespace font {

constexpr int32_t dotsPerInch = 96;
constexpr int32_t kAtlasWidth = 1024;
// Faces kept at once; the programs use a handful of faces and sizes, so the oldest goes
// only when something loads many different faces.
constexpr size_t kKeptFaces = 32;

// Walks UTF-8 bytes code point by code point; an undecodable sequence gives '?'.
template <typename Visit>
void forEachCodePoint(const char* bytes, size_t count, Visit visit) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t offset = 0;
    while (offset < count) {
        uint32_t used = 1;
        uint32_t cp = utf8Decode(p + offset, count - offset, used);
        if (cp == kUtf8Invalid)
            cp = '?';
        visit(static_cast<int32_t>(cp));
        offset += used;
    }
}

// Releases the face and the library on every path out of a rendering.
struct FreeTypeSession {
    ~FreeTypeSession() {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

struct GlyphHolder {
    ~GlyphHolder() {
        if (glyph != nullptr)
            FT_Done_Glyph(glyph);
    }

    FT_Glyph glyph = nullptr;
};

Font::RenderedGlyph renderGlyph(FT_Face face, uint32_t character, uint32_t glyphIndex) {
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_RENDER) != 0)
        throw ErrorValue("FT_Load_Glyph failed");
    GlyphHolder holder;
    if (FT_Get_Glyph(face->glyph, &holder.glyph) != 0) {
        holder.glyph = nullptr;
        throw ErrorValue("FT_Get_Glyph failed");
    }
    FT_Glyph_To_Bitmap(&holder.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    Font::RenderedGlyph glyph;
    glyph.character = character;
    glyph.advanceX = face->glyph->advance.x;
    if (holder.glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return glyph;
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(holder.glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    glyph.left = bitmapGlyph->left;
    glyph.top = bitmapGlyph->top;
    const auto width = static_cast<int32_t>(bitmap.width);
    const auto rows = static_cast<int32_t>(bitmap.rows);
    if (width > 0 && rows > 0 && bitmap.pitch >= width && bitmap.buffer != nullptr) {
        glyph.width = width;
        glyph.height = rows;
        glyph.rgba.resize(static_cast<size_t>(width) * rows * 4);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                uint8_t* texel = &glyph.rgba[(static_cast<size_t>(r) * width + c) * 4];
                texel[0] = texel[1] = texel[2] = 255;
                texel[3] = bitmap.buffer[static_cast<size_t>(r) * bitmap.pitch + c];
            }
        }
    }
    return glyph;
}

// Shelves of glyphs, left to right, with one clear texel between neighbours so that no
// sample at a glyph's edge can reach the next one. Leaves the face without an atlas when a
// glyph is wider than the atlas or no glyph has pixels.
void packAtlas(Font::Rendered& face) {
    constexpr int32_t kGap = 1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t shelf = 0;
    std::vector<Font::RenderedGlyph*> placed;
    for (Font::RenderedGlyph& glyph : face.glyphs) {
        if (glyph.rgba.empty())
            continue;
        if (glyph.width > kAtlasWidth)
            return;
        if (x + glyph.width > kAtlasWidth) {
            y += shelf + kGap;
            x = 0;
            shelf = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + kGap;
        shelf = std::max(shelf, glyph.height);
        placed.push_back(&glyph);
    }
    const int32_t height = y + shelf;
    if (placed.empty() || height <= 0) {
        for (Font::RenderedGlyph* glyph : placed)
            glyph->atlasX = glyph->atlasY = -1;
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kAtlasWidth) * height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    for (const Font::RenderedGlyph* glyph : placed) {
        for (int32_t r = 0; r < glyph->height; ++r) {
            const uint8_t* from = glyph->rgba.data() + static_cast<size_t>(r) * glyph->width * 4;
            uint8_t* to = &pixels[(static_cast<size_t>(glyph->atlasY + r) * kAtlasWidth + glyph->atlasX) * 4];
            for (int32_t c = 0; c < glyph->width; ++c)
                to[c * 4 + 3] = from[c * 4 + 3];
        }
    }
    face.atlasPixels = std::move(pixels);
    face.atlasHeight = height;
}

// Renders the face at the size. Errors before the first glyph are thrown; an error while
// rendering the glyphs ends the rendering and is handed back in `failure`, with the glyphs
// rendered before it kept, so that the caller can make those before it reports the error.
std::shared_ptr<Font::Rendered> renderFace(const uint8_t* data, int32_t size, int32_t points,
                                           std::exception_ptr& failure) {
    FreeTypeSession session;
    if (FT_Init_FreeType(&session.library) != 0) {
        session.library = nullptr;
        throw ErrorValue("Error intializing freetype library.");
    }
    auto rendered = std::make_shared<Font::Rendered>();
    // The face reads the rendering's own copy of the bytes: the kerning keeps asking it.
    if (data != nullptr && size > 0)
        rendered->faceBytes.assign(data, data + size);
    if (rendered->faceBytes.empty() ||
        FT_New_Memory_Face(session.library, rendered->faceBytes.data(), size, 0, &session.face) != 0) {
        session.face = nullptr;
        throw ErrorValue("Internal error loading memory font.");
    }
    FT_Face face = session.face;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        throw ErrorValue("Internal error setting char map.");
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(points) * 64, static_cast<FT_F26Dot6>(points) * 64,
                     dotsPerInch, dotsPerInch);

    std::vector<std::pair<FT_ULong, FT_UInt>> mapped;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index))
        mapped.emplace_back(code, index);

    rendered->pointSize = points;
    rendered->glyphs.reserve(mapped.size());
    try {
        for (const auto& [code, glyphIndex] : mapped)
            rendered->glyphs.push_back(renderGlyph(face, static_cast<uint32_t>(code), glyphIndex));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        packAtlas(*rendered);
    // Rendering is done with the face: from here on only the kerning asks it.
    if (FT_HAS_KERNING(face)) {
        rendered->kerning = std::make_unique<Font::Kerning>(session.library, session.face);
        session.face = nullptr;
        session.library = nullptr;
    }
    return rendered;
}

// The faces rendered so far in this process, newest last.
struct RenderedFaces {
    std::mutex lock;
    std::vector<std::shared_ptr<const Font::Rendered>> faces;
};

RenderedFaces& renderedFaces() {
    static RenderedFaces kept;
    return kept;
}

std::shared_ptr<const Font::Rendered> findRendered(const uint8_t* data, int32_t size, int32_t points) {
    if (data == nullptr || size <= 0)
        return nullptr;
    RenderedFaces& kept = renderedFaces();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (const auto& face : kept.faces) {
        if (face->pointSize == points && face->faceBytes.size() == static_cast<size_t>(size) &&
            std::memcmp(face->faceBytes.data(), data, face->faceBytes.size()) == 0)
            return face;
    }
    return nullptr;
}

void keepRendered(std::shared_ptr<const Font::Rendered> face) {
    RenderedFaces& kept = renderedFaces();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.faces.size() >= kKeptFaces)
        kept.faces.erase(kept.faces.begin());
    kept.faces.push_back(std::move(face));
}

}  // namespace font
}  // namespace

Font::Font(Object* parent) : Object(parent, -1), atlas_(gpu_) {
    name_ = "Font";
}

Font::~Font() {
    clear();
}

void Font::clear() {
    for (auto& [character, glyph] : glyphMap) {
        if (glyph.displayList != 0)
            glDeleteLists(glyph.displayList, 1);
    }
    glyphMap.clear();
    rendered_.reset();
    listsMade_ = false;
    atlas_ = pylon::Texture(gpu_);
}

void Font::load(const uint8_t* data, int32_t size, int32_t points) {
    clear();
    pointSize = points;

    std::exception_ptr failure;
    std::shared_ptr<const Rendered> face = font::findRendered(data, size, points);
    if (!face) {
        std::shared_ptr<Rendered> rendered = font::renderFace(data, size, points, failure);
        if (!failure)
            font::keepRendered(rendered);
        face = std::move(rendered);
    }
    rendered_ = face;
    for (const RenderedGlyph& glyph : face->glyphs)
        addGlyph(glyph);
    if (failure)
        std::rethrow_exception(failure);
    buildAtlas(*face);
}

void Font::addGlyph(const RenderedGlyph& rendered) {
    const float space = rendered.character == 0x20 ? 1.0f : 0.0f;
    Glyph glyph;
    glyph.advance = static_cast<float>(rendered.advanceX) / 64.0f - space;
    glyph.step = std::ceil(static_cast<float>(rendered.advanceX) / 64.0f) - space;
    if (!rendered.rgba.empty()) {
        glyph.left = rendered.left;
        glyph.down = pointSize - rendered.top;
        glyph.width = rendered.width;
        glyph.height = rendered.height;
    }
    glyphMap.insert_or_assign(static_cast<int32_t>(rendered.character), std::move(glyph));
}

const std::map<int32_t, Font::Glyph>& Font::glyphs() const {
    makeGlyphLists();
    return glyphMap;
}

void Font::makeGlyphLists() const {
    if (!rendered_ || listsMade_)
        return;
    // Making a texture switches texturing off and binds on unit 0: the caller may be in the
    // middle of drawing with both.
    pylon::scoped_attrib saved(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    for (const RenderedGlyph& rendered : rendered_->glyphs) {
        auto found = glyphMap.find(static_cast<int32_t>(rendered.character));
        // A failed load keeps only the glyphs before the failure.
        if (found == glyphMap.end())
            break;
        Glyph& glyph = found->second;
        if (glyph.displayList != 0)
            continue;
        const uint32_t character = rendered.character;
        if (!rendered.rgba.empty()) {
            pylonTextureInternalFormat internalFormat;
            pylonTextureExternalFormat externalFormat;
            ErrorValue selected = internalFormat.select(4, 8);
            if (selected.isError)
                throw selected;
            selected = externalFormat.select(4, 8);
            if (selected.isError)
                throw selected;
            pylon::Texture texture(gpu_);
            ErrorValue created = texture.create(rendered.width, rendered.height, internalFormat,
                                                externalFormat, GL_TEXTURE_RECTANGLE, GL_LINEAR,
                                                GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
            if (created.isError)
                throw created.append("Creating character '%c' for font failed.",
                                     static_cast<int>(character & 0xFF));
            texture.copyFromMemory(rendered.rgba.data());
            glyph.texture = texture;
        }

        const uint32_t list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        if (glyph.texture) {
            const auto down = static_cast<float>(glyph.down);
            // The bitmap's top row (texel row 0) at the top. Texturing is switched on once
            // per string by renderText, not per glyph, which keeps a string's draws in one
            // state.
            const auto w = glyph.width;
            const auto h = glyph.height;
            glTranslatef(static_cast<float>(glyph.left), down, 0.0f);
            glBindTexture(GL_TEXTURE_RECTANGLE, glyph.texture->getId());
            glBegin(GL_QUADS);
            glTexCoord2i(w, 0);
            glVertex2i(w, 0);
            glTexCoord2i(0, 0);
            glVertex2i(0, 0);
            glTexCoord2i(0, h);
            glVertex2i(0, h);
            glTexCoord2i(w, h);
            glVertex2i(w, h);
            glEnd();
            glTranslatef(glyph.step - static_cast<float>(glyph.left), -down, 0.0f);
        } else {
            glTranslatef(glyph.step, 0.0f, 0.0f);
        }
        glEndList();
        glyph.displayList = list;
    }
    listsMade_ = true;
}

void Font::buildAtlas(const Rendered& face) {
    if (face.atlasPixels.empty())
        return;
    pylonTextureInternalFormat internalFormat;
    pylonTextureExternalFormat externalFormat;
    pylon::Texture atlas(gpu_);
    if (internalFormat.select(4, 8).isError || externalFormat.select(4, 8).isError ||
        atlas.create(font::kAtlasWidth, face.atlasHeight, internalFormat, externalFormat,
                     GL_TEXTURE_RECTANGLE, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
            .isError ||
        atlas.copyFromMemory(face.atlasPixels.data()).isError)
        return;
    for (const RenderedGlyph& rendered : face.glyphs) {
        if (rendered.atlasX < 0)
            continue;
        auto found = glyphMap.find(static_cast<int32_t>(rendered.character));
        if (found != glyphMap.end()) {
            found->second.atlasX = rendered.atlasX;
            found->second.atlasY = rendered.atlasY;
        }
    }
    atlas_ = atlas;
}

int32_t Font::advance(int32_t codePoint) const {
    auto found = glyphMap.find(codePoint);
    if (found == glyphMap.end())
        return 0;
    return static_cast<int32_t>(std::ceil(found->second.advance));
}

float Font::kerning(int32_t left, int32_t right) const {
    if (!rendered_ || !rendered_->kerning)
        return 0.0f;
    return rendered_->kerning->pair(left, right);
}

int32_t Font::textWidth(const std::string& text) const {
    return textWidthUtf8(text.data(), text.size());
}

int32_t Font::textWidthUtf8(const char* bytes, size_t count) const {
    float width = 0.0f;
    bool hasPrevious = false;
    int32_t previous = 0;
    font::forEachCodePoint(bytes, count, [&](int32_t cp) {
        if (hasPrevious)
            width += kerning(previous, cp);
        auto found = glyphMap.find(cp);
        if (found != glyphMap.end()) {
            previous = cp;
            hasPrevious = true;
            width += std::ceil(found->second.advance);
        }
    });
    return static_cast<int32_t>(std::ceil(width));
}

void Font::drawText(int32_t x, int32_t y, const std::string& text, uint8_t red, uint8_t green,
                    uint8_t blue, double angle) {
    if (text.empty())
        return;
    pylon::scoped_color savedColor;
    GLfloat current[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
    glColor4f(red / 255.0f, green / 255.0f, blue / 255.0f, current[3]);
    renderText(x, y, text, angle);
}

void Font::drawTextWithShadow(int32_t x, int32_t y, const std::string& text, uint8_t red,
                              uint8_t green, uint8_t blue, double angle) {
    if (angle != 0.0 || !atlas_.isValid()) {
        drawText(x, y + 1, text, 0, 0, 0, angle);
        drawText(x, y, text, red, green, blue, angle);
        return;
    }
    if (text.empty())
        return;
    // Both passes under one attribute push and one bind: the same matrices, colours and
    // quads in the same order as two drawText calls.
    pylon::scoped_color savedColor;
    GLfloat current[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
    pylon::scoped_attrib enabled(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, atlas_.getId());
    const auto pass = [&](int32_t passY, uint8_t r, uint8_t g, uint8_t b) {
        pylon::scoped_matrix matrix;
        glTranslatef(static_cast<float>(x), static_cast<float>(passY), 0.0f);
        glColor4f(r / 255.0f, g / 255.0f, b / 255.0f, current[3]);
        glBegin(GL_QUADS);
        emitQuads(text);
        glEnd();
    };
    pass(y + 1, 0, 0, 0);
    pass(y, red, green, blue);
}

void Font::renderText(int32_t x, int32_t y, const std::string& text, double angle) {
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    if (angle != 0.0)
        glRotated(angle, 0.0, 0.0, 1.0);
    // Both ways bind textures on unit 0 and rely on rectangle texturing being on; the enable
    // bits and the unit's binding are put back afterwards.
    pylon::scoped_attrib enabled(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_RECTANGLE);
    if (angle == 0.0 && atlas_.isValid())
        renderBatched(text);
    else
        renderListed(text);
}

void Font::renderBatched(const std::string& text) {
    // The pen moves as the glyph lists move the matrix (by the glyph's offset, then by the
    // step less that offset, and by the kerning), so every quad lands where a list puts it
    // and samples the same texels.
    glBindTexture(GL_TEXTURE_RECTANGLE, atlas_.getId());
    glBegin(GL_QUADS);
    emitQuads(text);
    glEnd();
}

void Font::emitQuads(const std::string& text) {
    float pen = 0.0f;
    bool hasPrevious = false;
    int32_t previous = 0;
    font::forEachCodePoint(text.data(), text.size(), [&](int32_t cp) {
        if (hasPrevious)
            pen += kerning(previous, cp);
        auto found = glyphMap.find(cp);
        if (found == glyphMap.end())
            return;
        previous = cp;
        hasPrevious = true;
        const Glyph& glyph = found->second;
        if (glyph.atlasX < 0) {
            pen += glyph.step;
            return;
        }
        const float left = pen + static_cast<float>(glyph.left);
        const float right = left + static_cast<float>(glyph.width);
        const auto top = static_cast<float>(glyph.down);
        const float bottom = top + static_cast<float>(glyph.height);
        const auto u0 = static_cast<float>(glyph.atlasX);
        const auto v0 = static_cast<float>(glyph.atlasY);
        const auto u1 = static_cast<float>(glyph.atlasX + glyph.width);
        const auto v1 = static_cast<float>(glyph.atlasY + glyph.height);
        glTexCoord2f(u1, v0);
        glVertex2f(right, top);
        glTexCoord2f(u0, v0);
        glVertex2f(left, top);
        glTexCoord2f(u0, v1);
        glVertex2f(left, bottom);
        glTexCoord2f(u1, v1);
        glVertex2f(right, bottom);
        pen = left + (glyph.step - static_cast<float>(glyph.left));
    });
}

void Font::renderListed(const std::string& text) {
    makeGlyphLists();
    std::vector<GLuint> lists;
    lists.reserve(text.size());
    auto callLists = [&lists]() {
        if (!lists.empty())
            glCallLists(static_cast<GLsizei>(lists.size()), GL_UNSIGNED_INT, lists.data());
        lists.clear();
    };
    bool hasPrevious = false;
    int32_t previous = 0;
    font::forEachCodePoint(text.data(), text.size(), [&](int32_t cp) {
        if (hasPrevious) {
            const float kern = kerning(previous, cp);
            if (kern != 0.0f) {
                callLists();
                glTranslatef(kern, 0.0f, 0.0f);
            }
        }
        auto found = glyphMap.find(cp);
        if (found != glyphMap.end()) {
            lists.push_back(found->second.displayList);
            previous = cp;
            hasPrevious = true;
        }
    });
    callLists();
}

}  // namespace Gui
