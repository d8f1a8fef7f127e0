// velmo-csv: writes the viewer's two CSV files from the command line, for batch use.
//   velmo-csv list FILE [OUT]       the profile list
//   velmo-csv levels FILE N [OUT]   the levels of profile N
// Without OUT the file goes to standard output, with its CR LF line ends.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "argo/level_reader.h"
#include "core/browse.h"
#include "core/dataset.h"
#include "core/messages.h"
#include "text/encoding.h"
#include "text/level_text.h"
#include "text/list_text.h"
#include "text/text_file.h"

namespace {

constexpr int EXIT_LOAD_FAILED = 2;
constexpr int EXIT_READ_FAILED = 3;
constexpr int EXIT_WRITE_FAILED = 4;
constexpr int EXIT_USAGE = 64;  // EX_USAGE

constexpr const char* USAGE =
    "usage: velmo-csv [--timeout SECONDS] list FILE [OUT]\n"
    "       velmo-csv [--timeout SECONDS] levels FILE N [OUT]\n"
    "       velmo-csv --help\n";

constexpr const char* HELP =
    "velmo-csv writes the CSV files of the Velmo viewer from an Argo multi-profile\n"
    "netCDF file, byte for byte as the viewer saves them (ASCII, CR LF line ends,\n"
    "no heading row).\n"
    "\n"
    "  velmo-csv list FILE [OUT]\n"
    "      the profile list: one line per profile,\n"
    "      number,WMO number,yyyy/mm/dd,latitude,longitude\n"
    "  velmo-csv levels FILE N [OUT]\n"
    "      every level of profile N (1 to the file's profile count):\n"
    "      pressure,temperature,salinity\n"
    "\n"
    "  --timeout SECONDS\n"
    "      how long the reader process may take over each read of a file that is\n"
    "      not a whole classic netCDF file (default 10 s plus 1 s for every 2 MB)\n"
    "\n"
    "Without OUT the CSV goes to standard output. An existing OUT is replaced only\n"
    "once the whole new file is written, and keeps its permissions.\n"
    "\n"
    "Exit status: 0 written; 2 the file cannot be loaded; 3 its level data cannot\n"
    "be read; 4 the output cannot be written; 64 wrong usage or no such profile.\n";

// Every text of the viewer is CP932; a terminal wants UTF-8.
void report(const char* cp932_message) {
    std::string line = "velmo-csv: " + cp932_to_utf8(cp932_message) + "\n";
    std::fputs(line.c_str(), stderr);
}

int usage_error(const char* what) {
    if (what != nullptr) std::fprintf(stderr, "velmo-csv: %s\n", what);
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

// Digits only, no sign, no overflow.
bool parse_profile_number(std::string_view text, uint32_t& number) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

int write_out(const char* out_path, const std::string& text) {
    int failed = out_path != nullptr ? write_text_file(out_path, text) : write_crlf(1, text);
    if (failed != 0) {
        report(WRITE_FAILED_TEXT);
        return EXIT_WRITE_FAILED;
    }
    return 0;
}

int reader_timeout_seconds = 0;  // 0: the reader's own limit

int export_csv(bool levels_wanted, const char* path, uint32_t profile, const char* out_path) {
    ProfileDataset dataset;
    dataset.reader.time_limit_seconds = reader_timeout_seconds;
    std::string summary;
    LoadResult loaded = load_dataset(dataset, path, summary);
    if (loaded != LoadResult::Loaded) {
        report(load_result_text(loaded).c_str());
        return EXIT_LOAD_FAILED;
    }

    std::string text;
    int status = 0;
    if (!levels_wanted) {
        build_list_text(dataset.profiles, LIST_CSV, PAGE_SIZE, 1, static_cast<int>(dataset.n_prof),
                        text);
    } else if (profile < 1 || profile > dataset.n_prof) {
        std::fprintf(stderr, "velmo-csv: no profile %u: the file holds profiles 1 to %u\n", profile,
                     dataset.n_prof);
        std::fputs(USAGE, stderr);
        status = EXIT_USAGE;
    } else if (read_dataset_levels(dataset) != 0) {
        report(READ_FAILED_TEXT);
        status = EXIT_READ_FAILED;
    } else {
        build_level_text(dataset.levels, dataset.n_levels, PAGE_SIZE, true,
                         static_cast<int>(profile), 1, static_cast<int>(dataset.n_levels), text);
    }
    release_dataset(dataset);
    return status != 0 ? status : write_out(out_path, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(HELP, stdout);
        return std::fflush(stdout) == 0 ? 0 : EXIT_WRITE_FAILED;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--timeout") {
        uint32_t seconds = 0;
        if (argc < 3 || !parse_profile_number(argv[2], seconds) || seconds == 0 || seconds > 86400)
            return usage_error("--timeout takes a number of seconds from 1 to 86400");
        reader_timeout_seconds = static_cast<int>(seconds);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) return usage_error(nullptr);
    const std::string_view command = argv[1];
    if (command == "list") {
        if (argc != 3 && argc != 4) return usage_error("list takes FILE and an optional OUT");
        return export_csv(false, argv[2], 0, argc == 4 ? argv[3] : nullptr);
    }
    if (command == "levels") {
        if (argc != 4 && argc != 5) return usage_error("levels takes FILE, N and an optional OUT");
        uint32_t profile = 0;
        if (!parse_profile_number(argv[3], profile))
            return usage_error("N must be a profile number (digits only)");
        return export_csv(true, argv[2], profile, argc == 5 ? argv[4] : nullptr);
    }
    return usage_error("unknown command");
}
