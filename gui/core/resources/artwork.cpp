// Drawing the built-in images: flat greys, the highlight blue, frames, arrows and simple
// icon shapes on a float canvas with 4 x 4 supersampled edges, encoded with libpng.
#include "gui/core/resources/artwork.h"

#include <string_view>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <functional>
#include <stdexcept>

namespace artwork {

namespace {

// The blue used for pressed looks, check marks, radio dots, the selected tab's edge and the
// header's bottom line.
constexpr Rgb highlight{0, 151, 242};
constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

struct Colour {
    float r, g, b;
};

// Scales each channel and caps it at 1, so a scale above 1 lightens without overflowing. With
// scale 1.3, a channel of 100 gives 130/255, about 0.51, while 220 would give 286/255 and is
// capped at 1.0.
Colour colour(Rgb c, float scale = 1.0f) {
    return {std::min(1.0f, c.red / 255.0f * scale), std::min(1.0f, c.green / 255.0f * scale),
            std::min(1.0f, c.blue / 255.0f * scale)};
}

using Inside = std::function<bool(float x, float y)>;

// Straight (not premultiplied) RGBA in 0..1, painted source-over.
class Canvas {
public:
    // Four floats per pixel, rows from top to bottom; every pixel starts transparent with all
    // channels zero.
    Canvas(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4, 0.0f) {}

    // Source-over for straight alpha: the result's alpha is a + dst * (1 - a), and each colour is
    // the weighted sum of both contributions divided by it. Red at alpha 0.5 over opaque white
    // gives out 1, keep 0.5, so r = 1 and g = b = 0.5. Points off the canvas and non-positive
    // alpha are ignored.
    void paint(int x, int y, Colour c, float alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f)
            return;
        float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        const float out = alpha + p[3] * (1.0f - alpha);
        if (out <= 0.0f)
            return;
        const float keep = p[3] * (1.0f - alpha);
        p[0] = (c.r * alpha + p[0] * keep) / out;
        p[1] = (c.g * alpha + p[1] * keep) / out;
        p[2] = (c.b * alpha + p[2] * keep) / out;
        p[3] = out;
    }

    // Covers the pixels of the box whose sub-samples fall inside the shape.
    void fill(float x0, float y0, float x1, float y1, Colour c, float alpha, const Inside& inside) {
        // The box is widened to whole pixels and cut to the canvas, so shapes partly outside it
        // are drawn in part.
        const int left = std::max(0, static_cast<int>(std::floor(x0)));
        const int top = std::max(0, static_cast<int>(std::floor(y0)));
        const int right = std::min(width, static_cast<int>(std::ceil(x1)));
        const int bottom = std::min(height, static_cast<int>(std::ceil(y1)));
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                // Sixteen samples at the centres of a 4 x 4 grid; the hit count scales alpha, so a
                // shape covering the left half of a pixel gives 8 hits and half the alpha.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
                paint(x, y, c, alpha * hits / 16.0f);
            }
        }
    }

    void rect(float x, float y, float w, float h, Colour c, float alpha = 1.0f) {
        // Half-open in both axes, so rect(x, 0, w, 1) covers exactly the samples of row 0.
        fill(x, y, x + w, y + h, c, alpha, [=](float px, float py) {
            return px >= x && px < x + w && py >= y && py < y + h;
        });
    }

    void roundRect(float x, float y, float w, float h, float radius, Colour c, float alpha = 1.0f) {
        fill(x, y, x + w, y + h, c, alpha, [=](float px, float py) {
            // Takes the nearest point of the rectangle inset by the radius. Along the straight
            // edges that point is at distance 0, so only the corners test against the radius and
            // become quarter circles.
            const float cx = std::clamp(px, x + radius, x + w - radius);
            const float cy = std::clamp(py, y + radius, y + h - radius);
            return px >= x && px < x + w && py >= y && py < y + h &&
                   (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
        });
    }

    void disc(float cx, float cy, float radius, Colour c, float alpha = 1.0f) {
        fill(cx - radius, cy - radius, cx + radius, cy + radius, c, alpha, [=](float px, float py) {
            return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
        });
    }

    void ring(float cx, float cy, float radius, float thickness, Colour c) {
        fill(cx - radius, cy - radius, cx + radius, cy + radius, c, 1.0f, [=](float px, float py) {
            // Inside when the distance from the centre lies within the last thickness pixels of
            // the radius.
            const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
            return d <= radius && d >= radius - thickness;
        });
    }

    void triangle(float ax, float ay, float bx, float by, float qx, float qy, Colour c) {
        // The signed area of the edge against the point. A point is inside when all three signs
        // agree, so either winding works and points on an edge count.
        auto edge = [](float x0, float y0, float x1, float y1, float px, float py) {
            return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
        };
        fill(std::min({ax, bx, qx}), std::min({ay, by, qy}), std::max({ax, bx, qx}), std::max({ay, by, qy}), c, 1.0f,
             [=](float px, float py) {
                 const float e0 = edge(ax, ay, bx, by, px, py);
                 const float e1 = edge(bx, by, qx, qy, px, py);
                 const float e2 = edge(qx, qy, ax, ay, px, py);
                 return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
             });
    }

    void line(float x0, float y0, float x1, float y1, float thickness, Colour c) {
        const float half = thickness / 2.0f;
        fill(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half, c,
             1.0f, [=](float px, float py) {
                 const float dx = x1 - x0;
                 const float dy = y1 - y0;
                 const float length = dx * dx + dy * dy;
                 // The projection onto the segment is clamped to 0..1, which rounds both ends into
                 // a capsule; a zero-length segment becomes a disc at its start.
                 const float t = length > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length, 0.0f, 1.0f) : 0.0f;
                 const float ex = x0 + t * dx - px;
                 const float ey = y0 + t * dy - py;
                 return ex * ex + ey * ey <= half * half;
             });
    }

    int width;
    int height;
    std::vector<float> pixels;
};

// The look of a widget state: normal, hovered, pressed (highlight), disabled.
Colour stateFill(Rgb tint, int state) {
    // State 0 keeps the tint, 1 lightens it by 1.3, 2 uses the highlight blue, and 3 darkens it to
    // 0.6; state % 4 keeps larger states in the table.
    static const float scales[] = {1.0f, 1.3f, 1.0f, 0.6f};
    return state == 2 ? colour(highlight) : colour(tint, scales[state % 4]);
}

// Draws one cell of width w starting at x, over the whole canvas height. The sheet shapes ignore x
// and draw at fixed positions from the canvas's left edge.
void drawCell(Canvas& canvas, const Row& row, float x, float w, int state) {
    const float h = static_cast<float>(canvas.height);
    const float cx = x + w / 2.0f;
    const float cy = h / 2.0f;
    const float small = std::min(w, h);
    const Colour tint = colour(row.tint);
    const Colour border = colour(row.tint, 0.5f);
    switch (row.shape) {
    case Shape::None:
        break;
    case Shape::Frame:
    case Shape::Button:
    case Shape::Tooltip: {
        // At most 3 pixels, and a quarter of the smaller side for small cells: an 8-pixel cell
        // gets 2.
        const float radius = std::min(3.0f, small / 4.0f);
        // A tooltip leaves 5 rows below its box for the pointer triangle, which reaches down to
        // the bottom row.
        const float bottom = row.shape == Shape::Tooltip ? h - 5.0f : h;
        // The border colour fills the whole shape and the fill is drawn inset by one pixel,
        // leaving a 1-pixel border; a pressed cell gets a darker blue border.
        canvas.roundRect(x, 0, w, bottom, radius, state == 2 ? colour(highlight, 0.7f) : border);
        canvas.roundRect(x + 1, 1, w - 2, bottom - 2, std::max(0.0f, radius - 1), stateFill(row.tint, state));
        if (row.shape == Shape::Tooltip)
            canvas.triangle(cx - 5, bottom - 1, cx + 5, bottom - 1, cx, h, border);
        if (row.shape == Shape::Button)
            canvas.disc(cx, cy, small / 5.0f, state == 3 ? colour(row.tint, 0.8f) : colour(white));
        break;
    }
    case Shape::Outline:
        // The sides span rows 1 to h - 2, so the corner pixels are painted only once.
        canvas.rect(x, 0, w, 1, tint);
        canvas.rect(x, h - 1, w, 1, tint);
        canvas.rect(x, 1, 1, h - 2, tint);
        canvas.rect(x + w - 1, 1, 1, h - 2, tint);
        break;
    case Shape::Disc:
        canvas.disc(cx, cy, small / 2.0f - 0.5f, border);
        canvas.disc(cx, cy, small / 2.0f - 1.5f, stateFill(row.tint, state));
        // Odd looks (1 and 3) add the highlight dot: a two-cell radio strip gets it in its first
        // cell only.
        if (state % 2 == 1)
            canvas.disc(cx, cy, small / 5.0f, colour(highlight));
        break;
    case Shape::Check:
        canvas.roundRect(cx - small / 2 + 1, cy - small / 2 + 1, small - 2, small - 2, 2, border);
        canvas.roundRect(cx - small / 2 + 2, cy - small / 2 + 2, small - 4, small - 4, 1, colour(row.tint, 1.4f));
        // The check is two 2-pixel strokes around the centre: for small 12, from (-3, 0) down to
        // (-1, 2.4), then up to (3, -3).
        if (state % 2 == 1) {
            canvas.line(cx - small / 4, cy, cx - small / 12, cy + small / 5, 2.0f, colour(highlight));
            canvas.line(cx - small / 12, cy + small / 5, cx + small / 4, cy - small / 4, 2.0f, colour(highlight));
        }
        break;
    case Shape::Cross:
        canvas.line(cx - small / 3, cy - small / 3, cx + small / 3, cy + small / 3, std::max(1.5f, small / 8), tint);
        canvas.line(cx - small / 3, cy + small / 3, cx + small / 3, cy - small / 3, std::max(1.5f, small / 8), tint);
        break;
    case Shape::Triangle:
        canvas.triangle(cx, 0.5f, x + 0.5f, h - 0.5f, x + w - 0.5f, h - 0.5f, tint);
        // The exclamation mark under the apex: a bar from 35% to 65% of the height and a dot from
        // 72% to 84%.
        canvas.rect(cx - small / 16 - 0.5f, h * 0.35f, small / 8 + 1, h * 0.3f, colour(black));
        canvas.rect(cx - small / 16 - 0.5f, h * 0.72f, small / 8 + 1, h * 0.12f, colour(black));
        break;
    case Shape::Ring:
        // The thickness never drops below 1.5 pixels, so small rings stay visible.
        canvas.ring(cx, cy, small / 2.0f - 0.5f, std::max(1.5f, small / 8), tint);
        break;
    case Shape::ArrowUp:
        canvas.triangle(cx, cy - small / 4, cx - small / 3, cy + small / 6, cx + small / 3, cy + small / 6, tint);
        break;
    case Shape::ArrowDown:
        canvas.triangle(cx, cy + small / 4, cx - small / 3, cy - small / 6, cx + small / 3, cy - small / 6,
                        state == 1 ? colour(highlight) : tint);
        break;
    case Shape::ArrowLeft:
        canvas.triangle(cx - small / 4, cy, cx + small / 6, cy - small / 3, cx + small / 6, cy + small / 3, tint);
        break;
    case Shape::ArrowRight:
        canvas.triangle(cx + small / 4, cy, cx - small / 6, cy - small / 3, cx - small / 6, cy + small / 3, tint);
        break;
    case Shape::ScrollbarSheet: {
        // Top row: the track (stretched along x). Bottom row: the thumb's start cap (0-3),
        // middle (5-66), end cap (66-70) and grip (71-83).
        canvas.rect(0, 0, w, 15, colour(row.tint, 0.3f));
        canvas.rect(0, 1, w, 13, colour(row.tint, 0.45f));
        canvas.roundRect(0, 15, 4 + 2, 15, 2.5f, colour(row.tint, 0.9f));
        canvas.rect(1, 16, 5, 13, colour(row.tint, 1.3f));
        canvas.rect(5, 15, 62, 15, colour(row.tint, 0.9f));
        canvas.rect(5, 16, 62, 13, colour(row.tint, 1.3f));
        canvas.roundRect(64, 15, 7, 15, 2.5f, colour(row.tint, 0.9f));
        canvas.rect(64, 16, 6, 13, colour(row.tint, 1.3f));
        canvas.rect(71, 15, 13, 15, colour(row.tint, 0.9f));
        canvas.rect(71, 16, 13, 13, colour(row.tint, 1.3f));
        for (float line : {74.0f, 77.0f, 80.0f}) canvas.rect(line, 19, 1, 7, colour(row.tint, 1.9f));
        break;
    }
    case Shape::SliderSheet: {
        // Groove left cap (0-5), middle (6-15), right cap (w-18 .. w-13), all rows 0-7;
        // handle (w-12 .. w-1), a disc in its top rows (the slider draws it 3 pixels lower).
        const float right = w - 18;
        canvas.roundRect(1, 5, 8, 3, 1.5f, colour(row.tint, 0.35f));
        canvas.rect(6, 5, 10, 3, colour(row.tint, 0.35f));
        canvas.roundRect(right - 3, 5, 8, 3, 1.5f, colour(row.tint, 0.35f));
        canvas.rect(right - 3, 5, 3, 3, colour(row.tint, 0.35f));
        canvas.disc(w - 6, 4.0f, 4.0f, colour(white));
        canvas.disc(w - 6, 4.0f, 3.2f, colour(highlight));
        break;
    }
    case Shape::TabSheet: {
        // An unselected tab cell (0-9), a selected one (10-19), both 26 rows, and the page
        // frame below them (row 26 on).
        canvas.rect(0, 0, 10, 26, colour(row.tint, 0.4f));
        canvas.rect(0, 2, 10, 24, colour(row.tint, 0.55f));
        canvas.rect(10, 0, 10, 26, colour(row.tint, 0.4f));
        canvas.rect(10, 2, 10, 24, colour(row.tint, 0.75f));
        canvas.rect(10, 0, 10, 2, colour(highlight));
        // The page frame: a darker 1-pixel edge around a lighter interior, below the tab cells.
        canvas.rect(0, 26, w, h - 26, colour(row.tint, 0.4f));
        canvas.rect(1, 27, w - 2, h - 28, colour(row.tint, 0.62f));
        break;
    }
    case Shape::Bar:
        canvas.rect(x, 0, w, h, colour(row.tint, 0.4f));
        // Look 0 fills the whole inside dimly, and the other looks fill 60% of it in the full
        // tint: for w 50, the fill is 48 against 28.8 pixels wide.
        canvas.rect(x + 1, 1, state == 0 ? w - 2 : (w - 2) * 0.6f, h - 2, state == 0 ? colour(row.tint, 0.8f) : tint);
        break;
    case Shape::ProgressStrip: {
        // The top half is the empty track and the bottom half the filled one, each with a 1-pixel
        // darker edge.
        const float half = h / 2.0f;
        canvas.rect(x, 0, w, half, colour(row.tint, 0.25f));
        canvas.rect(x + 1, 1, w - 2, half - 2, colour(row.tint, 0.12f));
        canvas.rect(x, half, w, half, colour(row.tint, 0.5f));
        canvas.rect(x + 1, half + 1, w - 2, half - 2, tint);
        break;
    }
    case Shape::Ramp:
        for (int i = 0; i < static_cast<int>(w); ++i) {
            // Column i blends from a 0.2 grey at the left to the tint at the right: for w 11,
            // column 5 has t 0.5. max(1, ...) keeps a one-column ramp from dividing by zero.
            const float t = i / std::max(1.0f, w - 1);
            canvas.rect(x + i, 0, 1, h, {tint.r * t + 0.2f * (1 - t), tint.g * t + 0.2f * (1 - t), tint.b * t + 0.2f * (1 - t)});
        }
        break;
    case Shape::Wheel: {
        const float radius = small / 2.0f - 1.0f;
        // The white disc goes first for its smoothed rim; then every pixel whose centre lies
        // within the radius is painted opaque over it.
        canvas.fill(cx - radius, cy - radius, cx + radius, cy + radius, colour(white), 1.0f,
                    [=](float px, float py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius; });
        for (int y = static_cast<int>(cy - radius); y < static_cast<int>(cy + radius); ++y) {
            for (int i = static_cast<int>(cx - radius); i < static_cast<int>(cx + radius); ++i) {
                const float dx = i + 0.5f - cx;
                const float dy = y + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy) / radius;
                if (d > 1.0f)
                    continue;
                // atan2 divided by two pi plus 0.5 maps the angle to 0..1, and times 6 to the six
                // hue sectors. Each channel is 1 - d * clamp(min(k, 4 - k)), so the centre is
                // white and the rim fully saturated. At the left edge (hue 0), red's k is 5, which
                // gives 1, while green and blue give 1 - d: pure red at the rim.
                const float hue = (std::atan2(dy, dx) / 6.2831853f + 0.5f) * 6.0f;
                auto channel = [&](float offset) {
                    const float k = std::fmod(hue + offset, 6.0f);
                    return 1.0f - d * std::clamp(std::min(k, 4.0f - k), 0.0f, 1.0f);
                };
                // Look 1 halves every channel of the wheel.
                const float shade = state == 1 ? 0.5f : 1.0f;
                canvas.paint(i, y, {channel(5.0f) * shade, channel(3.0f) * shade, channel(1.0f) * shade}, 1.0f);
            }
        }
        break;
    }
    case Shape::Logo:
        canvas.roundRect(x + 1, 1, w - 2, h - 2, small / 6, tint);
        // Three white bars at 20%, 42% and 64% of the width, each 14% wide, starting at a quarter
        // of the height and 50%, 40% and 30% of it tall.
        for (int bar = 0; bar < 3; ++bar)
            canvas.rect(x + w * (0.2f + bar * 0.22f), h * 0.25f, w * 0.14f, h * (0.5f - bar * 0.1f), colour(white));
        break;
    case Shape::Header:
        for (int y = 0; y < canvas.height; ++y) {
            // A vertical gradient from 0.9 to 0.5 of the tint, top to bottom; max(1, ...) covers a
            // one-row canvas.
            const float t = static_cast<float>(y) / std::max(1, canvas.height - 1);
            canvas.rect(x, static_cast<float>(y), w, 1, colour(row.tint, 0.9f - 0.4f * t));
        }
        canvas.rect(x, h - 1, w, 1, colour(highlight));
        break;
    case Shape::Divider:
        canvas.rect(x, 0, w, h, colour(row.tint, 0.5f));
        // A lighter 1-pixel line down the centre of a darker band.
        canvas.rect(x + w / 2 - 0.5f, 0, 1, h, colour(row.tint, 1.5f));
        break;
    case Shape::Shadow:
        for (int y = 0; y < canvas.height; ++y) {
            for (int i = 0; i < canvas.width; ++i) {
                // Alpha rises linearly over the first 20 pixels from the nearest side, up to 0.5:
                // a pixel 5 columns in gets 5.5 / 20 * 0.5, about 0.14.
                const float edge = std::min({i + 0.5f, w - i - 0.5f, y + 0.5f, h - y - 0.5f});
                canvas.paint(i, y, colour(black), 0.5f * std::clamp(edge / 20.0f, 0.0f, 1.0f));
            }
        }
        break;
    case Shape::Pointer:
        canvas.triangle(x + 1, 1, x + 1, h * 0.8f, x + w - 1, h * 0.6f, colour(black));
        // A black arrow with an inset fill: in the tint for a strongly blue tint (blue above 200),
        // and in white otherwise.
        canvas.triangle(x + 2.5f, 4, x + 2.5f, h * 0.8f - 3, x + w - 5, h * 0.6f - 1.5f,
                        row.tint.blue > 200 ? tint : colour(white));
        break;
    case Shape::Folder:
        // The folder's tab, then its body, both lighter than the tint.
        canvas.roundRect(x + 1, h * 0.15f, w * 0.45f, h * 0.3f, 1, colour(row.tint, 1.6f));
        canvas.roundRect(x + 1, h * 0.3f, w - 2, h * 0.6f, 1, colour(row.tint, 1.9f));
        break;
    case Shape::Document:
        canvas.rect(x + w * 0.15f, 1, w * 0.7f, h - 2, colour(row.tint, 0.6f));
        canvas.rect(x + w * 0.15f + 1, 2, w * 0.7f - 2, h - 4, colour(white));
        // A text line every 3 rows, from row 4 while it stays 4 rows above the bottom.
        for (float y = 4; y < h - 4; y += 3)
            canvas.rect(x + w * 0.25f, y, w * 0.5f, 1, tint);
        break;
    case Shape::Clip: {
        canvas.roundRect(x + 1, 1, w - 2, h - 2, 1.5f, colour(row.tint, 0.35f));
        // The perforation bands are at least 2 pixels tall, holding 2-pixel holes every 4 pixels
        // while they fit inside the right margin; the picture area lies between the bands, split
        // by a darker centre line.
        const float edge = std::max(2.0f, h / 5.0f);
        for (float hole = x + 3; hole + 2 <= x + w - 2; hole += 4) {
            canvas.rect(hole, 1 + (edge - 1.5f) / 2, 2, 1.5f, colour(white, 0.85f));
            canvas.rect(hole, h - 1 - edge + (edge - 1.5f) / 2, 2, 1.5f, colour(white, 0.85f));
        }
        canvas.rect(x + 3, 1 + edge, w - 6, h - 2 - 2 * edge, tint);
        canvas.rect(x + w / 2 - 0.5f, 1 + edge, 1, h - 2 - 2 * edge, colour(row.tint, 0.35f));
        break;
    }
    case Shape::TornDocument: {
        // The page of a document, in grey, cut in two halves shifted apart, and a zigzag
        // crack in the tint through the gap between them.
        const Rgb paper{96, 96, 96};
        const float left = x + w * 0.15f;
        const float pageWidth = w * 0.7f;
        const float upperEnd = h * 0.42f;
        const float lowerStart = h * 0.58f;
        canvas.rect(left - 1, 1, pageWidth, upperEnd - 1, colour(paper, 0.6f));
        canvas.rect(left, 2, pageWidth - 2, upperEnd - 2, colour(white));
        canvas.rect(left + 1, lowerStart, pageWidth, h - 1 - lowerStart, colour(paper, 0.6f));
        canvas.rect(left + 2, lowerStart, pageWidth - 2, h - 2 - lowerStart, colour(white));
        for (float y = 4; y < upperEnd - 1; y += 3)
            canvas.rect(x + w * 0.25f - 1, y, w * 0.5f, 1, colour(paper));
        for (float y = lowerStart + 2; y < h - 3; y += 3)
            canvas.rect(x + w * 0.25f + 1, y, w * 0.5f, 1, colour(paper));
        // Four segments across the page width zigzag 1.5 pixels above and below the middle of the
        // gap; for h 32 the halves end at 13.44 and start at 18.56, so the middle is 16.
        const float middle = (upperEnd + lowerStart) / 2.0f;
        const float step = pageWidth / 4.0f;
        for (int i = 0; i < 4; ++i) {
            const float x0 = left + step * static_cast<float>(i);
            const float y0 = middle + ((i % 2) == 0 ? -1.5f : 1.5f);
            const float y1 = middle + ((i % 2) == 0 ? 1.5f : -1.5f);
            canvas.line(x0, y0, x0 + step, y1, 1.5f, tint);
        }
        break;
    }
    }
}

// The long jump of libpng lands in this function only; it holds nothing with a destructor.
bool encode(png_structp png, png_infop info, const Row& row, png_bytepp rowPointers, std::vector<uint8_t>* out) {
    // With the default handlers, a libpng error prints its message and then jumps here, making
    // encode return false.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    // Each piece of output libpng produces is appended to out; the flush callback does nothing
    // because there is no stream to flush.
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        [](png_structp) {});
    // Rgb8 writes 8-bit RGB, Rgba16 writes 16-bit RGBA, and any other value writes 8-bit RGBA.
    const int colorType = row.pixels == Pixels::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    const int bitDepth = row.pixels == Pixels::Rgba16 ? 16 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(row.width), static_cast<png_uint_32>(row.height), bitDepth,
                 colorType, row.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The rows must have the layout of this header; drawPng builds them with the same channel
    // count and sample size from the same row.
    png_set_rows(png, info, rowPointers);
    // Rows are written as given: 16-bit samples must already be big-endian, which is why drawPng
    // writes the high byte first.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Turns the pixels of columns [left, right) into a dark grey of their lightness: an icon's
// "off" look, still seen on the page's grey and the dialogs' dark grey.
void greyCell(Canvas& canvas, int left, int right) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = left; x < right; ++x) {
            float* p = &canvas.pixels[(static_cast<size_t>(y) * canvas.width + x) * 4];
            // Lightness uses the Rec. 601 weights and maps into 0.08..0.63, leaving alpha alone:
            // white becomes 0.63, and the highlight blue gives lightness about 0.456 and grey
            // about 0.33.
            const float lightness = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            p[0] = p[1] = p[2] = 0.08f + 0.55f * lightness;
        }
    }
}

// The look a cell of a strip shows. A push button's strip holds normal, pressed,
// highlighted, pressed while highlighted and disabled; a two-cell radio strip holds the
// checked look (with its dot) left of the unchecked one. Other strips show their cells'
// looks in order.
// A two-cell icon strip (a toggle's image, the page's log icon) holds its lit "on" look left
// of its "off" look: the same icon in a dim grey, told apart from the lit one at a glance.
bool iconStrip(const Row& row) {
    // Only a strip of exactly two cells whose name starts with "Icon" counts.
    return row.cells == 2 && std::string_view(row.name).starts_with("Icon");
}

int cellLook(const Row& row, int cell, int cells) {
    if (cells == 1) return 0;
    // Both cells draw the full icon (a success icon with its check); the off cell is greyed after.
    if (iconStrip(row)) return row.shape == Shape::Check ? 1 : 0;
    if (cells == 5 && (row.shape == Shape::Frame || row.shape == Shape::Button)) {
        // Cells 2 and 3 (highlighted, and pressed while highlighted) share the highlight look, and
        // the disabled cell gets look 3.
        static const int looks[] = {0, 1, 2, 2, 3};
        return looks[cell];
    }
    // The first cell gets look 1 (with the dot), the second look 0.
    if (cells == 2 && row.shape == Shape::Disc) return 1 - cell;
    // Normal and pressed.
    if (cells == 2 && row.shape == Shape::Button) return cell * 2;
    return cell;
}

}  // namespace

// Paints an opaque background for RGB rows, then every cell, then the icon extras and greying; it
// converts the floats to samples and encodes them into a PNG file in memory.
std::vector<uint8_t> drawPng(const Row& row) {
    Canvas canvas(row.width, row.height);
    // The canvas starts at all zeros, which a file without alpha would show as black, so RGB
    // images get a background of the darkened tint first.
    if (row.pixels == Pixels::Rgb8)
        canvas.rect(0, 0, static_cast<float>(row.width), static_cast<float>(row.height), colour(row.tint, 0.4f));
    // A count below 1 counts as one cell. Cell widths are fractional, so 50 columns in 3 cells
    // gives cells of about 16.67.
    const int cells = std::max(1, row.cells);
    const float cellWidth = static_cast<float>(row.width) / cells;
    for (int cell = 0; cell < cells; ++cell)
        drawCell(canvas, row, cell * cellWidth, cellWidth, cellLook(row, cell, cells));
    if (iconStrip(row)) {
        if (row.shape == Shape::Disc) {
            // The info mark: a dot over a stem, in white on the disc.
            for (int cell = 0; cell < cells; ++cell) {
                const float cx = cell * cellWidth + cellWidth / 2.0f;
                const float cy = row.height / 2.0f;
                const float small = std::min(cellWidth, static_cast<float>(row.height));
                canvas.disc(cx, cy - small * 0.24f, small * 0.09f, colour(white));
                canvas.rect(cx - small * 0.07f, cy - small * 0.08f, small * 0.14f, small * 0.36f, colour(white));
            }
        }
        // The greying starts at the second cell's first column, cut to an integer: for width 32
        // that is columns 16 to 31.
        greyCell(canvas, static_cast<int>(cellWidth), row.width);
    }

    // Channels are clamped to 0..1 and rounded to 255 or 65535; a file without alpha takes only
    // the first three floats of each pixel.
    const int channels = row.pixels == Pixels::Rgb8 ? 3 : 4;
    const int bytesPerSample = row.pixels == Pixels::Rgba16 ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(row.width) * channels * bytesPerSample;
    std::vector<uint8_t> samples(rowBytes * row.height);
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < row.height; ++y) {
        uint8_t* out = &samples[y * rowBytes];
        rowPointers.push_back(out);
        for (int x = 0; x < row.width; ++x) {
            const float* p = &canvas.pixels[(static_cast<size_t>(y) * row.width + x) * 4];
            for (int c = 0; c < channels; ++c) {
                const float v = std::clamp(p[c], 0.0f, 1.0f);
                if (bytesPerSample == 2) {
                    const auto wide = static_cast<uint16_t>(std::lround(v * 65535.0f));
                    *out++ = static_cast<uint8_t>(wide >> 8);
                    *out++ = static_cast<uint8_t>(wide & 0xFF);
                } else {
                    *out++ = static_cast<uint8_t>(std::lround(v * 255.0f));
                }
            }
        }
    }

    // Null handlers leave libpng's defaults in place, so an error prints and jumps into encode.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    std::vector<uint8_t> file;
    const bool written = encode(png, info, row, rowPointers.data(), &file);
    // The structures are freed whether or not the write succeeded, before the failure is thrown.
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw std::runtime_error(std::string("libpng could not write ") + row.name);
    return file;
}

}  // namespace artwork
