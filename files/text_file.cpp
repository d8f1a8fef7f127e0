#include "files/text_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "base/posix_io.h"

namespace {

// `written` grows by the bytes that reached the descriptor.
int write_converted(int fd, std::string_view text, off_t& written, bool convert = true) {
    if (!convert) {
        if (int err = write_all(fd, text.data(), text.size())) return err;
        written += static_cast<off_t>(text.size());
        return 0;
    }
    char buffer[65536];
    size_t used = 0;
    auto flush = [&] {
        if (int err = write_all(fd, buffer, used)) return err;
        written += static_cast<off_t>(used);
        used = 0;
        return 0;
    };
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next < end) {
        const void* found = std::memchr(next, '\n', static_cast<size_t>(end - next));
        const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
        while (next < stop) {
            if (used == sizeof buffer)
                if (int err = flush()) return err;
            const size_t count = std::min(static_cast<size_t>(stop - next), sizeof buffer - used);
            std::memcpy(buffer + used, next, count);
            used += count;
            next += count;
        }
        if (found == nullptr) break;
        if (used + 2 > sizeof buffer)
            if (int err = flush()) return err;
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        ++next;
    }
    return flush();
}

int write_converted(int fd, std::string_view text) {
    off_t ignored = 0;
    return write_converted(fd, text, ignored);
}

std::string fd_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the file behind an open descriptor is named now: an O_PATH descriptor of its
// folder and its name there. The name comes from /proc and is checked against the
// descriptor's own inode, so a rename meanwhile can never make the save touch another file.
bool locate(int fd, const struct stat& target, int& folder_fd, std::string& name) {
    char link[PATH_MAX];
    ssize_t n = ::readlink(fd_link(fd).c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link || link[0] != '/') return false;
    const std::string full(link, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    const std::string found = full.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    if (found.empty()) return false;
    int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat named;
    if (opened < 0 ||
        ::fstatat(opened, found.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino) {
        close_fd(opened);
        return false;
    }
    folder_fd = opened;
    name = found;
    return true;
}

bool is_mount_point(int fd, int folder_fd, const struct stat& target) {
    struct stat folder;
    if (::fstat(folder_fd, &folder) != 0 || folder.st_dev != target.st_dev) return true;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx about;
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &about) == 0 &&
        (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)fd;
#endif
    return false;
}

// Replacing by rename gives the file a new inode: only right for a file of the user's own
// that has no other name, that is no mount point, in a folder the user may change.
bool replaceable(int fd, int folder_fd, const struct stat& target) {
    return S_ISREG(target.st_mode) && target.st_nlink == 1 && target.st_uid == ::geteuid() &&
           ::faccessat(folder_fd, ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           !is_mount_point(fd, folder_fd, target);
}

std::string random_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                         static_cast<uint64_t>(::getpid()) << 20 ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mixed);
            mixed = mixed >> 8 | mixed << 56;
        }
    }
    std::string name = ".velmo-";
    for (unsigned char b : bytes) name += letters[b % 36];
    return name;
}

// Errors after which writing in place may still succeed where the rename could not.
bool in_place_may_work(int err) {
    return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV || err == ENOSPC ||
           err == EDQUOT || err == EMLINK;
}

// Gives the unnamed temporary a short random name in the folder.
int link_temporary(int temp, int folder, std::string& name) {
    for (int tries = 0; tries < 64; ++tries) {
        const std::string candidate = random_name();
        if (::linkat(AT_FDCWD, fd_link(temp).c_str(), folder, candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// A short named temporary, where the file system has no unnamed ones.
int create_named_temporary(int folder, std::string& name) {
    for (int tries = 0; tries < 64; ++tries) {
        const std::string candidate = random_name();
        int fd = ::openat(folder, candidate.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void sync_folder(int folder) {
    int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) ::fsync(readable);
    close_fd(readable);
}

}  // namespace

TextFileWriter::~TextFileWriter() { abandon(); }

bool TextFileWriter::fail(int err) {
    failed_ = true;
    if (errno_ == 0) errno_ = err != 0 ? err : EIO;
    return false;
}

bool TextFileWriter::begin(const std::string& path) {
    if (route_ != Route::None || failed_) return fail(EBUSY);  // one text per writer
    path_ = path;
    if (path.empty()) return fail(ENOENT);
    if (const int fresh = begin_fresh(path); fresh != 0) return fresh > 0;
    struct stat before;
    const bool absent = ::stat(path.c_str(), &before) != 0 && errno == ENOENT;
    // The open every program would make, so the kernel decides as it would for `echo >`.
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one.
    do target_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666);
    while (target_ < 0 && errno == EINTR);
    if (target_ < 0) return fail(errno);
    if (::fstat(target_, &target_stat_) != 0) {
        fail(errno);
        abandon();
        return false;
    }
    // A pipe that has a reader takes ordinary blocking writes.
    const int flags = ::fcntl(target_, F_GETFL);
    if (flags >= 0) ::fcntl(target_, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(target_stat_.st_mode)) {
        route_ = Route::Stream;  // a device or pipe: no old contents to keep
        return true;
    }
    // Found missing just before and empty now: the open made it.
    created_ = absent && target_stat_.st_size == 0;
    route_ = Route::InPlace;
    if (locate(target_, target_stat_, folder_, name_) &&
        replaceable(target_, folder_, target_stat_) && !open_temporary()) {
        abandon();
        return false;
    }
    return true;
}

// A name that holds nothing yet, not even a dangling link: the text goes to an unnamed
// temporary in the folder, which gets the name only once whole. So nothing is made at
// the name before then, and no placeholder is made and dropped again for each new file.
// 1 on that route, 0 for the usual open, -1 on failure.
int TextFileWriter::begin_fresh(const std::string& path) {
    struct stat named;
    if (::lstat(path.c_str(), &named) == 0 || errno != ENOENT) return 0;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return 0;
    if (name.size() > NAME_MAX) return fail(ENAMETOOLONG), -1;  // as the open would
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return fail(errno), -1;
    // Mode 0666 less the umask, as the open would make the file.
    temp_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp_ < 0) {
        const int err = errno;
        close_fd(folder_);
        if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return 0;
        return fail(err), -1;
    }
    name_ = name;
    route_ = Route::Fresh;
    return 1;
}

// Fails, keeping nothing, when the name was taken meanwhile.
bool TextFileWriter::finish_fresh() {
    if (synced_ && ::fsync(temp_) != 0) return fail(errno);
    // The caller's one sync at the end then finds the pages on their way already, written
    // out beside the work of the writers that run side by side.
    if (!synced_) ::sync_file_range(temp_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::linkat(AT_FDCWD, fd_link(temp_).c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return fail(errno);
    close_fd(temp_);
    if (synced_) sync_folder(folder_);
    return true;
}

// The text goes to a temporary file beside the target, which replaces the target only
// once it is whole. Until the temporary is linked, a kill leaves nothing behind.
bool TextFileWriter::open_temporary() {
    temp_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool unnamed = temp_ >= 0;
    if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        temp_ = create_named_temporary(folder_, temp_name_);
    if (temp_ < 0) return in_place_may_work(errno) || fail(errno);
    // Best effort: the group is kept where the user may give it; the owner is the user's.
    if (target_stat_.st_gid != ::getegid()) {
        [[maybe_unused]] int kept = ::fchown(temp_, -1, target_stat_.st_gid);
    }
    // After fchown, which clears the set-id bits.
    if (::fchmod(temp_, target_stat_.st_mode & 07777) != 0) {
        const int err = errno;
        drop_temporary();
        return in_place_may_work(err) || fail(err);
    }
    route_ = Route::Replace;
    return true;
}

void TextFileWriter::drop_temporary() {
    if (!temp_name_.empty()) ::unlinkat(folder_, temp_name_.c_str(), 0);
    temp_name_.clear();
    close_fd(temp_);
    written_ = 0;
}

// After a failure that writing in place may survive: what the temporary holds comes back
// into memory, the temporary goes, and the rest of the text is gathered for the target.
bool TextFileWriter::read_back_temporary() {
    constexpr off_t PIECE = 1 << 24;
    for (off_t done = 0; done < written_;) {
        const size_t size = static_cast<size_t>(std::min(PIECE, written_ - done));
        try {
            in_place_text_.emplace_back(size, '\0');
        } catch (const std::bad_alloc&) {
            return fail(ENOMEM);
        }
        const ssize_t got = read_all_at(temp_, in_place_text_.back().data(), size, done);
        if (got != static_cast<ssize_t>(size)) return fail(got < 0 ? errno : EIO);
        done += static_cast<off_t>(size);
        in_place_size_ += static_cast<off_t>(size);
    }
    drop_temporary();
    route_ = Route::InPlace;
    return true;
}

bool TextFileWriter::gather(std::string_view text, bool convert) {
    constexpr size_t PIECE = 1 << 20;
    try {
        if (in_place_text_.empty() || in_place_text_.back().size() >= PIECE)
            in_place_text_.emplace_back();
        std::string& to = in_place_text_.back();
        const size_t before = to.size();
        size_t start = 0;
        for (size_t end; convert && (end = text.find('\n', start)) != std::string_view::npos;
             start = end + 1) {
            to.append(text, start, end - start);
            to.append("\r\n", 2);
        }
        to.append(text, start);
        in_place_size_ += static_cast<off_t>(to.size() - before);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    return true;
}

void TextFileWriter::drop_gathered() {
    std::vector<std::string>().swap(in_place_text_);
    in_place_size_ = 0;
}

bool TextFileWriter::write(std::string_view text) { return put(text, true); }

bool TextFileWriter::write_as_is(std::string_view text) { return put(text, false); }

bool TextFileWriter::put(std::string_view text, bool convert) {
    if (failed_) return false;
    switch (route_) {
    case Route::None:
        return fail(EBADF);
    case Route::Stream: {
        off_t ignored = 0;
        if (int err = write_converted(target_, text, ignored, convert)) return fail(err);
        return true;
    }
    case Route::Fresh:
        if (int err = write_converted(temp_, text, written_, convert)) return fail(err);
        return true;
    case Route::Replace: {
        const off_t before = written_;
        if (int err = write_converted(temp_, text, written_, convert)) {
            if (!in_place_may_work(err)) return fail(err);
            written_ = before;  // the temporary is read back up to this piece
            if (!read_back_temporary()) return false;
            break;
        }
        return true;
    }
    case Route::InPlace:
        break;
    }
    // The old contents may only be overwritten once the whole text is known.
    return gather(text, convert);
}

bool TextFileWriter::finish_replace() {
    int err = synced_ && ::fsync(temp_) != 0 ? errno : 0;
    if (err == 0 && temp_name_.empty()) err = link_temporary(temp_, folder_, temp_name_);
    if (err == 0 &&
        ::renameat(folder_, temp_name_.c_str(), folder_, name_.c_str()) != 0)
        err = errno;
    if (err == 0) {
        temp_name_.clear();
        close_fd(temp_);
        if (synced_) sync_folder(folder_);
        return true;
    }
    if (!temp_name_.empty()) ::unlinkat(folder_, temp_name_.c_str(), 0);
    temp_name_.clear();
    if (!in_place_may_work(err)) return fail(err);
    return read_back_temporary() && finish_in_place();
}

// Reserving the space first makes a full disk fail before a byte is overwritten.
bool TextFileWriter::finish_in_place() {
    const off_t length = in_place_size_;
    if (length > 0) {
        int err;
        do err = ::posix_fallocate(target_, 0, length); while (err == EINTR);
        if (err != 0) {
            struct stat now;
            if (::fstat(target_, &now) == 0 && now.st_size != target_stat_.st_size) {
                [[maybe_unused]] int restored = ::ftruncate(target_, target_stat_.st_size);
            }
            return fail(err);
        }
    }
    for (const std::string& piece : in_place_text_)
        if (int err = write_all(target_, piece.data(), piece.size())) return fail(err);
    if (::ftruncate(target_, length) != 0) return fail(errno);
    if (synced_ && ::fsync(target_) != 0) return fail(errno);
    drop_gathered();
    return true;
}

bool TextFileWriter::finish() {
    bool done = !failed_;
    if (done && route_ == Route::Fresh) done = finish_fresh();
    else if (done && route_ == Route::Replace) done = finish_replace();
    else if (done && route_ == Route::InPlace) done = finish_in_place();
    else if (route_ == Route::None) done = fail(EBADF);
    // Linux releases the descriptor even when close fails; a failed close of a file written
    // through it can mean lost data (NFS reports write errors there).
    if (done && route_ != Route::Replace && route_ != Route::Fresh) {
        if (int err = close_fd(target_)) done = fail(err);
    }
    if (!done) {
        abandon();
        return false;
    }
    created_ = false;
    close_all();
    route_ = Route::None;
    return true;
}

void TextFileWriter::abandon() {
    drop_temporary();
    drop_gathered();
    // Only the file this writer made, and only while that name still holds it.
    if (created_) {
        struct stat named;
        const struct stat& made = target_stat_;
        if (folder_ >= 0) {
            if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == made.st_dev && named.st_ino == made.st_ino)
                ::unlinkat(folder_, name_.c_str(), 0);
        } else if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == made.st_dev &&
                   named.st_ino == made.st_ino) {
            ::unlink(path_.c_str());
        }
        created_ = false;
    }
    close_all();
    route_ = Route::None;
}

void TextFileWriter::close_all() {
    close_fd(temp_);
    close_fd(target_);
    close_fd(folder_);
}

int write_crlf(int fd, std::string_view text) { return write_converted(fd, text) == 0 ? 0 : 1; }

int write_as_is(int fd, std::string_view text) {
    off_t ignored = 0;
    return write_converted(fd, text, ignored, false) == 0 ? 0 : 1;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int write_text_file(const std::string& path, std::string_view text) {
    TextFileWriter file;
    return file.begin(path) && file.write(text) && file.finish() ? 0 : 1;
}
