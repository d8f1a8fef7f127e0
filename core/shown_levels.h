#pragma once
// velmo --show VAR1,VAR2: two per-level variables of the file in the places of temperature
// and salinity. The level read then reads PRES alone; the two are read by name, as
// velmo-csv --variables reads them (core/export_read.h), each with --adjusted and --qc
// applied through its own partners and mode, and land as floats in the TEMP and PSAL
// arrays, with their columns' formats and the plot's axes made for them.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dataset.h"
#include "core/quality_view.h"
#include "core/view_options.h"

struct NamedLevels;

// "VAR1,VAR2": two different sound names (is_named_variable_name), neither PRES. Empty on
// success, with them in `shown`; otherwise what is wrong, for a usage message, and `shown`
// unchanged.
std::string parse_shown_variables(std::string_view text, std::array<std::string, 2>& shown);

// What the level read reads and the columns the dataset shows for `options`: every row as
// the table has them, or PRES alone and the shown variables' columns in the TEMP and PSAL places.
void choose_shown_columns(ProfileDataset& dataset, const ViewOptions& options);

// At loading, for variables other than the table's: reads them with the partners the
// options need, so that a file without them is refused there, and keeps them in `kept`.
// Nothing (and `kept` null) for the table's.
QualityResult read_shown_at_load(const ProfileDataset& dataset, const ViewOptions& options,
                                 std::shared_ptr<NamedLevels>& kept);
// After the level read: the shown variables of `kept`, or of a fresh read when it holds
// none, merged each by its own mode and flags, as floats into the TEMP and PSAL arrays,
// and the axes' ranges and names made for them. Lets `kept` go. Nothing for the table's.
QualityResult place_shown_levels(ProfileDataset& dataset, const ViewOptions& options,
                                 std::shared_ptr<NamedLevels>& kept);

// An axis for a variable shown in place of temperature or salinity: the table's range for
// TEMP (0 to 30) and PSAL (32 to 38) whichever place they take; for any other the values'
// range widened to whole steps of 1, 2 or 5 times a power of ten, the smallest step that
// spans it in at most 5 (a constant value takes one step above it; no values 0 to 1).
// `values` are those of every profile; MISSING_VALUE and what is not finite count as none.
struct ShownAxis {
    float minimum, maximum;
};
ShownAxis shown_axis(const std::string& name, const float* values, size_t count);

// The names of the per-level variables of the file (argo/named_reader.h's
// list_level_variables), routed as its reads; only sound names (is_named_variable_name)
// are kept. 0 on success, 1 on failure.
int read_level_variable_names(const ReaderSettings& reader, const std::string& path, std::vector<std::string>& names,
                              ReadFailure* failure = nullptr);

// For a failed level read of the table's TEMP and PSAL, for lack of one of them: the line
// for standard error that names the file's per-level variables and --show, without its
// line end; "" for any other failure, other variables shown, or a list that cannot be read.
std::string shown_variables_hint(const ProfileDataset& dataset, const ViewOptions& options,
                                 const ReadFailure& failure);
