#pragma once
// The viewer's command line: velmo [OPTIONS] [--] FILE, or --help, --version. Read
// before any window-system connection, so --help, --version, --export-png and --figure work
// without a display.

#include <cstdint>
#include <optional>
#include <string>

#include "base/modes.h"
#include "core/view_options.h"
#include "figure/figure_export.h"  // FigureRequest
#include "render/png_export.h"  // PngExport and the exit codes

struct CommandLine {
    enum class Action { Run, Help, Version, Usage, ExportPng, Figure };
    Action action = Action::Run;
    std::optional<std::string> file;  // native path made absolute, as the open dialog gives
    std::string problem;              // for Usage: what was wrong
    ViewOptions view;
    PngExport png;                    // for ExportPng
    FigureRequest figure;             // for Figure
};

CommandLine parse_command_line(int argc, const char* const* argv);

// UTF-8 texts for standard output and standard error.
std::string help_text();
std::string version_text();
std::string usage_text();
// The one line the viewer prints when no display can be opened.
std::string no_display_text(const std::string& reason);
