#include "text/text_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int kept = fd;
        fd = -1;
        return kept;
    }
};

// 0, or the errno of the call that failed.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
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

int write_converted(int fd, std::string_view text) {
    char buffer[65536];
    size_t used = 0;
    for (char c : text) {
        if (used + 2 > sizeof buffer) {
            if (int err = write_all(fd, buffer, used)) return err;
            used = 0;
        }
        if (c == '\n') buffer[used++] = '\r';
        buffer[used++] = c;
    }
    return write_all(fd, buffer, used);
}

off_t converted_size(std::string_view text) {
    return static_cast<off_t>(text.size() + std::count(text.begin(), text.end(), '\n'));
}

std::string fd_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the file behind an open descriptor is named now: its folder and its name there.
struct Entry {
    Descriptor folder;  // O_PATH
    std::string name;
};

// The name comes from /proc and is checked against the descriptor's own inode, so a
// rename meanwhile can never make the save touch another file.
bool locate(int fd, const struct stat& target, Entry& entry) {
    char link[PATH_MAX];
    ssize_t n = ::readlink(fd_link(fd).c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link || link[0] != '/') return false;
    const std::string full(link, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    entry.name = full.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    entry.folder.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (entry.name.empty() || entry.folder.fd < 0) return false;
    struct stat named;
    if (::fstatat(entry.folder.fd, entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return named.st_dev == target.st_dev && named.st_ino == target.st_ino;
}

bool is_mount_point(int fd, const Entry& entry, const struct stat& target) {
    struct stat folder;
    if (::fstat(entry.folder.fd, &folder) != 0 || folder.st_dev != target.st_dev) return true;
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
bool replaceable(int fd, const Entry& entry, const struct stat& target) {
    return S_ISREG(target.st_mode) && target.st_nlink == 1 && target.st_uid == ::geteuid() &&
           ::faccessat(entry.folder.fd, ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           !is_mount_point(fd, entry, target);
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

int fill_temporary(int temp, const struct stat& target, std::string_view text) {
    // Best effort: the group is kept where the user may give it; the owner is the user's.
    if (target.st_gid != ::getegid()) {
        [[maybe_unused]] int kept = ::fchown(temp, -1, target.st_gid);
    }
    // After fchown, which clears the set-id bits.
    if (::fchmod(temp, target.st_mode & 07777) != 0) return errno;
    if (int err = write_converted(temp, text)) return err;
    return ::fsync(temp) == 0 ? 0 : errno;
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
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void sync_folder(int folder) {
    Descriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.fd >= 0) ::fsync(readable.fd);
}

enum class Route { Done, Failed, InPlace };

// The whole text goes to a temporary file beside the target, which replaces the target
// only once it is on disk. Until the link, a kill leaves nothing behind.
Route replace(const Entry& entry, const struct stat& target, std::string_view text) {
    std::string temp_name;
    Descriptor temp(::openat(entry.folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = temp.fd >= 0;
    if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        temp.fd = create_named_temporary(entry.folder.fd, temp_name);
    if (temp.fd < 0) return in_place_may_work(errno) ? Route::InPlace : Route::Failed;

    int err = fill_temporary(temp.fd, target, text);
    if (err == 0 && unnamed) err = link_temporary(temp.fd, entry.folder.fd, temp_name);
    if (err == 0 && ::renameat(entry.folder.fd, temp_name.c_str(), entry.folder.fd,
                               entry.name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        if (!temp_name.empty()) ::unlinkat(entry.folder.fd, temp_name.c_str(), 0);
        return in_place_may_work(err) ? Route::InPlace : Route::Failed;
    }
    sync_folder(entry.folder.fd);
    return Route::Done;
}

// Reserving the space first makes a full disk fail before a byte is overwritten.
int write_in_place(int fd, const struct stat& target, std::string_view text) {
    if (!S_ISREG(target.st_mode)) return write_converted(fd, text);
    const off_t length = converted_size(text);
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
    if (int err = write_converted(fd, text)) return err;
    if (::ftruncate(fd, length) != 0) return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Only the file this save made, and only while that name still holds it.
void remove_created(const std::string& path, const struct stat& made, const Entry* entry) {
    struct stat named;
    if (entry != nullptr) {
        if (::fstatat(entry->folder.fd, entry->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == made.st_dev && named.st_ino == made.st_ino)
            ::unlinkat(entry->folder.fd, entry->name.c_str(), 0);
    } else if (::lstat(path.c_str(), &named) == 0 && named.st_dev == made.st_dev &&
               named.st_ino == made.st_ino) {
        ::unlink(path.c_str());
    }
}

}  // namespace

int write_crlf(int fd, std::string_view text) { return write_converted(fd, text) == 0 ? 0 : 1; }

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int write_text_file(const std::string& path, std::string_view text) {
    if (path.empty()) return 1;
    struct stat before;
    const bool absent = ::stat(path.c_str(), &before) != 0 && errno == ENOENT;
    // The open every program would make, so the kernel decides as it would for `echo >`.
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one.
    Descriptor target;
    do target.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    while (target.fd < 0 && errno == EINTR);
    if (target.fd < 0) return 1;
    struct stat st;
    if (::fstat(target.fd, &st) != 0) return 1;
    // A pipe that has a reader takes ordinary blocking writes.
    const int flags = ::fcntl(target.fd, F_GETFL);
    if (flags >= 0) ::fcntl(target.fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(st.st_mode)) {
        int failed = write_converted(target.fd, text) != 0;
        return failed | (::close(target.release()) != 0);
    }

    // Found missing just before and empty now: the open made it.
    const bool created = absent && st.st_size == 0;
    Entry entry;
    const bool located = locate(target.fd, st, entry);
    Route route = located && replaceable(target.fd, entry, st) ? replace(entry, st, text)
                                                               : Route::InPlace;
    int failed = route == Route::Failed;
    if (route == Route::InPlace) failed = write_in_place(target.fd, st, text) != 0;
    // Linux releases the descriptor even when close fails; a failed close of a file written
    // in place can mean lost data (NFS reports write errors there).
    if (::close(target.release()) != 0 && route == Route::InPlace) failed = 1;
    if (failed && created) remove_created(path, st, located ? &entry : nullptr);
    return failed;
}
