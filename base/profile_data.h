#pragma once
// The one loaded file as plain data: its sizes, per-profile header table and level arrays.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "variables/variables.h"

// One array of the dataset: one of its own on the heap, or a block of memory that
// `holder` keeps (a mapping shared with a reader process), held here and never looked into.
template <class T>
class DataArray {
public:
    DataArray() = default;
    DataArray(std::unique_ptr<T[]> owned) : owned_(std::move(owned)), data_(owned_.get()) {}
    DataArray(std::shared_ptr<const void> holder, T* data) : holder_(std::move(holder)), data_(data) {}
    DataArray& operator=(std::unique_ptr<T[]> owned) {
        *this = DataArray(std::move(owned));
        return *this;
    }
    T* get() const { return data_; }
    T& operator[](size_t i) const { return data_[i]; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset() { *this = DataArray(); }
    // What keeps the block, null for an array of its own.
    const void* holder() const { return holder_.get(); }

private:
    std::unique_ptr<T[]> owned_;
    std::shared_ptr<const void> holder_;
    T* data_ = nullptr;
};

// Profile p (1-based) at index p - 1.
struct ProfileTable {
    DataArray<int32_t> year;
    DataArray<int32_t> month;
    DataArray<int32_t> day;
    DataArray<int32_t> platform;
    DataArray<float> latitude;
    DataArray<float> longitude;
};

// What a level array holds: its row of LEVEL_VARIABLES, or in the TEMP and PSAL roles a
// variable the viewer shows in their place (velmo --show), with its pane's and CSV's formats.
struct LevelColumn {
    std::string name;  // in the file: "TEMP"
    NumberFormat pane, csv;
};
using LevelColumns = std::array<LevelColumn, LEVEL_VARIABLE_COUNT>;
inline LevelColumns table_level_columns() {
    LevelColumns columns;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        columns[row] = {LEVEL_VARIABLES[row].name, LEVEL_VARIABLES[row].pane, LEVEL_VARIABLES[row].csv};
    return columns;
}

// One array per row of LEVEL_VARIABLES (variables/variables.h), at its row: levels[PRES].
// Profile p, level l (1-based) at (p - 1) * n_levels + (l - 1).
struct LevelArrays {
    std::array<DataArray<float>, LEVEL_VARIABLE_COUNT> values;
    LevelColumns columns = table_level_columns();
    DataArray<float>& operator[](size_t row) { return values[row]; }
    const DataArray<float>& operator[](size_t row) const { return values[row]; }
    // Whether every array was taken.
    bool all_taken() const {
        for (const DataArray<float>& v : values)
            if (!v) return false;
        return true;
    }
};

inline constexpr size_t AXIS_LABEL_SIZE = 16;
// The plot's axes of the TEMP and PSAL roles: their ranges and names.
struct AxisRanges {
    float temp_min = 0.0f;
    float temp_max = 30.0f;
    float psal_min = 32.0f;
    float psal_max = 38.0f;
    // Plain bytes, so that the whole can be compared and copied as the floats; a name
    // longer than the plot has room for is cut here.
    char temp_label[AXIS_LABEL_SIZE] = "T";
    char psal_label[AXIS_LABEL_SIZE] = "S";
};

// What every layer reads of the loaded file; the loader adds how it is read.
struct ProfileData {
    std::string path;  // native path, kept whole; the level reader reopens it
    uint32_t n_prof = 0;
    uint32_t n_levels = 0;
    ProfileTable profiles;
    LevelArrays levels;
    AxisRanges axes;
};
