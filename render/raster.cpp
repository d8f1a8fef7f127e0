/*
 * Draws filled and outlined rectangles, lines and cell-based text into a 32-bit pixel buffer that
 * the caller owns. Each shape is clipped to the buffer before its first write, which the unchecked
 * pixel writes depend on. Coordinates are widened to 64 or 128 bits while being worked out, so
 * far-off points neither overflow nor cost time. Text is only laid out here: draw_text fills the
 * background and passes each visible cell to the caller's glyph painter. Nothing is kept between
 * calls.
 */
#include "render/raster.h"

#include <algorithm>
#include <cstdlib>

#include "text/encoding.h"

namespace {

PixelRect buffer_rect(const PixelBuffer& buffer) { return {0, 0, buffer.width, buffer.height}; }

// Rectangles that do not meet give an inverted result, with right below left or bottom below top;
// test empty() before using its size.
PixelRect intersect(PixelRect a, PixelRect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Does no bounds check, so callers must clip first. The row offset is computed in 64 bits because
// y times stride can exceed an int.
void put_pixel(PixelBuffer& buffer, int x, int y, uint32_t pixel) {
    buffer.pixels[static_cast<int64_t>(y) * buffer.stride + x] = pixel;
}

int64_t floor_div(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    // Division in C++ rounds towards zero: -7 / 2 gives -3 with a remainder, corrected here to -4.
    // Without it, rounding would change direction where a line crosses zero.
    if (a % b != 0 && a < 0) --q;
    return static_cast<int64_t>(q);
}

// The first i in [lo, hi) for which `holds` is true, given that it stays true once true.
template <typename Pred>
int64_t first_true(int64_t lo, int64_t hi, Pred holds) {
    // Whatever lies before lo fails the test and whatever lies from hi on passes it. If nothing
    // passes, the original hi comes back, which callers use as an empty run.
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (holds(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

}  // namespace

uint32_t pixel_of(Colour colour) {
    const Rgb rgb = rgb_of(colour);
    // Colour 0x00332211 has red 0x11 in its low byte and becomes pixel 0xFF112233.
    return 0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

Colour colour_of(uint32_t pixel) {
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r | (g << 8) | (b << 16);
}

std::optional<uint32_t> pixel_at(const PixelBuffer& buffer, int x, int y) {
    if (x < 0 || y < 0 || x >= buffer.width || y >= buffer.height) return std::nullopt;
    return buffer.pixels[static_cast<int64_t>(y) * buffer.stride + x];
}

void fill_rect(PixelBuffer& buffer, PixelRect rect, Colour colour) {
    // Clipping also ensures that the row width passed to fill_n is positive.
    const PixelRect r = intersect(rect, buffer_rect(buffer));
    if (r.empty()) return;
    const uint32_t pixel = pixel_of(colour);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(buffer.pixels + static_cast<int64_t>(y) * buffer.stride + r.left,
                    r.right - r.left, pixel);
}

void draw_line(PixelBuffer& buffer, int x1, int y1, int x2, int y2, Colour colour, int scale) {
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    // An exact diagonal counts as x-major.
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = x_major ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0 || buffer.width <= 0 || buffer.height <= 0 || scale < 1) return;

    // In buffer pixels: `scale` sub-steps per logical step. A logical pixel m covers
    // [m * scale, m * scale + scale), so a line running backwards starts at its last pixel.
    const int64_t s = scale;
    const int64_t sub_steps = steps * s;
    const int64_t major_dir = (x_major ? dx : dy) < 0 ? -1 : 1;
    // At scale 2 a line running left from x 5 starts at buffer pixel 11, the last of the pair 10
    // and 11.
    const int64_t major_start = (x_major ? x1 : y1) * s + (major_dir < 0 ? s - 1 : 0);
    const int64_t minor_start = (x_major ? y1 : x1) * s;
    const int64_t minor_delta = x_major ? dy : dx;
    const int64_t major_size = x_major ? buffer.width : buffer.height;
    const int64_t minor_size = x_major ? buffer.height : buffer.width;
    // The first buffer row of the thick line's minor extent at sub-step j: the logical
    // line through the pixel centres, rounded to the nearest pixel (halves upward). At
    // scale 1 this is the minor coordinate of step j.
    auto minor_at = [&](int64_t j) {
        // From (0,0) to (4,2) at scale 1, steps is 4 and minor_delta 2, so j = 0 to 3 gives 4/8,
        // 8/8, 12/8 and 16/8, rounded down to rows 0, 1, 1, 2. Above scale 1 the first sub-steps
        // lie before the pixel's centre and the product can be negative, hence floor_div. Distant
        // end points push the product beyond 64 bits.
        return minor_start + floor_div((__int128{2} * j + 1 - s) * minor_delta + steps,
                                       __int128{2} * steps);
    };

    // Sub-steps whose major coordinate lies in the buffer.
    int64_t lo, hi;
    if (major_dir > 0) {
        // With major_start -30 and a size of 100, j runs from 30 up to but not including 130,
        // which is pixels 0 to 99.
        lo = std::max<int64_t>(0, -major_start);
        hi = std::min<int64_t>(sub_steps, major_size - major_start);
    } else {
        // Backwards the coordinate is major_start - j: from 250 with a size of 100, j starts at
        // 151, which is pixel 99, and ends after 250, which is pixel 0.
        lo = std::max<int64_t>(0, major_start - (major_size - 1));
        hi = std::min<int64_t>(sub_steps, major_start + 1);
    }
    if (lo >= hi) return;
    // The minor extent moves monotonically with j, so its visible sub-steps form one run.
    if (minor_delta >= 0) {
        // The line moves down or right: it comes into view once its far edge passes 0, and is gone
        // when its near edge reaches minor_size. Bisection finds both without walking the hidden
        // part.
        const int64_t first =
            first_true(lo, hi, [&](int64_t j) { return minor_at(j) + s > 0; });
        hi = first_true(first, hi, [&](int64_t j) { return minor_at(j) >= minor_size; });
        lo = first;
    } else {
        // Here the line moves towards 0, so the two edge tests swap roles.
        const int64_t first =
            first_true(lo, hi, [&](int64_t j) { return minor_at(j) < minor_size; });
        hi = first_true(first, hi, [&](int64_t j) { return minor_at(j) + s <= 0; });
        lo = first;
    }

    const uint32_t pixel = pixel_of(colour);
    for (int64_t j = lo; j < hi; ++j) {
        const int major = static_cast<int>(major_start + j * major_dir);
        const int64_t minor = minor_at(j);
        // The run guarantees only that part of the thickness is visible, so the rest is cut per
        // sub-step: minor -1 at scale 3 draws 0 and 1.
        const int from = static_cast<int>(std::max<int64_t>(minor, 0));
        const int to = static_cast<int>(std::min<int64_t>(minor + s, minor_size));
        for (int m = from; m < to; ++m) {
            if (x_major) put_pixel(buffer, major, m, pixel);
            else put_pixel(buffer, m, major, pixel);
        }
    }
}

namespace {

int scaled(int value, int scale) {
    // Saturates instead of overflowing; fill_rect then clips the result.
    return static_cast<int>(std::clamp<int64_t>(int64_t{value} * scale, INT32_MIN, INT32_MAX));
}

}  // namespace

void draw_rectangle(PixelBuffer& buffer, int left, int top, int right, int bottom,
                    Colour outline, Colour fill, int scale) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1 || scale < 1) return;
    // The outline colour covers the whole area and the fill then goes over the inside. For 0,0 to
    // 10,6 the inside is 1,1 to 9,5. A rectangle under three pixels wide or high has no inside, so
    // it stays all outline.
    fill_rect(buffer, {scaled(left, scale), scaled(top, scale), scaled(right, scale),
                       scaled(bottom, scale)},
              outline);
    fill_rect(buffer, {scaled(left + 1, scale), scaled(top + 1, scale), scaled(right - 1, scale),
                       scaled(bottom - 1, scale)},
              fill);
}

TextCellMetrics text_cell_metrics(const FontRequest& font) {
    TextCellMetrics metrics;
    // A width or height of zero or less keeps the default cell size.
    if (font.width > 0) metrics.single_width = font.width;
    if (font.height > 0) metrics.line_height = font.height;
    return metrics;
}

namespace {

// Byte length of the character at `at`: two for a lead byte with a valid trail byte.
size_t char_length(std::string_view line, size_t at) {
    const auto lead = static_cast<unsigned char>(line[at]);
    // A lead byte at the line's end, or before an invalid trail byte, counts as one character, so
    // a walk over the line never reads past it.
    if (is_cp932_lead_byte(lead) && at + 1 < line.size() &&
        is_cp932_trail_byte(static_cast<unsigned char>(line[at + 1])))
        return 2;
    return 1;
}

// Steps by char_length just as draw_text does, so the background ends where the last cell ends:
// with width 9, one single-byte and one double-byte character make 27.
int64_t line_extent(std::string_view line, const TextCellMetrics& metrics) {
    int64_t width = 0;
    for (size_t at = 0; at < line.size();) {
        const size_t length = char_length(line, at);
        width += metrics.single_width * static_cast<int64_t>(length);
        at += length;
    }
    return width;
}

int clamp_to_int(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void draw_text(PixelBuffer& buffer, std::string_view text, PixelRect rect,
               const TextCellMetrics& metrics, std::optional<Colour> background,
               const GlyphPainter& glyph) {
    const PixelRect visible = intersect(rect, buffer_rect(buffer));
    if (visible.empty()) return;
    int64_t line_top = rect.top;
    size_t line_start = 0;
    // The test allows line_start to equal the size, which is the empty line after a final newline;
    // the step past the last line then exceeds it and ends the loop.
    while (line_start <= text.size() && line_top < visible.bottom) {
        size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        const std::string_view line = text.substr(line_start, line_end - line_start);
        const int64_t line_bottom = line_top + metrics.line_height;

        // Lines above the visible part and empty ones draw nothing but still move line_top down.
        if (line_bottom > visible.top && !line.empty()) {
            const int top = clamp_to_int(line_top), bottom = clamp_to_int(line_bottom);
            if (background)
                fill_rect(buffer,
                          intersect({rect.left, top,
                                     clamp_to_int(rect.left + line_extent(line, metrics)),
                                     bottom},
                                    visible),
                          *background);
            int64_t x = rect.left;
            for (size_t at = 0; at < line.size() && x < visible.right;) {
                const size_t length = char_length(line, at);
                const int64_t next_x = x + metrics.single_width * static_cast<int64_t>(length);
                const PixelRect cell{clamp_to_int(x), top, clamp_to_int(next_x), bottom};
                const PixelRect clip = intersect(cell, visible);
                // The painter gets the full cell as well as the clip, so it can place a partly
                // hidden glyph correctly. An empty painter is skipped, because calling it would
                // throw.
                if (!clip.empty() && glyph) glyph({line.substr(at, length), cell, clip});
                x = next_x;
                at += length;
            }
        }
        line_top = line_bottom;
        line_start = line_end + 1;
    }
}
