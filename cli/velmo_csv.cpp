// velmo-csv: writes the viewer's CSV files from the command line, for batch use: the
// profile list and the levels of one, some or all profiles, of one file or of many.
// The help text below documents every form, option and exit status.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/csv_export.h"
#include "cli/csv_output.h"
#include "cli/derived_levels.h"
#include "core/qc_flags.h"
#include "core/messages.h"
#include "client/reader_spawn.h"
#include "text/texts.h"

namespace {

// Goes to standard error after a usage error, while HELP goes to standard output on request. A new
// form or option has to be added to both texts as well as to the parsing below.
constexpr const char* USAGE =
    "usage: velmo-csv list [OPTION...] FILE [OUT]\n"
    "       velmo-csv levels [OPTION...] FILE N|FIRST-LAST|all [OUT]\n"
    "       velmo-csv list|levels [OPTION...] FILE... --out-dir DIR [-j N]\n"
    "       velmo-csv list|levels [OPTION...] FILE... --with-file [-o OUT]\n"
    "       velmo-csv --help | --version\n";

// One literal joined from many, so each line needs its own \n. It is written with fputs and not as
// a printf format, so a percent sign in it would need no doubling. Limits quoted here, such as
// 86400 seconds, are repeated by hand from the checks below and must change with them.
constexpr const char* HELP =
    "velmo-csv writes the CSV files of the Velmo viewer from Argo multi-profile netCDF\n"
    "files: ASCII, CR LF line ends, no heading row unless --header. Without options, or\n"
    "with --adjusted, 'list FILE' and 'levels FILE N' write the files the viewer saves,\n"
    "byte for byte; --qc and --qc=good add flag columns the viewer's files do not have.\n"
    "\n"
    "One file:\n"
    "  velmo-csv list FILE [OUT]\n"
    "      the profile list: one line per profile,\n"
    "      number,WMO number,yyyy/mm/dd,latitude,longitude\n"
    "  velmo-csv levels FILE N [OUT]\n"
    "      every level of profile N (1 to the file's profile count):\n"
    "      pressure,temperature,salinity\n"
    "  velmo-csv levels FILE FIRST-LAST [OUT]\n"
    "  velmo-csv levels FILE all [OUT]\n"
    "      every level of profiles FIRST to LAST, or of all profiles, from one read:\n"
    "      profile,pressure,temperature,salinity; the lines of profile N are, after\n"
    "      their first field, those of 'levels FILE N'\n"
    "\n"
    "Many files:\n"
    "  velmo-csv list|levels FILE... --out-dir DIR [-j N]\n"
    "      each FILE into DIR/<stem>.csv (list) or DIR/<stem>-levels.csv (levels, every\n"
    "      profile in the 'all' form), where <stem> is the file name without its\n"
    "      extension; DIR and the folders above it are made when missing. Files are\n"
    "      taken by N worker processes in parallel (default: the processors this\n"
    "      command may use). Two inputs of the same name are refused rather than\n"
    "      written over one another.\n"
    "  velmo-csv list|levels FILE... --with-file [-o OUT]\n"
    "      all files into one OUT, in the order given, each line first naming its file\n"
    "      (quoted when the name holds a comma, a quote or a line break, its bytes\n"
    "      kept); levels in the 'all' form.\n"
    "  'levels FILE all ...' is taken as in the one-file form: 'all' after the first\n"
    "  FILE is the selection (write ./all for a file of that name); N or FIRST-LAST\n"
    "  there is refused.\n"
    "  With many files a failed file is named with its reason and the others go on; a\n"
    "  summary ends the run, and on a terminal a progress line shows files done and\n"
    "  failed, MB/s and the time left.\n"
    "\n"
    "Options:\n"
    "  --adjusted     (levels) for each profile whose DATA_MODE is A or D, the values of\n"
    "                 PRES_ADJUSTED, TEMP_ADJUSTED and PSAL_ADJUSTED instead of the raw\n"
    "                 ones; a profile in mode R keeps its raw values. An adjusted fill\n"
    "                 is written as 99999 and never replaced by the raw value. In a\n"
    "                 synthetic file each variable takes its own PARAMETER_DATA_MODE.\n"
    "  --qc           adds the quality flag columns: pres_qc,temp_qc,psal_qc for levels\n"
    "                 (the *_ADJUSTED_QC flags where adjusted values are written), and\n"
    "                 position_qc,juld_qc for the list. A blank flag is written ' '.\n"
    "  --qc=good      as --qc, and each value not flagged 1, 2, 5 or 8 (Argo's good\n"
    "                 flags; 0, 3, 4, 6, 7, 9 and a blank are not) is written as a\n"
    "                 fill (99999); in the list, such a position. The flag columns\n"
    "                 keep every flag as it is.\n"
    "  --qc=FLAGS     the same, keeping the flags listed: digits 0 to 9 separated by\n"
    "                 commas, each once, such as --qc=1 or --qc=1,2.\n"
    "  --columns=NAME,...\n"
    "                 (list) more columns from the file, after the others, in the\n"
    "                 order given: cycle (CYCLE_NUMBER), data_mode (DATA_MODE: R, A or D;\n"
    "                 in a synthetic file one letter per variable, such as DDA),\n"
    "                 direction (DIRECTION: A ascending, D descending), time (JULD as ISO\n"
    "                 8601 UTC to the nearest second, 2019-03-04T05:06:07Z). A fill of\n"
    "                 cycle or time is written 99999, a blank letter as an empty field.\n"
    "                 (levels) the profile's columns on each of its lines, in the order\n"
    "                 given, after the profile number, or first in 'levels FILE N':\n"
    "                 those of the list's --columns and platform, latitude, longitude,\n"
    "                 each written as the list writes it (with --qc=good or --qc=FLAGS a\n"
    "                 position not kept is a fill, as in the list), for example\n"
    "                   velmo-csv levels FILE all --columns=platform,cycle,time\n"
    "  --variables=NAME,...\n"
    "                 (levels) these per-level variables of the file, in the order\n"
    "                 given, in place of pres,temp,psal: any float or double variable\n"
    "                 on N_PROF x N_LEVELS, such as --variables=PRES,DOXY,CHLA,BBP700.\n"
    "                 PRES, TEMP and PSAL are written as without the option, DOXY and\n"
    "                 NITRATE with 3 decimals, CHLA with 5, any other in the shortest\n"
    "                 form that reads back as the value stored. --adjusted and --qc take\n"
    "                 each variable's own NAME_ADJUSTED, NAME_QC and NAME_ADJUSTED_QC,\n"
    "                 and its own mode in a synthetic file (PARAMETER_DATA_MODE);\n"
    "                 one the file lacks stops the file, as does a variable it lacks.\n"
    "                 The header names them in lower case.\n"
    "                 THETA (potential temperature, degC) and SIGMA0 (potential density\n"
    "                 less 1000, kg/m3), both referred to 0 dbar, are computed with\n"
    "                 TEOS-10 from PRES, TEMP and PSAL of the same level, after\n"
    "                 --adjusted and --qc, and written with 4 decimals: a fill wherever\n"
    "                 one of those is; they have no flag columns.\n"
    "  --header       a first line naming the columns written, for example\n"
    "                 profile,pres,temp,psal,pres_qc,temp_qc,psal_qc; the list's are\n"
    "                 profile,platform,date,latitude,longitude(,position_qc,juld_qc)\n"
    "                 and those of --columns, named as in --columns (levels too);\n"
    "                 'levels FILE N' has no profile column, --with-file adds file\n"
    "                 first. Each --out-dir file has its own, one output of many files\n"
    "                 one at the top.\n"
    "  --fill=empty   an empty field where a fill value (99999) is written, in the\n"
    "                 value columns only, so that data tools read it as missing:\n"
    "                   velmo-csv levels FILE all --header --fill=empty out.csv\n"
    "                   python3 -c \"import pandas; print(pandas.read_csv('out.csv'))\"\n"
    "  --with-file    a first column naming the input file\n"
    "  --out-dir DIR  one output per input in DIR\n"
    "  -j, --jobs N   worker processes for --out-dir\n"
    "  -o, --output OUT  the output, in place of the OUT argument\n"
    "  --timeout SECONDS  how long the reader process may take over each read of a\n"
    "                 file that is not a whole classic netCDF file, 1 to 86400 (default\n"
    "                 10 s plus 1 s for every 2 MiB the file occupies on disk, at most\n"
    "                 900 s); also before the command\n"
    "  -h, --help     this text;  -V, --version  version and reader confinement\n"
    "\n"
    "OUT '-', or no OUT, is standard output. Any other OUT is opened for writing as by\n"
    "any program, so the system's permission and link checks apply: a symbolic link\n"
    "writes the file it names (created if missing), a FIFO needs a reader. A file of\n"
    "your own with no other name, in a folder you may write, is replaced only once the\n"
    "whole new file is written, and keeps its permissions and group. Any other file\n"
    "(with hard links, another user's, in a folder you may not write) keeps its inode,\n"
    "owner and links: the new text is gathered in memory and written over it once\n"
    "whole, after its space is reserved, so a full disk changes nothing. A device or\n"
    "FIFO takes the text as it comes. A file velmo-csv made is removed again when\n"
    "writing fails. Errors go to standard error as 'velmo-csv: FILE: message (cause)';\n"
    "a failed write as 'velmo-csv: FILE: OUT: message (cause)', naming its input.\n"
    "\n"
    "Exit status: 0 written; 2 the file cannot be loaded; 3 its level data (or the\n"
    "adjusted values or flags asked for) cannot be read; 4 the output cannot be\n"
    "written; 5 some of many files failed; 64 wrong usage or no such profile.\n";

// Returns the exit status so that callers can report and leave in one statement. An empty `what`
// prints the usage alone, as for a call without a command.
int usage_error(const std::string& what) {
    if (!what.empty()) std::fprintf(stderr, "velmo-csv: %s\n", what.c_str());
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

// Digits only, no sign, no overflow.
bool parse_number(std::string_view text, uint32_t& number) {
    // Refusing empty text is also what refuses a range with a missing end: "5-" leaves nothing
    // after the dash.
    if (text.empty()) return false;
    // Wider than the result, so the check can come after the step: a value of at most 4294967295
    // times 10 plus 9 fits in 64 bits with ease. 4294967296 is refused at its last digit, and a
    // longer run of digits stops as soon as it passes the limit.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return false;
    }
    // Written only on success; a refused text leaves the caller's number as it was.
    number = static_cast<uint32_t>(value);
    return true;
}

// "N", "FIRST-LAST" or "all".
bool parse_selection(std::string_view text, ExportRequest& request) {
    // `first` and `last` stay at 0 in this form, so `all` has to be looked at before them.
    if (text == "all") {
        request.all = request.numbered = true;
        return true;
    }
    // Splits at the first dash. "3-5-7" leaves "5-7" for the second number, which parse_number
    // refuses at its dash.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse_number(text, request.first)) return false;
        // One profile is a range of one with `numbered` left false, so its lines carry no profile
        // number; "5-5" picks the same profile but does number them.
        request.last = request.first;
        return true;
    }
    // Set before the two halves are parsed, so a request is only usable when this returns true.
    // Only the form of the text is judged here: 0 and 7-3 both pass. A wrong profile number comes
    // back from export_file as a failure with `usage` set.
    request.numbered = true;
    return parse_number(text.substr(0, dash), request.first) &&
           parse_number(text.substr(dash + 1), request.last);
}

bool parse_timeout(std::string_view text, int& seconds) {
    uint32_t number = 0;
    // The upper limit also makes the cast to int lossless. `seconds` is left alone when the text
    // is refused, 0 included, because 0 in the request stands for the reader's own limit.
    if (!parse_number(text, number) || number == 0 || number > 86400) return false;
    seconds = static_cast<int>(number);
    return true;
}

// "cycle,data_mode,direction,time", any of them once each, in any order; for levels also
// the list's own platform, latitude and longitude.
std::string parse_columns(std::string_view text, bool levels, std::vector<ListColumn>& columns) {
    // The order in these two arrays has no effect on the output, which follows the order the user
    // typed; they only say which columns each command accepts. The sentence in `known` lists the
    // same names and must be kept in step.
    constexpr ListColumn LIST[] = {ListColumn::Cycle, ListColumn::DataMode, ListColumn::Direction, ListColumn::Time};
    constexpr ListColumn LEVELS[] = {ListColumn::Platform, ListColumn::Cycle,    ListColumn::Time,
                                     ListColumn::Latitude, ListColumn::Longitude, ListColumn::DataMode,
                                     ListColumn::Direction};
    // The two arrays differ in length and so in type; the explicit span gives both branches of the
    // conditional a common type.
    const std::span<const ListColumn> allowed = levels ? std::span<const ListColumn>(LEVELS) : LIST;
    const std::string known = levels ? "platform, cycle, time, latitude, longitude, data_mode and direction"
                                     : "cycle, data_mode, direction and time";
    const std::string takes = std::string(levels ? "levels" : "list") + " --columns takes " + known;
    if (text.empty()) return "--columns needs column names: " + known;
    // The test is <= and not <, so that a trailing comma counts as an empty last name. For
    // "cycle," the second round starts at 6, the size of the text, finds an empty name and reports
    // an unknown column. After a proper last name `start` is size + 1 and the loop ends.
    for (size_t start = 0; start <= text.size();) {
        // Without a further comma find gives npos, which min turns into the end of the text.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        const ListColumn* found = nullptr;
        for (const ListColumn& column : allowed)
            if (name == list_column_name(column)) found = &column;
        if (found == nullptr) {
            // These three are real columns of levels, and the list writes them anyway, so the user
            // is told that rather than that the name is unknown.
            if (!levels && (name == "platform" || name == "latitude" || name == "longitude"))
                return "column " + std::string(name) + " is in every list: " + takes;
            return "unknown column '" + std::string(name) + "': " + takes;
        }
        for (ListColumn given : columns)
            if (given == *found) return "column " + std::string(name) + " is given twice";
        columns.push_back(*found);
        start = comma + 1;
    }
    // Empty means success; otherwise the text is the message for usage_error. parse_variables and
    // parse_options answer in the same way.
    return "";
}

// "PRES,DOXY,...": names of letters, digits and '_', each once, at most NAMED_MOST.
std::string parse_variables(std::string_view text, std::vector<std::string>& variables) {
    if (text.empty()) return "--variables needs variable names, such as --variables=PRES,DOXY";
    // As in parse_columns, <= lets a trailing comma through as an empty last name, which then goes
    // to the name check instead of being dropped unseen.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string name(text.substr(start, comma - start));
        // The size passed counts the closing NUL that c_str() provides.
        if (!is_named_variable_name(name.c_str(), name.size() + 1))
            return "--variables: '" + name + "' is no variable name (letters, digits and _, at most " +
                   std::to_string(NAMED_NAME_LONGEST) + ")";
        if (std::find(variables.begin(), variables.end(), name) != variables.end())
            return "--variables: " + name + " is given twice";
        // Tested before the push, so the list never grows beyond NAMED_MOST, and after the
        // duplicate test, so a repeated name is reported as such even when the list is full.
        if (variables.size() == NAMED_MOST)
            return "--variables takes at most " + std::to_string(NAMED_MOST) + " variables";
        variables.push_back(name);
        start = comma + 1;
    }
    // The limit applies a second time to the arrays actually read, because a derived name is not
    // read itself but brings in its inputs. THETA alone counts as three, and so does THETA beside
    // PRES, TEMP and PSAL, since shared inputs are read once.
    if (variables_to_read(variables).size() > NAMED_MOST)
        return "--variables reads at most " + std::to_string(NAMED_MOST) +
               " variables, counting those THETA and SIGMA0 are made of";
    return "";
}

// What the command line said, before main decides between the batch and the single form. Checks on
// how options combine wait until all of it is filled in, so the order of the options does not
// matter to them.
struct Arguments {
    std::vector<std::string> positional;
    std::string out_dir, output;
    // Kept apart from the texts, so that an option given with an empty value still counts as
    // given.
    bool has_out_dir = false, has_output = false, with_file = false;
    // 0 means that no count was given; -j itself accepts nothing below 1.
    int jobs = 0;
    ExportRequest request;
};

// Options may stand anywhere after the command; "--" ends them.
std::string parse_options(int argc, char** argv, Arguments& a) {
    bool options = true;
    // Starts after the program name and the command, which main has checked by then.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is an ordinary argument, because it names standard output as OUT. After "--"
        // everything is, which lets a file name begin with a dash.
        if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
            a.positional.push_back(arg);
            continue;
        }
        // Takes both "NAME=VALUE" and "NAME VALUE"; the second form moves `i` on, so the loop does
        // not see the value again. Comparing the "=" along with the name keeps a longer option
        // that merely starts alike from matching. When nothing follows the name the answer is
        // false, and the argument runs on to the last branch as an unknown option.
        auto value = [&](const std::string& name, std::string& out) {
            if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
                out = arg.substr(name.size() + 1);
                return true;
            }
            if (arg != name || i + 1 >= argc) return false;
            // The next argument is taken whatever it looks like, which is what makes "-o -" mean
            // standard output.
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--") {
            options = false;
        } else if (arg == "--adjusted") {
            a.request.adjusted = true;
        } else if (arg == "--qc") {
            a.request.qc = QcMode::Flags;
        } else if (arg.compare(0, 5, "--qc=") == 0) {
            // The last --qc form on the line decides the mode: "--qc=good --qc" ends in Flags,
            // with the kept set still filled but out of use.
            a.request.qc = QcMode::Kept;
            if (std::string error = parse_qc_flags(std::string_view(arg).substr(5), a.request.qc_kept); !error.empty())
                return error;
        } else if (arg == "--header") {
            a.request.header = true;
        } else if (arg == "--fill=empty") {
            a.request.fill_empty = true;
        } else if (arg == "--with-file") {
            a.with_file = true;
        } else if (value("--out-dir", a.out_dir)) {
            a.has_out_dir = true;
            if (a.out_dir.empty()) return "--out-dir needs a folder";
        } else if (value("-o", a.output) || value("--output", a.output)) {
            a.has_output = true;
        } else if (value("--columns", text)) {
            // Cleared first, so a later --columns replaces an earlier one, and a name counts as
            // given twice only within one option.
            a.request.columns.clear();
            // Which names are accepted depends on request.levels, so main must set that before it
            // calls this function.
            if (std::string error = parse_columns(text, a.request.levels, a.request.columns); !error.empty()) return error;
        } else if (value("--variables", text)) {
            // As with --columns, the last --variables replaces those before it.
            a.request.variables.clear();
            if (std::string error = parse_variables(text, a.request.variables); !error.empty()) return error;
        } else if (value("--timeout", text)) {
            if (!parse_timeout(text, a.request.reader_timeout_seconds))
                return "--timeout takes a number of seconds from 1 to 86400";
        } else if (value("-j", text) || value("--jobs", text) ||
                   (arg.size() > 2 && arg.compare(0, 2, "-j") == 0 && (text = arg.substr(2), true))) {
            // Reached by "-j 4", "--jobs=4" and "-j4". The last goes through the comma expression,
            // which stores the "4" in `text` and yields true. Anything else that starts with -j
            // also lands here and is refused as a bad count, so a new option with that beginning
            // would have to be tested earlier.
            uint32_t jobs = 0;
            if (!parse_number(text, jobs) || jobs < 1 || jobs > 1024)
                return "-j needs a worker count from 1 to 1024";
            a.jobs = static_cast<int>(jobs);
        } else {
            return "unknown option " + arg;
        }
    }
    return "";
}

// The single form from start to end: open the output, read and format the input, then put the
// output in place. Each way out returns the process's exit status after its message has gone to
// standard error.
int run_single(const std::string& file, const ExportRequest& request, const std::string& out_path) {
    // Has to come before open(), since writing to the input would destroy the data about to be
    // read. The comparison is by file and not by spelling, so another name for the input is caught
    // too.
    if (overwrites_input(out_path, file)) {
        std::fprintf(stderr, "velmo-csv: %s\n", failure_line(out_path, DATA_FILE_TARGET_TEXT, "").c_str());
        return EXIT_WRITE_FAILED;
    }
    CsvOutput out;
    // A failed write names the input too: "FILE: OUT: text (cause)".
    if (!out.open(out_path)) {
        std::fprintf(stderr, "velmo-csv: %s\n",
                     failure_line(file + ": " + out_path, WRITE_FAILED_TEXT, out.error()).c_str());
        return EXIT_WRITE_FAILED;
    }
    // The output is opened before the read, so an OUT that cannot be opened is reported without
    // spending the time a large input takes.
    ExportFailure failed = export_file(file, request, out);
    if (failed.exit_code != 0) {
        // Drops the output before the failure is reported: a file that was there keeps its
        // contents, and one that open() made is removed.
        out.abandon();
        // A profile number the file does not have is the user's mistake in the command, so the
        // usage text follows the message and the status is EXIT_USAGE.
        if (failed.usage) return usage_error(failed.message);
        std::fprintf(stderr, "velmo-csv: %s\n", failed.message.c_str());
        return failed.exit_code;
    }
    // append() reports nothing to its caller, so this is where a write that failed along the way
    // shows. The text still waiting below the flush size goes out here too, which means success
    // cannot be claimed any earlier.
    if (!out.finish()) {
        std::fprintf(stderr, "velmo-csv: %s\n",
                     failure_line(file + ": " + out_path, WRITE_FAILED_TEXT, out.error()).c_str());
        return EXIT_WRITE_FAILED;
    }
    return 0;
}

}  // namespace

// Handles what may stand before the command, parses the options, then takes one of two routes:
// run_batch with --out-dir or --with-file, run_single otherwise. Both return the exit status.
int main(int argc, char** argv) {
    // --timeout may also stand before the command, and before --help.
    int timeout_seconds = 0;
    if (argc >= 2 && std::string_view(argv[1]) == "--timeout") {
        if (argc < 3 || !parse_timeout(argv[2], timeout_seconds))
            return usage_error("--timeout takes a number of seconds from 1 to 86400");
        // Drops the option and its value, so the rest can count from argv[1] as usual: with
        // "--timeout 30 list FILE", argv[1] is then "list". argv[0] no longer holds the program
        // name after this, and nothing below uses it.
        argc -= 2;
        argv += 2;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(HELP, stdout);
        // Output to a file or pipe is buffered, so a full disk may show only at the flush; without
        // these checks a truncated help text would still exit with 0.
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : EXIT_WRITE_FAILED;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V")) {
        // VELMO_VERSION is joined to its neighbours at compile time and so must be defined as a
        // string literal.
        std::fputs("velmo-csv " VELMO_VERSION "\n", stdout);
        std::fputs(reader_confinement_text().c_str(), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : EXIT_WRITE_FAILED;
    }
    if (argc < 2) return usage_error("");
    const std::string_view command = argv[1];
    if (command != "list" && command != "levels") return usage_error("unknown command");
    Arguments a;
    // Set before the options are parsed, so a --timeout after the command overrides one before it.
    a.request.reader_timeout_seconds = timeout_seconds;
    // parse_options relies on this to choose the columns that --columns accepts.
    a.request.levels = command == "levels";
    if (std::string error = parse_options(argc, argv, a); !error.empty()) return usage_error(error);
    // These checks follow the parsing because --adjusted and --variables are accepted there for
    // either command.
    if (a.request.adjusted && !a.request.levels) return usage_error("--adjusted applies to levels");
    if (!a.request.variables.empty() && !a.request.levels) return usage_error("--variables applies to levels");
    std::vector<std::string>& p = a.positional;

    // The options choose this route and not the number of files: a single FILE with --with-file
    // comes here as well.
    if (a.has_out_dir || a.with_file) {
        if (p.empty()) return usage_error(std::string(command) + " needs at least one FILE");
        if (a.has_out_dir && a.has_output) return usage_error("--out-dir and -o exclude each other");
        // 'levels FILE all --out-dir D' as in the single form: the batch forms write every
        // profile, so 'all' after the first FILE is the selection, not a file (./all is one).
        if (a.request.levels && p.size() >= 2) {
            // A scratch request, so that trying out the second argument leaves the real one
            // untouched. "all" is compared first because parse_selection accepts it too. A second
            // argument such as 12 or 3-7 is refused even if a file has that name; ./12 is taken as
            // a file, as its dot and slash fail the parse. Later arguments are not examined and
            // count as files.
            ExportRequest selection;
            if (p[1] == "all") p.erase(p.begin() + 1);
            else if (parse_selection(p[1], selection))
                return usage_error("--out-dir and --with-file write every profile: give 'all' or no selection");
        }
        if (p.empty()) return usage_error(std::string(command) + " needs at least one FILE");
        BatchJob job;
        job.files = p;
        job.request = a.request;
        // Each file contributes every profile, and the number at the start of each line tells them
        // apart.
        if (job.request.levels) job.request.all = job.request.numbered = true;
        job.with_file = a.with_file;
        job.out_dir = a.out_dir;
        // Without -o the job keeps the output that BatchJob starts with.
        if (a.has_output) job.output = a.output;
        job.jobs = a.jobs > 0 ? a.jobs : default_jobs();
        return run_batch(job);
    }
    // Only the single form gets this far; a worker count has no use there and is refused rather
    // than ignored.
    if (a.jobs > 0) return usage_error("-j applies to --out-dir");

    // The arguments that must be there, FILE and for levels the selection. One more may follow as
    // OUT, unless -o has named the output: levels takes 2 or 3 arguments without -o and exactly 2
    // with it, list 1 or 2 and exactly 1.
    const size_t inputs = a.request.levels ? 2 : 1;
    if (p.size() < inputs || p.size() > inputs + (a.has_output ? 0 : 1)) {
        return usage_error(a.request.levels ? "levels takes FILE, N (or FIRST-LAST, or all) and an optional OUT"
                                            : "list takes FILE and an optional OUT");
    }
    // Fills in the selection of the request that run_single gets.
    if (a.request.levels && !parse_selection(p[1], a.request)) {
        // Chooses the more helpful message: "5-" and 99999999999 consist of digits and dashes and
        // get the one about the range of numbers, while "5x" gets the one about the accepted
        // forms.
        const bool digits = p[1].find_first_of("0123456789") != std::string::npos &&
                            p[1].find_first_not_of("0123456789-") == std::string::npos;
        return usage_error(digits ? "N, FIRST and LAST are profile numbers from 1 to 4294967295"
                                  : "N must be a profile number (digits only), FIRST-LAST or all");
    }
    // -o comes first, then a positional OUT, and standard output when neither is given. The count
    // check above has already refused a line with both.
    std::string out_path = a.has_output ? a.output : p.size() > inputs ? p[inputs] : "-";
    return run_single(p[0], a.request, out_path);
}
