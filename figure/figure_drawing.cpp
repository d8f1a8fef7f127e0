/*
 * Draws a laid-out Figure through one Cairo routine, draw_on, whatever the target: an image
 * surface for pixels, the result's own words for a screen, or a stream for SVG and PDF. draw_on
 * paints from back to front, so its order decides what covers what. Cairo keeps the first error in
 * the context or surface and ignores later drawing, so the callers check the status after drawing
 * instead of at each call, and give an empty result on failure. The vector formats gather their
 * bytes in a string through append_bytes.
 */
#include "figure/figure_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

void set_colour(cairo_t* cr, Colour colour) {
    const Rgb c = rgb_of(colour);
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// A one-pixel line across or down falls on the middle of a pixel row or column, so that
// the frame and the ticks are sharp in the raster.
double crisp(double at) { return std::floor(at) + 0.5; }

void stroke_path(cairo_t* cr, const FigurePath& path, bool snap) {
    if (path.points.size() < 2) return;
    set_colour(cr, path.colour);
    cairo_set_line_width(cr, path.width);
    for (size_t i = 0; i < path.points.size(); ++i) {
        FigurePoint p = path.points[i];
        if (snap) p = {crisp(p.x), crisp(p.y)};
        if (i == 0) cairo_move_to(cr, p.x, p.y);
        else cairo_line_to(cr, p.x, p.y);
    }
    cairo_stroke(cr);
}

// Sets the figure's texts with one layout and one font description, both owned here and reused
// from text to text. The Cairo context is borrowed and must outlive the object.
class TextSetter {
public:
    explicit TextSetter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
        // No hinting: the raster, the SVG and the PDF place each glyph alike.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
        cairo_font_options_destroy(options);
        // The layout does not notice by itself that its context's options changed.
        pango_layout_context_changed(layout_);
        font_ = pango_font_description_new();
        pango_font_description_set_family(font_, FIGURE_FONT_FAMILY);
    }
    ~TextSetter() {
        pango_font_description_free(font_);
        g_object_unref(layout_);
    }
    // A copy would free the layout and the font a second time.
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    void draw(const FigureText& text) {
        // Runs of texts of one size set the font once; size_ starts at 0, so the first text sets
        // it.
        if (text.size != size_) {
            size_ = text.size;
            // An absolute size is in pixels times PANGO_SCALE, so the screen's or the file's
            // resolution does not change it as it would a size in points.
            pango_font_description_set_absolute_size(font_, text.size * PANGO_SCALE);
            pango_layout_set_font_description(layout_, font_);
        }
        pango_layout_set_text(layout_, text.text.data(), static_cast<int>(text.text.size()));
        PangoRectangle logical;
        // The logical box, not the ink: texts of one size line up alike whether or not their
        // letters reach above or below.
        pango_layout_get_extents(layout_, nullptr, &logical);
        const double width = static_cast<double>(logical.width) / PANGO_SCALE;
        const double height = static_cast<double>(logical.height) / PANGO_SCALE;
        set_colour(cr_, text.colour);
        if (!text.vertical) {
            // With align_x 1, a text 40 wide placed at x = 100 starts at 60 and ends at 100.
            cairo_move_to(cr_, text.at.x - text.align_x * width, text.at.y - text.align_y * height);
            pango_cairo_show_layout(cr_, layout_);
            return;
        }
        // Turned a quarter to the left: its box is `height` wide and `width` high.
        const double left = text.at.x - text.align_x * height, bottom = text.at.y - text.align_y * width + width;
        cairo_save(cr_);
        // After the turn the text runs upward from the origin, so the origin goes to the bottom
        // left of the box. A text 40 long at y = 200 with align_y 0.5 has its bottom at 200 - 20 +
        // 40 = 220 and its top at 180.
        cairo_translate(cr_, left, bottom);
        cairo_rotate(cr_, -M_PI / 2);
        // The layout must be told of the new transformation before it is shown, and again after
        // the restore, for the next text.
        pango_cairo_update_layout(cr_, layout_);
        cairo_move_to(cr_, 0, 0);
        pango_cairo_show_layout(cr_, layout_);
        cairo_restore(cr_);
        pango_cairo_update_layout(cr_, layout_);
    }

private:
    cairo_t* cr_;
    PangoLayout* layout_;
    PangoFontDescription* font_;
    double size_ = 0;
};

void draw_image(cairo_t* cr, const FigureImage& image) {
    // The word count must match the size, or Cairo would read past the end of the vector; such an
    // image is skipped.
    if (image.width <= 0 || image.height <= 0 || image.argb.size() != size_t(image.width) * size_t(image.height)) return;
    // Cairo reads the words as they are; it never writes them.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.argb.data()));
    // The surface wraps the words without copying them, so it must be gone before the image is; it
    // is destroyed at the end of this function.
    cairo_surface_t* pixels = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width, image.height,
                                                                  image.width * 4);
    cairo_save(cr);
    cairo_translate(cr, image.left, image.top);
    cairo_scale(cr, (image.right - image.left) / image.width, (image.bottom - image.top) / image.height);
    cairo_set_source_surface(cr, pixels, 0, 0);
    // The filter belongs to the source pattern, so it can be set only once the surface is the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, image.width, image.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
}

// Each run of outlines of one colour is one fill: a map's thousands of pieces of land
// cost one tessellation, not thousands. They touch but do not overlap.
void fill_polygons(cairo_t* cr, const std::vector<FigurePolygon>& polygons) {
    for (size_t i = 0; i < polygons.size();) {
        const Colour colour = polygons[i].fill;
        // This loop advances the outer index. It takes at least one polygon each time, as the
        // first matches its own colour.
        for (; i < polygons.size() && polygons[i].fill == colour; ++i) {
            const std::vector<FigurePoint>& points = polygons[i].points;
            if (points.size() < 3) continue;
            cairo_move_to(cr, points[0].x, points[0].y);
            for (size_t k = 1; k < points.size(); ++k) cairo_line_to(cr, points[k].x, points[k].y);
            cairo_close_path(cr);
        }
        set_colour(cr, colour);
        cairo_fill(cr);
    }
}

// The same for a run of dots of one colour and size: one fill of many circles.
void fill_markers(cairo_t* cr, const std::vector<FigureMarker>& markers) {
    for (size_t i = 0; i < markers.size();) {
        const Colour colour = markers[i].colour;
        const double radius = markers[i].radius;
        for (; i < markers.size() && markers[i].colour == colour && markers[i].radius == radius; ++i) {
            // Without a new sub-path, the arc would be joined by a line to the end of the circle
            // before it.
            cairo_new_sub_path(cr);
            cairo_arc(cr, markers[i].at.x, markers[i].at.y, radius, 0, 2 * M_PI);
        }
        set_colour(cr, colour);
        cairo_fill(cr);
    }
}

void draw_on(cairo_t* cr, const Figure& figure) {
    set_colour(cr, figure.background);
    cairo_paint(cr);
    for (const FigureRect& r : figure.rects) {
        set_colour(cr, r.fill);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
    }
    // Images that are not clipped go on before the clip is set, hence also under the fills.
    for (const FigureImage& image : figure.images)
        if (!image.clipped) draw_image(cr, image);
    // Set before the save, so it outlives the restore and holds for the frame's paths too.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const FigureArea& a = figure.area;
    cairo_save(cr);
    cairo_rectangle(cr, a.left, a.top, a.right - a.left, a.bottom - a.top);
    cairo_clip(cr);
    fill_polygons(cr, figure.fills);
    for (const FigureImage& image : figure.images)
        if (image.clipped) draw_image(cr, image);
    for (const FigurePath& path : figure.data) stroke_path(cr, path, false);
    fill_markers(cr, figure.markers);
    // Lifts the clip: the ticks, labels and title lie outside the area.
    cairo_restore(cr);
    // The area's outline comes back to its first point without being closed; square ends fill that
    // corner.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (const FigurePath& path : figure.frame) stroke_path(cr, path, path.width == 1);
    TextSetter texts(cr);
    for (const FigureText& text : figure.texts) texts.draw(text);
}

// Cairo's C code cannot pass an exception on, so a failed append becomes a status, which then
// shows on the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Draws on `surface`, then finishes it: false when Cairo failed anywhere.
bool draw_and_finish(cairo_surface_t* surface, const Figure& figure) {
    cairo_t* cr = cairo_create(surface);
    draw_on(cr, figure);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing writes out what is left of the stream, so the surface's status counts only after
    // it, and must be read before the surface is destroyed.
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return drawn && finished;
}

}  // namespace

RgbImage draw_figure_pixels(const Figure& figure) {
    RgbImage image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return image;
    }
    cairo_t* cr = cairo_create(surface);
    draw_on(cr, figure);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Pending drawing must reach the memory before it is read directly.
    cairo_surface_flush(surface);
    if (drawn) {
        try {
            // The size is set after the allocation succeeds. Otherwise the height stays 0 and the
            // copy below does nothing.
            image.rgb.resize(static_cast<size_t>(figure.width) * figure.height * 3);
            image.width = figure.width;
            image.height = figure.height;
        } catch (const std::bad_alloc&) {
            image = {};
        }
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            // 0x00E8CCFF gives the bytes E8, CC, FF.
            const uint32_t pixel = row[x];  // xRGB in the machine's order
            *out++ = static_cast<uint8_t>(pixel >> 16);
            *out++ = static_cast<uint8_t>(pixel >> 8);
            *out++ = static_cast<uint8_t>(pixel);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

FigurePixels draw_figure_scaled(const Figure& figure, double scale) {
    FigurePixels pixels;
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0) || scale > 16) return pixels;
    const int width = static_cast<int>(std::lround(figure.width * scale));
    const int height = static_cast<int>(std::lround(figure.height * scale));
    // The words hold no padding between rows, so a width for which Cairo wants another stride is
    // refused.
    if (width <= 0 || height <= 0 || cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4)
        return pixels;
    try {
        pixels.words.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return pixels;
    }
    // Cairo draws straight into the words that the window then shows.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.words.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    // The ratio of the rounded size, not `scale` itself: 333 wide at 1.5 comes to 500 pixels, and
    // 500 / 333 fills them to the edge.
    cairo_scale(cr, static_cast<double>(width) / figure.width, static_cast<double>(height) / figure.height);
    draw_on(cr, figure);  // the background first, opaque, so every word is too
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Cairo lets go of the words here; they stay in `pixels`, which owns them.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (!drawn) return {};
    pixels.width = width;
    pixels.height = height;
    pixels.scale = scale;
    return pixels;
}

std::string draw_figure(const Figure& figure, FigureFormat format) {
    std::string bytes;
    switch (format) {
        case FigureFormat::FromName:
        case FigureFormat::Png: {
            const RgbImage image = draw_figure_pixels(figure);
            return image.width == 0 ? std::string() : encode_png(image);
        }
        case FigureFormat::Svg: {
            cairo_surface_t* surface =
                cairo_svg_surface_create_for_stream(append_bytes, &bytes, figure.width, figure.height);
            // Makes one unit of the figure one pixel of the SVG; set before anything is drawn.
            cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
            // The surface is finished before `bytes` is read, so the string is complete.
            return draw_and_finish(surface, figure) ? bytes : std::string();
        }
        case FigureFormat::Pdf: {
            cairo_surface_t* surface =
                cairo_pdf_surface_create_for_stream(append_bytes, &bytes, figure.width, figure.height);
            return draw_and_finish(surface, figure) ? bytes : std::string();
        }
    }
    return {};
}
