#pragma once
// Where velmo-csv writes: standard output, or a file written as the viewer saves one
// (TextFileWriter). Text goes in with "\n" line ends and leaves with CR LF, in chunks,
// so an output of hundreds of megabytes never sits in memory whole on the common route.

#include <string>
#include <string_view>

#include "files/text_file.h"

class CsvOutput {
public:
    // Stands for a line feed inside a field, written as it is and not as CR LF. No file
    // name and no value holds a NUL.
    static constexpr char KEPT_LINE_FEED = '\0';
    CsvOutput() = default;
    ~CsvOutput();  // an output neither finished nor abandoned is abandoned
    CsvOutput(const CsvOutput&) = delete;
    CsvOutput& operator=(const CsvOutput&) = delete;

    // "-" is standard output. Otherwise `path` is opened for writing as by any program.
    // False on failure, with error() telling why.
    bool open(const std::string& path);
    // Without it the file is not synced to disk by finish(); a caller that writes many
    // files syncs their file system once instead.
    void set_synced(bool synced) { file_.set_synced(synced); }
    void append(std::string_view text) {
        pending_.append(text);
        if (pending_.size() >= FLUSH_SIZE) flush();
    }
    std::string& pending() { return pending_; }  // for formatting straight into the buffer
    void maybe_flush() {
        if (pending_.size() >= FLUSH_SIZE) flush();
    }
    // Writes what is left and puts the file in place: true when all of it is there.
    bool finish();
    // An existing file at the path keeps its contents; a file that open() made is removed.
    void abandon();
    const std::string& path() const { return path_; }
    std::string error() const;  // "No such file or directory" and the like

private:
    static constexpr size_t FLUSH_SIZE = 1 << 20;
    void flush();

    std::string path_;
    std::string pending_;
    TextFileWriter file_;
    bool standard_output_ = false;
    bool open_ = false;
    bool failed_ = false;
    int errno_ = 0;
};
// Whether writing `output` would write over the input `file` (under any name); standard
// output never does.
bool overwrites_input(const std::string& output, const std::string& file);

// A field for a CSV line: the text itself, or quoted with its quotes doubled when it
// holds a comma, a quote or a line break; a line feed in it becomes KEPT_LINE_FEED.
std::string csv_field(std::string_view text);
