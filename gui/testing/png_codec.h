// PNG in memory: the encoder of screenshots (RGBA, 8 bits, no interlacing, fast
// compression) and a decoder back to RGBA rows, used to compare screenshots by pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace Gui {

// Encodes width x height RGBA pixels (rows top-down, 4 bytes a pixel) into a complete PNG
// file in out. On a libpng failure prints "png_create_write_struct() failed",
// "png_create_info_struct() failed" or "setjmp(png_jmpbuf(p)) failed" on standard output and
// returns false with out empty.
bool encodePng(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& out);

// The same with a zlib compression level (0 to 9) and libpng's filter search; encodePng
// uses level 1 with one filter for speed. Lets tests make two different encodings of the
// same pixels.
bool encodePngAtLevel(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& out,
                      int compressionLevel);

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height * 4 bytes, rows top-down
};

// Decodes PNG bytes (outside input) to RGBA. Nothing for bytes that are not a PNG file or
// whose size is over 16384 pixels on a side.
std::optional<DecodedPng> decodePng(const unsigned char* data, std::size_t size);

// The width and height that PNG bytes state, read from their header without decoding a
// pixel; nothing for bytes that are not a PNG file.
std::optional<std::pair<int, int>> pngSize(const unsigned char* data, std::size_t size);

}  // namespace Gui
