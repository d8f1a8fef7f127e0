#pragma once
// velmo-csv levels --variables: the named per-level variables' columns, in the order
// named, each with --adjusted and --qc applied through its own partners.

#include <cstdint>
#include <string>

#include "cli/csv_export.h"
#include "core/export_read.h"

// The partners (NAMED_ADJUSTED, NAMED_FLAGS) `request` needs of each variable.
uint32_t named_partners(const ExportRequest& request);

// The header's value and flag columns of the variables, each after a comma but the first.
void append_named_header(std::string& line, const ExportRequest& request);

// The data_mode field of profile p (0-based): DATA_MODE's letter where the file has one,
// else one letter per variable named, in their order; empty where all are blank.
std::string named_data_mode(const NamedLevels& named, const char* data_mode, size_t p);

// Profile p's (1-based) lines: `prefix`, the values, then the flags with --qc.
void append_named_rows(std::string& out, const NamedLevels& named, const ExportRequest& request,
                       uint32_t n_levels, uint32_t p, const std::string& prefix);
