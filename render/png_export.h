#pragma once
// velmo --export-png: the plot box of one profile, or of each profile, painted as the
// window paints it and written as PNG files, with no display.

#include <cstdint>
#include <functional>
#include <string>

#include "base/modes.h"
#include "core/exit_codes.h"
#include "core/view_options.h"

// --export-png OUT [--profile N|all] [--plot profiles|ts] [--scale 1|2]
struct PngExport {
    std::string out;         // a file, or with every profile a folder
    int32_t profile = 1;     // 0: every profile
    PlotMode plot = PlotMode::Profiles;
    int scale = 1;           // 2: each pixel becomes two by two
    // With every profile: the worker processes painting side by side; 0: one a core.
    // The pictures are the same whatever the count.
    int jobs = 0;
    // With every profile: called as pictures are written, with the count so far; empty:
    // a progress line on standard error when it is a terminal.
    std::function<void(uint32_t written, uint32_t total)> progress = {};
};

struct PngExportResult {
    int exit_code = 0;
    std::string message;  // UTF-8, one line without its line end: "FILE: text (cause)"
    bool usage = false;   // a profile the file does not hold: the caller adds the usage text
};

// The name of profile `profile`'s picture in the folder: "<stem>-<N>.<extension>", the stem
// being the input's file name without its extension and N zero-padded to the digits of
// `count`, the file's profile count, so that the names sort as the profiles do.
std::string profile_file_name(const std::string& input, int32_t profile, uint32_t count, const char* extension);
// The same with the extension png.
std::string profile_png_name(const std::string& input, int32_t profile, uint32_t count);

// Loads `file` as the viewer does with `view`, selects the profile and plot kind as its
// controls would, and writes the plot box: to request.out, or with every profile to
// request.out/<stem>-<N>.png (profile_png_name), the folder made with its parents when missing. Each file is
// written whole or not at all. With every profile, the levels are read once here and the
// pictures painted by `jobs` workers; a failure is that of the lowest profile that failed,
// as one after the other, and the pictures written beside it stay.
PngExportResult export_png(const std::string& file, const PngExport& request,
                           const ViewOptions& view);
