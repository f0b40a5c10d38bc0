// The built-in artwork and the table of the 246 built-in resources, as the build-time
// generator sees them: one row per name, in registration order. An image row says how its
// PNG file is drawn (size, pixel layout, interlacing, shape, cells side by side, tint); a
// font row names the face file and the point size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace artwork {

enum class Kind { Png, Font };
enum class Pixels { Rgba8, Rgb8, Rgba16 };
enum class Face { None, Regular, Semibold, Italic };
// What each cell of an image shows; cells are equal slices side by side (widget states).
enum class Shape {
    None, Frame, Button, Disc, Check, Cross, Triangle, Ring, ArrowUp, ArrowLeft, ArrowRight,
    ArrowDown, Bar, Ramp, Wheel, Logo, Header, Divider, Shadow, Pointer, Folder, Document, Tooltip,
    // Sheets whose pieces the widgets cut out by fixed source rectangles.
    ScrollbarSheet, SliderSheet, TabSheet,
    // A one-pixel border around a clear middle, drawn over what it frames.
    Outline,
    // A progress bar's two looks stacked: the empty track above, the filled one below.
    ProgressStrip,
    // A strip of film, wider than high: perforated edges around a frame in the tint, so that
    // a tree row shows a clip's kind at its own row height.
    Clip,
    // A page torn across, its halves apart, with a crack in the tint: a sequence with gaps.
    TornDocument
};

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct Row {
    const char* name;
    Kind kind;
    int width;
    int height;
    Pixels pixels;
    bool interlaced;
    Shape shape;
    int cells;
    Rgb tint;
    Face face;
    const char* parameter;     // a font's point size
    const char* sourceHeader;  // informational, carried into the resource table
};

extern const Row rows[];
extern const size_t rowCount;

// The image row drawn and encoded as a complete PNG file. Throws std::runtime_error when
// libpng fails.
std::vector<uint8_t> drawPng(const Row& row);

}  // namespace artwork
