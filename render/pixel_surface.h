#pragma once
// A Surface that draws into a pixel buffer at one pixel per client pixel, by the raster
// rules of render/raster.h, each glyph drawn by the caller: with the installed fonts for the
// PNG export, with a pattern of its bytes in tests.

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "render/raster.h"
#include "ui/services.h"

class PixelSurface : public Surface {
public:
    using GlyphDrawer = std::function<void(PixelBuffer&, const FontRequest&, const GlyphCell&, Colour)>;
    PixelSurface(PixelBuffer buffer, GlyphDrawer draw_glyph)
        : buffer_(buffer), draw_glyph_(std::move(draw_glyph)) {}

    void line(int x1, int y1, int x2, int y2, Colour colour) override;
    void rectangle(int left, int top, int right, int bottom, Colour outline, Colour fill) override;
    void text(std::string_view text, int left, int top, int right, int bottom, const FontRequest& font,
              Colour colour, std::optional<Colour> background) override;

    // The colour at (x, y), which must lie in the buffer.
    Colour at(int x, int y) const { return colour_of(*pixel_at(buffer_, x, y)); }

private:
    PixelBuffer buffer_;
    GlyphDrawer draw_glyph_;
};
