#pragma once
// Figure data (figure_data.h) made from 32-bit level arrays such as the viewer's. A figure
// of one profile converts that profile alone to double, so it costs its own levels
// whatever the size of the file; a figure of every profile converts only the variables
// it draws.

#include <cstdint>
#include <string>
#include <vector>

#include "figure/figure_data.h"
#include "figure/figure_options.h"

// A variable's levels in one profile.
struct ProfileLevelValues {
    std::string name;  // "TEMP"
    const float* values = nullptr;
};

// The levels of one profile, and its entries of the title's fields (null where not held).
struct OneProfileLevels {
    uint32_t n_levels = 0;
    const float* pressure = nullptr;
    std::vector<ProfileLevelValues> variables;  // profile: those drawn; ts: TEMP and PSAL
    const int32_t* platform = nullptr;
    const float* latitude = nullptr;
    const float* longitude = nullptr;
};

// FigureData of the one profile (n_prof 1, profile 0), pointing into arrays it owns.
// It moves but is not copied, since its data points into itself.
class OneProfileData {
public:
    OneProfileData() = default;
    OneProfileData(OneProfileData&&) = default;
    OneProfileData& operator=(OneProfileData&&) = default;
    OneProfileData(const OneProfileData&) = delete;
    OneProfileData& operator=(const OneProfileData&) = delete;

    // profile: the variables as given; ts: PSAL, then potential temperature from TEMP,
    // PSAL and pressure. False, leaving no data, when ts lacks TEMP or PSAL.
    bool fill(FigureKind kind, const OneProfileLevels& levels);
    const FigureData& data() const { return data_; }

private:
    std::vector<double> pressure_;
    std::vector<std::vector<double>> values_;
    FigureData data_;
};

// Every profile of a file as its table and level arrays hold it.
struct FileLevels {
    uint32_t n_prof = 0, n_levels = 0;
    const float* pressure = nullptr;            // n_prof x n_levels; null for a map
    std::vector<ProfileLevelValues> variables;  // section: the one coloured
    const int32_t* year = nullptr;              // the table's dates; 0 where none
    const int32_t* month = nullptr;
    const int32_t* day = nullptr;
    const int32_t* platform = nullptr;
    const float* latitude = nullptr;
    const float* longitude = nullptr;
};

// FigureData of every profile: the pressure and variables given, as double, and the
// time of each profile from its date, at its day's start. Moves but is not copied.
class FileFigureData {
public:
    FileFigureData() = default;
    FileFigureData(FileFigureData&&) = default;
    FileFigureData& operator=(FileFigureData&&) = default;
    FileFigureData(const FileFigureData&) = delete;
    FileFigureData& operator=(const FileFigureData&) = delete;

    // False, leaving no data, when there is no memory for the arrays.
    bool fill(const FileLevels& levels);
    const FigureData& data() const { return data_; }

private:
    std::vector<double> pressure_;
    std::vector<std::vector<double>> values_;
    std::vector<double> days_;
    FigureData data_;
};
