#include "gui/testing/png_codec.h"

#include "foundation/checked_math.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <zlib.h>

namespace Gui {
namespace {

// Screenshots are window-sized; this bounds a decoded picture at 1 GiB of RGBA.
constexpr png_uint_32 kMaxDecodedSide = 16384;

void appendChunk(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        // No C++ exception may cross libpng's C frames.
        png_error(png, "out of memory");
    }
}

// The one encoder behind both entry points. filters and strategy are libpng's filter mask
// and zlib's strategy.
bool encodeRgba(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& out,
                int compressionLevel, int filters, int strategy) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        std::printf("png_create_write_struct() failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::printf("png_create_info_struct() failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows;
    const std::optional<std::size_t> rowBytes = foundation::checkedMul<std::size_t>(width > 0 ? width : 0, 4);
    bool ok = pixels != nullptr && width > 0 && height > 0 && rowBytes.has_value();
    if (ok) {
        rows.resize(static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = const_cast<png_bytep>(pixels) + i * *rowBytes;
    }
    // Everything with a destructor exists before setjmp, so a long jump skips none.
    if (setjmp(png_jmpbuf(png))) {
        std::printf("setjmp(png_jmpbuf(p)) failed\n");
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    if (!ok) png_error(png, "no pixels");
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, compressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_strategy(png, strategy);
    png_set_rows(png, info, rows.data());
    png_set_write_fn(png, &out, appendChunk, nullptr);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodePngAtLevel(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& out,
                      int compressionLevel) {
    return encodeRgba(pixels, width, height, out, compressionLevel, PNG_ALL_FILTERS, Z_FILTERED);
}

bool encodePng(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& out) {
    // One filter for every row (no search) and run-length matching at level 1: a noisy
    // full-window frame takes tens of milliseconds instead of a second, and flat GUI frames
    // stay about as small as at the default level.
    return encodeRgba(pixels, width, height, out, 1, PNG_FILTER_UP, Z_RLE);
}

std::optional<std::pair<int, int>> pngSize(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size == 0) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
    png_image_free(&image);
    if (image.width > INT32_MAX || image.height > INT32_MAX) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(image.width), static_cast<int>(image.height));
}

std::optional<DecodedPng> decodePng(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size == 0) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > kMaxDecodedSide || image.height > kMaxDecodedSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    const std::optional<std::size_t> bytes =
        foundation::checkedMul<std::size_t>(std::size_t{image.width} * image.height, 4);
    if (!bytes) {
        png_image_free(&image);
        return std::nullopt;
    }
    DecodedPng decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rgba.resize(*bytes);
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}

}  // namespace Gui
