#include "text/text_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int close_checked(int fd) {
    // Linux releases the descriptor even when close reports an error, so never retry it.
    return ::close(fd) == 0 ? 0 : 1;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A device, a pipe or the like cannot be replaced by a rename: write to it in place.
int write_in_place(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    int failed = write_crlf(fd, text);
    failed |= close_checked(fd);
    return failed;
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writing through a symbolic link replaces the file it names, not the link.
std::string resolved_target(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string target = real;
    std::free(real);
    return target;
}

}  // namespace

int write_crlf(int fd, std::string_view text) {
    char buffer[65536];
    size_t used = 0;
    for (char c : text) {
        if (used + 2 > sizeof buffer) {
            if (write_all(fd, buffer, used) != 0) return 1;
            used = 0;
        }
        if (c == '\n') buffer[used++] = '\r';
        buffer[used++] = c;
    }
    return write_all(fd, buffer, used);
}

int write_text_file(const std::string& path, std::string_view text) {
    if (path.empty()) return 1;
    const std::string target = resolved_target(path);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return 1;
    if (exists && !S_ISREG(old.st_mode)) return write_in_place(target, text);
    // A rename would replace a file the user may not write; refuse it as opening would.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return 1;

    // The text goes to a temporary file beside the target and replaces it only when all of
    // it is on disk, so a failure part-way leaves the old file as it was.
    std::string temp_path = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
    std::vector<char> temp_name(temp_path.begin(), temp_path.end());
    temp_name.push_back('\0');
    int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0) return 1;

    int failed = 0;
    if (exists) {
        // Best effort: only root may give a file to another owner.
        [[maybe_unused]] int owner_kept = ::fchown(fd, old.st_uid, old.st_gid);
        failed |= ::fchmod(fd, old.st_mode & 07777) != 0;
    } else {
        failed |= ::fchmod(fd, new_file_mode()) != 0;
    }
    if (!failed) failed |= write_crlf(fd, text);
    if (!failed) failed |= ::fsync(fd) != 0;
    failed |= close_checked(fd);
    if (!failed) failed |= ::rename(temp_name.data(), target.c_str()) != 0;
    if (failed) {
        ::unlink(temp_name.data());
        return 1;
    }
    // Make the rename itself durable; the file is already complete either way.
    int folder = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}
