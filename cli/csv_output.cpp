/*
 * Turns text gathered in memory into CSV output, sent either to standard output or through a
 * TextFileWriter. Text collects in one pending string, which flush() cuts at each KEPT_LINE_FEED
 * and then empties. A failed write is only remembered there, so callers learn of it from finish(),
 * which needs a successful open() before it. Abandoning drops the pending text and makes a later
 * finish() return false.
 */
#include "cli/csv_output.h"

#include <cerrno>
#include <cstring>

CsvOutput::~CsvOutput() {
    abandon();
}

bool CsvOutput::open(const std::string& path) {
    path_ = path;
    if (path == "-") {
        standard_output_ = open_ = true;
        return true;
    }
    open_ = file_.begin(path);
    failed_ = !open_;
    return open_;
}

void CsvOutput::flush() {
    // Each KEPT_LINE_FEED leaves as a bare line feed, every "\n" as CR LF.
    std::string_view rest = pending_;
    while (!failed_ && open_) {
        const size_t kept = rest.find(KEPT_LINE_FEED);
        const std::string_view lines = rest.substr(0, kept);
        if (standard_output_) {
            // errno is copied at once, because a later call could change it before error() turns
            // it into words.
            if (write_crlf(1, lines) != 0 || (kept != std::string_view::npos && write_as_is(1, "\n") != 0))
                failed_ = true, errno_ = errno;
        } else {
            failed_ = !file_.write(lines) || (kept != std::string_view::npos && !file_.write_as_is("\n"));
        }
        if (kept == std::string_view::npos) break;
        rest.remove_prefix(kept + 1);
    }
    pending_.clear();
}

bool CsvOutput::finish() {
    if (!open_) return false;
    flush();
    open_ = false;
    if (standard_output_) return !failed_;
    if (failed_) {
        file_.abandon();
        return false;
    }
    failed_ = !file_.finish();
    return !failed_;
}

void CsvOutput::abandon() {
    pending_.clear();
    open_ = false;
    if (!standard_output_) file_.abandon();
}

std::string CsvOutput::error() const {
    const int err = standard_output_ ? errno_ : file_.error();
    return err != 0 ? std::strerror(err) : "write failed";
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // Example: a"b,c leaves as "a""b,c", while text without a comma, quote or line break has
        // already been returned unchanged.
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c == '\n' ? CsvOutput::KEPT_LINE_FEED : c);
    }
    quoted.push_back('"');
    return quoted;
}

bool overwrites_input(const std::string& output, const std::string& file) {
    return output != "-" && same_file(output, file);
}
