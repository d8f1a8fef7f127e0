#pragma once
// The viewer's command line: velmo [--help | --version | [--] FILE]. Read before any
// window-system connection, so --help and --version work without a display.

#include <optional>
#include <string>

inline constexpr int EXIT_USAGE = 64;  // EX_USAGE

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::optional<std::string> file;  // native path made absolute, as the open dialog gives
    std::string problem;              // for Usage: what was wrong
};

CommandLine parse_command_line(int argc, const char* const* argv);

// UTF-8 texts for standard output and standard error.
std::string help_text();
std::string version_text();
std::string usage_text();
// The one line the viewer prints when no display can be opened.
std::string no_display_text(const std::string& reason);
