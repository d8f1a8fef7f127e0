/*
 * Draws the client area into a QImage. Lines and rectangles go straight to its pixels through the
 * raster functions; text is laid out there in fixed cells, and each visible cell comes back
 * through a callback to be painted by Qt on the same image. The glyph renderer fits a font to the
 * cell height and stretches each glyph to the cell width, keeping what it measured for later
 * calls. Register the face substitutions first, since a fitted font keeps the families it was
 * built with.
 */
#include "ui/qt/qt_surface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/qt/font_faces.h"
#include "ui/qt/qt_text.h"

namespace {

QColor qt_colour(Colour colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

std::string font_key(const FontRequest& request) {
    // The NUL keeps the face apart from the height: without it, face "A1" at height 6 and face "A"
    // at height 16 would share a key.
    return request.face + '\0' + std::to_string(request.height) + 'x' +
           std::to_string(request.width);
}

// One or two CP932 bytes as one number.
uint16_t glyph_key(std::string_view bytes) {
    // The unsigned casts stop bytes above 0x7F from sign-extending. 0x81 0x40 gives 0x8140, which
    // no single byte can equal; `bytes` must not be empty.
    uint16_t key = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2) key = static_cast<uint16_t>(key << 8 | static_cast<unsigned char>(bytes[1]));
    return key;
}

bool draws_nothing(std::string_view bytes) {
    if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]) <= 0x20;
    return bytes == "\x81\x40";  // the ideographic space, in CP932
}

}  // namespace

void register_font_substitutions() {
    QFont::insertSubstitution(qt_text(ROW_FACE_NAME), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(qt_text(HEADING_FACE_NAME), QStringLiteral("IPAMincho"));
}

QFont GlyphRenderer::font_of(const FontRequest& request) { return fitted(request).font; }

// The pixel size is chosen so that ascent and descent fill the cell height, as a
// Windows font of that cell height does.
GlyphRenderer::FittedFont& GlyphRenderer::fitted(const FontRequest& request) {
    const std::string key = font_key(request);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;

    const QString face = qt_text(request.face);
    QFont font;
    font.setFamilies(QFont::substitutes(face) << face);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::NoAntialias);
    // Measured at 100 px, then scaled in proportion: a cell height of 16 with an extent of 125
    // gives 12.8, cut to 12 so that the font does not outgrow the cell.
    font.setPixelSize(100);
    const QFontMetricsF reference(font);
    const int height = text_cell_metrics(request).line_height;
    const double extent = reference.ascent() + reference.descent();
    font.setPixelSize(std::max(1, static_cast<int>(height * 100.0 / std::max(1.0, extent))));
    return fonts_.emplace(key, FittedFont{font, QFontMetricsF(font), {}}).first->second;
}

const QString& GlyphRenderer::glyph_text(std::string_view bytes) {
    const uint16_t key = glyph_key(bytes);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return found->second;
    return glyphs_.emplace(key, qt_text(bytes)).first->second;
}

void GlyphRenderer::draw(QPainter& painter, const FontRequest& request, const GlyphCell& glyph,
                         Colour colour) {
    if (draws_nothing(glyph.bytes)) return;
    FittedFont& font = fitted(request);
    const QString& text = glyph_text(glyph.bytes);
    // Measuring shapes the text, which costs as much as drawing it, so each glyph of a
    // font is measured once.
    auto [measured, fresh] = font.advances.try_emplace(glyph_key(glyph.bytes), 0.0);
    if (fresh) measured->second = font.metrics.horizontalAdvance(text);
    const double advance = measured->second;
    const int cell_width = glyph.cell.right - glyph.cell.left;
    // A cell of 18 and an advance of 12 give a stretch of 1.5. A zero advance cannot be divided
    // by, so it keeps 1.0.
    const double stretch = advance > 0 ? std::clamp(cell_width / advance, 0.25, 4.0) : 1.0;

    // The painter is shared by the glyphs of a text, and a clip rectangle is read through the
    // current transform, so the previous glyph's stretch must be dropped first.
    painter.resetTransform();
    painter.setClipRect(QRect(glyph.clip.left, glyph.clip.top, glyph.clip.right - glyph.clip.left,
                              glyph.clip.bottom - glyph.clip.top));
    painter.setFont(font.font);
    painter.setPen(qt_colour(colour));
    // Puts the origin at the cell's left edge on the baseline, which is where drawText starts text
    // given (0, 0).
    painter.setTransform(
        QTransform(stretch, 0, 0, 1, glyph.cell.left, glyph.cell.top + font.metrics.ascent()));
    painter.drawText(QPointF(0, 0), text);
}

int scale_for_pixel_ratio(double device_pixel_ratio) {
    // 1.0000001 from a rounded screen factor is still 1.
    return std::clamp(static_cast<int>(std::ceil(device_pixel_ratio - 1e-6)), 1, 8);
}

QImage blank_framebuffer(int width, int height, int scale) {
    QImage image(std::max(1, width) * scale, std::max(1, height) * scale, QImage::Format_RGB32);
    image.fill(pixel_of(BUTTON_FACE));
    return image;
}

// The image and the renderer are held by reference and must outlive the surface.
FramebufferSurface::FramebufferSurface(QImage& image, GlyphRenderer& glyphs, int scale)
    : image_(image), glyphs_(glyphs), scale_(std::max(1, scale)) {
    // bits() detaches a shared image, so the pointer stays good for this surface's life.
    buffer_ = {reinterpret_cast<uint32_t*>(image_.bits()), image_.width(), image_.height(),
               static_cast<int>(image_.bytesPerLine() / 4)};
}

void FramebufferSurface::line(int x1, int y1, int x2, int y2, Colour colour) {
    draw_line(buffer_, x1, y1, x2, y2, colour, scale_);
}

void FramebufferSurface::rectangle(int left, int top, int right, int bottom, Colour outline,
                                   Colour fill) {
    draw_rectangle(buffer_, left, top, right, bottom, outline, fill, scale_);
}

void FramebufferSurface::text(std::string_view text, int left, int top, int right, int bottom,
                              const FontRequest& font, Colour colour,
                              std::optional<Colour> background) {
    QPainter painter(&image_);
    if (scale_ == 1) {
        draw_text(buffer_, text, {left, top, right, bottom}, text_cell_metrics(font), background,
                  [&](const GlyphCell& glyph) { glyphs_.draw(painter, font, glyph, colour); });
        return;
    }
    // The same cells at buffer resolution, and the font at the scaled cell size.
    const FontRequest scaled_font{font.face, font.height * scale_, font.width * scale_};
    // Scaled after the defaults are filled in, so a request with no width goes from 9 to 18 at
    // scale 2.
    TextCellMetrics metrics = text_cell_metrics(font);
    metrics.single_width *= scale_;
    metrics.line_height *= scale_;
    const auto scaled = [this](int value) {
        return static_cast<int>(std::clamp<int64_t>(int64_t{value} * scale_, INT32_MIN, INT32_MAX));
    };
    draw_text(buffer_, text, {scaled(left), scaled(top), scaled(right), scaled(bottom)}, metrics,
              background,
              [&](const GlyphCell& glyph) { glyphs_.draw(painter, scaled_font, glyph, colour); });
}
