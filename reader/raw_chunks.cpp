#include "reader/raw_chunks.h"

#include <hdf5.h>
#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

RawChunkCounts counts;

// Larger chunks are left to the library rather than held here twice over.
constexpr size_t LARGEST_CHUNK_BYTES = size_t{64} << 20;
constexpr size_t MOST_FILTERS = 8;
constexpr size_t FLETCHER_BYTES = 4;

enum class Filter { Deflate, Shuffle, Fletcher32 };

struct Pipeline {
    Filter filters[MOST_FILTERS];
    unsigned shuffle_size[MOST_FILTERS] = {};  // bytes per element, for a shuffle
    size_t count = 0;
    size_t fletchers = 0;
};

// An HDF5 identifier, closed on every exit.
class Hid {
public:
    Hid(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Hid() {
        if (id_ >= 0) close_(id_);
    }
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    bool reserve(size_t n) {
        if (n <= size) return true;
        bytes.reset(new (std::nothrow) unsigned char[n]);
        size = bytes ? n : 0;
        return bytes != nullptr;
    }
};

// The filters in the order they were applied on writing; false for any filter but
// deflate, shuffle and fletcher32, or a pipeline without deflate (nothing to gain).
bool read_pipeline(hid_t dcpl, Pipeline& p) {
    const int n = H5Pget_nfilters(dcpl);
    if (n < 1 || static_cast<size_t>(n) > MOST_FILTERS) return false;
    bool deflated = false;
    for (int i = 0; i < n; ++i) {
        unsigned flags = 0, values[4] = {};
        size_t value_count = 4;
        const H5Z_filter_t id = H5Pget_filter2(dcpl, static_cast<unsigned>(i), &flags, &value_count, values, 0,
                                               nullptr, nullptr);
        if (id == H5Z_FILTER_DEFLATE) {
            p.filters[p.count++] = Filter::Deflate;
            deflated = true;
        } else if (id == H5Z_FILTER_SHUFFLE && value_count >= 1 && values[0] > 0) {
            p.shuffle_size[p.count] = values[0];
            p.filters[p.count++] = Filter::Shuffle;
        } else if (id == H5Z_FILTER_FLETCHER32) {
            p.filters[p.count++] = Filter::Fletcher32;
            ++p.fletchers;
        } else {
            return false;
        }
    }
    return deflated;
}

// HDF5's H5_checksum_fletcher32: 16-bit words taken big-endian, an odd last byte as the
// high half of a word.
uint32_t fletcher32(const unsigned char* data, size_t length) {
    uint32_t sum1 = 0, sum2 = 0;
    size_t words = length / 2;
    while (words > 0) {
        size_t block = std::min<size_t>(words, 360);
        words -= block;
        do {
            sum1 += (uint32_t{data[0]} << 8) | data[1];
            data += 2;
            sum2 += sum1;
        } while (--block);
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    if (length % 2 != 0) {
        sum1 += uint32_t{data[0]} << 8;
        sum2 += sum1;
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    return (sum2 << 16) | sum1;
}

// The checksum is stored little-endian after the data. The library also takes it with
// the bytes of each half swapped, as HDF5 1.6.2 and older wrote it.
bool checksum_matches(const unsigned char* data, size_t length) {
    const unsigned char* end = data + length;
    const uint32_t stored = uint32_t{end[0]} | uint32_t{end[1]} << 8 | uint32_t{end[2]} << 16 | uint32_t{end[3]} << 24;
    const uint32_t sum = fletcher32(data, length);
    const uint32_t swapped = ((sum & 0x00ff00ffu) << 8) | ((sum >> 8) & 0x00ff00ffu);
    return stored == sum || stored == swapped;
}

// Elements [from, elements) of an unshuffle, one byte at a time.
void unshuffle_bytes(const unsigned char* in, unsigned char* out, size_t element, size_t elements, size_t from) {
    for (size_t k = 0; k < element; ++k) {
        const unsigned char* run = in + k * elements;
        for (size_t j = from; j < elements; ++j) out[j * element + k] = run[j];
    }
}

#if defined(__SSE2__)
// Floats and shorts, 16 elements a step: the byte interleave is most of a shuffled read's
// own time otherwise.
size_t unshuffle_wide(const unsigned char* in, unsigned char* out, size_t element, size_t elements) {
    const auto load = [&](size_t k, size_t j) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k * elements + j));
    };
    const auto store = [&](size_t at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v); };
    size_t j = 0;
    if (element == 4) {
        for (; j + 16 <= elements; j += 16) {
            const __m128i a = load(0, j), b = load(1, j), c = load(2, j), d = load(3, j);
            const __m128i ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
            const __m128i cd_lo = _mm_unpacklo_epi8(c, d), cd_hi = _mm_unpackhi_epi8(c, d);
            store(4 * j, _mm_unpacklo_epi16(ab_lo, cd_lo));
            store(4 * j + 16, _mm_unpackhi_epi16(ab_lo, cd_lo));
            store(4 * j + 32, _mm_unpacklo_epi16(ab_hi, cd_hi));
            store(4 * j + 48, _mm_unpackhi_epi16(ab_hi, cd_hi));
        }
    } else if (element == 2) {
        for (; j + 16 <= elements; j += 16) {
            const __m128i a = load(0, j), b = load(1, j);
            store(2 * j, _mm_unpacklo_epi8(a, b));
            store(2 * j + 16, _mm_unpackhi_epi8(a, b));
        }
    }
    return j;
}
#else
size_t unshuffle_wide(const unsigned char*, unsigned char*, size_t, size_t) { return 0; }
#endif

// HDF5's unshuffle: byte k of every element was stored in the k-th run; a tail shorter
// than an element stays in place.
void unshuffle(const unsigned char* in, unsigned char* out, size_t length, size_t element) {
    const size_t elements = length / element;
    if (element <= 1 || elements <= 1) {
        std::memcpy(out, in, length);
        return;
    }
    unshuffle_bytes(in, out, element, elements, unshuffle_wide(in, out, element, elements));
    const size_t whole = elements * element;
    std::memcpy(out + whole, in + whole, length - whole);
}

// A variable this reads raw: its dataset, its chunk shape and pipeline.
struct RawVariable {
    hsize_t chunk[2] = {0, 0};
    size_t element = 0;
    size_t chunk_bytes = 0;
    Pipeline pipeline;
};

bool describe(hid_t dataset, nc_type type, size_t last, size_t n_levels, RawVariable& v) {
    Hid dcpl(H5Dget_create_plist(dataset), H5Pclose);
    Hid space(H5Dget_space(dataset), H5Sclose);
    Hid file_type(H5Dget_type(dataset), H5Tclose);
    if (!dcpl.valid() || !space.valid() || !file_type.valid()) return false;
    if (H5Pget_layout(dcpl.get()) != H5D_CHUNKED) return false;
    // Values stored as this machine keeps them, so that the bytes are the read's bytes.
    if (H5Tequal(file_type.get(), type == NC_FLOAT ? H5T_NATIVE_FLOAT : H5T_NATIVE_SHORT) <= 0) return false;
    v.element = type == NC_FLOAT ? sizeof(float) : sizeof(short);
    hsize_t dims[2] = {0, 0};
    if (H5Sget_simple_extent_ndims(space.get()) != 2 || H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 2)
        return false;
    if (dims[0] < last || dims[1] != n_levels) return false;
    if (H5Pget_chunk(dcpl.get(), 2, v.chunk) != 2 || v.chunk[0] == 0 || v.chunk[1] == 0) return false;
    if (v.chunk[0] > LARGEST_CHUNK_BYTES || v.chunk[1] > LARGEST_CHUNK_BYTES / v.chunk[0] / v.element) return false;
    v.chunk_bytes = static_cast<size_t>(v.chunk[0] * v.chunk[1]) * v.element;
    // Partial edge chunks stored unfiltered cannot be told from the others here.
    unsigned options = 0;
    if (H5Pget_chunk_opts(dcpl.get(), &options) < 0 || (options & H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS) != 0)
        return false;
    return read_pipeline(dcpl.get(), v.pipeline);
}

// What one variable's chunks are read and undone with.
struct Work {
    libdeflate_decompressor* inflater = nullptr;
    Buffer stored, one, other;
    ~Work() {
        if (inflater != nullptr) libdeflate_free_decompressor(inflater);
    }
};

// The chunk at `offset` read raw and its filters undone; its values then lie at `values`
// (chunk_bytes of them). False for anything unexpected, which the library then reads.
bool undo_chunk(hid_t dataset, const RawVariable& v, const hsize_t offset[2], Work& w, const unsigned char*& values) {
    hsize_t stored_size = 0;
    if (H5Dget_chunk_storage_size(dataset, offset, &stored_size) < 0 || stored_size == 0) return false;
    const size_t capacity = v.chunk_bytes + FLETCHER_BYTES * v.pipeline.fletchers;
    // Deflate grows incompressible data by a few bytes per 16 KiB block at most.
    if (stored_size > capacity + capacity / 64 + 4096) return false;
    if (!w.stored.reserve(stored_size) || !w.one.reserve(capacity) || !w.other.reserve(capacity)) return false;
    uint32_t skipped = 0;
    if (H5Dread_chunk(dataset, H5P_DEFAULT, offset, &skipped, w.stored.bytes.get()) < 0) return false;

    const Pipeline& p = v.pipeline;
    // The size each stage gives back: every checksum still inside adds its four bytes.
    size_t fletchers_inside = 0;
    for (size_t i = 0; i < p.count; ++i)
        if (p.filters[i] == Filter::Fletcher32 && (skipped & (1u << i)) == 0) ++fletchers_inside;
    const unsigned char* data = w.stored.bytes.get();
    size_t length = stored_size;
    unsigned char* next = w.one.bytes.get();
    unsigned char* spare = w.other.bytes.get();
    for (size_t i = p.count; i-- > 0;) {
        if ((skipped & (1u << i)) != 0) continue;
        if (p.filters[i] == Filter::Deflate) {
            const size_t expected = v.chunk_bytes + FLETCHER_BYTES * fletchers_inside;
            size_t in_used = 0, out_made = 0;
            if (libdeflate_zlib_decompress_ex(w.inflater, data, length, next, capacity, &in_used, &out_made) !=
                    LIBDEFLATE_SUCCESS ||
                out_made != expected)
                return false;
            length = out_made;
        } else if (p.filters[i] == Filter::Shuffle) {
            unshuffle(data, next, length, p.shuffle_size[i]);
        } else {
            if (length < FLETCHER_BYTES || !checksum_matches(data, length - FLETCHER_BYTES)) return false;
            length -= FLETCHER_BYTES;
            --fletchers_inside;
            continue;  // the data stays where it is, four bytes shorter
        }
        data = next;
        std::swap(next, spare);
    }
    if (length != v.chunk_bytes) return false;
    values = data;
    return true;
}

// The library's read of rows [r0, r1) and levels [l0, l1) into their places in `out`.
int library_part(int ncid, int varid, nc_type type, size_t element, size_t first, size_t n_levels, size_t r0,
                 size_t r1, size_t l0, size_t l1, unsigned char* out) {
    const size_t start[2] = {r0, l0}, count[2] = {r1 - r0, l1 - l0};
    unsigned char* at = out + ((r0 - first) * n_levels + l0) * element;
    if (l0 == 0 && l1 == n_levels) {
        return type == NC_FLOAT ? nc_get_vara_float(ncid, varid, start, count, reinterpret_cast<float*>(at))
                                : nc_get_vara_short(ncid, varid, start, count, reinterpret_cast<short*>(at));
    }
    const size_t row_bytes = (l1 - l0) * element;
    std::unique_ptr<unsigned char[]> part(new (std::nothrow) unsigned char[(r1 - r0) * row_bytes]);
    if (!part) return NC_ENOMEM;
    const int status = type == NC_FLOAT
                           ? nc_get_vara_float(ncid, varid, start, count, reinterpret_cast<float*>(part.get()))
                           : nc_get_vara_short(ncid, varid, start, count, reinterpret_cast<short*>(part.get()));
    if (status != NC_NOERR) return status;
    for (size_t r = r0; r < r1; ++r) std::memcpy(at + (r - r0) * n_levels * element, part.get() + (r - r0) * row_bytes, row_bytes);
    return NC_NOERR;
}

// The HDF5 file libnetcdf holds open for `ncid`, found among the process's open HDF5
// files by its name: nothing is opened again, so nothing put in the file's place since
// can be read. Invalid when no file, or more than one file, has that name.
hid_t library_file(int ncid) {
    size_t length = 0;
    if (nc_inq_path(ncid, &length, nullptr) != NC_NOERR || length == 0) return H5I_INVALID_HID;
    std::string path(length, '\0');
    if (nc_inq_path(ncid, &length, path.data()) != NC_NOERR) return H5I_INVALID_HID;
    path.resize(std::strlen(path.c_str()));
    const ssize_t open_files = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (open_files < 1 || open_files > 64) return H5I_INVALID_HID;
    hid_t ids[64];
    const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, static_cast<size_t>(open_files), ids);
    hid_t found = H5I_INVALID_HID;
    ssize_t named = 0;
    for (ssize_t i = 0; i < listed; ++i) {
        char name[4096];
        const ssize_t n = H5Fget_name(ids[i], name, sizeof name);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof name || path != name) continue;
        found = ids[i];
        ++named;
    }
    // Several names may be one file opened several times, which HDF5 then shares.
    if (named == 0 || H5Fget_obj_count(found, H5F_OBJ_FILE) != named) return H5I_INVALID_HID;
    return found;
}

}  // namespace

RawChunkCounts raw_chunk_counts() { return counts; }

int read_rows_raw(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels, void* out_values) {
    unsigned char* out = static_cast<unsigned char*>(out_values);
    const size_t element = type == NC_FLOAT ? sizeof(float) : sizeof(short);
    auto by_library = [&] {
        ++counts.by_library;
        return library_part(ncid, varid, type, element, first, n_levels, first, last, 0, n_levels, out);
    };
    if (type != NC_FLOAT && type != NC_SHORT) return NC_EBADTYPE;
    if (first >= last || n_levels == 0) return by_library();
    int format = 0;
    if (nc_inq_format(ncid, &format) != NC_NOERR || (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC))
        return by_library();
    // Only deflated variables gain anything; the others take no HDF5 call here.
    int shuffled = 0, deflated = 0, level = 0;
    if (nc_inq_var_deflate(ncid, varid, &shuffled, &deflated, &level) != NC_NOERR || deflated == 0) return by_library();
    char name[NC_MAX_NAME + 1] = "";
    if (nc_inq_varname(ncid, varid, name) != NC_NOERR) return by_library();

    const hid_t file = library_file(ncid);
    if (file < 0) return by_library();
    Hid dataset(H5Dopen2(file, name, H5P_DEFAULT), H5Dclose);
    RawVariable v;
    if (!dataset.valid() || !describe(dataset.get(), type, last, n_levels, v)) return by_library();
    Work work;
    work.inflater = libdeflate_alloc_decompressor();
    if (work.inflater == nullptr) return by_library();

    const size_t rows_per_chunk = v.chunk[0], levels_per_chunk = v.chunk[1];
    for (size_t chunk_r0 = first / rows_per_chunk * rows_per_chunk; chunk_r0 < last; chunk_r0 += rows_per_chunk) {
        const size_t r0 = std::max(first, chunk_r0), r1 = std::min(last, chunk_r0 + rows_per_chunk);
        for (size_t l0 = 0; l0 < n_levels; l0 += levels_per_chunk) {
            const size_t l1 = std::min(n_levels, l0 + levels_per_chunk);
            const hsize_t offset[2] = {chunk_r0, l0};
            const unsigned char* values = nullptr;
            if (!undo_chunk(dataset.get(), v, offset, work, values)) {
                ++counts.by_library;
                const int status = library_part(ncid, varid, type, element, first, n_levels, r0, r1, l0, l1, out);
                if (status != NC_NOERR) return status;
                continue;
            }
            ++counts.inflated;
            const size_t row_bytes = (l1 - l0) * element;
            for (size_t r = r0; r < r1; ++r)
                std::memcpy(out + ((r - first) * n_levels + l0) * element,
                            values + (r - chunk_r0) * levels_per_chunk * element, row_bytes);
        }
    }
    return NC_NOERR;
}
