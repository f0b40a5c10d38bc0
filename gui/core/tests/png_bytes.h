// PNG files written by libpng into memory, for the decoder tests: any colour type, bit
// depth, palette, transparency chunk and interlacing.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace fixtures {

struct PngSpec {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    // Packed rows as libpng takes them, top row first (16-bit samples big-endian).
    std::vector<uint8_t> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;  // alpha per palette entry (tRNS)
};

namespace detail {

inline void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void flushNothing(png_structp) {}

// libpng's long jump lands here only; nothing in it needs a destructor.
inline bool writeInto(png_structp png, png_infop info, const PngSpec& spec,
                      std::vector<uint8_t>* out, png_bytep* rowPointers) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
                 static_cast<png_uint_32>(spec.height), spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(),
                     static_cast<int>(spec.transparency.size()), nullptr);
    png_set_rows(png, info, rowPointers);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace detail

inline std::vector<uint8_t> encodePng(const PngSpec& spec) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng write structures");
    }
    const size_t rowBytes = spec.rows.size() / static_cast<size_t>(spec.height);
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < spec.height; ++y)
        rowPointers.push_back(const_cast<png_bytep>(spec.rows.data()) + y * rowBytes);
    std::vector<uint8_t> out;
    const bool written = detail::writeInto(png, info, spec, &out, rowPointers.data());
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw std::runtime_error("libpng could not write the test image");
    return out;
}

}  // namespace fixtures
