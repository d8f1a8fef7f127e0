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
    if (!failed_ && open_) {
        if (standard_output_) {
            if (write_crlf(1, pending_) != 0) failed_ = true, errno_ = errno;
        } else {
            failed_ = !file_.write(pending_);
        }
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
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

bool overwrites_input(const std::string& output, const std::string& file) {
    return output != "-" && same_file(output, file);
}
