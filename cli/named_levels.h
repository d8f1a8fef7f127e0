#pragma once
// velmo-csv levels --variables: the named per-level variables' columns, in the order
// named, each with --adjusted and --qc applied through its own partners; a derived one
// (THETA, SIGMA0) made from its inputs so applied.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/csv_export.h"
#include "cli/derived_levels.h"
#include "core/export_read.h"

// What levels --variables writes: the arrays read (variables_to_read's names) and the
// columns named, made of them.
struct NamedRows {
    NamedLevels read;
    std::vector<NamedColumn> columns;
};
// Ready for the read of `request.variables`.
void prepare_named_rows(NamedRows& rows, const ExportRequest& request);

// The partners (NAMED_ADJUSTED, NAMED_FLAGS) `request` needs of each variable.
uint32_t named_partners(const ExportRequest& request);

// The header's value and flag columns of the variables, each after a comma but the first;
// a derived variable has no flag column.
void append_named_header(std::string& line, const ExportRequest& request);

// The data_mode field of profile p (0-based): DATA_MODE's letter where the file has one,
// else one letter per variable named, in their order; empty where all are blank.
std::string named_data_mode(const NamedRows& rows, const char* data_mode, size_t p);

// Profile p's (1-based) lines: `prefix`, the values, then the flags with --qc.
void append_named_rows(std::string& out, const NamedRows& rows, const ExportRequest& request,
                       uint32_t n_levels, uint32_t p, const std::string& prefix);
