/*
 * Turns argv into a CommandLine, which holds the action to take, the file and the options of the
 * viewer, the PNG export and the figure. parse_command_line walks the arguments once from left to
 * right, with small parsers checking the values, and tests combinations only after the walk, so
 * options and FILE may come in any order. The first problem found ends the parsing with a usage
 * result. The remaining functions supply the help, version, usage and missing display texts.
 */
#include "ui/qt/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/qc_flags.h"
#include "core/shown_levels.h"
#include "client/reader_spawn.h"
#include "variables/variables.h"

namespace {

// The dialog answers with a full, clean path; a relative name is taken from the
// current folder the same way.
std::string absolute_path(const std::string& given) {
    // With an error_code a failed lookup of the current folder is reported here instead of thrown,
    // and the name is then used as it was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) return given;
    // Normalising works on the text alone and does not look at the disk: in /data, "a/../b.nc"
    // becomes "/data/b.nc" even where a is a symbolic link.
    return absolute.lexically_normal().string();
}

// Starts from a fresh CommandLine, so options read before the problem are dropped and only the
// action and the problem text are set.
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
    // Nine digits reach 999999999 at most, which fits int32_t, so the loop needs no overflow test.
    // Leading zeros count too: a 1 written with nine zeros before it is refused.
    if (text.empty() || text.size() > 9) return false;
    int32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // Zero is refused here, which leaves 0 free for callers to use as a special value. The output
    // is written only on success.
    if (number < 1 || number > most) return false;
    value = number;
    return true;
}

// "800x600", each side FIGURE_SIZE_LEAST to FIGURE_SIZE_MOST.
bool parse_size(std::string_view text, int& width, int& height) {
    // Splits at the first x: "800x600" gives "800" and "600", while "800x600x2" leaves "600x2" for
    // the height, which parse_count refuses at its x.
    const size_t x = text.find('x');
    int32_t w = 0, h = 0;
    if (x == std::string_view::npos || !parse_count(text.substr(0, x), FIGURE_SIZE_MOST, w) ||
        !parse_count(text.substr(x + 1), FIGURE_SIZE_MOST, h) || w < FIGURE_SIZE_LEAST || h < FIGURE_SIZE_LEAST)
        return false;
    // Both sides are stored together once both have passed, so a half valid size never changes the
    // caller's values.
    width = w, height = h;
    return true;
}

// A finite number written whole, as strtod reads it.
bool parse_number(std::string_view text, double& value) {
    if (text.empty() || text.size() > 40) return false;
    // strtod needs a terminating null, and the view may be a slice from the middle of an argument,
    // such as the low end of a range.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    const double number = std::strtod(copy.c_str(), &end);
    // Three tests for three cases: "12abc" stops before the end, "1e999" sets errno, and "inf" or
    // "nan" is read whole without an error but is not finite. Leading blanks and hexadecimal
    // numbers pass, as strtod takes them.
    if (end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(number)) return false;
    value = number;
    return true;
}

// VAR=MIN:MAX with MIN < MAX.
bool parse_range(std::string_view text, VariableRange& range) {
    // The colon is looked for only from the equals sign on. In "TEMP=-2:12" they are at 4 and 7,
    // so the low end is the two characters from 5, "-2", and the high end is everything after 7,
    // "12".
    const size_t equals = text.find('='), colon = text.find(':', equals == std::string_view::npos ? 0 : equals);
    if (equals == std::string_view::npos || colon == std::string_view::npos) return false;
    const std::string name(text.substr(0, equals));
    // The size handed over counts the terminating null of c_str.
    if (!is_named_variable_name(name.c_str(), name.size() + 1)) return false;
    double low = 0, high = 0;
    // Equal ends are refused as well as reversed ones, so a range that passes has a width above
    // zero.
    if (!parse_number(text.substr(equals + 1, colon - equals - 1), low) || !parse_number(text.substr(colon + 1), high) ||
        !(low < high))
        return false;
    range = {name, low, high};
    return true;
}

// VAR1,VAR2,...: distinct sound names, none of them PRES, fewer than NAMED_MOST.
std::string parse_show(std::string_view text, std::vector<std::string>& names) {
    // An empty return means success; any other text is the problem to show. On failure names may
    // hold the part of the list read so far.
    names.clear();
    while (true) {
        // For the last name there is no comma, and substr with npos takes all that is left.
        const size_t comma = text.find(',');
        const std::string name(text.substr(0, comma));
        if (!is_named_variable_name(name.c_str(), name.size() + 1))
            return "--show takes variable names separated by commas, such as --show=TEMP,DOXY";
        if (name == "PRES") return "--show names what is drawn against PRES, not PRES itself";
        if (std::find(names.begin(), names.end(), name) != names.end()) return "--show names " + name + " twice";
        names.push_back(name);
        // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be cut off
        // and the last name would be read again and reported as given twice.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // The list must stay below NAMED_MOST, so a list of exactly NAMED_MOST names already fails;
    // the message gives the largest count that passes.
    if (names.size() >= NAMED_MOST) return "--show takes at most " + std::to_string(NAMED_MOST - 1) + " variables";
    return {};
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine result;
    bool options_ended = false;
    // These flags remember that dependent options were seen, because the option they belong to may
    // still follow on the line.
    bool png_options = false;     // --plot or --scale given
    bool figure_options = false;  // an option of --figure alone given
    bool profile_given = false;
    std::optional<std::string> shown;  // --show's value
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Only the first "--" ends the options; a second one is taken as FILE. This is how a file
        // whose name starts with a dash can be opened, as in velmo -- -a.nc.
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // A lone "-" is too short to be an option and goes on to be taken as FILE.
        if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            // An option's value: after '=' or as the next argument.
            std::string_view name = argument, value;
            bool has_value = false;
            // Splits at the first equals sign only, so "--range=TEMP=-2:12" gives the name
            // "--range" and the value "TEMP=-2:12".
            if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                has_value = true;
            }
            // Moves i past a value that stands as its own argument, so each option may call it
            // only once, and before it reads value. The next argument is taken whatever it looks
            // like: "--qc --adjusted" makes "--adjusted" the value of --qc. An option ending in
            // "=" counts as having a value, an empty one.
            auto take_value = [&]() -> bool {
                if (has_value) return true;
                if (i + 1 >= argc) return false;
                value = argv[++i];
                return true;
            };
            // Parsing goes on after --help and --version, so a mistake elsewhere on the line still
            // gives the usage result. When both are given, the later one decides the action.
            if (name == "--help" || name == "-h") {
                result.action = CommandLine::Action::Help;
            } else if (name == "--version") {
                result.action = CommandLine::Action::Version;
            } else if (name == "--adjusted" && !has_value) {
                // Switches match only without a value: "--adjusted=1" falls through to the unknown
                // option branch.
                result.view.adjusted = true;
            } else if (name == "--qc") {
                if (!take_value())
                    return usage("--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2");
                // parse_qc_flags fills qc_kept and returns the problem as text, which is empty
                // when the value was accepted.
                if (std::string problem = parse_qc_flags(value, result.view.qc_kept); !problem.empty())
                    return usage(problem);
            } else if (name == "--show") {
                // The window takes two; a figure any number: read once the action is known.
                shown = take_value() ? std::string(value) : std::string();
            } else if (name == "--pressure-max") {
                if (!take_value()) return usage("--pressure-max takes a number of dbar or auto");
                if (value == "auto") {
                    result.view.pressure_auto = true;
                } else if (!parse_count(value, MOST_PRESSURE_MAX, result.view.pressure_max)) {
                    return usage("--pressure-max takes a number of dbar from 1 to " +
                                 std::to_string(MOST_PRESSURE_MAX) + ", or auto");
                } else {
                    // parse_count has already stored the number for the view. The figure options
                    // keep a copy of their own, made whether or not --figure has been seen yet.
                    result.figure.options.pressure_max = result.view.pressure_max;
                }
            } else if (name == "--export-png") {
                // An empty name is refused because the checks after the loop read an empty png.out
                // as "--export-png was not given".
                if (!take_value() || value.empty()) return usage("--export-png takes an output name");
                result.png.out = std::string(value);
                // Only the default action is replaced, so --help or --version wins whether it
                // stands before or after this option.
                if (result.action == CommandLine::Action::Run) result.action = CommandLine::Action::ExportPng;
            } else if (name == "--figure") {
                // This option takes two things: the kind, after "=" or as the next argument, and
                // then OUT, which must be an argument of its own. Once take_value has run, i
                // stands on the kind, so OUT is argv[i + 1]. An empty OUT is refused because
                // figure.out, like png.out, serves as the sign that the option was given.
                if (!take_value() || (value != "profile" && value != "ts" && value != "section" && value != "map") ||
                    i + 1 >= argc || argv[i + 1][0] == '\0')
                    return usage("--figure takes profile, ts, section or map, then an output name");
                // The value is one of the four names by now, so the last case can only be
                // "profile".
                result.figure.options.kind = value == "ts"        ? FigureKind::Ts
                                             : value == "section" ? FigureKind::Section
                                             : value == "map"     ? FigureKind::Map
                                                                  : FigureKind::Profile;
                // Steps over OUT, which would otherwise be read as FILE in the next round.
                result.figure.out = argv[++i];
                if (result.action == CommandLine::Action::Run) result.action = CommandLine::Action::Figure;
            } else if (name == "--profile") {
                // Kept in a flag, since the profile number alone does not show whether the option
                // was given.
                profile_given = true;
                if (!take_value()) return usage("--profile takes a profile number or all");
                // 0 stands for all profiles; it cannot clash with a number typed by the user,
                // because parse_count starts at 1.
                if (value == "all")
                    result.png.profile = 0;
                else if (!parse_count(value, 9999, result.png.profile))
                    return usage("--profile takes a profile number from 1 to 9999, or all");
                // The same choice goes to both requests, since the line may not have said yet
                // which of them will be used.
                result.figure.profile = result.png.profile;
            } else if (name == "--size") {
                // Set here and in the other branches for figure options, so that the check after
                // the loop can refuse them without --figure.
                figure_options = true;
                if (!take_value() || !parse_size(value, result.figure.options.width, result.figure.options.height))
                    return usage("--size takes WIDTHxHEIGHT in pixels, each " + std::to_string(FIGURE_SIZE_LEAST) +
                                 " to " + std::to_string(FIGURE_SIZE_MOST) + ", such as --size 800x600");
            } else if (name == "--format") {
                figure_options = true;
                if (!take_value() || (value != "png" && value != "svg" && value != "pdf"))
                    return usage("--format takes png, svg or pdf");
                result.figure.format = value == "svg"   ? FigureFormat::Svg
                                       : value == "pdf" ? FigureFormat::Pdf
                                                        : FigureFormat::Png;
            } else if (name == "--others" && !has_value) {
                figure_options = true;
                result.figure.options.others = true;
            } else if (name == "--range") {
                figure_options = true;
                VariableRange range;
                if (!take_value() || !parse_range(value, range))
                    return usage("--range takes VAR=MIN:MAX with MIN below MAX, such as --range TEMP=-2:12");
                // A later range for the same variable replaces the earlier one: TEMP=0:10 followed
                // by TEMP=-2:12 leaves the single entry -2 to 12, at the end of the list.
                std::erase_if(result.figure.options.ranges,
                              [&](const VariableRange& r) { return r.variable == range.variable; });
                result.figure.options.ranges.push_back(range);
            } else if (name == "--isopycnal-step") {
                figure_options = true;
                double step = 0;
                // Zero and negative steps are refused here; parse_number has already refused
                // anything that is not finite.
                if (!take_value() || !parse_number(value, step) || !(step > 0))
                    return usage("--isopycnal-step takes a positive number of kg/m3, such as --isopycnal-step 0.5");
                result.figure.options.isopycnal_step = step;
            } else if (name == "--colour-by" || name == "--color-by") {
                figure_options = true;
                if (!take_value() || value != "pressure") return usage("--colour-by takes pressure");
                result.figure.options.colour_by_pressure = true;
            } else if (name == "--section-var") {
                figure_options = true;
                // The check needs a null-terminated name, which the view does not promise, hence
                // the temporary string. PRES is refused because pressure is the vertical axis of a
                // section, not a variable to colour it by.
                if (!take_value() || !is_named_variable_name(std::string(value).c_str(), value.size() + 1) ||
                    value == "PRES")
                    return usage("--section-var takes TEMP, PSAL, SIGMA0 or another per-level variable, such as "
                                 "--section-var DOXY");
                result.figure.options.section_variable = std::string(value);
            } else if (name == "--by-profile" && !has_value) {
                figure_options = true;
                result.figure.options.by_profile = true;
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
                // Shows the argument as typed, with any "=value" part, so that a switch wrongly
                // given a value can be recognised.
                return usage("unknown option " + std::string(argument));
            }
            continue;
        }
        // A second FILE is a usage error even when it names the same file.
        if (result.file) return usage("only one FILE can be opened");
        if (argument.empty()) return usage("FILE is empty");
        // A relative name is resolved during parsing, against the folder that is current at this
        // moment.
        result.file = absolute_path(std::string(argument));
    }
    // These two tests go by the action, so --help together with --export-png still gives the help
    // when no FILE is named.
    if (result.action == CommandLine::Action::ExportPng && !result.file)
        return usage("--export-png needs a FILE");
    if (result.action == CommandLine::Action::Figure && !result.file) return usage("--figure needs a FILE");
    // Goes by the output names, because the action records only whichever of the two options came
    // first.
    if (!result.png.out.empty() && !result.figure.out.empty())
        return usage("--export-png and --figure cannot be given together");
    // From here on an empty output name means that the option it belongs to is absent; dependent
    // options are refused instead of being silently ignored.
    if (png_options && result.png.out.empty()) return usage("--plot and --scale go with --export-png");
    if (profile_given && result.png.out.empty() && result.figure.out.empty())
        return usage("--profile goes with --export-png or --figure");
    if (figure_options && result.figure.out.empty())
        return usage("--size, --format, --others, --range, --isopycnal-step, --colour-by, --section-var and "
                     "--by-profile go with --figure");
    // The value is parsed this late because the action decides which parser and which target
    // apply: a figure's list goes to figure.options.show, any other action's to view.shown. The
    // optional is set even when --show came without a value, so that case reaches the parser as an
    // empty text.
    if (shown) {
        const std::string problem = result.action == CommandLine::Action::Figure
                                        ? parse_show(*shown, result.figure.options.show)
                                        : parse_shown_variables(*shown, result.view.shown);
        if (!problem.empty()) return usage(problem);
    }
    // Runs last because it judges the figure request as a whole, after --show has been added to
    // it. Its answer follows the same rule as the parsers': empty text means no problem.
    if (result.action == CommandLine::Action::Figure)
        if (std::string problem = figure_request_problem(result.figure); !problem.empty()) return usage(problem);
    return result;
}

// The text is written by hand and not derived from the parser, so an option, a default or an exit
// status changed in the code has to be changed here as well. Japanese and English stand side by
// side in the same entries.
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
           "                 display needed; with all, OUT is a folder of <stem>-<N>.png, N\n"
           "                 zero-padded to the digits of the profile count\n"
           "      --figure profile|ts OUT [--profile N|all] [--size WxH]\n"
           "                 [--format png|svg|pdf] [--show VAR,...] [--others]\n"
           "                 [--range VAR=MIN:MAX]...\n"
           "                 [--isopycnal-step X] [--colour-by pressure]\n"
           "                 目盛りと題の付いた図を保存 (ディスプレイ不要) / write a labelled\n"
           "                 figure, no display needed: profile, the variables (TEMP and\n"
           "                 PSAL, or --show's) against pressure; ts, practical salinity\n"
           "                 and potential temperature with the sigma0 isopycnals. The\n"
           "                 format is --format's, else OUT's extension; with all, OUT is\n"
           "                 a folder of <stem>-<N>.<ext>. --others draws every other\n"
           "                 profile in grey; --range fixes an axis (PRES, a shown\n"
           "                 variable, or PSAL and THETA in ts); --pressure-max fixes the\n"
           "                 pressure axis; --adjusted and --qc choose the values\n"
           "      --figure section|map OUT [--profile N] [--size WxH] [--format png|svg|pdf]\n"
           "                 [--section-var VAR] [--by-profile] [--range VAR=MIN:MAX]...\n"
           "                 断面図と位置図 / section: time (--by-profile: the profile\n"
           "                 number) across and pressure down, coloured by --section-var\n"
           "                 (TEMP by default; PSAL, SIGMA0 or any per-level variable),\n"
           "                 blank where there are no data; map: every position joined in\n"
           "                 time order over GSHHG's coastlines (gmt-gshhg-low; without\n"
           "                 them, no land and a warning), the first, the last and\n"
           "                 profile N (1 by default) marked\n"
           "\n"
           "終了ステータス / exit status: 0 the window was shown and closed;\n"
           "1 the file was not opened, or no display could be opened; 64 wrong usage.\n"
           "With --export-png and --figure, as velmo-csv: 2 the file cannot be loaded;\n"
           "3 its levels, or what --adjusted, --qc=good or --show needs, cannot be read;\n"
           "4 an image cannot be written.\n"
           "CSV export without a window: velmo-csv --help\n";
}

// VELMO_VERSION must be a string literal: the compiler joins it with its neighbours before the +
// is applied, and the confinement text is then appended.
std::string version_text() { return "velmo " VELMO_VERSION "\n" + reader_confinement_text(); }

// A general reminder only; what was wrong with a particular command line is in
// CommandLine::problem.
std::string usage_text() {
    return "使い方 / usage: velmo [--help | --version | [OPTIONS] [--] FILE] (velmo --help)\n";
}

// The reason is set in brackets in the middle of a sentence, so it reads best as a short phrase
// without a full stop or line break.
std::string no_display_text(const std::string& reason) {
    return "velmo: ディスプレイに接続できません / cannot open a display (" + reason +
           "); the viewer needs a desktop session.\n";
}
