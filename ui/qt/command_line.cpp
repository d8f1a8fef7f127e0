#include "ui/qt/command_line.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/reader_spawn.h"

namespace {

// The dialog answers with a full, clean path; a relative name is taken from the
// current folder the same way.
std::string absolute_path(const std::string& given) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) return given;
    return absolute.lexically_normal().string();
}

CommandLine usage(std::string problem) {
    CommandLine result;
    result.action = CommandLine::Action::Usage;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine result;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help" || argument == "-h") result.action = CommandLine::Action::Help;
            else if (argument == "--version") result.action = CommandLine::Action::Version;
            else return usage("unknown option " + std::string(argument));
            continue;
        }
        if (result.file) return usage("only one FILE can be opened");
        if (argument.empty()) return usage("FILE is empty");
        result.file = absolute_path(std::string(argument));
    }
    return result;
}

std::string help_text() {
    return "使い方: velmo [FILE]\n"
           "Usage: velmo [FILE]\n"
           "\n"
           "Argo フロートのマルチプロファイル netCDF ファイルを表示します。\n"
           "FILE を指定しないと, 開くファイルを選ぶダイアログが表示されます。\n"
           "Shows an Argo float multi-profile netCDF file: the profile list, the levels\n"
           "of one profile and its plot. Without FILE an open dialog asks for one.\n"
           "\n"
           "  -h, --help     この説明を表示して終了 / show this help and exit\n"
           "      --version  ヴァージョンを表示して終了 / show the version and exit\n"
           "\n"
           "終了ステータス / exit status: 0 the window was shown and closed;\n"
           "1 the file was not opened, or no display could be opened; 64 wrong usage.\n"
           "CSV export without a window: velmo-csv --help\n";
}

std::string version_text() { return "velmo " VELMO_VERSION "\n" + reader_confinement_text(); }

std::string usage_text() { return "使い方 / usage: velmo [--help | --version | [--] FILE]\n"; }

std::string no_display_text(const std::string& reason) {
    return "velmo: ディスプレイに接続できません / cannot open a display (" + reason +
           "); the viewer needs a desktop session.\n";
}
