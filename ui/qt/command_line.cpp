#include "ui/qt/command_line.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/qc_flags.h"
#include "core/shown_levels.h"
#include "client/reader_spawn.h"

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

namespace {

// Digits only, 1 to `most`.
bool parse_count(std::string_view text, int32_t most, int32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    int32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > most) return false;
    value = number;
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine result;
    bool options_ended = false;
    bool png_options = false;  // --profile, --plot or --scale given
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            // An option's value: after '=' or as the next argument.
            std::string_view name = argument, value;
            bool has_value = false;
            if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                has_value = true;
            }
            auto take_value = [&]() -> bool {
                if (has_value) return true;
                if (i + 1 >= argc) return false;
                value = argv[++i];
                return true;
            };
            if (name == "--help" || name == "-h") {
                result.action = CommandLine::Action::Help;
            } else if (name == "--version") {
                result.action = CommandLine::Action::Version;
            } else if (name == "--adjusted" && !has_value) {
                result.view.adjusted = true;
            } else if (name == "--qc") {
                if (!take_value())
                    return usage("--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2");
                if (std::string problem = parse_qc_flags(value, result.view.qc_kept); !problem.empty())
                    return usage(problem);
            } else if (name == "--show") {
                if (!take_value()) return usage("--show takes two per-level variables, such as --show DOXY,CHLA");
                if (std::string problem = parse_shown_variables(value, result.view.shown); !problem.empty())
                    return usage(problem);
            } else if (name == "--pressure-max") {
                if (!take_value()) return usage("--pressure-max takes a number of dbar or auto");
                if (value == "auto") {
                    result.view.pressure_auto = true;
                } else if (!parse_count(value, MOST_PRESSURE_MAX, result.view.pressure_max)) {
                    return usage("--pressure-max takes a number of dbar from 1 to " +
                                 std::to_string(MOST_PRESSURE_MAX) + ", or auto");
                }
            } else if (name == "--export-png") {
                if (!take_value() || value.empty()) return usage("--export-png takes an output name");
                result.png.out = std::string(value);
                if (result.action == CommandLine::Action::Run) result.action = CommandLine::Action::ExportPng;
            } else if (name == "--profile") {
                png_options = true;
                if (!take_value()) return usage("--profile takes a profile number or all");
                if (value == "all")
                    result.png.profile = 0;
                else if (!parse_count(value, 9999, result.png.profile))
                    return usage("--profile takes a profile number from 1 to 9999, or all");
            } else if (name == "--plot") {
                png_options = true;
                if (!take_value() || (value != "profiles" && value != "ts"))
                    return usage("--plot takes profiles or ts");
                result.png.plot = value == "ts" ? PlotMode::TsDiagram : PlotMode::Profiles;
            } else if (name == "--scale") {
                png_options = true;
                if (!take_value() || (value != "1" && value != "2")) return usage("--scale takes 1 or 2");
                result.png.scale = value == "2" ? 2 : 1;
            } else {
                return usage("unknown option " + std::string(argument));
            }
            continue;
        }
        if (result.file) return usage("only one FILE can be opened");
        if (argument.empty()) return usage("FILE is empty");
        result.file = absolute_path(std::string(argument));
    }
    if (result.action == CommandLine::Action::ExportPng && !result.file)
        return usage("--export-png needs a FILE");
    if (png_options && result.png.out.empty()) return usage("--profile, --plot and --scale go with --export-png");
    return result;
}

std::string help_text() {
    return "使い方: velmo [OPTIONS] [FILE]\n"
           "Usage: velmo [OPTIONS] [FILE]\n"
           "\n"
           "Argo フロートのマルチプロファイル netCDF ファイルを表示します。\n"
           "FILE を指定しないと, 開くファイルを選ぶダイアログが表示されます。\n"
           "Shows an Argo float multi-profile netCDF file: the profile list, the levels\n"
           "of one profile and its plot. Without FILE an open dialog asks for one.\n"
           "\n"
           "  -h, --help     この説明を表示して終了 / show this help and exit\n"
           "      --version  ヴァージョンを表示して終了 / show the version and exit\n"
           "      --adjusted  DATA_MODE が A か D のプロファイルは調整値を表示\n"
           "                 / show the *_ADJUSTED values where DATA_MODE is A or D\n"
           "                 (in an S-file, each variable's PARAMETER_DATA_MODE)\n"
           "      --qc=good  QC フラグ 1, 2, 5, 8 (Argo の good) 以外の値を欠測として表示\n"
           "                 / show each value not flagged 1, 2, 5 or 8 (Argo's good\n"
           "                 flags; a blank flag is none of them) as missing: -- in the\n"
           "                 level table, 99999 in the saved CSV, a gap in the plot\n"
           "      --qc=FLAGS  FLAGS (例: 1,2) 以外のフラグの値を欠測として表示\n"
           "                 / keep only the flags listed, such as --qc=1 or --qc=1,2\n"
           "      --pressure-max N|auto  圧力軸を 0 から N dbar に\n"
           "                 (auto: QC が good の最深値を含む 1000 の倍数)\n"
           "                 / pressure axis from 0 to N dbar (auto: the smallest multiple\n"
           "                 of 1000 holding the deepest pressure flagged good, or kept by\n"
           "                 --qc; every pressure in a file without PRES_QC)\n"
           "      --show VAR1,VAR2  水温と塩分の代わりに 2 つの変数を表示\n"
           "                 / show two per-level variables of the file (such as\n"
           "                 DOXY,CHLA) in place of TEMP and PSAL: in the level table,\n"
           "                 both plots and the saved levels; each with its own\n"
           "                 partners and data mode for --adjusted and --qc. The axes\n"
           "                 hold every value shown (steps of 1, 2 or 5 x 10^k); TEMP\n"
           "                 and PSAL keep 0 to 30 and 32 to 38\n"
           "      --export-png OUT [--profile N|all] [--plot profiles|ts] [--scale 1|2]\n"
           "                 図を PNG に保存 (ディスプレイ不要) / write the plot as a PNG, no\n"
           "                 display needed; with all, OUT is a folder of <stem>-<N>.png\n"
           "\n"
           "終了ステータス / exit status: 0 the window was shown and closed;\n"
           "1 the file was not opened, or no display could be opened; 64 wrong usage.\n"
           "With --export-png, as velmo-csv: 2 the file cannot be loaded; 3 its levels, or\n"
           "what --adjusted or --qc=good needs, cannot be read; 4 an image cannot be\n"
           "written.\n"
           "CSV export without a window: velmo-csv --help\n";
}

std::string version_text() { return "velmo " VELMO_VERSION "\n" + reader_confinement_text(); }

std::string usage_text() {
    return "使い方 / usage: velmo [--help | --version | [OPTIONS] [--] FILE] (velmo --help)\n";
}

std::string no_display_text(const std::string& reason) {
    return "velmo: ディスプレイに接続できません / cannot open a display (" + reason +
           "); the viewer needs a desktop session.\n";
}
