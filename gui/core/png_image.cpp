// PNG decoding through libpng's memory reader, and drawing with the fixed pipeline.
#include "gui/core/png_image.h"

#include "foundation/checked_math.h"
#include "gpu/gl_error.h"
#include "gpu/pixel_format.h"
#include "gpu/scoped_guards.h"
#include "platform/system_error.h"

#include <GL/glew.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Gui {

namespace {

// The bytes libpng reads from, reached through its io pointer; position counts the bytes already
// delivered and never passes size, because readFromMemory refuses any request beyond it.
struct MemoryReader {
    const uint8_t* data;
    int32_t size;
    int32_t position;
};

// Refuses any request beyond the end of the data: libpng's error then ends the decode.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Since position never exceeds size, left is the number of bytes not yet delivered: with size
    // 100 and position 92, a request for 16 bytes raises the libpng error while a request for 8 is
    // served.
    const auto left = static_cast<png_size_t>(reader->size - reader->position);
    if (length > left)
        png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, length);
    // The cast cannot overflow because length is at most left, which is at most size, an int32_t.
    reader->position += static_cast<int32_t>(length);
}

// Errors go straight to the long jump (libpng's default handler would print them first);
// warnings are dropped.
void jumpOnError(png_structp png, png_const_charp) {
    // Jumps to the setjmp in readWholeImage, which then returns false; the handler must not return
    // to libpng.
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The only function with a long-jump target: it holds nothing that needs a destructor, so
// a libpng error may jump back into it from any depth of the read.
bool readWholeImage(png_structp png, png_infop info, MemoryReader* reader) {
    // setjmp returns 0 on the direct call and non-zero when jumpOnError jumps back, so the false
    // return covers every libpng error raised during the setup and the read below.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, reader, readFromMemory);
    // No signature bytes were consumed beforehand, so libpng checks the signature itself from the
    // first bytes of the data.
    png_set_sig_bytes(png, 0);
    // Over-large images are refused while the header is read, before any row exists.
    png_set_user_limits(png, Png::maxSide, Png::maxSide);
    // STRIP_16 reduces 16-bit samples to 8, PACKING widens 1, 2 and 4-bit samples to bytes, and
    // EXPAND turns palette images into RGB and transparency chunks into alpha; greyscale stays
    // grey. png_read_png decodes every row into memory held by the structures, which png_get_rows
    // returns later.
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND,
                 nullptr);
    return true;
}

// Owns the libpng read and info structures, so every throw in loadFromMemory frees them. destroy
// frees them early and nulls both pointers, so the destructor then does nothing.
class ReadStructures {
public:
    ~ReadStructures() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    // Also frees the decoded rows, which belong to the structures after png_read_png.
    void destroy() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// unique_ptr's deleter, so every throw in load closes the file; it is called only for a non-null
// FILE.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The GL attribute groups draw's guard covers: the blend enable and blend function draw changes
// are colour-buffer state, and the current colour is current state.
constexpr uint32_t colorAndCurrentBits = GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT;

}  // namespace

// The Object base is built before the members, so gpu_ already holds the parent's GPU when the
// texture member is made with it; layer -1 puts the image among the unlayered children in the
// order added.
Png::Png(Object* parent) : Object(parent, -1), image(gpu_) {
    name_ = "Png";
}

// Only the texture is assigned; the Object state (parent, geometry, signals) and fileName_ stay as
// they were.
Png& Png::operator=(const Png& other) {
    if (this != &other)
        image = other.image;
    return *this;
}

Png::~Png() = default;

bool Png::isValid() const {
    return image.isValid();
}

int32_t Png::width() const {
    return image.getWidth();
}

int32_t Png::height() const {
    return image.getHeight();
}

pylon::Texture Png::texture() const {
    return image;
}

std::string Png::fileName() const {
    return fileName_;
}

void Png::setFileName(std::string fileName) {
    fileName_ = std::move(fileName);
}

void Png::load(const std::string& path, bool keepTopDown) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw ErrorValue("Could not load Png '%s': %s", path.c_str(),
                         platform::lastSystemErrorText().c_str());
    // fstat on the open descriptor gives the size of the file actually opened.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0) {
        // errno is saved before the file is closed, because closing may change it.
        const int error = errno;
        file.reset();
        throw ErrorValue("Could not stat Png '%s': %s", path.c_str(),
                         platform::systemErrorText(error).c_str());
    }
    // The limit is checked before the buffer is allocated, so an over-large file never gets one;
    // EFBIG only supplies the message text.
    if (info.st_size > maxFileSize)
        throw ErrorValue("Could not load Png '%s': %s", path.c_str(),
                         platform::systemErrorText(EFBIG).c_str());
    const auto size = static_cast<size_t>(info.st_size);
    std::vector<uint8_t> bytes(size);
    // Cleared so that a read that falls short without a system error, or an empty file (fread is
    // never called), leaves errno at 0 and reports "unexpected end of file".
    errno = 0;
    // One read must deliver the whole file; an empty file delivers nothing.
    if (size == 0 || std::fread(bytes.data(), size, 1, file.get()) != 1) {
        const int error = errno;
        throw ErrorValue("Could not load Png '%s': %s", path.c_str(),
                         error != 0 ? platform::systemErrorText(error).c_str()
                                    : "unexpected end of file");
    }
    file.reset();
    // The size fits in int32_t because it is at most maxFileSize, 268435456 bytes.
    loadFromMemory(bytes.data(), static_cast<int32_t>(size), keepTopDown);
}

void Png::loadFromMemory(const uint8_t* data, int32_t size, bool keepTopDown) {
    ReadStructures read;
    // The error and warning handlers are installed at creation. A null result means libpng could
    // not set up, and the version string this code was built against is printed before the throw.
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    if (read.png == nullptr) {
        std::printf("%s\n", PNG_LIBPNG_VER_STRING);
        throw ErrorValue("Error creating png internals.");
    }
    read.info = png_create_info_struct(read.png);
    if (read.info == nullptr)
        throw ErrorValue("Allocating memory failed.");

    // A negative size or null data is read as zero bytes, so the first read request fails inside
    // readFromMemory and the decode ends with "Error reading file content." instead of reading
    // through the pointer.
    MemoryReader reader{data, size < 0 ? 0 : size, 0};
    if (data == nullptr)
        reader.size = 0;
    if (!readWholeImage(read.png, read.info, &reader))
        throw ErrorValue("Error reading file content.");

    // png_read_png updates the info with the transformed layout, so the colour type is checked
    // after expansion: a palette image reports RGB here.
    const png_uint_32 imageWidth = png_get_image_width(read.png, read.info);
    const png_uint_32 imageHeight = png_get_image_height(read.png, read.info);
    const int colorType = png_get_color_type(read.png, read.info);
    if (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGBA)
        throw ErrorValue("Unsupported color format.");
    // After STRIP_16 every sample is one byte, so bytes per pixel equal the number of planes.
    const uint32_t planes = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    // The checked products are empty on overflow. For example, width 1000 in RGBA gives 4000 row
    // bytes, and height 500 gives a total of 2000000.
    const auto rowBytes = foundation::checkedMul<size_t>(imageWidth, planes);
    const auto total = rowBytes ? foundation::checkedMul<size_t>(*rowBytes, imageHeight)
                                : std::nullopt;
    png_bytepp rows = png_get_rows(read.png, read.info);
    // libpng's own row size must equal width times planes, so every memcpy below copies exactly
    // one whole row; the side checks repeat the user limits set before the read.
    if (!total || rows == nullptr || png_get_rowbytes(read.png, read.info) != *rowBytes ||
        imageWidth > maxSide || imageHeight > maxSide)
        throw ErrorValue("Error reading file content.");

    pylonTextureInternalFormat internalFormat;
    pylonTextureExternalFormat externalFormat;
    {
        // The one buffer of the image: libpng's rows are released before it is filled into
        // the texture.
        std::vector<uint8_t> pixels(*total);
        // The destination row is always imageHeight - 1 - i. For height 3 without keepTopDown,
        // file rows 0, 1, 2 land in buffer rows 2, 1, 0, so the file's top row is stored last;
        // with keepTopDown, source and destination match and the file order stays.
        for (png_uint_32 i = 0; i < imageHeight; ++i) {
            const png_uint_32 source = keepTopDown ? imageHeight - 1 - i : i;
            std::memcpy(&pixels[(imageHeight - 1 - i) * *rowBytes], rows[source], *rowBytes);
        }
        // rows points into the freed structures after this line, and nothing reads it again.
        read.destroy();

        // Whatever the file's planes, the texture stores four 8-bit channels; the external format
        // tells the upload whether the buffer holds 3 or 4 bytes per pixel.
        ErrorValue selected = internalFormat.select(4, 8);
        if (selected.isError)
            throw selected;
        selected = externalFormat.select(planes, 8);
        if (selected.isError)
            throw selected;

        // A rectangle texture takes texel coordinates rather than 0..1, which is why the region
        // drawing passes pixel positions to glTexCoord2i. Filtering is linear when minifying,
        // nearest when magnifying, and both axes clamp to the edge.
        image = pylon::Texture(gpu_);
        ErrorValue created = image.create(static_cast<int32_t>(imageWidth),
                                          static_cast<int32_t>(imageHeight), internalFormat,
                                          externalFormat, GL_TEXTURE_RECTANGLE, GL_LINEAR,
                                          GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        if (created.isError)
            throw created.append("Creating texture for png failed.");
        // The upload reads the buffer, so it has to happen inside the block while pixels still
        // exists.
        image.copyFromMemory(pixels.data());
    }
    // Any GL error left behind by the creation or the upload becomes a failure of the load.
    pylon::checkGlError();
}

// Blending with straight alpha is switched on only inside the colour and current-state guard, and
// the image is drawn at the current model-view origin.
void Png::draw() {
    pylon::scoped_attrib saved(colorAndCurrentBits);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    image.render(0, 0, 0, 0);
}

void Png::drawAt(int32_t x, int32_t y) {
    // The matrix guard limits the translation to this call.
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    draw();
}

void Png::drawRotated(int32_t x, int32_t y, float angle) {
    // Switches both filters of the texture to linear so that edges at an angle are smoothed. This
    // is state of the texture object, so it persists after the call and later magnified draws are
    // linear too.
    if (image.isValid()) {
        pylon::scoped_bind bound(&image, 0);
        glTexParameteri(static_cast<GLenum>(image.getTarget()), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(static_cast<GLenum>(image.getTarget()), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Rotates about the image's centre: translate to the centre, rotate about z in degrees, then
    // translate back. A 64 x 32 image at (10, 10) turns about (42, 26). With y growing downwards,
    // a positive angle turns clockwise on screen.
    const int32_t halfWidth = width() / 2;
    const int32_t halfHeight = height() / 2;
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x + halfWidth), static_cast<float>(y + halfHeight), 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glTranslatef(static_cast<float>(-halfWidth), static_cast<float>(-halfHeight), 0.0f);
    draw();
}

// Maps the source rectangle onto a w x h quad at the origin. Rows are stored bottom-up, so an
// image row sy sits at texture y = height - sy: with height 100, sy 10 and sh 20, t runs from 90
// at the quad's top to 70 at its bottom.
void Png::drawRegionScaled(int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (!image.isValid())
        return;
    const int32_t textureHeight = height();
    pylon::scoped_bind bound(&image, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2i(sx + sw, textureHeight - sy);
    glVertex2i(w, 0);
    glTexCoord2i(sx, textureHeight - sy);
    glVertex2i(0, 0);
    glTexCoord2i(sx, textureHeight - sy - sh);
    glVertex2i(0, h);
    glTexCoord2i(sx + sw, textureHeight - sy - sh);
    glVertex2i(w, h);
    glEnd();
}

// Copies the region one to one at the current origin.
void Png::drawRegion(int32_t sx, int32_t sy, int32_t w, int32_t h) {
    drawRegionScaled(w, h, sx, sy, w, h);
}

void Png::drawRegionAt(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    drawRegionScaled(w, h, sx, sy, w, h);
}

void Png::drawNineSlice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, int32_t left, int32_t right, int32_t top,
                        int32_t bottom) {
    pylon::scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    // With no positive border there is nothing to slice, so the source is stretched whole over the
    // frame.
    if (left <= 0 && right <= 0 && top <= 0 && bottom <= 0) {
        drawRegionScaled(w, h, sx, sy, sw, sh);
        return;
    }
    if (!image.isValid())
        return;
    // The middle piece's sizes are the frame, and likewise the source, minus both borders: w 100,
    // sw 30, left = right = 8 gives mw 84 and msw 14. rx and by are where the right column and
    // bottom row begin in the source.
    const int32_t mw = w - left - right;
    const int32_t msw = sw - left - right;
    const int32_t mh = h - top - bottom;
    const int32_t msh = sh - top - bottom;
    const int32_t rx = sx + sw - right;
    const int32_t by = sy + sh - bottom;
    const int32_t textureHeight = height();
    // The nine pieces in one bind and one primitive batch, each as drawRegionScaled would
    // draw it at its place.
    auto piece = [textureHeight](int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t px, int32_t py,
                                 int32_t pw, int32_t ph) {
        glTexCoord2i(px + pw, textureHeight - py);
        glVertex2i(dx + dw, dy);
        glTexCoord2i(px, textureHeight - py);
        glVertex2i(dx, dy);
        glTexCoord2i(px, textureHeight - py - ph);
        glVertex2i(dx, dy + dh);
        glTexCoord2i(px + pw, textureHeight - py - ph);
        glVertex2i(dx + dw, dy + dh);
    };
    pylon::scoped_bind bound(&image, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    // Three rows (top, middle, bottom), each drawn left, middle, right; the corners keep their
    // source size.
    piece(0, 0, left, top, sx, sy, left, top);
    piece(left, 0, mw, top, sx + left, sy, msw, top);
    piece(w - right, 0, right, top, rx, sy, right, top);
    piece(0, top, left, mh, sx, sy + top, left, msh);
    piece(left, top, mw, mh, sx + left, sy + top, msw, msh);
    piece(w - right, top, right, mh, rx, sy + top, right, msh);
    piece(0, h - bottom, left, bottom, sx, by, left, bottom);
    piece(left, h - bottom, mw, bottom, sx + left, by, msw, bottom);
    piece(w - right, h - bottom, right, bottom, rx, by, right, bottom);
    glEnd();
}

}  // namespace Gui
