#include "ui/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

struct PngSink {
    std::string* out;
    bool failed = false;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->failed) return;
    try {
        sink->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
    }
}

void flush_nothing(png_structp) {}
[[noreturn]] void fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// Holds nothing with a destructor: libpng leaves it by longjmp on any failure.
bool write_png(png_structp png, png_infop info, const RgbImage& image, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Flat colours and thin lines: unfiltered rows at the fastest level take a fifth of
    // the default's time for a few kilobytes more (6 KB against 2.5 KB for a plot box),
    // which counts when every profile of a file is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::string encode_png(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
        return {};
    std::string out;
    std::vector<png_bytep> rows;
    try {
        out.reserve(static_cast<size_t>(image.width) * image.height / 4 + 1024);
        rows.resize(static_cast<size_t>(image.height));
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.rgb.data() + static_cast<size_t>(y) * image.width * 3);

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_quietly, ignore_warning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    PngSink sink{&out};
    bool written = false;
    if (info) {
        png_set_write_fn(png, &sink, append_bytes, flush_nothing);
        written = write_png(png, info, image, rows.data());
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written || sink.failed) return {};
    return out;
}

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// 0, or the errno of the call that failed.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::string fd_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the open file is named now: its folder (O_PATH) and its name there, checked
// against the descriptor's inode, so a rename meanwhile cannot redirect the write.
bool locate(int fd, const struct stat& target, int& folder_fd, std::string& name) {
    char link[PATH_MAX];
    const ssize_t n = ::readlink(fd_link(fd).c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link || link[0] != '/') return false;
    const std::string full(link, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    name = full.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    if (name.empty()) return false;
    int opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat named;
    if (opened < 0 || ::fstatat(opened, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino) {
        close_fd(opened);
        return false;
    }
    folder_fd = opened;
    return true;
}

// A rename gives the file a new inode: only right for a file of the user's own with one
// name, no mount point, in a folder the user may change.
bool replaceable(int fd, int folder_fd, const struct stat& target) {
    if (!S_ISREG(target.st_mode) || target.st_nlink != 1 || target.st_uid != ::geteuid() ||
        ::faccessat(folder_fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat folder;
    if (::fstat(folder_fd, &folder) != 0 || folder.st_dev != target.st_dev) return false;
    struct statx about;
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &about) == 0 &&
        (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return false;
    return true;
}

std::string temporary_name(int attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, ".velmo-%ld-%lx-%d", static_cast<long>(::getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    return name;
}

// Errors after which writing in place may still succeed where the rename could not.
bool in_place_may_work(int err) {
    return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV || err == ENOSPC ||
           err == EDQUOT || err == EMLINK;
}

// Gives an unnamed temporary a name in the folder, or makes a named one where the file
// system has no unnamed ones: -1 and `err` on failure.
int open_temporary(int folder, std::string& name, bool& unnamed, int& err) {
    int temp = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed = temp >= 0;
    if (unnamed) return temp;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        err = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        name = temporary_name(attempt);
        temp = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (temp >= 0 || errno != EEXIST) break;
    }
    if (temp < 0) {
        err = errno;
        name.clear();
    }
    return temp;
}

int link_temporary(int temp, int folder, std::string& name) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string candidate = temporary_name(attempt);
        if (::linkat(AT_FDCWD, fd_link(temp).c_str(), folder, candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// The bytes go to a temporary beside the target, which takes the target's name only once
// it is whole; until it is named, a kill leaves nothing behind.
int replace(int folder, const std::string& name, const struct stat& target, std::string_view bytes,
            bool synced) {
    std::string temp_name;
    bool unnamed = false;
    int err = 0;
    int temp = open_temporary(folder, temp_name, unnamed, err);
    if (temp < 0) return err;
    // Best effort: the group is kept where the user may give it; then the mode, which
    // fchown would have cleared of its set-id bits.
    if (target.st_gid != ::getegid()) {
        [[maybe_unused]] int kept = ::fchown(temp, -1, target.st_gid);
    }
    if (::fchmod(temp, target.st_mode & 07777) != 0) err = errno;
    if (err == 0) err = write_all(temp, bytes.data(), bytes.size());
    if (err == 0 && synced && ::fsync(temp) != 0) err = errno;
    if (err == 0 && unnamed) err = link_temporary(temp, folder, temp_name);
    if (::close(temp) != 0 && err == 0) err = errno;
    if (err == 0 && ::renameat(folder, temp_name.c_str(), folder, name.c_str()) != 0) err = errno;
    if (err != 0) {
        if (!temp_name.empty()) ::unlinkat(folder, temp_name.c_str(), 0);
        return err;
    }
    if (synced) {
        int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0) ::fsync(readable);
        close_fd(readable);
    }
    return 0;
}

// Removes the file this call made, only while `name` in `folder` (or `path`) still holds it.
void remove_made(int folder, const std::string& name, const std::string& path,
                 const struct stat& made) {
    struct stat named;
    if (folder >= 0) {
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == made.st_dev && named.st_ino == made.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
    } else if (::lstat(path.c_str(), &named) == 0 && named.st_dev == made.st_dev &&
               named.st_ino == made.st_ino) {
        ::unlink(path.c_str());
    }
}

// Reserving the space first makes a full disk fail before a byte is overwritten.
int write_in_place(int fd, const struct stat& target, std::string_view bytes, bool synced) {
    const off_t length = static_cast<off_t>(bytes.size());
    if (length > 0) {
        int err;
        do err = ::posix_fallocate(fd, 0, length); while (err == EINTR);
        if (err != 0) {
            struct stat now;
            if (::fstat(fd, &now) == 0 && now.st_size != target.st_size) {
                [[maybe_unused]] int restored = ::ftruncate(fd, target.st_size);
            }
            return err;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (int err = write_all(fd, bytes.data(), bytes.size())) return err;
    if (::ftruncate(fd, length) != 0) return errno;
    if (synced && ::fsync(fd) != 0) return errno;
    return 0;
}

// A new file needs no old one made first: an unnamed file in the folder, named once
// whole. The kernel decides as for a new file (the folder's permissions, the umask); a
// name that appeared meanwhile, or a file system without unnamed files, gives -1 for the
// ordinary route.
int write_new(const std::string& path, std::string_view bytes, bool synced) {
    const size_t slash = path.rfind('/');
    const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return -1;
    int folder = ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    int temp = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp < 0) {
        const int err = errno;
        close_fd(folder);
        return err == EOPNOTSUPP || err == EISDIR || err == EINVAL ? -1 : err;
    }
    int err = write_all(temp, bytes.data(), bytes.size());
    if (err == 0 && synced && ::fsync(temp) != 0) err = errno;
    if (err == 0 && ::linkat(AT_FDCWD, fd_link(temp).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        err = errno == EEXIST ? -1 : errno;
    close_fd(temp);
    if (err == 0 && synced) {
        int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0) ::fsync(readable);
        close_fd(readable);
    }
    close_fd(folder);
    return err;
}

}  // namespace

int write_whole_file(const std::string& path, std::string_view bytes, bool synced) {
    if (path.empty()) return ENOENT;
    struct stat before;
    if (::lstat(path.c_str(), &before) != 0 && errno == ENOENT) {
        if (const int err = write_new(path, bytes, synced); err != -1) return err;
    }
    const bool absent = ::stat(path.c_str(), &before) != 0 && errno == ENOENT;
    // The open every program would make, so the kernel decides as it would for `cat >`.
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat target;
    if (::fstat(fd, &target) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(target.st_mode)) {  // a device or pipe: nothing to keep
        int err = write_all(fd, bytes.data(), bytes.size());
        if (::close(fd) != 0 && err == 0) err = errno;
        return err;
    }

    // Found missing just before and empty now: this open made it.
    const bool created = absent && target.st_size == 0;
    int folder = -1;
    std::string name;
    int err = -1;
    if (locate(fd, target, folder, name) && replaceable(fd, folder, target)) {
        err = replace(folder, name, target, bytes, synced);
        // The rename replaced the empty file this open made, if any.
        if (err != 0 && !in_place_may_work(err) && created) remove_made(folder, name, path, target);
    }
    if (err != 0 && (err == -1 || in_place_may_work(err))) {
        err = write_in_place(fd, target, bytes, synced);
        // Linux releases the descriptor even when close fails; a failed close of a file
        // written through it can mean lost data.
        const int target_fd = fd;
        fd = -1;
        if (::close(target_fd) != 0 && err == 0) err = errno;
        if (err != 0 && created) remove_made(folder, name, path, target);
    }
    close_fd(fd);
    close_fd(folder);
    return err;
}
