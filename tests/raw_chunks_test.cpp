// The raw-chunk level read gives exactly the library's bytes and statuses, for every
// range of profiles, on every netCDF-4 form the tests know, and inflates the chunks
// itself where it should. A damaged chunk gives the library's failure, not numbers.

#include <gtest/gtest.h>

#include <hdf5.h>
#include <libdeflate.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "argo/level_reader.h"
#include "core/dataset.h"
#include "reader/raw_chunks.h"
#include "tests/child_processes.h"
#include "tests/nc_fixture.h"

namespace fs = std::filesystem;

namespace {

// Neither count is a multiple of the 5 x 8 chunks used below: 23 = 4 * 5 + 3 and 37 = 4 * 8 + 5,
// so there are partial chunks along both edges.
constexpr size_t N_PROF = 23, N_LEVELS = 37;
// Fills each buffer before a read. Bytes that one read writes and the other leaves alone then show
// up as a difference, also after a failed read.
constexpr unsigned char UNTOUCHED = 0xA5;
// In bytes, on each side of the values. A multiple of the float and short alignment, so the values
// behind it stay aligned for the typed library calls.
constexpr size_t GUARD = 64;

// Every variable with a fixed size of its own: chunk shapes across profiles and levels,
// edge chunks, one chunk larger than the variable, filters in netCDF4-python's order, a
// variable whose later chunks were never written, and forms read by the library only.
const char* PYTHON_WRITER = R"(
import sys, numpy as np, netCDF4
p, l = int(sys.argv[2]), int(sys.argv[3])
d = netCDF4.Dataset(sys.argv[1], 'w', format='NETCDF4')
d.createDimension('N_PROF', p); d.createDimension('N_LEVELS', l)
values = (np.arange(p * l, dtype='f4').reshape(p, l) * np.float32(0.37) - 50).astype('f4')
values[2, 5] = np.nan; values[4, :] = 99999.0; values[7, 3] = -0.0
packed = (np.arange(p * l).reshape(p, l) * 37 % 65536 - 32768).astype('i2')
def var(name, data, **storage):
    v = d.createVariable(name, data.dtype, ('N_PROF', 'N_LEVELS'), **storage)
    v.set_auto_maskandscale(False)
    v[:] = data
    return v
var('Z5X8', values, zlib=True, complevel=1, chunksizes=(5, 8))
var('Z5X8S', values, zlib=True, shuffle=True, chunksizes=(5, 8))
var('Z5X8SF', values, zlib=True, shuffle=True, fletcher32=True, chunksizes=(5, 8))
var('ZF_ROW', values, zlib=True, fletcher32=True, complevel=9, chunksizes=(1, l))
var('ZS_COLUMN', values, zlib=True, shuffle=True, chunksizes=(p, 1))
var('Z_WHOLE', values, zlib=True, shuffle=True, chunksizes=(p, l))
var('Z_SHORT', packed, zlib=True, shuffle=True, fletcher32=True, chunksizes=(4, 16))
var('L_CONTIGUOUS', values, contiguous=True)
var('L_CHUNKED', values, chunksizes=(5, 8))
var('L_SHUFFLE_ONLY', values, shuffle=True, chunksizes=(5, 8))
var('L_BIG_ENDIAN', values, zlib=True, shuffle=True, chunksizes=(5, 8), endian='big')
part = d.createVariable('P_UNWRITTEN', 'f4', ('N_PROF', 'N_LEVELS'), zlib=True, chunksizes=(5, 8),
                        fill_value=np.float32(-7.5))
part[0:6, 0:20] = values[0:6, 0:20]
d.close()
)";

// The guards are part of `bytes`, so comparing two of these also compares what was written just
// outside the values.
struct Bytes {
    int status = NC_NOERR;
    std::vector<unsigned char> bytes;  // the values, between two guards
};

// Only float and short come through here; a type other than float is sized as short.
size_t element_of(nc_type type) { return type == NC_FLOAT ? sizeof(float) : sizeof(short); }

// Reads the profiles [first, last), `last` excluded, with all levels. This is the reference: the
// library does its own filtering and conversion to native numbers.
Bytes library_rows(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels) {
    Bytes b;
    b.bytes.assign((last - first) * n_levels * element_of(type) + 2 * GUARD, UNTOUCHED);
    const size_t start[2] = {first, 0}, count[2] = {last - first, n_levels};
    void* at = b.bytes.data() + GUARD;
    b.status = type == NC_FLOAT ? nc_get_vara_float(ncid, varid, start, count, static_cast<float*>(at))
                                : nc_get_vara_short(ncid, varid, start, count, static_cast<short*>(at));
    return b;
}

// Builds the same buffer as library_rows, with the same fill and guards, so that the two results
// can be compared whole.
Bytes raw_rows(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels) {
    Bytes b;
    b.bytes.assign((last - first) * n_levels * element_of(type) + 2 * GUARD, UNTOUCHED);
    b.status = read_rows_raw(ncid, varid, type, first, last, n_levels, b.bytes.data() + GUARD);
    return b;
}

// Whole, first and last profile, and ranges that start and end inside chunks.
std::vector<std::pair<size_t, size_t>> ranges_of(size_t n_prof) {
    // Needs at least one profile, since n_prof - 1 would wrap round at zero; level_variables drops
    // such variables.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, n_prof}, {0, 1}, {n_prof - 1, n_prof}};
    // With 23 profiles in chunks of 5, [3, 11) starts in chunk 0 and ends in chunk 2, while [5,
    // 10) is exactly chunk 1. The test below drops what does not fit: with one profile, [1, 0) and
    // [3, 11) go and [0, 1) stays.
    for (auto [a, b] : {std::pair<size_t, size_t>{3, 11}, {5, 10}, {1, n_prof - 1}, {n_prof / 2, n_prof / 2 + 1}})
        if (a < b && b <= n_prof) ranges.push_back({a, b});
    return ranges;
}

struct Variable {
    std::string name;
    int varid;
    nc_type type;
    size_t n_prof, n_levels;
};

// The file's two-dimensional float and short variables.
std::vector<Variable> level_variables(int ncid) {
    std::vector<Variable> found;
    int count = 0;
    nc_inq_nvars(ncid, &count);
    for (int varid = 0; varid < count; ++varid) {
        char name[NC_MAX_NAME + 1] = "";
        nc_type type = NC_NAT;
        // Sized for the largest number of dimensions, because the call fills in the ids before
        // `ndims` can be looked at.
        int ndims = 0, dims[NC_MAX_VAR_DIMS] = {};
        nc_inq_var(ncid, varid, name, &type, &ndims, dims, nullptr);
        if (ndims != 2 || (type != NC_FLOAT && type != NC_SHORT)) continue;
        size_t rows = 0, levels = 0;
        nc_inq_dimlen(ncid, dims[0], &rows);
        nc_inq_dimlen(ncid, dims[1], &levels);
        // An empty dimension leaves nothing to compare, and ranges_of cannot take zero profiles.
        if (rows > 0 && levels > 0) found.push_back({name, varid, type, rows, levels});
    }
    return found;
}

// Every range of every level variable of the file equals the library's read; returns the
// chunks this inflated itself over all of them.
size_t expect_library_bytes(const std::string& form, const std::string& path) {
    int ncid = -1;
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << form;
    // An ASSERT cannot be used in a function that returns a value, so the failed open is recorded
    // above and left here by hand.
    if (ncid < 0) return 0;
    // The counts run on through the whole process, so only the difference belongs to this file.
    const size_t before = raw_chunk_counts().inflated;
    const std::vector<Variable> variables = level_variables(ncid);
    EXPECT_FALSE(variables.empty()) << form;
    for (const Variable& v : variables)
        for (auto [first, last] : ranges_of(v.n_prof)) {
            // Both reads use the same open file and the same range, one straight after the other.
            const Bytes expected = library_rows(ncid, v.varid, v.type, first, last, v.n_levels);
            const Bytes got = raw_rows(ncid, v.varid, v.type, first, last, v.n_levels);
            EXPECT_EQ(got.status, expected.status) << form << " " << v.name << " [" << first << ", " << last << ")";
            // Compares the whole buffers even when both reads failed, guards included. A plain
            // truth check keeps a mismatch from printing thousands of bytes.
            EXPECT_TRUE(got.bytes == expected.bytes) << form << " " << v.name << " [" << first << ", " << last << ")";
        }
    nc_close(ncid);
    return raw_chunk_counts().inflated - before;
}

// The chunks one variable's whole read inflated here.
size_t inflated_by(const std::string& path, const std::string& name) {
    // A file that does not open or a name that is not found also gives 0; the callers have already
    // put the same file through expect_library_bytes. The variable must be N_PROF x N_LEVELS, as
    // the read takes its size from these constants.
    int ncid = -1, varid = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return 0;
    nc_type type = NC_NAT;
    size_t before = raw_chunk_counts().inflated;
    if (nc_inq_varid(ncid, name.c_str(), &varid) == NC_NOERR && nc_inq_vartype(ncid, varid, &type) == NC_NOERR)
        raw_rows(ncid, varid, type, 0, N_PROF, N_LEVELS);
    nc_close(ncid);
    return raw_chunk_counts().inflated - before;
}

Finished run(const std::vector<std::string>& argv, const std::string& dir) {
    return run_child({.argv = argv, .dir = dir}, dir + "/out.txt", dir + "/err.txt", 120);
}

std::string python_written(const std::string& dir) {
    // Tries the import alone first, so that a machine without the module gives an empty path
    // without a failure. If the writer itself fails, the path is empty too, but the failure is
    // recorded and the caller's skip does not hide it.
    const Finished check = run({"/usr/bin/python3", "-c", "import netCDF4"}, dir);
    if (check.exit_code != 0) return "";
    const std::string path = dir + "/python.nc";
    // With -c, Python's argv[0] is "-c", so the script finds the path in argv[1] and the two
    // counts in argv[2] and argv[3].
    const Finished made = run({"/usr/bin/python3", "-c", PYTHON_WRITER, path, std::to_string(N_PROF),
                               std::to_string(N_LEVELS)}, dir);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return made.exit_code == 0 ? path : "";
}

// Puts Argo's fill value 99999 at each eleventh place. As 37 is not a multiple of 11, it lands on
// other levels from one profile to the next. With scale 0.5 the first values are 99999, -2.5 and
// -2.
std::vector<float> pattern(float scale) {
    std::vector<float> v(N_PROF * N_LEVELS);
    for (size_t i = 0; i < v.size(); ++i) v[i] = i % 11 == 0 ? 99999.0f : static_cast<float>(i) * scale - 3.0f;
    return v;
}

std::string argo_file(NcFixture& f, const std::string& name, const NcStorage& storage, bool packed = false) {
    ArgoContents contents{.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = pattern(0.5f), .temp = pattern(0.01f),
                          .psal = pattern(0.002f), .packed = packed};
    add_argo(f, contents);
    // The storage applies to the write that follows and is reset after it, so a later file of the
    // same fixture does not inherit the filters.
    f.storage(storage);
    const std::string path = f.write(name, NcFormat::Netcdf4);
    f.storage({});
    return path;
}

TEST(RawChunks, EveryFormReadsAsTheLibrary) {
    NcFixture f;
    const std::string dir = f.folder();
    add_argo(f, {.n_prof = N_PROF, .n_levels = N_LEVELS, .pres = pattern(0.5f), .temp = pattern(0.01f),
                 .psal = pattern(0.002f)});
    const std::string classic = f.write("classic.nc");
    ASSERT_FALSE(classic.empty());
    struct Form {
        std::string name, path;
        bool inflates;  // whether its level variables are read raw here
    };
    // HDF5 resolves a name that is a symbolic link; the file is still found as libnetcdf's.
    const std::string link = dir + "/link.nc";
    // Made before the list because the symbolic link below points at it. The link's target is a
    // bare name, which resolves in the link's own folder.
    const std::string deflated = nccopied(classic, dir, "d1s.nc", {"-k", "nc4", "-d1", "-s"});
    // The forms marked false have no deflated chunks or, for the big-endian one, values in another
    // byte order; these go to the library.
    const std::vector<Form> forms = {
        {"classic", classic, false},
        {"nccopy -k nc4", nccopied(classic, dir, "nc4.nc", {"-k", "nc4"}), false},
        {"nccopy -k nc7", nccopied(classic, dir, "nc7.nc", {"-k", "nc7"}), false},
        {"nccopy -k nc4 -d1 -s", deflated, true},
        {"nccopy -k nc4 -d1 -s through a symbolic link", ::symlink("d1s.nc", link.c_str()) == 0 ? link : "", true},
        {"nccopy -k nc7 -d1", nccopied(classic, dir, "nc7d1.nc", {"-k", "nc7", "-d1"}), true},
        {"nccopy -d1 -s -c N_PROF/6,N_LEVELS/10",
         nccopied(classic, dir, "chunked.nc", {"-k", "nc4", "-d1", "-s", "-c", "N_PROF/6,N_LEVELS/10"}), true},
        {"deflate 5, shuffle, fletcher32, a chunk per profile",
         argo_file(f, "filters.nc", {.chunk_per_record = true, .deflate_level = 5, .shuffle = true, .fletcher32 = true}),
         true},
        {"packed, deflate 1, a chunk per profile",
         argo_file(f, "packed.nc", {.chunk_per_record = true, .deflate_level = 1}, true), true},
        {"deflated big-endian",
         argo_file(f, "big.nc", {.chunk_per_record = true, .deflate_level = 1, .endian = NC_ENDIAN_BIG}), false},
    };
    for (const Form& form : forms) {
        if (form.path.empty()) continue;  // its writer's failure is reported already
        // Equal bytes alone would also pass if each chunk were handed to the library, so the count
        // must show that the inflating forms were inflated here and the others not at all.
        const size_t inflated = expect_library_bytes(form.name, form.path);
        if (form.inflates)
            EXPECT_GT(inflated, 0u) << form.name << " was left to the library";
        else
            EXPECT_EQ(inflated, 0u) << form.name;
    }
}

TEST(RawChunks, ChunkShapesFiltersAndUnwrittenChunksReadAsTheLibrary) {
    NcFixture f;
    const std::string path = python_written(f.folder());
    if (path.empty()) GTEST_SKIP() << "needs /usr/bin/python3 with netCDF4 (python3-netcdf4)";
    EXPECT_GT(expect_library_bytes("netCDF4-python", path), 0u);
    // Chunk counts of a whole read: 5 x 8 chunks over 23 x 37 are 5 x 5, edge chunks included.
    struct Expected {
        const char* name;
        size_t inflated;
    };
    // The counts are chunks per axis, rounded up and multiplied. Z_SHORT has 4 x 16 chunks: 23 / 4
    // gives 6 and 37 / 16 gives 3, so 18. ZF_ROW has a chunk per profile and ZS_COLUMN one per
    // level. Writing 6 x 20 values of P_UNWRITTEN touches 2 x 3 chunks.
    for (const Expected& e : {Expected{"Z5X8", 25}, {"Z5X8S", 25}, {"Z5X8SF", 25}, {"ZF_ROW", N_PROF},
                              {"ZS_COLUMN", N_LEVELS}, {"Z_WHOLE", 1}, {"Z_SHORT", 6 * 3},
                              // Chunks [0, 10) x [0, 24) were written; the library fills the rest.
                              {"P_UNWRITTEN", 2 * 3}, {"L_CONTIGUOUS", 0}, {"L_CHUNKED", 0},
                              {"L_SHUFFLE_ONLY", 0}, {"L_BIG_ENDIAN", 0}})
        EXPECT_EQ(inflated_by(path, e.name), e.inflated) << e.name;
}

// The real files, made netCDF-4 by nccopy.
TEST(RawChunks, RealFilesReadAsTheLibrary) {
    std::vector<fs::path> originals;
    std::error_code error;
    // With the error code, a folder that is missing gives an empty loop and so a skip, not an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_SHARED_DATA, error))
        if (e.path().extension() == ".nc") originals.push_back(e.path());
    if (originals.empty()) GTEST_SKIP() << "no real files in " << VELMO_SHARED_DATA;
    NcFixture f;
    size_t inflated = 0;
    for (const fs::path& original : originals) {
        const std::string stem = original.stem().string();
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-k", "nc4"}, {"-k", "nc4", "-d1", "-s"}, {"-k", "nc7", "-d4"}}) {
            // The number of options keeps the names apart: the first two copies are both nc4 and
            // become "_2nc4" and "_4nc4", the third "_3nc7".
            const std::string name = stem + "_" + std::to_string(options.size()) + options[1] + ".nc";
            const std::string path = nccopied(original.string(), f.folder(), name, options);
            if (!path.empty()) inflated += expect_library_bytes(name, path);
        }
    }
    // Taken over all the copies together, since the plain nc4 ones need not hold deflated chunks.
    EXPECT_GT(inflated, 0u);
}

// HDF5's own forms that netCDF-4 writers do not make: the filters in another order, a
// filter this does not know, partial edge chunks stored unfiltered.
TEST(RawChunks, OtherHdf5FormsReadAsTheLibrary) {
    NcFixture f;
    const std::string path = f.path("hdf5.h5");
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hsize_t dims[2] = {N_PROF, N_LEVELS}, chunk[2] = {5, 8};
    const std::vector<float> values = pattern(0.25f);
    // Writes the same values under each name, so the datasets differ only in their filters.
    auto dataset = [&](const char* name, auto&& set_filters) {
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(dcpl, 2, chunk);
        // Comes after the chunk shape and before the dataset is created, as the filters belong to
        // the creation properties and need a chunked layout. HDF5 applies them in the order they
        // are set here and undoes them in reverse when reading.
        set_filters(dcpl);
        const hid_t d = H5Dcreate2(file, name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        EXPECT_GE(d, 0) << name;
        EXPECT_GE(H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0) << name;
        H5Dclose(d);
        H5Pclose(dcpl);
        H5Sclose(space);
    };
    // The shuffle here works on the compressed bytes: a reader must check the checksum, unshuffle
    // and only then inflate. In the next dataset it must inflate first.
    dataset("DEFLATE_THEN_SHUFFLE", [](hid_t p) { H5Pset_deflate(p, 3), H5Pset_shuffle(p), H5Pset_fletcher32(p); });
    dataset("SHUFFLE_FLETCHER_DEFLATE", [](hid_t p) { H5Pset_shuffle(p), H5Pset_fletcher32(p), H5Pset_deflate(p, 3); });
    dataset("NBIT", [](hid_t p) { H5Pset_nbit(p), H5Pset_deflate(p, 3); });
    // Of the 25 chunks, 4 x 4 = 16 are whole and the other 9 reach over an edge and are stored
    // without the filter. The count expected below is 0, so the whole ones are left to the library
    // as well.
    dataset("EDGES_UNFILTERED", [](hid_t p) {
        H5Pset_deflate(p, 3), H5Pset_chunk_opts(p, H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS);
    });
    // Closed before netCDF opens the path, so that the data is written out and no HDF5 handle
    // holds the file.
    H5Fclose(file);
    EXPECT_GT(expect_library_bytes("HDF5 forms", path), 0u);
    EXPECT_EQ(inflated_by(path, "DEFLATE_THEN_SHUFFLE"), 25u);
    EXPECT_EQ(inflated_by(path, "SHUFFLE_FLETCHER_DEFLATE"), 25u);
    EXPECT_EQ(inflated_by(path, "NBIT"), 0u);
    EXPECT_EQ(inflated_by(path, "EDGES_UNFILTERED"), 0u);
}

// The first chunk of PRES made anew by `change` (its stored bytes, which it may rewrite),
// written back raw with the same filter mask.
void rewrite_first_chunk(const std::string& path, const std::function<void(std::vector<unsigned char>&)>& change) {
    // Opened for writing, so no netCDF handle may have the file open at this time. An ASSERT in
    // here ends only this function, not the test that called it.
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hid_t d = H5Dopen2(file, "PRES", H5P_DEFAULT);
    ASSERT_GE(d, 0);
    // The chunk's first element, not its index. The callers store a chunk per profile, so this
    // chunk is the whole of profile 0.
    const hsize_t offset[2] = {0, 0};
    hsize_t size = 0;
    // The size as stored, after compression; it differs from the size of the values and from chunk
    // to chunk.
    ASSERT_GE(H5Dget_chunk_storage_size(d, offset, &size), 0);
    std::vector<unsigned char> stored(size);
    uint32_t mask = 0;
    // Reads past the filters, so `stored` holds the deflated bytes themselves. `mask` tells which
    // filters were skipped for this chunk.
    ASSERT_GE(H5Dread_chunk(d, H5P_DEFAULT, offset, &mask, stored.data()), 0);
    change(stored);
    // Uses the new size, since `change` may have made the chunk shorter or longer. Keeping the
    // mask makes a reader undo the same filters as before.
    ASSERT_GE(H5Dwrite_chunk(d, H5P_DEFAULT, mask, offset, stored.size(), stored.data()), 0);
    H5Dclose(d);
    H5Fclose(file);
}

// The chunk inflated, changed and deflated again, so that only the checksum can tell.
std::function<void(std::vector<unsigned char>&)> recompressed(const std::function<void(std::vector<unsigned char>&)>& change) {
    // Holds its own copy of `change`, because the returned function is called after the argument
    // given here is gone.
    return [change](std::vector<unsigned char>& stored) {
        // One profile and its checksum: 37 * 4 + 4 = 152 bytes. The checksum was added before
        // deflating, so it sits inside the stream, in the last four bytes.
        std::vector<unsigned char> plain(N_LEVELS * sizeof(float) + 4);
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        size_t made = 0;
        ASSERT_EQ(libdeflate_zlib_decompress(inflater, stored.data(), stored.size(), plain.data(), plain.size(), &made),
                  LIBDEFLATE_SUCCESS);
        libdeflate_free_decompressor(inflater);
        // A chunk of another size would put the damage at the wrong place, as the callers count
        // from the start and the end.
        ASSERT_EQ(made, plain.size());
        change(plain);
        libdeflate_compressor* deflater = libdeflate_alloc_compressor(6);
        // First the largest size the result can have, then the size it really has. Compressing
        // anew also makes a fitting Adler-32, so the zlib layer accepts the changed bytes.
        stored.resize(libdeflate_zlib_compress_bound(deflater, plain.size()));
        stored.resize(libdeflate_zlib_compress(deflater, plain.data(), plain.size(), stored.data(), stored.size()));
        libdeflate_free_compressor(deflater);
    };
}

TEST(RawChunks, DamagedChunksGiveTheLibrarysFailure) {
    struct Row {
        const char* name;
        NcStorage storage;
        std::function<void(std::vector<unsigned char>&)> damage;
        // Checked against the library itself below, so a row whose damage has no effect does not
        // pass as a failure case.
        bool library_fails;  // else the library reads the changed chunk as it is
    };
    // Without fletcher32 only the zlib stream's own header, structure and Adler-32 can show the
    // damage.
    const NcStorage deflated{.chunk_per_record = true, .deflate_level = 1};
    const NcStorage checked{.chunk_per_record = true, .deflate_level = 1, .fletcher32 = true};
    auto flip = [](size_t at_percent) {
        // The position is a share of the stored size, as that size depends on the compression: 0
        // is the first byte, 50 the middle. An XOR with a value other than zero changes the byte
        // for certain.
        return [at_percent](std::vector<unsigned char>& b) { b[b.size() * at_percent / 100] ^= 0x5A; };
    };
    const std::vector<Row> rows = {
        {"deflate stream flipped in the middle", deflated, flip(50), true},
        {"zlib header flipped", deflated, flip(0), true},
        {"adler32 flipped", deflated, [](std::vector<unsigned char>& b) { b.back() ^= 1; }, true},
        {"cut short", deflated, [](std::vector<unsigned char>& b) { b.resize(b.size() / 2); }, true},
        {"value changed under fletcher32", checked, recompressed([](std::vector<unsigned char>& p) { p[9] ^= 4; }), true},
        {"fletcher32 flipped", checked, recompressed([](std::vector<unsigned char>& p) { p.back() ^= 0x80; }), true},
        // HDF5 1.6.2 and older stored the checksum with the bytes of each half swapped.
        {"fletcher32 in the old byte order", checked, recompressed([](std::vector<unsigned char>& p) {
             // The last four bytes c0 c1 c2 c3 become c1 c0 c3 c2. The library accepts both
             // orders, so the raw read must too and must not hand the chunk over.
             std::swap(p[p.size() - 4], p[p.size() - 3]);
             std::swap(p[p.size() - 2], p[p.size() - 1]);
         }), false},
    };
    for (const Row& row : rows) {
        // A new file for each row, so the damage of one does not reach the next.
        NcFixture f;
        const std::string path = argo_file(f, "damaged.nc", row.storage);
        ASSERT_FALSE(path.empty());
        rewrite_first_chunk(path, row.damage);
        int ncid = -1, varid = -1;
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << row.name;
        ASSERT_EQ(nc_inq_varid(ncid, "PRES", &varid), NC_NOERR);
        const Bytes expected = library_rows(ncid, varid, NC_FLOAT, 0, N_PROF, N_LEVELS);
        // Taken between the two reads, so that only the raw read's chunks are counted.
        const RawChunkCounts before = raw_chunk_counts();
        const Bytes got = raw_rows(ncid, varid, NC_FLOAT, 0, N_PROF, N_LEVELS);
        EXPECT_EQ(got.status, expected.status) << row.name;
        EXPECT_EQ(expected.status != NC_NOERR, row.library_fails) << row.name << ": " << nc_strerror(expected.status);
        // After a failure only the status has to match; the values are compared when the library
        // gave some.
        if (expected.status == NC_NOERR) {
            EXPECT_TRUE(got.bytes == expected.bytes) << row.name;
        }
        // The damaged chunk was left to the library, the others inflated here.
        if (row.library_fails) {
            // Exactly one more: a damaged chunk must not send the remaining profiles to the
            // library with it.
            EXPECT_EQ(raw_chunk_counts().by_library, before.by_library + 1) << row.name;
        } else {
            EXPECT_EQ(raw_chunk_counts().by_library, before.by_library) << row.name;
        }
        // A range that leaves the damaged chunk out reads it not at all.
        const Bytes rest = raw_rows(ncid, varid, NC_FLOAT, 1, N_PROF, N_LEVELS);
        EXPECT_EQ(rest.status, NC_NOERR) << row.name;
        EXPECT_TRUE(rest.bytes == library_rows(ncid, varid, NC_FLOAT, 1, N_PROF, N_LEVELS).bytes) << row.name;
        nc_close(ncid);
    }
}

// The level reads go through the installed read, as the reader installs it: the same
// arrays, float and packed, with the chunks inflated here.
TEST(RawChunks, LevelReadsTakeTheInstalledRead) {
    for (bool packed : {false, true}) {
        NcFixture f;
        const std::string path = argo_file(f, "levels.nc", {.chunk_per_record = true, .deflate_level = 1, .shuffle = true},
                                           packed);
        ASSERT_FALSE(path.empty());
        // Runs one whole level read with the given row read; a null one means libnetcdf's own.
        auto read = [&](LevelRowsRead rows_read, std::vector<float> (&arrays)[LEVEL_VARIABLE_COUNT]) {
            LevelOutputs out{};
            for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
                // Filled before its address is taken, since a later resize could move the data.
                // The -1 is the same for both reads, so a place left unwritten by only one of them
                // shows as a difference unless the value is itself -1.
                arrays[row].assign(N_PROF * N_LEVELS, -1.0f);
                out[row] = arrays[row].data();
            }
            use_level_rows_read(rows_read);
            const int result = read_level_data(path.c_str(), N_PROF, N_LEVELS, out);
            // Put back before the result is looked at, because the installed read is shared state
            // and would otherwise stay in force for later reads, failed read or not.
            use_level_rows_read(nullptr);
            return result;
        };
        std::vector<float> library[LEVEL_VARIABLE_COUNT], raw[LEVEL_VARIABLE_COUNT];
        ASSERT_EQ(read(nullptr, library), 0);
        const size_t before = raw_chunk_counts().inflated;
        ASSERT_EQ(read(read_rows_raw, raw), 0);
        // One chunk per profile and variable, 23 for each variable; fewer would mean that some
        // went to the library.
        EXPECT_EQ(raw_chunk_counts().inflated - before, LEVEL_VARIABLE_COUNT * N_PROF) << "packed " << packed;
        // Compared as bytes, so equal NaNs match and -0.0 differs from 0.0.
        for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
            EXPECT_EQ(std::memcmp(library[row].data(), raw[row].data(), N_PROF * N_LEVELS * sizeof(float)), 0)
                << LEVEL_VARIABLES[row].name << (packed ? " packed" : "");
    }
}

// Through the confined reader, where the raw read is installed: a damaged chunk fails the
// level read with the cause, status and variable libnetcdf's own read gives.
TEST(RawChunks, TheReaderGivesTheLibrarysCauseForADamagedChunk) {
    NcFixture f;
    const std::string path = argo_file(f, "damaged.nc", {.chunk_per_record = true, .deflate_level = 1, .shuffle = true});
    ASSERT_FALSE(path.empty());
    rewrite_first_chunk(path, [](std::vector<unsigned char>& b) { b[b.size() / 2] ^= 0x5A; });
    std::vector<float> arrays[LEVEL_VARIABLE_COUNT];
    LevelOutputs out{};
    // `out` only points into `arrays`, which must stay alive and keep its size through the reads.
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        arrays[row].resize(N_PROF * N_LEVELS);
        out[row] = arrays[row].data();
    }
    // No row read is installed at this point, so this failure is libnetcdf's own and serves as the
    // reference.
    ReadFailure library;
    ASSERT_EQ(read_level_data(path.c_str(), N_PROF, N_LEVELS, out, &library), 1);
    ASSERT_EQ(library.cause, FailureCause::LibraryError);

    ProfileDataset d;
    std::string summary;
    // Loading must succeed in spite of the damage, which lies in the level values; the failure
    // belongs to the level read after it.
    ASSERT_EQ(load_dataset(d, path, summary), LoadResult::Loaded);
    ReadFailure reader;
    EXPECT_EQ(read_dataset_levels(d, &reader), 1);
    EXPECT_EQ(reader.cause, library.cause) << describe_failure(reader);
    EXPECT_EQ(reader.nc_status, library.nc_status) << describe_failure(reader);
    EXPECT_STREQ(reader.name, library.name);
    // Names the variable outright as well, so that two equal but wrong names do not pass.
    EXPECT_STREQ(reader.name, "PRES");
    release_dataset(d);
}

}  // namespace
