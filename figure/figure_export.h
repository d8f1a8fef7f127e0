#pragma once
// velmo --figure: a file's profiles laid out, drawn and written as PNG, SVG or PDF
// files, with no display; exit statuses and messages as velmo-csv's.

#include <cstdint>
#include <memory>
#include <string>

#include "core/exit_codes.h"
#include "core/view_options.h"
#include "figure/figure_data.h"
#include "figure/figure_options.h"

struct FigureResult {
    int exit_code = 0;
    std::string message;  // UTF-8, one line without its line end: "FILE: text (cause)"
    bool usage = false;   // a usage error: the caller adds the usage text
    std::string warning = {};  // UTF-8, one line: what was drawn without (the map's land)
};

// The format of the request: --format, else OUT's extension (.png, .svg, .pdf, any
// case); FromName when neither says, which is PNG for a folder of every profile.
FigureFormat figure_format(const FigureRequest& request);
const char* figure_extension(FigureFormat format);  // "png", "svg", "pdf"

// What is wrong with the request before any file is read, for the usage message: a
// --range of a variable the figure does not draw, a format OUT does not name. Empty when
// nothing is.
std::string figure_request_problem(const FigureRequest& request);

// A file's values read for its figures (figure_data.h), holding what they point into.
struct FigureSource;
struct FigureSourceDeleter {
    void operator()(FigureSource* source) const;
};
using FigureSourcePointer = std::unique_ptr<FigureSource, FigureSourceDeleter>;

// Reads `file` for `request` through velmo-csv's one-open read, with --adjusted and --qc
// as `view` chooses, and --pressure-max auto resolved into the options. Null with the
// failure in `result` (a profile the file lacks is a usage failure).
FigureSourcePointer load_figure_source(const std::string& file, const FigureRequest& request,
                                       const ViewOptions& view, FigureOptions& options, FigureResult& result);
const FigureData& figure_data(const FigureSource& source);

// The figures of profiles first..last (0-based) of `source`, each to
// folder/<stem>-<N>.<ext>; without fsync, for a caller that syncs the folder once. One
// range is a plain unit of work, for a caller that splits every profile into ranges.
FigureResult write_profile_figures(const FigureSource& source, const std::string& file, const FigureOptions& options,
                                   FigureFormat format, const std::string& folder, uint32_t first, uint32_t last);

// The whole command: one figure to request.out, or with every profile a figure each in
// the folder request.out, made with its parents. Each file is written whole or not at
// all; with every profile, those written before a failure stay.
FigureResult run_figure(const std::string& file, const FigureRequest& request, const ViewOptions& view);
