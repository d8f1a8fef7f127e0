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

#include "ui/raster.h"
#include "ui/services.h"

// Lets the faces the viewer asks for ("Courier", "ＭＳ　明朝") find the installed fonts
// that serve them; the code keeps asking for the original names.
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

class FramebufferSurface : public Surface {
public:
    FramebufferSurface(QImage& image, GlyphRenderer& glyphs);

    void line(int x1, int y1, int x2, int y2, Colour colour) override;
    void rectangle(int left, int top, int right, int bottom, Colour outline,
                   Colour fill) override;
    void text(std::string_view text, int left, int top, int right, int bottom,
              const FontRequest& font, Colour colour, std::optional<Colour> background) override;

private:
    QImage& image_;
    GlyphRenderer& glyphs_;
    PixelBuffer buffer_;
};

// A framebuffer of the given size, cleared to the window background.
QImage blank_framebuffer(int width, int height);
