#pragma once
// The client's framebuffer as the drawing surface: pixels by the raster rules, glyphs by
// Qt in their fixed cells.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "render/raster.h"
#include "ui/services.h"

// Lets the faces the viewer asks for ("Courier", "ＭＳ　明朝") find the installed fonts
// that serve them: Liberation Mono and IPAMincho, from Debian's font packages.
void register_font_substitutions();

// The font of a FontRequest, and each glyph fitted into its cell.
class GlyphRenderer {
public:
    void draw(QPainter& painter, const FontRequest& request, const GlyphCell& glyph,
              Colour colour);
    QFont font_of(const FontRequest& request);

private:
    struct FittedFont {
        QFont font;
        QFontMetricsF metrics;
        std::unordered_map<uint16_t, double> advances;  // by the character's bytes
    };
    FittedFont& fitted(const FontRequest& request);
    const QString& glyph_text(std::string_view bytes);

    std::map<std::string, FittedFont> fonts_;       // by face, height and width
    std::unordered_map<uint16_t, QString> glyphs_;  // by the character's bytes
};

// Positions arrive in client pixels; the image holds `scale` x `scale` pixels for each,
// so on a screen of that device pixel ratio lines, cells and glyphs are drawn at the
// screen's own resolution.
class FramebufferSurface : public Surface {
public:
    FramebufferSurface(QImage& image, GlyphRenderer& glyphs, int scale = 1);

    void line(int x1, int y1, int x2, int y2, Colour colour) override;
    void rectangle(int left, int top, int right, int bottom, Colour outline,
                   Colour fill) override;
    void text(std::string_view text, int left, int top, int right, int bottom,
              const FontRequest& font, Colour colour, std::optional<Colour> background) override;

private:
    QImage& image_;
    GlyphRenderer& glyphs_;
    PixelBuffer buffer_;
    int scale_;
};

// The framebuffer's pixels per client pixel: the device pixel ratio, a fraction rounded up
// (the copy to the screen then scales it down smoothly).
int scale_for_pixel_ratio(double device_pixel_ratio);

// A framebuffer for a client of the given size, cleared to the window background. Its
// device pixel ratio stays 1, so painting into it addresses its own pixels.
QImage blank_framebuffer(int width, int height, int scale = 1);
