#pragma once
// Glyphs without a window system: the installed fonts that serve the viewer's faces, found
// through fontconfig and drawn by FreeType the way the window's glyphs come out (sized to
// fill the cell height, unhinted, not antialiased, stretched to the cell's width), so a
// picture painted on a plain pixel buffer shows the window's letters.

#include <memory>
#include <string>

#include "base/colour.h"
#include "base/font.h"
#include "render/raster.h"

class FontGlyphs {
public:
    FontGlyphs();
    ~FontGlyphs();
    FontGlyphs(const FontGlyphs&) = delete;
    FontGlyphs& operator=(const FontGlyphs&) = delete;

    // One character of a laid-out text in `colour`, inside glyph.clip and the buffer.
    // Blanks, characters the font lacks and faces no installed font serves draw nothing.
    void draw(PixelBuffer& buffer, const FontRequest& font, const GlyphCell& glyph,
              Colour colour);
    // The font file that serves `face` (CP932); empty when there is none.
    std::string font_file(const std::string& face);

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};
