// Writes the program's icon twice from one drawing: as SVG and as a 256-pixel PNG.
//   velmo_make_icon OUT.svg OUT.png
// A float profile on a sea-blue tile: temperature (red) and salinity (blue) against depth.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pixels per side of the PNG. The drawing's coordinates run from 0 to 256 as well, so nothing is
// scaled; the SVG header spells the same size out.
constexpr int SIZE = 256;

struct Tile {
    double x, y, w, h, radius;
    const char* top;     // a colour, or the gradient's top
    const char* bottom;  // the gradient's bottom; equal to top for a plain fill
};

// An open line through its points, never filled, with round caps and joins in both outputs.
struct Curve {
    std::vector<QPointF> points;
    const char* colour;
    double width;
};

// Painted in this order, so the sea must precede the paper that covers its middle, from 40 to 216
// across and 36 to 220 down.
const std::vector<Tile> TILES = {
    {8, 8, 240, 240, 44, "#3a8fd0", "#0b2e59"},   // the sea
    {40, 36, 176, 184, 12, "#f4f8fb", "#f4f8fb"},  // the plot's paper
};
// Drawn over the tiles, later ones on top: where the two profiles cross, the blue one covers the
// red. y grows downward, as depth does, so no axis is flipped.
const std::vector<Curve> CURVES = {
    {{{64, 60}, {64, 200}}, "#1d2b3a", 6},                                       // depth axis
    {{{64, 60}, {196, 60}}, "#1d2b3a", 6},                                       // value axis
    {{{188, 78}, {184, 98}, {156, 118}, {112, 138}, {92, 164}, {84, 196}}, "#d7263d", 11},
    {{{86, 78}, {92, 100}, {128, 122}, {154, 148}, {164, 172}, {168, 196}}, "#1b65c4", 11},
};

std::string svg_text() {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                      "viewBox=\"0 0 256 256\">\n";
    // snprintf() cuts what does not fit, so a much longer curve needs a larger buffer; the six
    // points of a profile take 43 characters.
    char line[512];
    for (size_t i = 0; i < TILES.size(); ++i) {
        const Tile& t = TILES[i];
        std::string fill = t.top;
        // Compares the text, not the pointers. The sea's colours differ, so it refers to gradient
        // g0; the paper's are equal and its colour is written directly.
        if (std::string(t.top) != t.bottom) {
            std::snprintf(line, sizeof line,
                          "  <defs><linearGradient id=\"g%zu\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                          "<stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"1\" "
                          "stop-color=\"%s\"/></linearGradient></defs>\n",
                          i, t.top, t.bottom);
            svg += line;
            fill = "url(#g" + std::to_string(i) + ")";
        }
        std::snprintf(line, sizeof line,
                      "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                      t.x, t.y, t.w, t.h, t.radius, fill.c_str());
        svg += line;
    }
    for (const Curve& c : CURVES) {
        std::string points;
        // Fractions are dropped here but kept in the PNG, so whole coordinates keep the two alike.
        // The depth axis becomes "64,60 64,200".
        for (const QPointF& p : c.points)
            points += (points.empty() ? "" : " ") + std::to_string(int(p.x())) + "," +
                      std::to_string(int(p.y()));
        std::snprintf(line, sizeof line,
                      "  <polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%g\" "
                      "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n",
                      points.c_str(), c.colour, c.width);
        svg += line;
    }
    return svg + "</svg>\n";
}

QImage png_image() {
    QImage image(SIZE, SIZE, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; cleared, the corners outside the rounded sea stay
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Tile& t : TILES) {
        // Spans the tile from top to bottom, for the sea from y 8 to 248, as the SVG's 0 to 1
        // does. Two equal colours give a plain fill.
        QLinearGradient gradient(0, t.y, 0, t.y + t.h);
        gradient.setColorAt(0, QColor(QString::fromLatin1(t.top)));
        gradient.setColorAt(1, QColor(QString::fromLatin1(t.bottom)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(t.x, t.y, t.w, t.h), t.radius, t.radius);
    }
    for (const Curve& c : CURVES) {
        QPen pen{QColor(QString::fromLatin1(c.colour)), c.width, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin};
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF(QList<QPointF>(c.points.begin(), c.points.end())));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: velmo_make_icon OUT.svg OUT.png\n", stderr);
        return 64;
    }
    FILE* svg = std::fopen(argv[1], "wb");
    if (!svg) return 1;
    const std::string text = svg_text();
    const bool written = std::fwrite(text.data(), 1, text.size(), svg) == text.size();
    // fclose() is tested first so that the file is closed even after a short write; it also
    // reports data that could not be flushed.
    if (std::fclose(svg) != 0 || !written) return 1;
    return png_image().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
