#include "reader/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* own_path = nullptr;
int own_fd = -1;
int own_error = ENOENT;  // why the file did not open, when it did not

bool is_own(const char* path) { return own_path != nullptr && path != nullptr && std::strcmp(path, own_path) == 0; }

int stat_by_descriptor(int fd, struct stat* st) { return static_cast<int>(::syscall(SYS_fstat, fd, st)); }

// The file as the reader's open of it found it: a symbolic link is followed also for
// lstat, so that HDF5 takes the name as it is instead of resolving it (readlink is refused).
int stat_own(struct stat* st) {
    if (own_fd < 0) return errno = own_error, -1;
    return stat_by_descriptor(own_fd, st);
}

int stat_path(int dirfd, const char* path, struct stat* st, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0') return stat_by_descriptor(dirfd, st);
    if ((dirfd == AT_FDCWD || (path != nullptr && path[0] == '/')) && is_own(path)) return stat_own(st);
    return static_cast<int>(::syscall(SYS_newfstatat, dirfd, path, st, flags));
}

}  // namespace

void answer_metadata_of(const char* path) {
    own_path = path;
    // O_NONBLOCK: a FIFO put in the file's place does not stall the reader here.
    own_fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    own_error = errno;
}

// These take the place of glibc's for every library of the process.
extern "C" {
int stat(const char* path, struct stat* st) noexcept { return stat_path(AT_FDCWD, path, st, 0); }
int stat64(const char* path, struct stat64* st) noexcept { return stat(path, reinterpret_cast<struct stat*>(st)); }
int lstat(const char* path, struct stat* st) noexcept { return stat_path(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
int lstat64(const char* path, struct stat64* st) noexcept { return lstat(path, reinterpret_cast<struct stat*>(st)); }
int fstat(int fd, struct stat* st) noexcept { return stat_by_descriptor(fd, st); }
int fstat64(int fd, struct stat64* st) noexcept { return fstat(fd, reinterpret_cast<struct stat*>(st)); }
int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept {
    return stat_path(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) noexcept {
    return fstatat(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}
// Whether the reader may read its file is whether it opens; it may write nothing.
int access(const char* path, int mode) noexcept {
    if (!is_own(path)) return static_cast<int>(::syscall(SYS_access, path, mode));
    if ((mode & (W_OK | X_OK)) != 0) return errno = EACCES, -1;
    return own_fd >= 0 ? 0 : (errno = own_error, -1);
}
}
