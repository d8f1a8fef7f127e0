#include "figure/float_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "argo/level_reader.h"

namespace {

// Two levels of one profile, the second a hidden temperature.
constexpr float PRES[] = {10.0f, 1000.0f};
constexpr float TEMP[] = {25.5f, MISSING_VALUE};
constexpr float PSAL[] = {35.25f, 34.75f};
constexpr int32_t PLATFORM = 6902746;
constexpr float LATITUDE = -12.5f, LONGITUDE = 170.25f;

OneProfileLevels one_profile() {
    OneProfileLevels levels;
    levels.n_levels = 2;
    levels.pressure = PRES;
    levels.variables = {{"TEMP", TEMP}, {"PSAL", PSAL}};
    levels.platform = &PLATFORM;
    levels.latitude = &LATITUDE;
    levels.longitude = &LONGITUDE;
    return levels;
}

TEST(OneProfileData, AProfileFigureTakesTheVariablesAsGivenWidened) {
    OneProfileData data;
    ASSERT_TRUE(data.fill(FigureKind::Profile, one_profile()));
    const FigureData& d = data.data();
    EXPECT_EQ(d.n_prof, 1u);
    EXPECT_EQ(d.n_levels, 2u);
    ASSERT_EQ(d.variables.size(), 2u);
    EXPECT_EQ(d.variables[0].name, "TEMP");
    EXPECT_EQ(d.variables[0].label, "水温 (℃)");
    EXPECT_EQ(d.variables[1].name, "PSAL");
    EXPECT_EQ(d.pressure[1], 1000.0);
    EXPECT_EQ(d.variables[0].values[0], 25.5);
    EXPECT_FALSE(is_data(d.variables[0].values[1])) << "a hidden value stays no data";
    EXPECT_EQ(d.variables[1].values[1], 34.75);
    EXPECT_EQ(d.platform[0], PLATFORM);
    EXPECT_EQ(d.latitude[0], LATITUDE);
    EXPECT_EQ(d.juld, nullptr);
}

// The T-S figure: salinity and potential temperature, none where an input is hidden; at
// 10 dbar θ lies just below the in-situ temperature, at 1000 dbar it is not computed.
TEST(OneProfileData, ATsFigureDerivesPotentialTemperature) {
    OneProfileData data;
    ASSERT_TRUE(data.fill(FigureKind::Ts, one_profile()));
    const FigureData& d = data.data();
    ASSERT_EQ(d.variables.size(), 2u);
    EXPECT_EQ(d.variables[0].name, "PSAL");
    EXPECT_EQ(d.variables[1].name, "THETA");
    EXPECT_EQ(d.variables[0].values[0], 35.25);
    const double theta = d.variables[1].values[0];
    EXPECT_LT(theta, 25.5);
    EXPECT_GT(theta, 25.5 - 0.01);
    EXPECT_FALSE(is_data(d.variables[1].values[1]));

    OneProfileLevels without = one_profile();
    without.variables.pop_back();
    EXPECT_FALSE(data.fill(FigureKind::Ts, without)) << "no PSAL";
    EXPECT_TRUE(data.data().variables.empty());
}

// Every profile: the arrays as double, and each date the time of its day's start, in
// days since 1950-01-01; a profile without a date has no time.
TEST(FileFigureData, EveryProfileWithItsDatesAsDays) {
    const std::vector<float> pres = {5, 10, 5, 10, 5, 10};
    const std::vector<float> temp = {20, 19, 18, 17, 16, MISSING_VALUE};
    const std::vector<int32_t> year = {1950, 2000, 0}, month = {1, 3, 0}, day = {1, 1, 0};
    FileLevels levels;
    levels.n_prof = 3;
    levels.n_levels = 2;
    levels.pressure = pres.data();
    levels.variables = {{"TEMP", temp.data()}};
    levels.year = year.data();
    levels.month = month.data();
    levels.day = day.data();
    FileFigureData data;
    ASSERT_TRUE(data.fill(levels));
    const FigureData& d = data.data();
    EXPECT_EQ(d.n_prof, 3u);
    ASSERT_EQ(d.variables.size(), 1u);
    EXPECT_EQ(d.variables[0].values[4], 16.0);
    EXPECT_FALSE(is_data(d.variables[0].values[5]));
    EXPECT_EQ(d.pressure[3], 10.0);
    ASSERT_NE(d.juld, nullptr);
    EXPECT_EQ(d.juld[0], 0.0);
    EXPECT_EQ(d.juld[1], 18322.0);  // 2000-03-01: 18262 days to 2000, then January and a leap February
    EXPECT_TRUE(std::isnan(d.juld[2]));

    // A map: positions and times, no levels.
    levels.pressure = nullptr;
    levels.variables.clear();
    ASSERT_TRUE(data.fill(levels));
    EXPECT_EQ(data.data().pressure, nullptr);
    EXPECT_TRUE(data.data().variables.empty());
}

}  // namespace
