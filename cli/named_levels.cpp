#include "cli/named_levels.h"

#include <algorithm>
#include <cstring>

#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "text/number_format.h"
#include "variables/variables.h"

namespace {

void append_value(std::string& out, double value, bool is_double, const NumberFormat& format) {
    if (format.decimals >= 0)
        append_fixed(out, value, format.width, format.decimals, false);
    else if (is_double)
        append_shortest(out, value);
    else
        append_shortest(out, static_cast<float>(value));
}

}  // namespace

void prepare_named_rows(NamedRows& rows, const ExportRequest& request) {
    rows.read.names = variables_to_read(request.variables);
    rows.read.partners = named_partners(request);
    rows.columns = named_columns(request.variables, rows.read.names);
}

uint32_t named_partners(const ExportRequest& request) {
    const bool data_mode =
        std::find(request.columns.begin(), request.columns.end(), ListColumn::DataMode) != request.columns.end();
    return (request.adjusted ? NAMED_ADJUSTED : 0) | (request.qc != QcMode::None ? NAMED_FLAGS : 0) |
           (data_mode ? NAMED_MODES : 0);
}

void append_named_header(std::string& line, const ExportRequest& request) {
    for (size_t k = 0; k < request.variables.size(); ++k) {
        if (k > 0) line += ',';
        line += describe_named_variable(request.variables[k]).column;
    }
    if (request.qc == QcMode::None) return;
    for (const std::string& name : request.variables) {
        if (derived_variable(name) != nullptr) continue;
        line += ',';
        line += describe_named_variable(name).column;
        line += "_qc";
    }
}

std::string named_data_mode(const NamedRows& rows, const char* data_mode, size_t p) {
    const char letter = data_mode != nullptr ? data_mode[p] : '\0';
    if (letter > ' ' && letter <= '~' && letter != ',' && letter != '"') return std::string(1, letter);
    if (rows.read.modes == nullptr) return {};
    std::string letters;
    for (const NamedColumn& column : rows.columns) letters.push_back(column_mode(column, rows.read, p));
    return letters.find_first_not_of(' ') == std::string::npos ? std::string{} : letters;
}

void append_named_rows(std::string& out, const NamedRows& rows, const ExportRequest& request,
                       uint32_t n_levels, uint32_t p, const std::string& prefix) {
    const NamedLevels& named = rows.read;
    const bool flags = request.qc != QcMode::None;
    const size_t base = (static_cast<size_t>(p) - 1) * n_levels;
    for (size_t index = base; index < base + n_levels; ++index) {
        out.append(prefix);
        for (size_t k = 0; k < rows.columns.size(); ++k) {
            const NamedColumn& column = rows.columns[k];
            if (k > 0) out.push_back(',');
            const double value = column_value(column, named, index);
            if (request.fill_empty && value == MISSING_VALUE) continue;
            const bool is_double = column.derived == nullptr && ((named.doubles >> column.read) & 1u);
            append_value(out, value, is_double, column.format);
        }
        for (const NamedColumn& column : rows.columns) {
            if (!flags || column.derived != nullptr || named.qc[column.read] == nullptr) continue;
            out.push_back(',');
            out.push_back(named.qc[column.read][index]);
        }
        out.push_back('\n');
    }
}
