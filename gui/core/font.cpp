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
    // The glyph's top-left texel in the atlas; -1 without pixels or when the atlas cannot take it.
    int32_t atlasX = -1;
    int32_t atlasY = -1;
};

// FreeType's library and one face over the rendering's own copy of the bytes, released
// together. A FreeType face serves one caller at a time: the lock covers every use of it and
// everything of the rendering that is made on demand.
struct Font::Face {
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    std::mutex lock;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The kerning of a face at one size, asked of FreeType pair by pair when first needed and
// kept. Asking for every pair of the ~900 mapped characters up front cost as much as
// rendering all the glyphs, at every start of a program. Asks the rendering's face, under its
// lock. Pairs of the first 256 code points, nearly all text drawn, are kept in a table read
// without the lock, so that measuring and drawing cost no more than a lookup.
class Font::Kerning {
public:
    explicit Kerning(Face& face) : face_(face), small_(std::make_unique<std::atomic<int32_t>[]>(kSmall * kSmall)) {}
    Kerning(const Kerning&) = delete;
    Kerning& operator=(const Kerning&) = delete;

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
            std::lock_guard<std::mutex> guard(face_.lock);
            auto found = kept_.find(key);
            if (found != kept_.end())
                return found->second;
        }
        const FT_Pos delta = ask(left, right);
        if (delta == kUnmapped)
            return 0.0f;
        const float pixels = static_cast<float>(delta) / 64.0f;
        std::lock_guard<std::mutex> guard(face_.lock);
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
        std::lock_guard<std::mutex> guard(face_.lock);
        const FT_UInt leftIndex = FT_Get_Char_Index(face_.face, static_cast<FT_ULong>(left));
        const FT_UInt rightIndex = FT_Get_Char_Index(face_.face, static_cast<FT_ULong>(right));
        if (leftIndex == 0 || rightIndex == 0)
            return left < kSmall && right < kSmall ? 0 : kUnmapped;
        FT_Vector delta{};
        if (FT_Get_Kerning(face_.face, leftIndex, rightIndex, FT_KERNING_DEFAULT, &delta) != 0)
            return 0;
        return delta.x;
    }

    Face& face_;
    std::unique_ptr<std::atomic<int32_t>[]> small_;  // kSmall x kSmall, by left then right
    // Pairs beyond the table, by the pair's code points (under the face's lock). Only pairs of
    // mapped characters are kept, so what is kept stays within the square of the face's
    // characters.
    std::unordered_map<uint64_t, float> kept_;
};

// A face at one size: its character map, and each glyph rendered and given its place in the
// atlas the first time any font of the face asks for it. The places are handed out in that
// order, shelf by shelf, so every font of the face agrees on them.
struct Font::Rendered {
    Rendered() = default;
    Rendered(const Rendered&) = delete;
    Rendered& operator=(const Rendered&) = delete;

    // The glyph at position `at` of the map, rendered and placed when first asked for; null
    // when FreeType cannot render it.
    const RenderedGlyph* glyph(size_t at) const;
    // The code point's position in the map, or npos when the face does not map it.
    size_t position(int32_t codePoint) const {
        if (codePoint < 0)
            return npos;
        const auto found = std::lower_bound(mapped.begin(), mapped.end(), static_cast<uint32_t>(codePoint),
                                            [](const auto& entry, uint32_t code) { return entry.first < code; });
        return found != mapped.end() && found->first == static_cast<uint32_t>(codePoint)
                   ? static_cast<size_t>(found - mapped.begin())
                   : npos;
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

    std::vector<uint8_t> faceBytes;
    int32_t pointSize = 0;
    // Declared after the bytes its face reads, and before the kerning that asks it.
    std::unique_ptr<Face> face;
    // Null for a face without kerning.
    std::unique_ptr<Kerning> kerning;
    // The character map in code order: code point and glyph index. A load that failed keeps
    // the characters before the failing glyph.
    std::vector<std::pair<uint32_t, uint32_t>> mapped;

private:
    // By position in the map, under the face's lock: what was rendered (null until asked for),
    // and whether rendering failed.
    mutable std::vector<std::unique_ptr<RenderedGlyph>> glyphs_;
    mutable std::vector<uint8_t> failed_;
    // Where the next glyph goes: its shelf's top, the pen on it and the shelf's height so far.
    mutable int32_t shelfTop_ = 0;
    mutable int32_t shelfX_ = 0;
    mutable int32_t shelfHeight_ = 0;
};

namespace {
namespace font {

constexpr int32_t dotsPerInch = 96;
constexpr int32_t kAtlasWidth = 1024;
// The atlas texture's first height; it doubles when a glyph's place lies below it.
constexpr int32_t kFirstAtlasRows = 64;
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

// Opens the face at the size and lists its character map. Errors before the first glyph are
// thrown. Every glyph's outline is then loaded (unscaled, which is cheap) to find a damaged
// face at load, as rendering every glyph would: the first glyph that fails ends the map and
// is handed back in `failure`, with the characters before it kept, so that the caller can
// keep those before it reports the error.
std::shared_ptr<Font::Rendered> openFace(const uint8_t* data, int32_t size, int32_t points,
                                         std::exception_ptr& failure) {
    auto rendered = std::make_shared<Font::Rendered>();
    rendered->face = std::make_unique<Font::Face>();
    Font::Face& session = *rendered->face;
    if (FT_Init_FreeType(&session.library) != 0) {
        session.library = nullptr;
        throw ErrorValue("Error intializing freetype library.");
    }
    // The face reads the rendering's own copy of the bytes: glyphs and kerning are asked of
    // it later.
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

    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) {
            failure = std::make_exception_ptr(ErrorValue("FT_Load_Glyph failed"));
            break;
        }
        rendered->mapped.emplace_back(static_cast<uint32_t>(code), index);
    }
    rendered->pointSize = points;
    if (FT_HAS_KERNING(face))
        rendered->kerning = std::make_unique<Font::Kerning>(session);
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

// Sets the unpack alignment to 1 for a scope (glyph rows are tightly packed) and restores it.
class TightUnpack {
public:
    TightUnpack() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;
    ~TightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved_); }

private:
    GLint saved_ = 4;
};

}  // namespace font
}  // namespace

const Font::RenderedGlyph* Font::Rendered::glyph(size_t at) const {
    if (at >= mapped.size())
        return nullptr;
    std::lock_guard<std::mutex> guard(face->lock);
    if (glyphs_.size() != mapped.size()) {
        glyphs_.resize(mapped.size());
        failed_.resize(mapped.size(), 0);
    }
    if (glyphs_[at])
        return glyphs_[at].get();
    if (failed_[at] != 0)
        return nullptr;
    auto made = std::make_unique<RenderedGlyph>();
    try {
        *made = font::renderGlyph(face->face, mapped[at].first, mapped[at].second);
    } catch (const ErrorValue&) {
        failed_[at] = 1;
        return nullptr;
    }
    // Shelves of glyphs, left to right, with one clear texel between neighbours so that no
    // sample at a glyph's edge can reach the next one. A glyph wider than the atlas gets no
    // place.
    constexpr int32_t kGap = 1;
    if (!made->rgba.empty() && made->width <= font::kAtlasWidth) {
        if (shelfX_ + made->width > font::kAtlasWidth) {
            shelfTop_ += shelfHeight_ + kGap;
            shelfX_ = 0;
            shelfHeight_ = 0;
        }
        made->atlasX = shelfX_;
        made->atlasY = shelfTop_;
        shelfX_ += made->width + kGap;
        shelfHeight_ = std::max(shelfHeight_, made->height);
    }
    glyphs_[at] = std::move(made);
    return glyphs_[at].get();
}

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
    unsent_.clear();
    rendered_.reset();
    atlas_ = pylon::Texture(gpu_);
    atlasRows_ = 0;
    atlasUsable_ = false;
}

void Font::load(const uint8_t* data, int32_t size, int32_t points) {
    clear();
    pointSize = points;

    std::exception_ptr failure;
    std::shared_ptr<const Rendered> face = font::findRendered(data, size, points);
    if (!face) {
        std::shared_ptr<Rendered> opened = font::openFace(data, size, points, failure);
        if (!failure)
            font::keepRendered(opened);
        face = std::move(opened);
    }
    rendered_ = face;
    if (failure)
        std::rethrow_exception(failure);
    atlasUsable_ = true;
}

Font::Glyph& Font::addGlyph(const RenderedGlyph& rendered) const {
    const float space = rendered.character == 0x20 ? 1.0f : 0.0f;
    Glyph glyph;
    glyph.advance = static_cast<float>(rendered.advanceX) / 64.0f - space;
    glyph.step = std::ceil(static_cast<float>(rendered.advanceX) / 64.0f) - space;
    if (!rendered.rgba.empty()) {
        glyph.left = rendered.left;
        glyph.down = pointSize - rendered.top;
        glyph.width = rendered.width;
        glyph.height = rendered.height;
        glyph.atlasX = rendered.atlasX;
        glyph.atlasY = rendered.atlasY;
    }
    glyph.rendered = &rendered;
    return glyphMap.insert_or_assign(static_cast<int32_t>(rendered.character), std::move(glyph)).first->second;
}

const Font::Glyph* Font::glyph(int32_t codePoint) const {
    auto found = glyphMap.find(codePoint);
    if (found != glyphMap.end())
        return &found->second;
    if (!rendered_)
        return nullptr;
    const RenderedGlyph* rendered = rendered_->glyph(rendered_->position(codePoint));
    if (rendered == nullptr)
        return nullptr;
    Glyph& made = addGlyph(*rendered);
    if (made.atlasX >= 0)
        unsent_.push_back(codePoint);
    return &made;
}

const std::map<int32_t, Font::Glyph>& Font::glyphs() const {
    if (rendered_) {
        for (const auto& [code, index] : rendered_->mapped)
            glyph(static_cast<int32_t>(code));
    }
    makeGlyphLists();
    return glyphMap;
}

void Font::makeGlyphLists() const {
    // Making a texture switches texturing off and binds on unit 0: the caller may be in the
    // middle of drawing with both.
    pylon::scoped_attrib saved(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    for (auto& [character, glyph] : glyphMap)
        makeGlyphList(glyph);
}

void Font::makeGlyphList(Glyph& glyph) const {
    if (glyph.displayList != 0 || glyph.rendered == nullptr)
        return;
    const RenderedGlyph& rendered = *glyph.rendered;
    const uint32_t character = rendered.character;
    if (!rendered.rgba.empty() && !glyph.texture) {
        pylonTextureInternalFormat internalFormat;
        pylonTextureExternalFormat externalFormat;
        ErrorValue selected = internalFormat.select(4, 8);
        if (selected.isError)
            throw selected;
        selected = externalFormat.select(4, 8);
        if (selected.isError)
            throw selected;
        pylon::Texture texture(gpu_);
        ErrorValue created = texture.create(rendered.width, rendered.height, internalFormat, externalFormat,
                                            GL_TEXTURE_RECTANGLE, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                            GL_CLAMP_TO_EDGE);
        if (created.isError)
            throw created.append("Creating character '%c' for font failed.", static_cast<int>(character & 0xFF));
        texture.copyFromMemory(rendered.rgba.data());
        glyph.texture = texture;
    }

    const uint32_t list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    if (glyph.texture) {
        const auto down = static_cast<float>(glyph.down);
        // The bitmap's top row (texel row 0) at the top. Texturing is switched on once per
        // string by renderText, not per glyph, which keeps a string's draws in one state.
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

bool Font::prepareAtlasText(const std::string& text) {
    if (!atlasUsable_)
        return false;
    bool placed = true;
    font::forEachCodePoint(text.data(), text.size(), [&](int32_t cp) {
        const Glyph* found = glyph(cp);
        if (found != nullptr && found->atlasX < 0 && found->width > 0)
            placed = false;
    });
    if (!placed)
        return false;
    if (unsent_.empty())
        return true;
    int32_t needed = atlasRows_;
    for (int32_t cp : unsent_) {
        const Glyph& g = glyphMap.at(cp);
        needed = std::max(needed, g.atlasY + g.height);
    }
    if (needed > atlasRows_) {
        // A larger texture, clear (white, no coverage, as between the glyphs), into which every
        // glyph met so far goes again.
        const int32_t rows = std::max({needed, 2 * atlasRows_, font::kFirstAtlasRows});
        std::vector<uint8_t> clearTexels(static_cast<size_t>(font::kAtlasWidth) * static_cast<size_t>(rows) * 4, 0);
        for (size_t i = 0; i < clearTexels.size(); i += 4)
            clearTexels[i] = clearTexels[i + 1] = clearTexels[i + 2] = 255;
        pylonTextureInternalFormat internalFormat;
        pylonTextureExternalFormat externalFormat;
        pylon::Texture atlas(gpu_);
        if (internalFormat.select(4, 8).isError || externalFormat.select(4, 8).isError ||
            atlas.create(font::kAtlasWidth, rows, internalFormat, externalFormat, GL_TEXTURE_RECTANGLE, GL_LINEAR,
                         GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                .isError ||
            atlas.copyFromMemory(clearTexels.data()).isError) {
            // Without an atlas, drawing keeps to the glyph lists.
            atlasUsable_ = false;
            atlas_ = pylon::Texture(gpu_);
            atlasRows_ = 0;
            unsent_.clear();
            return false;
        }
        atlas_ = atlas;
        atlasRows_ = rows;
        unsent_.clear();
        for (const auto& [character, g] : glyphMap)
            if (g.atlasX >= 0)
                unsent_.push_back(character);
    }
    {
        pylon::scoped_bind bound(&atlas_, 0);
        font::TightUnpack tight;
        const pylonTextureExternalFormat& external = atlas_.getExternalFormat();
        for (int32_t cp : unsent_) {
            const Glyph& g = glyphMap.at(cp);
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, g.atlasX, g.atlasY, g.width, g.height, external.getFormat(),
                            external.getType(), g.rendered->rgba.data());
        }
    }
    unsent_.clear();
    return true;
}

int32_t Font::advance(int32_t codePoint) const {
    const Glyph* found = glyph(codePoint);
    return found != nullptr ? static_cast<int32_t>(std::ceil(found->advance)) : 0;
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
        if (const Glyph* found = glyph(cp)) {
            previous = cp;
            hasPrevious = true;
            width += std::ceil(found->advance);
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
    if (text.empty())
        return;
    // The attributes are saved before the atlas takes the text's new glyphs (which binds).
    pylon::scoped_attrib enabled(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    if (angle != 0.0 || !prepareAtlasText(text)) {
        drawText(x, y + 1, text, 0, 0, 0, angle);
        drawText(x, y, text, red, green, blue, angle);
        return;
    }
    // Both passes under one attribute push and one bind: the same matrices, colours and
    // quads in the same order as two drawText calls.
    pylon::scoped_color savedColor;
    GLfloat current[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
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
    const bool batched = angle == 0.0 && prepareAtlasText(text);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_RECTANGLE);
    if (batched)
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
    // The glyphs' textures and lists are made before any is called.
    font::forEachCodePoint(text.data(), text.size(), [&](int32_t cp) {
        if (glyph(cp) != nullptr)
            makeGlyphList(glyphMap.at(cp));
    });
    glEnable(GL_TEXTURE_RECTANGLE);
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
