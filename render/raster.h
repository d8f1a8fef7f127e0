#pragma once
// The pixel rules of the drawing surface on a plain 32-bit pixel buffer, so the window
// toolkit only has to supply the buffer and the glyphs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/colour.h"
#include "base/font.h"

// Rows of 32-bit pixels 0xFFRRGGBB (the layout of QImage::Format_RGB32).
struct PixelBuffer {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels from one row to the next
};

struct PixelRect {
    int left, top, right, bottom;  // left <= x < right, top <= y < bottom
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

uint32_t pixel_of(Colour colour);  // 0x00BBGGRR -> 0xFFRRGGBB
Colour colour_of(uint32_t pixel);  // the inverse, ignoring alpha

std::optional<uint32_t> pixel_at(const PixelBuffer& buffer, int x, int y);
void fill_rect(PixelBuffer& buffer, PixelRect rect, Colour colour);  // clipped to the buffer

// From (x1, y1) towards (x2, y2), one pixel per step of the longer axis, the end point
// itself not drawn. Far-off end points cost no more than the visible part.
// With a `scale` above 1 the coordinates are logical pixels of `scale` x `scale` buffer
// pixels: the line is `scale` pixels thick, covers exactly the logical pixels' area along
// its axis, and steps at buffer resolution, so a slope is smooth rather than blocky.
// At scale 1 these are the pixels of the plain rule.
void draw_line(PixelBuffer& buffer, int x1, int y1, int x2, int y2, Colour colour,
               int scale = 1);

// A one-pixel ring in `outline` and the inside in `fill`; with a scale, a ring of `scale`
// pixels around the scaled rectangle.
void draw_rectangle(PixelBuffer& buffer, int left, int top, int right, int bottom,
                    Colour outline, Colour fill, int scale = 1);

// One character of a laid-out text: its bytes (one, or a CP932 lead and trail byte), its
// cell, and the part of the cell that may be drawn.
struct GlyphCell {
    std::string_view bytes;
    PixelRect cell;
    PixelRect clip;
};
using GlyphPainter = std::function<void(const GlyphCell&)>;

struct TextCellMetrics {
    int single_width = 9;  // a double-byte character takes twice this
    int line_height = 16;
};
TextCellMetrics text_cell_metrics(const FontRequest& font);

// Lines split at "\n", each `line_height` below the one before, characters in cells
// from `rect`'s left; everything clipped to `rect` and the buffer. With a background each
// line's extent is filled first. Cells wholly clipped away are not handed to `glyph`.
void draw_text(PixelBuffer& buffer, std::string_view text, PixelRect rect,
               const TextCellMetrics& metrics, std::optional<Colour> background,
               const GlyphPainter& glyph);
