#pragma once
// Where velmo-csv writes: standard output, or a file that is replaced only once the whole
// new text is on disk. Text goes in with "\n" line ends and leaves with CR LF, in chunks,
// so an output of hundreds of megabytes never sits in memory whole.

#include <string>
#include <string_view>

class CsvOutput {
public:
    CsvOutput() = default;
    ~CsvOutput();  // an output neither finished nor abandoned is abandoned
    CsvOutput(const CsvOutput&) = delete;
    CsvOutput& operator=(const CsvOutput&) = delete;

    // "-" is standard output. Otherwise a temporary file beside `path` (through a
    // symbolic link, beside the file it names) takes the text. False on failure, with
    // error() telling why.
    bool open(const std::string& path);
    // Without it the file is not synced to disk by finish(); a caller that writes many
    // files syncs them all at once instead.
    void set_synced(bool synced) { synced_ = synced; }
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
    // Drops the temporary file; an existing file at the path stays as it was.
    void abandon();
    const std::string& path() const { return path_; }
    std::string error() const;  // "No such file or directory" and the like

private:
    static constexpr size_t FLUSH_SIZE = 1 << 20;
    void flush();

    std::string path_;
    std::string target_;  // the file replaced at the end; empty for a stream
    std::string temp_;
    std::string pending_;
    int fd_ = -1;
    bool in_place_ = false;  // a device or FIFO, written where it is
    bool synced_ = true;
    bool failed_ = false;
    int errno_ = 0;
};

// A field for a CSV line: the text itself, or quoted with its quotes doubled when it
// holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);
