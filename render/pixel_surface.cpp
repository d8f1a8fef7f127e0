/*
 * Passes lines, rectangles and text on to the raster routines with the surface's own buffer; for
 * text, the glyph cells come back to the caller's drawer.
 */
#include "render/pixel_surface.h"

void PixelSurface::line(int x1, int y1, int x2, int y2, Colour colour) {
    draw_line(buffer_, x1, y1, x2, y2, colour);
}

void PixelSurface::rectangle(int left, int top, int right, int bottom, Colour outline, Colour fill) {
    draw_rectangle(buffer_, left, top, right, bottom, outline, fill);
}

void PixelSurface::text(std::string_view text, int left, int top, int right, int bottom,
                        const FontRequest& font, Colour colour, std::optional<Colour> background) {
    // The cell metrics come from the same font the drawer receives, so layout and glyph size
    // agree; the background goes to draw_text alone, and the drawer gets just the text colour.
    draw_text(buffer_, text, {left, top, right, bottom}, text_cell_metrics(font), background,
              [&](const GlyphCell& glyph) { draw_glyph_(buffer_, font, glyph, colour); });
}
