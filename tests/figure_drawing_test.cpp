#include "figure/figure_drawing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"
#include "seawater/teos10.h"
#include "tests/child_processes.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"

// Under the leak checker: fontconfig and Pango keep their caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// One profile of six levels, warm at the top.
struct OneProfile {
    std::vector<double> pres = {5, 100, 300, 600, 1000, 1500};
    std::vector<double> temp = {18, 14, 9, 6, 4, 3};
    std::vector<double> psal = {36.3, 36.0, 35.5, 35.1, 34.95, 34.92};
    std::vector<double> theta;
    std::vector<int32_t> platform = {6900388};
    FigureData data;
    OneProfile() {
        for (size_t i = 0; i < pres.size(); ++i) theta.push_back(theta_from_sp_t_p(psal[i], temp[i], pres[i]));
        data.n_prof = 1;
        data.n_levels = 6;
        data.pressure = pres.data();
        data.platform = platform.data();
        data.variables = {{"TEMP", variable_label("TEMP"), temp.data()}, {"PSAL", variable_label("PSAL"), psal.data()}};
    }
    FigureData ts() const {
        FigureData t = data;
        t.variables = {{"PSAL", variable_label("PSAL"), psal.data()}, {"THETA", variable_label("THETA"), theta.data()}};
        return t;
    }
};

Rgb pixel_at(const RgbImage& image, double x, double y) {
    const size_t at = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

int darkness(Rgb c) { return 255 * 3 - c.red - c.green - c.blue; }

// Pixels of a band darker than the background: where text or lines were drawn.
int dark_pixels(const RgbImage& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += darkness(pixel_at(image, x, y)) > 200;
    return count;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pixels of `a` with no pixel of `b` within one pixel whose channels are each within
// `tolerance`: what anti-aliasing and a renderer's own rounding cannot explain.
int unmatched(const DecodedPng& a, const DecodedPng& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = a.at(x, y);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int nx = std::clamp(x + dx, 0, b.width - 1), ny = std::clamp(y + dy, 0, b.height - 1);
                    const uint32_t q = b.at(nx, ny);
                    bool near = true;
                    for (int shift : {0, 8, 16})
                        near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                static_cast<int>((q >> shift) & 0xFF)) <= tolerance;
                    matched = near;
                }
            }
            count += !matched;
        }
    }
    return count;
}

// The profile kind: the curves in their colours where the layout puts them, white where
// nothing is, the title and the pressure label as dark pixels in their margins.
TEST(FigureDrawing, TheProfilesPixelsAreWhereTheLayoutPutsThem) {
    const OneProfile p;
    const Figure figure = layout_profile(p.data, 0, {});
    const RgbImage image = draw_figure_pixels(figure);
    ASSERT_EQ(image.width, figure.width);
    ASSERT_EQ(image.height, figure.height);
    const FigureAxis& pres = figure.axes[0];
    const FigureAxis& temp = figure.axes[1];
    const FigureAxis& psal = figure.axes[2];
    // Halfway between the levels at 300 and 600 dbar.
    const Rgb red = pixel_at(image, (temp.pixel(9) + temp.pixel(6)) / 2, pres.pixel(450));
    EXPECT_GT(red.red, 150);
    EXPECT_LT(red.blue, 120);
    const Rgb blue = pixel_at(image, (psal.pixel(35.5) + psal.pixel(35.1)) / 2, pres.pixel(450));
    EXPECT_GT(blue.blue, 120);
    EXPECT_LT(blue.red, 120);
    const Rgb empty = pixel_at(image, temp.pixel(17), pres.pixel(1400));
    EXPECT_EQ(darkness(empty), 0);
    EXPECT_GT(dark_pixels(image, 0, 0, figure.width, static_cast<int>(figure.area.top / 3)), 50) << "the title";
    EXPECT_GT(dark_pixels(image, 0, static_cast<int>(figure.area.top), static_cast<int>(figure.area.left / 2),
                          static_cast<int>(figure.area.bottom)),
              50)
        << "the pressure axis's label";
    // The frame falls on whole pixels, sharp.
    EXPECT_EQ(darkness(pixel_at(image, std::floor(figure.area.left), pres.pixel(1400))), 255 * 3);
}

// The ts kind: each level a black dot, the isopycnals grey between them.
TEST(FigureDrawing, TheTsPointsAndIsopycnalsArePixels) {
    const OneProfile p;
    const Figure figure = layout_ts(p.ts(), 0, {});
    const RgbImage image = draw_figure_pixels(figure);
    ASSERT_EQ(figure.markers.size(), 6u);
    for (const FigureMarker& marker : figure.markers) EXPECT_GT(darkness(pixel_at(image, marker.at.x, marker.at.y)), 600);
    ASSERT_FALSE(figure.isopycnals.empty());
    int grey = 0, points = 0;
    for (const FigurePath& path : figure.data) {
        if (path.colour != 0x909090) continue;
        for (const FigurePoint& point : path.points) {
            if (point.x < figure.area.left + 2 || point.x > figure.area.right - 2 || point.y < figure.area.top + 2 ||
                point.y > figure.area.bottom - 2)
                continue;
            const Rgb c = pixel_at(image, point.x, point.y);
            ++points;
            grey += darkness(c) > 60 && std::abs(c.red - c.blue) < 30;
        }
    }
    ASSERT_GT(points, 20);
    EXPECT_GT(grey, points * 9 / 10);
}

// The PNG holds the drawn pixels exactly; the SVG and the PDF parse, and rsvg-convert and
// pdftoppm draw them as the PNG within anti-aliasing: every pixel but 0.1% lies within 64
// levels per channel of one at most a pixel away in the other picture, both ways.
TEST(FigureDrawing, PngSvgAndPdfAreOneDrawing) {
    const OneProfile p;
    NcFixture folder;
    for (const bool ts : {false, true}) {
        SCOPED_TRACE(ts ? "ts" : "profile");
        FigureOptions options;
        options.colour_by_pressure = ts;
        const Figure figure = ts ? layout_ts(p.ts(), 0, options) : layout_profile(p.data, 0, options);
        const std::string stem = folder.path(ts ? "ts" : "profile");
        write_bytes(stem + ".png", draw_figure(figure, FigureFormat::Png));
        const std::optional<DecodedPng> png = read_png(stem + ".png");
        ASSERT_TRUE(png);
        const RgbImage pixels = draw_figure_pixels(figure);
        ASSERT_EQ(png->width, pixels.width);
        for (int y = 0; y < png->height; y += 7)
            for (int x = 0; x < png->width; x += 3) {
                const Rgb c = pixel_at(pixels, x, y);
                ASSERT_EQ(png->at(x, y), static_cast<uint32_t>(c.red | c.green << 8 | c.blue << 16));
            }

        const std::string svg = draw_figure(figure, FigureFormat::Svg);
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        write_bytes(stem + ".svg", svg);
        const std::string pdf = draw_figure(figure, FigureFormat::Pdf);
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        write_bytes(stem + ".pdf", pdf);

        const Finished from_svg =
            run_child(Command{{"/usr/bin/rsvg-convert", stem + ".svg", "-o", stem + "-svg.png"}}, stem + ".out",
                      stem + ".err", 60);
        ASSERT_EQ(from_svg.exit_code, 0) << "rsvg-convert (librsvg2-bin, scripts/setup.sh --test): " << from_svg.err;
        const Finished from_pdf = run_child(
            Command{{"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", stem + ".pdf", stem + "-pdf"}},
            stem + ".out", stem + ".err", 60);
        ASSERT_EQ(from_pdf.exit_code, 0) << "pdftoppm (poppler-utils, scripts/setup.sh --test): " << from_pdf.err;
        for (const char* drawn : {"-svg.png", "-pdf.png"}) {
            SCOPED_TRACE(drawn);
            const std::optional<DecodedPng> other = read_png(stem + drawn);
            ASSERT_TRUE(other);
            ASSERT_EQ(other->width, png->width);
            ASSERT_EQ(other->height, png->height);
            const int most = png->width * png->height / 1000;
            EXPECT_LE(unmatched(*png, *other, 64), most);
            EXPECT_LE(unmatched(*other, *png, 64), most);
        }
    }
}

// The same comparison sees a curve left out: it is no tolerance for anything.
TEST(FigureDrawing, TheToleranceSeesAMissingCurve) {
    const OneProfile p;
    NcFixture folder;
    Figure figure = layout_profile(p.data, 0, {});
    write_bytes(folder.path("whole.png"), draw_figure(figure, FigureFormat::Png));
    figure.data.pop_back();
    write_bytes(folder.path("cut.png"), draw_figure(figure, FigureFormat::Png));
    const std::optional<DecodedPng> whole = read_png(folder.path("whole.png")), cut = read_png(folder.path("cut.png"));
    ASSERT_TRUE(whole && cut);
    EXPECT_GT(unmatched(*whole, *cut, 64), whole->width * whole->height / 1000);
}

}  // namespace
