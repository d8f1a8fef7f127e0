#include "cli/csv_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/text_file.h"

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writing through a symbolic link replaces the file it names, not the link.
std::string resolved(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string target = real;
    std::free(real);
    return target;
}

}  // namespace

CsvOutput::~CsvOutput() {
    abandon();
}

bool CsvOutput::open(const std::string& path) {
    path_ = path;
    auto fail = [this] {
        failed_ = true;
        errno_ = errno;
        return false;
    };
    if (path == "-") {
        fd_ = 1;
        return true;
    }
    target_ = resolved(path);
    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return errno = EISDIR, fail();
    if (exists && !S_ISREG(old.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        in_place_ = true;
        return fd_ >= 0 ? true : fail();
    }
    // A rename would replace a file the user may not write; refuse it as opening would.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    std::string pattern = folder_of(target_) + "/." + name_of(target_) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return fail();
    temp_ = name.data();
    mode_t mode = 0;
    if (exists) {
        // Best effort: only root may give a file to another owner.
        [[maybe_unused]] int kept = ::fchown(fd_, old.st_uid, old.st_gid);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        fail();
        abandon();
        return false;
    }
    return true;
}

void CsvOutput::flush() {
    if (!failed_ && fd_ >= 0 && write_crlf(fd_, pending_) != 0) {
        failed_ = true;
        errno_ = errno;
    }
    pending_.clear();
}

bool CsvOutput::finish() {
    if (fd_ < 0) return false;
    flush();
    if (fd_ == 1) {
        fd_ = -1;
        return !failed_;
    }
    if (!failed_ && !in_place_ && synced_ && ::fsync(fd_) != 0) failed_ = true, errno_ = errno;
    if (::close(fd_) != 0 && !failed_) failed_ = true, errno_ = errno;
    fd_ = -1;
    if (in_place_) return !failed_;
    if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) failed_ = true, errno_ = errno;
    if (failed_) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    if (!synced_) return true;
    // Make the rename itself durable; the file is already complete either way.
    const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void CsvOutput::abandon() {
    pending_.clear();
    if (fd_ > 1) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

std::string CsvOutput::error() const {
    return errno_ != 0 ? std::strerror(errno_) : "write failed";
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
