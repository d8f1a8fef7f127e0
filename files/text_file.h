#pragma once
// Writes a text to disk with CR LF line ends, as safely as the target allows.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

// A text written to a file piece by piece, by the rules of write_text_file below; on the
// common route (replacing by rename) no piece is kept in memory after it was written.
// An object neither finished nor abandoned is abandoned when it goes.
class TextFileWriter {
public:
    TextFileWriter() = default;
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Opens `path` for writing and chooses how it is written. False on failure.
    bool begin(const std::string& path);
    // Without it finish() syncs neither the file nor its folder: for a caller that syncs
    // the whole file system (syncfs) once for many files before counting them written.
    void set_synced(bool synced) { synced_ = synced; }
    // Every "\n" becomes "\r\n". False once anything has failed.
    bool write(std::string_view text);
    // The bytes unchanged: a line feed inside a quoted CSV field stays one.
    bool write_as_is(std::string_view text);
    // Puts the whole text in place: true when all of it is there.
    bool finish();
    // An existing file keeps its contents, and a file begin() made is removed; what a
    // device or pipe was given is gone.
    void abandon();
    int error() const { return errno_; }  // of the failure; 0 when none is known

private:
    enum class Route { None, Stream, Fresh, Replace, InPlace };
    bool fail(int err);
    int begin_fresh(const std::string& path);
    bool finish_fresh();
    bool open_temporary();
    void drop_temporary();
    bool read_back_temporary();
    bool put(std::string_view text, bool convert);
    bool gather(std::string_view text, bool convert);
    void drop_gathered();
    bool finish_replace();
    bool finish_in_place();
    void close_all();

    Route route_ = Route::None;
    int target_ = -1;  // the target as opened for writing
    int temp_ = -1;    // the unnamed (or short named) temporary beside it
    int folder_ = -1;  // O_PATH, the folder that names the target now
    std::string name_;       // the target's name in that folder
    std::string temp_name_;  // the temporary's name, once it has one
    std::string path_;
    struct stat target_stat_ {};
    // With CR LF, gathered until finish() in pieces, so growing never copies it whole.
    std::vector<std::string> in_place_text_;
    off_t in_place_size_ = 0;
    off_t written_ = 0;          // bytes in the temporary
    bool created_ = false;       // the target did not exist before begin()
    bool synced_ = true;
    bool failed_ = false;
    int errno_ = 0;
};

// Every "\n" becomes "\r\n"; nothing else changes. The save succeeds exactly where opening
// `path` for writing would: the target is opened as any program opens it (permissions,
// protected links, a dangling link creates its target, a FIFO without a reader fails).
// A new file is written unnamed and linked under its name once whole. A regular file of
// the user's own with one name, in a folder the user may write, is replaced whole by a rename, keeping its permission bits and group; any other target is
// written in place through the open descriptor, its space reserved first.
// 0 when the whole text is written, 1 on any failure. On failure no temporary file is left,
// a file this call created is removed, and a replaced file is unchanged.
int write_text_file(const std::string& path, std::string_view text);

// The same bytes, for a stream such as standard output: 0 or 1.
int write_crlf(int fd, std::string_view text);
// The bytes unchanged: 0 or 1.
int write_as_is(int fd, std::string_view text);

// Whether both paths name one existing file (the same device and inode, links followed).
bool same_file(const std::string& a, const std::string& b);
