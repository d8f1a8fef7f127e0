#include "figure/figure_title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "argo/quality_reader.h"

namespace {

// The title fields of two profiles: the second without cycle or time, in the southern
// and eastern hemispheres, from an S-file with a mode per variable.
struct TitleFields {
    std::vector<int32_t> platform = {6900388, 6900388};
    std::vector<int32_t> cycle = {56, MISSING_CYCLE};
    std::vector<double> juld;
    std::vector<float> latitude = {59.75f, -12.5f}, longitude = {-46.43f, 100.25f};
    std::vector<char> direction = {'A', 'D'};
    FigureData data;
    TitleFields() {
        const double day = day_number(2007, 5, 2) - day_number(1950, 1, 1);
        juld = {day + (17 * 60 + 20) / 1440.0, NAN};
        data.n_prof = 2;
        data.platform = platform.data();
        data.cycle = cycle.data();
        data.juld = juld.data();
        data.latitude = latitude.data();
        data.longitude = longitude.data();
        data.direction = direction.data();
        data.data_mode = {"D", "DDA"};
    }
};

TEST(FigureTitle, NamesTheFloatCycleTimePositionModeAndDirection) {
    const TitleFields p;
    EXPECT_EQ(figure_title(p.data, 0),
              "WMO 6900388  サイクル 56  上昇\n2007-05-02 17:20 UTC  59.750°N  46.430°W  遅延モード");
    // A fill leaves its field out; an S-file's modes come one letter per variable.
    EXPECT_EQ(figure_title(p.data, 1), "WMO 6900388  下降\n12.500°S  100.250°E  DDA");
    FigureData bare = p.data;
    bare.cycle = nullptr, bare.juld = nullptr, bare.direction = nullptr, bare.data_mode.clear();
    EXPECT_EQ(figure_title(bare, 0), "WMO 6900388\n59.750°N  46.430°W");
}

TEST(FigureTitle, AxisLabelsAreJapaneseWithTheTablesUnits) {
    EXPECT_EQ(variable_label("PRES"), "圧力 (dbar)");
    EXPECT_EQ(variable_label("TEMP"), "水温 (℃)");
    EXPECT_EQ(variable_label("PSAL"), "塩分 (psu)");
    EXPECT_EQ(variable_label("THETA"), "ポテンシャル水温 (℃)");
    EXPECT_EQ(variable_label("DOXY"), "DOXY (micromole/kg)");
    EXPECT_EQ(variable_label("CDOM"), "CDOM");
}

}  // namespace
