#include "argo/classic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t TAG_DIMENSION = 0x0A;
constexpr uint32_t TAG_VARIABLE = 0x0B;
constexpr uint32_t TAG_ATTRIBUTE = 0x0C;
// A record count not stored in the header (a file still being written).
bool streaming(uint64_t numrecs) { return numrecs == 0xFFFFFFFFu || numrecs == UINT64_MAX; }

// Bytes of one value of a classic type; 0 for a code that is no type.
uint64_t type_size(uint32_t type, int version) {
    switch (type) {
        case 1: case 2: return 1;  // byte, char
        case 3: return 2;          // short
        case 4: case 5: return 4;  // int, float
        case 6: return 8;          // double
        default: break;
    }
    if (version != 5) return 0;
    switch (type) {
        case 7: return 1;            // ubyte
        case 8: return 2;            // ushort
        case 9: return 4;            // uint
        case 10: case 11: return 8;  // int64, uint64
        default: return 0;
    }
}

// Rounded up to 4 bytes; saturated, so a damaged size cannot wrap to a small one.
uint64_t padded(uint64_t n) { return n > UINT64_MAX - 3 ? UINT64_MAX : (n + 3) / 4 * 4; }

// Reads the header front to back; every count is checked against the bytes left in the
// file before anything is read for it, so nothing here grows with a damaged count. The
// bytes come through a buffer by pread, so a skip costs no system call.
class Header {
public:
    // Reading from byte `pos` of a file of `size` bytes.
    Header(int fd, uint64_t size, uint64_t pos) : fd_(fd), size_(size), pos_(pos) {}

    bool big_endian(unsigned width, uint64_t& value) {
        unsigned char b[8];
        if (!fits(width) || !take(b, width)) return false;
        value = 0;
        for (unsigned i = 0; i < width; ++i) value = value << 8 | b[i];
        return true;
    }
    bool skip(uint64_t n) {
        if (!fits(n)) return false;
        pos_ += n;
        return true;
    }
    // Room for `count` items of at least `each` bytes.
    bool fits(uint64_t count, uint64_t each = 1) const {
        return each == 0 || count <= (size_ - pos_) / each;
    }

private:
    bool take(unsigned char* out, unsigned n) {
        while (n > 0) {
            if (pos_ < start_ || pos_ >= start_ + held_) {
                ssize_t got;
                do got = ::pread(fd_, buffer_, sizeof buffer_, static_cast<off_t>(pos_));
                while (got < 0 && errno == EINTR);
                if (got <= 0) return false;
                start_ = pos_;
                held_ = static_cast<uint64_t>(got);
            }
            const uint64_t here = std::min<uint64_t>(n, start_ + held_ - pos_);
            std::memcpy(out, buffer_ + (pos_ - start_), here);
            out += here;
            pos_ += here;
            n -= static_cast<unsigned>(here);
        }
        return true;
    }

    int fd_;
    uint64_t size_;
    uint64_t pos_;
    unsigned char buffer_[32768];
    uint64_t start_ = 0;  // the file offset of buffer_[0]
    uint64_t held_ = 0;
};

struct Variable {
    std::vector<uint64_t> dims;
    uint64_t value_size = 0;
    uint64_t begin = 0;
};

class ClassicHeader {
public:
    ClassicHeader(Header& h, int version) : h_(h), version_(version) {}

    // The header is sound and the data it declares end within `file_size` bytes.
    bool whole(uint64_t file_size, ReadFailure* failure) {
        uint64_t numrecs = 0;
        uint64_t end = 0;
        if (!h_.big_endian(count_width(), numrecs) || !dimensions() || !attributes() ||
            !variables() || !data_end(numrecs, end)) {
            note_failure(failure, FailureCause::HeaderDamaged);
            return false;
        }
        if (end <= file_size) return true;
        note_failure(failure, FailureCause::CutShort, nullptr, static_cast<int64_t>(file_size),
                     static_cast<int64_t>(end));
        return false;
    }

private:
    unsigned count_width() const { return version_ == 5 ? 8 : 4; }

    bool count(uint64_t& n) { return h_.big_endian(count_width(), n); }

    bool name() {
        uint64_t length = 0;
        return count(length) && h_.fits(length) && h_.skip(padded(length));
    }

    // A list: its tag (or 0 for none) and its element count.
    bool list(uint32_t tag, uint64_t& n) {
        uint64_t found = 0;
        if (!h_.big_endian(4, found) || !count(n)) return false;
        return found == tag || (found == 0 && n == 0);
    }

    bool dimensions() {
        uint64_t n = 0;
        if (!list(TAG_DIMENSION, n) || !h_.fits(n, 4 + 2 * count_width())) return false;
        dims_.resize(n);
        for (uint64_t& length : dims_) {
            if (!name() || !count(length)) return false;
        }
        return true;
    }

    bool attributes() {
        uint64_t n = 0;
        if (!list(TAG_ATTRIBUTE, n) || !h_.fits(n, 4 + 4 + 2 * count_width())) return false;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t type = 0, values = 0;
            if (!name() || !h_.big_endian(4, type) || !count(values)) return false;
            const uint64_t each = type_size(static_cast<uint32_t>(type), version_);
            if (each == 0 || !h_.fits(values, each) || !h_.skip(padded(values * each))) return false;
        }
        return true;
    }

    bool variables() {
        uint64_t n = 0;
        if (!list(TAG_VARIABLE, n) || !h_.fits(n, 4 + 2 * count_width() + 4 + 8 + 4)) return false;
        vars_.resize(n);
        for (Variable& v : vars_) {
            uint64_t ndims = 0, type = 0, vsize = 0;
            if (!name() || !count(ndims) || !h_.fits(ndims, count_width())) return false;
            v.dims.resize(ndims);
            for (uint64_t& id : v.dims) {
                if (!count(id) || id >= dims_.size()) return false;
            }
            if (!attributes() || !h_.big_endian(4, type)) return false;
            v.value_size = type_size(static_cast<uint32_t>(type), version_);
            if (v.value_size == 0 || !count(vsize)) return false;
            if (!h_.big_endian(version_ == 1 ? 4 : 8, v.begin)) return false;
        }
        return true;
    }

    bool is_record(const Variable& v) const { return !v.dims.empty() && dims_[v.dims[0]] == 0; }

    // Bytes of one variable, or of one record of it.
    bool slab(const Variable& v, uint64_t& bytes) const {
        bytes = v.value_size;
        for (size_t i = is_record(v) ? 1 : 0; i < v.dims.size(); ++i) {
            if (__builtin_mul_overflow(bytes, dims_[v.dims[i]], &bytes)) return false;
        }
        return true;
    }

    bool data_end(uint64_t numrecs, uint64_t& end) const {
        uint64_t record_size = 0, records = 0, slab_bytes = 0;
        for (const Variable& v : vars_) {
            if (!is_record(v)) continue;
            if (!slab(v, slab_bytes)) return false;
            ++records;
            if (__builtin_add_overflow(record_size, padded(slab_bytes), &record_size)) return false;
        }
        for (const Variable& v : vars_) {
            if (!slab(v, slab_bytes)) return false;
            // One record variable alone is stored without padding between its records.
            const uint64_t step = records == 1 ? slab_bytes : record_size;
            uint64_t last = v.begin;
            if (is_record(v)) {
                if (streaming(numrecs) || numrecs == 0) continue;
                uint64_t before = 0;
                if (__builtin_mul_overflow(numrecs - 1, step, &before) ||
                    __builtin_add_overflow(last, before, &last))
                    return false;
            }
            if (__builtin_add_overflow(last, slab_bytes, &last)) return false;
            end = std::max(end, last);
        }
        return true;
    }

    Header& h_;
    int version_;
    std::vector<uint64_t> dims_;
    std::vector<Variable> vars_;
};

}  // namespace

bool classic_descriptor_is_whole(int fd, uint64_t size, bool& classic, ReadFailure* failure) {
    unsigned char magic[4];
    classic = size >= 4 && ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "CDF", 3) == 0 &&
              (magic[3] == 1 || magic[3] == 2 || magic[3] == 5);
    if (!classic) return true;
    Header header(fd, size, 4);
    return ClassicHeader(header, magic[3]).whole(size, failure);
}

bool classic_file_is_whole(const char* path, ReadFailure* failure) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat st;
    bool classic = false;
    const bool whole = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                       classic_descriptor_is_whole(fd, static_cast<uint64_t>(st.st_size), classic, failure);
    ::close(fd);
    return whole;
}
