#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "figure/figure_drawing.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"
#include "plot/section.h"

// Under the leak checker: fontconfig and Pango keep their caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\nleak:libcairo\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Five profiles ten days apart but for a gap of a hundred days before the last, of three
// levels at 10, 500 and 1000 dbar; the second hidden at 500 dbar, the third all hidden.
struct FiveProfiles {
    std::vector<double> juld = {20000, 20010, 20020, 20030, 20130};
    std::vector<double> pres = {10, 500, 1000, 10, 500, 1000, 10, 500, 1000, 10, 500, 1000, 10, 500, 1000};
    std::vector<double> temp = {20, 10, 4, 20, MISSING_VALUE, 4, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE,
                                20, 10, 4, 20, 10, 4};
    std::vector<int32_t> platform = std::vector<int32_t>(5, 6900388);
    FigureData data;
    FiveProfiles() {
        data.n_prof = 5;
        data.n_levels = 3;
        data.pressure = pres.data();
        data.juld = juld.data();
        data.platform = platform.data();
        data.variables = {{"TEMP", variable_label("TEMP"), temp.data()}};
    }
};

Rgb pixel_at(const RgbImage& image, double x, double y) {
    const size_t at = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

Rgb rgb_of_argb(uint32_t argb) {
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
}

bool same(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

TEST(SectionLayout, AxesScaleToTheDataAndTheSelectedProfileIsMarked) {
    const FiveProfiles five;
    FigureOptions options;
    options.kind = FigureKind::Section;
    const Figure figure = layout_section(five.data, 3, options);
    EXPECT_EQ(figure.width, SECTION_FIGURE_WIDTH);
    ASSERT_EQ(figure.axes.size(), 3u);
    const FigureAxis& pres = figure.axes[0];
    const FigureAxis& time = figure.axes[1];
    const FigureAxis& bar = figure.axes[2];
    EXPECT_EQ(pres.variable, "PRES");
    EXPECT_EQ(pres.ticks.minimum, 0);
    EXPECT_EQ(pres.ticks.maximum, 1000);  // the deepest value drawn
    EXPECT_EQ(time.variable, "JULD");
    EXPECT_EQ(time.ticks.minimum, 19995);  // the first column's left
    EXPECT_EQ(time.ticks.maximum, 20140);
    EXPECT_FALSE(time.ticks.labels.empty());
    EXPECT_EQ(bar.variable, "TEMP");
    EXPECT_EQ(bar.ticks.minimum, 0);  // 4 to 20, rounded out
    EXPECT_EQ(bar.ticks.maximum, 20);
    EXPECT_NE(figure.title.find("WMO 6900388"), std::string::npos);
    EXPECT_NE(figure.title.find("2004-10-04"), std::string::npos);  // JULD 20000 to 20130
    EXPECT_NE(figure.title.find("2005-02-11"), std::string::npos);
    // The section itself at one sample per pixel of the area.
    ASSERT_EQ(figure.images.size(), 2u);
    EXPECT_EQ(figure.images[0].width, static_cast<int>(std::lround(figure.area.right - figure.area.left)));
    EXPECT_TRUE(figure.images[0].clipped);
    EXPECT_FALSE(figure.images[1].clipped);  // the colour bar
    // The selected profile (the fourth, at 20030) is a line down the area.
    bool marked = false;
    for (const FigurePath& path : figure.data)
        if (path.points.size() == 2 && std::fabs(path.points[0].x - time.pixel(20030)) < 1e-9 &&
            path.points[0].y == figure.area.top && path.points[1].y == figure.area.bottom)
            marked = true;
    EXPECT_TRUE(marked);

    options.by_profile = true;
    options.pressure_max = 2000;
    options.ranges = {{"TEMP", 5, 15}};
    const Figure numbered = layout_section(five.data, 0, options);
    EXPECT_EQ(numbered.axes[1].variable, "N_PROF");
    EXPECT_EQ(numbered.axes[1].ticks.minimum, 0.5);
    EXPECT_EQ(numbered.axes[1].ticks.maximum, 5.5);
    EXPECT_EQ(numbered.axes[0].ticks.maximum, 2000);
    EXPECT_EQ(numbered.axes[2].ticks.minimum, 5);
    EXPECT_EQ(numbered.axes[2].ticks.maximum, 15);
}

// The section kind's pixels: each cell in its value's colour, the gaps and hidden values
// the background's white.
TEST(SectionLayout, ThePixelsAreTheCellsColoursAndBlankWhereNoDataIs) {
    const FiveProfiles five;
    FigureOptions options;
    options.kind = FigureKind::Section;
    const Figure figure = layout_section(five.data, 0, options);
    const RgbImage image = draw_figure_pixels(figure);
    ASSERT_EQ(image.width, figure.width);
    const FigureAxis& pres = figure.axes[0];
    const FigureAxis& time = figure.axes[1];
    const Rgb warm = rgb_of_argb(section_colour(20, 0, 20)), middle = rgb_of_argb(section_colour(10, 0, 20)),
              cold = rgb_of_argb(section_colour(4, 0, 20)), white{255, 255, 255};
    struct Probe {
        const char* name;
        double juld, dbar;
        Rgb colour;
    } probes[] = {
        {"the first profile near the top", 20001, 100, warm},
        {"its middle level", 20001, 600, middle},
        {"its bottom level", 20001, 900, cold},
        {"a hidden value", 20011, 600, white},
        {"above and below it, its neighbours", 20011, 100, warm},
        {"a profile all hidden", 20021, 600, white},
        {"the long gap", 20080, 600, white},
        {"the last profile", 20131, 600, middle},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(same(pixel_at(image, time.pixel(p.juld), pres.pixel(p.dbar)), p.colour)) << p.name;
    // The colour bar: viridis' high end at the top, its low end at the bottom.
    const FigureImage& bar = figure.images[1];
    const double x = (bar.left + bar.right) / 2;
    EXPECT_TRUE(same(pixel_at(image, x, bar.top + 1), rgb_of_argb(section_colour(1, 0, 1))));
    EXPECT_TRUE(same(pixel_at(image, x, bar.bottom - 1), rgb_of_argb(section_colour(0, 0, 1))));
}

TEST(SectionLayout, ProfilesWithoutATimeAreLeftOutAndNoDataLeavesTheAreaBlank) {
    FiveProfiles five;
    five.juld = {NaN, NaN, NaN, NaN, NaN};
    FigureOptions options;
    options.kind = FigureKind::Section;
    const Figure figure = layout_section(five.data, 0, options);
    const RgbImage image = draw_figure_pixels(figure);
    for (uint32_t argb : figure.images[0].argb) ASSERT_EQ(argb, SECTION_BLANK);
    const Rgb middle = pixel_at(image, (figure.area.left + figure.area.right) / 2, (figure.area.top + figure.area.bottom) / 2);
    EXPECT_TRUE(same(middle, Rgb{255, 255, 255}));
}
