#include "figure/figure_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "figure/figure_title.h"
#include "figure/isopycnals.h"
#include "seawater/teos10.h"

namespace {

constexpr double FILL = MISSING_VALUE;

// Two profiles of five levels: the first Arctic, sub-zero at the top and fresh (31.8),
// with a fill in its fourth level; the second warm and salty.
struct TwoProfiles {
    std::vector<double> pres = {4, 50, 200, 400, 900, 5, 100, 300, 700, 1900};
    std::vector<double> temp = {-1.56, -1.2, 0.4, FILL, 2.1, 18, 15, 10, 6, 3};
    std::vector<double> psal = {31.8, 32.6, 34.1, FILL, 34.9, 36.4, 36.2, 35.6, 35.1, 34.95};
    std::vector<double> theta;
    std::vector<int32_t> platform = {6900388, 6900388};
    std::vector<int32_t> cycle = {56, MISSING_CYCLE};
    std::vector<double> juld;
    std::vector<float> latitude = {59.75f, -12.5f}, longitude = {-46.43f, 100.25f};
    std::vector<char> direction = {'A', 'D'};
    FigureData data;

    TwoProfiles() {
        const double day = day_number(2007, 5, 2) - day_number(1950, 1, 1);
        juld = {day + (17 * 60 + 20) / 1440.0, NAN};
        for (size_t i = 0; i < pres.size(); ++i)
            theta.push_back(temp[i] == FILL ? NAN : theta_from_sp_t_p(psal[i], temp[i], pres[i]));
        data.n_prof = 2;
        data.n_levels = 5;
        data.pressure = pres.data();
        data.variables = {{"TEMP", variable_label("TEMP"), temp.data()}, {"PSAL", variable_label("PSAL"), psal.data()}};
        data.platform = platform.data();
        data.cycle = cycle.data();
        data.juld = juld.data();
        data.latitude = latitude.data();
        data.longitude = longitude.data();
        data.direction = direction.data();
        data.data_mode = {"D", "DDA"};
    }
    FigureData ts() const {
        FigureData t = data;
        t.variables = {{"PSAL", variable_label("PSAL"), psal.data()}, {"THETA", variable_label("THETA"), theta.data()}};
        return t;
    }
};

const FigureAxis& axis_named(const Figure& figure, const std::string& variable) {
    for (const FigureAxis& axis : figure.axes)
        if (axis.variable == variable) return axis;
    ADD_FAILURE() << "no axis " << variable;
    return figure.axes.front();
}

bool inside(const FigureArea& a, FigurePoint p) {
    return p.x >= a.left - 1e-9 && p.x <= a.right + 1e-9 && p.y >= a.top - 1e-9 && p.y <= a.bottom + 1e-9;
}

// The fault of the fixed axes: sub-zero water and fresh surface water now lie on the
// axes, and each curve starts at the top level.
TEST(ProfileLayout, EachAxisHoldsTheSelectedProfileFromItsFirstLevel) {
    const TwoProfiles p;
    const Figure figure = layout_profile(p.data, 0, {});
    EXPECT_EQ(figure.width, PROFILE_FIGURE_WIDTH);
    EXPECT_EQ(figure.height, PROFILE_FIGURE_HEIGHT);
    ASSERT_EQ(figure.axes.size(), 3u);
    const FigureAxis& pres = axis_named(figure, "PRES");
    const FigureAxis& temp = axis_named(figure, "TEMP");
    const FigureAxis& psal = axis_named(figure, "PSAL");
    EXPECT_TRUE(pres.vertical);
    EXPECT_EQ(pres.ticks.minimum, 0);
    EXPECT_EQ(pres.ticks.maximum, 1000);
    EXPECT_EQ(pres.from, figure.area.top) << "pressure grows downward";
    EXPECT_EQ(pres.to, figure.area.bottom);
    EXPECT_EQ(temp.ticks.minimum, -2);
    EXPECT_EQ(temp.ticks.maximum, 3);
    EXPECT_EQ(psal.ticks.minimum, 31);
    EXPECT_EQ(psal.ticks.maximum, 35);
    EXPECT_EQ(figure.title, figure_title(p.data, 0));

    // The selected curves: TEMP broken at its fill, its last level alone a dot, PSAL likewise.
    ASSERT_EQ(figure.data.size(), 2u + pres.ticks.values.size()) << "the grid, then the curves";
    ASSERT_EQ(figure.markers.size(), 2u);
    EXPECT_DOUBLE_EQ(figure.markers[0].at.x, temp.pixel(2.1));
    EXPECT_DOUBLE_EQ(figure.markers[0].at.y, pres.pixel(900));
    EXPECT_EQ(figure.markers[0].colour, temp.colour);
    const FigurePath& temp_top = figure.data[pres.ticks.values.size()];
    ASSERT_EQ(temp_top.points.size(), 3u);
    EXPECT_DOUBLE_EQ(temp_top.points[0].x, temp.pixel(-1.56));
    EXPECT_DOUBLE_EQ(temp_top.points[0].y, pres.pixel(4));
    for (const FigurePath& path : figure.data)
        for (const FigurePoint& point : path.points) EXPECT_TRUE(inside(figure.area, point));
    // Each x axis above the area, stacked, with its label in the variable's colour.
    EXPECT_NE(temp.colour, psal.colour);
    EXPECT_LT(figure.texts.size(), 40u);
    for (const FigureText& text : figure.texts) {
        EXPECT_GE(text.at.x, 0);
        EXPECT_LE(text.at.x, figure.width);
        EXPECT_GE(text.at.y, 0);
        EXPECT_LE(text.at.y, figure.height);
    }
}

// --range and --pressure-max fix their axes; the others scale to what is drawn within them.
TEST(ProfileLayout, RangesAndThePressureBottomFixTheirAxes) {
    const TwoProfiles p;
    FigureOptions options;
    options.ranges = {{"TEMP", -2, 12}};
    options.pressure_max = 100;
    const Figure figure = layout_profile(p.data, 1, options);
    EXPECT_EQ(axis_named(figure, "TEMP").ticks.minimum, -2);
    EXPECT_EQ(axis_named(figure, "TEMP").ticks.maximum, 12);
    EXPECT_EQ(axis_named(figure, "PRES").ticks.maximum, 100);
    // Salinity only from the levels at 5 and 100 dbar: 36.2..36.4.
    EXPECT_NEAR(axis_named(figure, "PSAL").ticks.minimum, 36.2, 1e-9);
    EXPECT_NEAR(axis_named(figure, "PSAL").ticks.maximum, 36.4, 1e-9);
    options.ranges = {{"PRES", 50, 150}};
    EXPECT_EQ(axis_named(layout_profile(p.data, 1, options), "PRES").ticks.minimum, 50);
}

// --others: every other profile in grey behind the selected curves, on the selected one's axes.
TEST(ProfileLayout, OthersAreGreyAndBehind) {
    const TwoProfiles p;
    FigureOptions options;
    const Figure alone = layout_profile(p.data, 0, options);
    options.others = true;
    const Figure figure = layout_profile(p.data, 0, options);
    EXPECT_EQ(figure.axes.size(), alone.axes.size());
    for (size_t k = 0; k < figure.axes.size(); ++k) EXPECT_EQ(figure.axes[k].ticks.values, alone.axes[k].ticks.values);
    ASSERT_EQ(figure.data.size(), alone.data.size() + 2) << "profile 2's TEMP and PSAL";
    EXPECT_EQ(figure.markers.size(), alone.markers.size());
    const size_t grid = axis_named(figure, "PRES").ticks.values.size();
    EXPECT_EQ(figure.data[grid].colour, figure.data[grid + 1].colour);
    EXPECT_NE(figure.data[grid].colour, figure.data[grid + 2].colour) << "the grey ones first";
    EXPECT_EQ(figure.data[grid].points.size(), 5u);
}

TEST(ProfileLayout, ShownVariablesEachTakeAnAxis) {
    TwoProfiles p;
    std::vector<double> doxy = {300, 310, 280, 250, 240, 200, 210, 180, 170, 160};
    p.data.variables.push_back({"DOXY", variable_label("DOXY"), doxy.data()});
    const Figure figure = layout_profile(p.data, 0, {});
    ASSERT_EQ(figure.axes.size(), 4u);
    EXPECT_EQ(axis_named(figure, "DOXY").ticks.minimum, 240);
    EXPECT_EQ(axis_named(figure, "DOXY").ticks.maximum, 320);
    const Figure two = layout_profile(TwoProfiles().data, 0, {});
    EXPECT_GT(figure.area.top, two.area.top) << "a third axis stacked above";
}

// ts: salinity across, potential temperature up, the isopycnals of the chosen step or
// of --isopycnal-step.
TEST(TsLayout, AxesAndIsopycnals) {
    const TwoProfiles p;
    const FigureData data = p.ts();
    const Figure figure = layout_ts(data, 0, {});
    EXPECT_EQ(figure.width, TS_FIGURE_WIDTH);
    const FigureAxis& sp = axis_named(figure, "PSAL");
    const FigureAxis& pt = axis_named(figure, "THETA");
    EXPECT_FALSE(sp.vertical);
    EXPECT_TRUE(pt.vertical);
    EXPECT_EQ(pt.from, figure.area.bottom) << "temperature grows upward";
    EXPECT_EQ(sp.ticks.minimum, 31);
    EXPECT_EQ(pt.ticks.minimum, -2);
    const SigmaRange range = sigma0_range(sp.ticks.minimum, sp.ticks.maximum, pt.ticks.minimum, pt.ticks.maximum);
    EXPECT_EQ(figure.isopycnals, isopycnal_levels(range, chosen_isopycnal_step(range)));
    EXPECT_GE(figure.isopycnals.size(), 3u);
    // One marker per level with both values: the fill is left out.
    EXPECT_EQ(figure.markers.size(), 4u);
    EXPECT_DOUBLE_EQ(figure.markers[0].at.x, sp.pixel(31.8));
    EXPECT_DOUBLE_EQ(figure.markers[0].at.y, pt.pixel(data.variables[1].values[0]));

    FigureOptions options;
    options.isopycnal_step = 0.2;
    options.ranges = {{"PSAL", 34, 35}, {"THETA", 0, 4}};
    const Figure stepped = layout_ts(data, 0, options);
    EXPECT_EQ(axis_named(stepped, "PSAL").ticks.minimum, 34);
    ASSERT_GE(stepped.isopycnals.size(), 2u);
    for (size_t i = 1; i < stepped.isopycnals.size(); ++i)
        EXPECT_NEAR(stepped.isopycnals[i] - stepped.isopycnals[i - 1], 0.2, 1e-9);
    EXPECT_NEAR(std::remainder(stepped.isopycnals[0], 0.2), 0, 1e-9);
}

// --colour-by pressure: the points in the colours of their pressures, with a colour bar
// whose axis is the pressure's.
TEST(TsLayout, ColourByPressureAddsTheBar) {
    const TwoProfiles p;
    FigureOptions options;
    options.colour_by_pressure = true;
    const Figure figure = layout_ts(p.ts(), 0, options);
    const FigureAxis& bar = axis_named(figure, "PRES");
    EXPECT_EQ(bar.ticks.minimum, 0);
    EXPECT_EQ(bar.ticks.maximum, 1000);
    EXPECT_EQ(figure.rects.size(), 64u);
    EXPECT_GT(figure.rects.front().left, figure.area.right);
    ASSERT_EQ(figure.markers.size(), 4u);
    EXPECT_NE(figure.markers[0].colour, figure.markers[3].colour);
    // 4 dbar in the bar's first cell, 900 dbar near its bottom.
    const auto close = [](Colour a, Colour b) {
        const Rgb x = rgb_of(a), y = rgb_of(b);
        return std::abs(x.red - y.red) <= 8 && std::abs(x.green - y.green) <= 8 && std::abs(x.blue - y.blue) <= 8;
    };
    EXPECT_TRUE(close(figure.markers[0].colour, figure.rects.front().fill));
    EXPECT_TRUE(close(figure.markers[3].colour, figure.rects[57].fill));
    const Figure plain = layout_ts(p.ts(), 0, {});
    EXPECT_LT(figure.area.right, plain.area.right);
}

}  // namespace
